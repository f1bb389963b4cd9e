// The transfer threads against the fake service: the three upload methods, the picture upload's
// keys, downloads through ".tmp", stops and cancels, finishsync, and the transfer rate.
#include "online/TransferThreads.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/http/LibHttp.h"
#include "OnlineFixtures.h"
#include "online/OnlineService.h"

#include <QFileInfo>
#include <QTimer>

using onlinetests::OnlineTest;

namespace {

// Runs the upload and download threads against the fake service and compares what it received, and
// what lies on disk, with what was meant to be transferred. A test builds a thread, calls Quick to
// take out the waiting, sets its callbacks and then calls Run, which starts the thread and sees it
// through to its end. Error texts and recorded requests are read only after that. The stop test
// starts its thread by hand, because it must see the request arrive before it cancels.
class TransferThreadsTest : public OnlineTest {
protected:
    void SetUp() override { StartService(); }

    // No pauses between items; a fixed clock; the program's retries.
    template <class T> void Quick(T& thread) {
        // Quick has to come before the start, since it replaces functions that the thread calls.
        // Retry waits return at once, so the three retries cost no time.
        thread.Timing.Pause = [](int) {};
        thread.Timing.Now = [] { return 45000.0; };
        thread.Http().RetryWait = [](int) { return true; };
        thread.Http().SetRetryCount(3);
    }
    template <class T> void Run(T& thread) {
        thread.start();
        // The cancel question is always answered no, so a run ends only by the thread's own doing.
        RunTransferThread(thread, [] { return false; });
    }
    // The uploads themselves (the client looks at the address with a GET before a multipart post).
    std::vector<FakeRequest> Posts(const QString& verb) {
        std::vector<FakeRequest> posts;
        for (const FakeRequest& r : Service->Requests(verb)) {
            if (r.Method == "POST") {
                posts.push_back(r);
            }
        }
        return posts;
    }
    QByteArray Payload(int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) {
            // i * 7 alone would repeat every 256 bytes; i / 251 adds a slow drift. Byte 0 is 0,
            // but byte 256 is (1792 + 1) & 0xff = 1, so data moved by 256 bytes does not match.
            bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        }
        return bytes;
    }
};

} // namespace

TEST_F(TransferThreadsTest, EachUploadMethodDeliversTheFileIntactAndChunksResumeAfterA500) {
    const QByteArray bytes = Payload(200000);
    const QString file = WriteFile("changes.xml", bytes);
    struct Case {
        TUploadMethod method;
        int failures;
    };
    for (const Case c : {Case{umMultipartPost, 0}, Case{umSinglePut, 0}, Case{umChunkedPut, 1}}) {
        // A new service for each method keeps the requests and chunks of the earlier ones out of
        // the checks. Its host has to be in WebServer before SyncUrl builds the address below.
        Service = std::make_unique<FakeOnlineService>();
        RegSettings->WebServer = Service->Host();
        Service->FailNextChunks(c.failures);
        TWebActionThread thread(SyncUrl("applymods", {{"userid", "{U}"}}), 0, QString(), QString(), file);
        Quick(thread);
        thread.Method = c.method;
        int sending = 0;
        thread.OnSendingFile = [&](TWebActionThread& t) {
            ++sending;
            EXPECT_EQ(t.CurrentFile(), file);
        };
        Run(thread);
        EXPECT_EQ(thread.ErrorText(), "") << c.method;
        // The callback belongs to the file, not to a request: it comes once even when the file
        // goes out in chunks and one of them is repeated.
        EXPECT_EQ(sending, 1);
        const auto requests = Service->Requests("applymods");
        ASSERT_FALSE(requests.empty());
        // The last request is the one to look at, as a GET comes before the multipart post.
        if (c.method == umMultipartPost) {
            EXPECT_EQ(requests.back().Method, "POST");
            EXPECT_EQ(requests.back().Files.at("uploadFile1"), bytes);
        } else if (c.method == umSinglePut) {
            EXPECT_EQ(requests.back().Method, "PUT");
            EXPECT_EQ(requests.back().Body, bytes);
        } else {
            // No single request holds the whole file here, so the comparison uses the bytes the
            // service put together. The failed chunk must neither be missing from them nor appear
            // twice.
            EXPECT_EQ(Service->ChunkedBytes(), bytes);
            EXPECT_GT(requests.size(), 4u);
        }
    }
}

