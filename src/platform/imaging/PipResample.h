#pragma once
// Separable resampling with the library's interpolation kernels, for enlargements: libvips
// enlarges with one bicubic interpolator whatever kernel it is given, which would make the
// cubic, Mitchell and Lanczos filters draw the same pixels. Reductions stay with libvips.
#include <QImage>
#include <QRect>

namespace pip {

enum class Kernel { Linear, Cubic, Mitchell, Lanczos3 };

// The kernel of a resampling filter number: 1 to 3 linear (keeping dark or light lines only
// matters when reducing), 4 Catmull-Rom cubic, 5 Mitchell-Netravali, 6 and above Lanczos 3.
// Filter 0 (nearest neighbour) has no kernel; callers sample it directly.
Kernel KernelOfFilter(int filter);
// The kernel's weight at distance x (in source pixels at scale 1), and the distance beyond
// which it is 0.
double KernelWeight(Kernel kernel, double x);
double KernelRadius(Kernel kernel);

// The region (in the pixel grid of the whole picture scaled to scaledSize) of image scaled
// to scaledSize with the kernel; pixel centres are aligned, edges extend. image is RGB32 or
// is treated as premultiplied ARGB32; the result has the same of the two formats.
QImage ResampleRegion(const QImage& image, const QSize& scaledSize, const QRect& region, Kernel kernel);

} // namespace pip
