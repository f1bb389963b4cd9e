/*
 * Exercises selecting part of a picture with the mouse: starting, moving and resizing a selection,
 * holding a ratio, and carrying the result over to image coordinates. Window positions count from
 * 0 and the picture starts at 50, 50, while image positions count from 1, so window 100 is image
 * 51. A drag is a press, a move and a release sent straight to the viewer, and the place of the
 * press decides between a new selection, moving and resizing. Expected rectangles are built from
 * two corner points that both belong to the selection.
 */
#include "controls/viewer/PicViewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// A 300x200 picture at 1:1 in a 400x300 viewer: the picture covers window x 50..349, y 50..249.
class PicViewerSelectionTest : public ::testing::Test {
protected:
    TPicViewer viewer;
    void SetUp() override {
        viewer.resize(400, 300);
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // Loading comes before PostLoadSetup, which prepares the viewer for the new picture. A
        // failed assertion here keeps the test body from running.
        ASSERT_TRUE(viewer.ImageBox().LoadFromBitmap(image));
        viewer.PostLoadSetup();
        viewer.SetMouseMode(pvmSelect);
        Move(QPoint(0, 0), Qt::NoButton); // the first move after a load does nothing
    }
    void Send(QEvent::Type type, const QPoint& pt, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(pt), QPointF(pt), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&viewer, &e);
    }
    void Press(const QPoint& pt) { Send(QEvent::MouseButtonPress, pt, Qt::LeftButton, Qt::LeftButton); }
    // A move has no button of its own, just the ones held down: the default makes it a drag, and
    // NoButton makes it plain hovering.
    void Move(const QPoint& pt, Qt::MouseButtons buttons = Qt::LeftButton) {
        Send(QEvent::MouseMove, pt, Qt::NoButton, buttons);
    }
    void Release(const QPoint& pt) { Send(QEvent::MouseButtonRelease, pt, Qt::LeftButton, Qt::NoButton); }
    void Drag(const QPoint& from, const QPoint& to) {
        Press(from);
        Move(to);
        Release(to);
    }
};

} // namespace

TEST_F(PicViewerSelectionTest, DragOfMoreThanFivePixelsMakesASelection) {
    struct TCase {
        QPoint To;
        bool Selection;
    };
    // Five pixels in either direction are still too few; six along one axis are enough.
    const TCase cases[] = {{{105, 105}, false}, {{106, 100}, true}, {{100, 106}, true}, {{95, 95}, false}};
    for (const TCase& c : cases) {
        // The previous case may leave a selection with a corner at 100, 100. The next press would
        // then take hold of that corner instead of starting afresh.
        viewer.ClearSelection();
        Drag(QPoint(100, 100), c.To);
        EXPECT_EQ(viewer.HasSelection(), c.Selection) << c.To.x() << "," << c.To.y();
    }
}