TEST_F(TransferThreadsTest, ActionThreadErrors) {
    // Both queues empty: ends at once without error.
    TWebActionThread idle(QString(), 0, QString(), QString(), QString());
    Quick(idle);
    Run(idle);
    EXPECT_EQ(idle.ErrorText(), "");
    EXPECT_TRUE(Service->Requests().empty());

    TWebActionThread missing(SyncUrl("applymods"), 0, QString(), QString(), Dir.path() + "/gone.xml");
    Quick(missing);
    Run(missing);
    EXPECT_EQ(missing.ErrorText(), "Unable to locate file to upload: " + Dir.path() + "/gone.xml");

    // The service answers, but the status inside the reply is a failure. ErrorText adds the step
    // and the proc to the message, while ReplyText keeps the reply as it came.
    Service->Reply("applymods", FakeStatus("FAIL", "Index rejected"));
    TWebActionThread refused(SyncUrl("applymods"), 0, QString(), QString(), WriteFile("a.xml", "<x/>"));
    Quick(refused);
    Run(refused);
    EXPECT_EQ(refused.ErrorText(), "(SendNextFile) Cv Server error in (fake) \r\nIndex rejected");
    EXPECT_EQ(refused.ReplyText(), FakeStatus("FAIL", "Index rejected"));

    // A failed download names the file; the old file stays.
    const QString target = WriteFile("ndx.bin", "old");
    // The target already holds "old", so the 404 must neither empty nor replace it, and no ".tmp"
    // file may stay beside it. The error gives the bare file name, not the path.
    Service->Reply("getbinaryindex", "no", 404);
    TWebActionThread download(QString(), 0, target, SyncUrl("getbinaryindex"), QString());
    Quick(download);
    Run(download);
    EXPECT_TRUE(download.ErrorText().startsWith("Error downloading file: ndx.bin"))
        << download.ErrorText().toStdString();
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    EXPECT_FALSE(QFileInfo::exists(target + ".tmp"));
}

