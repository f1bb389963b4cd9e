#pragma once
// TMapBrowser: what the map driver needs of a web browser: show the bundled map page, wired to
// the bridge, with tiles from the given address template (none when it is empty).
#include <QString>

class TMapBridge;

class TMapBrowser {
public:
    virtual ~TMapBrowser() = default;
    virtual void LoadMapPage(TMapBridge* bridge, const QString& tileUrl) = 0;
};
