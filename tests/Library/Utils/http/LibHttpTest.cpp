/*
 * Runs THttpRequest and its helper routines against servers on the local machine, most of all the
 * resumable upload. PutChunked asks the service how much it holds, sends chunks from there and
 * keeps the upload's GUID in a list file on disk until the upload succeeds. FakeUploadService
 * plays the other side: it records the calls, stores the bytes by GUID and lets a test replace
 * single replies. The fixture clears the process-wide proxy source, cookies and list file before a
 * test, and records retry pauses instead of sleeping. Later tests cover plain requests, proxies,
 * URL parameters and the reading of replies.
 */
#include "Library/Utils/http/LibHttp.h"

#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/objects/LibXML.h"
#include "platform/http/HttpCookieStore.h"
#include "platform/http/SystemProxy.h"

#include "common/LocalHttpServer.h"
#include "common/RawHttpRecorder.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <mutex>
#include <optional>

namespace {

// An empty result means that nothing was thrown, so tests of failing calls check that the text is
// not empty. Exceptions not derived from std::exception pass through.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    return QString();
}

QByteArray Pattern(int size) {
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i) {
        // The i / 256 term shifts the sequence from block to block, so that chunks stored at the
        // wrong place show up. Byte 0 is 0, for instance, while byte 65536 is (458752 + 256) % 251
        // = 180.
        data[i] = static_cast<char>((i * 7 + i / 256) % 251);
    }
    return data;
}

// The online service's side of the resumable upload: it keeps the bytes of each upload GUID.
class FakeUploadService {
public:
    // One request as the service saw it. GUID, position and CRC arrive both in the query and in
    // headers and are kept apart so that a test can compare them. A parameter or header that was
    // not sent is an empty string.
    struct Call {
        bool Status = false;
        bool Chunked = false;
        std::string Guid;
        std::string FileSize;
        std::string Position;
        std::string Crc;
        std::string HeaderGuid;
        std::string HeaderPosition;
        std::string HeaderCrc;
        std::string HeaderName;
        std::string Cookie;
        size_t BodySize = 0;
    };
    // A reply of the test's own for a call (by its number), "<drop>" to break the connection,
    // or nothing for the protocol's answer.
    using Override = std::function<std::optional<std::string>(const Call&, int index)>;

