/*
 * Paints pictures that exist only in memory onto small canvases and checks the outcome by reading
 * pixels back. Built makes a picture with a solid red thumbnail, Draw paints it into a cell of a
 * magenta canvas over a white brush, and the rectangle the image took comes back in the shared
 * field Drawn. Tests derive their sample points from that rectangle, so Draw has to run before
 * Drawn is read. Tests that need font metrics or another background call the display methods
 * directly.
 */
#include "Library/Utils/core/ColorConversion.h"
#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/BitmapResources.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "Library/Utils/pict/thumbnails/ThumbnailShadow.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// Differs from the magenta canvas and the red thumbnail, so filled, untouched and picture pixels
// can be told apart.
const QColor kBackground(Qt::white);

class PictThumbnailDrawTest : public ::testing::Test {
protected:
    // A built picture whose thumbnail is a red picture of the size.
    static std::unique_ptr<TPict> Built(int w, int h) {
        auto p = std::make_unique<TPict>();
        p->SetFileName("/photos/beach.jpg");
        QImage thumb(w, h, QImage::Format_RGB32);
        thumb.fill(Qt::red);
        p->UpdateThumbnailBitmap(thumb);
        // A parse date together with a non-zero width and height makes the thumbnail count as
        // valid; the size is ten times the thumbnail's, which keeps its proportions.
        p->Data.parsed_dt = 45000;
        p->Data.width = w * 10;
        p->Data.height = h * 10;
        p->Data.pict_date = 45000.5;
        return p;
    }

    // Leaves a margin of nine pixels right of and below the cell, so painting outside it can be
    // seen. The pen and brush are set to known colours first and compared afterwards, because
    // DisplayThumbnail must hand the painter back with both unchanged.
    QImage Draw(TPict& p, const QRect& cell, const TThumbnailDisplay& d, bool selected = false,
                bool focused = true) {
        QImage canvas(cell.right() + 10, cell.bottom() + 10, QImage::Format_RGB32);
        canvas.fill(Qt::magenta);
        QPainter painter(&canvas);
        painter.setBrush(kBackground);
        painter.setPen(Qt::green);
        p.DisplayThumbnail(painter, cell, Drawn, selected, focused, d);
        EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
        EXPECT_EQ(painter.brush().color(), kBackground);
        return canvas;
    }

    // The bitmap as it looks drawn on the background.
    static QImage OnBackground(const QImage& icon) {
        QImage out(icon.size(), QImage::Format_RGB32);
        out.fill(kBackground);
        // The temporary painter is destroyed at the end of this statement, so painting has
        // finished before the image is returned.
        QPainter(&out).drawImage(0, 0, icon);
        return out;
    }

    // The comparison is exact, so an icon that is scaled, shifted by one pixel or blended over
    // another colour does not match.
    static bool ShowsAt(const QImage& canvas, const QImage& icon, QPoint at) {
        return canvas.copy(QRect(at, icon.size())) == OnBackground(icon);
    }

    // With shadow and edge off, nothing but the background surrounds the image, which keeps exact
    // pixel comparisons possible.
    static TThumbnailDisplay Plain() {
        TThumbnailDisplay d;
        d.tShadow = false;
        d.tDispEdge = false;
        return d;
    }

    TPictureModule Module;
    // Output of the latest display call; a second Draw overwrites it.
    QRect Drawn;
};

int Luminance(QRgb c) {
    return qGray(c);
}

} // namespace

// The box is the cell less spacing and gap on both sides: 200 - 2 * (3 + 1) = 192. Fitting 100 x
// 50 by width gives a height of 96, and centring gives a top of 4 + (192 - 96) / 2 = 52.
TEST_F(PictThumbnailDrawTest, WideThumbnailInASquareBoxIsFittedByWidthAndCentredOnePixelTaller) {
    auto p = Built(100, 50);
    TThumbnailDisplay d; // spacing 3, gap 1, shadow and edge
    const QImage canvas = Draw(*p, QRect(0, 0, 200, 200), d);
    // Box 192 x 192 at (4, 4); the picture fits as 192 x 96, centred down and one pixel taller.
    EXPECT_EQ(Drawn, QRect(4, 52, 192, 97));
    EXPECT_EQ(canvas.pixelColor(100, 100), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(100, 4), kBackground);
    EXPECT_EQ(canvas.pixelColor(200, 200), kBackground); // the edge pixels past the cell are filled too
    EXPECT_EQ(canvas.pixelColor(201, 100), QColor(Qt::magenta));
    // The edge frames the picture one pixel out.
    EXPECT_EQ(canvas.pixelColor(3, 100), QColor(48, 48, 48));
    // The picture covers x 4 to 195 and y 52 to 148, so the frame lies at x 3 and 196 and at y 51
    // and 149.
    EXPECT_EQ(canvas.pixelColor(100, 51), QColor(48, 48, 48));
    EXPECT_EQ(canvas.pixelColor(196, 100), QColor(48, 48, 48));
    EXPECT_EQ(canvas.pixelColor(100, 149), QColor(48, 48, 48));
    // The shadow is faint above and darkest right under the picture.
    const int above = Luminance(canvas.pixel(100, 50));
    const int below = Luminance(canvas.pixel(100, 150));
    EXPECT_LT(above, 255);
    EXPECT_LT(below, above);
    // Eight rows below the picture's last row, 148, the shadow has faded out completely.
    EXPECT_EQ(canvas.pixel(100, 156), QColor(kBackground).rgb());
}

