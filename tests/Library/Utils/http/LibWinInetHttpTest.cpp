#include "Library/Utils/http/LibWinInetHttp.h"

#include "platform/http/HttpCookieStore.h"

#include "common/LocalHttpServer.h"
#include "common/RawHttpRecorder.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <mutex>

namespace {

QString WinInetErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    return QString();
}

class WIHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpLogLevel = 0;
        HttpCookieStore::Instance().Clear();
        Session.AccessMode = WIAccessDirect;
        Http.SetLogFile(LogFile());
        Http.RetryWait = [this](int ms) {
            Waits << ms;
            return true;
        };
        Http.OnProgress = [this](TWIHttp*, qint64 done, qint64 total) { Progress.append({done, total}); };
    }

    QString LogFile() const { return Dir.filePath("AMhttp.Log"); }
    QString Log() const { return QString::fromUtf8(testsupport::readFile(LogFile())); }
    // Lines of the log without their time.
    QStringList LogTexts() const {
        QStringList texts;
        for (const QString& line : Log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            texts << line.mid(line.indexOf(QLatin1String(" -")) + 2).trimmed();
        }
        return texts;
    }
    QString WriteFile(const QString& name, const QByteArray& data) const {
        const QString path = Dir.filePath(name);
        testsupport::writeFile(path, data);
        return path;
    }

    LocalHttpServer Server;
    QTemporaryDir Dir;
    TWISession Session;
    TWIHttp Http{&Session};
    QList<int> Waits;
    QList<std::pair<qint64, qint64>> Progress;
    std::mutex Lock;
};

QByteArray WinInetPattern(int size) {
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i) {
        data[i] = static_cast<char>('a' + i % 26);
    }
    return data;
}

} // namespace

TEST_F(WIHttpTest, GetStringGivesTheBodyAndRaisesForAnyOtherStatus) {
    Server.Server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("h\xC3\xA9llo", "text/xml");
    });
    Server.Start();
    EXPECT_EQ(Http.GetString(Server.Url("/ok")), QString::fromUtf8("h\xC3\xA9llo"));
    EXPECT_EQ(Http.ContentType, "text/xml");
    EXPECT_EQ(WinInetErrorOf([&] { Http.GetString(Server.Url("/missing")); }),
              "WIHttp.Get failed: Error with WiHTTP.Get, status = 404");
}

TEST_F(WIHttpTest, GetFileReplacesTheFileOnlyWhenTheServerSendsIt) {
    Server.Server.Get("/pic.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("new picture", "image/jpeg");
    });
    Server.Start();
    const QString file = WriteFile("pic.jpg", "old picture");
    EXPECT_NO_THROW(Http.GetFile(Server.Url("/gone.jpg"), file));
    EXPECT_EQ(testsupport::readFile(file), "old picture");
    Http.GetFile(Server.Url("/pic.jpg"), file);
    EXPECT_EQ(testsupport::readFile(file), "new picture");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({"AMhttp.Log", "pic.jpg"}));
}

TEST_F(WIHttpTest, GetReadsUntilTheServerStopsWhenThereIsNoLength) {
    const QByteArray body = WinInetPattern(50000);
    Server.Server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
                if (offset < static_cast<size_t>(body.size())) {
                    const size_t n = std::min<size_t>(7000, body.size() - offset);
                    sink.write(body.constData() + offset, n);
                } else {
                    sink.done();
                }
                return true;
            });
    });
    Server.Server.Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body.toStdString(), "application/octet-stream");
    });
    Server.Start();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    Http.Get(Server.Url("/chunked"), QString(), &stream);
    EXPECT_EQ(stream.data(), body);
    EXPECT_EQ(Progress.last(), std::make_pair(qint64(50000), qint64(0)));
    EXPECT_EQ(Http.PercentDone.load(), 0);

    Progress.clear();
    stream.buffer() = QByteArray(60000, 'z'); // a longer earlier content is not kept
    Http.Get(Server.Url("/sized"), QStringLiteral("X-Extra: 1\r\n"), &stream);
    EXPECT_EQ(stream.data(), body);
    EXPECT_EQ(Progress.first(), std::make_pair(qint64(0), qint64(50000)));
    EXPECT_EQ(Progress.last(), std::make_pair(qint64(50000), qint64(50000)));
    for (int i = 1; i < Progress.size(); ++i) {
        EXPECT_LE(Progress[i].first - Progress[i - 1].first, WIBlockSize);
    }
    EXPECT_EQ(Http.PercentDone.load(), 100);
}

