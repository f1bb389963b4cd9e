#include "platform/http/HttpTransfer.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpSessionHandle.h"

#include "common/DeadServers.h"
#include "common/FakeOnlineService.h"
#include "common/LocalHttpServer.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace {

HttpSessionPtr TransferDirectSession() {
    return std::make_shared<HttpSessionHandle>(HttpAccessMode::Direct, QString());
}

struct Result {
    bool Ok = false;
    QByteArray Body;
};

Result Fetch(HttpTransfer& transfer) {
    Result result;
    transfer.SetResponseWriter([&](const char* data, qint64 size) { result.Body.append(data, size); });
    result.Ok = transfer.Perform();
    return result;
}

} // namespace

TEST(HttpTransfer, GetDeliversStatusHeadersAndBody) {
    LocalHttpServer server;
    server.Server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello world", "text/plain");
    });
    server.Start();
    HttpTransfer transfer(TransferDirectSession(), "GET", server.Url("/hello"));
    const Result result = Fetch(transfer);
    ASSERT_TRUE(result.Ok) << HttpLastError().Text.toStdString();
    EXPECT_EQ(transfer.StatusCode(), 200);
    EXPECT_EQ(transfer.ContentLength(), 11);
    EXPECT_EQ(transfer.ContentType(), "text/plain");
    EXPECT_EQ(result.Body, "hello world");
}

TEST(HttpTransfer, PutSendsTheBodyTheReaderGives) {
    LocalHttpServer server;
    std::string received;
    std::string method;
    server.Server.Put("/up", [&](const httplib::Request& req, httplib::Response& res) {
        received = req.body;
        method = req.method;
        res.set_content("ok", "text/plain");
    });
    server.Start();
    const QByteArray data(20000, 'x');
    qint64 offset = 0;
    QList<qint64> capacities;
    HttpTransfer transfer(TransferDirectSession(), "PUT", server.Url("/up"));
    transfer.SetBody(data.size(), [&](char* buffer, qint64 capacity) {
        capacities << capacity;
        const qint64 n = std::min<qint64>(4096, data.size() - offset);
        memcpy(buffer, data.constData() + offset, n);
        offset += n;
        return n;
    });
    ASSERT_TRUE(Fetch(transfer).Ok);
    EXPECT_EQ(method, "PUT");
    EXPECT_EQ(QByteArray::fromStdString(received), data);
    // Blocks of 8192 bytes always fit what libcurl asks for.
    ASSERT_FALSE(capacities.isEmpty());
    EXPECT_GE(capacities.first(), 8192);
}

TEST(HttpTransfer, HeadersThatWouldSplitTheRequestAreRefused) {
    HttpTransfer transfer(TransferDirectSession(), "GET", QStringLiteral("http://127.0.0.1/"));
    EXPECT_FALSE(transfer.AddHeader("X-Name", "a\r\nX-Injected: 1"));
    EXPECT_EQ(HttpLastError().Code, HttpErrorInvalidHeader);
    EXPECT_FALSE(transfer.AddHeader("Bad Name", "v"));
    EXPECT_FALSE(transfer.AddHeaderLines(QStringLiteral("X-A: 1\r\nno colon here\r\n")));
    EXPECT_TRUE(transfer.AddHeader("X-Name", "plain value\twith tab"));
}

TEST(HttpTransfer, CredentialsNeverGoOverPlainHttp) {
    LocalHttpServer server;
    std::string authorization = "unset";
    server.Server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        authorization = req.get_header_value("Authorization");
        res.set_content("x", "text/plain");
    });
    server.Start();
    const QString url = QStringLiteral("http://user:secret@127.0.0.1:%1/").arg(server.Port);
    HttpTransfer transfer(TransferDirectSession(), "GET", url);
    transfer.SetCredentials(QStringLiteral("user"), QStringLiteral("secret"));
    ASSERT_TRUE(Fetch(transfer).Ok);
    EXPECT_EQ(authorization, "");
    EXPECT_FALSE(transfer.SendsCredentials());
}

TEST(HttpTransfer, ClosingTheSessionEndsARunningRequestAtOnce) {
    std::promise<void> arrived;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Made after the promises, so it ends (and its request thread with it) before they go.
    LocalHttpServer server;
    server.Server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        arrived.set_value();
        released.wait();
        res.set_content("late", "text/plain");
    });
    server.Start();
    const HttpSessionPtr session = TransferDirectSession();
    std::thread closer([&] {
        arrived.get_future().wait();
        session->Close();
    });
    // The server answers only once the transfer has ended: only the close can end it.
    HttpTransfer transfer(session, "GET", server.Url("/slow"));
    const bool ok = transfer.Perform();
    release.set_value();
    closer.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(HttpLastError().Code, HttpErrorCancelled);
    // A closed session takes no new requests.
    HttpTransfer again(session, "GET", server.Url("/slow"));
    EXPECT_FALSE(again.Perform());
    EXPECT_EQ(HttpLastError().Code, HttpErrorCancelled);
}

