/*
 * Edits the picture held in a session: size, geometry, colour, filters, merging, single pixels and
 * undo. An operation typically takes a 32-bit picture from WorkingImage, changes it through lookup
 * tables, QPainter or a libvips pipeline, and hands the result to ReplaceImage, which records undo
 * and settles the stored depth. Bad input raises PipError before ReplaceImage is reached, so a
 * refused operation leaves picture and undo stacks as they were. OpNewImage and the undo and redo
 * functions set the state directly instead.
 */
#include "platform/imaging/PipOps.h"

#include "platform/imaging/PipImage.h"
#include "platform/imaging/PipQuantize.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace pip {

namespace {

using Lut = std::array<uint8_t, 256>;

// Rounds before clamping, so 127.5 gives 128, -3 gives 0 and 300 gives 255.
uint8_t Clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Reads each pixel as a 32-bit QRgb, so img must be RGB32 or ARGB32, as WorkingImage returns it.
// Alpha passes through unchanged.
void ApplyLuts(QImage& img, const Lut& r, const Lut& g, const Lut& b) {
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(r[qRed(p)], g[qGreen(p)], b[qBlue(p)], qAlpha(p));
        }
    }
}

// Evaluates f once per level rather than once per pixel; f may leave 0 to 255, since Clamp8 brings
// its result back into range.
Lut MakeLut(const std::function<double(int)>& f) {
    Lut lut{};
    for (int i = 0; i < 256; ++i) {
        lut[i] = Clamp8(f(i));
    }
    return lut;
}

void WithLuts(Session& s, const Lut& r, const Lut& g, const Lut& b) {
    QImage img = WorkingImage(s);
    ApplyLuts(img, r, g, b);
    ReplaceImage(s, img);
}

// Runs a libvips pipeline on the session's RGB bands, keeping its alpha channel.
void WithVips(Session& s, const std::function<vips::VImage(vips::VImage)>& op) {
    QImage keep;
    vips::VImage in = ToVips(WorkingImage(s), keep);
    vips::VImage alpha;
    const bool hasAlpha = in.bands() == 4;
    if (hasAlpha) {
        alpha = in[3];
        in = in.extract_band(0, vips::VImage::option()->set("n", 3));
    }
    vips::VImage out = op(in);
    // Operations may return float bands; the libvips cast clips them to 0 to 255 instead of
    // wrapping.
    if (out.format() != VIPS_FORMAT_UCHAR) {
        out = out.cast(VIPS_FORMAT_UCHAR);
    }
    // Only the tag changes here, not the pixel values: after band arithmetic the three bands are
    // still to be read as sRGB.
    out = out.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // Alpha bypasses op, so it fits only a result of the same size; otherwise it is left off.
    if (hasAlpha && out.width() == alpha.width() && out.height() == alpha.height()) {
        out = out.bandjoin(alpha);
    }
    QImage result = FromVips(out);
    ReplaceImage(s, hasAlpha ? result : result.convertToFormat(QImage::Format_RGB32));
}

// Values are given row by row, w * h of them. A convolution divides each weighted sum by scale and
// then adds offset.
vips::VImage Matrix(int w, int h, const std::vector<double>& values, double scale, double offset) {
    vips::VImage m =
        vips::VImage::new_matrix(w, h, const_cast<double*>(values.data()), static_cast<int>(values.size()));
    m.set("scale", scale);
    m.set("offset", offset);
    return m;
}

// Lowest and highest level of a histogram once clip of the pixels at each end is ignored.
std::pair<int, int> Levels(const std::array<uint64_t, 256>& hist, uint64_t total, double clip) {
    // Capping clip at 0.49 leaves pixels between the two cuts. With 1000 pixels and a clip of 0.01
    // the cut is 10, and lo is the first level at which the running count exceeds 10. A clip of 0
    // gives the darkest and brightest levels present.
    const uint64_t cut = static_cast<uint64_t>(total * std::clamp(clip, 0.0, 0.49));
    int lo = 0, hi = 255;
    uint64_t acc = 0;
    for (; lo < 255; ++lo) {
        acc += hist[lo];
        if (acc > cut) {
            break;
        }
    }
    acc = 0;
    for (; hi > 0; --hi) {
        acc += hist[hi];
        if (acc > cut) {
            break;
        }
    }
    return {lo, std::max(hi, lo)};
}

