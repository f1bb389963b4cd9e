/*
 * Checks the values the map page reports and passes them to the matching callbacks, and sends
 * commands the other way as a name with compact JSON. Zooms and point indexes arrive as doubles,
 * so they must be finite, whole and in range before the cast to int; a value that fails, or an
 * unset callback, ends the call silently. Commands sent before the page is ready wait in FPending
 * until mapInitialized releases them.
 */
#include "controls/map/MapBridge.h"

#include <QJsonDocument>

#include <cmath>

bool ValidMapLatitude(double lat) {
    return std::isfinite(lat) && lat >= -90 && lat <= 90;
}

bool ValidMapLongitude(double lon) {
    return std::isfinite(lon) && lon >= -180 && lon <= 180;
}

bool ValidMapZoom(double zoom) {
    return std::isfinite(zoom) && zoom >= 0 && zoom <= kMapMaxZoom && zoom == std::floor(zoom);
}

void TMapBridge::Send(const QString& name, const QJsonObject& args) {
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    if (FReady) {
        Q_EMIT command(name, json);
    } else {
        FPending.emplace_back(name, json);
    }
}

void TMapBridge::PageLoading() {
    // Commands already waiting in FPending are kept and go to the new page.
    FReady = false;
}

void TMapBridge::markerSet(double zoom, double lon, double lat) {
    if (ValidMapZoom(zoom) && ValidMapLongitude(lon) && ValidMapLatitude(lat) && OnMarkerSet) {
        OnMarkerSet(int(zoom), lon, lat);
    }
}

void TMapBridge::zoomChanged(double zoom) {
    if (ValidMapZoom(zoom) && OnZoom) {
        OnZoom(int(zoom));
    }
}

void TMapBridge::mapMoved(double west, double north, double east, double south, double width, double height) {
    // West may lie east of east, since such a box crosses the 180-degree meridian; north below
    // south is refused.
    if (!ValidMapLongitude(west) || !ValidMapLongitude(east) || !ValidMapLatitude(north) ||
        !ValidMapLatitude(south) || north < south || !std::isfinite(width) || !std::isfinite(height) ||
        width < 0 || height < 0 || width > 100000 || height > 100000) {
        return;
    }
    TGPSBounds bounds = TGPSBounds::CreateWithBounds(west, north, east, south);
    bounds.SetViewInfo(width, height, 0, 0);
    if (OnMapMoved) {
        OnMapMoved(bounds);
    }
}

void TMapBridge::showPics(double pointIndex) {
    if (std::isfinite(pointIndex) && pointIndex >= 0 && pointIndex < PointCount &&
        pointIndex == std::floor(pointIndex) && OnShowPics) {
        OnShowPics(int(pointIndex));
    }
}

void TMapBridge::mapInitialized() {
    FReady = true;
    // The queue is moved out first, so a receiver that calls Send during the loop cannot change
    // the vector being walked.
    auto pending = std::move(FPending);
    FPending.clear();
    for (const auto& entry : pending) {
        Q_EMIT command(entry.first, entry.second);
    }
    if (OnMapInitialized) {
        OnMapInitialized();
    }
}
