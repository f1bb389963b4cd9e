#pragma once
// The soft drop shadow under a thumbnail: six shades of the background colour drawn as lines
// along the image's edges, and four corner bitmaps that round them off. The corner bitmaps are
// module-wide (the picture module's bitmaps) and rebuilt only when the background changes; they
// belong to the user-interface thread.
#include "Library/Utils/core/ColorConversion.h"

#include <QColor>
#include <QRect>

class QImage;
class QPainter;

// The colour with its HSL luminance (0..240) multiplied by factor, rounded and kept in range.
TColor ScaleLuminance(TColor color, double factor);

// Draws the shadow around the image rectangle on a canvas of background colour. Nothing is
// raised.
void DrawThumbnailShadow(QPainter& canvas, const QRect& image, const QColor& background);

// Pixels from (x1, y1) up to, not including, (x2, y2) along a row or a column.
void DrawShadowLine(QPainter& canvas, int x1, int y1, int x2, int y2, TColor color);
void DrawShadowPixel(QImage& bitmap, int x, int y, TColor color);
// count pixels from (x, y) by (dx, dy), the shade moving from fromFactor toward toFactor by
// step each pixel, held at toFactor once it gets there.
void DrawShadowGradient(QImage& bitmap, int x, int y, int dx, int dy, int count, TColor background,
                        double fromFactor, double toFactor, double step);

// The shade factors from the image edge outwards' farthest: 0.98 .. 0.529.
inline constexpr double kShadowShades[6] = {0.98, 0.941, 0.866, 0.756, 0.635, 0.529};
