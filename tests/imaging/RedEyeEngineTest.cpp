// Red-eye correction on eyes drawn by the test: a red pupil with a white highlight on skin.
#include "imaging/RedEyeEngine.h"
#include "imaging/LibImageBox.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Not a highlight (blue at most 130) and not red (green above 60 % of red).
const QColor kSkin(200, 140, 110);
const QColor kPupil(200, 30, 30);

// A 100 x 100 picture of skin with one eye per centre: a red disc of radius 10 and a 3 x 3
// white highlight in its middle.
QImage Face(std::initializer_list<QPoint> eyes) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(kSkin);
    for (const QPoint& c : eyes) {
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const int dx = x - c.x(), dy = y - c.y();
                if (dx * dx + dy * dy <= 100) {
                    image.setPixelColor(x, y, kPupil);
                }
                if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
                    image.setPixelColor(x, y, Qt::white);
                }
            }
        }
    }
    return image;
}

QColor PixelAt(const QImage& bitmap, int x, int y) {
    const uchar* p = bitmap.constScanLine(y) + 3 * x;
    return QColor(p[2], p[1], p[0]);
}

TPixel Px(int r, int g, int b) {
    TPixel p;
    p.R = r;
    p.G = g;
    p.B = b;
    return p;
}

TEST(RedEyeEngineTest, RedAndHighlightTestsFollowTheLimits) {
    struct Case {
        int R, G, B;
        bool Red, White;
    } cases[] = {
        {100, 59, 0, true, false},   {100, 60, 0, false, false}, {100, 0, 119, true, false},
        {100, 0, 120, false, false}, {0, 0, 0, false, false},    {131, 131, 131, false, true},
        {201, 201, 0, false, true},  {0, 201, 201, false, true}, {130, 200, 200, false, false},
    };
    for (const Case& c : cases) {
        const TPixel p = Px(c.R, c.G, c.B);
        EXPECT_EQ(p.IsRed(60, 120), c.Red) << c.R << "," << c.G << "," << c.B;
        EXPECT_EQ(p.IsCloseToWhite(), c.White) << c.R << "," << c.G << "," << c.B;
    }
}

TEST(RedEyeEngineTest, RaysRunClockwiseFromUp) {
    EXPECT_EQ(ComputeAnglePos(10, 10, 0, 5), QPoint(10, 5));
    EXPECT_EQ(ComputeAnglePos(10, 10, 90, 5), QPoint(15, 10));
    EXPECT_EQ(ComputeAnglePos(10, 10, 180, 5), QPoint(10, 15));
    EXPECT_EQ(ComputeAnglePos(10, 10, 270, 5), QPoint(5, 10));
    TPixel w;
    w.X = w.Y = 10;
    const struct {
        int X, Y, Angle;
    } cases[] = {{20, 10, 90}, {0, 10, 270}, {20, 0, 45}, {20, 20, 135}, {0, 20, 225}, {0, 0, 315}};
    for (const auto& c : cases) {
        TPixel p;
        p.X = c.X;
        p.Y = c.Y;
        EXPECT_EQ(ComputeAngleForWhiteSpot(p, w), c.Angle) << c.X << "," << c.Y;
    }
}

TEST(RedEyeEngineTest, ClickOnTheHighlightCorrectsThePupilByTheFormulas) {
    const QImage face = Face({{50, 50}});
    TCvImageBox box;
    ASSERT_TRUE(box.LoadFromBitmap(face));
    TRedEyeEngine engine;
    engine.ActiveImgBox = &box;
    engine.LoadBitmap(face);
    engine.SelectPt(50, 50);

    // The diagonal rays reach d = 11 (their points are truncated towards the centre).
    EXPECT_EQ(engine.EyeRadius(), 11) << "the highlight is skipped along the rays";
    EXPECT_EQ(engine.EyeRegion(), QRect(QPoint(37, 37), QPoint(63, 63))) << "h = round(1.2 * 11) = 13";
    const QImage& out = engine.WorkingBitmap();
    // Inside: G' = round(0.82*30 + 0.04*200) = 33, B' = round(0.8*30 + 0.05*200) = 34,
    // R' = round(67 / 2) = 34 (half to even).
    EXPECT_EQ(PixelAt(out, 45, 50), QColor(34, 33, 34));
    // On the rim the first non-red neighbour (above: skin) is blended in:
    // R = round((0.8*200 + 34) / 2) = 97, G = round((140 + 33) / 2) = 86 (half to even),
    // B = round((110 + 34) / 2) = 72.
    EXPECT_EQ(PixelAt(out, 50, 40), QColor(97, 86, 72));
    EXPECT_EQ(PixelAt(out, 50, 50), QColor(Qt::white)) << "the highlight stays";
    EXPECT_EQ(PixelAt(out, 37, 37), kSkin) << "skin in the region stays";
    EXPECT_EQ(box.GetPixelColor(45, 50), 34u + 33u * 256 + 34u * 65536) << "the image object got the pixel";
    EXPECT_EQ(box.GetPixelColor(50, 40), 97u + 86u * 256 + 72u * 65536);
}

