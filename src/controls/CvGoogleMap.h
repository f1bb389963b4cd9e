#pragma once
// The map page: TCvGoogleMap drives a web page of the online service in a browser. It loads the
// page with commands in the query, posts point sets, calls the page's script functions, and takes
// the page's commands, sent back as navigations to "AMMAPUI://" addresses. TMapPt is one point of
// a point set. Commands are taken only from the main frame of the map page's own origin, and
// every value put into a script is a JSON literal.
#include "Library/Utils/core/LibList.h"

#include "controls/GPSBounds.h"

#include <QString>
#include <QUrl>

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
    explicit TCvGoogleMap(TMapBrowser* browser);
    ~TCvGoogleMap();
    TCvGoogleMap(const TCvGoogleMap&) = delete;
    TCvGoogleMap& operator=(const TCvGoogleMap&) = delete;

    QString GetBaseUrl() const;
    void CallServer(const QString& url);
    void StartWithMarker(int zoom, double lon, double lat);
    void StartAtLatLon(int zoom, double lon, double lat);
    void NewPointSetGuid();
    void AddPointSet(const std::vector<const TMapPt*>& points, const QString& loc);
    void ViewPointSet(const QString& loc);

    void ZoomIn();
    void ZoomOut();
    void SearchLocation(const QString& text);
    void ResizeMap(int width, int height);
    void ClearMapMarkers();
    void AddPointToCurrentMap(int count, const QString& color, double lon, double lat);

    void CallScript(const QString& script);
    void CallScriptNoWait(const QString& script);
    void WaitForScript();

    // The browser's navigation report; cancels and interprets the page's commands.
    void wbBeforeNavigate2(const QString& url, bool isMainFrame, bool& cancel);
    void InterpretCommand(const QString& command);

    // Whether a command comes from the map page itself: the main frame, showing a page of the
    // map service's own scheme, host and port.
    bool IsFromMapPage(bool isMainFrame) const;

    // The items of an add-point-set post (five per point).
    static QStringList PointSetItems(const std::vector<const TMapPt*>& points);
    // A text as a script string literal (JSON).
    static QString ScriptString(const QString& text);
    // A number for a script or address: "." as decimal separator; not-a-number as 0.
    static QString ScriptNumber(double value);

    // Posts a form ("name=value&...", values URL-encoded) and waits; the reply is not used.
    // THttpRequest by default; tests replace it.
    using TFormPoster = std::function<void(const QString& url, const QString& formText)>;
    static void SetFormPoster(TFormPoster poster);

    TMapBrowser* FBrowser;
    // Host (and optional ":port") of the map service.
    QString FServer = QStringLiteral("localhost");
    // Plain HTTP only for a service on this computer; anything else is reached over TLS.
    bool UseHttps() const;
    int FMapWidth = 640;
    int FMapHeight = 480;
    QString FPointSetGuid;
    bool FScriptBusy = false;
    TGPSBounds FBounds;

    std::function<void(TCvGoogleMap* sender, int zoom, double lon, double lat)> OnMarkerSet;
    std::function<void(TCvGoogleMap* sender, int zoom)> OnZoom;
    std::function<void(TCvGoogleMap* sender, double lon, double lat)> OnShowPics;
    std::function<void(TCvGoogleMap* sender, TGPSBounds& bounds)> OnMapMoved;
    std::function<void(TCvGoogleMap* sender)> OnMapInitialized;

private:
    void RunScript(const QString& script, bool wait, const char* prefix);
};