    explicit FakeUploadService(Override override = {}) : FOverride(std::move(override)) {
        Server.Server.Put("/upload",
                          [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        Server.Start();
    }

    QString Url() const { return Server.Url("/upload"); }

    // Returns a copy made under the lock, because the handler adds calls on the server's threads.
    std::vector<Call> Calls() {
        std::lock_guard lock(FLock);
        return FCalls;
    }
    std::vector<size_t> ChunkSizes() {
        std::vector<size_t> sizes;
        for (const Call& call : Calls()) {
            // Leaves out status requests and whole-file puts, so the sizes are those of the chunks
            // in the order they arrived, including the ones that were dropped.
            if (call.Chunked && !call.Status) {
                sizes.push_back(call.BodySize);
            }
        }
        return sizes;
    }
    QByteArray Held(const std::string& guid) {
        std::lock_guard lock(FLock);
        return QByteArray::fromStdString(FHeld[guid]);
    }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        Call call;
        call.Status = req.get_param_value("statusRequest") == "true";
        call.Chunked = req.get_param_value("chunked") == "true";
        call.Guid = req.get_param_value("fileGuid");
        call.FileSize = req.get_param_value("fileSize");
        call.Position = req.get_param_value("position");
        call.Crc = req.get_param_value("crc");
        call.HeaderGuid = req.get_header_value("PutFileGuid");
        call.HeaderPosition = req.get_header_value("PutPosition");
        call.HeaderCrc = req.get_header_value("PutCrc");
        call.HeaderName = req.get_header_value("PutFileName");
        call.Cookie = req.get_header_value("Cookie");
        call.BodySize = req.body.size();
        // The lock is held until the reply is set, including while the override runs. An override
        // must therefore not call Calls or Held, which take the same non-recursive mutex.
        std::lock_guard lock(FLock);
        FCalls.push_back(call);
        // The index counts from 0 over all calls, so in a chunked upload the opening status
        // request is 0 and the first chunk is 1.
        std::optional<std::string> reply =
            FOverride ? FOverride(call, static_cast<int>(FCalls.size()) - 1) : std::nullopt;
        if (reply && *reply == "<drop>") {
            // Ten bytes are promised, but the provider gives up before sending one, so the client
            // sees a broken exchange and not an empty answer. The chunk is not stored, as Protocol
            // has not run.
            res.set_content_provider(10, "text/plain",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        // A reply from the override replaces the whole protocol step: the body of such a call is
        // not added to the held bytes.
        res.set_content(reply ? *reply : Protocol(call, req.body), "text/plain");
    }

    std::string Protocol(const Call& call, const std::string& body) {
        if (!call.Chunked) {
            FHeld["whole"] = body;
            return "upload succeeded";
        }
        std::string& held = FHeld[call.Guid];
        const size_t size = std::stoull(call.FileSize);
        if (!call.Status) {
            // Cutting back to the stated position makes a resent chunk replace earlier bytes
            // instead of doubling them. A position past the held end fills the gap with zero
            // bytes, which happens when a test claims progress the service never made.
            held.resize(std::stoull(call.Position));
            held += body;
        }
        // The answer is the success text once the length matches the file size, otherwise the
        // number of bytes held. After the first 65536 bytes of a 200000-byte file it is "65536".
        // Status requests get the same answer without changing anything.
        return held.size() == size ? "upload succeeded" : std::to_string(held.size());
    }

    LocalHttpServer Server;
    Override FOverride;
    std::mutex FLock;
    std::vector<Call> FCalls;
    std::map<std::string, std::string> FHeld;
};

// Common state for the request tests. The proxy source, the test clock, the cookie store and the
// upload list outlive a single test, so they are reset here, while Request, Dir and Waits are new
// for each test.
class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Empty settings keep the machine's own proxy out of the way of requests to the local
        // servers.
        SetSystemProxySource([] { return SystemProxySettings{}; });
        HttpCookieStore::Instance().Clear();
        QFile::remove(GetUploadListFileName());
        Request.RetryWait = [this](int ms) {
            Waits << ms;
            // The hook runs after the pause is recorded, so its count starts at 1. Tests use it to
            // cancel at an exact point between two attempts.
            if (OnWait) {
                OnWait(static_cast<int>(Waits.size()));
            }
            return true;
        };
    }
    void TearDown() override {
        SetSystemProxySource({});
        SetClockForTesting({});
        QFile::remove(GetUploadListFileName());
    }

    QString WriteFile(const QString& name, const QByteArray& data) const {
        const QString path = Dir.filePath(name);
        testsupport::writeFile(path, data);
        return path;
    }
    // The entries of the upload list file as it is on disk.
    static QStringList ListedGuids(const QString& fileName) {
        // Reads the file directly and not through TFileGuids, so a lookup cannot add or renew an
        // entry. A missing file gives an empty list.
        TXML xml;
        if (QFile::exists(GetUploadListFileName())) {
            xml.LoadFromFile(GetUploadListFileName());
        }
        QStringList guids;
        for (const auto& node : xml.Root()->Children()) {
            if (node->GetAttributeValue("filename") == fileName) {
                guids << node->GetAttributeValue("guid");
            }
        }
        return guids;
    }

    QTemporaryDir Dir;
    THttpRequest Request;
    QList<int> Waits;
    std::function<void(int count)> OnWait;
};

} // namespace

// ---- resumable upload --------------------------------------------------------------------

TEST_F(HttpRequestTest, AFileNoLargerThanTheChunkGoesUpInOnePutWithItsName) {
    // The recorder keeps the request as raw text, which shows the header as it goes over the wire,
    // before any server decodes it.
    RawHttpRecorder recorder("upload succeeded");
    // A line break in the name would end the header line early and start a header "X". The
    // expected value has the break removed and the other special characters percent-encoded.
    const QString file = WriteFile("photo 1;\r\nX: y.jpg", Pattern(1000));
    QString reply;
    Request.PutChunked(recorder.Url("/upload"), file, reply, 65536);
    EXPECT_EQ(reply, "upload succeeded");
    const auto requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("PUT /upload HTTP/1.1\r\n")) << requests[0].substr(0, 100);
    EXPECT_NE(requests[0].find("\r\nPutFileName: photo%201%3BX%3A%20y.jpg\r\n"), std::string::npos)
        << requests[0].substr(0, 400);
    EXPECT_EQ(QByteArray::fromStdString(RawHttpRecorder::BodyOf(requests[0])), Pattern(1000));
}

