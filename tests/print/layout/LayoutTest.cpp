// One layout on a concrete page: element rectangles in inches and pixels, crop limits, fitting,
// rotation, printer offsets and the device resolution.
#include "print/layout/Layout.h"

#include "Library/Utils/objects/LibXML.h"
#include "PrintFixtures.h"
#include "print/layout/LayoutManager.h"
#include "print/layout/PrintPictureList.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

using printfixtures::TestPage;

namespace {

// Builds a layout straight from text, without a database. Wide is written into Dir and Manager is
// built on Page, so both must follow what they use. Screen is 96 pixels per inch and larger than a
// Letter page at that resolution (816 x 1056), which leaves room for the preview's offset.
class LayoutTest : public ::testing::Test {
protected:
    // A layout of one picture element, given as its picture_info text.
    TLayout& Use(const QString& element, bool rotate = true, const QString& picture = {}) {
        // The group has the measures of TestPage's default paper; on another size GetLayouts would
        // not choose it. Leaving out the rotate attribute means the layout may rotate.
        Manager.Tree().SetString("<layouts><paper1 width=8.5 height=11><layout name='x'" +
                                 QString(rotate ? "" : " rotate=false") + ">" + element +
                                 "</layout></paper1></layouts>");
        QStringList names;
        Manager.GetLayouts(names);
        // Use can run several times in one test, with index 0 each time, so the index is reset
        // before the layout of the new tree is selected.
        Manager.ResetLayoutIndex();
        Manager.SetLayoutIndex(0);
        // Adds to the list and never clears it, so after repeated calls the first picture is still
        // the one from the first call. The list is handed over by pointer, and pictures a test
        // adds later are seen too.
        Pictures.Add(picture.isEmpty() ? Wide : picture);
        Manager.SetPictureList(&Pictures);
        Manager.Layout().SetPictureList(&Pictures);
        return Manager.Layout();
    }

