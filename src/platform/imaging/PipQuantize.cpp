#include "platform/imaging/PipQuantize.h"

#include "platform/imaging/PipCore.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace pip {

namespace {

struct AttrDeleter {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct HistogramDeleter {
    void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};
struct ResultDeleter {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

void Check(liq_error error, const char* step) {
    if (error != LIQ_OK) {
        throw PipError(QStringLiteral("Unable to reduce the colours (%1: error %2)")
                           .arg(QLatin1String(step))
                           .arg(int(error)));
    }
}

struct Colour {
    int r, g, b;
};

// The picture's colours, five bits a channel; each cell stands for the mean of its pixels.
std::vector<liq_histogram_entry> Histogram(const QImage& rgb) {
    constexpr int kCells = 1 << 15;
    std::vector<std::array<uint32_t, 4>> cells(kCells, {0, 0, 0, 0});
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            auto& cell = cells[size_t((qRed(p) >> 3) << 10 | (qGreen(p) >> 3) << 5 | (qBlue(p) >> 3))];
            ++cell[0];
            cell[1] += uint32_t(qRed(p));
            cell[2] += uint32_t(qGreen(p));
            cell[3] += uint32_t(qBlue(p));
        }
    }
    std::vector<liq_histogram_entry> entries;
    for (const auto& c : cells) {
        if (c[0] != 0) {
            const uint32_t n = c[0];
            entries.push_back(
                {{uint8_t((c[1] + n / 2) / n), uint8_t((c[2] + n / 2) / n), uint8_t((c[3] + n / 2) / n), 255},
                 n});
        }
    }
    return entries;
}

// libimagequant spreads its palette search over an OpenMP team of a thread a core. For the few
// thousand colours of a histogram the team costs more than it saves, and thumbnail builders
// running side by side each wake a team of their own: dozens of threads spinning against each
// other. The setting belongs to the calling thread alone.
class OneOpenMpThread {
public:
    OneOpenMpThread() : FBefore(omp_get_max_threads()) { omp_set_num_threads(1); }
    ~OneOpenMpThread() { omp_set_num_threads(FBefore); }
    OneOpenMpThread(const OneOpenMpThread&) = delete;
    OneOpenMpThread& operator=(const OneOpenMpThread&) = delete;

private:
    int FBefore;
};

std::vector<Colour> ChoosePalette(const QImage& rgb, int colors) {
    const OneOpenMpThread oneThread;
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) {
        throw PipError(QStringLiteral("Unable to reduce the colours (out of memory)"));
    }
    Check(liq_set_max_colors(attr.get(), colors), "colours");
    // The fastest setting is ample for a histogram of a few thousand cells.
    Check(liq_set_speed(attr.get(), 10), "speed");
    std::unique_ptr<liq_histogram, HistogramDeleter> histogram(liq_histogram_create(attr.get()));
    const std::vector<liq_histogram_entry> entries = Histogram(rgb);
    Check(liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), int(entries.size()), 0),
          "histogram");
    liq_result* raw = nullptr;
    Check(liq_histogram_quantize(histogram.get(), attr.get(), &raw), "palette");
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    const liq_palette* palette = liq_get_palette(result.get());
    std::vector<Colour> out;
    for (unsigned i = 0; i < palette->count; ++i) {
        out.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    }
    if (out.empty()) {
        throw PipError(QStringLiteral("Unable to reduce the colours (empty palette)"));
    }
    return out;
}

// Nearest palette colour of a colour, to within the 8 x 8 x 8 cell of the colour cube it lies
// in: the answer for the cell's centre is kept, so each cell is searched once (error diffusion
// carries the small difference to the next pixels). A search looks only at the entries that can
// be nearest somewhere in the surrounding 64 x 64 x 64 box, those no farther at their closest
// than the best entry is at its farthest, nearest first, and stops when none can be nearer.
class NearestColour {
public:
    explicit NearestColour(const std::vector<Colour>& palette)
        : FPalette(palette), FCells(size_t(1) << 15, -1) {}

    int Find(int r, int g, int b) {
        int16_t& cell = FCells[size_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))];
        if (cell < 0) {
            cell = int16_t(Search((r & ~7) | 4, (g & ~7) | 4, (b & ~7) | 4));
        }
        return cell;
    }