TEST(RedEyeEngineTest, ClickOffTheEyeChangesNothing) {
    const QImage face = Face({{50, 50}});
    TRedEyeEngine engine;
    engine.LoadBitmap(face);
    engine.SelectPt(10, 10);
    EXPECT_EQ(engine.EyeRadius(), 0);
    EXPECT_EQ(engine.EyeRegion(), QRect(QPoint(10, 10), QPoint(10, 10)));
    EXPECT_EQ(engine.WorkingBitmap(), face.convertToFormat(QImage::Format_BGR888));
    // A click at x or y below 1 corrects nothing at all.
    engine.SelectPt(0, 50);
    EXPECT_EQ(engine.EyeRadius(), 0);
}

TEST(RedEyeEngineTest, RectangleAroundTheEyeCorrectsIt) {
    TRedEyeEngine engine;
    engine.LoadBitmap(Face({{50, 50}}));
    engine.SelectRegion(QRect(QPoint(36, 36), QPoint(64, 64)));
    EXPECT_EQ(engine.EyeRegion(), QRect(QPoint(36, 36), QPoint(64, 64))) << "a dragged region stays";
    EXPECT_EQ(PixelAt(engine.WorkingBitmap(), 45, 50), QColor(34, 33, 34));
}

TEST(RedEyeEngineTest, SensitivityRecomputesFromSourceAndEarlierEyesStay) {
    TRedEyeEngine engine;
    engine.LoadBitmap(Face({{25, 50}, {75, 50}}));
    engine.SelectPt(25, 50);
    engine.SelectPt(75, 50);
    EXPECT_EQ(PixelAt(engine.WorkingBitmap(), 20, 50), QColor(34, 33, 34)) << "the first eye stays corrected";
    EXPECT_EQ(PixelAt(engine.WorkingBitmap(), 70, 50), QColor(34, 33, 34));
    // With sensitivity 0 the pupil is no longer red: measured again from the source in the same
    // region, its pixels get their source colour back.
    const QRect region = engine.EyeRegion();
    engine.SetEdgeSensitivity(0);
    EXPECT_EQ(engine.EyeRadius(), 0);
    EXPECT_EQ(engine.EyeRegion(), region);
    EXPECT_EQ(PixelAt(engine.WorkingBitmap(), 70, 50), kPupil);
    engine.SetEdgeSensitivity(50);
    EXPECT_EQ(PixelAt(engine.WorkingBitmap(), 70, 50), QColor(34, 33, 34));
    EXPECT_EQ(PixelAt(engine.WorkingBitmap(), 20, 50), QColor(34, 33, 34))
        << "refining touches only the second eye";
}

TEST(RedEyeEngineTest, EyeAtTheBorderSkipsPointsOutsideThePicture) {
    TRedEyeEngine engine;
    engine.LoadBitmap(Face({{3, 3}}));
    engine.SelectPt(3, 3);
    EXPECT_GT(engine.EyeRadius(), 0);
    EXPECT_LT(engine.EyeRegion().left(), 0);
    EXPECT_EQ(PixelAt(engine.WorkingBitmap(), 0, 3).red(), 34) << "a rim pixel without a neighbour inside";
    EXPECT_EQ(engine.WorkingBitmap().size(), QSize(100, 100));
}

TEST(RedEyeEngineTest, TracedEdgeKeepsRedPixelsBeyondIt) {
    // A pupil of radius 6 inside a darker red ring the ray stops at: the edge is traced at the
    // ring, and with UseEdges the ring keeps its colour.
    QImage image = Face({{50, 50}});
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const int d2 = (x - 50) * (x - 50) + (y - 50) * (y - 50);
            if (d2 > 36 && d2 <= 100) {
                image.setPixelColor(x, y, QColor(120, 10, 60));
            }
        }
    }
    TRedEyeEngine engine;
    engine.UseEdges = true;
    engine.LoadBitmap(image);
    engine.SelectPt(50, 50);
    ASSERT_FALSE(engine.Edges().empty());
    EXPECT_NE(PixelAt(engine.WorkingBitmap(), 50, 46), kPupil) << "inside the edge";
    EXPECT_EQ(PixelAt(engine.WorkingBitmap(), 50, 41), QColor(120, 10, 60)) << "beyond the edge";
}

} // namespace
