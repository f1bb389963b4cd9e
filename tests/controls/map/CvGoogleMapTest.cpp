// The bundled map page in Qt WebEngine against a tile server and a geocoder on 127.0.0.1.
#include "controls/map/CvGoogleMap.h"

#ifdef AMBRELIS_HAVE_WEBENGINE
#include "controls/map/WebMapBrowser.h"
#include "platform/webview/WebView.h"

#include "common/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMutex>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

// Runs the event loop in slices of 10 ms, because the page's answers arrive as events on this
// thread and sleeping would hold them back. The condition is tested once more at the end, so one
// met in the last slice still counts. A condition that calls RunInPage nests a second wait with
// its own limit, so the total can exceed ms.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Turns the asynchronous RunScript into a blocking call. If no answer comes in time the result
// stays an invalid QVariant, which toInt() reads as 0.
QVariant RunInPage(TWebMapBrowser& browser, const QString& script) {
    QVariant result;
    bool done = false;
    browser.View().RunScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

QByteArray TilePng() {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(200, 220, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return bytes;
}

// Tiles that may be cached for an hour, a geocoder, and a server nobody should reach.
struct TMapServers {
    LocalHttpServer tiles;
    LocalHttpServer elsewhere;
    // Guards the request lists and the counter, which the server's threads write while the test
    // thread reads them.
    QMutex lock;
    QStringList tileRequests;
    QStringList agents;
    int elsewhereRequests = 0;
    // The routes are registered before Start, so no request can arrive ahead of its handler. The
    // picture is captured by value because the handler outlives this constructor.
    TMapServers() {
        const QByteArray png = TilePng();
        tiles.Server.Get(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)",
                         [this, png](const httplib::Request& req, httplib::Response& res) {
                             QMutexLocker locked(&lock);
                             tileRequests << QString::fromStdString(req.path);
                             agents << QString::fromStdString(req.get_header_value("User-Agent"));
                             // The second map of the test depends on this header: it lets the
                             // browser reuse a tile from its cache without asking the server
                             // again.
                             res.set_header("Cache-Control", "public, max-age=3600");
                             res.set_content(png.toStdString(), "image/png");
                         });
        tiles.Server.Get("/search", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"([{"lat":"59.9133","lon":"10.7389"}])", "application/json");
        });
        // Matches any path, so a request that gets out is counted whatever its address looks like.
        elsewhere.Server.Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            QMutexLocker locked(&lock);
            ++elsewhereRequests;
            res.set_content("x", "text/plain");
        });
        tiles.Start();
        elsewhere.Start();
    }
    // Takes the lock itself, and QMutex is not recursive, so calling this while holding the lock
    // would deadlock.
    int TileCount() {
        QMutexLocker locked(&lock);
        return int(tileRequests.size());
    }
};

// The browser is made the way the program makes it, opening the browser layer's module on the
// first map; it lives as long as its view.
TWebMapBrowser& NewBrowser() {
    QString error;
    TWebMapBrowser* browser = TWebMapBrowser::Create(nullptr, &error);
    if (!browser) {
        // An exception, not an ASSERT, since the fatal assertions need a function returning void
        // and this one runs inside a member initializer. GoogleTest reports it as a failure of the
        // test.
        throw std::runtime_error("no browser: " + error.toStdString());
    }
    return *browser;
}

// Members are destroyed in reverse order, so the map goes before the view, and the browser it
// points to lives as long as that view. Keep browser, view and map declared in this order.
struct TMapUnderTest {
    TWebMapBrowser& browser = NewBrowser();
    std::unique_ptr<QWidget> view{browser.Widget()};
    TCvGoogleMap map;
    bool initialized = false;
    int moves = 0;
    TMapUnderTest(const QString& tileUrl, const QString& searchUrl) : map(&browser, tileUrl, searchUrl) {
        view->resize(512, 384);
        view->show();
        // The handlers just record what happened, and the tests poll these fields through WaitFor.
        map.OnMapInitialized = [this](TCvGoogleMap*) { initialized = true; };
        map.OnMapMoved = [this](TCvGoogleMap*, TGPSBounds&) { ++moves; };
    }
    int LoadedTiles() {
        return RunInPage(browser, "document.querySelectorAll('.leaflet-tile-loaded').length").toInt();
    }
    // Every tile of the view is there.
    bool TilesSettled() {
        // Before the page has made any tile the number of unfinished ones is 0 as well, so at
        // least one loaded tile is required first.
        return LoadedTiles() > 0 &&
               RunInPage(browser,
                         "document.querySelectorAll('.leaflet-tile:not(.leaflet-tile-loaded)').length")
                       .toInt() == 0;
    }
};

} // namespace

