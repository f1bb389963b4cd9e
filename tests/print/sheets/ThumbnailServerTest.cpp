// The contact sheet's thumbnail server: the square cut, what it serves and to whom, the pending
// list under parallel requests, a thumbnail read that never comes back, and pictures asked for
// by the browser after every length of pause.
#include "print/sheets/ThumbnailServer.h"

#include "SheetBrowser.h"
#include "common/TestSupport.h"
#include "platform/webview/WebView.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QUrl>
#include <QWidget>

#include <future>

namespace {

// Left band red, middle green, right band blue (columns), or the same in rows when tall.
QImage Banded(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    const bool wide = width > height;
    const int band = (std::max(width, height) - std::min(width, height)) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int along = wide ? x : y;
            if (along < band) {
                image.setPixel(x, y, qRgb(255, 0, 0));
            } else if (along >= std::max(width, height) - band) {
                image.setPixel(x, y, qRgb(0, 0, 255));
            }
        }
    }
    return image;
}

bool AllGreenish(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() < 200 || c.red() > 60 || c.blue() > 60) {
                return false;
            }
        }
    }
    return true;
}

TEST(ThumbnailServerTest, ThumbnailsAreCutToTheCentredSquareAnd135Pixels) {
    struct Case {
        int width, height;
    };
    // 160 x 120: the square from x = 20; 90 x 120: the square from y = 15; 270 x 135 is cut to 135
    // and kept as it is; 30 x 10 grows to 135.
    for (const Case c : {Case{160, 120}, Case{90, 120}, Case{270, 135}, Case{30, 10}}) {
        const QImage cut = CutThumbnail(Banded(c.width, c.height));
        EXPECT_EQ(cut.size(), QSize(135, 135)) << c.width << "x" << c.height;
        EXPECT_TRUE(AllGreenish(cut)) << c.width << "x" << c.height << ": a band outside the centre was kept";
    }
    QImage square(135, 135, QImage::Format_RGB32);
    square.fill(Qt::gray);
    square.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(CutThumbnail(square), square) << "a 135 square is not resampled";
}

class ServedSheet : public ::testing::Test {
protected:
    void SetUp() override {
        Server.ReadThumbnail = [this](const QString& id) -> std::optional<QImage> {
            ++Reads;
            if (id == Known || id == Other) {
                return Banded(160, 120);
            }
            return std::nullopt;
        };
        Server.OnLog = [this](const QString& line) { LogLines << line; };
        ASSERT_TRUE(Server.Start()) << Server.StartError().toStdString();
        ASSERT_GT(Server.Port(), 0);
        ASSERT_EQ(Server.Token().size(), 32) << "128 bits as hex";
    }
    // A GET from another thread while this one answers the server's reads.
    httplib::Result Get(const std::string& path) {
        auto request = std::async(std::launch::async, [this, path] {
            httplib::Client client("127.0.0.1", Server.Port());
            return client.Get(path);
        });
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return request.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
            20000));
        return request.get();
    }
    std::string PictureUrl(const QString& id, const QString& token) {
        return QStringLiteral("/picture?dt=46000.5&pictid=%1&tk=%2")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(id)), token)
            .toStdString();
    }

    const QString Known = "{11111111-2222-3333-4444-555555555555}";
    const QString Other = "{AAAAAAAA-2222-3333-4444-555555555555}";
    TThumbnailServer Server;
    QStringList LogLines;
    std::atomic<int> Reads{0};
};

