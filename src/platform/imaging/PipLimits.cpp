#include "platform/imaging/PipLimits.h"

#include "platform/imaging/PipCore.h"
#include "platform/imaging/PipJpeg.h"

#include <QDebug>

#include <atomic>
#include <cstring>

namespace pip {

namespace {

std::atomic<int64_t> gPixelLimit{kDefaultPixelLimit};

uint32_t BigEndian32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

// Bits per pixel of a PNG by its colour type and bit depth (0 for an invalid pair).
int PngBitsPerPixel(int colourType, int depth) {
    switch (colourType) {
    case 0: // grey
    case 3: // palette
        return depth;
    case 2: // RGB
        return depth * 3;
    case 4: // grey and alpha
        return depth * 2;
    case 6: // RGBA
        return depth * 4;
    default:
        return 0;
    }
}

void RefuseShortFile(const QString& fileName, const char* format, int64_t width, int64_t height,
                     size_t size) {
    const QString text = QStringLiteral("The file is too short for a %1 picture of %2 x %3 pixels (%4 bytes)")
                             .arg(QLatin1String(format))
                             .arg(width)
                             .arg(height)
                             .arg(size);
    qWarning().noquote() << "Picture refused:" << fileName << "-" << text;
    throw PipError(text);
}

} // namespace

void SetPixelLimit(int64_t pixels) {
    gPixelLimit = pixels > 0 ? pixels : kDefaultPixelLimit;
}

int64_t PixelLimit() {
    return gPixelLimit;
}

void CheckPixelLimit(int64_t width, int64_t height) {
    if (width > 0 && height > 0 && width * height > PixelLimit()) {
        throw PipError(
            QStringLiteral("The picture is too large: %1 x %2 pixels (the limit is %3 million pixels)")
                .arg(width)
                .arg(height)
                .arg(double(PixelLimit()) / 1e6));
    }
}

// Every 8 x 8 block of every component costs at least one Huffman code of one bit; a component
// may be sampled at a quarter of the picture's resolution in each direction.
int64_t MinimumJpegBytes(int64_t width, int64_t height) {
    return ((width + 31) / 32) * ((height + 31) / 32) / 8;
}

// Deflate cannot pack more than 1032 bytes into one; each row carries a filter byte.
int64_t MinimumPngBytes(int64_t width, int64_t height, int bitsPerPixel) {
    const int64_t raw = height * (1 + (width * bitsPerPixel + 7) / 8);
    return raw / 1032;
}

void CheckDeclaredSize(std::string_view bytes, const QString& fileName) {
    if (IsJpegData(bytes)) {
        JpegHeader h;
        if (ReadJpegHeader(bytes, h)) {
            CheckPixelLimit(h.width, h.height);
            if (int64_t(bytes.size()) < MinimumJpegBytes(h.width, h.height)) {
                RefuseShortFile(fileName, "JPEG", h.width, h.height, bytes.size());
            }
        }
        return;
    }
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type.
    if (bytes.size() >= 26 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0 &&
        std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        const int64_t width = BigEndian32(bytes, 16);
        const int64_t height = BigEndian32(bytes, 20);
        CheckPixelLimit(width, height);
        const int bits = PngBitsPerPixel(uint8_t(bytes[25]), uint8_t(bytes[24]));
        if (bits > 0 && int64_t(bytes.size()) < MinimumPngBytes(width, height, bits)) {
            RefuseShortFile(fileName, "PNG", width, height, bytes.size());
        }
    }
}

} // namespace pip