private:
    static constexpr int kSide = 64;
    struct Candidate {
        int nearest; // squared distance from the box at the entry's closest
        int index;
    };

    static int AxisNear(int v, int lo) {
        return v < lo ? lo - v : (v > lo + kSide - 1 ? v - lo - kSide + 1 : 0);
    }
    static int AxisFar(int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - lo - kSide + 1)); }

    int Search(int r, int g, int b) {
        const int box = (r / kSide) << 4 | (g / kSide) << 2 | (b / kSide);
        std::vector<Candidate>& candidates = FBoxes[size_t(box)];
        if (candidates.empty()) {
            List(box, candidates);
        }
        int best = candidates[0].index;
        int bestDistance = INT32_MAX;
        for (const Candidate& candidate : candidates) {
            if (candidate.nearest >= bestDistance) {
                break; // sorted: none of the rest can be nearer
            }
            const Colour& c = FPalette[size_t(candidate.index)];
            const int d = (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
            if (d < bestDistance) {
                bestDistance = d;
                best = candidate.index;
            }
        }
        return best;
    }

    void List(int box, std::vector<Candidate>& out) const {
        const int r0 = (box >> 4) * kSide, g0 = ((box >> 2) & 3) * kSide, b0 = (box & 3) * kSide;
        int bound = INT32_MAX;
        for (const Colour& c : FPalette) {
            const int fr = AxisFar(c.r, r0), fg = AxisFar(c.g, g0), fb = AxisFar(c.b, b0);
            bound = std::min(bound, fr * fr + fg * fg + fb * fb);
        }
        for (size_t i = 0; i < FPalette.size(); ++i) {
            const Colour& c = FPalette[i];
            const int nr = AxisNear(c.r, r0), ng = AxisNear(c.g, g0), nb = AxisNear(c.b, b0);
            const int nearest = nr * nr + ng * ng + nb * nb;
            if (nearest <= bound) {
                out.push_back({nearest, int(i)});
            }
        }
        std::sort(out.begin(), out.end(),
                  [](const Candidate& a, const Candidate& b) { return a.nearest < b.nearest; });
    }

    const std::vector<Colour>& FPalette;
    std::vector<int16_t> FCells;
    std::array<std::vector<Candidate>, 64> FBoxes;
};

uint8_t Clamp8(int v) {
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Floyd-Steinberg error diffusion, alternating direction on each row so errors do not drift.
// Three quarters of the error travel on: full diffusion sprinkles noise over smooth areas that a
// palette made for the picture already renders closely.
void Remap(const QImage& rgb, const std::vector<Colour>& palette, QImage& out) {
    NearestColour nearest(palette);
    const int w = rgb.width();
    // Errors in sixty-fourths (three quarters of sixteenths), with a pixel of margin each side.
    std::vector<int> rows(size_t(w + 2) * 6, 0);
    int* current = rows.data();
    int* next = current + size_t(w + 2) * 3;
    for (int y = 0; y < rgb.height(); ++y) {
        std::fill(next, next + size_t(w + 2) * 3, 0);
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        const int step = (y & 1) == 0 ? 1 : -1;
        for (int i = 0, x = step > 0 ? 0 : w - 1; i < w; ++i, x += step) {
            int* e = current + (x + 1) * 3;
            const QRgb p = line[x];
            const int r = Clamp8(qRed(p) + ((e[0] + 32) >> 6));
            const int g = Clamp8(qGreen(p) + ((e[1] + 32) >> 6));
            const int b = Clamp8(qBlue(p) + ((e[2] + 32) >> 6));
            const int index = nearest.Find(r, g, b);
            dst[x] = uchar(index);
            const Colour& chosen = palette[size_t(index)];
            const int err[3] = {r - chosen.r, g - chosen.g, b - chosen.b};
            int* ahead = e + step * 3;
            int* below = next + (x + 1) * 3;
            for (int c = 0; c < 3; ++c) {
                const int v = err[c] * 3; // three quarters, in sixty-fourths: 3 x (7, 3, 5, 1)
                ahead[c] += v * 7;
                below[c - step * 3] += v * 3;
                below[c] += v * 5;
                below[c + step * 3] += v;
            }
        }
        std::swap(current, next);
    }
}

} // namespace

QImage QuantizeImage(const QImage& image, int colors) {
    if (image.isNull()) {
        throw PipError(QStringLiteral("No image to reduce"));
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const std::vector<Colour> palette = ChoosePalette(rgb, std::clamp(colors, 2, 256));
    QImage out(rgb.width(), rgb.height(), QImage::Format_Indexed8);
    if (out.isNull()) {
        throw PipError(QStringLiteral("Not enough memory to reduce the colours"));
    }
    QList<QRgb> table;
    for (const Colour& c : palette) {
        table << qRgb(c.r, c.g, c.b);
    }
    out.setColorTable(table);
    Remap(rgb, palette, out);
    return out;
}

} // namespace pip
