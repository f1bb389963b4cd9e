/*
 * Turns property-change signals from the system bus into insert and remove events for a block
 * device. The constructor subscribes to the signals, the slot passes each one with its object path
 * to MediaEventOf, and an event that comes out goes to the callback. The decision is a free
 * function that gets its device lookup as a parameter, so it needs no bus itself. The watcher
 * supplies DeviceOfDrive, which asks UDisks2 for its objects anew each time and keeps no cache.
 */
#include "platform/burner/MediaWatcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kDriveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kBlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
} // namespace

std::optional<TMediaEvent> MediaEventOf(const QString& objectPath, const QString& interfaceName,
                                        const QVariantMap& changed,
                                        const std::function<QString(const QString&)>& deviceOf) {
    if (interfaceName != kDriveInterface) {
        return std::nullopt;
    }
    std::optional<bool> inserted;
    // MediaAvailable wins when both properties changed. Media is a string, so an empty value means
    // the medium is gone.
    if (changed.contains(QStringLiteral("MediaAvailable"))) {
        inserted = changed.value(QStringLiteral("MediaAvailable")).toBool();
    } else if (changed.contains(QStringLiteral("Media"))) {
        inserted = !changed.value(QStringLiteral("Media")).toString().isEmpty();
    }
    // A drive signal about some other property leaves the optional unset, which differs from a
    // known false (medium removed).
    if (!inserted) {
        return std::nullopt;
    }
    // Looked up last because the watcher's lookup is a blocking bus call; signals without media
    // news never pay for it.
    const QString device = deviceOf ? deviceOf(objectPath) : QString();
    if (device.isEmpty()) {
        return std::nullopt;
    }
    return TMediaEvent{device, *inserted};
}

TMediaWatcher::TMediaWatcher(std::function<void(const TMediaEvent&)> onEvent, QObject* parent)
    : QObject(parent), FOnEvent(std::move(onEvent)) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return;
    }
    // The empty path subscribes to the signal from every object of the service, so the slot needs
    // the trailing QDBusMessage to learn which object sent it.
    FWatching = bus.connect(kService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(PropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
}

void TMediaWatcher::PropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                      const QStringList&, const QDBusMessage& message) {
    const std::optional<TMediaEvent> event =
        MediaEventOf(message.path(), interfaceName, changed,
                     [this](const QString& drive) { return DeviceOfDrive(drive); });
    if (event && FOnEvent) {
        FOnEvent(*event);
    }
}

QString TMediaWatcher::DeviceOfDrive(const QString& drivePath) const {
    // The block object whose Drive property names the drive holds the device file.
    QDBusInterface manager(kService, QStringLiteral("/org/freedesktop/UDisks2"),
                           QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                           QDBusConnection::systemBus());
    const QDBusMessage reply = manager.call(QStringLiteral("GetManagedObjects"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    // Kept const so that beginMapEntry and endMapEntry resolve to the reading overloads; the
    // non-const ones are for building an argument.
    const QDBusArgument objects = reply.arguments().first().value<QDBusArgument>();
    QString device;
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        objects.beginMapEntry();
        // Each entry must be read whole and in this order, path then interfaces, before the entry
        // is closed, even if the object turns out not to be a block device.
        objects >> path >> interfaces;
        objects.endMapEntry();
        const QVariantMap block = interfaces.value(kBlockInterface);
        if (block.isEmpty()) {
            continue;
        }
        const QVariant driveValue = block.value(QStringLiteral("Drive"));
        // An object path held in a variant does not convert through toString, so it is unwrapped
        // by type first.
        const QString blockDrive = driveValue.canConvert<QDBusObjectPath>()
                                       ? driveValue.value<QDBusObjectPath>().path()
                                       : driveValue.toString();
        if (blockDrive == drivePath) {
            QByteArray file = block.value(QStringLiteral("Device")).toByteArray();
            // UDisks2 sends the device file as bytes with a closing NUL: the 9 bytes of "/dev/sr0"
            // plus NUL are cut to 8, otherwise the NUL would become part of the QString.
            while (file.endsWith('\0')) {
                file.chop(1);
            }
            device = QString::fromLocal8Bit(file);
        }
    }
    objects.endMap();
    return device;
}
