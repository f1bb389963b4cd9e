/*
 * Scales a picture and returns one rectangle of the result, using two one-dimensional passes.
 * ResampleRegion has TapsOf list the source pixels and weights for each output column and row,
 * then filters horizontally into a float buffer and vertically from that buffer into the result.
 * The vertical pass reads what the horizontal one wrote, so the first InBands call has to join its
 * threads before the second begins. Within a pass, bands share only tables they read and write
 * separate rows, so they need no lock.
 */
#include "platform/imaging/PipResample.h"

#include "platform/imaging/PipCore.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace pip {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The cubic of Mitchell and Netravali with parameters B and C: (0, 0.5) is Catmull-Rom,
// (1/3, 1/3) Mitchell's recommendation.
double BcCubic(double b, double c, double x) {
    x = std::abs(x);
    // With (0, 0.5) the weight is 1 at x = 0 and 0 at x = 1, so source values are met exactly;
    // with (1/3, 1/3) it is 8/9 and 1/18, a slight blur.
    if (x < 1) {
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    }
    if (x < 2) {
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6;
    }
    return 0;
}

double Sinc(double x) {
    // The quotient below would be 0 / 0 here; its limit is 1.
    if (x == 0) {
        return 1;
    }
    const double px = kPi * x;
    return std::sin(px) / px;
}

} // namespace

double KernelRadius(Kernel kernel) {
    switch (kernel) {
    case Kernel::Linear:
        return 1;
    case Kernel::Cubic:
    case Kernel::Mitchell:
        return 2;
    case Kernel::Lanczos3:
        return 3;
    }
    return 1;
}