TEST(HttpTransfer, OnlyHttpAndHttpsAreSpokenAlsoOnRedirects) {
    LocalHttpServer server;
    server.Server.Get("/away", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    server.Start();
    HttpTransfer file(TransferDirectSession(), "GET", QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(Fetch(file).Ok);
    HttpTransfer redirected(TransferDirectSession(), "GET", server.Url("/away"));
    const Result result = Fetch(redirected);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Body.contains("root:"));
}

// An https request is never handed on to plain http, where a later request's password would
// travel in clear; https to https still redirects, as does a plain test server on this computer.
TEST(HttpTransfer, ARedirectFromHttpsToPlainHttpIsNotFollowed) {
    QTemporaryDir dir;
    FakeOnlineService tls(dir.path() + "/tls");
    SetHttpTestCaFile(tls.CaFile);
    std::atomic<int> plainHits{0};
    LocalHttpServer plain;
    plain.Server.Get("/landing", [&](const httplib::Request&, httplib::Response& res) {
        ++plainHits;
        res.set_content("plain", "text/plain");
    });
    plain.Server.Get("/hop", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain.Url("/landing").toStdString());
    });
    plain.Start();
    const QString secure = QStringLiteral("https://127.0.0.1:%1/files/").arg(tls.Port);
    tls.On("down", [&](const FakeRequest&) {
        return FakeReply{302, "", "text/plain", plain.Url("/landing").toStdString()};
    });
    tls.On("across", [&](const FakeRequest&) {
        return FakeReply{302, "", "text/plain", (secure + "end").toStdString()};
    });
    tls.On("end", [](const FakeRequest&) { return FakeReply{200, "secure", "text/plain"}; });

    HttpTransfer down(TransferDirectSession(), "GET", secure + "down?password=x");
    EXPECT_FALSE(Fetch(down).Ok);
    EXPECT_EQ(plainHits, 0);
    HttpTransfer across(TransferDirectSession(), "GET", secure + "across");
    const Result moved = Fetch(across);
    EXPECT_TRUE(moved.Ok);
    EXPECT_EQ(moved.Body, "secure");
    HttpTransfer hop(TransferDirectSession(), "GET", plain.Url("/hop"));
    EXPECT_EQ(Fetch(hop).Body, "plain");
    EXPECT_EQ(plainHits, 1);
    SetHttpTestCaFile(QString());
}

TEST(HttpTransfer, ANamedProxyCarriesTheRequest) {
    LocalHttpServer proxy;
    std::string target;
    proxy.Server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        res.set_content("via proxy", "text/plain");
    });
    proxy.Start();
    const auto session = std::make_shared<HttpSessionHandle>(HttpAccessMode::NamedProxy,
                                                             QStringLiteral("127.0.0.1:%1").arg(proxy.Port));
    HttpTransfer transfer(session, "GET", QStringLiteral("http://photos.example.invalid/index.xml"));
    const Result result = Fetch(transfer);
    ASSERT_TRUE(result.Ok) << HttpLastError().Text.toStdString();
    EXPECT_EQ(result.Body, "via proxy");
    EXPECT_EQ(target, "http://photos.example.invalid/index.xml");
}

TEST(HttpTransfer, SystemSettingsComeFromTheEnvironmentWithItsBypassList) {
    LocalHttpServer proxy;
    int hits = 0;
    proxy.Server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("via proxy", "text/plain");
    });
    proxy.Start();
    const QString proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port);
    SetSystemProxySource([&] {
        return ReadSystemProxy(
            [&](const QString& name) {
                return name == "http_proxy" ? proxyUrl
                       : name == "no_proxy" ? QStringLiteral(".direct.invalid")
                                            : QString();
            },
            {});
    });
    const auto session = std::make_shared<HttpSessionHandle>(HttpAccessMode::Preconfigured, QString());
    SetSystemProxySource({});
    HttpTransfer viaProxy(session, "GET", QStringLiteral("http://photos.example.invalid/a"));
    EXPECT_TRUE(Fetch(viaProxy).Ok);
    HttpTransfer bypassed(session, "GET", QStringLiteral("http://host.direct.invalid/a"));
    EXPECT_FALSE(Fetch(bypassed).Ok); // reached directly: the name does not resolve
    EXPECT_EQ(hits, 1);
}

TEST(HttpTransfer, AnUntrustedCertificateEndsTheRequestWithNoWayAround) {
    deadservers::UntrustedTlsServer server;
    if (!server.Valid()) {
        GTEST_SKIP() << "no TLS backend or openssl tool";
    }
    HttpTransfer transfer(TransferDirectSession(), "GET", server.Url());
    EXPECT_FALSE(Fetch(transfer).Ok);
    EXPECT_EQ(HttpLastError().Code, 60) << HttpLastError().Text.toStdString(); // peer certificate refused
}
