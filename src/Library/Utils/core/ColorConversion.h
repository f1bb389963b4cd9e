#pragma once
// Hue, saturation and luminance on the 0..240 scale of the system's colour dialog, used to
// darken and lighten a background colour for thumbnail drop shadows.
#include <QtGlobal>

// A colour as the system stores it: red in the lowest byte, then green and blue. A value with
// the top bit set is a system colour code (0x80000000 + the colour index).
using TColor = qint32;

constexpr TColor RGBToColor(int red, int green, int blue) {
    return TColor(quint32(red) | (quint32(green) << 8) | (quint32(blue) << 16));
}

// The RGB value of a colour; system colour codes resolve to the current palette's colour.
TColor ColorToRGB(TColor color);

void RGBToHSL(TColor color, quint8& hue, quint8& saturation, quint8& luminance);
TColor HSLToRGB(quint8 hue, quint8 saturation, quint8 luminance);