TEST_F(PicViewerSelectionTest, HitTestFindsHandlesWithinFivePixels) {
    viewer.SetSelection(QPoint(100, 100), QPoint(200, 180));
    struct TCase {
        QPoint Pt;
        int Kind;
    };
    // Kinds run clockwise from the top left corner, 1, to the left edge, 8, with 0 for no handle.
    // The left edge at 100 is still hit from 95 and missed from 94.
    const TCase cases[] = {
        {{100, 100}, 1}, {{150, 104}, 2}, {{204, 96}, 3}, {{205, 140}, 4}, {{200, 180}, 5}, {{150, 185}, 6},
        {{96, 184}, 7},  {{95, 140}, 8},  {{94, 140}, 0}, {{150, 140}, 0}, {{250, 100}, 0}, {{95, 90}, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(viewer.HitTestSelection(c.Pt, false), c.Kind) << c.Pt.x() << "," << c.Pt.y();
    }
    EXPECT_TRUE(viewer.PtInSelection(QPoint(150, 140)));
    // The border itself does not count as inside.
    EXPECT_FALSE(viewer.PtInSelection(QPoint(100, 140)));
}

TEST_F(PicViewerSelectionTest, PressOutsideStartsANewSelectionClampedOntoThePicture) {
    viewer.SetSelection(QPoint(100, 100), QPoint(200, 180));
    Press(QPoint(10, 280));
    // The press at 10, 280 is pulled to the nearest pixel of the picture, which becomes both ends.
    EXPECT_EQ(viewer.SelStart(), QPoint(50, 249));
    EXPECT_EQ(viewer.SelEnd(), QPoint(50, 249));
    Move(QPoint(120, 150));
    Release(QPoint(120, 150));
    // After the release the corners are in order: the start is the top left one although the drag
    // went upwards.
    EXPECT_EQ(viewer.SelStart(), QPoint(50, 150));
    EXPECT_EQ(viewer.SelEnd(), QPoint(120, 249));
}

TEST_F(PicViewerSelectionTest, MovingInsideStopsAtThePictureEdgesKeepingTheSize) {
    viewer.SetSelection(QPoint(100, 100), QPoint(200, 180));
    Press(QPoint(150, 140));
    Move(QPoint(10, 100));
    // The mouse went 140 left and 40 up. The left side would land on -40 and stops at 50, the top
    // goes from 100 to 60, and the size is unchanged.
    EXPECT_EQ(viewer.SelectionRect(), QRect(QPoint(50, 60), QPoint(150, 140)));
    Move(QPoint(390, 290));
    // This time right and bottom stop at 349 and 249, and the other two sides follow at 249 and
    // 169.
    EXPECT_EQ(viewer.SelectionRect(), QRect(QPoint(249, 169), QPoint(349, 249)));
    Release(QPoint(390, 290));
}

TEST_F(PicViewerSelectionTest, EdgesAndCornersResizeFromTheOppositeSide) {
    struct TCase {
        QPoint Grab;
        QPoint To;
        QRect Result;
    };
    const TCase cases[] = {
        {{150, 100}, {150, 80}, QRect(QPoint(100, 80), QPoint(200, 180))},   // top
        {{200, 140}, {260, 140}, QRect(QPoint(100, 100), QPoint(260, 180))}, // right
        {{150, 180}, {150, 230}, QRect(QPoint(100, 100), QPoint(200, 230))}, // bottom
        {{100, 140}, {60, 140}, QRect(QPoint(60, 100), QPoint(200, 180))},   // left
        {{100, 100}, {70, 60}, QRect(QPoint(70, 60), QPoint(200, 180))},     // top-left
        {{200, 100}, {240, 90}, QRect(QPoint(100, 90), QPoint(240, 180))},   // top-right
        {{100, 180}, {80, 200}, QRect(QPoint(80, 100), QPoint(200, 200))},   // bottom-left
        {{200, 180}, {400, 400}, QRect(QPoint(100, 100), QPoint(349, 249))}, // bottom-right, clamped
    };
    for (const TCase& c : cases) {
        viewer.SetSelection(QPoint(100, 100), QPoint(200, 180));
        Drag(c.Grab, c.To);
        EXPECT_EQ(viewer.SelectionRect(), c.Result) << c.Grab.x() << "," << c.Grab.y();
        EXPECT_EQ(viewer.SelStart(), c.Result.topLeft());
        EXPECT_EQ(viewer.SelEnd(), c.Result.bottomRight());
    }
}

TEST_F(PicViewerSelectionTest, AspectRatioFollowsTheMouseSideAndRefusesStepsOffThePicture) {
    viewer.SetSelectionAspectRatio(1.5);
    Press(QPoint(100, 60));
    Move(QPoint(110, 160));
    // 100 rows at ratio 1.5 ask for 150 columns, so the end is 100 + 150 = 250; the mouse's x just
    // picks the side.
    EXPECT_EQ(viewer.SelEnd(), QPoint(250, 160));
    // 150 more pixels to the left would leave the picture: the step is refused.
    Move(QPoint(90, 160));
    EXPECT_EQ(viewer.SelEnd(), QPoint(250, 160));
    // 30 rows need 45 columns, and 100 - 45 = 55 is still on the picture.
    Move(QPoint(90, 90));
    EXPECT_EQ(viewer.SelEnd(), QPoint(55, 90));
    Release(QPoint(90, 90));
    EXPECT_EQ(viewer.SelectionRect(), QRect(QPoint(55, 60), QPoint(100, 90)));
}

TEST_F(PicViewerSelectionTest, RatioThatFitsNeitherWayClearsTheSelection) {
    // Scrolled off the picture: neither a tall nor a wide rectangle of that ratio fits.
    viewer.SetSelection(QPoint(0, 100), QPoint(20, 140));
    viewer.SetSelectionAspectRatio(0.1);
    EXPECT_FALSE(viewer.HasSelection());
    viewer.SetSelection(QPoint(100, 100), QPoint(200, 180));
    // The width of 100 stays and the height becomes 50, centred on row 140: 115 to 165.
    viewer.SetSelectionAspectRatio(2.0);
    EXPECT_EQ(viewer.SelectionRect(), QRect(QPoint(100, 115), QPoint(200, 165)));
    // A ratio of 0 lifts the restriction and leaves the rectangle as it is.
    viewer.SetSelectionAspectRatio(0);
    EXPECT_EQ(viewer.SelectionRect(), QRect(QPoint(100, 115), QPoint(200, 165)));
}

TEST_F(PicViewerSelectionTest, SelectAllCoversThePictureOrItsLargestRatioRectangle) {
    viewer.SelectAll();
    EXPECT_EQ(viewer.SelectionRect(), QRect(QPoint(50, 50), QPoint(349, 249)));
    EXPECT_EQ(viewer.CurSelection(), QRect(QPoint(1, 1), QPoint(300, 200)));
    viewer.SetSelectionAspectRatio(1.0);
    viewer.SelectAll();
    // Full width cannot keep 1:1 inside 200 rows: full height, centred across.
    EXPECT_EQ(viewer.SelectionRect(), QRect(QPoint(100, 50), QPoint(298, 249)));
}

TEST_F(PicViewerSelectionTest, ZoomSelectReportsTheOrderedImageRectangleOnlyWithASelection) {
    viewer.SetMouseMode(pvmZoomSelect);
    QSignalSpy spy(&viewer, &TPicViewer::OnZoomSelected);
    // Three pixels are below the threshold, so there is no selection and nothing to report.
    Drag(QPoint(100, 100), QPoint(103, 102));
    EXPECT_EQ(spy.count(), 0);
    Drag(QPoint(200, 180), QPoint(100, 100));
    ASSERT_EQ(spy.count(), 1);
    // The drag ran from bottom right to top left, yet the reported rectangle is ordered: 100 - 50
    // + 1 = 51 on the left and 200 - 50 + 1 = 151 on the right.
    EXPECT_EQ(spy.at(0).at(0).toRect(), QRect(QPoint(51, 51), QPoint(151, 131)));
    EXPECT_LE(viewer.CurSelection().left(), viewer.CurSelection().right());
    EXPECT_TRUE(viewer.HasSelection());
}

TEST_F(PicViewerSelectionTest, ZoomChangesKeepTheSelectionOnTheSamePixels) {
    // Window 99 is image 50 here, and the far corner is image 150, 130: even numbers, so halving
    // them gives whole pixels.
    viewer.SetSelection(QPoint(99, 99), QPoint(199, 179));
    const QPoint startImg = viewer.SelStartImg();
    const QPoint endImg = viewer.SelEndImg();
    // Auto-fit goes off first, since it would otherwise decide the zoom itself.
    viewer.ChangeAutoFitValue(false);
    viewer.ChangeZoomValue(0.5);
    // The image points stay fixed and the window points are computed from them again. At 0.5 the
    // picture is 150 x 100 and starts at 125, 100, which puts the start at 150, 125.
    EXPECT_EQ(viewer.SelStart(),
              QPoint(viewer.ImageToWindowX(startImg.x()), viewer.ImageToWindowY(startImg.y())));
    EXPECT_EQ(viewer.SelEnd(), QPoint(viewer.ImageToWindowX(endImg.x()), viewer.ImageToWindowY(endImg.y())));
}
