/*
 * Checks the arithmetic of a map box whose edges may wrap: spans first, then containment built on
 * the same rules, then the cached diagonal. Edges are passed as west, north, east, south.
 */
#include "controls/map/GPSBounds.h"

#include <gtest/gtest.h>

TEST(GPSBoundsTest, SpansWrapAcrossTheMeridianAndThePoles) {
    struct TCase {
        double A, B, Lon, Lat;
    };
    // A negative difference gets 360 added: from 170 to -170 is -340, so 20. Equal edges mean the
    // whole circle, not an empty span.
    const TCase cases[] = {
        {-10, 20, 30, 0},
        {170, -170, 20, 0},
        {50, 50, 360, 0},
        {-170, 170, 340, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(LongitudeSpan(c.A, c.B), c.Lon) << c.A << " " << c.B;
    }
    EXPECT_DOUBLE_EQ(LatitudeSpan(20, 10), 10);
    EXPECT_DOUBLE_EQ(LatitudeSpan(10, 20), 190);
    EXPECT_DOUBLE_EQ(LatitudeSpan(-20, 10), 80);
    EXPECT_DOUBLE_EQ(LatitudeSpan(-20, -10), 100);
}

TEST(GPSBoundsTest, ContainmentAcrossTheMeridian) {
    struct TCase {
        double West, East, Lon;
        bool Inside;
    };
    // When west is greater than east, a longitude is inside if it lies beyond either edge: -10 to
    // -20 leaves out just the gap around -15. Edges count as inside, and 180 and -180 are both in
    // the crossing box.
    const TCase cases[] = {
        {170, -170, 175, true},  {170, -170, -175, true}, {170, -170, 0, false}, {170, -170, 180, true},
        {170, -170, -180, true}, {170, -170, 169, false}, {-10, 10, 0, true},    {-10, 10, 11, false},
        {-10, -20, -15, false},  {-10, -20, -5, true},    {-10, -20, -25, true}, {0, 0, 123, true},
    };
    for (const TCase& c : cases) {
        const TGPSBounds box = TGPSBounds::CreateWithBounds(c.West, 10, c.East, -10);
        EXPECT_EQ(box.ContainsLongitude(c.Lon), c.Inside) << c.West << ".." << c.East << " at " << c.Lon;
    }
    const TGPSBounds crossing = TGPSBounds::CreateWithBounds(170, 10, -170, -10);
    EXPECT_DOUBLE_EQ(crossing.GetLonSpan(), 20);
    EXPECT_TRUE(crossing.Contains(-175, 5));
    EXPECT_FALSE(crossing.Contains(-175, 11));
    // The point holds longitude in x and latitude in y; -10 is the southern edge itself.
    EXPECT_TRUE(crossing.ContainsPoint(QPointF(175, -10)));
}

TEST(GPSBoundsTest, NewBoxHoldsEveryLongitudeButOnlyLatitudeZero) {
    TGPSBounds box;
    EXPECT_TRUE(box.ContainsLongitude(-123.4));
    EXPECT_TRUE(box.ContainsLatitude(0));
    EXPECT_FALSE(box.ContainsLatitude(0.1));
}

// Sides of 3 and 4 give 5, and 6 and 8 give 10. A stored 0 means the diagonal has yet to be
// computed.
TEST(GPSBoundsTest, DiagonalIsCachedUntilTheBoxChanges) {
    TGPSBounds box = TGPSBounds::CreateWithBounds(0, 4, 3, 0);
    EXPECT_DOUBLE_EQ(box.GetDiagonal(), 5);
    box.SetBounds(0, 8, 6, 0);
    EXPECT_DOUBLE_EQ(box.FDiagonal, 0);
    EXPECT_DOUBLE_EQ(box.GetDiagonal(), 10);
}
