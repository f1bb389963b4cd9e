// The player thumbnail thread with a stand-in player: renderings become thumbnails, unknown
// pictures are dropped, a burst ends in one finish, a change of device drops what was queued;
// and the view's progress from it.
#include "devices/deviceview/DevThread.h"
#include "DeviceFixture.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <QSet>
#include <atomic>
#include <thread>

using namespace devicetest;

namespace {

class TStandInPlayer : public TDevPlayer {
public:
    bool IsValid() const override { return true; }
    bool Rendering(const TGUID& id, QImage& image) override {
        if (Entered) {
            Entered->release();
        }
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
    QSemaphore* Entered = nullptr;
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
    thread.AddPictures({Id(1), Id(2), Id(3), Id(4)});
    ASSERT_TRUE(testsupport::waitFor([&] { return finished == 1; }, 60000));
    EXPECT_EQ(built, QList<TGUID>({Id(1), Id(2), Id(3)})) << "an id the player lacks is dropped";
    EXPECT_EQ(size, QSize(120, 90)) << "fitted within 120 x 120";
    EXPECT_TRUE(thread.Stop(5000));
}

// Times the named thread of this process has gone to sleep so far; -1 when it is not found.
long long SleepsOf(const QString& name) {
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        QFile status("/proc/self/task/" + tid + "/status");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name.toUtf8() ||
            !status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
    }
    return -1;
}

TEST(DevThread, AnIdleThreadSleepsUntilWorkComesAndStopsAtOnce) {
    TDevThread thread;
    thread.setObjectName("DevIdleProbe");
    int built = 0;
    thread.OnPicThumbnail = [&](const TGUID&, const QImage&) { ++built; };
    auto player = std::make_shared<TStandInPlayer>();
    player->Known = {Id(1)};
    thread.SetDevice(player);
    thread.start();
    ASSERT_TRUE(testsupport::waitFor([] { return SleepsOf("DevIdleProbe") > 0; }, 5000));
    QThread::msleep(50);
    const long long asleep = SleepsOf("DevIdleProbe");
    // Nothing is queued: a clock of 50 ms would have woken it ten times.
    QThread::msleep(500);
    EXPECT_EQ(SleepsOf("DevIdleProbe"), asleep);
    thread.AddPicture(Id(1));
    EXPECT_TRUE(testsupport::waitFor([&] { return built == 1; }, 5000)) << "work wakes it";
    EXPECT_TRUE(thread.Stop(5000));

    // A stop asked at any moment ends the wait, never missing the thread between its check and
    // its wait.
    for (int round = 0; round < 50; ++round) {
        TDevThread quick;
        quick.start();
        ASSERT_TRUE(quick.Stop(1000)) << "round " << round;
    }
}

TEST(DevThread, AnotherDeviceWaitsForThePictureInProgressAndDropsWhatWasQueued) {
    TDevThread thread;
    QList<TGUID> built;
    thread.OnPicThumbnail = [&](const TGUID& id, const QImage&) { built << id; };
    QSemaphore gate;
    QSemaphore entered;
    auto player = std::make_shared<TStandInPlayer>();
    player->Known = {Id(1), Id(2), Id(3)};
    player->Gate = &gate;
    player->Entered = &entered;
    thread.SetDevice(player);
    thread.start();
    for (int n = 1; n <= 3; ++n) {
        thread.AddPicture(Id(n));
    }
    ASSERT_TRUE(entered.tryAcquire(1, 5000)) << "the first picture is in the player";
    auto other = std::make_shared<TStandInPlayer>();
    other->Known = {Id(9)};
    std::atomic<bool> changed{false};
    std::thread ui([&] {
        thread.SetDevice(other);
        changed = true;
    });
    EXPECT_FALSE(changed) << "the picture in progress is still in the player";
    gate.release(3);
    ui.join();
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
