/*
 * Carries pixels between QImage and libvips, turns pictures by the eight orientations and scales
 * them to an exact size. Turns are compared and combined as small matrices, while ApplyTurn does
 * the pixel work with Qt. Resampled sends most enlargements to ResampleRegion and the rest through
 * ToVips, a libvips resize and FromVips. libvips evaluates lazily, so the buffer ToVips leaves in
 * keep has to live until FromVips has written the pixels out.
 */
#include "platform/imaging/PipImage.h"

#include "platform/imaging/PipCore.h"
#include "platform/imaging/PipResample.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace pip {

namespace {

// Each turn as the 2x2 matrix that maps a point (x, y) of the picture.
struct Mat {
    // A point (x, y) goes to (a*x + b*y, c*x + d*y), with y pointing down. Clockwise {0, -1, 1, 0}
    // therefore sends the right-hand point (1, 0) to (0, 1), the bottom.
    int a, b, c, d;
};

Mat MatOf(Turn t) {
    switch (t) {
    case Turn::None:
        return {1, 0, 0, 1};
    case Turn::FlipH:
        return {-1, 0, 0, 1};
    case Turn::Half:
        return {-1, 0, 0, -1};
    case Turn::FlipV:
        return {1, 0, 0, -1};
    case Turn::Transpose:
        return {0, 1, 1, 0};
    case Turn::Clockwise:
        return {0, -1, 1, 0};
    case Turn::Transverse:
        return {0, -1, -1, 0};
    case Turn::CounterClockwise:
        return {0, 1, -1, 0};
    }
    return {1, 0, 0, 1};
}

} // namespace

// Multiplies the matrices as then * first, because the matrix nearest the point acts first. Order
// matters: FlipH followed by Transpose gives {0, 1, -1, 0}, which is CounterClockwise, while
// Transpose followed by FlipH gives Clockwise.
Turn Compose(Turn first, Turn then) {
    const Mat m1 = MatOf(first);
    const Mat m2 = MatOf(then);
    const Mat r{m2.a * m1.a + m2.b * m1.c, m2.a * m1.b + m2.b * m1.d, m2.c * m1.a + m2.d * m1.c,
                m2.c * m1.b + m2.d * m1.d};
    // The product of two of the eight matrices is again one of the eight, so valid turns find a
    // match here.
    for (int i = 1; i <= 8; ++i) {
        const Mat m = MatOf(static_cast<Turn>(i));
        if (m.a == r.a && m.b == r.b && m.c == r.c && m.d == r.d) {
            return static_cast<Turn>(i);
        }
    }
    return Turn::None;
}

Turn TurnOfOrientation(int orientation) {
    return orientation >= 1 && orientation <= 8 ? static_cast<Turn>(orientation) : Turn::None;
}

bool SwapsSides(Turn t) {
    return t == Turn::Transpose || t == Turn::Clockwise || t == Turn::Transverse ||
           t == Turn::CounterClockwise;
}

QImage ApplyTurn(const QImage& image, Turn t) {
    switch (t) {
    case Turn::None:
        return image;
    case Turn::FlipH:
        return image.mirrored(true, false);
    case Turn::FlipV:
        return image.mirrored(false, true);
    case Turn::Half:
        return image.transformed(QTransform().rotate(180));
    case Turn::Clockwise:
        return image.transformed(QTransform().rotate(90));
    case Turn::CounterClockwise:
        return image.transformed(QTransform().rotate(270));
    // Qt has no single call for the two diagonal mirrorings, so each is a rotation and then a
    // horizontal flip. The order has to agree with MatOf: {0, -1, 1, 0} followed by FlipH gives
    // {0, 1, 1, 0}, the Transpose matrix.
    case Turn::Transpose:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case Turn::Transverse:
        return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    }
    return image;
}