TEST_F(PictThumbnailDrawTest, TallThumbnailIsCentredAcrossAtItsFittedWidth) {
    auto p = Built(50, 100);
    // Height limits the fit here: 192 * 50 / 100 = 96 wide, with (192 - 96) / 2 = 48 to the left.
    // The extra pixel of the wide case does not appear.
    Draw(*p, QRect(10, 20, 200, 200), Plain());
    // 192 x 192 box at (14, 24): the picture is 96 wide, centred across, the box high.
    EXPECT_EQ(Drawn, QRect(14 + 48, 24, 96, 192));
}

TEST_F(PictThumbnailDrawTest, SelectionFramesTheImageInTheFocusBlue) {
    auto p = Built(100, 100);
    for (bool focused : {true, false}) {
        const QImage canvas = Draw(*p, QRect(0, 0, 120, 120), Plain(), true, focused);
        const QColor blue = focused ? QColor(80, 128, 245) : QColor(80, 112, 197);
        // The selection also paints over the picture's own outermost column in white; the three
        // blue pixels lie outside the image rectangle.
        EXPECT_EQ(canvas.pixelColor(Drawn.left(), 60), QColor(Qt::white));
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(canvas.pixelColor(Drawn.left() - n, 60), blue) << n;
            EXPECT_EQ(canvas.pixelColor(60, Drawn.bottom() + n), blue) << n;
        }
    }
}

TEST_F(PictThumbnailDrawTest, IndicatorRowStartsCentredWithTheNewFlagAndFollowsTheOrder) {
    auto p = Built(100, 50);
    p->SetNewFlag(true);
    p->SetHidden(true);
    // Ratings count from one and the star bitmaps from zero, so a rating of 3 is expected as
    // Stars[2].
    p->SetRating(3);
    p->gps_latitude = 10;
    TThumbnailDisplay d = Plain();
    d.tDispRating = true;
    d.tDispGPS = true;
    const QImage canvas = Draw(*p, QRect(0, 0, 200, 200), d);
    // Four indicators with the new flag: x0 = 2, x1 = 198, the row starts at
    // 2 + 196 / 2 - (27 + 54) / 2 = 60, under the image (box 192 x 174 for the row of 18).
    EXPECT_EQ(Drawn, QRect(4, 43, 192, 97));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1; with Drawn ending at
    // row 139 the indicators start at row 144.
    const int y = Drawn.bottom() + 1 + 4;
    const TPictureBitmaps& bm = *PictureBitmaps;
    // The expected start of 60 holds only for a flag 27 pixels wide, so another width stops the
    // test here.
    ASSERT_EQ(bm.NewBitmap.width(), 27);
    int x = 60;
    for (const QImage* icon : {&bm.NewBitmap, &bm.HiddenPic, &bm.Stars[2], &bm.GpsAvail}) {
        EXPECT_TRUE(ShowsAt(canvas, *icon, QPoint(x, y))) << "icon at " << x;
        x += icon->width() + 2;
    }
}

TEST_F(PictThumbnailDrawTest, PlaceholdersAreCentredUnscaled) {
    TPict waiting;
    waiting.SetFileName("/photos/new.jpg");
    waiting.MarkWaitingToBuild();
    QImage canvas = Draw(waiting, QRect(0, 0, 200, 200), Plain());
    const QImage& hourglass = PictureBitmaps->WaitingToBuild;
    const QPoint at(4 + (192 - hourglass.width()) / 2, 4 + (192 - hourglass.height()) / 2);
    EXPECT_EQ(Drawn, QRect(at, hourglass.size()));
    EXPECT_TRUE(ShowsAt(canvas, hourglass, at));

    // Parsed with a cached thumbnail that cannot be loaded: the "unable to load" picture.
    TPict lost;
    lost.SetFileName("/photos/lost.jpg");
    // The date and size claim a valid thumbnail, but the picture has neither an owner nor a bitmap
    // to supply one.
    lost.Data.parsed_dt = 45000;
    lost.Data.width = 640;
    lost.Data.height = 480;
    canvas = Draw(lost, QRect(0, 0, 200, 200), Plain());
    EXPECT_TRUE(ShowsAt(canvas, PictureBitmaps->UnableToLoad, Drawn.topLeft()));
}

