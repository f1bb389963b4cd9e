/*
 * Turns a wipe code and a frame size into a 16-bit map of how early each pixel changes. FieldOf
 * picks a function that gives a pixel a raw value, smaller meaning earlier; the helpers above it
 * supply the outlines, angles and grid orders those functions are built from. BuildWipeMask
 * evaluates the function at each pixel and stretches the results over the full threshold range, so
 * a function may use any units and only relative values count. WipeMask puts a mutex-guarded cache
 * in front of that and holds the only state that changes between calls.
 */
#include "platform/editing/WipeMasks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <tuple>

namespace {

constexpr double Pi = std::numbers::pi;

// Angle wrapped into (-pi, pi].
double Wrap(double a) {
    // Adding pi before the fmod and taking it off at the end puts the seam at half a turn: 3 pi /
    // 2 becomes pi / 2 here and comes out as -pi / 2. Exactly pi comes out as -pi; the callers
    // take the absolute value, so the sign at the seam does not matter to them.
    a = std::fmod(a + Pi, 2 * Pi);
    if (a < 0) {
        a += 2 * Pi;
    }
    return a - Pi;
}

// Angle wrapped into [0, period).
double Mod(double a, double period) {
    a = std::fmod(a, period);
    // fmod keeps the sign of its first argument, so a negative remainder needs one period added:
    // -pi / 2 with a period of 2 pi gives 3 pi / 2.
    return a < 0 ? a + period : a;
}

// A zig-zag of height 1 and the given number of teeth over 0..1.
double Teeth(double u, double teeth) {
    const double f = u * teeth - std::floor(u * teeth);
    // The peaks lie on the tooth boundaries and the zeros halfway between: with 5 teeth, u = 0
    // gives 1 and u = 0.1 gives 0.
    return std::abs(f - 0.5) * 2;
}

// Boundary radius of a regular n-gon of circumradius 1 in the direction a, one vertex at a0.
double Polygon(double a, int n, double a0) {
    const double sector = 2 * Pi / n;
    // A side lies cos(pi / n) from the centre; dividing by the cosine of the angle off the side's
    // middle gives the distance to the side in this direction. That angle stays within pi / n
    // either way, so the cosine is above zero for three sides or more. A triangle gives 1 at a
    // vertex and 0.5 at the middle of a side.
    return std::cos(Pi / n) / std::cos(Mod(a - a0, sector) - Pi / n);
}

// Boundary radius of an n-pointed star, one point at a0.
double Star(double a, int n, double a0) {
    const double sector = 2 * Pi / n;
    // The shift by half a sector puts a point at phase 0.5, away from the jump of Mod. The radius
    // then falls evenly with the angle from 1 at a point to 0.45 halfway to the next.
    const double phase = Mod(a - a0 + sector / 2, sector) / sector;
    const double toPoint = std::abs(phase - 0.5) * 2; // 0 at a point, 1 between points
    return 1.0 - 0.55 * toPoint;
}

// Where a pixel lies: nx, ny from 0 to 1 over the frame, cx, cy the same about the centre, and
// px, py about the centre in units of the frame height (so circles stay round).
struct P {
    // In a 16:9 frame px runs from about -0.89 to 0.89 while py stays between -0.5 and 0.5. Fields
    // made from cx and cy stretch with the frame instead.
    double nx, ny, cx, cy, px, py;
};

using Field = std::function<double(const P&)>;

// Polar shapes: distance from the centre over the shape's boundary radius in that direction.
// Screen y runs downwards, so "up" is the angle -pi/2.
Field Shape(std::function<double(double)> radius) {
    // The result is 0 at the centre and 1 on the boundary, and equal values lie on scaled copies
    // of the outline, so the shape grows without changing its form.
    return [radius](const P& p) {
        const double r = std::hypot(p.px, p.py);
        // The floor of 0.05 keeps the division finite should a radius function come near zero.
        return r / std::max(0.05, radius(std::atan2(p.py, p.px)));
    };
}

// Angle about a pivot (in frame-height units), measured from the direction `from`, clockwise.
double Sweep(const P& p, double pivotX, double pivotY, double from, double aspect) {
    // The pivot is given in the 0 to 1 terms of nx and ny; only the offset from it is scaled by
    // the aspect, so that angles are true on screen. Because y runs downwards, a growing atan2
    // turns clockwise.
    const double dx = (p.nx - pivotX) * aspect;
    const double dy = p.ny - pivotY;
    return Mod(std::atan2(dy, dx) - from, 2 * Pi);
}

// Clockwise angle about the centre from 12 o'clock.
double Clock(const P& p) {
    // Swapping the arguments and negating py moves the zero to 12 o'clock: a pixel straight up
    // gives atan2(0, +) = 0 and one to the right gives pi / 2.
    return Mod(std::atan2(p.px, -p.py), 2 * Pi);
}

// ---- block matrices: the frame as a grid of cells turned in an order -----------------------

struct Grid {
    int Cols = 8, Rows = 6;
};

// Ranks of a snake through a grid: rows (or columns) back and forth, from a corner.
std::vector<int> Snake(const Grid& g, bool vertical, bool fromRight, bool fromBottom) {
    std::vector<int> rank(size_t(g.Cols * g.Rows));
    int n = 0;
    const int outer = vertical ? g.Cols : g.Rows;
    const int inner = vertical ? g.Rows : g.Cols;
    for (int o = 0; o < outer; ++o) {
        for (int k = 0; k < inner; ++k) {
            // Odd lines are walked backwards so that consecutive ranks are neighbours: in the 8 by
            // 6 grid row by row, rank 7 is the last cell of the first row and rank 8 the cell
            // right below it.
            const int i = (o % 2 == 0) ? k : inner - 1 - k;
            int c = vertical ? o : i;
            int r = vertical ? i : o;
            // Mirroring after the walk keeps one path for all corners; it maps cells one to one,
            // so each rank is still given out once.
            c = fromRight ? g.Cols - 1 - c : c;
            r = fromBottom ? g.Rows - 1 - r : r;
            rank[size_t(r * g.Cols + c)] = n++;
        }
    }
    return rank;
}

// Ranks along anti-diagonals from the top-left, back and forth, mirrored to other corners.
std::vector<int> DiagonalSnake(const Grid& g, bool fromRight, bool fromBottom) {
    std::vector<std::tuple<int, int, int>> cells;
    for (int r = 0; r < g.Rows; ++r) {
        for (int c = 0; c < g.Cols; ++c) {
            const int d = r + c;
            // Sorting by diagonal and then by signed row gives the alternation: odd diagonals run
            // downwards, even ones upwards. From the top-left the (row, column) order is (0,0),
            // (0,1), (1,0), (2,0), (1,1), (0,2). Rows do not repeat within a diagonal, so the cell
            // index never decides the order.
            cells.emplace_back(d, d % 2 ? r : -r, r * g.Cols + c);
        }
    }
    std::sort(cells.begin(), cells.end());
    std::vector<int> rank(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        int index = std::get<2>(cells[i]);
        int r = index / g.Cols, c = index % g.Cols;
        c = fromRight ? g.Cols - 1 - c : c;
        r = fromBottom ? g.Rows - 1 - r : r;
        rank[size_t(r * g.Cols + c)] = int(i);
    }
    return rank;
}

// Ranks of a spiral inwards from a corner, turning clockwise or anticlockwise, over the cells of
// a sub-grid (c0, r0, cols, rows) of g; other cells keep their rank.
void Spiral(const Grid& g, std::vector<int>& rank, int c0, int r0, int cols, int rows, bool right,
            bool bottom, bool clockwise) {
    // The walk and its visited marks use sub-grid coordinates; only the write into rank adds c0
    // and r0. The caller's rank must already be sized for the whole of g.
    std::vector<bool> seen(size_t(cols * rows), false);
    int c = right ? cols - 1 : 0, r = bottom ? rows - 1 : 0;
    // The first step runs along the edge in the turning direction.
    int dc = 0, dr = 0;
    if (!right && !bottom) {
        clockwise ? dc = 1 : dr = 1;
    } else if (right && !bottom) {
        clockwise ? dr = 1 : dc = -1;
    } else if (right && bottom) {
        clockwise ? dc = -1 : dr = -1;
    } else {
        clockwise ? dr = -1 : dc = 1;
    }
    for (int n = 0; n < cols * rows; ++n) {
        seen[size_t(r * cols + c)] = true;
        rank[size_t((r0 + r) * g.Cols + (c0 + c))] = n;
        const int nc = c + dc, nr = r + dr;
        // The bounds tests come first so that the visited lookup is never made with a cell outside
        // the sub-grid. A step that would leave it or meet a visited cell turns a quarter:
        // clockwise takes right to down, anticlockwise takes down to right.
        if (nc < 0 || nr < 0 || nc >= cols || nr >= rows || seen[size_t(nr * cols + nc)]) {
            const int t = dc;
            if (clockwise) {
                dc = -dr;
                dr = t;
            } else {
                dc = dr;
                dr = -t;
            }
        }
        // After the last cell this steps onto a visited cell or off the sub-grid, which does no
        // harm because the loop ends before the position is used again.
        c += dc;
        r += dr;
    }
}

// Two walks start together and a cell turns when the first of them arrives. FieldOf pairs diagonal
// snakes from opposite corners, which are one path walked from both ends: a cell ranked 40 by one
// is ranked 7 by the other and gets 7. With 48 cells the ranks thus run from 0 to 23, each used
// twice.
std::vector<int> MinRanks(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        out[i] = std::min(a[i], b[i]);
    }
    return out;
}

