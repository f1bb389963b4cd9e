/*
 * Tests the picture viewer's geometry and drawing: zoom, centring, scroll bars, panning, cursor,
 * animated GIFs, auto-rotation, transitions and face outlines. The geometry tests load a generated
 * picture, call PostLoadSetup and compare positions worked out by hand; where the look matters,
 * pixels of a grabbed widget are compared. To use a fixed zoom they switch auto-fit off before
 * setting it. The GIF and transition tests drive time themselves, with a replaced clock or by
 * counting drawings, instead of waiting for timers. Tests that need an external tool are skipped
 * when it is not installed.
 */
#include "controls/viewer/PicViewer.h"

#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage Picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The colour depends on the position, so the picture is not uniform; the remainders
            // keep each channel within 0 to 255.
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        }
    }
    return image;
}

// A viewer of the given size showing a generated picture.
struct TViewerFixture {
    TPicViewer viewer;
    TViewerFixture(int cw, int ch, int iw, int ih) {
        // The size comes first, because the fitted zoom depends on it.
        viewer.resize(cw, ch);
        // A width of 0 asks for a viewer without a picture; PostLoadSetup still runs.
        if (iw > 0) {
            // EXPECT and not ASSERT: the fatal form returns from the function, which GoogleTest
            // does not allow in a constructor.
            EXPECT_TRUE(viewer.ImageBox().LoadFromBitmap(Picture(iw, ih)));
        }
        viewer.PostLoadSetup();
    }
};

} // namespace

TEST(PicViewerTest, EmptyViewerPaintsItsColourAndReadsZoomOne) {
    TViewerFixture f(200, 100, 0, 0);
    // Without a picture there is no size to divide by, and the zoom is taken as 1.
    EXPECT_DOUBLE_EQ(f.viewer.ComputeAutoFitZoom(), 1.0);
    EXPECT_DOUBLE_EQ(f.viewer.CurrentZoom(), 1.0);
    const QImage shot = f.viewer.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::black));
}

TEST(PicViewerTest, AutoFitEnlargesOnlyUpToTheExpansionLimit) {
    struct TCase {
        int Cw, Ch, Iw, Ih;
        double Limit, Zoom;
        int OffX, OffY;
    };
    // A 100 x 50 picture would fit 400 x 400 at 4.0. Limit 2 stops it at 200 x 100, with offsets
    // (400 - 200) / 2 = 100 and (400 - 100) / 2 = 150, and limit 8 lets it reach 4.0. Shrinking to
    // 0.5 is not held back by limit 1, and a limit of 0 or below acts like 1.
    const TCase cases[] = {
        {400, 400, 100, 50, 1.0, 1.0, 150, 175}, {400, 400, 100, 50, 2.0, 2.0, 100, 150},
        {400, 400, 100, 50, 8.0, 4.0, 0, 100},   {400, 400, 800, 400, 1.0, 0.5, 0, 100},
        {400, 400, 100, 50, 0.0, 1.0, 150, 175}, {400, 400, 100, 50, -1.0, 1.0, 150, 175},
    };
    for (const TCase& c : cases) {
        TViewerFixture f(c.Cw, c.Ch, c.Iw, c.Ih);
        // The new limit takes effect at once, with no further PostLoadSetup.
        f.viewer.SetExpansionLimit(c.Limit);
        EXPECT_DOUBLE_EQ(f.viewer.CurrentZoom(), c.Zoom) << c.Iw << "x" << c.Ih << " limit " << c.Limit;
        EXPECT_EQ(f.viewer.ImageToWindowX(0), c.OffX);
        EXPECT_EQ(f.viewer.ImageToWindowY(0), c.OffY);
        EXPECT_FALSE(f.viewer.HBarShown());
        EXPECT_FALSE(f.viewer.VBarShown());
    }
}

