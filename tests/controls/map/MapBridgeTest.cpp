/*
 * Exercises the two places where outside data enters the map code. TMapBridge takes calls from the
 * page, drops those with values out of range and passes the others to its callbacks; in the other
 * direction it holds commands until the page reports ready. The geocoder turns a web reply into a
 * point after checking it, and limits how often it asks. Its fetcher and clock are replaced, so
 * nothing here needs a network or real waiting.
 */
#include "controls/map/MapBridge.h"
#include "controls/map/MapGeocoder.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(MapBridgeTest, OutOfRangeCallsChangeNothing) {
    TMapBridge bridge;
    int markers = 0, zooms = 0, moves = 0, shows = 0;
    bridge.OnMarkerSet = [&](int, double, double) { ++markers; };
    bridge.OnZoom = [&](int) { ++zooms; };
    bridge.OnMapMoved = [&](TGPSBounds&) { ++moves; };
    bridge.OnShowPics = [&](int) { ++shows; };
    // Makes 0 and 1 the valid indexes, so 2.0 below is refused and 1 accepted.
    bridge.PointCount = 2;

    // Each row spoils one value of an otherwise valid call. The page's numbers arrive as doubles,
    // so a fractional zoom, NaN and infinity have to be refused as well.
    const struct {
        double zoom, lon, lat;
    } badMarkers[] = {{5, 181, 0}, {5, 0, -90.5}, {20, 0, 0},  {-1, 0, 0},
                      {5.5, 0, 0}, {5, kNaN, 0},  {5, 0, kInf}};
    for (const auto& m : badMarkers) {
        bridge.markerSet(m.zoom, m.lon, m.lat);
    }
    for (double zoom : {-1.0, 19.5, 20.0, kNaN}) {
        bridge.zoomChanged(zoom);
    }
    bridge.mapMoved(-181, 10, 10, -10, 100, 100);
    bridge.mapMoved(-10, 91, 10, -10, 100, 100);
    bridge.mapMoved(-10, -10, 10, 10, 100, 100); // north below south
    bridge.mapMoved(-10, 10, 10, -10, kNaN, 100);
    for (double index : {-1.0, 2.0, 0.5, kNaN}) {
        bridge.showPics(index);
    }
    EXPECT_EQ(markers + zooms + moves + shows, 0);

    // The limits themselves are valid: zoom 0 and 19, longitude -180, latitude 90. A box from 170
    // to -170 crosses the date line, so west may exceed east although north may not lie below
    // south.
    bridge.markerSet(19, -180, 90);
    bridge.zoomChanged(0);
    bridge.mapMoved(170, 5, -170, -5, 640, 480);
    bridge.showPics(1);
    EXPECT_EQ(markers + zooms + moves + shows, 4);
}

TEST(MapBridgeTest, CommandsWaitForThePage) {
    TMapBridge bridge;
    QStringList sent;
    QObject::connect(&bridge, &TMapBridge::command,
                     [&](const QString& name, const QString& json) { sent << name + json; });
    bridge.Send("startAt", QJsonObject{{"zoom", 3}});
    EXPECT_TRUE(sent.isEmpty());
    // Releases the held command first, so startAt still comes before the later zoomIn. A command
    // without arguments is sent with an empty object.
    bridge.mapInitialized();
    bridge.Send("zoomIn");
    EXPECT_EQ(sent, (QStringList{R"(startAt{"zoom":3})", "zoomIn{}"}));
}

TEST(MapBridgeTest, GeocoderRepliesAreCheckedBeforeUse) {
    // Coordinates may be strings or numbers, but the reply must be an array and the values within
    // range. 1e999 is a well-formed number that is too large for a double.
    const struct {
        const char* reply;
        bool found;
    } table[] = {
        {R"([{"lat":"59.91","lon":"10.75"}])", true},
        {R"([{"lat":59.91,"lon":10.75}])", true},
        {R"([])", false},
        {R"({"lat":"1","lon":"2"})", false},
        {R"([{"lat":"95","lon":"10"}])", false},
        {R"([{"lat":"10","lon":"-200"}])", false},
        {R"([{"lat":"ten","lon":"10"}])", false},
        {R"([{"lat":"1e999","lon":"10"}])", false},
        {"not json", false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(ParseGeocoderReply(row.reply).has_value(), row.found) << row.reply;
    }
    EXPECT_FALSE(ParseGeocoderReply(QByteArray(kGeocoderReplyLimit + 1, ' ')).has_value());
    const auto place = ParseGeocoderReply(R"([{"lat":"59.91","lon":"10.75"}])");
    // x is the longitude and y the latitude, the reverse of their order in the reply.
    EXPECT_DOUBLE_EQ(place->x(), 10.75);
    EXPECT_DOUBLE_EQ(place->y(), 59.91);
}

TEST(MapBridgeTest, GeocoderAsksOnceAPlaceAndAtMostOnceASecond) {
    QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    QList<QUrl> asked;
    TMapGeocoder::SetFetcher([&](const QUrl& url) -> std::optional<QByteArray> {
        asked << url;
        return QByteArray(R"([{"lat":"1","lon":"2"}])");
    });
    TMapGeocoder::SetClock([&] { return now; });
    TMapGeocoder geocoder("https://geo.example/search?q=");
    EXPECT_TRUE(geocoder.Find("Oslo & more"));
    EXPECT_TRUE(geocoder.Find(" Oslo & more ")); // answered from the run's cache
    // A request within the same second is refused, not delayed; moving the clock on by one second
    // is enough to let it through.
    EXPECT_FALSE(geocoder.Find("Bergen"));       // too soon after the last request
    now = now.addSecs(1);
    EXPECT_TRUE(geocoder.Find("Bergen"));
    ASSERT_EQ(asked.size(), 2);
    // The ampersand must be encoded, or it would end the q parameter and the search would be for
    // Oslo alone.
    EXPECT_EQ(asked[0].toString(QUrl::FullyEncoded), "https://geo.example/search?q=Oslo%20%26%20more");
    EXPECT_FALSE(TMapGeocoder("").Find("Oslo"));                        // no service: no search
    EXPECT_FALSE(TMapGeocoder("http://geo.example/?q=").Find("Paris")); // plain http away from here
    // The fetcher and the clock are shared by all geocoders and refer to locals of this test, so
    // they must be reset before it returns.
    TMapGeocoder::SetFetcher(nullptr);
    TMapGeocoder::SetClock(nullptr);
}