TEST_F(HttpRequestTest, ALargeFileGoesUpInChunksUnderOneGuidAndLeavesNoEntry) {
    FakeUploadService service;
    const QByteArray data = Pattern(200000);
    const QString file = WriteFile("big file.bin", data);
    quint32 crc = 0;
    ASSERT_TRUE(FileCrc32(file, crc));
    QString reply;
    Request.PutChunked(service.Url(), file, reply, 65536);
    EXPECT_EQ(reply, "upload succeeded");
    const auto calls = service.Calls();
    // One status request and four chunks: 3 * 65536 = 196608, which leaves 3392 bytes for the last
    // one.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_TRUE(calls[0].Status);
    // The test server decodes header values: on the wire the name is "big%20file.bin".
    EXPECT_NE(calls[0].Cookie.find("filename=big file.bin"), std::string::npos) << calls[0].Cookie;
    const std::string guid = calls[0].Guid;
    TGUID parsed;
    EXPECT_TRUE(TryStringToGuid(QString::fromStdString(guid), parsed)) << guid;
    const std::vector<std::string> positions = {"0", "65536", "131072", "196608"};
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].Guid, guid);
        EXPECT_EQ(calls[i].HeaderGuid, guid);
        EXPECT_EQ(calls[i].Position, positions[i - 1]);
        EXPECT_EQ(calls[i].HeaderPosition, positions[i - 1]);
        // The CRC travels as a signed 32-bit decimal, so a value with the top bit set appears
        // negative; 0xFFFFFFFF would be sent as -1.
        EXPECT_EQ(calls[i].Crc, std::to_string(static_cast<qint32>(crc)));
        EXPECT_EQ(calls[i].HeaderCrc, calls[i].Crc);
        EXPECT_EQ(calls[i].FileSize, "200000");
    }
    EXPECT_EQ(service.ChunkSizes(), std::vector<size_t>({65536, 65536, 65536, 3392}));
    EXPECT_EQ(service.Held(guid), data);
    EXPECT_TRUE(ListedGuids(file).isEmpty());
}

TEST_F(HttpRequestTest, TheStatusReplyDecidesWhereTheUploadStarts) {
    struct Case {
        std::string statusReply;
        std::vector<std::string> chunkPositions;
    };
    // A number within the file is the place to resume, and the success text means that nothing is
    // left to send. Text that is no number, or a number beyond the 200000 bytes, starts the upload
    // from 0.
    const std::vector<Case> cases = {
        {"upload succeeded", {}},
        {"131072", {"131072", "196608"}},
        {"Server error, try later", {"0", "65536", "131072", "196608"}},
        {"999999999", {"0", "65536", "131072", "196608"}}, // past the end of the file
    };
    const QString file = WriteFile("a.bin", Pattern(200000));
    for (const Case& c : cases) {
        FakeUploadService service([&](const FakeUploadService::Call& call,
                                      int) -> std::optional<std::string> {
            if (call.Status) {
                return c.statusReply;
            }
            // The last chunk is answered with success directly, so the end of the upload does not
            // depend on what the service really holds.
            return call.Position == "196608" ? std::optional<std::string>("upload succeeded") : std::nullopt;
        });
        QString reply;
        Request.PutChunked(service.Url(), file, reply, 65536);
        std::vector<std::string> positions;
        for (const auto& call : service.Calls()) {
            if (!call.Status) {
                positions.push_back(call.Position);
            }
        }
        EXPECT_EQ(positions, c.chunkPositions) << c.statusReply;
        EXPECT_TRUE(ListedGuids(file).isEmpty()) << c.statusReply;
    }
}

TEST_F(HttpRequestTest, AChunkAnsweredWithAMessageEndsTheUploadAndKeepsTheEntry) {
    FakeUploadService service([](const FakeUploadService::Call& call, int) -> std::optional<std::string> {
        // A reply that is neither a number nor the success text is final: it is handed to the
        // caller without an exception or a resend. The entry stays, so a later upload can go on
        // under the same GUID.
        return call.Status ? std::nullopt : std::optional<std::string>("Quota exceeded");
    });
    const QString file = WriteFile("a.bin", Pattern(200000));
    QString reply;
    Request.PutChunked(service.Url(), file, reply, 65536);
    EXPECT_EQ(reply, "Quota exceeded");
    EXPECT_EQ(service.Calls().size(), 2u);
    EXPECT_EQ(ListedGuids(file), QStringList({QString::fromStdString(service.Calls()[0].Guid)}));
}

