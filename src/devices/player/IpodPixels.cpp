/*
 * Converts between a slot's raw bytes, two per pixel, and RGB888 images. DecodeSlot and EncodeSlot
 * check the sizes and choose the layout: code 1 is interlaced UYVY, and any other code is RGB565,
 * whose byte order and direction come from HighByteFirst and Turned. Encoding reads the bitmap
 * through TCentred, which supplies black where the bitmap does not reach. Both directions share
 * the same line and pixel order, so a change to one needs the same change in the other.
 */
#include "devices/player/IpodPixels.h"

#include <algorithm>
#include <cmath>

namespace {

bool HighByteFirst(quint8 code) {
    return code == 3 || code == 5;
}

// Code 3 is both turned and high byte first; code 2 is turned with the low byte first.
bool Turned(quint8 code) {
    return code == 2 || code == 3;
}

quint8 Clamped(double value) {
    return static_cast<quint8>(std::nearbyint(std::clamp(value, 0.0, 255.0)));
}

// The stored line of picture row r: the even rows come first, then the odd ones.
int InterlacedLine(int row, int height) {
    return row % 2 == 0 ? row / 2 : (height + 1) / 2 + row / 2;
}

void DecodeUyvy(const uchar* in, int w, int h, QImage& image) {
    for (int r = 0; r < h; ++r) {
        const uchar* line = in + qint64(InterlacedLine(r, h)) * w * 2;
        uchar* out = image.scanLine(r);
        for (int c = 0; c < w; ++c) {
            const double y = line[2 * c + 1];
            // Two neighbouring pixels share one U and one V, stored as U Y V Y. In an odd width
            // the last pixel has no partner to carry V, so the neutral 128 stands in and nothing
            // is read past the line.
            const int even = c - (c % 2);
            const double u = line[2 * even];
            const double v = even + 1 < w ? line[2 * (even + 1)] : 128;
            const double yy = 1.164 * (y - 16);
            out[3 * c] = Clamped(yy + 1.596 * (v - 128));
            out[3 * c + 1] = Clamped(yy - 0.392 * (u - 128) - 0.813 * (v - 128));
            out[3 * c + 2] = Clamped(yy + 2.017 * (u - 128));
        }
    }
}

void DecodeRgb565(const uchar* in, int w, int h, quint8 code, QImage& image) {
    const bool highFirst = HighByteFirst(code);
    for (int r = 0; r < h; ++r) {
        uchar* out = image.scanLine(r);
        for (int c = 0; c < w; ++c) {
            // A turned slot is stored column by column from the right edge, top to bottom: with w
            // 4 and h 3, the top right pixel has index 0 and the bottom left one 3 * 3 + 2 = 11.
            const qint64 index = Turned(code) ? qint64(w - 1 - c) * h + r : qint64(r) * w + c;
            const uchar first = in[2 * index];
            const uchar second = in[2 * index + 1];
            const uchar hi = highFirst ? first : second;
            const uchar lo = highFirst ? second : first;
            // The bits that 565 lacks are filled with ones, so full intensity gives 255, while
            // black comes back as 7, 3, 7.
            out[3 * c] = hi | 7;
            out[3 * c + 1] = static_cast<uchar>((((hi * 8) & 0x38) | (lo >> 5)) * 4 + 3);
            out[3 * c + 2] = static_cast<uchar>((lo & 0x1F) * 8 + 7);
        }
    }
}

// The bitmap's pixel at a target place of the slot, centred; black outside the bitmap.
struct TCentred {
    // Held by reference, so the image must outlive this object. It must also be RGB888, as At
    // steps 3 bytes per pixel.
    const QImage& Bitmap;
    int Top;
    int Left;
    // A 320 x 160 bitmap in a 320 x 240 slot gets Top 40, leaving 40 black rows above and below. A
    // larger bitmap starts at 0 and loses its right or bottom part.
    TCentred(const QImage& bitmap, int w, int h)
        : Bitmap(bitmap), Top(bitmap.height() < h ? (h - bitmap.height()) / 2 : 0),
          Left(bitmap.width() < w ? (w - bitmap.width()) / 2 : 0) {}
    const uchar* At(int row, int column) const {
        static const uchar kBlack[3] = {0, 0, 0};
        const int r = row - Top;
        const int c = column - Left;
        if (r < 0 || c < 0 || r >= Bitmap.height() || c >= Bitmap.width()) {
            return kBlack;
        }
        return Bitmap.constScanLine(r) + 3 * c;
    }
};

void EncodeUyvy(const TCentred& source, int w, int h, uchar* out) {
    for (int r = 0; r < h; ++r) {
        uchar* line = out + qint64(InterlacedLine(r, h)) * w * 2;
        for (int c = 0; c < w; ++c) {
            const uchar* p = source.At(r, c);
            const double red = p[0], green = p[1], blue = p[2];
            // Even columns store U and odd ones V, taken from that pixel alone without averaging
            // the pair.
            const double chroma = c % 2 == 0 ? -0.169 * red - 0.332 * green + 0.5 * blue + 128
                                             : 0.5 * red - 0.419 * green - 0.0813 * blue + 128;
            line[2 * c] = static_cast<uchar>(UyvyComponent(chroma));
            line[2 * c + 1] = static_cast<uchar>(UyvyComponent(0.299 * red + 0.587 * green + 0.114 * blue));
        }
    }
}

void EncodeRgb565(const TCentred& source, int w, int h, quint8 code, uchar* out) {
    const bool highFirst = HighByteFirst(code);
    const qint64 count = qint64(w) * h;
    for (qint64 q = 0; q < count; ++q) {
        const int column = Turned(code) ? int(w - 1 - q / h) : int(q % w);
        const int row = Turned(code) ? int(q % h) : int(q / w);
        const uchar* p = source.At(row, column);
        // For example 255, 128, 0 gives 31 * 2048 + 32 * 32 + 0 = 64512, or 0xFC00.
        const quint16 value = quint16((p[0] >> 3) * 2048 + (p[1] >> 2) * 32 + (p[2] >> 3));
        out[2 * q] = highFirst ? uchar(value >> 8) : uchar(value & 0xFF);
        out[2 * q + 1] = highFirst ? uchar(value & 0xFF) : uchar(value >> 8);
    }
}

} // namespace

int UyvyComponent(double value) {
    // Values from 101 up are cut and smaller ones rounded: 100.6 gives 101, and so does 101.6.
    const double kept = value >= 101 ? std::trunc(value) : std::nearbyint(value);
    return static_cast<int>(std::clamp(kept, 0.0, 255.0));
}

QImage DecodeSlot(QByteArrayView slot, int width, int height, quint8 code) {
    if (width < 1 || height < 1 || slot.size() < qint64(width) * height * 2) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB888);
    const auto* in = reinterpret_cast<const uchar*>(slot.data());
    if (code == 1) {
        DecodeUyvy(in, width, height, image);
    } else {
        DecodeRgb565(in, width, height, code, image);
    }
    return image;
}

QByteArray EncodeSlot(const QImage& bitmap, int width, int height, quint8 code) {
    if (width < 1 || height < 1) {
        return {};
    }
    QByteArray slot(qsizetype(width) * height * 2, '\0');
    // A null bitmap stays null here, and the slot then comes out as an all-black picture.
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB888);
    const TCentred source(rgb, width, height);
    auto* out = reinterpret_cast<uchar*>(slot.data());
    if (code == 1) {
        EncodeUyvy(source, width, height, out);
    } else {
        EncodeRgb565(source, width, height, code, out);
    }
    return slot;
}
