#include "platform/imaging/PipQuantize.h"

#include "platform/imaging/PipCore.h"

#include <libimagequant.h>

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

std::vector<Colour> ChoosePalette(const QImage& rgb, int colors) {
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
// be nearest somewhere in the surrounding 32 x 32 x 32 box, those no farther at their closest
// than the best entry is at its farthest, nearest first, and stops when none can be nearer.
class NearestColour {
public:
    explicit NearestColour(const std::vector<Colour>& palette)
        : FPalette(palette), FCells(size_t(1) << 15, -1) {}

    int Find(int r, int g, int b) {
        const size_t cell = size_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        if (FCells[cell] < 0) {
            FCells[cell] = int16_t(Search((r & ~7) | 4, (g & ~7) | 4, (b & ~7) | 4));
        }
        return FCells[cell];
    }

private:
    static constexpr int kSide = 32;
    static int AxisNear(int v, int lo) {
        return v < lo ? lo - v : (v > lo + kSide - 1 ? v - lo - kSide + 1 : 0);
    }
    static int AxisFar(int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - lo - kSide + 1)); }

    int Search(int r, int g, int b) {
        const int box = (r / kSide) << 6 | (g / kSide) << 3 | (b / kSide);
        std::vector<Candidate>& candidates = FBoxes[size_t(box)];
        if (candidates.empty()) {
            List(box, candidates);
        }
        int best = candidates[0].index;
        int bestDistance = INT32_MAX;
        for (const Candidate& candidate : candidates) {
            // Sorted by how close each can come to the box: none after this one can be nearer.
            if (candidate.nearest >= bestDistance) {
                break;
            }
            const Colour& c = FPalette[candidate.index];
            const int d = (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
            if (d < bestDistance) {
                bestDistance = d;
                best = candidate.index;
            }
        }
        return best;
    }

    struct Candidate {
        int nearest; // squared distance from the box at the entry's closest
        int index;
    };

    void List(int box, std::vector<Candidate>& out) const {
        const int r0 = (box >> 6) * kSide, g0 = ((box >> 3) & 7) * kSide, b0 = (box & 7) * kSide;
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
    std::array<std::vector<Candidate>, 512> FBoxes;
};

// Floyd-Steinberg error diffusion, alternating direction on each row so errors do not drift.
void Remap(const QImage& rgb, const std::vector<Colour>& palette, QImage& out) {
    NearestColour nearest(palette);
    const int w = rgb.width();
    // Errors in sixteenths, with a pixel of margin on each side.
    std::vector<int> current(size_t(w + 2) * 3, 0), next(size_t(w + 2) * 3, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        std::fill(next.begin(), next.end(), 0);
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* dst = out.scanLine(y);
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < w; ++i) {
            const int x = forward ? i : w - 1 - i;
            int* e = &current[size_t(x + 1) * 3];
            const QRgb p = line[x];
            const int r = std::clamp(qRed(p) + (e[0] + 8) / 16, 0, 255);
            const int g = std::clamp(qGreen(p) + (e[1] + 8) / 16, 0, 255);
            const int b = std::clamp(qBlue(p) + (e[2] + 8) / 16, 0, 255);
            const int index = nearest.Find(r, g, b);
            dst[x] = uchar(index);
            // Three quarters of the error travel on: full diffusion sprinkles noise over smooth
            // areas that a palette made for the picture already renders closely.
            const Colour& chosen = palette[size_t(index)];
            const int err[3] = {(r - chosen.r) * 3 / 4, (g - chosen.g) * 3 / 4, (b - chosen.b) * 3 / 4};
            int* ahead = &current[size_t(x + 1 + step) * 3];
            int* belowBehind = &next[size_t(x + 1 - step) * 3];
            int* below = &next[size_t(x + 1) * 3];
            int* belowAhead = &next[size_t(x + 1 + step) * 3];
            for (int c = 0; c < 3; ++c) {
                ahead[c] += err[c] * 7;
                belowBehind[c] += err[c] * 3;
                below[c] += err[c] * 5;
                belowAhead[c] += err[c];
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