TEST_F(ServedSheet, APictureOfTheSheetIsServedOnceFromItsPendingEntry) {
    Server.AddPending(Known.toLower());
    httplib::Result first = Get(PictureUrl(Known, Server.Token()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Content-Type"), "img/jpg");
    EXPECT_TRUE(first->has_header("Expires"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(first->body), "JPG"));
    EXPECT_EQ(image.size(), QSize(135, 135));
    EXPECT_EQ(Server.PendingCount(), 0) << "the entry is found without regard to case";

    // The browser asking twice: served again, but there is no entry left to remove.
    httplib::Result second = Get(PictureUrl(Known, Server.Token()));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->body.empty());
    ASSERT_TRUE(testsupport::waitFor([&] { return LogLines.contains("pic not found in work list"); }, 5000))
        << LogLines.join('|').toStdString();
    EXPECT_TRUE(Server.ErrorText().isEmpty());
}

TEST_F(ServedSheet, OtherRequestsGetAnEmptyReplyAndThoseWithoutTheTokenAreRefused) {
    Server.AddPending(Known);
    struct Case {
        const char* what;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"a GUID not in the sheet", PictureUrl("{99999999-2222-3333-4444-555555555555}", Server.Token()),
         200},
        {"a malformed GUID", PictureUrl("not-a-guid", Server.Token()), 200},
        {"another path's case", PictureUrl(Known, Server.Token()).replace(0, 8, "/Picture"), 200},
        {"no token", PictureUrl(Known, "").substr(0, PictureUrl(Known, "").find("&tk=")), 403},
        {"a wrong token", PictureUrl(Known, QString(32, 'a')), 403},
    };
    for (const Case& c : cases) {
        httplib::Result reply = Get(c.path);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what;
        EXPECT_TRUE(reply->body.empty()) << c.what;
    }
    EXPECT_EQ(Server.PendingCount(), 1);
    EXPECT_EQ(Reads, 2) << "refused and other paths never reach the library";
    EXPECT_TRUE(Server.ErrorText().isEmpty());
}

