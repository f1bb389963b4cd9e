// The player thumbnail thread with a stand-in player: renderings become thumbnails, unknown
// pictures are dropped, a burst ends in one finish, a change of device drops what was queued;
// and the view's progress from it.
#include "devices/deviceview/DevThread.h"
#include "DeviceFixture.h"

#include <QSemaphore>
#include <QSet>

using namespace devicetest;

namespace {

class TStandInPlayer : public TDevPlayer {
public:
    bool IsValid() const override { return true; }
    bool Rendering(const TGUID& id, QImage& image) override {
        if (Gate) {
            Gate->acquire();
        }
        if (!Known.contains(id)) {
            return false;
        }
        image = QImage(240, 180, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        return true;
    }
    QSet<TGUID> Known;
    QSemaphore* Gate = nullptr;
};

TGUID Id(int n) {
    TGUID id{};
    id.D1 = quint32(n);
    return id;
}

TEST(DevThread, RenderingsBecomeThumbnailsAndABurstEndsOnce) {
    TDevThread thread;
    QList<TGUID> built;
    QSize size;
    int finished = 0;
    thread.OnPicThumbnail = [&](const TGUID& id, const QImage& thumbnail) {
        built << id;
        size = thumbnail.size();
    };
    thread.OnFinished = [&] { ++finished; };
    auto player = std::make_shared<TStandInPlayer>();
    player->Known = {Id(1), Id(2), Id(3)};
    thread.SetDevice(player);
    thread.start();
    for (int n = 1; n <= 4; ++n) {
        thread.AddPicture(Id(n));
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return finished == 1; }, 5000));
    EXPECT_EQ(built, QList<TGUID>({Id(1), Id(2), Id(3)})) << "an id the player lacks is dropped";
    EXPECT_EQ(size, QSize(120, 90)) << "fitted within 120 x 120";
    EXPECT_TRUE(thread.Stop(5000));
}

TEST(DevThread, AnotherDeviceDropsWhatWasQueued) {
    TDevThread thread;
    QList<TGUID> built;
    thread.OnPicThumbnail = [&](const TGUID& id, const QImage&) { built << id; };
    QSemaphore gate;
    auto player = std::make_shared<TStandInPlayer>();
    player->Known = {Id(1), Id(2), Id(3)};
    player->Gate = &gate;
    thread.SetDevice(player);
    thread.start();
    for (int n = 1; n <= 3; ++n) {
        thread.AddPicture(Id(n));
    }
    // The first may be in the player already: its result is stale as well.
    auto other = std::make_shared<TStandInPlayer>();
    other->Known = {Id(9)};
    thread.SetDevice(other);
    gate.release(3);
    // Results come back in order: once the other player's picture is back, nothing older is due.
    thread.AddPicture(Id(9));
    ASSERT_TRUE(testsupport::waitFor([&] { return !built.isEmpty(); }, 5000));
    EXPECT_EQ(built, QList<TGUID>({Id(9)}));
    EXPECT_TRUE(thread.Stop(5000));
}

class DevThreadViewTest : public DeviceProgramTest {};

TEST_F(DevThreadViewTest, ProgressFollowsThePlayerThumbnails) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);
    view.QueuedCount = 40;
    for (int i = 0; i < 10; ++i) {
        view.OnGotIpodThumbnail(nullptr);
    }
    EXPECT_EQ(view.ProgressPercent, 25);
    EXPECT_EQ(view.RetrievalProgress(), 25);
    view.OnFinishedAllIpodThumbnails();
    EXPECT_EQ(view.ProgressPercent, 0);
    EXPECT_EQ(view.QueuedCount, 0);
    EXPECT_EQ(view.ReceivedCount, 0);
}

} // namespace
