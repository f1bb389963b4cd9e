#include "Library/Utils/pict/thumbnails/ThumbnailShadow.h"

#include "Library/Utils/pict/PictureModule.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color) {
    return RGBToColor(color.red(), color.green(), color.blue());
}

// The factor of one side at d pixels out from the image edge (0 the nearest); the side's shades
// run from the darkest at the edge to the lightest; beyond them the background (1).
double SideFactor(int d, int shades) {
    if (d < 0) {
        return 0;
    }
    return d < shades ? kShadowShades[shades - 1 - d] : 1.0;
}

// Where the sides overlap the lighter one wins, so each corner fades round.
double CornerFactor(int outRight, int outLeft, int outTop, int outBottom) {
    const double h = std::max(SideFactor(outRight, 4), SideFactor(outLeft, 4));
    const double v = std::max(SideFactor(outTop, 2), SideFactor(outBottom, 6));
    const double f = std::max(h, v);
    return f == 0 ? kShadowShades[5] : f;
}

struct TCornerSpec {
    int Width, Height;
    // Offsets of the corner's left and top from the image's right/left and bottom/top edges.
    int Dx, Dy;
    bool Right, Bottom;
};

// Bottom-right 8 x 8, top-right 6 x 6, bottom-left 8 x 8, top-left 7 x 6.
constexpr TCornerSpec kCorners[4] = {{8, 8, -4, -2, true, true},
                                     {6, 6, -2, -2, true, false},
                                     {8, 8, -4, -2, false, true},
                                     {7, 6, -4, -2, false, false}};

void BuildCorner(QImage& bitmap, const TCornerSpec& spec, TColor background) {
    bitmap = QImage(spec.Width, spec.Height, QImage::Format_RGB32);
    bitmap.fill(ToQColor(background));
    for (int j = 0; j < spec.Height; ++j) {
        // Each row fades from its shade at the near edge to the background, one pixel at a time.
        for (int i = 0; i < spec.Width; ++i) {
            const int rel = spec.Dx + i; // x relative to the right edge (or the left edge)
            const int relY = spec.Dy + j;
            const int outRight = spec.Right ? rel : -1;
            const int outLeft = spec.Right ? -1 : -1 - rel;
            const int outBottom = spec.Bottom ? relY : -1;
            const int outTop = spec.Bottom ? -1 : -1 - relY;
            const double f = CornerFactor(outRight, outLeft, outTop, outBottom);
            DrawShadowGradient(bitmap, i, j, 1, 0, 1, background, f, f, 0);
        }
    }
}

void EnsureCorners(TColor background) {
    if (PictureBitmaps->ShadowCornerColor == background) {
        return;
    }
    for (int c = 0; c < 4; ++c) {
        BuildCorner(PictureBitmaps->ShadowCorners[std::size_t(c)], kCorners[c], background);
    }
    PictureBitmaps->ShadowCornerColor = background;
}

} // namespace

TColor ScaleLuminance(TColor color, double factor) {
    quint8 hue = 0, saturation = 0, luminance = 0;
    RGBToHSL(color, hue, saturation, luminance);
    const int scaled = std::clamp(int(std::lround(luminance * factor)), 0, 240);
    return HSLToRGB(hue, saturation, quint8(scaled));
}

void DrawShadowLine(QPainter& canvas, int x1, int y1, int x2, int y2, TColor color) {
    const QColor c = ToQColor(color);
    if (y1 == y2 && x2 > x1) {
        canvas.fillRect(QRect(x1, y1, x2 - x1, 1), c);
    } else if (x1 == x2 && y2 > y1) {
        canvas.fillRect(QRect(x1, y1, 1, y2 - y1), c);
    }
}

void DrawShadowPixel(QImage& bitmap, int x, int y, TColor color) {
    if (bitmap.valid(x, y)) {
        bitmap.setPixelColor(x, y, ToQColor(color));
    }
}

void DrawShadowGradient(QImage& bitmap, int x, int y, int dx, int dy, int count, TColor background,
                        double fromFactor, double toFactor, double step) {
    double factor = fromFactor;
    for (int i = 0; i < count; ++i, x += dx, y += dy) {
        DrawShadowPixel(bitmap, x, y, ScaleLuminance(background, factor));
        factor =
            fromFactor < toFactor ? std::min(toFactor, factor + step) : std::max(toFactor, factor - step);
    }
}

void DrawThumbnailShadow(QPainter& canvas, const QRect& image, const QColor& background) {
    try {
        const TColor b = FromQColor(background);
        TColor shade[6];
        for (int i = 0; i < 6; ++i) {
            shade[i] = ScaleLuminance(b, kShadowShades[i]);
        }
        const int l = image.left();
        const int t = image.top();
        const int r = image.left() + image.width();
        const int bo = image.top() + image.height();
        DrawShadowLine(canvas, l, t - 2, r, t - 2, shade[0]);
        DrawShadowLine(canvas, l, t - 1, r, t - 1, shade[1]);
        for (int i = 0; i < 4; ++i) {
            DrawShadowLine(canvas, r + 3 - i, t, r + 3 - i, bo, shade[i]);
            DrawShadowLine(canvas, l - 4 + i, t, l - 4 + i, bo, shade[i]);
        }
        for (int i = 0; i < 6; ++i) {
            DrawShadowLine(canvas, l, bo + 5 - i, r - 4, bo + 5 - i, shade[i]);
        }
        if (!PictureBitmaps) {
            return;
        }
        EnsureCorners(b);
        const auto& corners = PictureBitmaps->ShadowCorners;
        canvas.drawImage(QPoint(r - 4, bo - 2), corners[0]);
        canvas.drawImage(QPoint(r - 2, t - 2), corners[1]);
        canvas.drawImage(QPoint(l - 4, bo - 2), corners[2]);
        canvas.drawImage(QPoint(l - 4, t - 2), corners[3]);
    } catch (const std::exception&) {
        // A shadow is decoration: the cell is drawn without it.
    }
}
