/*
 * Checks how nearby pictures are gathered into map markers. MapMergingDistance turns the diagonal
 * of the view into a reach in degrees, and TMapPointMerger, built with that reach, returns for
 * each picture the index of the marker it joins or starts. Results depend on the order of the
 * Merge calls.
 */
#include "controls/map/MapPointMerge.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>

TEST(MapPointMergeTest, MergingDistanceFollowsTheDiagonal) {
    // Pairs of rows straddle each threshold, which belongs to the upper step: 100 gives 1.0 and
    // 99.9 gives 0.5. Below 0.5 the distance rises again, from 0.00001 to 0.00005.
    const struct {
        double diagonal, distance;
    } table[] = {{360, 1.0},   {100, 1.0},      {99.9, 0.5},    {50, 0.5},       {49, 0.25},
                 {20, 0.25},   {19.9, 0.1},     {8, 0.1},       {7.9, 0.01},     {5, 0.01},
                 {4.9, 0.005}, {3, 0.005},      {2.9, 0.0001},  {1.5, 0.0001},   {1.49, 0.00005},
                 {1, 0.00005}, {0.99, 0.00001}, {0.5, 0.00001}, {0.49, 0.00005}, {0, 0.00005}};
    for (const auto& row : table) {
        EXPECT_DOUBLE_EQ(MapMergingDistance(row.diagonal), row.distance) << row.diagonal;
    }
}

TEST(MapPointMergeTest, TwoPicturesPointThreeApartMergeOnlyAtHalfADegree) {
    // A diagonal of 60 gives a reach of 0.5, which covers the 0.3 between the pictures; 30 gives
    // 0.25, which does not.
    const struct {
        double diagonal;
        int markers;
    } table[] = {{60, 1}, {30, 2}};
    for (const auto& row : table) {
        TMapPointMerger merger(MapMergingDistance(row.diagonal));
        merger.Merge(10, 20);
        merger.Merge(10.3, 20);
        EXPECT_EQ(merger.Count(), row.markers) << row.diagonal;
    }
}

// The grid must give exactly the markers of the plain first-fit rule over the list.
TEST(MapPointMergeTest, GridGivesTheSameMarkersAsTheLinearRule) {
    // The fixed seed repeats the same positions in each run, so a failure can be reproduced.
    QRandomGenerator random(7);
    for (double distance : {1.0, 0.25, 0.01, 0.00005}) {
        std::vector<std::pair<double, double>> markers;
        TMapPointMerger merger(distance);
        for (int i = 0; i < 3000; ++i) {
            // Clustered positions so that many fall within reach of several markers.
            const double lat = 45 + random.bounded(40.0 * distance) - 20 * distance;
            const double lon = -120 + random.bounded(40.0 * distance) - 20 * distance;
            int linear = -1;
            for (std::size_t m = 0; m < markers.size(); ++m) {
                const double dLat = markers[m].first - lat;
                const double dLon = markers[m].second - lon;
                // The first marker in reach wins, even if a later one is nearer, and a distance
                // equal to the reach still counts. A marker stays where its first picture was.
                if (std::sqrt(dLat * dLat + dLon * dLon) <= distance) {
                    linear = int(m);
                    break;
                }
            }
            if (linear < 0) {
                linear = int(markers.size());
                markers.emplace_back(lat, lon);
            }
            // Compared after each picture, because one wrong choice would change the markers that
            // later pictures meet.
            ASSERT_EQ(merger.Merge(lat, lon), linear) << "distance " << distance << " picture " << i;
        }
        EXPECT_EQ(merger.Count(), int(markers.size()));
    }
}
