#include "platform/imaging/PipShrink.h"

#include "platform/imaging/PipCore.h"
#include "platform/imaging/PipResample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace pip {

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// The reduction's kernel: none samples the nearest pixel (filter 0). Filters 1 and 2 keep dark or
// light lines when libvips reduces; its Lanczos 3 comes closest to them.
std::optional<Kernel> KernelOf(int filter) {
    switch (filter) {
    case 0:
        return std::nullopt;
    case 1:
    case 2:
        return Kernel::Lanczos3;
    default:
        return KernelOfFilter(filter);
    }
}

// For each output position: the first input position and the fixed-point weights of the
// inputs from there on (positions past an edge repeat the edge).
struct Taps {
    int count = 0;
    std::vector<int> first;
    std::vector<int16_t> weights; // count per output position
};

Taps MakeTaps(int in, int out, std::optional<Kernel> k) {
    const double scale = double(in) / out;
    const double stretch = std::max(1.0, scale);
    const double support = (k ? KernelRadius(*k) : 0.5) * stretch;
    Taps t;
    t.count = !k ? 1 : int(std::ceil(support)) * 2 + 1;
    t.first.resize(size_t(out));
    t.weights.assign(size_t(out) * t.count, 0);
    std::vector<double> w(size_t(t.count));
    for (int o = 0; o < out; ++o) {
        // Pixel centres line up: output pixel o covers input [o * scale, (o + 1) * scale).
        const double centre = (o + 0.5) * scale - 0.5;
        if (!k) {
            t.first[size_t(o)] = std::clamp(int(std::floor(centre + 0.5)), 0, in - 1);
            t.weights[size_t(o)] = kWeightOne;
            continue;
        }
        const int first = int(std::floor(centre - support)) + 1;
        double sum = 0;
        for (int i = 0; i < t.count; ++i) {
            w[size_t(i)] = KernelWeight(*k, (first + i - centre) / stretch);
            sum += w[size_t(i)];
        }
        // Edges repeat: fold the weights of positions outside onto the edge pixels, so the
        // inner loops never test bounds.
        const int lo = std::clamp(first, 0, in - 1);
        const int span = std::min(t.count, in);
        const int start = std::clamp(lo, 0, std::max(0, in - t.count));
        std::vector<double> folded(size_t(t.count), 0.0);
        for (int i = 0; i < t.count; ++i) {
            const int pos = std::clamp(first + i, 0, in - 1);
            folded[size_t(std::clamp(pos - start, 0, span - 1))] += w[size_t(i)];
        }
        int total = 0;
        int biggest = 0;
        for (int i = 0; i < t.count; ++i) {
            const int v = int(std::lround(folded[size_t(i)] / sum * kWeightOne));
            t.weights[size_t(o) * t.count + i] = int16_t(v);
            total += v;
            if (std::abs(v) > std::abs(t.weights[size_t(o) * t.count + biggest])) {
                biggest = i;
            }
        }
        // Rounding must not brighten or darken a flat area.
        t.weights[size_t(o) * t.count + biggest] =
            int16_t(t.weights[size_t(o) * t.count + biggest] + kWeightOne - total);
        t.first[size_t(o)] = start;
    }
    if (t.count > in) {
        t.count = in;
        // Only the first "in" weights can be nonzero when the kernel is wider than the image.
        std::vector<int16_t> narrow(size_t(out) * t.count);
        const size_t wide = t.weights.size() / size_t(out);
        for (int o = 0; o < out; ++o) {
            std::copy_n(t.weights.begin() + ptrdiff_t(size_t(o) * wide), t.count,
                        narrow.begin() + ptrdiff_t(size_t(o) * t.count));
        }
        t.weights = std::move(narrow);
    }
    return t;
}

uint8_t Clamp8(int32_t v) {
    v = (v + (1 << (kWeightBits - 1))) >> kWeightBits;
    return uint8_t(std::clamp(v, 0, 255));
}

