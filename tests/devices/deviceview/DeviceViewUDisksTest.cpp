// The running program with its drives from UDisks2 (a stand-in service on a private bus): the
// card listed by its label, ejected through the bus, gone from the tree when the service says
// so, and back with its identity and settings once attached again.
#include "DeviceFixture.h"
#include "FakeUDisks2.h"

using namespace devicetest;

namespace {

class DeviceViewUDisksTest : public DeviceProgramTest {
protected:
    void SetUp() override {
        DeviceProgramTest::SetUp();
        if (!TFakeUDisks2::Installable()) {
            GTEST_SKIP() << "dbus-daemon or python3-dbus and python3-gi are not installed";
        }
        // The program's own drive source and eject: UDisks2's.
        DriveSource() = SavedSource;
        EjectRunner() = SavedRunner;
        Mounted = false;
        Fake.Start(Card, "EOS_DIGITAL", Dir.path() + "/calls.log");
    }
    void TearDown() override {
        DeviceProgramTest::TearDown();
        Fake.Stop();
    }
    TFakeUDisks2 Fake;
};

TEST_F(DeviceViewUDisksTest, TheCardComesAndGoesWithTheService) {
    WriteCameraJpeg(Card + "/DCIM/100CANON/IMG_1.JPG", 1, 800, 600);
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);
    QStandardItem* card = Child(view.RemovableRoot, "EOS_DIGITAL (" + Card + ")");
    ASSERT_TRUE(card);
    Select(view, card);
    ASSERT_TRUE(testsupport::waitFor([&] { return AllBuilt(view); }, 20000));
    EXPECT_EQ(view.ShownPicts().size(), 1u);
    TImageDev* device = view.GetSelectedDevice();
    device->MinSize = 10;
    const QString id = device->DevId;

    Trigger(frm, "ActionEjectDevice");
    EXPECT_EQ(Fake.Calls(), QStringList({"Unmount /org/freedesktop/UDisks2/block_devices/sdz1",
                                         "Eject /org/freedesktop/UDisks2/drives/Canon_Card_0001"}));
    // The service's signal refreshes the tree too; the eject already did.
    EXPECT_FALSE(Child(view.RemovableRoot, "EOS_DIGITAL"));

    frm.MainActions->UpdateActions();
    frm.MainActions->Action("ActionAttachIpods")->trigger();
    EXPECT_TRUE(Fake.Calls().contains("Mount /org/freedesktop/UDisks2/block_devices/sdz1"));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return Child(view.RemovableRoot, "EOS_DIGITAL") != nullptr; }, 5000));
    Select(view, Child(view.RemovableRoot, "EOS_DIGITAL"));
    ASSERT_TRUE(view.GetSelectedDevice());
    EXPECT_EQ(view.GetSelectedDevice()->DevId, id);
    EXPECT_EQ(view.GetSelectedDevice()->MinSize, 10);

    // A second start hands its card over to the running one.
    Select(view, view.RemovableRoot);
    frm.HandleInstanceMessage(1, Card);
    ASSERT_TRUE(testsupport::waitFor([&] { return view.GetSelectedDevice() != nullptr; }, 5000));
    EXPECT_EQ(view.GetSelectedDevice()->Location, Card);
}

} // namespace