TEST_F(PictThumbnailDrawTest, TextLinesTakeTheirRowsUnderTheImageInBlackThenGrey) {
    auto p = Built(100, 100);
    p->caption = "Sunset at the pier";
    TThumbnailDisplay d = Plain();
    d.tDispFilenames = true;
    d.tDispCaptions = true;
    QImage canvas(220, 220, QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setBrush(kBackground);
    p->DisplayThumbnail(painter, QRect(0, 0, 200, 200), Drawn, false, true, d);
    // Taken while the painter is still active, since the row height depends on its font.
    const int T = QFontMetrics(painter.font()).height();
    painter.end();
    // Two lines: the box loses 2T; the picture is square so it fills the box's height.
    EXPECT_EQ(Drawn.height(), 200 - 8 - 2 * T);
    // Looks for pixels of exactly black or exactly grey in one text row. Blended glyph edges match
    // neither, and the range stops before top + T, so neighbouring rows are not mixed.
    const auto inkOf = [&](int top) {
        bool black = false;
        bool grey = false;
        for (int yy = top; yy < top + T; ++yy) {
            for (int xx = 0; xx < 200; ++xx) {
                const QColor c = canvas.pixelColor(xx, yy);
                black = black || c == QColor(Qt::black);
                grey = grey || c == QColor(128, 128, 128);
            }
        }
        return std::make_pair(black, grey);
    };
    const int first = Drawn.bottom() + 1 + 4;
    EXPECT_EQ(inkOf(first), std::make_pair(true, false));
    EXPECT_EQ(inkOf(first + T), std::make_pair(false, true));
}

TEST(ThumbnailShadow, LuminanceScalesOnTheHslScale) {
    EXPECT_EQ(ScaleLuminance(RGBToColor(255, 255, 255), 1.0), RGBToColor(255, 255, 255));
    EXPECT_EQ(ScaleLuminance(RGBToColor(255, 255, 255), 0.5), RGBToColor(128, 128, 128));
    EXPECT_EQ(ScaleLuminance(RGBToColor(0, 0, 0), 0.529), RGBToColor(0, 0, 0));
    quint8 h1, s1, l1, h2, s2, l2;
    RGBToHSL(RGBToColor(40, 120, 200), h1, s1, l1);
    RGBToHSL(ScaleLuminance(RGBToColor(40, 120, 200), 0.756), h2, s2, l2);
    // Hue and luminance are held as whole bytes, so the trip to RGB and back may be off by a step
    // or two.
    EXPECT_NEAR(l2, std::lround(l1 * 0.756), 1);
    EXPECT_NEAR(h2, h1, 2);
}

// A zero picture date makes the file date take its place, with (F) appended. The expected text
// goes through GetLocalFileDate too, so the test does not depend on the machine's time zone.
TEST_F(PictThumbnailDrawTest, UndatedPictureShowsItsLocalFileDateMarkedAsAFileDate) {
    auto p = Built(100, 100);
    p->Data.pict_date = 0;
    p->Data.filedate = 45000.25; // UTC
    TThumbnailDisplay d = Plain();
    d.tDispPicDate = true;
    QImage canvas(130, 130, QImage::Format_RGB32);
    canvas.fill(kBackground);
    QPainter painter(&canvas);
    painter.setBrush(kBackground);
    p->DisplayThumbnail(painter, QRect(0, 0, 120, 120), Drawn, false, true, d);
    const int T = QFontMetrics(painter.font()).height();
    painter.end();

    // The same line drawn by hand: centred between x0 = 2 and x1 = 118, too narrow for the time.
    const QRect row(2, Drawn.bottom() + 1 + 4, 116, T);
    QImage expected(canvas.size(), QImage::Format_RGB32);
    expected.fill(kBackground);
    QPainter reference(&expected);
    reference.setPen(QColor(128, 128, 128));
    reference.drawText(row, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                       PartialDateToStr(0, false, p->GetLocalFileDate()) + "(F)");
    reference.end();
    EXPECT_EQ(canvas.copy(row), expected.copy(row));
}

TEST_F(PictThumbnailDrawTest, LonePictureIsDrawnUnselectedWithoutTheNewFlagWhichAreKept) {
    auto p = Built(100, 50);
    p->FSelected = true;
    p->SetNewFlag(true);
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    p->DisplayThumbnailInTImage(image, QColor(Qt::lightGray));
    EXPECT_TRUE(p->FSelected);
    EXPECT_TRUE(p->IsNew());
    EXPECT_EQ(image.pixelColor(40, 40), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::lightGray));
    // No selection frame and no row kept for the new flag: the picture spans the whole width
    // inside spacing 1 and gap 1.
    EXPECT_EQ(image.pixelColor(2, 40), QColor(Qt::red));
}
