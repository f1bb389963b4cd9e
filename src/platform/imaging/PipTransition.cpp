/*
 * Turns an old picture into a new one by giving each pixel a rank in [0, 1) and showing the new
 * pixel once the progress has passed that rank. Ranks works the value out from position, effect
 * and seed; TransitionFrame builds one Ranks per frame and copies over the pixels that have
 * turned. TransitionPlay keeps what must not change between drawings: the old picture, the effect
 * and the seed. Start comes first, then one Step per drawing, and the last step ends the play.
 */
#include "platform/imaging/PipTransition.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace pip {

namespace {

// The order is the public effect numbering of the header, so a new effect goes at the end and
// kTransitionEffectCount grows with it.
enum Effect {
    Blinds = 0,
    Blocks,
    Center,
    Louvres,
    RandomBlocks,
    Sprinkle,
    SquaresIn,
    SquaresOut,
    WipeFromBottom,
    WipeFromLeft,
    WipeFromRight,
    WipeFromTop,
    ZigZag
};

// Scrambles the bits so that neighbouring inputs give unrelated outputs. Each step can be undone,
// so two different inputs never share a result.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// When each pixel of a w x h frame turns: a rank in [0, 1) per pixel. The first pixels to turn
// rank 0, so even the first step of a small frame shows the change.
class Ranks {
public:
    Ranks(int effect, int w, int h, uint32_t seed) : FEffect(effect), FW(w), FH(h), FSeed(seed) {
        // Square cells for the block, slat and square effects: about eight across the short side.
        FCell = std::max(8, std::min(w, h) / 8);
        // Rounded up, so a partly filled cell at the right or bottom edge counts too: 320 x 200
        // has cells of 25, 13 columns and 8 rows.
        FCols = (w + FCell - 1) / FCell;
        FRows = (h + FCell - 1) / FCell;
        if (effect == RandomBlocks) {
            FOrder.resize(size_t(FCols) * size_t(FRows));
            std::iota(FOrder.begin(), FOrder.end(), 0);
            // A Fisher-Yates shuffle driven by the seed alone. Ranks is built anew for every
            // frame, so the same seed must give the same order or blocks already turned would flip
            // back.
            for (size_t i = FOrder.size(); i > 1; --i) {
                std::swap(FOrder[i - 1], FOrder[Mix(seed + uint32_t(i)) % i]);
            }
        }
    }

    double At(int x, int y) const {
        const double cells = double(FCols) * FRows;
        const int col = x / FCell;
        const int row = y / FCell;
        switch (FEffect) {
        case Blinds:
            return double(y % FCell) / FCell;
        case Louvres:
            return double(x % FCell) / FCell;
        case Blocks:
            return (row * FCols + col) / cells;
        case ZigZag:
            // Odd rows count from the right, so the reveal runs back and forth like a snake.
            return (row * FCols + (row % 2 == 0 ? col : FCols - 1 - col)) / cells;
        case RandomBlocks:
            return FOrder[size_t(row) * size_t(FCols) + size_t(col)] / cells;
        case Sprinkle:
            // Dividing a 32-bit value by 2^32 keeps the rank below 1.
            return Mix(FSeed ^ Mix(uint32_t(y) * 65599U + uint32_t(x))) / 4294967296.0;
        case Center:
            return std::min(0.999, std::max(std::abs(x + 0.5 - FW / 2.0) / (FW / 2.0),
                                            std::abs(y + 0.5 - FH / 2.0) / (FH / 2.0)));
        case SquaresIn:
            // Edges turn first: a distance of 1 would give -0.001, which is raised to 0.
            return std::max(0.0, 0.999 - SquareDistance(x, y));
        case SquaresOut:
            return std::min(0.999, SquareDistance(x, y));
        case WipeFromBottom:
            return double(FH - 1 - y) / FH;
        case WipeFromLeft:
            return double(x) / FW;
        case WipeFromRight:
            return double(FW - 1 - x) / FW;
        case WipeFromTop:
        default:
            return double(y) / FH;
        }
    }

private:
    // Distance of a pixel from its cell's centre: about 0 at the centre, 1 on the cell's edge.
    double SquareDistance(int x, int y) const {
        const double half = FCell / 2.0;
        const double dx = std::abs(x % FCell + 0.5 - half);
        const double dy = std::abs(y % FCell + 0.5 - half);
        // FCell is at least 8, so the divisor is at least 3.5 and never zero.
        return std::max(dx, dy) / (half - 0.5);
    }

    int FEffect;
    int FW;
    int FH;
    uint32_t FSeed;
    int FCell = 8;
    int FCols = 1;
    int FRows = 1;
    std::vector<int> FOrder;
};

} // namespace

QImage TransitionFrame(const QImage& from, const QImage& to, int effect, double progress, uint32_t seed) {
    // The pixel loop reads both pictures as 32-bit QRgb at the same coordinates, so a pair that
    // does not match goes straight to the new picture.
    if (progress >= 1 || from.size() != to.size() || from.format() != to.format() || from.depth() != 32) {
        return to;
    }
    QImage out = from.copy();
    const Ranks ranks(effect, to.width(), to.height(), seed);
    for (int y = 0; y < to.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(to.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < to.width(); ++x) {
            // With cells of 75, Blinds at progress 1/16 turns the lines whose y % 75 is below
            // 4.69, that is five lines per slat.
            if (ranks.At(x, y) < progress) {
                dst[x] = src[x];
            }
        }
    }
    return out;
}

void TransitionPlay::Start(const QImage& from, qint64 imageKey, int effect, int delay) {
    FFrom = from;
    FImageKey = imageKey;
    FEffect = effect >= 0 && effect < kTransitionEffectCount
                  ? effect
                  : int(QRandomGenerator::global()->bounded(kTransitionEffectCount));
    FDelay = std::clamp(delay, 0, 1000);
    FSeed = QRandomGenerator::global()->generate();
    FStep = 0;
    FRunning = true;
}

bool TransitionPlay::RunsFor(qint64 imageKey, const QSize& size) const {
    return FRunning && FImageKey == imageKey && FFrom.size() == size;
}

QImage TransitionPlay::Step(const QImage& to) {
    if (!FRunning) {
        return to;
    }
    ++FStep;
    // Steps 1 to 15 give mixed frames, up to progress 0.9375; the 16th returns the new picture and
    // lets go of the old one.
    if (FStep >= kTransitionSteps) {
        FRunning = false;
        FFrom = QImage();
        return to;
    }
    return TransitionFrame(FFrom, to, FEffect, double(FStep) / kTransitionSteps, FSeed);
}

} // namespace pip
