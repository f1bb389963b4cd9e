#pragma once
// Tells of media put into or taken out of optical drives, from UDisks2 on the system bus: a drive
// object whose MediaAvailable (or Media) property changes names its block device (/dev/sr0).
// Without a system bus or UDisks2 nothing is told.
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

struct TMediaEvent {
    QString DevicePath;
    bool Inserted = false;
};

// What one PropertiesChanged signal of a UDisks2 object means for the drives; deviceOf gives the
// block device of a drive object path.
std::optional<TMediaEvent> MediaEventOf(const QString& objectPath, const QString& interfaceName,
                                        const QVariantMap& changed,
                                        const std::function<QString(const QString&)>& deviceOf);

class TMediaWatcher : public QObject {
    Q_OBJECT
public:
    explicit TMediaWatcher(std::function<void(const TMediaEvent&)> onEvent, QObject* parent = nullptr);
    bool Watching() const { return FWatching; }

private Q_SLOTS:
    void PropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList& invalidated, const QDBusMessage& message);

private:
    QString DeviceOfDrive(const QString& drivePath) const;

    std::function<void(const TMediaEvent&)> FOnEvent;
    bool FWatching = false;
};