Lut StretchLut(int lo, int hi) {
    // A picture with a single level has nothing to stretch; the identity table also avoids
    // dividing by zero.
    if (hi <= lo) {
        return MakeLut([](int i) { return i; });
    }
    // With lo 50 and hi 200, level 125 becomes 75 * 255 / 150 = 127.5, stored as 128; levels
    // outside the range end at 0 or 255.
    return MakeLut([=](int i) { return (i - lo) * 255.0 / (hi - lo); });
}

} // namespace

void RequireImage(const Session& s) {
    if (!s.HasImage()) {
        throw PipError(QStringLiteral("No image loaded"));
    }
}

// The result may share its pixels with the session. QImage copies on the first write, so callers
// can edit it without altering the current state or the undo snapshots.
QImage WorkingImage(const Session& s) {
    RequireImage(s);
    const QImage& img = s.state.image;
    if (img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32) {
        return img;
    }
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Stores an operation's result. A positive bitsPerPixel is recorded as the depth; otherwise a
// depth below 24 is raised to 24 or 32 unless the picture is still indexed.
void ReplaceImage(Session& s, QImage image, int bitsPerPixel) {
    if (image.isNull()) {
        throw PipError(QStringLiteral("The operation produced no image"));
    }
    // The old state must be saved before it is overwritten. A new edit also starts a new branch,
    // so the redo steps no longer apply.
    if (s.autoUndo) {
        s.undoStack.push_back(s.state);
        s.redoStack.clear();
    }
    s.state.image = std::move(image);
    if (bitsPerPixel > 0) {
        s.state.bitsPerPixel = bitsPerPixel;
    } else if (s.state.bitsPerPixel < 24 && s.state.image.format() != QImage::Format_Indexed8) {
        // Colour operations give a true-colour picture.
        s.state.bitsPerPixel = s.state.image.hasAlphaChannel() ? 32 : 24;
    }
}

void OpResize(Session& s, int width, int height, int filter, bool fit) {
    RequireImage(s);
    QSize size(width, height);
    const int w = s.state.image.width();
    const int h = s.state.image.height();
    // True when exactly one side is given. A 400 x 300 picture asked for 200 x 0 has scale 0.5 and
    // becomes 200 x 150.
    if (fit && (width <= 0) != (height <= 0)) {
        // A side of 0 is unbounded: the other side alone sets the scale, keeping the aspect.
        const double scale = width > 0 ? double(width) / w : double(height) / h;
        // The minimum of 1 keeps very flat pictures valid: 1000 x 2 at width 100 would otherwise
        // round to height 0.
        size = QSize(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))));
    } else if (fit) {
        size = FitInto(w, h, width, height);
    }
    if (size.width() <= 0 || size.height() <= 0) {
        throw PipError(QStringLiteral("Invalid size %1 x %2").arg(width).arg(height));
    }
    // The depth is passed on explicitly, so resizing does not raise it as a colour operation
    // would.
    const int depth = s.state.bitsPerPixel;
    ReplaceImage(s, Resampled(WorkingImage(s), size.width(), size.height(), filter), depth);
}

void OpCrop(Session& s) {
    RequireImage(s);
    // The part of the rectangle beyond the picture is cut off; only a rectangle with no overlap
    // raises. The copy below is made in the picture's own format, so an indexed picture keeps its
    // palette.
    const QRect r = s.opRect.intersected(s.state.image.rect());
    if (r.isEmpty()) {
        throw PipError(QStringLiteral("The crop rectangle lies outside the image"));
    }
    ReplaceImage(s, s.state.image.copy(r), s.state.bitsPerPixel);
}