TEST(PicViewerTest, WindowAndImageConversionsAgreeWithinOneImagePixel) {
    TViewerFixture f(400, 400, 100, 50);
    f.viewer.ChangeAutoFitValue(false);
    f.viewer.ChangeZoomValue(2.0);
    // Scaled 200x100, centred: OffX 100, OffY 150.
    struct TCase {
        int Image, WindowX, WindowY, BackX, BackY;
    };
    // Image 49 is drawn at 100 + 2 x 49 = 198. On the way back (198 - 100 + 1) / 2 is 49.5 and is
    // cut to 49, so the added 1 is lost at this zoom.
    const TCase cases[] = {
        {0, 100, 150, 0, 0}, {1, 102, 152, 1, 1}, {10, 120, 170, 10, 10}, {49, 198, 248, 49, 49}};
    for (const TCase& c : cases) {
        EXPECT_EQ(f.viewer.ImageToWindowX(c.Image), c.WindowX);
        EXPECT_EQ(f.viewer.ImageToWindowY(c.Image), c.WindowY);
        EXPECT_EQ(f.viewer.WindowToImageX(c.WindowX), c.BackX);
        EXPECT_EQ(f.viewer.WindowToImageY(c.WindowY), c.BackY);
    }
    // At 1:1 the window coordinate's "+ 1" shows: there and back moves one pixel.
    f.viewer.ChangeZoomValue(1.0);
    EXPECT_EQ(f.viewer.ImageToWindowX(10), 160);
    EXPECT_EQ(f.viewer.WindowToImageX(160), 11);
    // Rows start at (400 - 50) / 2 = 175, so row 185 gives 185 - 175 + 1 = 11.
    EXPECT_EQ(f.viewer.WindowToImagePt(QPoint(160, 185)), QPoint(11, 11));
}

TEST(PicViewerTest, ScrollBarsFollowTheScaledPicture) {
    struct TCase {
        int Iw, Ih;
        double Zoom;
        bool H, V;
    };
    TViewerFixture probe(400, 300, 10, 10);
    // The bar's width depends on the widget style, so it is asked from a viewer and the border
    // cases below are built from it.
    const int bar = probe.viewer.VBarWidth();
    const TCase cases[] = {
        {300, 200, 1.0, false, false},
        {600, 200, 1.0, true, false},
        {300, 600, 1.0, false, true},
        {600, 600, 1.0, true, true},
        // Taller than the control, and wider than the room the vertical bar leaves.
        {400 - bar / 2, 600, 1.0, true, true},
        {400 - bar - 5, 600, 1.0, false, true},
        {300, 200, 4.0, true, true},
    };
    for (const TCase& c : cases) {
        TViewerFixture f(400, 300, c.Iw, c.Ih);
        f.viewer.ChangeAutoFitValue(false);
        f.viewer.ChangeZoomValue(c.Zoom);
        f.viewer.SetupScrollbars();
        EXPECT_EQ(f.viewer.HBarShown(), c.H) << c.Iw << "x" << c.Ih << " zoom " << c.Zoom;
        EXPECT_EQ(f.viewer.VBarShown(), c.V) << c.Iw << "x" << c.Ih << " zoom " << c.Zoom;
        // Back to auto-fit: both bars disappear and the centre returns to the middle of the
        // picture, 300, 100 in the 600 x 200 case.
        f.viewer.ChangeAutoFitValue(true);
        EXPECT_FALSE(f.viewer.HBarShown());
        EXPECT_FALSE(f.viewer.VBarShown());
        EXPECT_EQ(f.viewer.CenterPt(), QPoint(c.Iw / 2, c.Ih / 2));
    }
}

TEST(PicViewerTest, ScrollingMovesTheCentreAndClampsAtZero) {
    TViewerFixture f(200, 200, 1000, 150);
    f.viewer.ChangeAutoFitValue(false);
    f.viewer.ChangeZoomValue(1.0);
    f.viewer.SetupScrollbars();
    ASSERT_TRUE(f.viewer.HBarShown());
    f.viewer.WMHScroll(TPicViewer::sbTop);
    EXPECT_EQ(f.viewer.HorizontalBar()->value(), 0);
    // The centre is the bar's value plus half the visible width: 0 + 100 here, 300 + 100 after the
    // thumb has moved.
    EXPECT_EQ(f.viewer.CenterPt().x(), 100);
    f.viewer.WMHScroll(TPicViewer::sbThumbTrack, 300);
    EXPECT_EQ(f.viewer.CenterPt().x(), 400);
    // One line is 20 pixels, so the bar goes from 300 to 280.
    f.viewer.WMHScroll(TPicViewer::sbLineUp);
    EXPECT_EQ(f.viewer.HorizontalBar()->value(), 280);
    // A negative position is raised to 0, the start of the picture.
    f.viewer.WMHScroll(TPicViewer::sbThumbTrack, -50);
    EXPECT_EQ(f.viewer.HorizontalBar()->value(), 0);
}