TEST(CvGoogleMapTest, ThePageLoadsTilesPolitelyAndOnlyFromTheTileServer) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    static QTemporaryDir cache; // the map profile's disk cache lives here for the whole run
    ::setenv("XDG_CACHE_HOME", cache.path().toLocal8Bit().constData(), 1);
    // Declared outside the blocks below, so the servers outlive each page that talks to them and
    // the counts carry over from one map to the next.
    TMapServers servers;
    const QString tileUrl = servers.tiles.Url("/tiles/{z}/{x}/{y}.png");

    int firstTiles = 0;
    {
        TMapUnderTest first(tileUrl, servers.tiles.Url("/search?q="));
        first.map.StartAtLatLon(3, 10, 50);
        ASSERT_TRUE(WaitFor([&] { return first.initialized; })) << "the page never reported itself ready";
        // Equality means that every tile the server has handed out is also on the page, which
        // makes the count a fair baseline for the second map. The first condition rules out 0 == 0
        // at the start.
        ASSERT_TRUE(
            WaitFor([&] { return first.LoadedTiles() > 0 && first.LoadedTiles() == servers.TileCount(); }));
        firstTiles = servers.TileCount();
        {
            QMutexLocker locked(&servers.lock);
            for (const QString& agent : servers.agents) {
                EXPECT_EQ(agent, MapUserAgent());
            }
        }
        EXPECT_TRUE(RunInPage(first.browser, "document.body.innerText")
                        .toString()
                        .contains("© OpenStreetMap contributors"));

        // Nothing leaves for another host, whatever the page tries.
        RunInPage(first.browser,
                  QStringLiteral("var i = new Image(); i.src = '%1'; document.body.appendChild(i);"
                                 "fetch('%1').catch(function () {});")
                      .arg(servers.elsewhere.Url("/steal")));
    }

    // The same area again comes from the disk cache.
    {
        TMapUnderTest second(tileUrl, QString());
        second.map.StartAtLatLon(3, 10, 50);
        ASSERT_TRUE(WaitFor([&] { return second.initialized; }));
        // The server's count can't serve as the signal here, since tiles from the disk cache don't
        // reach it; the page itself is asked instead.
        ASSERT_TRUE(WaitFor([&] { return second.TilesSettled(); }));
        EXPECT_EQ(servers.TileCount(), firstTiles);
        EXPECT_FALSE(second.map.CanSearch());
    }
    // Checked after the second map has loaded, which gives a stray request from the first page
    // time to arrive.
    EXPECT_EQ(servers.elsewhereRequests, 0);

    // Without a tile server the page still runs (and still credits the map data).
    {
        TMapUnderTest bare{QString(), servers.tiles.Url("/search?q=")};
        bare.map.StartAtLatLon(4, 0, 0);
        // With no tiles to wait for, the first reported move shows that the page has carried out
        // StartAtLatLon.
        ASSERT_TRUE(WaitFor([&] { return bare.initialized && bare.moves > 0; }));
        EXPECT_EQ(bare.LoadedTiles(), 0);
        EXPECT_EQ(servers.TileCount(), firstTiles);
        // Search moves the marker, and OK would take it.
        double lat = 0, lon = 0;
        // Longitude comes before latitude in this callback, the reverse of StartAtLatLon's name;
        // swapped, lat would become 10.7389.
        bare.map.OnMarkerSet = [&](TCvGoogleMap*, int, double lo, double la) {
            lat = la;
            lon = lo;
        };
        EXPECT_TRUE(bare.map.SearchLocation("Oslo"));
        EXPECT_DOUBLE_EQ(lat, 59.9133);
        EXPECT_DOUBLE_EQ(lon, 10.7389);
        // Leaflet draws the marker as an SVG path, and the page gets the command asynchronously,
        // so the test polls until exactly one is there.
        ASSERT_TRUE(WaitFor([&] {
            return RunInPage(bare.browser, "document.querySelectorAll('path.leaflet-interactive').length")
                       .toInt() == 1;
        }));
    }
}

TEST(CvGoogleMapTest, MarkersAreClickedByTheirIndex) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    TMapUnderTest page{QString(), QString()};
    std::vector<int> shown;
    page.map.OnShowPics = [&](TCvGoogleMap*, int index) { shown.push_back(index); };
    TMapPt a, b;
    a.FLat = 48.85;
    a.FLon = 2.35;
    a.FCount = 3;
    a.FColor = "red";
    b.FLat = 59.91;
    b.FLon = 10.75;
    b.FCount = 1;
    b.FColor = "blue";
    // The points are added before the page has reported ready, so they must be held back until it
    // can draw them. The map gets pointers, and a and b stay alive until the test ends.
    page.map.AddPointSet({&a, &b}, QString());
    ASSERT_TRUE(WaitFor([&] { return page.initialized; }));
    ASSERT_TRUE(WaitFor([&] {
        return RunInPage(page.browser, "document.querySelectorAll('path.leaflet-interactive').length")
                   .toInt() == 2;
    }));
    // Clicks the second path, which belongs to b, by a DOM event, so the result doesn't depend on
    // where the marker lies on screen. The expected index is the position in the list passed to
    // AddPointSet.
    RunInPage(page.browser,
              "var p = document.querySelectorAll('path.leaflet-interactive')[1];"
              "p.dispatchEvent(new MouseEvent('click', {bubbles: true, clientX: 1, clientY: 1}));");
    ASSERT_TRUE(WaitFor([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<int>{1});
}

#endif
