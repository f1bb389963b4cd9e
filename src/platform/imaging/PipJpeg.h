#pragma once
// JPEG through TurboJPEG: whole and DCT-scaled decoding, encoding, and lossless transforms.
#include "platform/imaging/PipImage.h"

#include <QImage>
#include <QString>

#include <string>
#include <string_view>

namespace pip {

bool IsJpegData(std::string_view bytes);

struct JpegHeader {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    bool progressive = false;
    bool cmyk = false;
};
// Reads the frame header; false when the data is not a JPEG TurboJPEG can read.
bool ReadJpegHeader(std::string_view bytes, JpegHeader& header);

// Decodes the JPEG. With a box, the decoder scales by the largest DCT factor whose result still
// covers the box (fit), so most of the work of a thumbnail is skipped. Pictures above the pixel
// limit and files too short for their declared size are refused before any pixel is decoded.
QImage DecodeJpeg(std::string_view bytes, int boxWidth = 0, int boxHeight = 0, bool fast = false);

std::string EncodeJpeg(const QImage& image, int quality, bool progressive, bool accurate);

// Lossless transform of the coded blocks; markers (EXIF, IPTC, XMP) are copied. With trim,
// partial edge blocks that cannot be transformed are dropped; without it, such a picture fails.
std::string TransformJpeg(std::string_view bytes, Turn turn, bool trim);

} // namespace pip
