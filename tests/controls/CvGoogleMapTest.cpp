/*
 * Tests a map control that talks to a web page in two directions. Outward, the control builds page
 * addresses and script calls; inward, it reads commands that the page sends as navigations to an
 * ammapui: address, cancels those navigations and fires its event handlers. The first group of
 * tests puts a recording browser in place of a real one, so each request can be compared as text.
 * When AMBRELIS_HAVE_WEBENGINE is defined, a last test runs the same exchange against a real page
 * served from a local socket.
 */
#include "controls/CvGoogleMap.h"
#include "controls/MapBrowser.h"

#include "Library/Utils/core/CommaText.h"

#include <gtest/gtest.h>

#ifdef AMBRELIS_HAVE_WEBENGINE
#include "controls/WebMapBrowser.h"
#endif

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <cstdlib>

namespace {

// A browser that records what the driver asks of it.
class TRecordingBrowser : public TMapBrowser {
public:
    void Navigate(const QUrl& url) override { Navigations << url; }
    bool HasDocument() const override { return Loaded; }
    QUrl CurrentUrl() const override { return Current; }
    // Reports completion before returning, so a script call has fully ended when the control's
    // method returns. The tests rely on this when they read FScriptBusy straight after a call.
    void RunScript(const QString& script, std::function<void()> done) override {
        Scripts << script;
        done();
    }
    // Plays the part of the page starting a navigation. The flag starts false, so a true result
    // means the handler installed on OnBeforeNavigate asked for the cancel.
    bool Navigation(const QString& url, bool mainFrame) {
        bool cancel = false;
        OnBeforeNavigate(url, mainFrame, cancel);
        return cancel;
    }
    QList<QUrl> Navigations;
    QStringList Scripts;
    bool Loaded = true;
    QUrl Current;
};

// The browser is declared before the map because the map is given its address; members are
// destroyed in reverse order, so the browser outlives the map. Current is set to the map's own
// base address, which makes commands count as coming from the map page until a test changes it.
struct TMapFixture {
    TRecordingBrowser browser;
    TCvGoogleMap map{&browser};
    TMapFixture() {
        map.FServer = "127.0.0.1:8123";
        browser.Current = QUrl(map.GetBaseUrl());
    }
};

} // namespace

TEST(CvGoogleMapTest, PageAddressesCarryTheCommandsAndUseTlsAwayFromThisComputer) {
    TMapFixture f;
    EXPECT_EQ(f.map.GetBaseUrl(), "http://127.0.0.1:8123/cvweb/bin/cv.dll/ammapui?width=640&height=480");
    // The arguments are zoom, longitude, latitude, while the address expected below lists lat,
    // lon, zoom. Distinct values make a swapped pair show up.
    f.map.StartWithMarker(7, 2.5, -1.25);
    f.map.StartAtLatLon(3, 170, 45);
    f.map.FPointSetGuid = "{00000000-0000-0000-0000-000000000001}";
    // The ampersand has to be percent-encoded in the address; left bare it would end the loc value
    // after "here " and start a new query item.
    f.map.ViewPointSet("here & there");
    ASSERT_EQ(f.browser.Navigations.size(), 3);
    EXPECT_EQ(f.browser.Navigations[0].toString(),
              "http://127.0.0.1:8123/cvweb/bin/cv.dll/"
              "ammapui?width=640&height=480&cmd=placeMarker&lat=-1.25&lon=2.5&zoom=7");
    EXPECT_EQ(f.browser.Navigations[1].query(), "width=640&height=480&cmd=startatll&lon=170&lat=45&zoom=3");
    EXPECT_EQ(QUrlQuery(f.browser.Navigations[2]).queryItemValue("loc", QUrl::FullyDecoded), "here & there");

    f.map.FServer = "maps.example.org";
    EXPECT_TRUE(f.map.GetBaseUrl().startsWith("https://maps.example.org/cvweb/bin/cv.dll/ammapui?"));
    f.map.FServer = "localhost:99";
    EXPECT_TRUE(f.map.GetBaseUrl().startsWith("http://localhost:99/"));
}

