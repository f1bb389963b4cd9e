#pragma once
// Reducing a decoded picture to its thumbnail size on the calling thread. It works as libvips'
// resize does (a box average by a whole factor, then the filter's kernel over what is left, so
// the result has the same sharpness), but on plain memory: no pipeline, no worker threads and
// no locks, which cost more than the arithmetic for thumbnail-sized pictures.
#include <QImage>

namespace pip {

// True when ShrinkImage handles the filter (0 nearest, 3 bilinear, 4 cubic, 5 Mitchell, 6 and
// others Lanczos 3); the filters that keep dark or bright lines need the general resampling.
bool CanShrink(int filter);

// The image at exactly width x height, no larger than it was; RGB32 stays RGB32, anything
// with alpha comes back as ARGB32.
QImage ShrinkImage(const QImage& image, int width, int height, int filter);

} // namespace pip
