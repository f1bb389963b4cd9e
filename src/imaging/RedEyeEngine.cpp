/*
 * Recolours the red pixels of one selected eye, measuring in the source bitmap and writing into
 * the working one. A new selection first commits earlier corrections to the source, then runs a
 * pass: rays from the centre give radius and average colour, a spiral search finds a highlight,
 * rays from that highlight give edge points, and the fill recolours or restores the region.
 * Colours are read only from the source, so a pass can be repeated with other settings without
 * effects adding up. Edge points influence the fill only while UseEdges is set.
 */
#include "imaging/RedEyeEngine.h"

#include "Library/Utils/core/errors/CvException.h"
#include "imaging/LibImageBox.h"

#include <cmath>
#include <numbers>

namespace {

// Halves go to the even neighbour, as the colour formulas were tuned with.
int RoundEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

double Distance(const TPixel& a, const TPixel& b) {
    return std::hypot(double(a.X - b.X), double(a.Y - b.Y));
}

// Band, relative to the eye's average colour, in which green may vary along a ray before
// RedHasChanged reports an edge; blue gets a wider band derived from the same two numbers.
constexpr double kOtherMin = 0.4;
constexpr double kOtherMax = 1.8;

} // namespace

// ---- TPixel ---------------------------------------------------------------------------------

void TPixel::Assign(const TPixel& other) {
    X = other.X;
    Y = other.Y;
    R = other.R;
    G = other.G;
    B = other.B;
}

void TPixel::GetValues(const QImage& bitmap, int x, int y) {
    PlainGuard("Pixel.GetValues: ", [&] {
        if (!ValidPointInBitmap(bitmap, x, y)) {
            return;
        }
        X = x;
        Y = y;
        // Three bytes a pixel, blue first: this holds only for the BGR888 format LoadBitmap
        // converts to.
        const uchar* px = bitmap.constScanLine(y) + 3 * x;
        B = px[0];
        G = px[1];
        R = px[2];
    });
}

void TPixel::UpdateBitmap(QImage& bitmap, int x, int y) const {
    PlainGuard("Pixel.UpdateBitmap: ", [&] {
        if (!ValidPointInBitmap(bitmap, x, y)) {
            return;
        }
        uchar* px = bitmap.scanLine(y) + 3 * x;
        px[0] = uchar(B);
        px[1] = uchar(G);
        px[2] = uchar(R);
    });
}

bool TPixel::IsCloseToWhite() const {
    // Either all three channels exceed 130 or at least two exceed 200. Callers test this before
    // IsRed because a colour can pass both: (230, 100, 210) is a highlight, yet red under the
    // default limits.
    return (R > 130 && G > 130 && B > 130) || (R > 200 && (G > 200 || B > 200)) || (G > 200 && B > 200);
}

bool TPixel::IsRed(int greenLimit, int blueLimit) const {
    if (R == 0) {
        return false;
    }
    // Compares green and blue as shares of red in tenths of a percent. At sensitivity 50 the
    // limits are 60 and 120 percent, so (200, 100, 150) gives 500 < 600 and 750 < 1200 and is red.
    const double k = 1000.0 / R;
    return RoundEven(G * k) < 10 * greenLimit && RoundEven(B * k) < 10 * blueLimit;
}

bool TPixel::RedHasChanged(const TPixel& a, double t, double low, double high) const {
    if (R > 200) {
        return false;
    }
    // With an average of (150, 60, 50), threshold 0.8 and band 0.4 to 1.8, a change is red below
    // 120, green outside 24 to 108, or blue outside about 5 to 115.
    return R < a.R * t || G < a.G * low || G > a.G * high || B < a.B * (low - 0.3) || B > a.B * (high + 0.5);
}

// ---- Free routines --------------------------------------------------------------------------

bool ValidPointInBitmap(const QImage& bitmap, int x, int y) {
    return x >= 0 && y >= 0 && x < bitmap.width() && y < bitmap.height();
}

double DegreesToRadians(double degrees) {
    return degrees == 0 ? 0.0 : degrees / 360.0 * 2 * std::numbers::pi;
}

