#pragma once
// Merging nearby positions into map markers. A position joins the first marker (in the order
// the markers were made) whose position lies within the merging distance, else it makes a new
// marker. Markers are indexed in a grid of cells one distance wide, so only the 3x3 cells around
// a position are searched; the first marker within reach still wins, as in a linear search.
#include <QHash>

#include <vector>

// The merging distance for a visible extent with this diagonal, in degrees.
double MapMergingDistance(double diagonal);

class TMapPointMerger {
public:
    explicit TMapPointMerger(double distance);

    // The index of the marker the position joins; a new marker's index is the count before.
    int Merge(double lat, double lon);
    int Count() const { return int(FLats.size()); }

private:
    qint64 CellKey(qint64 row, qint64 col) const { return (row << 32) ^ (col & 0xffffffff); }
    qint64 Cell(double degrees) const;

    double FDistance;
    std::vector<double> FLats;
    std::vector<double> FLons;
    QHash<qint64, std::vector<int>> FCells;
};