TEST_F(HttpRequestTest, FailedChunksHalveTheSizeAndFourGoodOnesDoubleIt) {
    FakeUploadService service(
        [](const FakeUploadService::Call& call, int index) -> std::optional<std::string> {
            // Call 0 is the status request, so this drops the first two chunk attempts, of 65536
            // and 32768 bytes. The third attempt, of 16384 bytes, gets through.
            return !call.Status && index <= 2 ? std::optional<std::string>("<drop>") : std::nullopt;
        });
    const QByteArray data = Pattern(300000);
    const QString file = WriteFile("a.bin", data);
    QString reply;
    Request.RetryCount = 2;
    Request.PutChunked(service.Url(), file, reply, 65536);
    EXPECT_EQ(reply, "upload succeeded");
    const std::vector<size_t> sizes = service.ChunkSizes();
    // Guards the iterator range below. The sizes after the eighth are left open; the comparison of
    // the held bytes covers the rest of the file.
    ASSERT_GE(sizes.size(), 8u);
    EXPECT_EQ(std::vector<size_t>(sizes.begin(), sizes.begin() + 8),
              std::vector<size_t>({65536, 32768, 16384, 16384, 16384, 16384, 32768, 32768}));
    EXPECT_EQ(Waits, QList<int>({1000, 2000})); // a growing pause before each resend
    EXPECT_EQ(service.Held(service.Calls()[0].Guid), data);
}

TEST_F(HttpRequestTest, AnInterruptedUploadResumesAfterARestart) {
    const QByteArray data = Pattern(200000);
    const QString file = WriteFile("a.bin", data);
    bool busy = true;
    FakeUploadService service([&](const FakeUploadService::Call& call, int) -> std::optional<std::string> {
        // Only the second chunk is refused, and it is not stored, so the service goes on holding
        // exactly 65536 bytes.
        return busy && call.Position == "65536" ? std::optional<std::string>("Server busy") : std::nullopt;
    });
    QString reply;
    Request.PutChunked(service.Url(), file, reply, 65536);
    EXPECT_EQ(reply, "Server busy");
    const QString guid = QString::fromStdString(service.Calls()[0].Guid);
    EXPECT_EQ(ListedGuids(file), QStringList({guid}));

    busy = false;
    // A new request object shares no members with the first, so the GUID can only come from the
    // list file, as after a restart of the program.
    THttpRequest restarted;
    restarted.PutChunked(service.Url(), file, reply, 65536);
    EXPECT_EQ(reply, "upload succeeded");
    const auto calls = service.Calls();
    ASSERT_EQ(calls.size(), 7u); // status and two chunks, then status and three chunks
    EXPECT_TRUE(calls[3].Status);
    EXPECT_EQ(calls[3].Guid, guid.toStdString());
    EXPECT_EQ(calls[4].Position, "65536");
    EXPECT_EQ(calls[4].Guid, guid.toStdString());
    EXPECT_EQ(service.Held(guid.toStdString()), data);
    EXPECT_TRUE(ListedGuids(file).isEmpty());
}

TEST_F(HttpRequestTest, PositionsPast2GiBAreReadWhole) {
    const QString file = Dir.filePath("movie.mts");
    // The size is 3221225572, above the signed 32-bit limit of 2147483647. The resume position
    // 3221225472 would turn into -1073741824 if it were cut to 32 bits.
    const qint64 size = 3LL * 1024 * 1024 * 1024 + 100; // sparse: no disk space used
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }
    const std::string last = std::to_string(size - 100);
    // Every call is answered here, so Protocol does not run; it would otherwise grow its string to
    // 3 GiB to reach the position. A wrong position or size ends the upload with "wrong chunk".
    FakeUploadService service([&](const FakeUploadService::Call& call, int) -> std::optional<std::string> {
        if (call.Status) {
            return last;
        }
        return call.Position == last && call.BodySize == 100 ? "upload succeeded" : "wrong chunk";
    });
    QString reply;
    Request.PutChunked(service.Url(), file, reply, 65536);
    EXPECT_EQ(reply, "upload succeeded");
    ASSERT_EQ(service.Calls().size(), 2u);
    EXPECT_EQ(service.Calls()[1].Position, last);
    EXPECT_EQ(service.Calls()[0].FileSize, std::to_string(size));
}

