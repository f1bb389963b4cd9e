#pragma once
// The removable drives the device list shows, and ejecting them. Where the system bus answers,
// UDisks2 names them (label, vendor and model, optical media); otherwise the mount table does
// (removable and CD/DVD mounts, labels from /dev/disk/by-label). A mount point plays the part
// of a drive letter: it is matched exactly, never by its first character.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TDriveInfo {
    QString MountPoint; // without a trailing "/"
    QString Label;      // the file system's label
    QString Model;      // the drive's vendor and model
    bool Optical = false;
    bool Floppy = false;
    QString BlockObject; // UDisks2 object of the file system, empty from the mount table
    QString DriveObject; // UDisks2 object of the drive
    bool Ejectable = false;
    bool CanPowerOff = false;
};

// The label, else the vendor and model, else the mount point's last part; then the mount
// point in parentheses.
QString DriveDisplayName(const TDriveInfo& drive);

// The drives of the mount table: removable mounts, then CD/DVD mounts (the preference drives
// given as mount points join them).
QList<TDriveInfo> MountTableDrives(const QStringList& extraRemovable, const QStringList& extraCD);
// The label of a block device from a by-label folder ("\x20" escapes decoded); empty if none.
QString LabelOfBlockDevice(const QString& device,
                           const QString& byLabelFolder = QStringLiteral("/dev/disk/by-label"));

// UDisks2 on the system bus. Available is false when no bus or no UDisks2 answers.
class TUDisks2 {
public:
    static bool Available();
    // The program's connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set), and
    // leaving it, so that the next call connects again.
    static class QDBusConnection Connection();
    static void ResetConnection();
    // Every mounted file system on a removable or optical drive.
    static QList<TDriveInfo> Drives();
    // Unmounts the file system, then ejects the drive (powers it off when it cannot eject).
    static bool Eject(const TDriveInfo& drive);
    // Mounts each unmounted file system of a removable drive.
    static void MountRemovable();
};

// The steps an eject takes; tests give their own so that no real drive is touched.
struct TEjectRunner {
    std::function<bool(const TDriveInfo& drive)> Unmount;
    std::function<bool(const TDriveInfo& drive)> EjectDrive;
};
// UDisks2's when nothing else is set.
TEjectRunner& EjectRunner();
// Where the list of drives comes from: UDisks2 when it answers, else the mount table.
using TDriveSource =
    std::function<QList<TDriveInfo>(const QStringList& extraRemovable, const QStringList& extraCD)>;
TDriveSource& DriveSource();

// True when the medium at the mount point was ejected; false without one or without a way to
// eject it.
bool EjectDisk(const QString& mountPoint);
