/*
 * Compares the program's own image reduction with libvips on a generated scene, then checks two
 * properties that need no reference: a flat colour survives unchanged, and transparent pixels do
 * not bleed their colour into opaque neighbours. The scene is computed from the coordinates alone,
 * so each run measures the same pixels.
 */
#include "platform/imaging/PipShrink.h"

#include "platform/imaging/PipCore.h"
#include "platform/imaging/PipImage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Smooth shading with edges and fine stripes, as a reduced photograph has.
QImage Scene(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The stripes are 3 pixels wide. Reducing 1024 pixels to 180 puts about 5.7 source
            // pixels into one, so they are finer than the result and the filter's weights show.
            const int stripe = (x / 3 + y / 5) % 2 ? 40 : 0;
            const int edge = x > width / 3 ? 90 : 0;
            // The mask matters for green only: at a height of 768, right of the edge, the sum
            // reaches 256 from row 709 on and wraps to 0, which adds another hard edge. Red stays
            // at or below 239.
            line[x] = qRgb((x * 200 / width + stripe) & 255, (y * 180 / height + edge) & 255,
                           (128 + int(100 * std::sin(x * 0.05 + y * 0.03))) & 255);
        }
    }
    return image;
}

// Average difference per colour channel in steps of 0 to 255, without alpha. Both images must have
// the same size and must not be empty.
double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

// The thumbnail path leaves libvips for speed, not for another look: each filter must draw what
// libvips' resize with that kernel draws.
TEST(PipShrinkTest, EachFilterDrawsWhatLibvipsResizeDraws) {
    pip::EnsureStarted();
    const QImage source = Scene(1024, 768);
    const struct {
        int filter;
        VipsKernel kernel;
    } cases[] = {{3, VIPS_KERNEL_LINEAR},
                 {4, VIPS_KERNEL_CUBIC},
                 {5, VIPS_KERNEL_MITCHELL},
                 {6, VIPS_KERNEL_LANCZOS3}};
    for (QSize target : {QSize(180, 135), QSize(400, 300)}) {
        for (const auto& c : cases) {
            // Declared before the libvips images, so it is destroyed after them.
            QImage keep;
            const vips::VImage in = pip::ToVips(source, keep);
            // The first argument scales the width and "vscale" the height; for 180 by 135 both are
            // about 0.176.
            const vips::VImage out = in.resize(double(target.width()) / source.width(),
                                               vips::VImage::option()
                                                   ->set("vscale", double(target.height()) / source.height())
                                                   ->set("kernel", c.kernel));
            const QImage reference = pip::FromVips(out);
            const QImage ours = pip::ShrinkImage(source, target.width(), target.height(), c.filter);
            // These two must stop the test, because MeanDifference reads both images at the same
            // coordinates.
            ASSERT_EQ(ours.size(), target);
            ASSERT_EQ(reference.size(), target);
            // Within rounding: a plain smooth scale differs by 0.7 to 1.1 on this scene.
            EXPECT_LT(MeanDifference(ours, reference), 0.4)
                << "filter " << c.filter << " to " << target.width();
        }
    }
}

TEST(PipShrinkTest, FlatColoursStayExactAndTransparencyDoesNotDarkenEdges) {
    QImage flat(333, 251, QImage::Format_RGB32);
    flat.fill(qRgb(201, 17, 99));
    // 333 to 100 and 251 to 75 are uneven ratios, so the weights vary between pixels, yet they
    // must add up to one at the corners too.
    for (int filter : {0, 3, 4, 5, 6}) {
        const QImage small = pip::ShrinkImage(flat, 100, 75, filter);
        EXPECT_EQ(small.format(), QImage::Format_RGB32);
        EXPECT_EQ(small.pixel(0, 0), qRgb(201, 17, 99)) << filter;
        EXPECT_EQ(small.pixel(50, 40), qRgb(201, 17, 99)) << filter;
        EXPECT_EQ(small.pixel(99, 74), qRgb(201, 17, 99)) << filter;
    }
    // Left half fully transparent (black underneath), right half opaque red.
    QImage half(400, 100, QImage::Format_ARGB32);
    half.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < 100; ++y) {
        for (int x = 200; x < 400; ++x) {
            half.setPixel(x, y, qRgba(255, 0, 0, 255));
        }
    }
    // Four source columns become one, so column 50 starts right at the boundary, and the filter
    // reaches past it into the transparent half.
    const QImage small = pip::ShrinkImage(half, 100, 25, 6);
    EXPECT_EQ(small.format(), QImage::Format_ARGB32);
    // The column at the boundary is partly transparent but still pure red.
    const QRgb edge = small.pixel(50, 12);
    EXPECT_GT(qAlpha(edge), 0);
    EXPECT_LT(qAlpha(edge), 255);
    // Colours have to be weighted by alpha: a plain mix with one quarter of transparent black
    // would give a red of about 191.
    EXPECT_GE(qRed(edge), 250);
    EXPECT_EQ(small.pixel(90, 12), qRgba(255, 0, 0, 255));
}
