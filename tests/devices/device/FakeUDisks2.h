#pragma once
// A bus of the test's own, given to the program as its system bus, with the stand-in UDisks2
// service (fake_udisks2.py) offering one card mounted at a folder of the test's.
#include "common/TestSupport.h"
#include "devices/device/Drives.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

class TFakeUDisks2 {
public:
    // False when dbus-daemon or python3's dbus and gi modules are missing.
    static bool Installable() {
        return QFile::exists("/usr/bin/dbus-daemon") &&
               QProcess::execute("/usr/bin/python3", {"-c", "import dbus, gi"}) == 0;
    }

    void Start(const QString& mount, const QString& label, const QString& log) {
        Log = log;
        // Its socket in the test's own temporary folder: the session bus's configuration puts it
        // in /tmp, where a killed daemon leaves it.
        Daemon.start("/usr/bin/dbus-daemon",
                     {"--session", "--nofork", "--print-address", "--address=unix:dir=" + QDir::tempPath()});
        ASSERT_TRUE(Daemon.waitForReadyRead(5000));
        const QByteArray address = Daemon.readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        SavedAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        TUDisks2::ResetConnection();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromUtf8(address));
        Service.setProcessEnvironment(env);
        Service.start("/usr/bin/python3",
                      {QStringLiteral(AMBRELIS_SOURCE_DIR) + "/tests/devices/device/fake_udisks2.py", mount,
                       label, log});
        ASSERT_TRUE(testsupport::waitFor([] { return TUDisks2::Available(); }, 10000));
        Started = true;
    }

    void Stop() {
        if (!Started) {
            return;
        }
        Service.kill();
        Service.waitForFinished();
        Daemon.kill();
        Daemon.waitForFinished();
        TUDisks2::ResetConnection();
        if (SavedAddress.isEmpty()) {
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        } else {
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", SavedAddress);
        }
        Started = false;
    }

    // The calls the service received, in order.
    QStringList Calls() const {
        QFile file(Log);
        file.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        lines.removeAll("ready");
        return lines;
    }

    QString Log;
    QProcess Daemon;
    QProcess Service;
    QByteArray SavedAddress;
    bool Started = false;
};
