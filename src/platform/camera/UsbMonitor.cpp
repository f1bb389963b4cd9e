/*
 * Listens to udev for USB devices and calls back with whether one was added or removed, and its
 * port name. The constructor sets up the monitor, and a socket notifier then runs Receive from the
 * Qt event loop when an event waits.
 */
#include "platform/camera/UsbMonitor.h"

#include <libudev.h>

#include <QSocketNotifier>

TUsbMonitor::TUsbMonitor(std::function<void(bool, const QString&)> onEvent) : FOnEvent(std::move(onEvent)) {
    FUdev = udev_new();
    if (!FUdev) {
        return;
    }
    FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
    // The filter is set before receiving starts, so that events of other kinds are not queued.
    if (!FMonitor || udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(FMonitor) < 0) {
        // Without udev (a container, a build machine) there are simply no events.
        if (FMonitor) {
            udev_monitor_unref(FMonitor);
            FMonitor = nullptr;
        }
        return;
    }
    FNotifier = new QSocketNotifier(udev_monitor_get_fd(FMonitor), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Receive(); });
}

TUsbMonitor::~TUsbMonitor() {
    // The notifier watches the monitor's descriptor, so it goes before the monitor closes it.
    delete FNotifier;
    if (FMonitor) {
        udev_monitor_unref(FMonitor);
    }
    if (FUdev) {
        udev_unref(FUdev);
    }
}

void TUsbMonitor::Receive() {
    udev_device* device = udev_monitor_receive_device(FMonitor);
    if (!device) {
        return;
    }
    const QString action = QString::fromUtf8(udev_device_get_action(device));
    const char* bus = udev_device_get_property_value(device, "BUSNUM");
    const char* dev = udev_device_get_property_value(device, "DEVNUM");
    if (bus && dev && (action == QLatin1String("add") || action == QLatin1String("remove"))) {
        // Numbers are padded to three digits: bus 1 and device 4 give "usb:001,004".
        const QString port = QStringLiteral("usb:%1,%2")
                                 .arg(QString::fromLatin1(bus).toInt(), 3, 10, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(dev).toInt(), 3, 10, QLatin1Char('0'));
        FOnEvent(action == QLatin1String("add"), port);
    }
    udev_device_unref(device);
}