TEST_F(HttpRequestTest, CancellingEndsTheChunkLoopAndKeepsTheEntry) {
    FakeUploadService service([](const FakeUploadService::Call& call, int) -> std::optional<std::string> {
        return call.Status ? std::nullopt : std::optional<std::string>("<drop>");
    });
    OnWait = [this](int count) {
        // Cancels in the second pause: the first attempt and one resend have gone out by then,
        // which makes three calls with the status request. RetryCount would have allowed two more.
        if (count == 2) {
            Request.Cancel();
        }
    };
    const QString file = WriteFile("a.bin", Pattern(200000));
    QString reply;
    Request.RetryCount = 3;
    // A cancelled upload returns normally and is recognised by the Cancelled flag, whereas running
    // out of retries throws.
    EXPECT_NO_THROW(Request.PutChunked(service.Url(), file, reply, 65536));
    EXPECT_TRUE(Request.Cancelled);
    EXPECT_EQ(service.Calls().size(), 3u);
    EXPECT_EQ(ListedGuids(file).size(), 1);
}

TEST_F(HttpRequestTest, CancellingEndsTheAttemptsAndResends) {
    LocalHttpServer server;
    server.Server.Get("/busy", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    server.Start();
    Request.RetryCount = 3;
    // The cancel comes in the first pause. GetString still throws, but the single recorded pause
    // shows that the remaining retries were given up.
    OnWait = [this](int) { Request.Cancel(); };
    EXPECT_FALSE(ErrorOf([&] { Request.GetString(server.Url("/busy")); }).isEmpty());
    EXPECT_EQ(Waits, QList<int>({1000}));
}

TEST_F(HttpRequestTest, ChunkResendsEndWithTheRetriesAndKeepTheEntry) {
    FakeUploadService service([](const FakeUploadService::Call& call, int) -> std::optional<std::string> {
        return call.Status ? std::nullopt : std::optional<std::string>("<drop>");
    });
    const QString file = WriteFile("a.bin", Pattern(200000));
    QString reply;
    Request.RetryCount = 2;
    // With two retries the first chunk is tried three times, and the last failure reaches the
    // caller as an exception.
    EXPECT_FALSE(ErrorOf([&] { Request.PutChunked(service.Url(), file, reply, 65536); }).isEmpty());
    EXPECT_EQ(service.Calls().size(), 4u); // the status request and three tries of the first chunk
    EXPECT_EQ(Waits, QList<int>({1000, 2000}));
    EXPECT_EQ(ListedGuids(file).size(), 1);
}

// ---- the upload list ---------------------------------------------------------------------

TEST_F(HttpRequestTest, TheUploadListKeepsAGuidPerUnchangedFileForAnHour) {
    const QString file = WriteFile("a.bin", Pattern(5000));
    // Each lookup uses a new temporary TFileGuids, so an equal GUID has to have come from the file
    // on disk.
    const QString first = TFileGuids().GetGuid(file);
    EXPECT_EQ(TFileGuids().GetGuid(file), first);

    const QByteArray text = testsupport::readFile(GetUploadListFileName());
    EXPECT_TRUE(text.startsWith("<Root>")) << text.toStdString();
    EXPECT_TRUE(text.contains(
        ("<file guid=\"" + first + "\" filename=\"" + file + "\" filesize=\"5000\" crc=\"").toUtf8()))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\" modifieddate=\"") && text.contains("\" uploaddate=\""));

    // 3700 seconds is 100 past the hour an entry lives. The expired entry is replaced, so the list
    // holds one GUID for the file and not two.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3700);
    SetClockForTesting([later] { return later; });
    const QString afterAnHour = TFileGuids().GetGuid(file);
    EXPECT_NE(afterAnHour, first);
    EXPECT_EQ(ListedGuids(file), QStringList({afterAnHour}));

    // The clock still stands at the same moment, so the entry has not aged; the changed file alone
    // calls for a new GUID.
    WriteFile("a.bin", Pattern(5001));
    EXPECT_NE(TFileGuids().GetGuid(file), afterAnHour);
}

