#pragma once
// The map page: TCvGoogleMap drives the bundled map page in a browser through the bridge. The
// program keeps the point sets; the page gets markers by index, and a click on one comes back as
// that index, so a marker's pictures are found without comparing positions.
#include "Library/Utils/core/lists/LibList.h"

#include "controls/map/GPSBounds.h"
#include "controls/map/MapBridge.h"
#include "controls/map/MapGeocoder.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TMapBrowser;

class TMapPt {
public:
    TMapPt() = default;
    void Assign(const TMapPt& other);

    double FLat = 0;
    double FLon = 0;
    qint32 FCount = 0;
    TIdList FPicIds;
    QString FColor;
    qint32 FZoom = 0;
};

class TCvGoogleMap {
public:
    // Tiles from MapTileUrl and search through MapSearchUrl unless given.
    explicit TCvGoogleMap(TMapBrowser* browser);
    TCvGoogleMap(TMapBrowser* browser, const QString& tileUrl, const QString& searchUrl);
    ~TCvGoogleMap();
    TCvGoogleMap(const TCvGoogleMap&) = delete;
    TCvGoogleMap& operator=(const TCvGoogleMap&) = delete;

    // A marker there that the user moves by clicking (the pickers).
    void StartWithMarker(int zoom, double lon, double lat);
    // The map there, without a marker.
    void StartAtLatLon(int zoom, double lon, double lat);
    void NewPointSetGuid();
    // The points as the page's markers (index = position in the list), the view fitted to them.
    void AddPointSet(const std::vector<const TMapPt*>& points, const QString& loc);
    void ViewPointSet(const QString& loc);

    void ZoomIn();
    void ZoomOut();
    // Looks the text up; a place found centres the map, sets the marker and reports it as set.
    bool SearchLocation(const QString& text);
    bool CanSearch() const { return FGeocoder.Enabled(); }
    void ResizeMap(int width, int height);
    void ClearMapMarkers();
    void AddPointToCurrentMap(int count, const QString& color, double lon, double lat);

    TMapBridge& Bridge() { return *FBridge; }

    TMapBrowser* FBrowser;
    QString FTileUrl;
    int FMapWidth = 640;
    int FMapHeight = 480;
    QString FPointSetGuid;
    int FZoom = 3;
    TGPSBounds FBounds;

    std::function<void(TCvGoogleMap* sender, int zoom, double lon, double lat)> OnMarkerSet;
    std::function<void(TCvGoogleMap* sender, int zoom)> OnZoom;
    std::function<void(TCvGoogleMap* sender, int pointIndex)> OnShowPics;
    std::function<void(TCvGoogleMap* sender, TGPSBounds& bounds)> OnMapMoved;
    std::function<void(TCvGoogleMap* sender)> OnMapInitialized;

private:
    void Load();
    std::unique_ptr<TMapBridge> FBridge;
    TMapGeocoder FGeocoder;
    bool FLoaded = false;
};