TEST_F(WIHttpTest, PostSendsTheBodyWithTheFormTypeOnlyWhenAsked) {
    std::string contentType;
    std::string body;
    Server.Server.Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        contentType = req.get_header_value("Content-Type");
        body = req.body;
        res.status = 201;
        res.set_content("created", "text/plain");
    });
    Server.Server.Post("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    Server.Start();
    EXPECT_EQ(Http.Post(Server.Url("/form"), QStringLiteral("a=1&b=%26"), true), "created");
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(body, "a=1&b=%26");
    EXPECT_EQ(Http.Post(Server.Url("/form"), QStringLiteral("<x/>"), false), "created");
    EXPECT_EQ(contentType, "");
    EXPECT_EQ(WinInetErrorOf([&] { Http.Post(Server.Url("/broken"), "x", true); }),
              "WIHttp.Post failed: Error with WiHTTP.Get, status = 500");
}

TEST_F(WIHttpTest, MultipartFieldsGoUpInTheServicesLayout) {
    RawHttpRecorder recorder("<Status code=\"OK\"/>");
    const QString reply = Http.PostMultiPart(recorder.Url("/post"), {"user=bob", "caption=a \"b\"\r\nc"});
    EXPECT_EQ(reply, "<Status code=\"OK\"/>");
    const std::vector<std::string> requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("GET /post ")); // a fresh session opens with a GET of the address
    EXPECT_TRUE(requests[1].starts_with("POST /post "));
    EXPECT_NE(
        requests[1].find(
            "\r\nContent-Type: multipart/form-data; boundary=---------------------------7d0ed1b6880582\r\n"),
        std::string::npos);
    const std::string line = "-----------------------------7d0ed1b6880582";
    EXPECT_EQ(RawHttpRecorder::BodyOf(requests[1]),
              "\r\n" + line + "\r\nContent-Disposition: form-data; name=\"user\"\r\n\r\nbob" + "\r\n" + line +
                  "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\na \"b\"\r\nc" + "\r\n" + line +
                  "\r\nContent-Disposition: form-data; name=\"BtnSubmit\"\r\n\r\nSave\r\n" + line + "--\r\n");
    EXPECT_TRUE(WinInetErrorOf([&] {
                    Http.PostMultiPart(recorder.Url("/post"), {"x=" + QString::fromStdString("\r\n" + line)});
                }).contains("Error setting up post stream: "));
    EXPECT_EQ(recorder.Requests().size(), 2u);
}

TEST_F(WIHttpTest, PostFileSendsHeadFileAndTailInBlocksWithASafeName) {
    RawHttpRecorder recorder("stored");
    const QByteArray data = WinInetPattern(10000);
    // Linux names may hold quotes, line breaks and semicolons.
    const QString file = WriteFile(QStringLiteral("a\"b\r\nX-Injected: 1;.jpg"), data);
    QString reply;
    Http.PostFile(recorder.Url("/pic"), QStringLiteral("uploadFile1"), file, {"album=Summer"}, reply);
    EXPECT_EQ(reply, "stored");
    const std::string line = "-----------------------------7d0ed1b6880582";
    const std::string head =
        line + "\r\nContent-Disposition: form-data; name=\"uploadFile1\"; "
               "filename=\"a%22bX-Injected%3A%201%3B.jpg\"\r\nContent-Type: image/pjpeg\r\n\r\n";
    const std::string tail =
        "\r\n" + line + "\r\nContent-Disposition: form-data; name=\"album\"\r\n\r\nSummer\r\n" + line +
        "\r\nContent-Disposition: form-data; name=\"BtnSubmit\"\r\n\r\nSave\r\n" + line + "--\r\n";
    ASSERT_EQ(recorder.Requests().size(), 2u);
    const std::string body = RawHttpRecorder::BodyOf(recorder.Requests()[1]);
    EXPECT_TRUE(body == head + data.toStdString() + tail) << body.substr(0, 300);
    const qint64 total = static_cast<qint64>(head.size() + data.size() + tail.size());
    const QStringList texts = LogTexts();
    EXPECT_TRUE(texts.contains("InternetWriteFile sending 8192 Started"));
    EXPECT_TRUE(texts.contains(QStringLiteral("InternetWriteFile sending %1 Started").arg(total - 8192)));
    EXPECT_TRUE(texts.contains(QStringLiteral("ReportingStatus %1 of %1 Finished").arg(total)));
}

