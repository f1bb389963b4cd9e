/*
 * Tests a star rating control by pressing the mouse at chosen x positions and reading the rating
 * afterwards. The hit areas are fixed ranges of x with dead gaps between them, independent of
 * where the stars are drawn. Other tests cover margins, ratings beyond the five stars and the
 * disabled state.
 */
#include "controls/RatingChanger.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

struct THit {
    int X;
    int Rating; // -1: unchanged
};

// The samples sit at the edges of each range: 0 to 12 clears the rating, 16 to 34 gives 1, 38 to
// 53 gives 2, and so on up to 95 to 112 for 5. The positions between are gaps.
const THit kHits[] = {{0, 0},   {12, 0},  {13, -1}, {14, -1},  {15, -1}, {16, 1},  {34, 1},
                      {35, -1}, {36, -1}, {37, -1}, {38, 2},   {53, 2},  {54, -1}, {56, -1},
                      {57, 3},  {72, 3},  {73, -1}, {75, -1},  {76, 4},  {92, 4},  {93, -1},
                      {94, -1}, {95, 5},  {112, 5}, {113, -1}, {114, -1}};

} // namespace

TEST(RatingChangerTest, PressSetsTheRatingOfItsHitAreaAndAlwaysFiresTheEvent) {
    for (const THit& hit : kHits) {
        TRatingChanger control;
        // Starting from 3 makes a press in a gap, which leaves 3, differ from one that clears to
        // 0. The event fires once in both cases.
        control.SetRating(3);
        QSignalSpy spy(&control, &TRatingChanger::OnRatingChange);
        QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(hit.X, 10));
        EXPECT_EQ(control.Rating(), hit.Rating < 0 ? 3 : hit.Rating) << "x=" << hit.X;
        EXPECT_EQ(spy.count(), 1) << "x=" << hit.X;
    }
}

TEST(RatingChangerTest, RightButtonSetsTheRatingLikeTheLeft) {
    TRatingChanger control;
    QTest::mousePress(&control, Qt::RightButton, {}, QPoint(60, 10));
    EXPECT_EQ(control.Rating(), 3);
}

TEST(RatingChangerTest, HitAreasStayPutWhenMarginsMoveTheStars) {
    TRatingChanger control;
    control.setContentsMargins(0, 1, 0, 0);
    // QRect built from two points includes both corners, so this frame is 115 wide and 20 high.
    EXPECT_EQ(control.FrameRect(), QRect(QPoint(0, 1), QPoint(114, 20)));
    control.setContentsMargins(4, 1, 0, 0);
    EXPECT_EQ(control.DividerX(), 19);
    EXPECT_EQ(control.StarX(1), 21);
    // With the left margin of 4, x = 16 is left of the drawn divider at 19, yet it still falls in
    // the range 16 to 34 and gives 1.
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(16, 10));
    EXPECT_EQ(control.Rating(), 1);
}

TEST(RatingChangerTest, RatingAboveFiveIsKeptButShowsNoFilledStar) {
    TRatingChanger control;
    control.SetRating(7);
    EXPECT_EQ(control.Rating(), 7);
    for (int star = 1; star <= 5; ++star) {
        // Above five no star counts as filled, while a rating of 4 fills stars 1 to 4.
        EXPECT_FALSE(TRatingChanger::StarFilled(star, 7));
        EXPECT_EQ(TRatingChanger::StarFilled(star, 4), star <= 4);
    }
}

TEST(RatingChangerTest, DisabledControlIgnoresPressesAndPaintsGreyed) {
    TRatingChanger control;
    control.SetRating(2);
    control.setEnabled(false);
    QSignalSpy spy(&control, &TRatingChanger::OnRatingChange);
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(control.Rating(), 2);
    EXPECT_EQ(spy.count(), 0);
    // The control is enabled again just for this picture. The rating is 2 in both shots, so a
    // difference comes from the disabled look.
    const QImage enabledShot = [&] {
        control.setEnabled(true);
        return control.grab().toImage();
    }();
    control.setEnabled(false);
    EXPECT_NE(control.grab().toImage(), enabledShot);
}