// Two snakes at once, one in each half of the frame.
std::vector<int> ParallelSnakes(const Grid& g, bool splitVertical, bool vertical, bool firstRight,
                                bool firstBottom, bool secondRight, bool secondBottom) {
    // Both snakes are ranked over the whole grid and then cut at the split. The two halves run
    // level only if each snake starts at the outer edge of its half and its lines run along the
    // split, as in the calls in FieldOf: each half then holds ranks 0 to 23. A snake running
    // across the split would leave gaps in its ranks.
    const std::vector<int> a = Snake(g, vertical, firstRight, firstBottom);
    const std::vector<int> b = Snake(g, vertical, secondRight, secondBottom);
    std::vector<int> out(a.size());
    for (int r = 0; r < g.Rows; ++r) {
        for (int c = 0; c < g.Cols; ++c) {
            const bool first = splitVertical ? c < g.Cols / 2 : r < g.Rows / 2;
            // Each snake counts only the cells of its own half, so both start together.
            out[size_t(r * g.Cols + c)] = first ? a[size_t(r * g.Cols + c)] : b[size_t(r * g.Cols + c)];
        }
    }
    return out;
}

// Each pixel of a cell gets the cell's rank, so a cell turns as a whole. The ranks and the grid
// are held by value because the returned function outlives the call that made them.
Field Matrix(std::vector<int> rank, Grid g) {
    return [rank = std::move(rank), g](const P& p) {
        // The min keeps a coordinate of exactly 1 in the last column instead of one past it.
        const int c = std::min(g.Cols - 1, int(p.nx * g.Cols));
        const int r = std::min(g.Rows - 1, int(p.ny * g.Rows));
        return double(rank[size_t(r * g.Cols + c)]);
    };
}