QPoint ComputeAnglePos(int x, int y, double angle, int d) {
    const double a = DegreesToRadians(angle);
    return QPoint(x + int(std::trunc(d * std::sin(a))), y - int(std::trunc(d * std::cos(a))));
}

int ComputeAngleForWhiteSpot(const TPixel& p, const TPixel& w) {
    const double a = std::abs(p.X - w.X);
    const double c = std::abs(w.Y - p.Y);
    const double d = std::sqrt(a * a + c * c);
    int theta = 0;
    if (2 * a * d != 0) {
        // The law of cosines reduces to a / d here, so theta is the slope against the horizontal
        // and the returns below place it in its quadrant. Spot (10, 10) and pixel (13, 6) give
        // sides 3, 4, 5, cosine 0.6, theta 53 and, up and right, 90 - 53 = 37.
        const double cosine = std::clamp((a * a - c * c + d * d) / (2 * a * d), -1.0, 1.0);
        theta = RoundEven(std::acos(cosine) * 180.0 / std::numbers::pi);
    }
    if (p.X >= w.X) {
        return p.Y <= w.Y ? 90 - theta : theta + 90;
    }
    return p.Y >= w.Y ? 270 - theta : theta + 270;
}

// ---- TRedEyeEngine --------------------------------------------------------------------------

TRedEyeEngine::TRedEyeEngine() {
    ResetDefaults();
}

void TRedEyeEngine::ResetDefaults() {
    EdgeThreshold = 0.8;
    FEdgeSensitivity = 50;
}

void TRedEyeEngine::LoadBitmap(const QImage& bitmap) {
    CvGuard("RedEyeFixer.LoadBitmap: ", [&] {
        FSource = bitmap.convertToFormat(QImage::Format_BGR888);
        FWorking = FSource.copy();
    });
}

void TRedEyeEngine::SelectPt(int x, int y) {
    CvGuard("RedEyeFixer.SelectPt: ", [&] {
        // Commit comes before the new pass: a region overlapping the former eye would otherwise be
        // restored from a source that still holds its red.
        CommitCurChanges();
        FSelectedPt.X = x;
        FSelectedPt.Y = y;
        FLeft = FTop = FRight = FBottom = 0;
        RefreshEye();
    });
}

void TRedEyeEngine::SelectRegion(const QRect& rect) {
    CvGuard("RedEyeFixer.SelectRegion: ", [&] {
        CommitCurChanges();
        FSelectedPt.X = 0;
        FSelectedPt.Y = 0;
        FLeft = rect.left();
        FTop = rect.top();
        FRight = rect.right();
        FBottom = rect.bottom();
        RefreshEye();
    });
}

void TRedEyeEngine::SetEdgeSensitivity(int value) {
    CvGuard("RedEyeFixer.SetEdgeSensitivity: ", [&] {
        FEdgeSensitivity = std::clamp(value, 0, 100);
        RefreshEye();
    });
}

void TRedEyeEngine::RefreshEye() {
    CvGuard("RedEyeFixer.RefreshEye: ", [&] {
        ResetValues();
        CorrectEye();
    });
}

void TRedEyeEngine::CommitCurChanges() {
    CvGuard("RedEyeFixer.CommitCurChanges: ", [&] { FSource = FWorking.copy(); });
}

void TRedEyeEngine::ResetValues() {
    FEdges.clear();
    FWhiteSpot.Clear();
    FAvgColor.Clear();
    FRadius = 0;
}

void TRedEyeEngine::CorrectEye() {
    CvGuard("RedEyeFixer.CorrectEye: ", [&] {
        // After a point selection, the bounds its first pass stored lead here on later refreshes,
        // so a new sensitivity measures anew around the same centre but keeps the square.
        if (FRight - FLeft > 1 && FBottom - FTop > 1) {
            FRadius = DetermineEyeRadius(FLeft + (FRight - FLeft) / 2, FTop + (FBottom - FTop) / 2);
        } else if (FSelectedPt.X >= 1 && FSelectedPt.Y >= 1) {
            FRadius = DetermineEyeRadius(FSelectedPt.X, FSelectedPt.Y);
            // A margin of a fifth around the red: radius 10 at (100, 80) gives h = 12 and the
            // region 88 to 112 by 68 to 92.
            const int h = RoundEven(1.2 * FRadius);
            FLeft = FSelectedPt.X - h;
            FTop = FSelectedPt.Y - h;
            FRight = FSelectedPt.X + h;
            FBottom = FSelectedPt.Y + h;
        } else {
            return;
        }
        LocateWhiteSpot();
        LocateEyeFromWhiteSpot();
        if (UseSmartFill) {
            SmartFillRegion();
        }
        if (OnChanged) {
            OnChanged();
        }
    });
}