TEST_F(HttpRequestTest, AnOlderListWithCommaNumbersIsRead) {
    const QString file = WriteFile("a.bin", Pattern(5000));
    quint32 crc = 0;
    FileCrc32(file, crc);
    const QString guid = NewGuidString();
    // Writes the date numbers with a decimal comma. Both dates are the present moment, so the
    // entry is recent enough to be used, and getting its GUID back proves that the numbers were
    // understood.
    const QString now = QString::number(NowLocal(), 'f', 6).replace('.', ',');
    testsupport::writeFile(GetUploadListFileName(),
                           ("<Root>\r\n <file guid=\"" + guid + "\" filename=\"" + file +
                            "\" filesize=\"5000\" crc=\"" + QString::number(static_cast<qint32>(crc)) +
                            "\" modifieddate=\"" + now + "\" uploaddate=\"" + now + "\"/>\r\n</Root>\r\n")
                               .toUtf8());
    EXPECT_EQ(TFileGuids().GetGuid(file), guid);
}

TEST_F(HttpRequestTest, ADamagedListDoesNotStopAnUpload) {
    // The XML breaks off inside a tag. The upload has to go on under a newly made, well-formed
    // GUID instead of failing on the list.
    testsupport::writeFile(GetUploadListFileName(), "<Root><file guid=\"x\"");
    FakeUploadService service;
    const QString file = WriteFile("a.bin", Pattern(100000));
    QString reply;
    Request.PutChunked(service.Url(), file, reply, 65536);
    EXPECT_EQ(reply, "upload succeeded");
    TGUID parsed;
    EXPECT_TRUE(TryStringToGuid(QString::fromStdString(service.Calls()[0].Guid), parsed));
}

TEST(UploadList, LiesInTheDocumentsFolder) {
    // Compares the end of the path alone, since the folder above Documents depends on the user.
    EXPECT_TRUE(GetUploadListFileName().endsWith("/Documents/Corvane/uploads.xml"))
        << GetUploadListFileName().toStdString();
}

// ---- the other operations ----------------------------------------------------------------

TEST_F(HttpRequestTest, EveryOperationIsAttemptedRetryCountPlusOneTimes) {
    LocalHttpServer server;
    int hits = 0;
    server.Server.Get("/error", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.status = 500;
    });
    server.Start();
    // Two retries on top of the first attempt give three hits. The log has a start line for each
    // attempt, and the caller gets one error, with the status in its text.
    Request.RetryCount = 2;
    Request.LogFileName = Dir.filePath("AMhttp.Log");
    EXPECT_EQ(ErrorOf([&] { Request.GetString(server.Url("/error")); }),
              "WIHttp.Get failed: Error with WiHTTP.Get, status = 500");
    EXPECT_EQ(hits, 3);
    EXPECT_EQ(
        QString::fromUtf8(testsupport::readFile(Request.LogFileName)).count("HttpRequest.GetString Started"),
        3);
}

TEST_F(HttpRequestTest, MultipartFieldsAreDecodedBeforeAnythingIsSent) {
    RawHttpRecorder recorder("ok");
    QString reply;
    // The text is split at "&" before decoding, so the encoded %26 stays inside the second value:
    // "x%26y+z" becomes "x&y z". This one post reaches the recorder as two requests, and the form
    // is in the second.
    Request.PostMultiPart(recorder.Url("/form"), QStringLiteral("a=1&b=x%26y+z"), reply);
    EXPECT_EQ(reply, "ok");
    ASSERT_EQ(recorder.Requests().size(), 2u);
    EXPECT_NE(RawHttpRecorder::BodyOf(recorder.Requests()[1]).find("name=\"b\"\r\n\r\nx&y z\r\n"),
              std::string::npos);
    // "%zz" is no valid escape. The unchanged request count shows that the error comes before
    // anything is sent.
    EXPECT_TRUE(ErrorOf([&] {
                    Request.PostMultiPart(recorder.Url("/form"), QStringLiteral("a=%zz"), reply);
                }).startsWith("Error converting: "));
    EXPECT_EQ(recorder.Requests().size(), 2u);
}

TEST_F(HttpRequestTest, ANamedProxyCarriesEveryRequest) {
    LocalHttpServer proxy;
    std::string target;
    proxy.Server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        res.set_content("<Status code=\"ok\"/>", "text/xml");
    });
    proxy.Start();
    Request.SetProxySettings(false, true, proxy.Port, QStringLiteral("127.0.0.1"));
    // Names under .invalid do not resolve, so an answer can only have come through the proxy,
    // which receives the full URL as its target.
    EXPECT_EQ(Request.GetString(QStringLiteral("http://service.example.invalid/version.xml")),
              "<Status code=\"ok\"/>");
    EXPECT_EQ(target, "http://service.example.invalid/version.xml");
    EXPECT_TRUE(CheckURLResponds(QStringLiteral("http://service.example.invalid/"), Request));
    // With the proxy switched off, the same address has to fail. This shows that the earlier
    // success did not come from a direct connection.
    Request.SetProxySettings(false, false, 0, QString());
    EXPECT_FALSE(CheckURLResponds(QStringLiteral("http://service.example.invalid/"), Request));
}