// The parts are ranked separately from 0, so their spirals start together; in the 8 by 6 grid a
// half has ranks 0 to 23 and a quarter 0 to 11. Neighbouring parts turn opposite ways, which makes
// them mirror images. In the four double spirals the first step heads for the split between the
// halves.
std::vector<int> SpiralRanks(const Grid& g, int kind) {
    std::vector<int> rank(size_t(g.Cols * g.Rows), 0);
    const int hc = g.Cols / 2, hr = g.Rows / 2;
    switch (kind) {
    case 340: // top double spiral: halves left and right, from the top corners
        Spiral(g, rank, 0, 0, hc, g.Rows, false, false, true);
        // The second part takes Cols - hc columns rather than hc, so an odd count would still be
        // covered in full.
        Spiral(g, rank, hc, 0, g.Cols - hc, g.Rows, true, false, false);
        break;
    case 341:
        Spiral(g, rank, 0, 0, hc, g.Rows, false, true, false);
        Spiral(g, rank, hc, 0, g.Cols - hc, g.Rows, true, true, true);
        break;
    case 342:
        Spiral(g, rank, 0, 0, g.Cols, hr, false, false, false);
        Spiral(g, rank, 0, hr, g.Cols, g.Rows - hr, false, true, true);
        break;
    case 343:
        Spiral(g, rank, 0, 0, g.Cols, hr, true, false, true);
        Spiral(g, rank, 0, hr, g.Cols, g.Rows - hr, true, true, false);
        break;
    default: { // quad spirals
        // Kind 344 sets off along the rows from each outer corner, 345 down or up the columns.
        const bool cw = kind == 344;
        Spiral(g, rank, 0, 0, hc, hr, false, false, cw);
        Spiral(g, rank, hc, 0, g.Cols - hc, hr, true, false, !cw);
        Spiral(g, rank, 0, hr, hc, g.Rows - hr, false, true, !cw);
        Spiral(g, rank, hc, hr, g.Cols - hc, g.Rows - hr, true, true, cw);
    }
    }
    return rank;
}

