#pragma once
// TWebMapBrowser: the map page's browser on the browser layer. The page is bundled (Leaflet);
// it reaches the program only through the bridge on a web channel. All map views share one
// persistent profile whose disk cache honours the tile server's cache headers, and whose
// requests carry the program's User-Agent. Requests to anything but the bundle and the tile
// server's origin are blocked. It lives as a child of its view and goes with it.
#include "controls/map/MapBrowser.h"

#include <QObject>

class TWebView;
class QWidget;

class TWebMapBrowser : public QObject, public TMapBrowser {
    Q_OBJECT
public:
    // A browser in a new view of the parent, or null when the browser layer cannot be opened.
    static TWebMapBrowser* Create(QWidget* parent, QString* error = nullptr);

    void LoadMapPage(TMapBridge* bridge, const QString& tileUrl) override;
    TWebView& View() const { return *FView; }
    QWidget* Widget() const;

    // "scheme://host:port" of a tile address template; empty when it is not https or a plain
    // http server on this computer.
    static QString TileOrigin(const QString& tileUrl);
    // The page's HTML for these tiles.
    static QString PageHtml(const QString& tileUrl);

private:
    explicit TWebMapBrowser(TWebView* view);
    TWebView* FView;
};