TEST(CvGoogleMapTest, CommandsAreCancelledAndInterpreted) {
    TMapFixture f;
    int zoom = -1;
    double lon = 0, lat = 0;
    int markerZoom = 0;
    bool initialized = false;
    f.map.OnZoom = [&](TCvGoogleMap*, int z) { zoom = z; };
    f.map.OnShowPics = [&](TCvGoogleMap*, double x, double y) { lon = x, lat = y; };
    f.map.OnMarkerSet = [&](TCvGoogleMap*, int z, double, double) { markerZoom = z; };
    f.map.OnMapInitialized = [&](TCvGoogleMap*) { initialized = true; };

    // The handler does its work inside Navigation, so the result can be read on the next line. The
    // closing slash is not part of the number: zoom reads 12.
    EXPECT_TRUE(f.browser.Navigation("ammapui://cmd=zoom,zoom=12/", true));
    EXPECT_EQ(zoom, 12);
    // The scheme is matched without regard to case, and the numbers may carry a sign and a
    // fraction.
    EXPECT_TRUE(f.browser.Navigation("AMMAPUI://cmd=showpics,lon=-3.5,lat=40.25/", true));
    EXPECT_DOUBLE_EQ(lon, -3.5);
    EXPECT_DOUBLE_EQ(lat, 40.25);
    // Encoded spaces separate the fields just as commas do, so this splits into cmd, zoom and lon.
    EXPECT_TRUE(f.browser.Navigation("ammapui://cmd=MarkerSet%20zoom=x%20lon=1/", true));
    EXPECT_EQ(markerZoom, 0); // a malformed number reads 0
    EXPECT_TRUE(f.browser.Navigation("ammapui://cmd=mapinitialized", true));
    EXPECT_TRUE(initialized);
    // A command without a handler is cancelled too, since the browser could not load such an
    // address; the ordinary http address below is let through.
    EXPECT_TRUE(f.browser.Navigation("ammapui://cmd=unknown,zoom=5/", true));
    EXPECT_FALSE(f.browser.Navigation("http://127.0.0.1:8123/other", true));
}

TEST(CvGoogleMapTest, CommandsFromFramesOrOtherPagesAreIgnored) {
    TMapFixture f;
    int zooms = 0;
    f.map.OnZoom = [&](TCvGoogleMap*, int) { ++zooms; };
    // The second argument says the navigation came from a frame. It is still cancelled, but OnZoom
    // must not run, which is why the handler counts calls.
    EXPECT_TRUE(f.browser.Navigation("ammapui://cmd=zoom,zoom=1/", false));
    // From here the main frame sends the command but the current page varies. A different port,
    // then a different scheme, makes it another origin, and the command is cancelled without being
    // acted on.
    f.browser.Current = QUrl("http://127.0.0.1:9999/cvweb/bin/cv.dll/ammapui");
    EXPECT_TRUE(f.browser.Navigation("ammapui://cmd=zoom,zoom=1/", true));
    f.browser.Current = QUrl("https://127.0.0.1:8123/cvweb/bin/cv.dll/ammapui");
    EXPECT_TRUE(f.browser.Navigation("ammapui://cmd=zoom,zoom=1/", true));
    EXPECT_EQ(zooms, 0);
    // Scheme, host and port match the server again, so the command is obeyed although the path is
    // not that of the map page.
    f.browser.Current = QUrl("http://127.0.0.1:8123/anything/else");
    f.browser.Navigation("ammapui://cmd=zoom,zoom=1/", true);
    EXPECT_EQ(zooms, 1);
}

