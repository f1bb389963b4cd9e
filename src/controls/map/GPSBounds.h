#pragma once
// TGPSBounds: a latitude/longitude box with the map view's size, and the span and containment
// rules across the 180-degree meridian. A box whose west edge is at or east of its east edge
// crosses that meridian.
#include <QPointF>

// East minus west; a box that crosses the meridian (or has equal edges) wraps round: 360 - (west - east).
double LongitudeSpan(double west, double east);
// North minus south; an inverted box counts round the pole as the map reports it.
double LatitudeSpan(double north, double south);

class TGPSBounds {
public:
    TGPSBounds() = default;
    static TGPSBounds CreateWithBounds(double west, double north, double east, double south);

    void SetBounds(double west, double north, double east, double south);
    void SetViewInfo(double width, double height, double centerX, double centerY);

    double GetLatSpan() const { return LatitudeSpan(FNorth, FSouth); }
    double GetLonSpan() const { return LongitudeSpan(FWest, FEast); }
    double GetDiagonal();

    bool ContainsLatitude(double lat) const;
    bool ContainsLongitude(double lon) const;
    bool Contains(double lon, double lat) const { return ContainsLongitude(lon) && ContainsLatitude(lat); }
    // A point as (longitude, latitude).
    bool ContainsPoint(const QPointF& point) const { return Contains(point.x(), point.y()); }

    double FWest = 0;
    double FNorth = 0;
    double FEast = 0;
    double FSouth = 0;
    double FDiagonal = 0;
    double FViewWidth = 0;
    double FViewHeight = 0;
    double FViewCenterX = 0;
    double FViewCenterY = 0;
};
