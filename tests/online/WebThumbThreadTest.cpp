// The web thumbnail thread: the picture asked for last comes first, an empty user id drops the
// queue, an empty answer is a picture without image, and an answer outlives a cleared queue.
#include "online/WebThumbThread.h"
#include "Library/Utils/http/LibHttp.h"
#include "OnlineFixtures.h"
#include "common/PackedField.h"
#include "online/OnlineService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>

using onlinetests::OnlineTest;
using onlinetests::PauseGate;

namespace {

// The worker parks in Gate.Pause between rounds, so a test can queue pictures while it stands
// still, let it run one round with Round(), and then compare the requests the fake service saw
// with the pictures reported in Fetched.
class WebThumbThreadTest : public OnlineTest {
protected:
    void SetUp() override {
        StartService();
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&Jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        // This is the default answer, a real 40x30 JPEG; a test that needs another one replaces it
        // with its own Reply or On.
        Service->Reply("getthumb", Jpeg);
    }
    void TearDown() override {
        // The gate opens first so that a parked worker can leave Pause before its thread object is
        // destroyed. The thread goes before the base TearDown because it still talks to the
        // service.
        Gate.Open();
        Thread.reset();
        OnlineTest::TearDown();
    }
    void StartThread(const QString& userId) {
        TTransferTiming timing;
        // The requested delay is ignored; how long a pause lasts depends on the gate alone.
        timing.Pause = [this](int) { Gate.Pause(); };
        Thread = std::make_unique<TWebThumbThread>(userId, timing);
        Thread->OnThumbnailFetched = [this](TPict& p) { Fetched << p.FileName(); };
        // Returning only once the worker is parked ensures that pictures queued next are all in
        // place before the first one is picked.
        ASSERT_TRUE(testsupport::waitFor([this] { return Gate.Waiting(); }, 10000));
    }
    // Lets the worker take one round and waits until it pauses again.
    void Round() {
        Gate.Step();
        ASSERT_TRUE(testsupport::waitFor([this] { return Gate.Waiting(); }, 10000));
        // Runs whatever the worker posted to this thread, so that Fetched is up to date when the
        // test looks at it.
        QCoreApplication::processEvents();
    }
    // Translates the pictid of each request back to a file name, in the order the requests
    // arrived. An id that belongs to no picture in Picts is left out.
    QStringList Order() {
        QStringList order;
        for (const FakeRequest& r : Service->Requests("getthumb")) {
            for (const auto& p : Picts) {
                if (p->GetIdStr() == r.Param("pictid")) {
                    order << QFileInfo(p->FileName()).fileName();
                }
            }
        }
        return order;
    }

    QByteArray Jpeg;
    // Declared before Thread, whose pause callback uses it, so it is also destroyed after Thread.
    PauseGate Gate;
    std::unique_ptr<TWebThumbThread> Thread;
    QStringList Fetched;
};

} // namespace

TEST_F(WebThumbThreadTest, TheLastAskedComesFirstAndAskingAgainMovesAPictureUp) {
    StartThread("{U}");
    TPict* a = AddPicture("/online/A.jpg");
    TPict* b = AddPicture("/online/B.jpg");
    TPict* c = AddPicture("/online/C.jpg");
    for (TPict* p : {a, b, c}) {
        Thread->GetThumbnail(p);
    }
    Round();
    EXPECT_EQ(Order(), QStringList{"C.jpg"});
    // A and B are still waiting and B would be next. Asking for A again moves it to the front
    // without a second entry, so the two rounds give A, then B, and three events in total.
    Thread->GetThumbnail(a);
    Round();
    Round();
    EXPECT_EQ(Order(), (QStringList{"C.jpg", "A.jpg", "B.jpg"}));
    EXPECT_EQ(Fetched.size(), 3);
    EXPECT_TRUE(c->HasThumbnailLoaded());
    EXPECT_TRUE(c->IsParsed());
}

TEST_F(WebThumbThreadTest, AnEmptyUserIdDropsPicturesWithoutRequestsOrEvents) {
    StartThread("");
    TPict* a = AddPicture("/online/A.jpg");
    // The -1 is a marker: finding it unchanged at the end shows that the picture was never marked
    // as parsed.
    a->Data.parsed_dt = -1;
    Thread->GetThumbnail(a);
    Thread->GetThumbnail(AddPicture("/online/B.jpg"));
    Round();
    Round();
    EXPECT_EQ(Thread->QueuedCount(), 0);
    EXPECT_TRUE(Service->Requests().empty());
    EXPECT_TRUE(Fetched.isEmpty());
    EXPECT_EQ(Unpacked(a->Data.parsed_dt), -1);
}