TEST_F(TransferThreadsTest, UploadPicSendsItsKeysInOrderForReducedVideoAndShrunkPictures) {
    TPict* big = AddPicture(WriteJpeg("big.jpg", 1200, 900));
    // This picture is made smaller before it is sent: 1200 by 900 arrives with 480 as its longer
    // side. The bytes sent are then no longer the original's, and parsedcrc goes along as origcrc.
    big->Data.web_reduce = 9;
    big->Data.web_compression = 75;
    big->Data.parsedcrc = 1234;
    TPict* video = AddPicture(WriteFile("clip.mp4", Payload(40000)));
    // A video carries its web_reduce value as stype but is sent byte for byte, so it has neither
    // the shrunk nor the origcrc key.
    video->Data.web_reduce = 5;
    TPict* shrunk = AddPicture(WriteJpeg("small.jpg", 300, 200));
    shrunk->Data.web_reduce = 0;
    // The shrunk mark alone, with no web reduction asked for, is enough to add the shrunk and
    // origcrc keys.
    shrunk->Data.shrunk = 1;
    // A negative checksum must travel as "-77"; written as an unsigned 32-bit number it would read
    // 4294967219.
    shrunk->Data.parsedcrc = -77;

    TWebPicThread thread({big, video, shrunk}, "SECRET", 0, "{U-1}");
    Quick(thread);
    std::vector<qint64> shrunkSizes;
    QStringList sent;
    thread.OnShrunk = [&](qint64 size) { shrunkSizes.push_back(size); };
    thread.OnPicSent = [&](TPict& p) { sent << p.GetIdStr(); };
    Run(thread);
    EXPECT_EQ(thread.ErrorText(), "");

    const auto uploads = Posts("uploadpic");
    ASSERT_EQ(uploads.size(), 3u);
    // The keys are compared as a list, so their order counts as well as their names.
    const QStringList plain = {"userid", "pictid", "auth", "stype", "ext", "uploadcrc"};
    EXPECT_EQ(uploads[0].QueryKeys(), (plain + QStringList{"shrunk", "origcrc"}));
    EXPECT_EQ(uploads[0].Param("stype"), "9");
    EXPECT_EQ(uploads[0].Param("ext"), "jpg");
    EXPECT_EQ(uploads[0].Param("origcrc"), "1234");
    // The code is worked out from the picture's own id, so it differs from picture to picture and
    // not by user.
    EXPECT_EQ(uploads[0].Param("auth"), GuidToAuthCode(big->GetId()));
    QImage reduced;
    ASSERT_TRUE(reduced.loadFromData(uploads[0].Files.at("uploadFile1")));
    EXPECT_EQ(std::max(reduced.width(), reduced.height()), 480);
    EXPECT_EQ(uploads[0].FileNames.at("uploadFile1"),
              big->GetIdStr().toUtf8().toPercentEncoding("-._~") + ".jpg");

    EXPECT_EQ(uploads[1].QueryKeys(), plain);
    EXPECT_EQ(uploads[1].Param("stype"), "5");
    EXPECT_EQ(uploads[1].Param("ext"), "mp4");
    EXPECT_EQ(uploads[1].Files.at("uploadFile1"), Payload(40000));

    EXPECT_EQ(uploads[2].QueryKeys(), (plain + QStringList{"shrunk", "origcrc"}));
    EXPECT_EQ(uploads[2].Param("origcrc"), "-77");
    // Two of the three pictures report a shrunk size, as many as carry the shrunk key; OnPicSent
    // comes for all three.
    EXPECT_EQ(shrunkSizes.size(), 2u);
    EXPECT_EQ(sent.size(), 3);

    // One finishsync closes the whole run, however many pictures went before it. Its usec must not
    // be the secret as it was handed to the thread.
    const auto finish = Service->Requests("finishsync");
    ASSERT_EQ(finish.size(), 1u);
    EXPECT_EQ(finish[0].QueryKeys(), (QStringList{"userid", "usec"}));
    EXPECT_NE(finish[0].Param("usec"), "SECRET");
}

TEST_F(TransferThreadsTest, FinishSyncFollowsAFailedUploadToo) {
    Service->Reply("uploadpic", FakeStatus("ERR", "Over quota"));
    TPict* pict = AddPicture(WriteFile("a.mp4", "video bytes"));
    TWebPicThread thread({pict, AddPicture(WriteFile("b.mp4", "more"))}, "S", 0, "{U}");
    Quick(thread);
    Run(thread);
    EXPECT_EQ(thread.ErrorText(), "Over quota");
    // Two pictures were queued, but the first refusal ends the uploads, so the second is never
    // posted. finishsync still goes out once.
    EXPECT_EQ(Posts("uploadpic").size(), 1u);
    EXPECT_EQ(Service->Requests("finishsync").size(), 1u);
    // An empty picture list is refused by the constructor, before there is a thread to start.
    EXPECT_ANY_THROW(TWebPicThread({}, "S", 0, "{U}"));
}

TEST_F(TransferThreadsTest, DownloadsReplaceAFileOnlyAfterSuccessAndStatusRepliesEndTheRun) {
    const QString target = Dir.path() + "/pics/photo.jpg";
    QDir().mkpath(Dir.path() + "/pics");
    WriteFile("pics/photo.jpg", "the old picture");
    TPict* pict = AddPicture(target);
    QStringList seenDuring;
    // The handler runs in the middle of the download, which makes it the place to see that the
    // target is untouched until the reply is complete.
    Service->On("getorig", [&](const FakeRequest&) {
        // While the new file comes, the old one is still there.
        QFile old(target);
        old.open(QIODevice::ReadOnly);
        seenDuring << QString::fromUtf8(old.readAll());
        return FakeReply{200, "NEW PICTURE BYTES", "image/jpeg"};
    });
    TWebPicDownloadThread thread({pict}, 0, "{U}");
    Quick(thread);
    int got = 0;
    thread.OnGotPic = [&](TPict&) { ++got; };
    Run(thread);
    EXPECT_EQ(thread.ErrorText(), "");
    EXPECT_EQ(seenDuring, QStringList{"the old picture"});
    QFile now(target);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll(), "NEW PICTURE BYTES");
    EXPECT_EQ(got, 1);
    EXPECT_EQ(Service->Requests("getorig")[0].QueryKeys(), (QStringList{"pictid", "userid", "auth"}));

    // A status reply comes where picture bytes are expected. It has to be recognised as a refusal
    // and end the run, or its XML would be stored as the photo.
    Service->Reply("getorig", FakeStatus("ERR", "Picture purged"));
    TWebPicDownloadThread refused({pict}, 0, "{U}");
    Quick(refused);
    Run(refused);
    EXPECT_EQ(refused.ErrorText(),
              "Problem downloading pictures: (GetNextDownload) Cv Server error in (fake) \r\nPicture purged");
    now.seek(0);
    EXPECT_EQ(now.readAll(), "NEW PICTURE BYTES");
    EXPECT_FALSE(QFileInfo::exists(target + ".tmp"));
}

