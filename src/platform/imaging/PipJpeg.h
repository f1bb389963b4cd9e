#pragma once
// JPEG through TurboJPEG: whole and DCT-scaled decoding, encoding, and lossless transforms.
#include "platform/imaging/PipImage.h"

#include <QImage>
#include <QString>

#include <string>

namespace pip {

bool IsJpegData(const std::string& bytes);

struct JpegHeader {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    bool progressive = false;
    bool cmyk = false;
};
// Reads the frame header; false when the data is not a JPEG TurboJPEG can read.
bool ReadJpegHeader(const std::string& bytes, JpegHeader& header);

// Decodes the JPEG. With a box, the decoder scales by the largest DCT factor whose result still
// covers the box (fit), so most of the work of a thumbnail is skipped.
QImage DecodeJpeg(const std::string& bytes, int boxWidth = 0, int boxHeight = 0, bool fast = false);

std::string EncodeJpeg(const QImage& image, int quality, bool progressive, bool accurate);

// Lossless transform of the coded blocks; markers (EXIF, IPTC, XMP) are copied. With trim,
// partial edge blocks that cannot be transformed are dropped; without it, such a picture fails.
std::string TransformJpeg(const std::string& bytes, Turn turn, bool trim);

} // namespace pip
