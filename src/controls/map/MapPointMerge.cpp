/*
 * Groups positions into markers through a hash of grid cells. Merge keeps the lowest marker index
 * within FDistance, or appends a marker whose index is its place in FLats and FLons. A marker
 * stays at the position that created it and does not move when others join, so the result depends
 * on the order of calls.
 */
#include "controls/map/MapPointMerge.h"

#include <cmath>
#include <limits>

double MapMergingDistance(double diagonal) {
    if (diagonal >= 100)
        return 1.0;
    if (diagonal >= 50)
        return 0.5;
    if (diagonal >= 20)
        return 0.25;
    if (diagonal >= 8)
        return 0.1;
    if (diagonal >= 5)
        return 0.01;
    if (diagonal >= 3)
        return 0.005;
    if (diagonal >= 1.5)
        return 0.0001;
    if (diagonal >= 1)
        return 0.00005;
    if (diagonal >= 0.5)
        return 0.00001;
    return 0.00005;
}

// Cell divides by the distance, so zero, negative and NaN values are replaced by a tiny positive
// one.
TMapPointMerger::TMapPointMerger(double distance) : FDistance(distance > 0 ? distance : 1e-9) {}

qint64 TMapPointMerger::Cell(double degrees) const {
    // A plain cast would round towards zero: at distance 1, -0.5 belongs in cell -1 and 0.5 in
    // cell 0.
    return qint64(std::floor(degrees / FDistance));
}

int TMapPointMerger::Merge(double lat, double lon) {
    const qint64 row = Cell(lat);
    const qint64 col = Cell(lon);
    int best = std::numeric_limits<int>::max();
    for (qint64 r = row - 1; r <= row + 1; ++r) {
        for (qint64 c = col - 1; c <= col + 1; ++c) {
            const auto it = FCells.constFind(CellKey(r, c));
            if (it == FCells.constEnd()) {
                continue;
            }
            // Each cell lists its markers in the order they were made.
            for (int index : *it) {
                // Indexes rise within a cell, so no later entry could beat best.
                if (index >= best) {
                    break;
                }
                const double dLat = FLats[std::size_t(index)] - lat;
                const double dLon = FLons[std::size_t(index)] - lon;
                if (std::sqrt(dLat * dLat + dLon * dLon) <= FDistance) {
                    best = index;
                    break;
                }
            }
        }
    }
    if (best != std::numeric_limits<int>::max()) {
        return best;
    }
    const int index = Count();
    FLats.push_back(lat);
    FLons.push_back(lon);
    FCells[CellKey(row, col)].push_back(index);
    return index;
}