TEST_F(ServedSheet, ParallelRequestsEachRemoveTheirOwnEntry) {
    // Six at a time, as the browser asks; the reads are answered here meanwhile.
    std::vector<QString> ids;
    for (int i = 0; i < 24; ++i) {
        ids.push_back(i % 2 ? Known : Other);
        Server.AddPending(ids.back());
    }
    std::vector<std::future<int>> requests;
    for (int worker = 0; worker < 6; ++worker) {
        requests.push_back(std::async(std::launch::async, [&, worker] {
            httplib::Client client("127.0.0.1", Server.Port());
            int served = 0;
            for (int i = worker; i < 24; i += 6) {
                httplib::Result r = client.Get(PictureUrl(ids[std::size_t(i)], Server.Token()));
                served += r && r->status == 200 && !r->body.empty();
            }
            return served;
        }));
    }
    ASSERT_TRUE(testsupport::waitFor([&] {
        return std::all_of(requests.begin(), requests.end(), [](auto& r) {
            return r.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
    }));
    int served = 0;
    for (auto& r : requests) {
        served += r.get();
    }
    EXPECT_EQ(served, 24);
    EXPECT_EQ(Server.PendingCount(), 0);
    EXPECT_EQ(Server.RequestCount(), 24);
}

TEST_F(ServedSheet, AReadTheWindowNeverAnswersEndsAsTheServersError) {
    Server.ReadTimeoutMs = 200;
    Server.AddPending(Known);
    // Nothing turns this thread's event loop, so the read is never answered.
    httplib::Client client("127.0.0.1", Server.Port());
    httplib::Result reply = client.Get(PictureUrl(Known, Server.Token()));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->body.empty());
    EXPECT_EQ(Server.ErrorText(), "Error in get thumbnails");
    EXPECT_EQ(Server.PendingCount(), 1);
}

TEST_F(ServedSheet, StoppingReleasesARequestThatWaitsForItsRead) {
    Server.ReadTimeoutMs = 180000;
    auto request = std::async(std::launch::async, [this] {
        httplib::Client client("127.0.0.1", Server.Port());
        return client.Get(PictureUrl(Known, Server.Token()));
    });
    // The event loop is not turned: the request waits for its read until the server stops, or
    // until a read time-out far beyond the wait below.
    QElapsedTimer clock;
    clock.start();
    while (Server.RequestCount() == 0 && clock.elapsed() < 60000) {
        std::this_thread::yield();
    }
    ASSERT_EQ(Server.RequestCount(), 1);
    auto stopped = std::async(std::launch::async, [this] { Server.Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the stop left the request waiting for its read";
    stopped.wait();
    EXPECT_FALSE(Server.Running());
    request.wait();
}

// The browser keeps a connection open after a reply and hands it to its next request to that
// server. A server that ends idle connections itself ends one, now and then, just as the browser
// hands it on; the web engine then refuses its own retry of that request (its console says the
// request was blocked) and the picture never comes. Here many servers each serve a chain of
// pictures, each picture asked for after a pause around the second the server once kept a
// connection idle, a little longer on each server (one chain each, so that the connection the
// browser hands on is the one that paused): every picture arrives, and the console reports
// nothing.
TEST(ThumbnailServerInBrowserTest, EveryPictureArrivesWhateverThePauseBeforeIt) {
    sheetfixtures::PrepareWebEngine();
    constexpr int kServers = 120;
    constexpr int kRounds = 12;
    std::vector<std::unique_ptr<TThumbnailServer>> servers;
    QStringList addresses;
    for (int i = 0; i < kServers; ++i) {
        auto server = std::make_unique<TThumbnailServer>();
        server->ReadThumbnail = [i](const QString&) -> std::optional<QImage> {
            return sheetfixtures::Thumbnail(i);
        };
        ASSERT_TRUE(server->Start()) << server->StartError().toStdString();
        addresses << QStringLiteral("'http://127.0.0.1:%1/picture?tk=%2&pictid=p&dt='")
                         .arg(server->Port())
                         .arg(server->Token());
        servers.push_back(std::move(server));
    }
    QWidget window;
    window.resize(400, 300);
    TWebView* view = CreateWebView(&window, TWebViewSettings{});
    ASSERT_NE(view, nullptr);
    sheetfixtures::TPageConsole console;
    sheetfixtures::WatchConsole(*view, console);
    window.show();
    bool loaded = false;
    view->OnLoadFinished = [&](bool) { loaded = true; };
    view->SetHtml("<html><body></body></html>",
                  QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(servers[0]->Port())));
    ASSERT_TRUE(testsupport::waitFor([&] { return loaded; }, 60000));
    const auto runInPage = [&](const QString& script) {
        std::optional<QVariant> result;
        view->RunScript(script, [&](const QVariant& value) { result = value; });
        EXPECT_TRUE(testsupport::waitFor([&] { return result.has_value(); }, 20000)) << script.toStdString();
        return result.value_or(QVariant());
    };
    // Server k's pause is 980 + k % 60 ms: two chains on each millisecond from 980 to 1039.
    runInPage(
        QStringLiteral("var addresses = [%1], arrived = 0, failed = 0, chainsLeft = addresses.length;"
                       "function ask(k, n) {"
                       "  var image = new Image();"
                       "  function next() {"
                       "    if (n + 1 < %2) { setTimeout(function () { ask(k, n + 1); }, 980 + k % 60); }"
                       "    else { chainsLeft--; } }"
                       "  image.onload = function () { if (image.naturalWidth == 135) arrived++; next(); };"
                       "  image.onerror = function () { failed++; next(); };"
                       "  image.src = addresses[k] + n; }"
                       "for (var k = 0; k < addresses.length; k++) { ask(k, 0); }")
            .arg(addresses.join(','))
            .arg(kRounds));
    ASSERT_TRUE(testsupport::waitFor([&] { return runInPage("chainsLeft").toInt() == 0; }, 300000));
    EXPECT_EQ(runInPage("failed").toInt(), 0);
    EXPECT_EQ(runInPage("arrived").toInt(), kServers * kRounds);
    EXPECT_EQ(console.Refused(), QStringList()) << console.Lines.join('\n').toStdString();
}

} // namespace
