// The one retry rule against real failures on 127.0.0.1: which failures are tried again, how
// often, with which pauses, and how long the whole request takes (the pauses are recorded, not
// slept).
#include "Library/Utils/http/HttpRetry.h"
#include "Library/Utils/http/LibHttp.h"

#include "common/DeadServers.h"
#include "common/LocalHttpServer.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct RetryCase {
    const char* Kind;
    std::function<QString()> Url;
    int Attempts;
    QList<int> Pauses;
    qint64 MaxMs;
    qint64 MinMs = 0;
    bool Post = false;
};

int StatusOf(const std::string& path) {
    return std::stoi(path.substr(1));
}

} // namespace

TEST(HttpRetryRule, OnlyPassingFailuresAreTriedAgainWithinTheCountAndTheTimeOut) {
    LocalHttpServer statuses;
    statuses.Server.Get(R"(/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = StatusOf(req.path);
    });
    statuses.Start();
    deadservers::SilentListener silent;
    deadservers::ResettingServer resetting;
    deadservers::UntrustedTlsServer tls;
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::ClosedPort());
    const QList<int> all = {1000, 2000, 4000};
    const std::vector<RetryCase> cases = {
        {"refused", [&] { return refused; }, 1, {}, 1000},
        {"name not found", [] { return QStringLiteral("http://ambrelis-test.invalid/"); }, 1, {}, 1000},
        {"untrusted certificate", [&] { return tls.Url(); }, 1, {}, 1000},
        {"404", [&] { return statuses.Url("/404"); }, 1, {}, 1000},
        {"403", [&] { return statuses.Url("/403"); }, 1, {}, 1000},
        {"500", [&] { return statuses.Url("/500"); }, 4, all, 1000},
        {"503", [&] { return statuses.Url("/503"); }, 4, all, 1000},
        {"408", [&] { return statuses.Url("/408"); }, 4, all, 1000},
        {"429", [&] { return statuses.Url("/429"); }, 4, all, 1000},
        {"connection reset", [&] { return resetting.Url(); }, 4, all, 1000},
        // The time-out of one second is spent once: no room is left for another attempt.
        {"silent server", [&] { return silent.Url(); }, 1, {}, 3000, 900},
        // The few bytes of a form that went out do not stretch the time-out.
        {"silent server, post", [&] { return silent.Url(); }, 1, {}, 3000, 900, true},
    };
    for (const RetryCase& c : cases) {
        if (!tls.Valid() && QString(c.Kind) == "untrusted certificate") {
            continue;
        }
        QTemporaryDir dir;
        THttpRequest request;
        request.RetryCount = 3;
        request.Timeout = 1000;
        request.LogFileName = dir.filePath("AMhttp.Log");
        QList<int> pauses;
        request.RetryWait = [&](int ms) {
            pauses << ms;
            return true;
        };
        QElapsedTimer clock;
        clock.start();
        QString reply;
        EXPECT_ANY_THROW(c.Post ? request.Post1(c.Url(), "a=b", reply, true)
                                : void(request.GetString(c.Url())))
            << c.Kind;
        const qint64 ms = clock.elapsed();
        const int attempts = QString::fromUtf8(testsupport::readFile(request.LogFileName))
                                 .count(c.Post ? QStringLiteral("HttpRequest.Post1 Started")
                                               : QStringLiteral("HttpRequest.GetString Started"));
        EXPECT_EQ(attempts, c.Attempts) << c.Kind;
        EXPECT_EQ(pauses, c.Pauses) << c.Kind;
        EXPECT_LT(ms, c.MaxMs) << c.Kind;
        EXPECT_GE(ms, c.MinMs) << c.Kind;
    }
}

TEST(HttpRetryRule, ATimeOutIsTriedAgainOnlyWhileTheTimeOutLeavesRoom) {
    const THttpRetryRule rule(3, 10000);
    EXPECT_TRUE(rule.ShouldRetry(THttpFailureKind::Transient, 1, 2000, true));
    EXPECT_FALSE(rule.ShouldRetry(THttpFailureKind::Transient, 1, 9500, true));
    EXPECT_TRUE(rule.ShouldRetry(THttpFailureKind::Transient, 1, 9500, false));
    EXPECT_FALSE(rule.ShouldRetry(THttpFailureKind::Transient, 4, 0, false));
    EXPECT_FALSE(rule.ShouldRetry(THttpFailureKind::Cancelled, 1, 0, false));
    EXPECT_EQ(THttpRetryRule::BackoffMs(1), 1000);
    EXPECT_EQ(THttpRetryRule::BackoffMs(4), 8000);
    EXPECT_EQ(THttpRetryRule::BackoffMs(9), 8000);
}

TEST(HttpRetryRule, ACancelDuringThePauseEndsTheRequestAtOnce) {
    std::promise<void> answered;
    std::once_flag once;
    LocalHttpServer server;
    server.Server.Get("/busy", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        std::call_once(once, [&] { answered.set_value(); });
    });
    server.Start();
    THttpRequest request;
    request.RetryCount = 3;
    // The real pause of a second, cut short by a cancel from another thread once the server
    // has answered the first attempt.
    std::thread canceller([&] {
        answered.get_future().wait();
        request.Cancel();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_ANY_THROW(request.GetString(server.Url("/busy")));
    canceller.join();
    EXPECT_LT(clock.elapsed(), 900);
}
