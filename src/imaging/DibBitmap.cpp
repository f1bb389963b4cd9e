/*
 * Copies bottom-up 24-bit DIB rows into a new black top-down image and moves it into the caller's
 * bitmap only as the last step, so an exception on the way leaves that bitmap unchanged.
 */
#include "imaging/DibBitmap.h"

#include "Library/Utils/core/errors/CvException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

void DibPixelsToBitmap(int width, int height, const uint8_t* pixels, int64_t available, QImage& bitmap) {
    height = std::abs(height);
    QImage section;
    if (width > 0 && height > 0) {
        errno = 0;
        section = QImage(width, height, QImage::Format_BGR888);
    }
    if (section.isNull()) {
        throw ECvException(QStringLiteral("Error creating DIB.  Code: %1").arg(errno));
    }
    section.fill(Qt::black);
    CvGuard("Error copying image bytes to buffer: ", [&] {
        // Both sides pad their rows to 4 bytes, so whole rows are copied, the last one first.
        const int64_t stride = DibRowStride(width);
        const int64_t rowBytes = int64_t(width) * 3;
        for (int row = 0; row < height && pixels; ++row) {
            const int64_t offset = int64_t(row) * stride;
            if (offset >= available) {
                break;
            }
            // The last row present may be cut short: with width 3 a row has 9 pixel bytes in a
            // 12-byte stride, so 20 available bytes give the second row 8 bytes and its final byte
            // stays black.
            std::memcpy(section.scanLine(height - 1 - row), pixels + offset,
                        size_t(std::min(rowBytes, available - offset)));
        }
    });
    bitmap = std::move(section);
}
