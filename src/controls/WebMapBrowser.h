#pragma once
// TWebMapBrowser: the map page's browser on Qt WebEngine. The page is bundled (Leaflet); it
// reaches the program only through the bridge on a web channel. All map views share one
// persistent profile whose disk cache honours the tile server's cache headers, and whose
// requests carry the program's User-Agent. Requests to anything but the bundle and the tile
// server's origin are blocked.
#include "controls/MapBrowser.h"

#include <QWebEngineView>

class QWebChannel;

class TWebMapBrowser : public QWebEngineView, public TMapBrowser {
    Q_OBJECT
public:
    explicit TWebMapBrowser(QWidget* parent = nullptr);

    void LoadMapPage(TMapBridge* bridge, const QString& tileUrl) override;

    // "scheme://host:port" of a tile address template; empty when it is not https or a plain
    // http server on this computer.
    static QString TileOrigin(const QString& tileUrl);
    // The page's HTML for these tiles.
    static QString PageHtml(const QString& tileUrl);

private:
    QWebChannel* FChannel = nullptr;
};
