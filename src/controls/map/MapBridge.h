#pragma once
// TMapBridge: the one object the map page reaches through the web channel. Its slots are the
// page's only way into the program; every value is range-checked before it goes further, since
// a marker's position ends up in pictures and files. Calls into the page are the command signal
// with a JSON argument, held back until the page reports itself ready.
#include "controls/map/GPSBounds.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

inline constexpr int kMapMaxZoom = 19;

bool ValidMapLatitude(double lat);
bool ValidMapLongitude(double lon);
bool ValidMapZoom(double zoom);

class TMapBridge : public QObject {
    Q_OBJECT
public:
    explicit TMapBridge(QObject* parent = nullptr) : QObject(parent) {}

    // Sends now when the page is ready, else when it becomes ready (in order).
    void Send(const QString& name, const QJsonObject& args = {});
    bool IsPageReady() const { return FReady; }
    // A new page is loading: commands wait again.
    void PageLoading();

    std::function<void(int zoom, double lon, double lat)> OnMarkerSet;
    std::function<void(int zoom)> OnZoom;
    std::function<void(TGPSBounds& bounds)> OnMapMoved;
    std::function<void(int pointIndex)> OnShowPics;
    std::function<void()> OnMapInitialized;
    // How many markers the page was given; showPics outside that is refused.
    int PointCount = 0;

public Q_SLOTS:
    void markerSet(double zoom, double lon, double lat);
    void zoomChanged(double zoom);
    void mapMoved(double west, double north, double east, double south, double width, double height);
    void showPics(double pointIndex);
    void mapInitialized();

Q_SIGNALS:
    void command(const QString& name, const QString& json);

private:
    bool FReady = false;
    std::vector<std::pair<QString, QString>> FPending;
};