// A null image stays null, so that SetPixels can still recognise a failed decode. Indexed pictures
// keep their palette; other formats, premultiplied alpha among them, become plain 32-bit pixels.
QImage Normalised(const QImage& image) {
    if (image.isNull()) {
        return image;
    }
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_Indexed8:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

// Alpha is tested first, so an indexed picture with a transparent palette entry counts as 32. Qt
// also calls a 32-bit image greyscale when all its pixels are grey, and such an image is reported
// as 8.
int DepthOf(const QImage& source) {
    if (source.hasAlphaChannel()) {
        return 32;
    }
    if (source.isGrayscale() || source.format() == QImage::Format_Indexed8) {
        return source.depth() <= 8 ? std::max(1, source.depth()) : 8;
    }
    return 24;
}

vips::VImage ToVips(const QImage& image, QImage& keep) {
    keep =
        image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
            ? image
            : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const bool alpha = keep.format() == QImage::Format_ARGB32;
    // libvips takes this memory without copying it. Rows of 4-byte pixels need no padding in a
    // QImage, so width x height x 4 describes the whole buffer. The bytes lie as B, G, R, A, hence
    // the band order 2, 1, 0 below.
    vips::VImage bgra = vips::VImage::new_from_memory(const_cast<uchar*>(keep.constBits()),
                                                      static_cast<size_t>(keep.sizeInBytes()), keep.width(),
                                                      keep.height(), 4, VIPS_FORMAT_UCHAR);
    std::vector<vips::VImage> bands{bgra[2], bgra[1], bgra[0]};
    if (alpha) {
        bands.push_back(bgra[3]);
    }
    vips::VImage rgb = vips::VImage::bandjoin(bands);
    return rgb.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QImage FromVips(vips::VImage image, int* bitsPerPixel) {
    const int sourceBands = image.bands();
    const VipsInterpretation interp = image.interpretation();
    // Decided before any conversion, because the depth reported at the end is that of the incoming
    // image and not of the 32-bit result.
    const bool gray =
        interp == VIPS_INTERPRETATION_B_W || interp == VIPS_INTERPRETATION_GREY16 || sourceBands <= 2;
    bool alpha = image.has_alpha();
    // The four CMYK bands would otherwise be read below as red, green, blue and alpha. Converting
    // can change the band count, so alpha is asked for again.
    if (interp == VIPS_INTERPRETATION_CMYK ||
        (!gray && interp != VIPS_INTERPRETATION_sRGB && interp != VIPS_INTERPRETATION_RGB16 &&
         interp != VIPS_INTERPRETATION_MULTIBAND)) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        alpha = image.has_alpha();
    }
    if (image.format() != VIPS_FORMAT_UCHAR) {
        if (image.format() == VIPS_FORMAT_USHORT) {
            // A cast clips values above 255, which would turn nearly all 16-bit pixels white.
            // Dividing first maps 32768 to 128 and 65535 to 255.
            image = (image / 256).cast(VIPS_FORMAT_UCHAR);
        } else {
            image = image.cast(VIPS_FORMAT_UCHAR);
        }
    }
    vips::VImage r, g, b, a;
    if (image.bands() <= 2) {
        r = g = b = image[0];
        alpha = image.bands() == 2;
        if (alpha) {
            a = image[1];
        }
    } else {
        r = image[0];
        g = image[1];
        b = image[2];
        alpha = image.bands() >= 4;
        if (alpha) {
            a = image[3];
        }
    }
    vips::VImage bgra = alpha ? vips::VImage::bandjoin({b, g, r, a})
                              : vips::VImage::bandjoin({b, g, r}).bandjoin_const({255.0});
    QImage out(bgra.width(), bgra.height(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) {
        throw PipError(
            QStringLiteral("Not enough memory for an image of %1 x %2").arg(bgra.width()).arg(bgra.height()));
    }
    // The pending libvips operations run here. Both buffers hold four bytes a pixel without row
    // padding, so one memcpy moves the picture.
    size_t size = 0;
    void* mem = bgra.write_to_memory(&size);
    if (size == static_cast<size_t>(out.sizeInBytes())) {
        std::memcpy(out.bits(), mem, size);
    }
    g_free(mem);
    if (bitsPerPixel) {
        *bitsPerPixel = alpha ? 32 : (gray ? 8 : 24);
    }
    return out;
}

// The smaller of the two ratios is used, so 4000 x 3000 in a 160 x 160 box gives 160 x 120. It may
// exceed 1: a small picture grows to the box, and callers that only shrink must compare sizes
// themselves. Without a usable picture size the box itself is returned.
QSize FitInto(int w, int h, int boxWidth, int boxHeight) {
    if (w <= 0 || h <= 0 || boxWidth <= 0 || boxHeight <= 0) {
        return {std::max(1, boxWidth), std::max(1, boxHeight)};
    }
    const double scale = std::min(double(boxWidth) / w, double(boxHeight) / h);
    return {std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale)))};
}

QImage Resampled(const QImage& image, int width, int height, int filter) {
    if (image.isNull() || width <= 0 || height <= 0) {
        throw PipError(QStringLiteral("Invalid size %1 x %2").arg(width).arg(height));
    }
    // Nothing is resampled at equal size, and the image comes back in its own format, which may be
    // indexed.
    if (width == image.width() && height == image.height()) {
        return image;
    }
    if (filter != 0 && (width > image.width() || height > image.height())) {
        // libvips enlarges with one bicubic interpolator whatever kernel it is given.
        const QImage out =
            ResampleRegion(image, QSize(width, height), QRect(0, 0, width, height), KernelOfFilter(filter));
        return out.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    QImage keep;
    vips::VImage in = ToVips(image, keep);
    const double hs = double(width) / image.width();
    const double vs = double(height) / image.height();
    // Preserve black / white: a minimum or maximum filter as wide as the reduction keeps thin
    // dark or bright lines (text, line art) from fading when they are averaged away.
    if ((filter == 1 || filter == 2) && hs < 1 && vs < 1) {
        // Going from 1000 to 300 pixels gives 1 / 0.3 = 3.33 and so a 4 x 4 window. Of its 16
        // sorted values, filter 1 takes number 0, the darkest, and filter 2 number 15, the
        // brightest.
        const int win = std::max(1, int(std::ceil(1.0 / std::min(hs, vs))));
        if (win > 1) {
            in = in.rank(win, win, filter == 1 ? 0 : win * win - 1);
        }
    }
    VipsKernel kernel = VIPS_KERNEL_LANCZOS3;
    switch (filter) {
    case 0:
        kernel = VIPS_KERNEL_NEAREST;
        break;
    case 1:
    case 2:
    case 3:
        kernel = VIPS_KERNEL_LINEAR;
        break;
    case 4:
        kernel = VIPS_KERNEL_CUBIC;
        break;
    case 5:
        kernel = VIPS_KERNEL_MITCHELL;
        break;
    default:
        kernel = VIPS_KERNEL_LANCZOS3;
        break;
    }
    vips::VImage out = in.resize(hs, vips::VImage::option()->set("vscale", vs)->set("kernel", kernel));
    // Rounding inside resize can leave one pixel more or less.
    if (out.width() != width || out.height() != height) {
        // Pixels stay anchored at the top left, and a missing row or column repeats the edge.
        // Callers count on exactly width x height.
        out = out.embed(0, 0, width, height, vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    QImage result = FromVips(out);
    if (image.format() == QImage::Format_RGB32) {
        result = result.convertToFormat(QImage::Format_RGB32);
    }
    return result;
}

} // namespace pip