void OpRotate(Session& s, double degrees) {
    RequireImage(s);
    // Brings the angle into one turn: -90 becomes 270, and 450 becomes 90.
    double d = std::fmod(degrees, 360.0);
    if (d < 0) {
        d += 360.0;
    }
    const int depth = s.state.bitsPerPixel;
    const double rounded = std::round(d / 90.0) * 90.0;
    // Quarter turns move pixels without interpolation. An angle just under 360 rounds to 360 and
    // index 4, which is why the table ends with a second None.
    if (std::abs(d - rounded) < 1e-9) {
        static const Turn turns[] = {Turn::None, Turn::Clockwise, Turn::Half, Turn::CounterClockwise,
                                     Turn::None};
        ReplaceImage(s, ApplyTurn(s.state.image, turns[static_cast<int>(rounded) / 90]), depth);
        return;
    }
    const QRgb bg = s.backgroundColor;
    WithVips(s, [&](vips::VImage in) {
        return in.rotate(d, vips::VImage::option()
                                ->set("background", std::vector<double>{double(qRed(bg)), double(qGreen(bg)),
                                                                        double(qBlue(bg))})
                                ->set("interpolate", vips::VInterpolate::new_from_name("bilinear")));
    });
}

void OpMirror(Session& s) {
    RequireImage(s);
    ReplaceImage(s, s.state.image.mirrored(true, false), s.state.bitsPerPixel);
}

void OpGrayScale(Session& s) {
    QImage img = WorkingImage(s);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 1, so white stays 255; pure red gives 76, green 150 and blue
            // 29.
            const uint8_t v = Clamp8(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
            line[x] = qRgba(v, v, v, qAlpha(p));
        }
    }
    ReplaceImage(s, img);
}

void OpBrightness(Session& s, int amount) {
    // The amount is a percentage of the full range: 20 adds 51 to every level, and 100 already
    // turns every level into 255.
    const double add = std::clamp(amount, -255, 255) * 255.0 / 100.0;
    const Lut lut = MakeLut([=](int i) { return i + add; });
    WithLuts(s, lut, lut, lut);
}

void OpContrast(Session& s, int amount) {
    const double c = std::clamp(amount, -100, 100) * 2.55;
    // The factor is 1 at amount 0, 0 at -100 (every level becomes 128) and 129.5 at 100. The clamp
    // above keeps c below 259, so the divisor stays positive. Level 128 is the fixed point.
    const double f = (259.0 * (c + 255.0)) / (255.0 * (259.0 - c));
    const Lut lut = MakeLut([=](int i) { return f * (i - 128) + 128; });
    WithLuts(s, lut, lut, lut);
}

void OpHsv(Session& s, int hue, int saturation, int value) {
    // An 8-bit libvips hue has 256 steps to the circle, so degrees are rescaled. Adding four turns
    // keeps negative hues down to -1440 in range: -90 gives -64 + 1024 = 960, which wraps to 192.
    const double shift = std::fmod(hue * 256.0 / 360.0 + 256.0 * 4, 256.0);
    WithVips(s, [&](vips::VImage in) {
        vips::VImage hsv = in.colourspace(VIPS_INTERPRETATION_HSV);
        vips::VImage h = (hsv[0] + shift).remainder_const({256.0});
        // Saturation and value are scaled, not shifted: 50 multiplies by 1.5, and -100 reduces the
        // band to 0.
        vips::VImage sv = hsv.extract_band(1, vips::VImage::option()->set("n", 2))
                              .linear({1.0 + saturation / 100.0, 1.0 + value / 100.0}, {0.0, 0.0});
        vips::VImage joined = h.bandjoin(sv).cast(VIPS_FORMAT_UCHAR);
        // The joined bands must be tagged as HSV again, since colourspace chooses its conversion
        // by that tag.
        return joined.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_HSV))
            .colourspace(VIPS_INTERPRETATION_sRGB);
    });
}

// The amounts are plain levels added to each channel, not percentages as in OpBrightness.
void OpRgb(Session& s, int red, int green, int blue) {
    WithLuts(s, MakeLut([=](int i) { return i + red; }), MakeLut([=](int i) { return i + green; }),
             MakeLut([=](int i) { return i + blue; }));
}

