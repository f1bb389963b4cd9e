#pragma once
// Pictures made by the tests: detailed generated images written by Qt, with metadata set
// through Exiv2 directly, so the code under test never makes its own fixtures.
#include <QImage>
#include <QString>

#include <exiv2/exiv2.hpp>

#include <functional>

namespace fixtures {

// Gradients with deterministic noise: every pixel differs from its neighbours.
QImage DetailedImage(int width, int height);
QString WritePicture(const QString& path, const QImage& image, const char* format = "JPG", int quality = 92);
void EditMetadata(const QString& path, const std::function<void(Exiv2::Image&)>& edit);
Exiv2::ExifData ReadExif(const QString& path);
Exiv2::IptcData ReadIptc(const QString& path);
// The coded image data of a JPEG: everything from the first start-of-scan marker on.
QByteArray JpegScanData(const QString& path);
// Largest difference of a colour channel between two images of the same size (255 when the sizes differ).
int MaxChannelDifference(const QImage& a, const QImage& b);

} // namespace fixtures
