/*
 * Lists removable and optical drives and ejects them, by way of UDisks2 or the mount table.
 * Callers go through DriveSource, which asks TUDisks2::Available on each call and so follows a bus
 * that comes or goes. The UDisks2 path reads all managed objects in one call and joins each file
 * system to its drive by object path; those paths are kept in TDriveInfo and are what an eject
 * needs later. EjectDisk finds the drive by mount point and hands it to the two steps in
 * EjectRunner, unmount first. DriveSource and EjectRunner return references to static objects, so
 * assigning to them changes the behaviour for the whole process.
 */
#include "devices/device/Drives.h"

#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/ErrorLog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kDrivesService = QStringLiteral("org.freedesktop.UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");

using TInterfaces = QMap<QString, QVariantMap>;
using TManagedObjects = QMap<QDBusObjectPath, TInterfaces>;

// Gives mount points one spelling, so that they can be compared as plain text: "/media/usb/" and
// "/media//usb" both become "/media/usb". An empty path becomes "/".
QString WithoutSlash(const QString& path) {
    QString cleaned = QDir::cleanPath(path);
    return cleaned.isEmpty() ? QStringLiteral("/") : cleaned;
}

// "aay" byte strings end in a zero byte.
QStringList MountPointsOf(const QVariant& value) {
    QStringList points;
    QList<QByteArray> raw;
    // A property nested in a D-Bus reply usually arrives still packed as a QDBusArgument and must
    // be unpacked with >>; a variant that already holds the list is read directly.
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> raw;
    } else {
        raw = value.value<QList<QByteArray>>();
    }
    for (QByteArray bytes : raw) {
        // Left in place, the zero byte would become part of the string and the path would equal no
        // other.
        while (bytes.endsWith('\0')) {
            bytes.chop(1);
        }
        if (!bytes.isEmpty()) {
            points << QString::fromUtf8(bytes);
        }
    }
    return points;
}

QString DecodeLabel(QString name) {
    // udev escapes blanks and other characters as \xNN.
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // An escape takes four characters, so i + 3 must still be inside the name. In "MY\x20DISK"
        // the backslash is at 2, "20" read as hexadecimal gives 32, a blank, and i moves on to the
        // last digit: "MY DISK". Anything that does not parse is copied as it stands.
        if (name[i] == u'\\' && i + 3 < name.size() && name[i + 1] == u'x') {
            bool ok = false;
            const int code = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

const QString kConnectionName = QStringLiteral("ambrelis-udisks2");

// A named connection of its own, so that the bus can be left and found again. By address:
// libdbus reads the system bus's address once per process, a connection by address each time.
QDBusConnection Bus() {
    QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) {
        address = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");
    }
    // Qt hands back the existing connection when the name is already in use, so repeated calls
    // share one connection until ResetConnection drops the name.
    return QDBusConnection::connectToBus(address, kConnectionName);
}

TManagedObjects ManagedObjects() {
    // Qt can unpack the nested maps of the reply only after both types are registered; registering
    // them again on later calls does no harm.
    qDBusRegisterMetaType<TInterfaces>();
    qDBusRegisterMetaType<TManagedObjects>();
    QDBusInterface manager(kDrivesService, QStringLiteral("/org/freedesktop/UDisks2"),
                           QStringLiteral("org.freedesktop.DBus.ObjectManager"), Bus());
    QDBusReply<TManagedObjects> reply = manager.call(QStringLiteral("GetManagedObjects"));
    // A failed call looks the same as a bus without objects: the callers loop over nothing and no
    // error is raised.
    return reply.isValid() ? reply.value() : TManagedObjects();
}

bool CallOn(const QString& object, const QString& interface, const QString& method) {
    QDBusInterface target(kDrivesService, object, interface, Bus());
    // The empty map is the options argument that UDisks2 methods expect. The call blocks until the
    // answer or an error arrives.
    const QDBusMessage answer = target.call(method, QVariantMap());
    if (answer.type() == QDBusMessage::ErrorMessage) {
        AddToLog("UDisks2 " + method + " of " + object + " failed: " + answer.errorMessage());
        return false;
    }
    return true;
}

} // namespace

QString DriveDisplayName(const TDriveInfo& drive) {
    // A label of blanks alone counts as none. With neither label nor model, "/media/usb" is shown
    // as "usb (/media/usb)".
    QString name = drive.Label.trimmed();
    if (name.isEmpty()) {
        name = drive.Model.trimmed();
    }
    if (name.isEmpty()) {
        name = QFileInfo(drive.MountPoint).fileName();
    }
    return name + " (" + drive.MountPoint + ")";
}

