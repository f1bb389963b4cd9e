/*
 * Generates repeatable pictures, writes them through Qt, and reads or edits their metadata through
 * Exiv2, so a test can make a file, run code on it and measure what changed. The functions share
 * no state: the file path is what links them, and WritePicture hands its path back so that calls
 * can be chained.
 */
#include "ImagingFixtures.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>

namespace fixtures {

QImage DetailedImage(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    // The fixed start value makes two calls with the same size give identical pixels.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte of the generator, modulo 41 and shifted, gives noise from -20 to 20.
            const int noise = static_cast<int>((seed >> 24) % 41) - 20;
            // max(1, ...) keeps a picture one pixel wide from dividing by zero.
            const int r = std::clamp(x * 255 / std::max(1, width - 1) + noise, 0, 255);
            const int g = std::clamp(y * 255 / std::max(1, height - 1) - noise, 0, 255);
            const int b = std::clamp(((x / 7 + y / 5) % 2) * 160 + noise + 40, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return img;
}

QString WritePicture(const QString& path, const QImage& image, const char* format, int quality) {
    image.save(path, format, quality);
    return path;
}

void EditMetadata(const QString& path, const std::function<void(Exiv2::Image&)>& edit) {
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Reading first fills the image with the file's present tags, so that edit changes those and
    // writeMetadata does not drop them.
    image->readMetadata();
    edit(*image);
    image->writeMetadata();
}

Exiv2::ExifData ReadExif(const QString& path) {
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    return image->exifData();
}

Exiv2::IptcData ReadIptc(const QString& path) {
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    return image->iptcData();
}

QByteArray JpegScanData(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    const qsizetype sos = all.indexOf(QByteArray("\xFF\xDA", 2));
    return sos < 0 ? QByteArray() : all.mid(sos);
}

int MaxChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 255;
    }
    // Both become 32-bit pixels so that rows can be read as QRgb; alpha is not compared.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])),
                              std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return worst;
}

} // namespace fixtures