// ---- small routines ------------------------------------------------------------------------

TEST(LibHttp, UrlParametersArePercentEncodedButGuidsAndNumbersStay) {
    struct Case {
        QString url;
        QString name;
        QString value;
        QString result;
    };
    // The first parameter is joined with "?", and with "&" when the URL already has a query.
    // Braces and the minus sign stay as they are, while other text is encoded byte by byte in
    // UTF-8, so one accented letter becomes %C3%A9.
    const std::vector<Case> cases = {
        {"http://h/put", "chunked", "true", "http://h/put?chunked=true"},
        {"http://h/put?a=1", "fileGuid", "{0A1B2C3D-0000-4000-8000-00000000000F}",
         "http://h/put?a=1&fileGuid={0A1B2C3D-0000-4000-8000-00000000000F}"},
        {"http://h/put", "crc", "-1234567", "http://h/put?crc=-1234567"},
        {"http://h/put", "name", "a b&c=d#e/f?g%", "http://h/put?name=a%20b%26c%3Dd%23e%2Ff%3Fg%25"},
        {"http://h/put", "n", "\r\n\xC3\xA9", "http://h/put?n=%0D%0A%C3%A9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddURLParam(c.url, c.name, QString::fromUtf8(c.value.toUtf8())), c.result);
    }
}

TEST(LibHttp, ServiceRepliesAreRead) {
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12 "));
    EXPECT_FALSE(IsAllDigits("-1"));
    // These are Arabic-Indic digits, which a Unicode digit test would accept. Only 0 to 9 may
    // pass.
    EXPECT_FALSE(IsAllDigits(QString::fromUtf8("١٢")));

    // The id is the 15 characters after "INV/", whatever the case of the prefix; a sixteenth is
    // cut off and a shorter one gives an empty string. Without the prefix, a text of exactly 15
    // characters is taken whole.
    EXPECT_EQ(ExtractInvoiceId("Order INV/ABCDEFGHIJKLMNO done"), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(ExtractInvoiceId("order inv/ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(ExtractInvoiceId("INV/ABC"), "");
    EXPECT_EQ(ExtractInvoiceId("123456789012345"), "123456789012345");
    EXPECT_EQ(ExtractInvoiceId("there is no invoice"), "");

    QString message = "unchanged";
    // The Status element is found below the root as well. On "ok" the message is left alone, so
    // the caller's earlier text survives.
    EXPECT_TRUE(
        ParseXMLStatus("<Reply><Status code=\"ok\" proc=\"p\" msg=\"\"/></Reply>", "Sync", true, message));
    EXPECT_EQ(message, "unchanged");
    EXPECT_FALSE(
        ParseXMLStatus("<Status code=\"ERR\" proc=\"UploadPic\" msg=\"Disk full\"/>", "Sync", true, message));
    EXPECT_EQ(message, "(Sync) CV Server error in (UploadPic) \r\nDisk full");
    // With false the caller's name and the proc are left out, and only the server's own message
    // remains.
    EXPECT_FALSE(ParseXMLStatus("<Status code=\"ERR\" proc=\"UploadPic\" msg=\"Disk full\"/>", "Sync", false,
                                message));
    EXPECT_EQ(message, "Disk full");
    EXPECT_FALSE(ParseXMLStatus("", "Sync", true, message));
    EXPECT_EQ(message, "(Sync) Unable to interpret response from server: \r\n");
    // An "ok" inside XML that is not closed must not count as success. Two wordings are accepted,
    // because either message reports the failure.
    EXPECT_FALSE(ParseXMLStatus("<Status code=\"ok\"><a>", "Sync", true, message));
    EXPECT_TRUE(message.startsWith("(ParseXMLStatus): Unable to interpret response from Corvane server: ") ||
                message.startsWith("(Sync) Unable to interpret response from server: "))
        << message.toStdString();
}
