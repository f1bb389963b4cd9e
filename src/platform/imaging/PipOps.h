#pragma once
// Image operations of a session: resizing, cropping, turning, colour and filter operations,
// pixels, canvas changes and the undo and redo stacks.
#include "platform/imaging/PipCore.h"

namespace pip {

// Replaces the session's pixels, recording the old ones first when automatic undo is on.
void ReplaceImage(Session& s, QImage image, int bitsPerPixel = -1);
QImage WorkingImage(const Session& s); // RGB32/ARGB32 copy of the pixels
void RequireImage(const Session& s);

void OpResize(Session& s, int width, int height, int filter, bool fit);
void OpCrop(Session& s);
void OpRotate(Session& s, double degrees);
void OpMirror(Session& s);
void OpGrayScale(Session& s);
void OpBrightness(Session& s, int amount);
void OpContrast(Session& s, int amount);
void OpHsv(Session& s, int hue, int saturation, int value);
void OpRgb(Session& s, int red, int green, int blue);
void OpAutoLevel(Session& s, double clip, bool perChannel);
void OpNegative(Session& s);
void OpNeon(Session& s);
void OpOilPaint(Session& s, int radius);
void OpGaussianBlur(Session& s, int amount);
void OpSharpen(Session& s, int amount);
void OpSoften(Session& s, int amount);
void OpConvolve(Session& s, int width, int height, const int16_t* kernel, int offR, int offG, int offB);
void OpConvolveTwin(Session& s, int size, const int16_t* k1, const int16_t* k2, int offset);
void OpReduceColors(Session& s, int colors, int bits, bool dither);
void OpIncreaseDepth(Session& s, int bits);
void OpEnlarge(Session& s, int left, int top, int right, int bottom);
void OpMergeImage(Session& s, const Session& source, int x, int y, int opacity);
void OpFlattenAlpha(Session& s, QRgb color);
void OpAlphaMask(Session& s, const Session& mask);
void OpCopyRect(Session& s, const Session& source, QRect rect, QPoint to);
void OpNewImage(Session& s, int width, int height, int bits);
bool GetPixel(const Session& s, int x, int y, QRgb& color);
void SetPixel(Session& s, int x, int y, int red, int green, int blue);

bool PushUndo(Session& s);
bool PopUndo(Session& s, bool keep);
bool PushRedo(Session& s);
bool PopRedo(Session& s);

} // namespace pip
