#pragma once
// The device-independent bitmap layout that both frame engines hand out: a 40-byte bitmap
// information header followed by 24-bit BGR pixels, bottom-up, each row padded to 4 bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#pragma pack(push, 1)
struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40, "bitmap information header is 40 bytes");

// Bytes of one pixel row of a DIB: rows are padded to a multiple of 4 bytes.
inline int64_t DibRowStride(int64_t width, int bitsPerPixel = 24) {
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// Size of a DIB block (header and pixels) of the given size.
inline int64_t DibBlockSize(int width, int height) {
    return int64_t(sizeof(BitmapInfoHeader)) + DibRowStride(width) * height;
}

// Writes the header of a 24-bit DIB of the given size at the start of block.
inline void WriteDibHeader(uint8_t* block, int width, int height) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biSizeImage = uint32_t(DibRowStride(width) * height);
    std::memcpy(block, &h, sizeof h);
}
