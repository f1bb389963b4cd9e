#pragma once
// USB devices arriving and leaving, from udev's monitor, reported with the port name the camera
// library uses ("usb:BUS,DEV").
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

class TUsbMonitor : public QObject {
public:
    explicit TUsbMonitor(std::function<void(bool added, const QString& port)> onEvent);
    ~TUsbMonitor() override;
    bool Active() const { return FMonitor != nullptr; }

private:
    void Receive();
    std::function<void(bool, const QString&)> FOnEvent;
    struct udev* FUdev = nullptr;
    struct udev_monitor* FMonitor = nullptr;
    QSocketNotifier* FNotifier = nullptr;
};