TEST_F(WebThumbThreadTest, AnEmptyAnswerGivesAPictureOfNoSizeAndStillTheEvent) {
    Service->Reply("getthumb", QByteArray());
    StartThread("{U}");
    TPict* a = AddPicture("/online/A.jpg");
    // Sizes other than zero make it visible that the empty answer overwrites them.
    a->Data.width = 640;
    a->Data.height = 480;
    a->Data.parsed_dt = -1;
    Thread->GetThumbnail(a);
    Round();
    EXPECT_EQ(Fetched, QStringList{"/online/A.jpg"});
    EXPECT_EQ(Unpacked(a->Data.width), 0);
    EXPECT_EQ(Unpacked(a->Data.height), 0);
    EXPECT_TRUE(a->IsParsed());
}

TEST_F(WebThumbThreadTest, ClearingDuringARequestStillStoresTheAnswer) {
    StartThread("{U}");
    TPict* a = AddPicture("/online/A.jpg");
    // The handler runs while the request for B, the last one asked for, is under way. Clearing
    // then drops A from the queue, yet B still gets its image and its event.
    Service->On("getthumb", [&](const FakeRequest&) {
        Thread->ClearList();
        return FakeReply{200, Jpeg, "image/jpeg"};
    });
    Thread->GetThumbnail(a);
    Thread->GetThumbnail(AddPicture("/online/B.jpg"));
    Round();
    EXPECT_EQ(Thread->QueuedCount(), 0);
    EXPECT_EQ(Fetched, QStringList{"/online/B.jpg"});
    EXPECT_TRUE(Picts[1]->HasThumbnailLoaded());
    EXPECT_FALSE(Picts[0]->HasThumbnailLoaded());
}

TEST_F(WebThumbThreadTest, AnAnswerAboveTwoMegabytesIsNoAnswer) {
    // 2 * 1024 * 1024 + 1 is 2097153 bytes, one more than two megabytes. Unlike an empty answer,
    // it leaves the picture untouched and raises no event.
    Service->Reply("getthumb", QByteArray(2 * 1024 * 1024 + 1, 'x'));
    StartThread("{U}");
    TPict* a = AddPicture("/online/A.jpg");
    a->Data.parsed_dt = -1;
    Thread->GetThumbnail(a);
    Round();
    EXPECT_TRUE(Fetched.isEmpty());
    EXPECT_EQ(Unpacked(a->Data.parsed_dt), -1);
}

// No worker is started here, so Thread stays null and the results can be checked as soon as each
// call returns.
TEST_F(WebThumbThreadTest, AnImmediateFetchStoresTheAnswerOnTheCallingThread) {
    THttpRequest http;
    TPict* parsed = AddPicture("/online/P.jpg");
    parsed->Data.parsed_dt = 40000;
    GetWebThumbnailImmediately(*parsed, "{U}", http);
    EXPECT_TRUE(parsed->HasThumbnailLoaded());
    EXPECT_EQ(Unpacked(parsed->Data.parsed_dt), 40000); // a parsed picture keeps its date

    Service->Reply("getthumb", QByteArray());
    TPict* none = AddPicture("/online/N.jpg");
    none->Data.width = 10;
    GetWebThumbnailImmediately(*none, "{U}", http);
    EXPECT_EQ(Unpacked(none->Data.width), 0);
    EXPECT_TRUE(none->IsParsed());

    // The body "gone" must not be taken for an image: with status 404 the picture keeps its -1.
    Service->Reply("getthumb", "gone", 404);
    TPict* failed = AddPicture("/online/F.jpg");
    failed->Data.parsed_dt = -1;
    GetWebThumbnailImmediately(*failed, "{U}", http);
    EXPECT_EQ(Unpacked(failed->Data.parsed_dt), -1);
    EXPECT_EQ(Service->Requests("getthumb").back().QueryKeys(), (QStringList{"pictid", "userid", "auth"}));
}