TEST(PicViewerTest, ZoomToRectCentresAndNeverDividesByZero) {
    struct TCase {
        QRect Rect;
        double Zoom;
        QPoint Center;
    };
    // The zoom is the smaller of 400 / width and 400 / height, each side being the difference of
    // its edges: 400 / 100 = 4 against 400 / 50 = 8 gives 4. A side of 0 is left out of the
    // comparison.
    const TCase cases[] = {
        {QRect(QPoint(100, 100), QPoint(200, 150)), 4.0, QPoint(150, 125)},
        {QRect(QPoint(100, 100), QPoint(100, 150)), 8.0, QPoint(100, 125)}, // no width: height decides
        {QRect(QPoint(100, 100), QPoint(300, 100)), 2.0, QPoint(200, 100)}, // no height: width decides
        {QRect(QPoint(100, 100), QPoint(100, 100)), 1.0, QPoint(100, 100)}, // a point keeps the zoom
        {QRect(QPoint(-40, 10), QPoint(-20, 30)), 20.0, QPoint(0, 20)},     // centre x raised to 0
    };
    for (const TCase& c : cases) {
        TViewerFixture f(400, 400, 1000, 1000);
        f.viewer.ChangeAutoFitValue(false);
        f.viewer.ChangeZoomValue(1.0);
        f.viewer.ZoomToRect(c.Rect);
        // The rectangle fixes the zoom, so auto-fit has to be off afterwards or it would choose
        // another one.
        EXPECT_FALSE(f.viewer.AutoFitImage());
        EXPECT_DOUBLE_EQ(f.viewer.CurrentZoom(), c.Zoom);
        EXPECT_EQ(f.viewer.CenterPt(), c.Center);
    }
}

TEST(PicViewerTest, PanningAddsMouseTravelToTheCentreUnscaled) {
    TViewerFixture f(200, 200, 400, 400);
    f.viewer.ChangeAutoFitValue(false);
    f.viewer.ChangeZoomValue(4.0);
    f.viewer.SetCenterPt(QPoint(30, 200));
    QMouseEvent first(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&f.viewer, &first); // swallowed: the first move after a load
    EXPECT_EQ(f.viewer.CenterPt(), QPoint(30, 200));
    // The press sets the point from which the travel is measured.
    QTest::mousePress(&f.viewer, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(90, 95), QPointF(90, 95), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&f.viewer, &move);
    // 10 left and 5 up add 10 and 5 to the centre; the zoom of 4 plays no part.
    EXPECT_EQ(f.viewer.CenterPt(), QPoint(40, 205));
    QMouseEvent far(QEvent::MouseMove, QPointF(190, 95), QPointF(190, 95), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&f.viewer, &far);
    // 100 to the right would give 40 - 100 = -60, so the centre stops at 0; y stays, as the mouse
    // kept its row.
    EXPECT_EQ(f.viewer.CenterPt(), QPoint(0, 205));
}

TEST(PicViewerTest, ZoomListItemsAndLookups) {
    QStringList items;
    std::vector<int> percents;
    SetupZoomDropDown(items, percents);
    // Two special items come before the ten percentages.
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0], "Fit to screen (Ctrl+F)");
    EXPECT_EQ(items[1], "Custom");
    EXPECT_EQ(items[6], "100 (Ctrl+U)");
    // Negative results mark the items that are no fixed zoom: -1 for fitting and -2 for custom. An
    // index outside the list, such as 12 or -1, gives 1.0.
    EXPECT_DOUBLE_EQ(GetZoomFromNdx(0, percents), -1);
    EXPECT_DOUBLE_EQ(GetZoomFromNdx(1, percents), -2);
    EXPECT_DOUBLE_EQ(GetZoomFromNdx(2, percents), 0.1);
    EXPECT_DOUBLE_EQ(GetZoomFromNdx(12, percents), 1.0);
    EXPECT_DOUBLE_EQ(GetZoomFromNdx(-1, percents), 1.0);
    // 300 gives item 6, the one for 100, as the fallback for a percentage that is not in the list;
    // 1600 is the last item.
    EXPECT_EQ(LocateZoomNdx(300, percents), 6);
    EXPECT_EQ(LocateZoomNdx(1600, percents), 11);
}