namespace {

// The weights of one axis: output pixel i reads Width source pixels from First[i] on (indices
// outside the picture read its edge pixel).
struct AxisTaps {
    int Width = 0;
    std::vector<int> First;
    std::vector<float> Weights; // Width per output pixel
};

AxisTaps TapsOf(int sourceSize, int scaledSize, int start, int count, Kernel kernel) {
    const double scale = double(scaledSize) / sourceSize;
    // A reduction widens the kernel so that every source pixel is weighed.
    const double stretch = scale < 1 ? 1 / scale : 1;
    const double support = KernelRadius(kernel) * stretch;
    AxisTaps taps;
    // Enough taps to cover the kernel wherever the centre falls between pixels. Doubling with
    // Cubic gives support 2 and Width 5; halving gives support 4 and Width 9.
    taps.Width = int(std::ceil(support)) * 2 + 1;
    taps.First.resize(size_t(count));
    taps.Weights.resize(size_t(count) * size_t(taps.Width));
    for (int i = 0; i < count; ++i) {
        // Maps the middle of an output pixel back to source coordinates. start counts in the whole
        // scaled picture, so a region gets the same weights as a full rendering. When doubling,
        // output pixel 0 lands at 0.5 / 2 - 0.5 = -0.25; with Cubic, first is then floor(-2.25) +
        // 1 = -2.
        const double centre = (start + i + 0.5) / scale - 0.5;
        const int first = int(std::floor(centre - support)) + 1;
        float* w = &taps.Weights[size_t(i) * size_t(taps.Width)];
        double sum = 0;
        for (int t = 0; t < taps.Width; ++t) {
            const double value = KernelWeight(kernel, (first + t - centre) / stretch);
            w[t] = float(value);
            sum += value;
        }
        // Sampled weights need not add up to 1; dividing by their sum keeps a flat area at its own
        // value.
        if (sum != 0) {
            for (int t = 0; t < taps.Width; ++t) {
                w[t] = float(w[t] / sum);
            }
        }
        taps.First[size_t(i)] = first;
    }
    return taps;
}

// Runs body over [0, count) in bands on a few threads: a full-screen enlargement is tens of
// millions of multiply-adds, and panning redraws it at every step.
template <class F> void InBands(int count, F&& body) {
    // hardware_concurrency may return 0, which the clamp turns into a single thread.
    const int threads = count < 64 ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    if (threads <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> workers;
    const int band = (count + threads - 1) / threads;
    for (int t = 1; t < threads; ++t) {
        // The band size is rounded up, so the last band is cut short: 65 rows on 4 threads split
        // into 17, 17, 17 and 14.
        const int begin = std::min(count, t * band);
        const int end = std::min(count, begin + band);
        workers.emplace_back([&body, begin, end] { body(begin, end); });
    }
    body(0, std::min(count, band));
    for (std::thread& w : workers) {
        w.join();
    }
}

uint8_t ToByte(float v) {
    return uint8_t(std::clamp(int(std::lround(v)), 0, 255));
}

} // namespace

Kernel KernelOfFilter(int filter) {
    switch (filter) {
    case 1:
    case 2:
    case 3:
        return Kernel::Linear;
    case 4:
        return Kernel::Cubic;
    case 5:
        return Kernel::Mitchell;
    // Numbers outside 1 to 5 end here, 0 included, so a caller wanting nearest-pixel sampling must
    // test for 0 first.
    default:
        return Kernel::Lanczos3;
    }
}

double KernelWeight(Kernel kernel, double x) {
    switch (kernel) {
    case Kernel::Linear:
        return std::max(0.0, 1 - std::abs(x));
    case Kernel::Cubic:
        return BcCubic(0, 0.5, x);
    case Kernel::Mitchell:
        return BcCubic(1.0 / 3, 1.0 / 3, x);
    case Kernel::Lanczos3:
        return std::abs(x) < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    }
    return 0;
}

QImage ResampleRegion(const QImage& image, const QSize& scaledSize, const QRect& region, Kernel kernel) {
    if (image.isNull() || scaledSize.isEmpty() || region.isEmpty()) {
        throw PipError(QStringLiteral("Nothing to resample"));
    }
    // Colours with alpha are filtered premultiplied, so that transparent pixels do not bleed their
    // hidden colour into edges.
    const QImage::Format format =
        image.format() == QImage::Format_RGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QImage src = image.convertToFormat(format);
    const int sw = src.width();
    const int sh = src.height();
    const AxisTaps across = TapsOf(sw, scaledSize.width(), region.left(), region.width(), kernel);
    const AxisTaps down = TapsOf(sh, scaledSize.height(), region.top(), region.height(), kernel);

    // The source rows the vertical pass reads.
    const int rowLo = std::clamp(down.First.front(), 0, sh - 1);
    // First never decreases along an axis, so its front and back bound the rows needed. For 100
    // source rows doubled with Cubic, a region of 20 rows from 100 on needs only rows 48 to 62.
    const int rowHi = std::clamp(down.First.back() + down.Width - 1, 0, sh - 1);
    const int rows = rowHi - rowLo + 1;
    const int outW = region.width();
    // Four floats a pixel: alpha, red, green, blue. Values stay unrounded and may lie outside 0 to
    // 255 until the vertical pass is done.
    std::vector<float> mid(size_t(rows) * size_t(outW) * 4);
    InBands(rows, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(rowLo + r));
            float* out = &mid[size_t(r) * size_t(outW) * 4];
            for (int i = 0; i < outW; ++i) {
                const float* w = &across.Weights[size_t(i) * size_t(across.Width)];
                float a = 0, red = 0, green = 0, blue = 0;
                for (int t = 0; t < across.Width; ++t) {
                    const QRgb p = line[std::clamp(across.First[size_t(i)] + t, 0, sw - 1)];
                    a += w[t] * float(qAlpha(p));
                    red += w[t] * float(qRed(p));
                    green += w[t] * float(qGreen(p));
                    blue += w[t] * float(qBlue(p));
                }
                out[4 * i] = a;
                out[4 * i + 1] = red;
                out[4 * i + 2] = green;
                out[4 * i + 3] = blue;
            }
        }
    });

    QImage result(region.size(), format);
    if (result.isNull()) {
        throw PipError(
            QStringLiteral("Not enough memory for an image of %1 x %2").arg(outW).arg(region.height()));
    }
    // Taken once: the bands write their own rows of one unshared image.
    uchar* bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    InBands(region.height(), [&](int first, int last) {
        for (int j = first; j < last; ++j) {
            const float* w = &down.Weights[size_t(j) * size_t(down.Width)];
            auto* line = reinterpret_cast<QRgb*>(bits + qsizetype(j) * stride);
            for (int i = 0; i < outW; ++i) {
                float a = 0, red = 0, green = 0, blue = 0;
                for (int t = 0; t < down.Width; ++t) {
                    // The clamp matches the one that set rowLo and rowHi, so the row always falls
                    // inside mid.
                    const int row = std::clamp(down.First[size_t(j)] + t, 0, sh - 1) - rowLo;
                    const float* p = &mid[(size_t(row) * size_t(outW) + size_t(i)) * 4];
                    a += w[t] * p[0];
                    red += w[t] * p[1];
                    green += w[t] * p[2];
                    blue += w[t] * p[3];
                }
                const uint8_t alpha = format == QImage::Format_RGB32 ? 255 : ToByte(a);
                // Kernels with negative lobes can overshoot; premultiplied colour never exceeds alpha.
                line[i] = qRgba(std::min(ToByte(red), alpha), std::min(ToByte(green), alpha),
                                std::min(ToByte(blue), alpha), alpha);
            }
        }
    });
    return result;
}

} // namespace pip