TEST_F(TransferThreadsTest, DownloadsStayInsideTheAllowedFolders) {
    // The path begins with the allowed folder's text, yet its two ".." steps lead out of pics and
    // then out of Dir. Comparing the beginnings of the unresolved paths would let it through.
    TPict* pict = AddPicture(Dir.path() + "/pics/../../escape.jpg");
    TWebPicDownloadThread thread({pict}, 0, "{U}");
    Quick(thread);
    thread.AllowedFolders = {Dir.path() + "/pics"};
    Run(thread);
    EXPECT_TRUE(thread.ErrorText().contains("outside the library's folders"));
    // The folder check comes before the request, so nothing is fetched for a refused path.
    EXPECT_TRUE(Service->Requests("getorig").empty());
}

// The service answers only at its end: the download can end only by the stop.
TEST_F(TransferThreadsTest, AStopEndsAStalledDownloadWithoutErrorText) {
    Service->Stall("getorig");
    TPict* pict = AddPicture(Dir.path() + "/stalled.jpg");
    TWebPicDownloadThread thread({pict}, 0, "{U}");
    Quick(thread);
    thread.start();
    // Waiting for the request makes sure the stop meets a download under way and not a thread that
    // has yet to begin.
    ASSERT_TRUE(testsupport::waitFor([&] { return !Service->Requests("getorig").empty(); }, 10000));
    bool cancel = false;
    // The timer needs a running event loop, so cancel turns true only while RunTransferThread is
    // already waiting.
    QTimer::singleShot(0, [&] { cancel = true; });
    RunTransferThread(thread, [&] { return cancel; });
    // A stop the caller asked for is not an error. It leaves neither the partial ".tmp" file nor a
    // target.
    EXPECT_EQ(thread.ErrorText(), "");
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/stalled.jpg.tmp"));
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/stalled.jpg"));
}

TEST(TransferRateTest, TheLastRateHoldsUntil30001BytesThenTheMeanWithIt) {
    struct Case {
        double start, end, now;
        qint64 bytes, last, rate;
    };
    // Times are counted in days, so one second is 1/86400.
    const double second = 1.0 / 86400;
    // 300010 bytes in 10 seconds make 30001 a second; with a last rate of 10001 the result is
    // (30001 + 10001) / 2 = 20001. In the row with an end time, 40000 bytes over 2 seconds give
    // 20000, although now is 100 days after the start. Equal start and end times must not lead to
    // a division by zero.
    const Case cases[] = {
        {0, 0, 100, 1000000, 777, 777},                    // not started
        {100, 0, 100 + 10 * second, 30000, 555, 555},      // too few bytes
        {100, 0, 100 + 10 * second, 300010, 0, 30001},     // no last rate
        {100, 0, 100 + 10 * second, 300010, 10001, 20001}, // mean with the last
        {100, 100 + 2 * second, 200, 40000, 0, 20000},     // the end time counts, not now
        {100, 100, 100, 40000, 0, 40000},                  // no time: the bytes themselves
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeTransferRate(c.start, c.end, c.now, c.bytes, c.last), c.rate)
            << c.bytes << " " << c.last;
    }
}