TEST_F(WIHttpTest, PutStreamWritesBlocksOf8192WithProgressAndLogLines) {
    std::string body;
    std::string header;
    Server.Server.Put("/put", [&](const httplib::Request& req, httplib::Response& res) {
        body = req.body;
        header = req.get_header_value("PutFileName");
        res.set_content("12345", "text/plain");
    });
    Server.Start();
    const QByteArray data = WinInetPattern(20000);
    QBuffer stream;
    stream.setData(data);
    stream.open(QIODevice::ReadOnly);
    QString reply;
    Http.PutStream(Server.Url("/put"), {"PutFileName=a.jpg"}, reply, &stream);
    EXPECT_EQ(reply, "12345");
    EXPECT_EQ(body, data.toStdString());
    EXPECT_EQ(header, "a.jpg");
    QStringList blocks;
    for (const QString& text : LogTexts()) {
        if (text.startsWith("InternetWriteFile sending")) {
            blocks << text;
        }
    }
    EXPECT_EQ(blocks,
              QStringList({"InternetWriteFile sending 8192 Started", "InternetWriteFile sending 8192 Started",
                           "InternetWriteFile sending 3616 Started"}));
    EXPECT_TRUE(LogTexts().contains("ReportingStatus 8192 of 20000 Started"));
    EXPECT_EQ(LogTexts().first(), "WIHttp.PutStream Started");
    EXPECT_EQ(LogTexts().last(), "WIHttp.PostStreamChunks Finished");
    const QList<std::pair<qint64, qint64>> expected = {
        {0, 20000}, {8192, 20000}, {16384, 20000}, {20000, 20000}};
    EXPECT_EQ(Progress.mid(0, 4), expected);
}

TEST_F(WIHttpTest, HeadersThatWouldSplitTheRequestAreRefused) {
    int puts = 0;
    Server.Server.Put("/put", [&](const httplib::Request&, httplib::Response&) { ++puts; });
    Server.Start();
    const QString file = WriteFile("a.jpg", "data");
    QString reply;
    const QString error = WinInetErrorOf(
        [&] { Http.PutFile(Server.Url("/put"), file, reply, {"PutFileName=x\r\nInjected: 1"}); });
    EXPECT_TRUE(error.startsWith(
        "WIHttp.PostFile failed: Error with PutStream: Error in PutStream: Error adding header: "))
        << error.toStdString();
    EXPECT_EQ(puts, 0);
}

TEST_F(WIHttpTest, OwnCookiesAreTakenFromTheServerAndSentBack) {
    std::string sent;
    Server.Server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "a=1; Path=/");
        res.set_header("Set-Cookie", "b=2");
        res.set_content("x", "text/plain");
    });
    Server.Server.Get("/next", [&](const httplib::Request& req, httplib::Response& res) {
        sent = req.get_header_value("Cookie");
        res.set_content("x", "text/plain");
    });
    Server.Start();
    Http.UseSystemCookies = false;
    Http.GetString(Server.Url("/login"));
    EXPECT_EQ(Http.Cookies, QStringList({"a=1", "b=2"}));
    Http.GetString(Server.Url("/next"));
    EXPECT_EQ(sent, "a=1; b=2");
    EXPECT_TRUE(HttpCookieStore::Instance().Cookies().isEmpty());
}