// Averages factorX x factorY blocks (the last ones may be partial).
QImage BoxShrink(const QImage& in, int factorX, int factorY) {
    const int outW = (in.width() + factorX - 1) / factorX;
    const int outH = (in.height() + factorY - 1) / factorY;
    QImage out(outW, outH, in.format());
    std::vector<uint32_t> sums(size_t(outW) * 4);
    for (int oy = 0; oy < outH; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = oy * factorY;
        const int rows = std::min(factorY, in.height() - y0);
        for (int y = y0; y < y0 + rows; ++y) {
            const uint8_t* line = in.constScanLine(y);
            for (int x = 0; x < in.width(); ++x) {
                uint32_t* s = &sums[size_t(x / factorX) * 4];
                for (int c = 0; c < 4; ++c) {
                    s[c] += line[x * 4 + c];
                }
            }
        }
        uint8_t* dst = out.scanLine(oy);
        for (int ox = 0; ox < outW; ++ox) {
            const uint32_t n = uint32_t(rows * std::min(factorX, in.width() - ox * factorX));
            for (int c = 0; c < 4; ++c) {
                dst[ox * 4 + c] = uint8_t((sums[size_t(ox) * 4 + c] + n / 2) / n);
            }
        }
    }
    return out;
}

// Rows first: the vertical pass runs over whole rows, which the compiler vectorises, and leaves
// the horizontal pass only the output's rows.
QImage Reduce(const QImage& in, int outW, int outH, std::optional<Kernel> k) {
    const Taps vt = MakeTaps(in.height(), outH, k);
    const Taps ht = MakeTaps(in.width(), outW, k);
    const int rowLength = in.width() * 4;
    std::vector<int32_t> acc(static_cast<size_t>(rowLength));
    std::vector<uint8_t> row(static_cast<size_t>(rowLength));
    QImage out(outW, outH, in.format());
    for (int oy = 0; oy < outH; ++oy) {
        std::fill(acc.begin(), acc.end(), 0);
        const int16_t* wy = &vt.weights[size_t(oy) * vt.count];
        for (int i = 0; i < vt.count; ++i) {
            const int32_t weight = wy[i];
            if (weight == 0) {
                continue;
            }
            const uint8_t* src = in.constScanLine(vt.first[size_t(oy)] + i);
            for (int x = 0; x < rowLength; ++x) {
                acc[size_t(x)] += weight * src[x];
            }
        }
        for (int x = 0; x < rowLength; ++x) {
            row[size_t(x)] = Clamp8(acc[size_t(x)]);
        }
        uint8_t* dst = out.scanLine(oy);
        for (int ox = 0; ox < outW; ++ox) {
            const int16_t* wx = &ht.weights[size_t(ox) * ht.count];
            const uint8_t* src = &row[size_t(ht.first[size_t(ox)]) * 4];
            int32_t sum[4] = {0, 0, 0, 0};
            for (int i = 0; i < ht.count; ++i) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] += wx[i] * src[i * 4 + c];
                }
            }
            for (int c = 0; c < 4; ++c) {
                dst[ox * 4 + c] = Clamp8(sum[c]);
            }
        }
    }
    return out;
}

} // namespace

bool CanShrink(int filter) {
    return filter != 1 && filter != 2;
}

QImage ShrinkImage(const QImage& image, int width, int height, int filter) {
    if (image.isNull() || width <= 0 || height <= 0 || width > image.width() || height > image.height()) {
        throw PipError(QStringLiteral("Invalid thumbnail size %1 x %2").arg(width).arg(height));
    }
    const bool alpha = image.hasAlphaChannel();
    // Averaging colours weighted by their opacity keeps transparent pixels from darkening edges.
    QImage in = image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (width == in.width() && height == in.height()) {
        return alpha ? in.convertToFormat(QImage::Format_ARGB32) : in;
    }
    const std::optional<Kernel> k = KernelOf(filter);
    if (k) {
        // As libvips: whole-factor averaging down to no less than twice the final size.
        const int fx = std::max(1, int(double(in.width()) / width / 2));
        const int fy = std::max(1, int(double(in.height()) / height / 2));
        if (fx > 1 || fy > 1) {
            in = BoxShrink(in, fx, fy);
        }
    }
    QImage out = Reduce(in, width, height, k);
    return alpha ? out.convertToFormat(QImage::Format_ARGB32) : out;
}

} // namespace pip