QString LabelOfBlockDevice(const QString& device, const QString& byLabelFolder) {
    // Both sides are compared as resolved paths, since the by-label entries are links to device
    // nodes. A mount source that is no existing file, such as "tmpfs", resolves to nothing and has
    // no label.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty()) {
        return {};
    }
    // QDir::System is needed because the links lead to device nodes, which are not regular files
    // and would otherwise be left out.
    const QFileInfoList entries =
        QDir(byLabelFolder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.canonicalFilePath() == target) {
            return DecodeLabel(entry.fileName());
        }
    }
    return {};
}

QList<TDriveInfo> MountTableDrives(const QStringList& extraRemovable, const QStringList& extraCD) {
    QStringList removable;
    QStringList cds;
    GetRemovableDriveList(removable);
    GetCDRomDriveList(cds);
    removable << extraRemovable;
    cds << extraCD;
    QList<TDriveInfo> drives;
    QStringList seen;
    const auto add = [&](const QString& point, bool optical) {
        const QString mount = WithoutSlash(point);
        if (mount.isEmpty() || seen.contains(mount)) {
            return;
        }
        seen << mount;
        TDriveInfo info;
        info.MountPoint = mount;
        info.Optical = optical;
        drives << info;
    };
    // CD mounts go first because add skips a mount point it has seen: one that stands in both
    // lists is kept once, with Optical set.
    for (const QString& point : cds) {
        add(point, true);
    }
    for (const QString& point : removable) {
        add(point, false);
    }
    // Labels: the mount table names the device, udev's folder its label.
    const QList<TMountEntry> mounts = CurrentMountEntries();
    for (TDriveInfo& info : drives) {
        for (const TMountEntry& entry : mounts) {
            if (WithoutSlash(entry.MountPoint) == info.MountPoint) {
                info.Label = LabelOfBlockDevice(entry.Source);
                // The first table entry for the mount point decides, even when it yields no label.
                break;
            }
        }
    }
    std::sort(drives.begin(), drives.end(),
              [](const TDriveInfo& a, const TDriveInfo& b) { return a.MountPoint < b.MountPoint; });
    return drives;
}

void TUDisks2::ResetConnection() {
    // Copies of the connection held elsewhere do not keep the name; the next Bus call opens a new
    // connection under it.
    QDBusConnection::disconnectFromBus(kConnectionName);
}

QDBusConnection TUDisks2::Connection() {
    return Bus();
}

bool TUDisks2::Available() {
    QDBusConnection bus = Bus();
    // The tests run in this order because interface() is null on a connection that is not open.
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(kDrivesService).value();
}

QList<TDriveInfo> TUDisks2::Drives() {
    QList<TDriveInfo> drives;
    const TManagedObjects objects = ManagedObjects();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const TInterfaces& ifaces = it.value();
        // The file system interface gives the mount points and the block interface the label and
        // the drive, so an object lacking either cannot be listed.
        if (!ifaces.contains(kFilesystem) || !ifaces.contains(kBlock)) {
            continue;
        }
        const QStringList points = MountPointsOf(ifaces[kFilesystem].value(QStringLiteral("MountPoints")));
        if (points.isEmpty()) {
            continue;
        }
        const QVariantMap& block = ifaces[kBlock];
        const QString driveObject = block.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
        // An object path may not be empty, hence the "/" in its place. No drive is found there, so
        // all flags read false and the removable test below drops the file system.
        const TInterfaces driveIfaces =
            objects.value(QDBusObjectPath(driveObject.isEmpty() ? "/" : driveObject));
        const QVariantMap drive = driveIfaces.value(kDrive);
        const bool optical = drive.value(QStringLiteral("Optical")).toBool();
        // Joining the list lets one search find every medium whose name contains "floppy", such as
        // "floppy_zip".
        const bool floppy =
            drive.value(QStringLiteral("MediaCompatibility")).toStringList().join(u' ').contains("floppy");
        const bool removable = drive.value(QStringLiteral("Removable")).toBool() ||
                               drive.value(QStringLiteral("MediaRemovable")).toBool();
        // Optical alone is enough, so a built-in CD drive that reports neither removable flag is
        // still listed.
        if (!removable && !optical) {
            continue;
        }
        TDriveInfo info;
        // A file system mounted in several places appears once, under its first mount point.
        info.MountPoint = WithoutSlash(points.first());
        info.Label = block.value(QStringLiteral("IdLabel")).toString();
        // simplified() removes the stray blank left when the vendor or the model is missing.
        info.Model = (drive.value(QStringLiteral("Vendor")).toString() + u' ' +
                      drive.value(QStringLiteral("Model")).toString())
                         .simplified();
        info.Optical = optical;
        info.Floppy = floppy;
        info.BlockObject = it.key().path();
        info.DriveObject = driveObject;
        info.Ejectable = drive.value(QStringLiteral("Ejectable")).toBool();
        info.CanPowerOff = drive.value(QStringLiteral("CanPowerOff")).toBool();
        drives << info;
    }
    std::sort(drives.begin(), drives.end(),
              [](const TDriveInfo& a, const TDriveInfo& b) { return a.MountPoint < b.MountPoint; });
    return drives;
}