int TRedEyeEngine::DetermineEyeRadius(int cx, int cy) {
    return CvGuard("RedEyeFixer.DetermineEyeRadius: ", [&] {
        long sumR = 0, sumG = 0, sumB = 0, count = 0;
        int radius = 0;
        TPixel p;
        // Casts 24 rays of up to 50 samples. A highlight is stepped over, any other non-red pixel
        // ends its ray, and the farthest red sample of all rays sets the radius, 49 at most.
        for (int angle = 0; angle < 360; angle += 15) {
            for (int d = 0; d < 50; ++d) {
                const QPoint pt = ComputeAnglePos(cx, cy, angle, d);
                p.GetValues(FSource, pt.x(), pt.y());
                if (p.IsCloseToWhite()) {
                    continue;
                }
                if (!p.IsRed(GreenLimit(), BlueLimit())) {
                    break;
                }
                sumR += p.R;
                sumG += p.G;
                sumB += p.B;
                ++count;
                radius = std::max(radius, d);
            }
        }
        FAvgColor.ClearColor();
        if (count > 0) {
            FAvgColor.R = int(sumR / count);
            FAvgColor.G = int(sumG / count);
            FAvgColor.B = int(sumB / count);
        }
        return radius;
    });
}

void TRedEyeEngine::LocateWhiteSpot() {
    CvGuard("RedEyeFixer.LocateWhiteSpot: ", [&] {
        const int cx = FLeft + (FRight - FLeft) / 2;
        const int cy = FTop + (FBottom - FTop) / 2;
        static const QPoint sides[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        TPixel p;
        int run = 0;
        // Each ring is a closed square walk of 2r + 1 steps a side, reaching cx + r + 1; r below
        // half the region keeps it inside. In 88 to 112, r ends at 11 and the ring at 112.
        for (int r = 1; r < (FRight - FLeft) / 2 && r < (FBottom - FTop) / 2; ++r) {
            int x = cx - r;
            int y = cy - r;
            for (const QPoint& side : sides) {
                for (int step = 0; step < 2 * r + 1; ++step) {
                    x += side.x();
                    y += side.y();
                    p.GetValues(FSource, x, y);
                    run = p.IsCloseToWhite() ? run + 1 : 0;
                    // Three highlights in a row along the walk are needed, so a single bright
                    // pixel does not count; the third becomes the spot. Without a hit the spot
                    // stays cleared.
                    if (run == 3) {
                        FWhiteSpot.Assign(p);
                        return;
                    }
                }
            }
        }
    });
}

void TRedEyeEngine::LocateEyeFromWhiteSpot() {
    CvGuard("RedEyeFixer.LocateEyeFromWhiteSpot: ", [&] {
        FEdges.clear();
        for (int angle = 0; angle < 360; angle += 5) {
            TPixel edge;
            if (LocateEdge(FWhiteSpot, angle, edge)) {
                edge.Angle = angle;
                AddEdgePt(edge);
            }
        }
    });
}

bool TRedEyeEngine::LocateEdge(const TPixel& start, int angle, TPixel& edge) const {
    return CvGuard("RedEyeFixer.LocateEdge: ", [&] {
        const int limit = (FRight - FLeft) / 2;
        int tolerance = 0;
        TPixel p;
        for (int d = 1; d <= limit; ++d) {
            const QPoint pt = ComputeAnglePos(start.X, start.Y, angle, d);
            // Tested first because GetValues would leave the previous colour in p.
            if (!ValidPointInBitmap(FSource, pt.x(), pt.y())) {
                return false;
            }
            p.GetValues(FSource, pt.x(), pt.y());
            if (p.IsCloseToWhite()) {
                // Up to three non-red pixels after a highlight are forgiven; the fourth in a row
                // is the edge. A red pixel ends the allowance.
                tolerance = 3;
            } else if (!p.IsRed(GreenLimit(), BlueLimit()) ||
                       p.RedHasChanged(FAvgColor, EdgeThreshold, kOtherMin, kOtherMax)) {
                if (tolerance > 0) {
                    --tolerance;
                } else {
                    edge.Assign(p);
                    return true;
                }
            } else {
                tolerance = 0;
            }
        }
        return false;
    });
}

void TRedEyeEngine::AddEdgePt(const TPixel& pt) {
    // Neighbouring rays can end on the same pixel; the point keeps the angle of the first.
    for (const TPixel& e : FEdges) {
        if (e.X == pt.X && e.Y == pt.Y) {
            return;
        }
    }
    FEdges.push_back(pt);
}

double TRedEyeEngine::FindMaxDistanceForAngle(int angle) const {
    for (const TPixel& e : FEdges) {
        // The first match wins, and points are stored by rising angle: asked for 37, the point
        // stored for 30 decides, even when there is one for 35. The 0 below means no edge nearby.
        if (e.Angle >= angle - 8 && e.Angle <= angle + 8) {
            return Distance(e, FWhiteSpot);
        }
    }
    return 0;
}

bool TRedEyeEngine::IsPixelOutsideEdge(const TPixel& pixel) const {
    if (!UseEdges) {
        return false;
    }
    const double m = FindMaxDistanceForAngle(ComputeAngleForWhiteSpot(pixel, FWhiteSpot));
    return m > 0 && Distance(pixel, FWhiteSpot) > m;
}

void TRedEyeEngine::WritePixel(const TPixel& p, int x, int y) {
    p.UpdateBitmap(FWorking, x, y);
    if (ActiveImgBox) {
        ActiveImgBox->OpSetPixelColor(x, y, qint16(p.R), qint16(p.G), qint16(p.B));
    }
}

void TRedEyeEngine::SmartFillRegion() {
    CvGuard("RedEyeFixer.SmartFillRegion: ", [&] {
        TPixel p;
        for (int x = FLeft; x <= FRight; ++x) {
            for (int y = FTop; y <= FBottom; ++y) {
                if (!ValidPointInBitmap(FWorking, x, y)) {
                    continue;
                }
                p.GetValues(FSource, x, y);
                if (!p.IsCloseToWhite() && p.IsRed(GreenLimit(), BlueLimit()) && !IsPixelOutsideEdge(p)) {
                    FixRedEyePixel(p);
                } else {
                    // A pixel an earlier pass of this eye changed gets its source colour back.
                    WritePixel(p, x, y);
                }
            }
        }
    });
}

void TRedEyeEngine::FixRedEyePixel(const TPixel& source) {
    CvGuard("RedEyeFixer.FixRedEyePixel: ", [&] {
        static const QPoint offsets[] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                         {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
        TPixel n;
        bool edge = false;
        // Looks clockwise from the pixel above for the first neighbour that is neither red nor
        // highlight; n keeps its colour for the blend.
        for (const QPoint& o : offsets) {
            n.GetValues(FSource, source.X + o.x(), source.Y + o.y());
            if (!n.IsCloseToWhite() && !n.IsRed(GreenLimit(), BlueLimit())) {
                edge = true;
                break;
            }
        }
        TPixel p = source;
        // Source (200, 60, 50) gives g 57, b 50 and r 54, a near-grey.
        const int g = RoundEven(0.82 * source.G + 0.04 * source.R);
        const int b = RoundEven(0.8 * source.B + 0.05 * source.R);
        const int r = RoundEven((g + b) / 2.0);
        if (edge) {
            // Beside a neighbour of (180, 140, 120) that same source becomes (99, 98, 85), halfway
            // to the neighbour, whose red counts at 0.8.
            p.R = RoundEven((0.8 * n.R + r) / 2);
            p.B = RoundEven((n.B + b) / 2.0);
            p.G = RoundEven((n.G + g) / 2.0);
        } else {
            p.R = r;
            p.G = g;
            p.B = b;
        }
        WritePixel(p, source.X, source.Y);
    });
}
