#pragma once
// Pixel helpers of the imaging library: moving images between QImage (the session's pixels)
// and libvips, the eight EXIF orientations as transforms, and the resampling filters.
#include <QImage>

#include <vips/vips8>

namespace pip {

// The eight orientations of a picture (the dihedral group of the square), numbered as the
// EXIF orientation tag numbers them: the transform that turns a picture of that
// orientation upright.
enum class Turn {
    None = 1,
    FlipH = 2,
    Half = 3,
    FlipV = 4,
    Transpose = 5,
    Clockwise = 6,
    Transverse = 7,
    CounterClockwise = 8
};

// The turn applied first a, then b.
Turn Compose(Turn a, Turn b);
// The upright-making turn of an EXIF orientation (1 for values outside 1..8).
Turn TurnOfOrientation(int orientation);
bool SwapsSides(Turn t);
QImage ApplyTurn(const QImage& image, Turn t);

// QImage (RGB32, ARGB32 or indexed) to an sRGB libvips image of 3 or 4 bands. The result
// refers to the pixels of keep, which must outlive its evaluation.
vips::VImage ToVips(const QImage& image, QImage& keep);
// Any libvips image to an RGB32/ARGB32 QImage; bitsPerPixel gets the depth it came with.
QImage FromVips(vips::VImage image, int* bitsPerPixel = nullptr);

// Normalises a decoded QImage to the session's formats.
QImage Normalised(const QImage& image);
int DepthOf(const QImage& source);

// Resizes to width x height (exact) with a resampling filter of the library.
QImage Resampled(const QImage& image, int width, int height, int filter);
// The size that fits w x h into the box keeping proportions (at least 1 x 1).
QSize FitInto(int w, int h, int boxWidth, int boxHeight);

} // namespace pip