// Clip is the fraction of pixels ignored at each end. Stretching per channel can shift the colour
// balance; the other mode takes the range from the grey values and applies one table to all three
// channels.
void OpAutoLevel(Session& s, double clip, bool perChannel) {
    QImage img = WorkingImage(s);
    std::array<uint64_t, 256> hr{}, hg{}, hb{}, hl{};
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            ++hr[qRed(p)];
            ++hg[qGreen(p)];
            ++hb[qBlue(p)];
            ++hl[qGray(p)];
        }
    }
    const uint64_t total = static_cast<uint64_t>(img.width()) * img.height();
    if (perChannel) {
        auto [rl, rh] = Levels(hr, total, clip);
        auto [gl, gh] = Levels(hg, total, clip);
        auto [bl, bh] = Levels(hb, total, clip);
        ApplyLuts(img, StretchLut(rl, rh), StretchLut(gl, gh), StretchLut(bl, bh));
    } else {
        auto [lo, hi] = Levels(hl, total, clip);
        const Lut lut = StretchLut(lo, hi);
        ApplyLuts(img, lut, lut, lut);
    }
    ReplaceImage(s, img);
}

void OpNegative(Session& s) {
    const Lut lut = MakeLut([](int i) { return 255 - i; });
    WithLuts(s, lut, lut, lut);
}

void OpNeon(Session& s) {
    // Glowing edges: the gradient of each colour, brightened, on black.
    WithVips(s, [](vips::VImage in) {
        const std::vector<double> gx{-1, 0, 1, -2, 0, 2, -1, 0, 1};
        const std::vector<double> gy{-1, -2, -1, 0, 0, 0, 1, 2, 1};
        // Gradients can be negative, so the work is done in float until the final cast. Flat areas
        // come out black; a step of 10 across a vertical edge gives 40 * 1.5 = 60.
        vips::VImage f = in.cast(VIPS_FORMAT_FLOAT);
        vips::VImage a = f.conv(Matrix(3, 3, gx, 1, 0));
        vips::VImage b = f.conv(Matrix(3, 3, gy, 1, 0));
        return ((a * a + b * b).pow(0.5) * 1.5).cast(VIPS_FORMAT_UCHAR);
    });
}

// A median filter stands for the paint strokes; radius 3 uses a window of 7 x 7 pixels.
void OpOilPaint(Session& s, int radius) {
    const int r = std::clamp(radius, 1, 20);
    WithVips(s, [=](vips::VImage in) { return in.median(2 * r + 1); });
}

// The amount counts tenths of a pixel of sigma: 25 gives 2.5, and 3 or less gives the minimum of
// 0.3.
void OpGaussianBlur(Session& s, int amount) {
    const double sigma = std::max(0.3, amount / 10.0);
    WithVips(s, [=](vips::VImage in) { return in.gaussblur(sigma); });
}

void OpSharpen(Session& s, int amount) {
    const double a = std::clamp(amount, 0, 500) / 100.0;
    // The weights add up to 1, so flat areas keep their colour. Amount 100 gives a centre of 5 and
    // four neighbours of -1.
    const std::vector<double> k{0, -a, 0, -a, 1 + 4 * a, -a, 0, -a, 0};
    WithVips(s, [&](vips::VImage in) { return in.cast(VIPS_FORMAT_FLOAT).conv(Matrix(3, 3, k, 1, 0)); });
}

void OpSoften(Session& s, int amount) {
    // Maps 0 to 100 onto a sigma of 0.4 to 2.4; even amount 0 blurs slightly.
    const double sigma = 0.4 + std::clamp(amount, 0, 100) / 50.0;
    WithVips(s, [=](vips::VImage in) { return in.gaussblur(sigma); });
}