// A box whose west edge is greater than its east edge crosses the 180 degree meridian. West 170
// and east -170 give a span of -170 - 170 + 360 = 20 degrees, so 175 and -175 lie inside and 0
// lies outside.
TEST(CvGoogleMapTest, MapMovedAcrossTheMeridianGivesACrossingBox) {
    TMapFixture f;
    TGPSBounds* moved = nullptr;
    f.map.OnMapMoved = [&](TCvGoogleMap*, TGPSBounds& bounds) { moved = &bounds; };
    f.browser.Navigation("ammapui://"
                         "cmd=mapmoved,lonSW=170,latSW=-10.5,lonNE=-170,latNE=20,width=800,height=600,"
                         "centerX=400,centerY=300/",
                         true);
    // The handler receives a reference to the map's own FBounds, not a temporary, so the stored
    // pointer is still valid after the navigation. The assertion comes first because the checks
    // below dereference it.
    ASSERT_EQ(moved, &f.map.FBounds);
    EXPECT_DOUBLE_EQ(moved->FWest, 170);
    EXPECT_DOUBLE_EQ(moved->FEast, -170);
    EXPECT_DOUBLE_EQ(moved->FNorth, 20);
    EXPECT_DOUBLE_EQ(moved->FSouth, -10.5);
    EXPECT_DOUBLE_EQ(moved->FViewWidth, 800);
    EXPECT_DOUBLE_EQ(moved->FViewCenterY, 300);
    EXPECT_DOUBLE_EQ(moved->GetLonSpan(), 20);
    EXPECT_TRUE(moved->ContainsLongitude(175));
    EXPECT_TRUE(moved->ContainsLongitude(-175));
    EXPECT_FALSE(moved->ContainsLongitude(0));
}

TEST(CvGoogleMapTest, ScriptArgumentsAreJsonLiterals) {
    TMapFixture f;
    // The text contains a quote and a bracket that would close the call early if pasted in raw. It
    // must arrive in the script as one string, with its quotes escaped.
    f.map.SearchLocation("Paris\"); steal(\"");
    // The control takes count, colour, longitude, latitude; the page function takes longitude,
    // latitude, count, colour. The expected script below shows the reordering, with both the
    // backslash and the quote escaped.
    f.map.AddPointToCurrentMap(3, "blue\\\"", 1.5, -2.25);
    f.map.ResizeMap(300, 200);
    f.map.ZoomIn();
    ASSERT_EQ(f.browser.Scripts.size(), 4);
    EXPECT_EQ(f.browser.Scripts[0], R"(try { map.searchLocation("Paris\"); steal(\""); } catch (e) { })");
    EXPECT_EQ(f.browser.Scripts[1], R"(try { addPointToCurrentMap(1.5,-2.25,3,"blue\\\""); } catch (e) { })");
    EXPECT_EQ(f.browser.Scripts[2], "try { resizeMap(300,200); } catch (e) { }");
    EXPECT_EQ(f.map.FMapWidth, 300);
    // U+2028 is a line separator, which older JavaScript engines treat as a line end inside a
    // string literal, so it is written as an escape.
    EXPECT_EQ(TCvGoogleMap::ScriptString(QString(QChar(0x2028))), "\"\\u2028\"");
    // NaN has no JSON form; writing 0 keeps the script valid.
    EXPECT_EQ(TCvGoogleMap::ScriptNumber(std::nan("")), "0");
    EXPECT_FALSE(f.map.FScriptBusy);
}

TEST(CvGoogleMapTest, ScriptsBeforeAnyPageDoNothing) {
    TRecordingBrowser browser;
    // With no document loaded, script calls must be dropped without setting the busy flag. If the
    // flag stayed set here, no completion would arrive to clear it.
    browser.Loaded = false;
    TCvGoogleMap map(&browser);
    map.ClearMapMarkers();
    map.ZoomOut();
    EXPECT_TRUE(browser.Scripts.isEmpty());
    EXPECT_FALSE(map.FScriptBusy);
    // A null browser is accepted as well; reaching the end without a crash is the check.
    TCvGoogleMap noBrowser(nullptr);
    noBrowser.ClearMapMarkers();
}

