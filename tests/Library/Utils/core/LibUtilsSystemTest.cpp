/*
 * Checks what the program learns about its machine: host name, system version, mounted drives,
 * thread state and network address. Some tests compare with the live system, while the version and
 * mount parsers receive fixed text and so give the same result on any machine. Drive questions
 * depend on a replaceable source of mount information, shared by the whole process. A test that
 * replaces it must reset it before it ends.
 */
#include "Library/Utils/core/LibUtilsSystem.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(LibUtilsSystem, ComputerNameIsTheHostName) {
    // The zeroed buffer and the length of one less keep the name terminated even if gethostname
    // cuts it off.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(ComputerName, QString::fromLocal8Bit(host));
    EXPECT_EQ(UpperComputerName, ComputerName.toUpper());
    EXPECT_EQ(GetComputerUncPrefix(), "\\\\" + ComputerName);
    EXPECT_GT(GetPhysicalMemoryMB(), 1);
    EXPECT_FALSE(IsWindowsVista());
    EXPECT_EQ(GetComServerPath("PolyImagePro.ImageBox2"), "");
}

TEST(LibUtilsSystem, VersionTextComesFromOsRelease) {
    // PRETTY_NAME wins when present; without it NAME and VERSION are joined, and with neither the
    // text falls back to "Linux".
    EXPECT_EQ(OsVersionText("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                            "6.1.0-9"),
              "Debian GNU/Linux 12 (bookworm)    Build: 6.1.0-9");
    EXPECT_EQ(OsVersionText("NAME=Fedora\nVERSION='39'\n", "6.5"), "Fedora 39    Build: 6.5");
    EXPECT_EQ(OsVersionText("", "6.5"), "Linux    Build: 6.5");
    EXPECT_TRUE(GetWindowsVersionText().contains("    Build: "));
}

TEST(LibUtilsSystem, MountsAreSortedIntoDriveTypes) {
    // These lines follow Linux's mountinfo layout. Optional fields such as shared:1 may be absent,
    // so the lone dash, not a fixed column, marks where file system type and device begin.
    const QString mountInfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "23 22 0:5 / /proc rw shared:2 - proc proc rw\n"
                              "24 22 8:17 / /media/anna/USB\\040STICK rw shared:3 - vfat /dev/sdb1 rw\n"
                              "25 22 8:33 / /mnt/backup rw shared:4 - ext4 /dev/sdc1 rw\n"
                              "26 22 11:0 / /media/cdrom rw - iso9660 /dev/sr0 ro\n"
                              "27 22 0:40 / /mnt/nas rw - nfs4 nas:/photos rw\n"
                              "28 22 0:41 / /home/anna/box rw - fuse.sshfs anna@host: rw\n"
                              "29 22 0:42 / /dev/shm rw - tmpfs tmpfs rw\n"
                              "30 22 8:1 /var/lib/docker/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
                              "garbage line\n";
    const QList<TMountEntry> mounts = ParseMountInfo(mountInfo);
    // Ten lines give nine entries, because the garbage line is dropped without an error.
    ASSERT_EQ(mounts.size(), 9);
    // The kernel writes a blank in a path as octal \040, which must be decoded.
    EXPECT_EQ(mounts[2].MountPoint, "/media/anna/USB STICK");
    EXPECT_EQ(mounts[8].Root, "/var/lib/docker/hosts");
    // Stands in for the hardware query. Only /dev/sdc1 reports removable, which turns the ext4
    // mount at /mnt/backup into dtRemovable; the USB stick must be recognised without it.
    const auto removable = [](const QString& device) { return device == "/dev/sdc1"; };
    // Same order as the mount lines, since the loop pairs them by index.
    const TDriveType expected[] = {dtFixed,  dtUnknown, dtRemovable, dtRemovable, dtCDRom,
                                   dtRemote, dtRemote,  dtRamDisk,   dtFixed};
    for (int i = 0; i < mounts.size(); ++i) {
        EXPECT_EQ(DriveTypeOfMount(mounts[i], removable), expected[i]) << mounts[i].MountPoint.toStdString();
    }
}

TEST(LibUtilsSystem, SharesAreNeverLocalDrives) {
    EXPECT_FALSE(IsDriveLocal("//server/share/photos"));
    EXPECT_FALSE(IsDriveLocal("\\\\server\\share"));
    EXPECT_FALSE(IsDriveLocal(""));
    QStringList drives;
    GetDriveList(drives, dtFixed);
    // On a machine that lists no fixed drives this loop checks nothing, and the test still passes.
    for (const QString& drive : drives) {
        EXPECT_TRUE(drive.endsWith('/'));
        EXPECT_TRUE(IsDriveLocal(drive + "some/file.jpg")) << drive.toStdString();
    }
}

TEST(LibUtilsSystem, AGivenMountTableDecidesWhatIsLocal) {
    SetMountInfoSource([] {
        return QStringLiteral("1 0 8:1 / / rw - ext4 /dev/testdisk1 rw\n"
                              "2 1 0:50 / /mnt/server rw - cifs //server/pics rw\n"
                              "3 1 0:51 / /mnt/nas rw - nfs4 nas:/export rw\n"
                              "4 1 0:52 / /home/ann/remote rw - fuse.sshfs ann@host: rw\n"
                              "5 1 8:17 / /media/ann/STICK rw - vfat /dev/testdisk2 rw\n");
    });
    // The deepest mount containing the path decides: /home/ann/remote is remote although / is
    // local. Matching goes by whole folder names, so /mnt/serverless belongs to / and not to
    // /mnt/server.
    const std::vector<std::pair<QString, bool>> cases = {
        {"/home/ann/Pictures", true},       {"/mnt/server/SharedPictures", false}, {"/mnt/nas/photos", false},
        {"/home/ann/remote/photos", false}, {"/media/ann/STICK/DCIM", false},      {"/mnt/serverless", true},
    };
    for (const auto& [path, local] : cases) {
        EXPECT_EQ(IsDriveLocal(path), local) << path.toStdString();
    }
    // An empty function removes the made-up table; otherwise later drive tests would go on reading
    // it.
    SetMountInfoSource({});
}

TEST(LibUtilsSystem, ThreadStateAndAddress) {
    EXPECT_FALSE(IsThreadRunning(nullptr));
    QThread thread;
    EXPECT_FALSE(IsThreadRunning(&thread));
    const QString address = GetLocalIPAddress();
    // An empty address passes too, so a machine without a network does not fail here.
    EXPECT_FALSE(address.startsWith("127."));
}