TEST(PicViewerTest, CursorFollowsModeAndHiding) {
    TViewerFixture f(100, 100, 400, 400);
    // Auto-fit shows the whole picture, so there is nothing to pan and the plain arrow stays.
    EXPECT_EQ(f.viewer.cursor().shape(), Qt::ArrowCursor);
    f.viewer.ChangeAutoFitValue(false);
    f.viewer.ChangeZoomValue(2.0);
    // At zoom 2 the picture is 800 pixels wide in a window of 100, and the hand shows that it can
    // be dragged.
    f.viewer.FixCursor();
    EXPECT_EQ(f.viewer.cursor().shape(), Qt::PointingHandCursor);
    f.viewer.SetMouseMode(pvmZoomSelect);
    EXPECT_EQ(f.viewer.cursor().shape(), Qt::CrossCursor);
    f.viewer.SetMouseMode(pvmRedEye);
    EXPECT_EQ(f.viewer.cursor().shape(), Qt::BitmapCursor);
    // Hiding wins over the cursor of the current mode.
    f.viewer.SetCursorHidden(true);
    EXPECT_EQ(f.viewer.cursor().shape(), Qt::BlankCursor);
}

TEST(PicViewerTest, GifTimerRunsOnlyForAnimatedGifsAndWaitsForEachFramesDelay) {
    if (!QFile::exists("/usr/bin/convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed; it makes the GIF fixtures";
    }
    QTemporaryDir dir;
    const QString still = dir.filePath("still.GIF");
    const QString anim = dir.filePath("anim.gif");
    ASSERT_EQ(QProcess::execute("/usr/bin/convert", {"-size", "20x20", "xc:red", still}), 0);
    // The -delay value counts hundredths of a second, so 3 is 30 ms a frame. Two plain colours
    // make the frames easy to tell apart by one pixel.
    ASSERT_EQ(
        QProcess::execute("/usr/bin/convert", {"-delay", "3", "-size", "20x20", "xc:red", "xc:blue", anim}),
        0);

    TPicViewer viewer;
    viewer.resize(100, 100);
    // The viewer has to be visible for this: the last lines show that the animation does not go on
    // in a hidden one.
    viewer.show();
    QDateTime now = QDateTime::currentDateTime();
    // The clock reads the local variable by reference, so changing now moves the viewer's time.
    viewer.Clock = [&] { return now; };
    ASSERT_TRUE(viewer.DisplayPic(still, false));
    EXPECT_FALSE(viewer.AnimationRunning());
    ASSERT_TRUE(viewer.DisplayPic(anim, false));
    ASSERT_TRUE(viewer.AnimationRunning());
    const QRgb first = viewer.grab().toImage().pixel(50, 50);
    now = now.addMSecs(25); // the frame's delay is 30 ms
    // Called by hand 25 ms after the frame appeared: the tick comes too early and must leave the
    // picture alone.
    viewer.GifTimerTimer();
    EXPECT_EQ(viewer.grab().toImage().pixel(50, 50), first);
    // That makes 35 ms in total, past the delay, so this tick moves on to the second frame.
    now = now.addMSecs(10);
    viewer.GifTimerTimer();
    EXPECT_NE(viewer.grab().toImage().pixel(50, 50), first);
    viewer.hide();
    // A tick that finds the viewer hidden must not keep the timer going.
    viewer.GifTimerTimer();
    EXPECT_FALSE(viewer.AnimationRunning());
}

TEST(PicViewerTest, TurnedJpegShowsUprightWhenAutoRotateIsOnForFullAndReducedLoads) {
    if (!QFile::exists("/usr/bin/exiftool")) {
        GTEST_SKIP() << "exiftool is not installed; it writes the orientation of the fixture";
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("turned.jpg");
    // Stored 60 x 40, red above blue; orientation 6 asks for a quarter turn clockwise, which
    // puts the red half on the right.
    QImage stored(60, 40, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            stored.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    ASSERT_TRUE(stored.save(file, "JPEG", 95));
    ASSERT_EQ(
        QProcess::execute("/usr/bin/exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", file}),
        0);

    TPictureModule module;
    // JPEG changes colours a little, so wide bounds stand for red and blue instead of exact
    // values.
    const auto red = [](QRgb c) { return qRed(c) > 150 && qBlue(c) < 100; };
    const auto blue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 100; };
    // Full and reduced loads are both run with turning on and off, four combinations in all. The
    // picture is so small that both loads are expected to give the same size.
    for (const bool thumbnail : {false, true}) {
        for (const bool autoRotate : {true, false}) {
            // This is a global setting and it affects the load, so it has to be set before
            // DisplayPic.
            PicSettings->UseAutoRotate = autoRotate;
            TPicViewer viewer;
            viewer.resize(200, 200);
            ASSERT_TRUE(viewer.DisplayPic(file, thumbnail));
            const QImage shot = viewer.grab().toImage();
            const QString what = QString("thumbnail %1, auto-rotate %2").arg(thumbnail).arg(autoRotate);
            if (autoRotate) {
                // A quarter turn swaps the sides, 60 x 40 becoming 40 x 60. The samples below lie
                // five pixels inside the left and right edges.
                EXPECT_EQ(QSize(viewer.ImageBox().ImageWidth(), viewer.ImageBox().ImageHeight()),
                          QSize(40, 60))
                    << what.toStdString();
                // Shown at 1.0, centred: columns 80..119, rows 70..129.
                EXPECT_TRUE(blue(shot.pixel(85, 100))) << what.toStdString();
                EXPECT_TRUE(red(shot.pixel(114, 100))) << what.toStdString();
            } else {
                // Unturned, the picture covers columns 70..129 and rows 80..119, so red is looked
                // for near the top and blue near the bottom.
                EXPECT_EQ(QSize(viewer.ImageBox().ImageWidth(), viewer.ImageBox().ImageHeight()),
                          QSize(60, 40))
                    << what.toStdString();
                EXPECT_TRUE(red(shot.pixel(100, 85))) << what.toStdString();
                EXPECT_TRUE(blue(shot.pixel(100, 114))) << what.toStdString();
            }
        }
    }
}

TEST(PicViewerTest, NewPictureArrivesThroughTheTransitionStepByStep) {
    const auto solid = [](QRgb colour) {
        QImage img(80, 60, QImage::Format_RGB32);
        img.fill(colour);
        return img;
    };
    TPicViewer plain;
    plain.resize(160, 120);
    ASSERT_TRUE(plain.ImageBox().LoadFromBitmap(solid(qRgb(0, 200, 0))));
    plain.PostLoadSetup();
    // Drawn without a transition, this is the reference for the last step.
    const QImage end = plain.grab().toImage();

    TPicViewer viewer;
    viewer.resize(160, 120);
    ASSERT_TRUE(viewer.ImageBox().LoadFromBitmap(solid(qRgb(200, 0, 0))));
    viewer.PostLoadSetup();
    const QImage start = viewer.grab().toImage();
    EXPECT_FALSE(viewer.TransitionRunning());
    // Switched on after the first picture, so that one appears at once and just its successor is
    // animated.
    viewer.UseTransition = true;
    viewer.TransitionType = 2; // centre
    viewer.TransitionDelay = 30;
    ASSERT_TRUE(viewer.ImageBox().LoadFromBitmap(solid(qRgb(0, 200, 0))));
    viewer.PostLoadSetup();
    // The first drawing after the load is already a step of the transition and shows neither the
    // old picture alone nor the new one.
    const QImage between = viewer.grab().toImage();
    EXPECT_TRUE(viewer.TransitionRunning());
    EXPECT_NE(between, start);
    EXPECT_NE(between, end);
    // Each drawing is the next step; the viewer's timer asks for them when they are due.
    int draws = 1;
    QImage last = between;
    // The bound keeps a transition that does not end from hanging the test.
    while (viewer.TransitionRunning() && draws < 100) {
        last = viewer.grab().toImage();
        ++draws;
    }
    // The count includes the drawing made before the loop, so the whole transition takes 16.
    EXPECT_EQ(draws, 16);
    // The last step must match the plain viewer in each pixel, with nothing of the old picture
    // left.
    EXPECT_EQ(last, end);
    // Scrolling or zooming later plays nothing.
    viewer.ChangeAutoFitValue(false);
    viewer.grab();
    EXPECT_FALSE(viewer.TransitionRunning());
}

TEST(PicViewerTest, FailedLoadStillResetsTheViewer) {
    TPicViewer viewer;
    viewer.resize(100, 100);
    // Gives the failed load something to reset: the selection has to go although no picture
    // arrives.
    viewer.SetSelection(QPoint(10, 10), QPoint(50, 50));
    EXPECT_FALSE(viewer.DisplayPic("/nonexistent/picture.jpg", false));
    EXPECT_FALSE(viewer.HasSelection());
    // The flag is set after a failed load too, so callers cannot read it as a sign of success.
    EXPECT_TRUE(viewer.JustLoaded());
}

TEST(PicViewerTest, FacesComeFromTheRegionsOfThePicturesPacket) {
    // Starts without a picture, because the packet has to be attached between loading and
    // PostLoadSetup.
    TViewerFixture f(300, 200, 0, 0);
    ASSERT_TRUE(f.viewer.ImageBox().LoadFromBitmap(Picture(300, 200)));
    // The packet holds one region of type Face, placed by its centre and its size as fractions of
    // the picture.
    f.viewer.ImageBox().SetXMPText(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:mwg-rs='http://www.metadataworkinggroup.com/schemas/regions/'"
        " xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'"
        " xmlns:stArea='http://ns.adobe.com/xmp/sType/Area#'><mwg-rs:Regions rdf:parseType='Resource'>"
        "<mwg-rs:AppliedToDimensions stDim:w='300' stDim:h='200' stDim:unit='pixel'/>"
        "<mwg-rs:RegionList><rdf:Bag><rdf:li><rdf:Description mwg-rs:Name='Ann' mwg-rs:Type='Face'>"
        "<mwg-rs:Area stArea:x='0.5' stArea:y='0.5' stArea:w='0.2' stArea:h='0.4' stArea:unit='normalized'/>"
        "</rdf:Description></rdf:li></rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions></rdf:Description>"
        "</rdf:RDF></x:xmpmeta>");
    // The faces are taken from the packet here; text set later would miss this step.
    f.viewer.PostLoadSetup();
    ASSERT_EQ(f.viewer.Faces().size(), 1u);
    const TFace& face = f.viewer.Faces()[0];
    EXPECT_EQ(face.Name, "Ann");
    // Centre and size become edges: 0.5 - 0.2 / 2 = 0.4 on the left and 0.5 - 0.4 / 2 = 0.3 at the
    // top.
    EXPECT_DOUBLE_EQ(face.Left, 0.4);
    EXPECT_DOUBLE_EQ(face.Top, 0.3);
    EXPECT_DOUBLE_EQ(face.Right, 0.6);
    EXPECT_DOUBLE_EQ(face.Bottom, 0.7);
    f.viewer.SetHighlightFaces(true);
    // The outline is drawn inverted over the picture at the face's left edge.
    const QImage shot = f.viewer.grab().toImage();
    // Grabbed a second time with the outline switched off, so the outline is the one thing that
    // can differ.
    const QImage plain = [&] {
        f.viewer.SetHighlightFaces(false);
        return f.viewer.grab().toImage();
    }();
    // The picture fills the 300 x 200 window, so the left edge is at 0.4 x 300 = 120. Row 100 is
    // halfway between the top at 60 and the bottom at 140, away from the corners.
    EXPECT_NE(shot.pixel(120, 100), plain.pixel(120, 100));
}