// The kernel must hold width * height values, row by row; each side is limited to 64.
void OpConvolve(Session& s, int width, int height, const int16_t* kernel, int offR, int offG, int offB) {
    if (!kernel || width <= 0 || height <= 0 || width > 64 || height > 64) {
        throw PipError(QStringLiteral("Invalid convolution kernel"));
    }
    std::vector<double> k(kernel, kernel + width * height);
    double sum = 0;
    for (double v : k) {
        sum += v;
    }
    // Dividing by the sum keeps the brightness: nine ones give the plain average. An edge kernel
    // adding up to 0 is left undivided.
    const double scale = sum == 0 ? 1 : sum;
    WithVips(s, [&](vips::VImage in) {
        return in.cast(VIPS_FORMAT_FLOAT)
            .conv(Matrix(width, height, k, scale, 0))
            .linear({1.0, 1.0, 1.0}, {double(offR), double(offG), double(offB)});
    });
}

// Combines two kernels of size * size values as a gradient magnitude: responses of 30 and 40 give
// 50, plus offset. Neither kernel is divided by its sum.
void OpConvolveTwin(Session& s, int size, const int16_t* k1, const int16_t* k2, int offset) {
    if (!k1 || !k2 || size <= 0 || size > 64) {
        throw PipError(QStringLiteral("Invalid convolution kernels"));
    }
    std::vector<double> a(k1, k1 + size * size), b(k2, k2 + size * size);
    WithVips(s, [&](vips::VImage in) {
        vips::VImage f = in.cast(VIPS_FORMAT_FLOAT);
        vips::VImage c1 = f.conv(Matrix(size, size, a, 1, 0));
        vips::VImage c2 = f.conv(Matrix(size, size, b, 1, 0));
        return (c1 * c1 + c2 * c2).pow(0.5) + offset;
    });
}

// The palette is chosen for the picture and errors are diffused whatever the flag says: a
// fixed palette without diffusion turns gradients into bands.
void OpReduceColors(Session& s, int colors, int bits, bool) {
    // The recorded depth comes from bits alone, not from the number of colours.
    ReplaceImage(s, QuantizeImage(WorkingImage(s), colors), std::clamp(bits, 1, 8));
}

// Only the values 24 and 32 are accepted; 24 stores the picture without an alpha channel.
void OpIncreaseDepth(Session& s, int bits) {
    RequireImage(s);
    if (bits != 24 && bits != 32) {
        throw PipError(QStringLiteral("Unsupported depth: %1").arg(bits));
    }
    QImage img = s.state.image.convertToFormat(bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    ReplaceImage(s, img, bits);
}

void OpEnlarge(Session& s, int left, int top, int right, int bottom) {
    QImage img = WorkingImage(s);
    if (left < 0 || top < 0 || right < 0 || bottom < 0) {
        throw PipError(QStringLiteral("Invalid margins"));
    }
    QImage out(img.width() + left + right, img.height() + top + bottom, img.format());
    if (out.isNull()) {
        throw PipError(QStringLiteral("Not enough memory to enlarge the image"));
    }
    out.fill(s.backgroundColor);
    QPainter p(&out);
    // Source mode copies the pixels with their alpha; the default mode would blend transparent
    // ones with the background fill.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(left, top, img);
    p.end();
    ReplaceImage(s, out, s.state.bitsPerPixel);
}

void OpMergeImage(Session& s, const Session& source, int x, int y, int opacity) {
    QImage img = WorkingImage(s);
    QImage src = WorkingImage(source);
    if (source.transparentEnabled) {
        // A picture without alpha has to gain the channel first, so that key pixels can be made
        // transparent.
        src = src.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = source.transparentColor & 0xFFFFFF;
        for (int yy = 0; yy < src.height(); ++yy) {
            auto* line = reinterpret_cast<QRgb*>(src.scanLine(yy));
            for (int xx = 0; xx < src.width(); ++xx) {
                // The alpha byte is left out of the comparison. Matching pixels become fully
                // transparent, and painting them leaves the target as it was.
                if ((line[xx] & 0xFFFFFF) == key) {
                    line[xx] = 0;
                }
            }
        }
    }
    QPainter p(&img);
    p.setOpacity(std::clamp(opacity, 0, 100) / 100.0);
    p.drawImage(x, y, src);
    p.end();
    ReplaceImage(s, img);
}

// Paints the picture over a solid colour: transparent pixels show the colour, half-transparent
// ones a mix. The result has no alpha channel.
void OpFlattenAlpha(Session& s, QRgb color) {
    QImage img = WorkingImage(s);
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(color);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    p.end();
    ReplaceImage(s, out, 24);
}

void OpAlphaMask(Session& s, const Session& mask) {
    QImage img = WorkingImage(s).convertToFormat(QImage::Format_ARGB32);
    // The mask is stretched to the picture's size without keeping its aspect, so both can be
    // walked row by row together.
    const QImage m = WorkingImage(mask).scaled(img.size());
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const auto* ml = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // The mask's grey value replaces any earlier alpha: white is opaque, black fully
            // transparent.
            line[x] = (line[x] & 0xFFFFFF) | (static_cast<QRgb>(qGray(ml[x])) << 24);
        }
    }
    ReplaceImage(s, img, 32);
}

