// Drives from UDisks2 on a private bus with a stand-in service: the card's name, ejecting it
// (unmount, then eject) and the signal that it went.
#include "FakeUDisks2.h"
#include "devices/device/DriveWatcher.h"

#include <QTemporaryDir>

namespace {

class FakeUDisks2Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TFakeUDisks2::Installable()) {
            GTEST_SKIP() << "dbus-daemon or python3-dbus and python3-gi are not installed";
        }
        Fake.Start(Mount, "EOS_DIGITAL", Dir.path() + "/calls.log");
    }
    void TearDown() override { Fake.Stop(); }

    QTemporaryDir Dir;
    QString Mount = Dir.path() + "/media/ann/EOS_DIGITAL";
    TFakeUDisks2 Fake;
};

TEST_F(FakeUDisks2Test, ACardIsNamedEjectedAndReportedGone) {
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
    EXPECT_EQ(Fake.Calls(), QStringList({"Unmount /org/freedesktop/UDisks2/block_devices/sdz1",
                                         "Eject /org/freedesktop/UDisks2/drives/Canon_Card_0001"}));
    EXPECT_TRUE(testsupport::waitFor([&] { return changes == 1; }, 5000)) << "the removal is signalled once";
    EXPECT_TRUE(TUDisks2::Drives().isEmpty());
    // Attaching mounts the removable drive's file system again.
    TUDisks2::MountRemovable();
    EXPECT_EQ(TUDisks2::Drives().size(), 1);
}

} // namespace
