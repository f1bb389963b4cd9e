#pragma once
// Facts about this computer: its name and address, the system's name and version, memory,
// and the mounted drives by kind (mount points play the part of drive letters).
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// The host name (at most 128 characters); empty when it cannot be read. AMBRELIS_COMPUTER_NAME,
// when set, names this computer instead.
QString ReadComputerName();

// Read once when the program starts, only read afterwards. Other computers sharing a library
// are told apart by UpperComputerName.
inline const QString ComputerName = ReadComputerName();
inline const QString UpperComputerName = ComputerName.toUpper();

// The first IPv4 address of an interface that is up and not the loopback; empty when none.
QString GetLocalIPAddress();
QString GetComputerUncPrefix();
// The folder the program keeps its system-wide own files in: this user's data folder.
QString GetSystemFolder();
bool IsWindowsVista();
// The system's name from os-release, four blanks, "Build: " and the kernel release.
QString GetWindowsVersionText();
QString OsVersionText(const QString& osRelease, const QString& kernelRelease);
int GetPhysicalMemoryMB();
// COM servers do not exist here: always empty.
QString GetComServerPath(const QString& progId);

// Drive types as the classic drive-type numbers.
enum TDriveType {
    dtUnknown = 0,
    dtNoRootDir = 1,
    dtRemovable = 2,
    dtFixed = 3,
    dtRemote = 4,
    dtCDRom = 5,
    dtRamDisk = 6,
};

// One line of /proc/self/mountinfo.
struct TMountEntry {
    QString Root; // the part of the file system mounted here ("/" unless a bind mount)
    QString MountPoint;
    QString FsType;
    QString Source; // the device, share or pseudo name
};
QList<TMountEntry> ParseMountInfo(const QString& text);
// The drive type of a mount; isRemovableDevice answers for a block device such as /dev/sdb1.
TDriveType DriveTypeOfMount(const TMountEntry& mount,
                            const std::function<bool(const QString& device)>& isRemovableDevice = {});
bool IsRemovableBlockDevice(const QString& device);

// Adds the mount point (with trailing "/") of every mounted drive of that type.
void GetDriveList(QStringList& list, int driveType);
void GetRemovableDriveList(QStringList& list);
void GetCDRomDriveList(QStringList& list);
// True when the path lies on a fixed drive of this computer (not a share, disc or stick).
bool IsDriveLocal(const QString& path);
// Where the mount table is read from: /proc/self/mountinfo unless a source is set (tests give
// a table of their own; an empty function restores the system's).
void SetMountInfoSource(std::function<QString()> source);
// Which block devices count as removable when no test is passed to DriveTypeOfMount: the
// system's answer unless a test is set (tests name their own; empty restores the system's).
// The mount table as the drive lists read it.
QList<TMountEntry> CurrentMountEntries();
void SetRemovableDeviceTest(std::function<bool(const QString& device)> test);

bool IsThreadRunning(const QThread* thread);

// Gives the control the focus; any failure is ignored.
template <class Control> void SafeSetFocus(Control* control) {
    try {
        if (control) {
            control->setFocus();
        }
    } catch (...) {
        // Focus is a convenience: the user can still click the control.
    }
}