// Reading the formulas: the picture at a given moment is the set of pixels whose value lies below
// some level. max therefore means that both conditions must hold, which makes a box; min means
// that either will do, which opens in several places at once; abs opens both ways from the line
// where its argument is zero.
Field FieldOf(int code, double aspect) {
    const Grid g;
    switch (code) {
    case 1:
        return [](const P& p) { return p.nx; };
    case 2:
        return [](const P& p) { return p.ny; };
    case 3:
        return [](const P& p) { return std::max(p.nx, p.ny); };
    case 4:
        return [](const P& p) { return std::max(1 - p.nx, p.ny); };
    case 5:
        return [](const P& p) { return std::max(1 - p.nx, 1 - p.ny); };
    case 6:
        return [](const P& p) { return std::max(p.nx, 1 - p.ny); };
    case 7:
        // Boxes grow from all four corners and meet in the middle, where both distances reach 0.5.
        return [](const P& p) { return std::max(std::min(p.nx, 1 - p.nx), std::min(p.ny, 1 - p.ny)); };
    case 8:
        return [](const P& p) {
            // Mod folds the frame into quarters, so a box grows about the centre of each, such as
            // (0.25, 0.25).
            return std::max(std::abs(Mod(p.nx, 0.5) - 0.25), std::abs(Mod(p.ny, 0.5) - 0.25));
        };
    case 21:
        return [](const P& p) { return std::abs(p.cx); };
    case 22:
        return [](const P& p) { return std::abs(p.cy); };
    case 23:
        // cx reaches only 0.5 at the sides, so it is doubled to arrive there as ny arrives at the
        // bottom.
        return [](const P& p) { return std::max(2 * std::abs(p.cx), p.ny); };
    case 24:
        return [](const P& p) { return std::max(1 - p.nx, 2 * std::abs(p.cy)); };
    case 25:
        return [](const P& p) { return std::max(2 * std::abs(p.cx), 1 - p.ny); };
    case 26:
        return [](const P& p) { return std::max(p.nx, 2 * std::abs(p.cy)); };
    case 41:
        return [](const P& p) { return p.nx + p.ny; };
    case 42:
        return [](const P& p) { return 1 - p.nx + p.ny; };
    case 43:
        // The value is 0 at the middle of the top and bottom edges and 2 at the middle of the left
        // and right ones, so the wipe closes sideways; the next case swaps the two.
        return [](const P& p) { return 2 * std::abs(p.cx) + 1 - 2 * std::abs(p.cy); };
    case 44:
        return [](const P& p) { return 2 * std::abs(p.cy) + 1 - 2 * std::abs(p.cx); };
    case 45:
        return [](const P& p) { return std::abs(p.nx + p.ny - 1); };
    case 46:
        return [](const P& p) { return std::abs(p.nx - p.ny); };
    case 47:
        return [](const P& p) { return std::min(std::abs(p.nx + p.ny - 1), std::abs(p.nx - p.ny)); };
    case 48:
        // Zero on the diamond through the middles of the edges. The band widens inwards and
        // outwards at once, and the centre and the corners both come last at 0.5.
        return [](const P& p) { return std::abs(std::abs(p.cx) + std::abs(p.cy) - 0.5); };
    case 61:
        return [](const P& p) { return p.ny + std::abs(p.cx); };
    case 62:
        return [](const P& p) { return 1 - p.nx + std::abs(p.cy); };
    case 63:
        return [](const P& p) { return 1 - p.ny + std::abs(p.cx); };
    case 64:
        return [](const P& p) { return p.nx + std::abs(p.cy); };
    case 65:
        // The front is a V with its tip a quarter down the frame, widening to both sides: the top
        // middle is reached at 0.25 and the bottom middle at 0.75.
        return [](const P& p) { return std::abs(p.ny - 0.5 * std::abs(p.cx) * 2 - 0.25); };
    case 66:
        return [](const P& p) { return std::abs(1 - p.nx - std::abs(p.cy) - 0.25); };
    case 67:
        return [](const P& p) { return std::abs(1 - p.ny - std::abs(p.cx) - 0.25); };
    case 68:
        return [](const P& p) { return std::abs(p.nx - std::abs(p.cy) - 0.25); };
    case 71:
        return [](const P& p) { return p.nx + 0.1 * Teeth(p.ny, 5); };
    case 72:
        return [](const P& p) { return p.ny + 0.1 * Teeth(p.nx, 5); };
    case 73:
        // The teeth are half as deep as for a single edge because |cx| covers half the distance
        // that nx does.
        return [](const P& p) { return std::abs(p.cx) + 0.05 * Teeth(p.ny, 5); };
    case 74:
        return [](const P& p) { return std::abs(p.cy) + 0.05 * Teeth(p.nx, 5); };
    case 101:
        return [](const P& p) { return std::max(std::abs(p.cx), std::abs(p.cy)); };
    case 102:
        return [](const P& p) { return std::abs(p.cx) + std::abs(p.cy); };
    case 103:
        return Shape([](double a) { return Polygon(a, 3, -Pi / 2); });
    case 104:
        return Shape([](double a) { return Polygon(a, 3, 0); });
    case 105:
        return Shape([](double a) { return Polygon(a, 3, Pi / 2); });
    case 106:
        return Shape([](double a) { return Polygon(a, 3, Pi); });
    case 107:
    case 108:
    case 109:
    case 110: {
        // The tip points up for 107, right for 108, down for 109 and left for 110.
        const double tip = (code - 107) * Pi / 2 - Pi / 2;
        // A triangle with a notch cut into its back.
        return Shape([tip](double a) {
            const double back = std::abs(Wrap(a - tip - Pi));
            // Straight behind the tip the radius is cut to 0.55 of the triangle's. The factor
            // climbs back to 0.55 + 0.9 x 0.5 = 1 at half a radian, so the outline has no jump
            // where the notch ends.
            return Polygon(a, 3, tip) * (back < 0.5 ? 0.55 + 0.9 * back : 1.0);
        });
    }
    case 111:
        return Shape([](double a) { return Polygon(a, 5, -Pi / 2); });
    case 112:
        return Shape([](double a) { return Polygon(a, 5, Pi / 2); });
    case 113:
        return Shape([](double a) { return Polygon(a, 6, 0); });
    case 114:
        return Shape([](double a) { return Polygon(a, 6, Pi / 2); });
    case 119:
        return [](const P& p) { return std::hypot(p.px, p.py); };
    case 120:
        return [](const P& p) { return std::hypot(p.px / 1.6, p.py); };
    case 121:
        return [](const P& p) { return std::hypot(p.px, p.py / 1.6); };
    case 122:
        // A lens between two parabolas: at level v it is v high and sqrt(v) wide either side of
        // the centre, so at 0.04 it reaches 0.04 up and 0.2 across.
        return [](const P& p) { return std::abs(p.py) + p.px * p.px; };
    case 123:
        return [](const P& p) { return std::abs(p.px) + p.py * p.py; };
    case 124:
        return [](const P& p) {
            // Fourth powers in place of squares flatten the ellipse's sides into a rounded box;
            // the outer root makes the value grow in step with the size.
            return std::pow(std::pow(std::abs(p.px) / 1.6, 4) + std::pow(std::abs(p.py), 4), 0.25);
        };
    case 125:
        return [](const P& p) {
            return std::pow(std::pow(std::abs(p.px), 4) + std::pow(std::abs(p.py) / 1.6, 4), 0.25);
        };
    case 127:
        return Shape([](double a) { return Star(a, 4, -Pi / 2); });
    case 128:
        return Shape([](double a) { return Star(a, 5, -Pi / 2); });
    case 129:
        return Shape([](double a) { return Star(a, 6, -Pi / 2); });
    case 130:
        // The radius goes from 0.25 straight up to 2.25 straight down.
        return Shape([](double a) { return 1.25 + std::sin(a); }); // dimple at the top
    case 131:
        // A disc of radius 0.55 with a wedge reaching out to 1 within 0.45 radians of straight
        // down.
        return Shape([](double a) { return std::abs(Wrap(a - Pi / 2)) < 0.45 ? 1.0 : 0.55; });
    case 201:
    case 202:
    case 203:
    case 204: {
        const double from = (code - 201) * Pi / 2;
        return [from](const P& p) { return Mod(Clock(p) - from, 2 * Pi); };
    }
    case 205:
        // A period of half a turn makes two hands that start together at 12 and 6 o'clock; a
        // quarter turn, two cases below, makes four.
        return [](const P& p) { return Mod(Clock(p), Pi); };
    case 206:
        return [](const P& p) { return Mod(Clock(p) - Pi / 2, Pi); };
    case 207:
        return [](const P& p) { return Mod(Clock(p), Pi / 2); };
    case 211:
        // Both directions from 12 o'clock count alike, so the fan opens to both sides and closes
        // at 6 o'clock.
        return [](const P& p) { return std::abs(Wrap(Clock(p))); };
    case 212:
        return [](const P& p) { return std::abs(Wrap(Clock(p) - Pi / 2)); };
    case 213:
        return [](const P& p) { return std::min(std::abs(Wrap(Clock(p))), std::abs(Wrap(Clock(p) - Pi))); };
    case 214:
        return [](const P& p) {
            return std::min(std::abs(Wrap(Clock(p) - Pi / 2)), std::abs(Wrap(Clock(p) + Pi / 2)));
        };
    case 221:
        return [aspect](const P& p) { return Sweep(p, 0.5, 0, 0, aspect); };
    case 222:
        return [aspect](const P& p) { return Sweep(p, 1, 0.5, Pi / 2, aspect); };
    case 223:
        return [aspect](const P& p) { return Sweep(p, 0.5, 1, Pi, aspect); };
    case 224:
        return [aspect](const P& p) { return Sweep(p, 0, 0.5, -Pi / 2, aspect); };
    case 225:
    case 226:
    case 227:
    case 228: {
        // Two sweeps at once about the centres of opposite edges.
        const bool vertical = code == 225 || code == 227;
        const bool opposite = code >= 227;
        return [=](const P& p) {
            if (vertical) {
                return p.ny < 0.5 ? Sweep(p, 0.5, 0, 0, aspect)
                                  : (opposite ? Pi - Sweep(p, 0.5, 1, Pi, aspect) + Pi
                                              : Sweep(p, 0.5, 1, Pi, aspect));
            }
            return p.nx > 0.5 ? Sweep(p, 1, 0.5, Pi / 2, aspect)
                              : (opposite ? 2 * Pi - Sweep(p, 0, 0.5, -Pi / 2, aspect)
                                          : Sweep(p, 0, 0.5, -Pi / 2, aspect));
        };
    }
    case 231:
    case 232:
    case 233:
    case 234: {
        // Doors hinged at the middle of an edge close onto its normal.
        static const double px[] = {0.5, 1, 0.5, 0}, py[] = {0, 0.5, 1, 0.5};
        static const double normal[] = {Pi / 2, Pi, -Pi / 2, 0};
        const int i = code - 231;
        return [=](const P& p) {
            const double a = std::atan2(p.ny - py[i], (p.nx - px[i]) * aspect);
            // Pixels along the hinged edge are a right angle off the normal and give 0; those on
            // the normal give pi / 2 and turn last. The min holds the result at zero or above.
            return Pi / 2 - std::min(Pi / 2, std::abs(Wrap(a - normal[i])));
        };
    }
    case 235:
        return [aspect](const P& p) {
            // Each half of the frame uses the hinge on its own edge, and the normal is already
            // taken off, leaving the angle away from it.
            const double a = p.ny < 0.5 ? std::atan2(p.ny, (p.nx - 0.5) * aspect) - Pi / 2
                                        : std::atan2(p.ny - 1, (p.nx - 0.5) * aspect) + Pi / 2;
            return Pi / 2 - std::min(Pi / 2, std::abs(Wrap(a)));
        };
    case 236:
        return [aspect](const P& p) {
            const double a = p.nx < 0.5 ? std::atan2(p.ny - 0.5, p.nx * aspect)
                                        : std::atan2(p.ny - 0.5, (p.nx - 1) * aspect) - Pi;
            return Pi / 2 - std::min(Pi / 2, std::abs(Wrap(a)));
        };
    case 241:
        return [aspect](const P& p) { return std::atan2(p.ny, p.nx * aspect); };
    case 242:
        return [aspect](const P& p) { return std::atan2(1 - p.ny, p.nx * aspect); };
    case 243:
        // The swapped arguments measure from the vertical, so this hand leaves the right edge
        // about the bottom-right corner, where the two cases above leave a horizontal edge.
        return [aspect](const P& p) { return std::atan2((1 - p.nx) * aspect, 1 - p.ny); };
    case 244:
        return [aspect](const P& p) { return std::atan2((1 - p.nx) * aspect, p.ny); };
    case 245:
        return [aspect](const P& p) {
            // The diagonal from bottom-left to top-right divides the frame between hands about the
            // other two corners.
            return p.nx + p.ny < 1 ? std::atan2(p.ny, p.nx * aspect)
                                   : std::atan2(1 - p.ny, (1 - p.nx) * aspect);
        };
    case 246:
        return [aspect](const P& p) {
            return p.nx < p.ny ? std::atan2(1 - p.ny, p.nx * aspect) : std::atan2(p.ny, (1 - p.nx) * aspect);
        };
    case 251:
    case 252:
    case 253:
    case 254: {
        // A fan about the centre that starts opposite its named edge and closes on it.
        static const double edge[] = {0, 3 * Pi / 2, Pi, Pi / 2};
        const double to = edge[code - 251];
        return [to](const P& p) { return Pi - std::abs(Wrap(Clock(p) - to)); };
    }
    case 261:
        return [aspect](const P& p) { return Sweep(p, 1, 0.5, -Pi / 2, aspect); };
    case 262:
        return [aspect](const P& p) { return Sweep(p, 0.5, 0, Pi, aspect); };
    case 263:
        return [](const P& p) { return Mod(Clock(p) + Pi / 2, Pi); };
    case 264:
        return [](const P& p) { return Mod(Clock(p), Pi); };
    case 301:
        return Matrix(Snake(g, false, false, false), g);
    case 302:
        return Matrix(Snake(g, true, false, false), g);
    case 303:
        return Matrix(DiagonalSnake(g, false, false), g);
    case 304:
        return Matrix(DiagonalSnake(g, true, false), g);
    case 305:
        return Matrix(DiagonalSnake(g, true, true), g);
    case 306:
        return Matrix(DiagonalSnake(g, false, true), g);
    case 310:
    case 311:
    case 312:
    case 313:
    case 314:
    case 315:
    case 316:
    case 317: {
        const int corner = (code - 310) % 4; // top-left, top-right, bottom-right, bottom-left
        std::vector<int> rank(size_t(g.Cols * g.Rows));
        // The first four codes turn clockwise and the last four anticlockwise: 312 starts at the
        // bottom right heading left, 316 at the same corner heading up.
        Spiral(g, rank, 0, 0, g.Cols, g.Rows, corner == 1 || corner == 2, corner >= 2, code < 314);
        return Matrix(rank, g);
    }
    case 320:
        return Matrix(ParallelSnakes(g, true, true, false, false, true, false), g);
    case 321:
        return Matrix(ParallelSnakes(g, true, true, false, true, true, true), g);
    case 322:
        return Matrix(ParallelSnakes(g, true, true, false, false, true, true), g);
    case 323:
        return Matrix(ParallelSnakes(g, true, true, false, true, true, false), g);
    case 324:
        return Matrix(ParallelSnakes(g, false, false, false, false, false, true), g);
    case 325:
        return Matrix(ParallelSnakes(g, false, false, true, false, true, true), g);
    case 326:
        return Matrix(ParallelSnakes(g, false, false, false, false, true, true), g);
    case 327:
        return Matrix(ParallelSnakes(g, false, false, true, false, false, true), g);
    case 328:
        return Matrix(MinRanks(DiagonalSnake(g, false, true), DiagonalSnake(g, true, false)), g);
    case 329:
        return Matrix(MinRanks(DiagonalSnake(g, false, false), DiagonalSnake(g, true, true)), g);
    case 340:
    case 341:
    case 342:
    case 343:
    case 344:
    case 345:
        return Matrix(SpiralRanks(g, code), g);
    // Waterfalls: strips that run down (or across) one after another.
    case 350:
        // Each of the 8 strips starts 0.3 / 8 = 0.0375 after its left neighbour and takes 0.7 to
        // run down, so neighbouring strips overlap in time: the last starts at 0.2625, long before
        // the first has finished at 0.7.
        return [](const P& p) { return 0.7 * p.ny + 0.3 * std::floor(p.nx * 8) / 8; };
    case 351:
        return [](const P& p) { return 0.7 * p.ny + 0.3 * std::floor((1 - p.nx) * 8) / 8; };
    case 352:
        return [](const P& p) { return 0.7 * p.nx + 0.3 * std::floor(p.ny * 8) / 8; };
    case 353:
        return [](const P& p) { return 0.7 * (1 - p.nx) + 0.3 * std::floor(p.ny * 8) / 8; };
    default:
        return FieldOf(1, aspect);
    }
}

} // namespace

