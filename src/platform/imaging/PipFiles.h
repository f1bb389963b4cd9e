#pragma once
// Work on picture files without a session: information, metadata, merging metadata in, and
// lossless rotation.
#include "platform/imaging/PipCore.h"

namespace pip {

struct FileInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int format = pipFmtOther;
    QString formatText;
    QString commentText;
    QString otherText;
};

// Reads the file's size, depth and format without decoding its pixels.
FileInfo ReadFileInfo(const QString& fileName);

// New handles (0 when the file lacks the block) for the file's EXIF and IPTC.
void ReadFileMetadataHandles(const QString& fileName, PipInt* exif, PipInt* iptc);
// Both of the above from one mapping of the file: a write-back asks for both of every picture.
FileInfo ReadFileInfoAndMetadataHandles(const QString& fileName, PipInt* exif, PipInt* iptc);
std::string ReadFileXmp(const QString& fileName);

// With crc, also the zlib CRC of the first crcLength bytes written, taken from the bytes as they
// go out, so that a caller needing the new file's checksum does not read it back.
void MergeIntoFile(const QString& source, const QString& dest, PipInt exif, PipInt iptc,
                   const std::string* xmp, const QString* comment, int64_t crcLength = 0,
                   uint32_t* crc = nullptr);

// Rotation codes: 0 clockwise, 1 counter-clockwise, 2 half turn, 3 horizontal flip,
// 4 vertical flip. With trim, JPEG edge blocks that cannot turn losslessly are dropped. With
// afterOrientation, the file's EXIF orientation is applied first.
void RotateFile(const QString& source, const QString& dest, int rotation, bool trim, bool afterOrientation);

QString FormatDescription(int format);

} // namespace pip
