// The one retry rule against real failures on 127.0.0.1: which failures are tried again, how
// often, with which pauses, and what the caller gets. The pauses are recorded, not slept, and
// move the request's clock on as a sleep would.
#include "Library/Utils/http/HttpRetry.h"
#include "Library/Utils/http/LibHttp.h"

#include "common/DeadServers.h"
#include "common/LocalHttpServer.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct RetryCase {
    const char* Kind;
    std::function<QString()> Url;
    int Attempts;
    QList<int> Pauses;
    // The status of the last answer (0: none came) and whether the exchange itself failed.
    int Status = 0;
    bool ExchangeFailed = true;
    bool Post = false;
    int TimeoutMs = 1000;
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
        {"refused", [&] { return refused; }, 1, {}},
        {"name not found", [] { return QStringLiteral("http://ambrelis-test.invalid/"); }, 1, {}},
        {"untrusted certificate", [&] { return tls.Url(); }, 1, {}},
        {"404", [&] { return statuses.Url("/404"); }, 1, {}, 404, false},
        {"403", [&] { return statuses.Url("/403"); }, 1, {}, 403, false},
        {"500", [&] { return statuses.Url("/500"); }, 4, all, 500, false},
        {"503", [&] { return statuses.Url("/503"); }, 4, all, 503, false},
        {"408", [&] { return statuses.Url("/408"); }, 4, all, 408, false},
        {"429", [&] { return statuses.Url("/429"); }, 4, all, 429, false},
        {"connection reset", [&] { return resetting.Url(); }, 4, all},
        // The time-out of one second is spent once: the first pause leaves no room for another
        // attempt.
        {"silent server", [&] { return silent.Url(); }, 1, {}},
        // The few bytes of a form that went out do not stretch the time-out.
        {"silent server, post", [&] { return silent.Url(); }, 1, {}, 0, true, true},
        // By the request's clock the first attempt took no time: the first pause fits within
        // the time-out, the second does not.
        {"silent server, room for one pause", [&] { return silent.Url(); }, 2, {1000}, 0, true, false, 1500},
    };
    for (const RetryCase& c : cases) {
        if (!tls.Valid() && QString(c.Kind) == "untrusted certificate") {
            continue;
        }
        QTemporaryDir dir;
        THttpRequest request;
        request.RetryCount = 3;
        request.Timeout = c.TimeoutMs;
        request.LogFileName = dir.filePath("AMhttp.Log");
        qint64 now = 0;
        request.Clock = [&] { return now; };
        QList<int> pauses;
        request.RetryWait = [&](int ms) {
            pauses << ms;
            now += ms;
            return true;
        };
        QString reply;
        EXPECT_ANY_THROW(c.Post ? request.Post1(c.Url(), "a=b", reply, true)
                                : void(request.GetString(c.Url())))
            << c.Kind;
        const int attempts = QString::fromUtf8(testsupport::readFile(request.LogFileName))
                                 .count(c.Post ? QStringLiteral("HttpRequest.Post1 Started")
                                               : QStringLiteral("HttpRequest.GetString Started"));
        EXPECT_EQ(attempts, c.Attempts) << c.Kind;
        EXPECT_EQ(pauses, c.Pauses) << c.Kind;
        ASSERT_NE(request.Request(), nullptr);
        EXPECT_EQ(request.Request()->LastStatus, c.Status) << c.Kind;
        EXPECT_EQ(request.Request()->LastErrorCode != 0, c.ExchangeFailed) << c.Kind;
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
    QTemporaryDir dir;
    THttpRequest request;
    request.RetryCount = 3;
    request.LogFileName = dir.filePath("AMhttp.Log");
    // The real pause, by a clock that stands still: only the cancel can end it.
    std::atomic<qint64> now{0};
    request.Clock = [&] { return now.load(); };
    std::thread canceller([&] {
        answered.get_future().wait();
        request.Cancel();
    });
    auto ended =
        std::async(std::launch::async, [&] { EXPECT_ANY_THROW(request.GetString(server.Url("/busy"))); });
    const bool endedByCancel = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Let a pause the cancel did not end run out, so that the request's thread ends.
    now = std::numeric_limits<qint64>::max() / 2;
    ended.wait();
    canceller.join();
    EXPECT_TRUE(endedByCancel) << "the cancel did not end the pause";
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(request.LogFileName))
                  .count(QStringLiteral("HttpRequest.GetString Started")),
              1);
}