uint32_t TWipeMask::ProgressLevel(double progress) {
    // Written as a negation so that NaN also gives level 0, which shows no new pixel.
    if (!(progress > 0)) {
        return 0;
    }
    // 65536 lies one above the largest threshold, so the strict comparison in ShowsNew takes in
    // even 65535; a progress of 0.5 gives 32768.
    return progress >= 1 ? 65536u : uint32_t(std::lround(progress * 65536.0));
}

const std::vector<int>& KnownWipeCodes() {
    // Must stay in ascending order, as WipeCodeKnown searches it by halving. It must also keep
    // step with the cases of FieldOf: a code that has a case there but is absent here is drawn as
    // code 1.
    static const std::vector<int> codes = {
        1,   2,   3,   4,   5,   6,   7,   8,   21,  22,  23,  24,  25,  26,  41,  42,  43,  44,  45,
        46,  47,  48,  61,  62,  63,  64,  65,  66,  67,  68,  71,  72,  73,  74,  101, 102, 103, 104,
        105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 119, 120, 121, 122, 123, 124, 125, 127, 128,
        129, 130, 131, 201, 202, 203, 204, 205, 206, 207, 211, 212, 213, 214, 221, 222, 223, 224, 225,
        226, 227, 228, 231, 232, 233, 234, 235, 236, 241, 242, 243, 244, 245, 246, 251, 252, 253, 254,
        261, 262, 263, 264, 301, 302, 303, 304, 305, 306, 310, 311, 312, 313, 314, 315, 316, 317, 320,
        321, 322, 323, 324, 325, 326, 327, 328, 329, 340, 341, 342, 343, 344, 345, 350, 351, 352, 353};
    return codes;
}