void OpCopyRect(Session& s, const Session& source, QRect rect, QPoint to) {
    QImage img = WorkingImage(s);
    const QImage src = WorkingImage(source).copy(rect.intersected(source.state.image.rect()));
    QPainter p(&img);
    // The copied pixels overwrite the target instead of being blended with it, unlike in
    // OpMergeImage.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(to, src);
    p.end();
    ReplaceImage(s, img);
}

void OpNewImage(Session& s, int width, int height, int bits) {
    if (width <= 0 || height <= 0) {
        throw PipError(QStringLiteral("Invalid size %1 x %2").arg(width).arg(height));
    }
    QImage img(width, height, bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (img.isNull()) {
        throw PipError(QStringLiteral("Not enough memory for an image of %1 x %2").arg(width).arg(height));
    }
    // The new picture is allocated and filled before the session is reset, so a failed allocation
    // leaves the old picture in place and the fill uses the current background colour.
    img.fill(s.backgroundColor);
    // Carried across ResetImage, so the setting is the same afterwards whatever the reset does to
    // it.
    const bool autoRotate = s.autoRotate;
    s.ResetImage();
    s.autoRotate = autoRotate;
    s.state = ImageState{img, bits == 32 ? 32 : 24};
    s.origWidth = width;
    s.origHeight = height;
    s.pageCount = 1;
}

// Answers false with colour 0 for a missing picture or an outside position, where SetPixel raises.
bool GetPixel(const Session& s, int x, int y, QRgb& color) {
    if (!s.HasImage() || !s.state.image.valid(x, y)) {
        color = 0;
        return false;
    }
    color = s.state.image.pixel(x, y);
    return true;
}

// Clamps the colour parts and keeps the pixel's alpha. With autoUndo on, each call adds an undo
// step of its own.
void SetPixel(Session& s, int x, int y, int red, int green, int blue) {
    RequireImage(s);
    if (!s.state.image.valid(x, y)) {
        throw PipError(QStringLiteral("Pixel %1,%2 lies outside the image").arg(x).arg(y));
    }
    QImage img = WorkingImage(s);
    img.setPixel(x, y,
                 qRgba(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255),
                       qAlpha(img.pixel(x, y))));
    ReplaceImage(s, img);
}

// Saves the state by hand; unlike ReplaceImage it leaves the redo stack alone.
bool PushUndo(Session& s) {
    s.undoStack.push_back(s.state);
    return true;
}

// Restores the newest snapshot; keep leaves it on the stack to be restored again. The current
// state is not saved for redo, so a caller that wants that must call PushRedo first.
bool PopUndo(Session& s, bool keep) {
    if (s.undoStack.empty()) {
        return false;
    }
    s.state = s.undoStack.back();
    if (!keep) {
        s.undoStack.pop_back();
    }
    return true;
}

bool PushRedo(Session& s) {
    s.redoStack.push_back(s.state);
    return true;
}

// The mirror of PopUndo, without the keep option: the state being replaced is not pushed onto the
// undo stack here.
bool PopRedo(Session& s) {
    if (s.redoStack.empty()) {
        return false;
    }
    s.state = s.redoStack.back();
    s.redoStack.pop_back();
    return true;
}

} // namespace pip