TEST(CvGoogleMapTest, PointSetsPostFiveItemsPerPointThenShowTheSet) {
    TMapFixture f;
    f.map.NewPointSetGuid();
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(f.map.FPointSetGuid.size(), 38);
    TMapPt a;
    a.FLat = 48.5;
    a.FLon = 2.25;
    a.FCount = 4;
    a.FZoom = 11;
    TMapPt b;
    // Assign copies the position, count and zoom, then colour and count are changed to tell the
    // two points apart. The first point's colour is not set here, so the "red" expected below is
    // the default.
    b.Assign(a);
    b.FColor = "blue";
    b.FCount = 1;
    QString postedUrl, postedForm;
    // The poster is static and therefore shared by every map. It captures local variables by
    // reference, so it has to be reset before this test returns.
    TCvGoogleMap::SetFormPoster([&](const QString& url, const QString& form) {
        postedUrl = url;
        postedForm = form;
    });
    f.map.AddPointSet({&a, &b}, "Paris");
    TCvGoogleMap::SetFormPoster(nullptr);
    EXPECT_TRUE(postedUrl.contains("&cmd=addpointset&guid="));
    EXPECT_TRUE(postedUrl.endsWith("&count=2&loc=Paris"));
    ASSERT_TRUE(postedForm.startsWith("data="));
    // The form is "data=" plus an encoded comma text, hence mid(5). Each point gives latitude,
    // longitude, count, zoom and colour in that order, so two points make ten items.
    EXPECT_EQ(SplitCommaText(QUrl::fromPercentEncoding(postedForm.mid(5).toLatin1())),
              (QStringList{"48.5", "2.25", "4", "11", "red", "48.5", "2.25", "1", "11", "blue"}));
    ASSERT_EQ(f.browser.Navigations.size(), 1);
    EXPECT_TRUE(f.browser.Navigations[0].toString().contains("&cmd=viewpointset&loc=Paris&guid="));
}

#ifdef AMBRELIS_HAVE_WEBENGINE

namespace {

// Serves the map page (and a page of another origin) on 127.0.0.1 for the browser test.
class TMapPageServer : public QTcpServer {
public:
    // Port 0 lets the system choose a free port, which the tests read back with serverPort().
    // Every request gets the same page whatever its path, and the first line of each is kept in
    // Requests.
    explicit TMapPageServer(const QByteArray& page) : FPage(page) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QStringList Requests;

private:
    void Serve(QTcpSocket* socket) {
        QByteArray& buffer = FBuffers[socket];
        buffer += socket->readAll();
        // A request can arrive in several pieces, so the bytes are gathered per socket until the
        // blank line that ends the headers.
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        Requests << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(FPage.size()) + "\r\n\r\n" + FPage);
        // The socket closes after the written data has been sent. Removing the buffer entry ends
        // the life of the reference taken above, so this must stay the last step.
        socket->disconnectFromHost();
        FBuffers.remove(socket);
    }
    QByteArray FPage;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

// Each function the control may call appends a line to window.calls, so a test can read back what
// the page received and in what order. send() issues a command from the page itself, and
// sendFromFrame() from an iframe, either with inline content or loaded from src. The inline
// script's closing tag is written with a backslash so that the HTML parser does not end the outer
// script there.
const char* kMapPage = R"HTML(<html><body><script>
window.calls = [];
function zoomIn() { calls.push('zoomIn'); }
function zoomOut() { calls.push('zoomOut'); }
var map = { searchLocation: function (t) { calls.push('search:' + t); } };
function resizeMap(w, h) { calls.push('resize:' + w + 'x' + h); }
function clearMapMarkers() { calls.push('clear'); }
function addPointToCurrentMap(lon, lat, count, color) { calls.push('add:' + lon + ',' + lat + ',' + count + ',' + color); }
function send(cmd) { location.href = 'AMMAPUI://' + cmd + '/'; }
function sendFromFrame(src, cmd) {
  var f = document.createElement('iframe');
  if (src) { f.src = src; } else { f.srcdoc = '<script>location.href="ammapui://' + cmd + '/"<\/script>'; }
  document.body.appendChild(f);
}
window.onload = function () { send('cmd=mapinitialized'); };
</script></body></html>)HTML";

// Sends a command as soon as it loads. Were it obeyed, 77 would turn up in the recorded zooms.
const char* kOtherPage = R"HTML(<html><body><script>
location.href = 'ammapui://cmd=zoom,zoom=77/';
</script></body></html>)HTML";

