/*
 * Turns calls on the map into named messages with JSON arguments, which go to the page through
 * FBridge. The page is loaded by the first call that positions the map or shows a point set;
 * zooming, resizing and single markers do not load it. Events come back through the bridge's
 * callbacks, which update FZoom and FBounds before the owner's handlers run. Marker indexes come
 * from the bridge's PointCount, so clearing and adding must go through this class to stay in step.
 */
#include "controls/map/CvGoogleMap.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibGuid.h"

#include "controls/map/MapBrowser.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

int ClampZoom(int zoom) {
    return std::clamp(zoom, 0, kMapMaxZoom);
}

// Not-a-number is 0: a JSON document cannot carry it.
double Finite(double value) {
    return std::isfinite(value) ? value : 0;
}

// Limits what goes to the page: a zoom of -2 is sent as 0, and an infinite coordinate as 0.
QJsonObject Position(int zoom, double lon, double lat) {
    return QJsonObject{{QStringLiteral("zoom"), ClampZoom(zoom)},
                       {QStringLiteral("lon"), Finite(lon)},
                       {QStringLiteral("lat"), Finite(lat)}};
}

} // namespace

// Copies field by field, so a field added to TMapPt must be added here as well.
void TMapPt::Assign(const TMapPt& other) {
    PlainGuard("MapPt.Assign: ", [&] {
        FLat = other.FLat;
        FLon = other.FLon;
        FCount = other.FCount;
        FColor = other.FColor;
        FZoom = other.FZoom;
        FPicIds.Assign(other.FPicIds);
    });
}

TCvGoogleMap::TCvGoogleMap(TMapBrowser* browser) : TCvGoogleMap(browser, MapTileUrl(), MapSearchUrl()) {}

TCvGoogleMap::TCvGoogleMap(TMapBrowser* browser, const QString& tileUrl, const QString& searchUrl)
    : FBrowser(browser), FTileUrl(tileUrl), FBridge(std::make_unique<TMapBridge>()), FGeocoder(searchUrl) {
    // The callbacks capture this, which holds because the map can be neither copied nor moved.
    // They test the owner's handler at each event, so it may be set or changed after construction.
    FBridge->OnMarkerSet = [this](int zoom, double lon, double lat) {
        FZoom = zoom;
        if (OnMarkerSet) {
            OnMarkerSet(this, zoom, lon, lat);
        }
    };
    FBridge->OnZoom = [this](int zoom) {
        FZoom = zoom;
        if (OnZoom) {
            OnZoom(this, zoom);
        }
    };
    FBridge->OnMapMoved = [this](TGPSBounds& bounds) {
        // Copied before the handler gets the reference, so a handler that alters bounds does not
        // alter FBounds.
        FBounds = bounds;
        if (OnMapMoved) {
            OnMapMoved(this, bounds);
        }
    };
    FBridge->OnShowPics = [this](int index) {
        if (OnShowPics) {
            OnShowPics(this, index);
        }
    };
    FBridge->OnMapInitialized = [this] {
        if (OnMapInitialized) {
            OnMapInitialized(this);
        }
    };
}

TCvGoogleMap::~TCvGoogleMap() = default;

void TCvGoogleMap::Load() {
    if (!FLoaded && FBrowser) {
        // Set before the page is requested, so a call arriving during the load does not start a
        // second one. Without a browser it stays false, and a later call tries again.
        FLoaded = true;
        FBridge->PageLoading();
        FBrowser->LoadMapPage(FBridge.get(), FTileUrl);
    }
}

void TCvGoogleMap::StartWithMarker(int zoom, double lon, double lat) {
    Load();
    FZoom = ClampZoom(zoom);
    FBridge->Send(QStringLiteral("startWithMarker"), Position(zoom, lon, lat));
}

void TCvGoogleMap::StartAtLatLon(int zoom, double lon, double lat) {
    Load();
    FZoom = ClampZoom(zoom);
    FBridge->Send(QStringLiteral("startAt"), Position(zoom, lon, lat));
}

void TCvGoogleMap::NewPointSetGuid() {
    FPointSetGuid = NewGuidString();
}

void TCvGoogleMap::AddPointSet(const std::vector<const TMapPt*>& points, const QString& loc) {
    Load();
    // Clearing first restarts the numbering, which makes index equal list position: three points
    // get 0, 1 and 2 each time. The list must hold no null pointers; it is not kept.
    ClearMapMarkers();
    for (const TMapPt* point : points) {
        AddPointToCurrentMap(point->FCount, point->FColor, point->FLon, point->FLat);
    }
    ViewPointSet(loc);
}

void TCvGoogleMap::ViewPointSet(const QString& loc) {
    Q_UNUSED(loc);
    Load();
    FBridge->Send(QStringLiteral("fitMarkers"));
}

void TCvGoogleMap::ZoomIn() {
    FBridge->Send(QStringLiteral("zoomIn"));
}

void TCvGoogleMap::ZoomOut() {
    FBridge->Send(QStringLiteral("zoomOut"));
}

bool TCvGoogleMap::SearchLocation(const QString& text) {
    const std::optional<QPointF> place = FGeocoder.Find(text);
    if (!place) {
        return false;
    }
    // Zooms in to at least 12 but never out: from 3 it goes to 12, from 15 it stays at 15.
    const int zoom = std::max(FZoom, 12);
    StartWithMarker(zoom, place->x(), place->y());
    // StartWithMarker only tells the page, so the new position is reported here as a click on the
    // map would be. x is the longitude, y the latitude.
    FBridge->markerSet(zoom, place->x(), place->y());
    return true;
}

void TCvGoogleMap::ResizeMap(int width, int height) {
    FMapWidth = width;
    FMapHeight = height;
    FBridge->Send(QStringLiteral("resize"));
}

void TCvGoogleMap::ClearMapMarkers() {
    FBridge->PointCount = 0;
    FBridge->Send(QStringLiteral("clearMarkers"));
}

// A colour other than exactly "blue", the empty one included, becomes red.
void TCvGoogleMap::AddPointToCurrentMap(int count, const QString& color, double lon, double lat) {
    const int index = FBridge->PointCount++;
    FBridge->Send(
        QStringLiteral("addMarker"),
        QJsonObject{{QStringLiteral("index"), index},
                    {QStringLiteral("count"), count},
                    {QStringLiteral("color"),
                     color == QLatin1String("blue") ? QStringLiteral("blue") : QStringLiteral("red")},
                    {QStringLiteral("lon"), Finite(lon)},
                    {QStringLiteral("lat"), Finite(lat)}});
}
