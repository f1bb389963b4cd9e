/*
 * Answers questions about the running Linux machine from libc calls, /proc, /sys and os-release.
 * The drive functions share one path: CurrentMounts fetches the mount table text, ParseMountInfo
 * turns it into entries, and DriveTypeOfMount sorts an entry by file system type, then by mount
 * folder and device. The table is read anew for each question, so drives mounted later are seen.
 * The mount source and the removable-device test are shared statics without a lock, so set them
 * before other threads ask about drives.
 */
#include "Library/Utils/core/LibUtilsSystem.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <memory>

namespace {

QString ReadWholeFile(const QString& path) {
    QFile file(path);
    // Files under /proc report size 0: read until the end instead.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Mount points escape blanks, tabs, new lines and backslashes as three octal digits.
QString UnescapeMountField(const QString& field) {
    QString result;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // "\040" is octal for 32, a blank. The three digits are skipped here and the backslash by
        // the loop. A backslash without three octal digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                result += QChar(code);
                i += 3;
                continue;
            }
        }
        result += field[i];
    }
    return result;
}

QString OsReleaseValue(const QString& osRelease, const QString& key) {
    for (const QString& raw : osRelease.split('\n')) {
        const QString line = raw.trimmed();
        // The "=" belongs to the match, so "VERSION" does not pick up a VERSION_ID line. The first
        // matching line wins.
        if (line.startsWith(key + "=")) {
            QString value = line.mid(key.size() + 1).trimmed();
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return QString();
}

const QSet<QString>& NetworkFileSystems() {
    static const QSet<QString> set{"nfs", "nfs4", "cifs",      "smb3",  "smbfs", "ncpfs", "afs",
                                   "9p",  "ceph", "glusterfs", "davfs", "sshfs", "coda"};
    return set;
}

// Only these types go on to the removable test in DriveTypeOfMount. A disk type left out here ends
// as dtUnknown and appears in no fixed or removable list.
const QSet<QString>& DiskFileSystems() {
    static const QSet<QString> set{"ext2",    "ext3", "ext4",     "xfs",     "btrfs", "zfs",
                                   "f2fs",    "jfs",  "reiserfs", "overlay", "ntfs",  "ntfs3",
                                   "fuseblk", "vfat", "exfat",    "msdos",   "hfs",   "hfsplus",
                                   "apfs",    "ufs",  "nilfs2",   "bcachefs"};
    return set;
}

// Returns a reference so that the setter can assign through it; an empty function means that the
// system is asked.
std::function<bool(const QString&)>& RemovableDeviceTest() {
    static std::function<bool(const QString&)> test;
    return test;
}

std::function<QString()>& MountInfoSource() {
    static std::function<QString()> source;
    return source;
}

QList<TMountEntry> CurrentMounts() {
    const std::function<QString()>& source = MountInfoSource();
    return ParseMountInfo(source ? source() : ReadWholeFile("/proc/self/mountinfo"));
}

} // namespace

QString ReadComputerName() {
    // Lets two instances on one machine, each with its own home, open one library as two
    // computers would; the name is read once, at start.
    const QString chosen = qEnvironmentVariable("AMBRELIS_COMPUTER_NAME").trimmed();
    if (!chosen.isEmpty()) {
        return chosen.left(128);
    }
    // The buffer is zeroed and its last byte held back, so the name ends properly even if
    // gethostname cuts it off.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return QString();
    }
    return QString::fromLocal8Bit(name).left(128);
}

QString GetLocalIPAddress() {
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return QString();
    }
    // Frees the list on every way out, including the return from inside the loop.
    std::unique_ptr<struct ifaddrs, void (*)(struct ifaddrs*)> guard(list, ::freeifaddrs);
    for (const struct ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface may have no address, so the null test has to come before the family is
        // read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP) ||
            (it->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
            return QString::fromLatin1(text);
        }
    }
    return QString();
}

QString GetComputerUncPrefix() {
    return "\\\\" + ComputerName;
}

QString GetSystemFolder() {
    // Linux has no shared system folder a program may write to; its own data folder serves.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    return folder;
}

bool IsWindowsVista() {
    return false;
}

QString OsVersionText(const QString& osRelease, const QString& kernelRelease) {
    QString name = OsReleaseValue(osRelease, "PRETTY_NAME");
    if (name.isEmpty()) {
        // Trimming removes the joining blank when one of the two values is missing.
        name = (OsReleaseValue(osRelease, "NAME") + " " + OsReleaseValue(osRelease, "VERSION")).trimmed();
    }
    if (name.isEmpty()) {
        name = "Linux";
    }
    return name + "    Build: " + kernelRelease;
}

QString GetWindowsVersionText() {
    QString osRelease = ReadWholeFile("/etc/os-release");
    if (osRelease.isEmpty()) {
        osRelease = ReadWholeFile("/usr/lib/os-release");
    }
    struct utsname info {};
    const QString kernel = ::uname(&info) == 0 ? QString::fromLatin1(info.release) : QString();
    return OsVersionText(osRelease, kernel);
}

int GetPhysicalMemoryMB() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) {
        return 1;
    }
    // Multiplied in 64 bits, then shifted from bytes to MB. The added 1 makes up for the part cut
    // off, so exactly 8192 MB is reported as 8193 and the result is at least 1.
    return int((quint64(info.totalram) * info.mem_unit) >> 20) + 1;
}

