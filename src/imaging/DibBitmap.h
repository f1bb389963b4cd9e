#pragma once
// Puts the pixels of a 24-bit bottom-up device-independent bitmap, as the frame engines hand
// them out, into the caller's bitmap (a 24-bit QImage, top-down as Qt keeps it).
#include "platform/media/DibFormat.h"

#include <QImage>

// Makes bitmap a width x height 24-bit image holding the DIB rows in pixels (available bytes).
// Rows missing from a short block stay black. Raises "Error creating DIB.  Code: " when no
// image of that size can be made.
void DibPixelsToBitmap(int width, int height, const uint8_t* pixels, int64_t available, QImage& bitmap);