bool TUDisks2::Eject(const TDriveInfo& drive) {
    TEjectRunner& runner = EjectRunner();
    if (!runner.Unmount || !runner.EjectDrive) {
        return false;
    }
    // The && keeps the order: when the unmount fails, the drive is not told to eject and the
    // result is false.
    return runner.Unmount(drive) && runner.EjectDrive(drive);
}

void TUDisks2::MountRemovable() {
    const TManagedObjects objects = ManagedObjects();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const TInterfaces& ifaces = it.value();
        if (!ifaces.contains(kFilesystem) || !ifaces.contains(kBlock)) {
            continue;
        }
        // File systems that are mounted already are passed over, so calling this again mounts only
        // what is still unmounted.
        if (!MountPointsOf(ifaces[kFilesystem].value(QStringLiteral("MountPoints"))).isEmpty()) {
            continue;
        }
        const QString driveObject =
            ifaces[kBlock].value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
        const QVariantMap drive =
            objects.value(QDBusObjectPath(driveObject.isEmpty() ? "/" : driveObject)).value(kDrive);
        if (drive.value(QStringLiteral("Removable")).toBool() ||
            drive.value(QStringLiteral("MediaRemovable")).toBool()) {
            // The result is not used: a failure is logged in CallOn and the loop goes on to the
            // next file system.
            CallOn(it.key().path(), kFilesystem, QStringLiteral("Mount"));
        }
    }
}

TEjectRunner& EjectRunner() {
    static TEjectRunner runner{
        [](const TDriveInfo& drive) {
            // Drives from the mount table carry no BlockObject, so their eject ends here with
            // false and without a bus call.
            return !drive.BlockObject.isEmpty() &&
                   CallOn(drive.BlockObject, kFilesystem, QStringLiteral("Unmount"));
        },
        [](const TDriveInfo& drive) {
            if (drive.DriveObject.isEmpty() || drive.DriveObject == QLatin1String("/")) {
                return false;
            }
            // Power off is chosen only for a drive that cannot eject but can power off. Ejectable
            // true with CanPowerOff true still ejects, and a drive with neither is sent Eject,
            // whose failure CallOn logs.
            const bool powerOff = !drive.Ejectable && drive.CanPowerOff;
            return CallOn(drive.DriveObject, kDrive,
                          powerOff ? QStringLiteral("PowerOff") : QStringLiteral("Eject"));
        }};
    return runner;
}

TDriveSource& DriveSource() {
    static TDriveSource source = [](const QStringList& extraRemovable, const QStringList& extraCD) {
        if (TUDisks2::Available()) {
            QList<TDriveInfo> drives = TUDisks2::Drives();
            // The preference drives are mount points the bus does not call removable.
            for (const QString& point : extraRemovable + extraCD) {
                const QString mount = WithoutSlash(point);
                // The search covers drives added earlier in this loop, so a point given twice, or
                // in both lists, is added once. These entries come after the sorted ones and have
                // no bus objects.
                if (std::none_of(drives.begin(), drives.end(),
                                 [&](const TDriveInfo& d) { return d.MountPoint == mount; })) {
                    TDriveInfo info;
                    info.MountPoint = mount;
                    info.Optical = extraCD.contains(point);
                    drives << info;
                }
            }
            return drives;
        }
        return MountTableDrives(extraRemovable, extraCD);
    };
    return source;
}

bool EjectDisk(const QString& mountPoint) {
    try {
        const QString mount = WithoutSlash(mountPoint);
        // The source is asked without the preference drives, so a mount point known only from the
        // preferences is not found and gives false.
        for (const TDriveInfo& drive : DriveSource()({}, {})) {
            if (drive.MountPoint == mount) {
                return TUDisks2::Eject(drive);
            }
        }
        return false;
    } catch (const std::exception& e) {
        AddToLog("EjectDisk " + mountPoint + ": " + QString::fromUtf8(e.what()));
        return false;
    }
}