    QTemporaryDir Dir;
    QString Wide = printfixtures::WriteJpeg(Dir.filePath("wide.jpg"), 3000, 2000);
    TestPage Page;
    TLayoutManager Manager{Page};
    TPrintPictureList Pictures;
    QImage Screen = printfixtures::Canvas(900, 1100, 96);
};

const QString kOne35x5 = "<picture width=5 height=3.5 left=center top=center/>";

TEST_F(LayoutTest, AWidePictureInTheOne35x5ElementOfALetterPage) {
    TLayout& layout = Use(kOne35x5, false);
    layout.CalcDrawInfo(&Screen, true);
    const TDrawInfo& info = layout.GetDrawInfo(0);
    // Centred on 816 x 1056 pixels, the 480 x 336 element would start at (168, 360); the preview
    // moves it 10 pixels right and down. QRect counts both corners, so width() is 481 and height()
    // 337.
    EXPECT_EQ(info.Rect, QRect(QPoint(178, 370), QPoint(658, 706)));
    EXPECT_EQ(CompareAspect(Pictures.Picture(0), info.Rect), 1);
    // Scaled to a height of 337, the 3:2 picture is about 505 wide, 24 more than the element. Half
    // of that can be shifted to either side.
    EXPECT_EQ(info.MaxCropOffset, 12);

    struct Case {
        int asked, stored;
    };
    // Offsets beyond the limit are cut to it with their sign kept; one within it is stored as
    // asked.
    for (const Case& c : std::vector<Case>{{50, 12}, {-50, -12}, {5, 5}}) {
        layout.SetCropOffset(0, c.asked);
        EXPECT_EQ(layout.GetCropOffset(0), c.stored) << c.asked;
    }
}

TEST_F(LayoutTest, AFittedWidePictureIsCentredVertically) {
    Page.Crop = false;
    Use(kOne35x5, false);
    QPainter painter(&Screen);
    Manager.DrawPictures(painter, true);
    // Ends the painting before the pixels of Screen are read.
    painter.end();
    // Height trunc(2000 / 3000 * 481) = 320, moved down by (706 - 690) div 2 = 8.
    const auto blue = [&](int y) {
        // Thresholds, not an exact colour, because JPEG and scaling alter it slightly. Red is
        // tested too, since white also has full blue.
        return qBlue(Screen.pixel(400, y)) > 200 && qRed(Screen.pixel(400, y)) < 60;
    };
    // The picture covers rows 378 to 697. The probes stay two or more rows off its edges, where
    // scaling may blend colours.
    EXPECT_FALSE(blue(376));
    EXPECT_TRUE(blue(380));
    EXPECT_TRUE(blue(696));
    EXPECT_FALSE(blue(701));
    EXPECT_EQ(Screen.pixel(178, 500), qRgb(255, 0, 0)); // the frame of the element
}

TEST_F(LayoutTest, AnElementWithoutSizeTakesThePictureAt300PixelsPerInch) {
    const QString file = printfixtures::WriteJpeg(Dir.filePath("small.jpg"), 1500, 900);
    TLayout& layout = Use("<picture width=0 height=0 left=1 top=1/>", true, file);
    const TInchRect r = layout.GetPictureRectangleInches(0);
    // 1500 / 300 = 5 and 900 / 300 = 3.
    EXPECT_DOUBLE_EQ(r.Width, 5);
    EXPECT_DOUBLE_EQ(r.Height, 3);
}

TEST_F(LayoutTest, RotationFollowsTheLandscapePageOrTheRotateButton) {
    struct Case {
        bool layoutRotates, portrait, userRotated;
        double width, height, top, left;
    };
    // Rotating swaps width with height and top with left. A landscape page does this only for a
    // layout that may rotate, while the user's button also turns one marked rotate=false, in
    // either page orientation.
    const std::vector<Case> cases = {
        {true, true, false, 4, 6, 1, 2},  {true, false, false, 6, 4, 2, 1}, {false, false, false, 4, 6, 1, 2},
        {false, false, true, 6, 4, 2, 1}, {false, true, true, 6, 4, 2, 1},
    };
    for (const Case& c : cases) {
        TLayout& layout = Use("<picture width=4 height=6 left=2 top=1/>", c.layoutRotates);
        Page.Portrait = c.portrait;
        layout.SetRotated(c.userRotated);
        const TInchRect r = layout.GetPictureRectangleInches(0);
        EXPECT_EQ(std::vector<double>({r.Width, r.Height, r.Top, r.Left}),
                  std::vector<double>({c.width, c.height, c.top, c.left}))
            << c.layoutRotates << c.portrait << c.userRotated;
    }
}

TEST_F(LayoutTest, PrintedRectanglesAreMeasuredFromThePaperEdge) {
    TLayout& layout = Use("<picture width=2 height=2 left=1 top=1/>");
    // Only the resolution of this canvas counts; the rectangle is computed and may lie far outside
    // its 10 x 10 pixels.
    QImage printer = printfixtures::Canvas(10, 10, 300);
    Page.Printing = true;
    Page.OffsetX = 75;
    Page.OffsetY = 30;
    // One inch is 300 pixels, less the printer's offsets: 300 - 75 = 225 across and 300 - 30 = 270
    // down. When not printing, the offsets are ignored and a quarter inch, 75 pixels, is taken off
    // both.
    EXPECT_EQ(layout.GetPictureRectanglePixels(0, &printer, false).topLeft(), QPoint(225, 270));
    Page.Printing = false;
    EXPECT_EQ(layout.GetPictureRectanglePixels(0, &printer, false).topLeft(), QPoint(225, 225));
}

TEST_F(LayoutTest, ADeviceWithoutResolutionCountsAs72PixelsPerInch) {
    QImage none(10, 10, QImage::Format_RGB32);
    // One dot per metre is .0254 per inch, which is 0 as a whole number.
    none.setDotsPerMeterX(1);
    none.setDotsPerMeterY(1);
    EXPECT_EQ(CanvasDpi(&none), 72);
    EXPECT_EQ(CanvasDpi(&Screen), 96);
}

TEST_F(LayoutTest, ACropDragRedrawsOnlyTheMovedPictureAndSharesItsOffset) {
    const QString tall = printfixtures::WriteJpeg(Dir.filePath("tall.jpg"), 1000, 3000, Qt::green);
    TLayout& layout = Use(kOne35x5 + "<picture width=5 height=3.5 left=center top=.5/>"
                                     "<picture width=2 height=2 left=.5 top=.5/>");
    // Elements 0 and 1 now show two list entries of the same file and element 2 another file.
    Pictures.Add(Wide);
    Pictures.Add(tall);
    QPainter painter(&Screen);
    // The first drawing sets the crop limits and leaves nothing waiting, so the set checked below
    // holds just what the new offset touched.
    Manager.DrawPictures(painter, true);
    layout.SetCropOffset(0, 7);
    EXPECT_EQ(layout.GetCropOffset(1), 7);
    // The pictures of elements 0 and 1, as both take the new offset.
    EXPECT_EQ(layout.RedrawSet().size(), 2);
    EXPECT_FALSE(layout.RedrawSet().contains(layout.GetDrawInfo(2).Picture));
    Manager.DrawPictures(painter, true);
    EXPECT_TRUE(layout.RedrawSet().isEmpty());
}

} // namespace