bool WipeCodeKnown(int code) {
    const auto& codes = KnownWipeCodes();
    return std::binary_search(codes.begin(), codes.end(), code);
}

std::shared_ptr<TWipeMask> BuildWipeMask(int code, int width, int height) {
    auto mask = std::make_shared<TWipeMask>();
    // The map records the code actually drawn, so an unknown code reads back as 1.
    mask->Code = WipeCodeKnown(code) ? code : 1;
    mask->Width = std::max(1, width);
    mask->Height = std::max(1, height);
    const double aspect = double(mask->Width) / mask->Height;
    const Field field = FieldOf(mask->Code, aspect);
    // The raw values are kept until the frame is done because the range of a field is not known
    // before its last pixel.
    std::vector<double> raw(size_t(mask->Width) * size_t(mask->Height));
    double lo = INFINITY, hi = -INFINITY;
    for (int y = 0; y < mask->Height; ++y) {
        for (int x = 0; x < mask->Width; ++x) {
            P p;
            // Sampling at pixel centres keeps nx and ny strictly between 0 and 1 and treats
            // opposite edges alike.
            p.nx = (x + 0.5) / mask->Width;
            p.ny = (y + 0.5) / mask->Height;
            p.cx = p.nx - 0.5;
            p.cy = p.ny - 0.5;
            p.px = p.cx * aspect;
            p.py = p.cy;
            const double v = field(p);
            raw[size_t(y) * size_t(mask->Width) + size_t(x)] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Spread the field over 0..65535 so the wipe starts with the first frame and has covered the
    // whole picture by its last.
    const double span = hi > lo ? hi - lo : 1.0;
    mask->Threshold.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        mask->Threshold[i] = uint16_t(std::clamp((raw[i] - lo) / span * 65535.0, 0.0, 65535.0));
    }
    return mask;
}

std::shared_ptr<const TWipeMask> WipeMask(int code, int width, int height) {
    static std::mutex lock;
    static std::map<std::tuple<int, int, int>, std::shared_ptr<const TWipeMask>> cache;
    // Unknown codes share the entries of code 1. The sizes go in as passed, before BuildWipeMask
    // raises them to at least 1.
    const auto key = std::make_tuple(WipeCodeKnown(code) ? code : 1, width, height);
    // Held while a map is built as well, so two threads asking for the same new map do not both
    // make it; requests for other maps wait meanwhile.
    std::lock_guard guard(lock);
    auto it = cache.find(key);
    if (it != cache.end()) {
        return it->second;
    }
    // A handful of codes and sizes per show; a bounded cache keeps a long session small.
    if (cache.size() >= 32) {
        // Dropping everything is harmless to maps in use: callers hold them by shared pointer, and
        // a map needed again is rebuilt.
        cache.clear();
    }
    auto mask = BuildWipeMask(code, width, height);
    cache.emplace(key, mask);
    return mask;
}
