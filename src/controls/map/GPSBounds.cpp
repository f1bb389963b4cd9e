/*
 * Holds a rectangle in degrees whose longitudes may run across the 180 degree line, and works out
 * its spans, its diagonal and whether a coordinate lies inside.
 */
#include "controls/map/GPSBounds.h"

#include <cmath>

// From 170 to -170 the span is 360 - 340 = 20; equal edges mean the full 360.
double LongitudeSpan(double west, double east) {
    return west < east ? east - west : 360 - (west - east);
}

double LatitudeSpan(double north, double south) {
    if (north > south) {
        return north - south;
    }
    if (north >= 0 && south >= 0) {
        return 180 + south - north;
    }
    if (north < 0 && south >= 0) {
        return 90 + north + south;
    }
    return 90 + south - north;
}

TGPSBounds TGPSBounds::CreateWithBounds(double west, double north, double east, double south) {
    TGPSBounds bounds;
    bounds.SetBounds(west, north, east, south);
    return bounds;
}

void TGPSBounds::SetBounds(double west, double north, double east, double south) {
    FWest = west;
    FNorth = north;
    FEast = east;
    FSouth = south;
    FDiagonal = 0;
}

void TGPSBounds::SetViewInfo(double width, double height, double centerX, double centerY) {
    FViewWidth = width;
    FViewHeight = height;
    FViewCenterX = centerX;
    FViewCenterY = centerY;
}

double TGPSBounds::GetDiagonal() {
    // Zero means not yet computed; SetBounds restores it, so edges changed another way would leave
    // an old diagonal.
    if (FDiagonal == 0) {
        FDiagonal = std::sqrt(GetLonSpan() * GetLonSpan() + GetLatSpan() * GetLatSpan());
    }
    return FDiagonal;
}

bool TGPSBounds::ContainsLatitude(double lat) const {
    return FSouth <= lat && lat <= FNorth;
}

bool TGPSBounds::ContainsLongitude(double lon) const {
    if (FWest < FEast) {
        return FWest <= lon && lon <= FEast;
    }
    if (FWest >= 0 && 0 > FEast) {
        return (FWest <= lon && lon <= 180) || (-180 <= lon && lon <= FEast);
    }
    // Both edges have the same sign here: from 50 round to 10, 60 and 5 are inside, 30 is not.
    return lon >= FWest || lon <= FEast;
}
