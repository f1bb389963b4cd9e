#pragma once
// Colour reduction to a palette chosen for the picture, with error diffusion, so that smooth
// gradients and skin tones survive the 256 colours of a thumbnail. libimagequant chooses the
// palette from the picture's colour histogram; the pixels are then mapped onto it here with
// Floyd-Steinberg diffusion and a cached nearest-colour search, which costs a fraction of
// libimagequant's own floating-point remapping (that one would cost more than the decode of a
// small picture, and uses OpenMP threads beside the decoder threads).
#include <QImage>

namespace pip {

// The image with at most colors (2 to 256) colours as an indexed image. Transparency is not
// kept: the 256-colour bitmaps that use this hold none.
QImage QuantizeImage(const QImage& image, int colors);

} // namespace pip
