#pragma once
// Portable-drive (U3) packages: the launcher and its installer generator are Windows programs,
// so this system makes no packages. The -CREATEU3 run says so and ends with its own status.
#include <cstdio>

inline constexpr int kNoPortablePackageStatus = 2;
inline constexpr const char* kNoPortablePackageText = "Portable-drive packages are not made on this system.";

// The -CREATEU3 run: writes the text and a line end to out and gives the exit status.
int CreateU3Package(std::FILE* out = stderr);
