// Drives from UDisks2 on a private bus with a stand-in service: the card's name, ejecting it
// (unmount, then eject) and the signal that it went.
#include "devices/device/Drives.h"
#include "common/TestSupport.h"
#include "devices/device/DriveWatcher.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A bus of the test's own, given to the program as its system bus, with the stand-in service.
class FakeUDisks2 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists("/usr/bin/dbus-daemon") ||
            QProcess::execute("/usr/bin/python3", {"-c", "import dbus, gi"}) != 0) {
            GTEST_SKIP() << "dbus-daemon or python3-dbus and python3-gi are not installed";
        }
        Daemon.start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address"});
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
                      {QStringLiteral(AMBRELIS_SOURCE_DIR) + "/tests/devices/device/fake_udisks2.py", Mount,
                       "EOS_DIGITAL", Log});
        ASSERT_TRUE(testsupport::waitFor([this] { return TUDisks2::Available(); }, 10000));
    }
    void TearDown() override {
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
    }
    QStringList Calls() const {
        QFile file(Log);
        file.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        lines.removeAll("ready");
        return lines;
    }

    QTemporaryDir Dir;
    QString Mount = Dir.path() + "/media/ann/EOS_DIGITAL";
    QString Log = Dir.path() + "/calls.log";
    QProcess Daemon;
    QProcess Service;
    QByteArray SavedAddress;
};

TEST_F(FakeUDisks2, ACardIsNamedEjectedAndReportedGone) {
    const QList<TDriveInfo> drives = TUDisks2::Drives();
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives[0].MountPoint, Mount);
    EXPECT_EQ(DriveDisplayName(drives[0]), "EOS_DIGITAL (" + Mount + ")");
    EXPECT_EQ(drives[0].Model, "Canon Card");
    EXPECT_FALSE(drives[0].Optical);

    TDriveWatcher watcher;
    int changes = 0;
    watcher.Changed = [&] { ++changes; };
    EXPECT_FALSE(EjectDisk(Dir.path() + "/elsewhere")) << "no medium there";
    EXPECT_TRUE(EjectDisk(Mount + "/"));
    EXPECT_EQ(Calls(), QStringList({"Unmount /org/freedesktop/UDisks2/block_devices/sdz1",
                                    "Eject /org/freedesktop/UDisks2/drives/Canon_Card_0001"}));
    EXPECT_TRUE(testsupport::waitFor([&] { return changes == 1; }, 5000)) << "the removal is signalled once";
    EXPECT_TRUE(TUDisks2::Drives().isEmpty());
}

} // namespace
