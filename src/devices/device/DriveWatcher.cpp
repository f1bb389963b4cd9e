/*
 * Turns drive changes into a delayed call of Changed. The constructor picks one source for the
 * object's whole life: UDisks2 signals if the service answers at that moment, else the kernel's
 * mount table. Both sources end in NoteChange, which only starts the FSettle timer, and the
 * timer's timeout makes the call. Notifier and timer work through the Qt event loop, so the owning
 * thread must run one.
 */
#include "devices/device/DriveWatcher.h"

#include "Library/Utils/core/errors/ErrorLog.h"
#include "devices/device/Drives.h"

#include <QDBusConnection>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");

} // namespace

TDriveWatcher::TDriveWatcher(QObject* parent) : QObject(parent) {
    FSettle.setSingleShot(true);
    FSettle.setInterval(300);
    connect(&FSettle, &QTimer::timeout, this, [this] {
        if (Changed) {
            Changed();
        }
    });
    if (TUDisks2::Available()) {
        QDBusConnection bus = TUDisks2::Connection();
        const QString manager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
        bus.connect(kService, QStringLiteral("/org/freedesktop/UDisks2"), manager,
                    QStringLiteral("InterfacesAdded"), this, SLOT(OnUDisksSignal()));
        bus.connect(kService, QStringLiteral("/org/freedesktop/UDisks2"), manager,
                    QStringLiteral("InterfacesRemoved"), this, SLOT(OnUDisksSignal()));
        // Mount points change as a property of a file system object.
        bus.connect(kService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), this, SLOT(OnUDisksSignal()));
    } else {
        WatchMountTable();
    }
}

TDriveWatcher::~TDriveWatcher() {
    // The descriptor stays -1 when UDisks2 is the source or the table could not be opened.
    if (FMountFd >= 0) {
        ::close(FMountFd);
    }
}

void TDriveWatcher::WatchMountTable() {
    FMountFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (FMountFd < 0) {
        AddToLog(QStringLiteral("The mount table cannot be watched; drives show at the next refresh."));
        return;
    }
    // The kernel marks the table with POLLPRI, which the notifier's exception kind reports.
    FNotifier = new QSocketNotifier(FMountFd, QSocketNotifier::Exception, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        // Reading the table to its end clears the mark until the next change.
        char buffer[4096];
        ::lseek(FMountFd, 0, SEEK_SET);
        while (::read(FMountFd, buffer, sizeof buffer) > 0) {
        }
        NoteChange();
    });
}

void TDriveWatcher::NoteChange() {
    // Starting a running timer begins its 300 ms anew: changes at 0, 200 and 450 ms give one call
    // at about 750 ms.
    FSettle.start();
}

void TDriveWatcher::OnUDisksSignal() {
    NoteChange();
}