TEST_F(WIHttpTest, SetCookieStoresASafeValueAndItsExpiryToTheMinute) {
    Http.SetCookie(QStringLiteral("http://photos.example.com/up/put?x=1"), QStringLiteral("filename"), 0,
                   QStringLiteral("my file;\r\nX: 1.jpg"));
    Http.SetCookie(QStringLiteral("http://photos.example.com/up/put"), QStringLiteral("expiring"),
                   EncodeDate(2030, 1, 2) + EncodeTime(3, 4, 5), QStringLiteral("v"));
    QStringList cookies = HttpCookieStore::Instance().Cookies();
    cookies.sort();
    EXPECT_EQ(cookies, QStringList({"photos.example.com\t/up\t0\tfilename=my%20file%3B%0D%0AX:%201.jpg",
                                    "photos.example.com\t/up\t1893553440\texpiring=v"}));
    EXPECT_FALSE(WinInetErrorOf([&] {
                     Http.SetCookie(QStringLiteral("http://h/"), QStringLiteral("bad name"), 0, "v");
                 }).isEmpty());
}

TEST_F(WIHttpTest, AFailedSendIsNotRepeatedHereAndLeavesItsCode) {
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::ClosedPort());
    EXPECT_TRUE(WinInetErrorOf([&] {
                    Http.GetString(dead);
                }).startsWith("WIHttp.Get failed: Error with WiHTTP.Get: System Error."));
    EXPECT_TRUE(WinInetErrorOf([&] { Http.Post(dead, "x", true); }).startsWith("WIHttp.Post failed: "));
    EXPECT_TRUE(Waits.isEmpty());
    EXPECT_EQ(Http.LastErrorCode, 7); // connection refused
    EXPECT_EQ(Http.LastStatus, 0);
}

TEST_F(WIHttpTest, CredentialsAreWithheldOverPlainHttpAndNeverLogged) {
    std::string authorization = "unset";
    Server.Server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        authorization = req.get_header_value("Authorization");
        res.set_content("x", "text/plain");
    });
    Server.Start();
    Http.UserName = QStringLiteral("bob");
    Http.Password = QStringLiteral("hunter2");
    Http.GetString(Server.Url("/"));
    EXPECT_EQ(authorization, "");
    EXPECT_TRUE(Log().contains("go over https only"));
    EXPECT_FALSE(Log().contains("hunter2"));
}

TEST_F(WIHttpTest, TheLogNestsEachOperationsSteps) {
    Server.Server.Get(
        "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    Server.Start();
    Http.GetString(Server.Url("/"));
    const QStringList lines = Log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d:\d\d\d -  WIHttp\.Get Started$)"))
                    .match(lines.first())
                    .hasMatch())
        << lines.first().toStdString();
    EXPECT_TRUE(lines[1].endsWith(" -   WIHttp.Initialize Started")) << lines[1].toStdString();
    EXPECT_TRUE(lines.last().endsWith(" -  WIHttp.Get Finished")) << lines.last().toStdString();
    EXPECT_EQ(HttpLogLevel.load(), 0);
}

TEST_F(WIHttpTest, AUrlWithoutSchemeFailsToConnect) {
    const QString error = WinInetErrorOf([&] { Http.GetString(QStringLiteral("photos.example.com/x")); });
    EXPECT_TRUE(
        error.startsWith("WIHttp.Get failed: Error connecting protocol: WIHttp.ConnectProtocol failed: "))
        << error.toStdString();
    EXPECT_TRUE(Log().contains("WIHttp.Initialized failed: Error connecting protocol: "));
}

TEST(SafeUploadFileName, IsTheBaseNameWithoutControlsAndEncoded) {
    struct Case {
        QString path;
        QString name;
    };
    const std::vector<Case> cases = {
        {"/home/bob/Pictures/IMG_0001.JPG", "IMG_0001.JPG"},
        {"C:\\Users\\bob\\My Pictures\\beach day.jpg", "beach%20day.jpg"},
        {"/tmp/a\"b;c\r\n\td.jpg", "a%22b%3Bcd.jpg"},
        {"/tmp/\xC3\xA9t\xC3\xA9.jpg", "%C3%A9t%C3%A9.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeUploadFileName(QString::fromUtf8(c.path.toUtf8())), c.name) << c.path.toStdString();
    }
}