QString GetComServerPath(const QString& progId) {
    Q_UNUSED(progId);
    return QString();
}

QList<TMountEntry> ParseMountInfo(const QString& text) {
    QList<TMountEntry> result;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ');
        // The number of optional fields before the "-" varies, so type and source are counted from
        // it. In "36 35 98:0 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7, the
        // type field 8 and the source field 9. Without optional fields the dash is field 6, the
        // lowest position accepted.
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size()) {
            continue;
        }
        TMountEntry entry;
        // Unescaped only after the split: a blank restored earlier would shift all later fields.
        entry.Root = UnescapeMountField(fields[3]);
        entry.MountPoint = UnescapeMountField(fields[4]);
        entry.FsType = fields[dash + 1];
        entry.Source = UnescapeMountField(fields[dash + 2]);
        // Blanks in a mount point come escaped; an empty field is no line of the kernel's.
        if (entry.MountPoint.isEmpty()) {
            continue;
        }
        result.append(entry);
    }
    return result;
}

bool IsRemovableBlockDevice(const QString& device) {
    if (!device.startsWith("/dev/")) {
        return false;
    }
    // The entries in /sys/class/block are links; the resolved path shows the disk above a
    // partition and the bus it hangs on. It is empty when there is no such device.
    const QString sysPath = QFileInfo("/sys/class/block/" + QFileInfo(device).fileName()).canonicalFilePath();
    if (sysPath.isEmpty()) {
        return false;
    }
    // A partition's own folder has no "removable" file; its disk, one level up, has.
    for (const QString& dir : {sysPath, QFileInfo(sysPath).path()}) {
        if (ReadWholeFile(dir + "/removable").trimmed() == "1") {
            return true;
        }
    }
    // A USB hard disk may report 0 in "removable"; its place on the bus still makes it count as
    // removable.
    return sysPath.contains("/usb");
}

TDriveType DriveTypeOfMount(const TMountEntry& mount,
                            const std::function<bool(const QString&)>& isRemovableDevice) {
    const QString& type = mount.FsType;
    // The order of the tests matters: "fuse." types such as fuse.sshfs count as remote, while
    // "fuseblk" has no dot and goes on to the disk types.
    if (NetworkFileSystems().contains(type) || type.startsWith("fuse.")) {
        return dtRemote;
    }
    if (type == "iso9660" || type == "udf") {
        return dtCDRom;
    }
    if (type == "tmpfs" || type == "ramfs") {
        return dtRamDisk;
    }
    if (!DiskFileSystems().contains(type)) {
        return dtUnknown; // proc, sysfs, cgroup and the other pseudo file systems
    }
    const bool mediaFolder =
        mount.MountPoint.startsWith("/media/") || mount.MountPoint.startsWith("/run/media/");
    const std::function<bool(const QString&)>& givenTest = RemovableDeviceTest();
    // The caller's test comes first, then the one set for the program, then the system's answer. A
    // mount under a media folder is removable whatever they say.
    const bool removable = isRemovableDevice ? isRemovableDevice(mount.Source)
                           : givenTest       ? givenTest(mount.Source)
                                             : IsRemovableBlockDevice(mount.Source);
    return (mediaFolder || removable) ? dtRemovable : dtFixed;
}

void GetDriveList(QStringList& list, int driveType) {
    CvGuard("Error with GetDriveList: ", [&] {
        for (const TMountEntry& mount : CurrentMounts()) {
            // A bind mount shows a folder of a drive again, not a drive of its own.
            if (mount.Root != "/" || DriveTypeOfMount(mount) != driveType) {
                continue;
            }
            const QString root = IncludeTrailingPathDelimiter(mount.MountPoint);
            // Items already in the list stay, and a folder that is mounted over twice is listed
            // once.
            if (!list.contains(root)) {
                list.append(root);
            }
        }
    });
}

void GetRemovableDriveList(QStringList& list) {
    GetDriveList(list, dtRemovable);
}

void GetCDRomDriveList(QStringList& list) {
    GetDriveList(list, dtCDRom);
}

bool IsDriveLocal(const QString& path) {
    return CvGuard("IsDriveLocal: ", [&] {
        if (path.isEmpty() || path.startsWith("//") || path.startsWith("\\\\")) {
            return false;
        }
        const QString absolute = QDir(StoredPathToOsPath(path)).absolutePath();
        const TMountEntry* best = nullptr;
        // Has to outlive the loop, since best points into it.
        const QList<TMountEntry> mounts = CurrentMounts();
        for (const TMountEntry& mount : mounts) {
            // The longest mount point holding the path wins: for /home/u/x, "/home" beats "/". At
            // equal length the later line wins, because a later mount covers the earlier one.
            if (IsASubDir(absolute, mount.MountPoint) &&
                (!best || mount.MountPoint.size() >= best->MountPoint.size())) {
                best = &mount;
            }
        }
        // False as well when no mount holds the path.
        return best && DriveTypeOfMount(*best) == dtFixed;
    });
}

QList<TMountEntry> CurrentMountEntries() {
    return CurrentMounts();
}

void SetRemovableDeviceTest(std::function<bool(const QString& device)> test) {
    RemovableDeviceTest() = std::move(test);
}

void SetMountInfoSource(std::function<QString()> source) {
    MountInfoSource() = std::move(source);
}

bool IsThreadRunning(const QThread* thread) {
    return CvGuard("Error determining IsThreadRunning: ", [&] { return thread && thread->isRunning(); });
}
