#pragma once
// Limits that keep outside files from making the library take memory without bound: the
// largest picture it decodes (a program setting, 1,000 million pixels unless set, the order of
// the limits of the common image libraries), and the shortest file that can hold a picture of
// the size its header declares.
#include <QString>

#include <cstdint>
#include <string_view>

namespace pip {

inline constexpr int64_t kDefaultPixelLimit = 1'000'000'000;

// 0 or less restores the default.
void SetPixelLimit(int64_t pixels);
int64_t PixelLimit();

// Raises when a picture of width x height is above the limit.
void CheckPixelLimit(int64_t width, int64_t height);

// For the formats whose header gives the size cheaply (JPEG, PNG): raises for a picture above
// the pixel limit, and raises with a log line for a file shorter than any coding of a picture
// of its declared size can be (a few bytes that declare a huge picture make a decoder fill it
// from nothing). Other data passes; its decoder checks the limit once it knows the size.
void CheckDeclaredSize(std::string_view bytes, const QString& fileName);

// The fewest bytes any JPEG or PNG coding of a picture of that size needs.
int64_t MinimumJpegBytes(int64_t width, int64_t height);
int64_t MinimumPngBytes(int64_t width, int64_t height, int bitsPerPixel);

} // namespace pip