// Runs the event loop until done() holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Each turn runs a short nested event loop of about 10 ms, so network, page and signal work
    // proceeds while waiting. The condition is tested once more after the loop, so success right
    // at the deadline still counts.
    while (!done() && elapsed.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The script result arrives through a callback, so the event loop must run until it does. The
// array is fetched as one JSON string, which allows a plain text comparison.
QString PageCalls(TWebMapBrowser& browser) {
    QString result;
    bool done = false;
    browser.page()->runJavaScript("JSON.stringify(window.calls)", [&](const QVariant& v) {
        result = v.toString();
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

void RunInPage(TWebMapBrowser& browser, const QString& script) {
    bool done = false;
    browser.page()->runJavaScript(script, [&](const QVariant&) { done = true; });
    WaitFor([&] { return done; });
}

} // namespace

TEST(CvGoogleMapTest, DrivesTheLocalMapPageThroughQtWebEngine) {
    // The tests run as root on CI, where Chromium's sandbox cannot start.
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    TMapPageServer server(kMapPage);
    TMapPageServer other(kOtherPage);
    ASSERT_TRUE(server.isListening());

    TWebMapBrowser browser;
    browser.resize(640, 480);
    TCvGoogleMap map(&browser);
    map.FServer = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    bool initialized = false;
    QList<int> zooms;
    TGPSBounds moved;
    map.OnMapInitialized = [&](TCvGoogleMap*) { initialized = true; };
    map.OnZoom = [&](TCvGoogleMap*, int z) { zooms << z; };
    map.OnMapMoved = [&](TCvGoogleMap*, TGPSBounds& b) { moved = b; };

    map.StartAtLatLon(4, 10.5, 20.25);
    ASSERT_TRUE(WaitFor([&] { return initialized; })) << "the map page never reported itself ready";
    ASSERT_FALSE(server.Requests.isEmpty());
    EXPECT_EQ(server.Requests.first(),
              "GET /cvweb/bin/cv.dll/ammapui?width=640&height=480&cmd=startatll&lon=10.5&lat=20.25&zoom=4 "
              "HTTP/1.1");

    // Commands in.
    RunInPage(browser, "send('cmd=zoom,zoom=12')");
    // Comparing the whole list also proves that no other zoom came in before this one.
    ASSERT_TRUE(WaitFor([&] { return zooms == QList<int>{12}; }));
    RunInPage(browser, "send('cmd=mapmoved,lonSW=170,latSW=-5,lonNE=-170,latNE=5,width=640,height=480')");
    ASSERT_TRUE(WaitFor([&] { return moved.FWest == 170; }));
    EXPECT_DOUBLE_EQ(moved.GetLonSpan(), 20);
    EXPECT_TRUE(moved.Contains(-179.5, 0));
    EXPECT_EQ(browser.CurrentUrl().port(), server.serverPort()); // the page stayed

    // Frames, same-origin or not, do not drive the program.
    RunInPage(browser, "sendFromFrame('', 'cmd=zoom,zoom=55')");
    RunInPage(browser,
              QStringLiteral("sendFromFrame('http://127.0.0.1:%1/frame', '')").arg(other.serverPort()));
    ASSERT_TRUE(WaitFor([&] { return !other.Requests.isEmpty(); }));
    RunInPage(browser, "send('cmd=zoom,zoom=13')");
    ASSERT_TRUE(WaitFor([&] { return zooms.size() == 2; }));
    EXPECT_EQ(zooms, (QList<int>{12, 13}));

    // Script calls out: the page receives exactly the texts given.
    const QString tricky = QStringLiteral("Paris\"); calls.push('owned'); (\"\u2028");
    map.SearchLocation(tricky);
    map.AddPointToCurrentMap(2, "gr'een\"", 1.5, -2.25);
    map.ResizeMap(320, 240);
    map.ClearMapMarkers();
    const QString calls = PageCalls(browser);
    const QString expected =
        QStringLiteral(R"(["search:%1","add:1.5,-2.25,2,gr'een\"","resize:320x240","clear"])")
            .arg(QString(tricky).replace("\"", "\\\""));
    EXPECT_EQ(calls, expected);

    // A page of another origin is not the map page.
    browser.Navigate(QUrl(QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(other.serverPort())));
    // The frame above already made one request to this server, so a second one shows that the new
    // page was asked for.
    ASSERT_TRUE(WaitFor([&] { return other.Requests.size() >= 2; }));
    WaitFor([&] { return browser.CurrentUrl().port() == other.serverPort(); });
    // A trivial script makes one more round trip through the page before the zooms are compared.
    RunInPage(browser, "1");
    EXPECT_EQ(zooms, (QList<int>{12, 13}));
}

#endif
