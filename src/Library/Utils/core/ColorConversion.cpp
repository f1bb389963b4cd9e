/*
 * Converts between packed RGB colours and hue, saturation and luminance bytes. RGBToHSL first
 * passes its colour through ColorToRGB, so a system colour code is looked up in the role table and
 * read from the palette before any arithmetic; HSLToRGB goes the other way and yields a plain RGB
 * value. Both compute in doubles on a scale of 0 to 1 and leave rounding and limiting to
 * RoundToByte.
 */
#include "Library/Utils/core/ColorConversion.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 kSystemColorFlag = 0x80000000u;

// The palette role standing for each system colour index of the original platform (scroll
// bar, desktop, captions, menu, window, frame, texts, borders, workspace, highlight, button
// face and shadow, grey text, button text, button highlight, 3D shadows, tooltips).
constexpr QPalette::ColorRole kSystemColorRoles[] = {
    QPalette::Button,
    QPalette::Window,
    QPalette::Highlight,
    QPalette::Mid,
    QPalette::Window,
    QPalette::Base,
    QPalette::Shadow,
    QPalette::WindowText,
    QPalette::WindowText,
    QPalette::HighlightedText,
    QPalette::Mid,
    QPalette::Mid,
    QPalette::Window,
    QPalette::Highlight,
    QPalette::HighlightedText,
    QPalette::Button,
    QPalette::Mid,
    QPalette::PlaceholderText,
    QPalette::ButtonText,
    QPalette::WindowText,
    QPalette::Light,
    QPalette::Dark,
    QPalette::Midlight,
    QPalette::ToolTipText,
    QPalette::ToolTipBase,
};

// An index past the end of the table gets the window colour instead of reading beyond the array.
// The caller masks the index to one byte, so it is not negative.
QPalette::ColorRole RoleOfSystemColor(int index) {
    return index < int(std::size(kSystemColorRoles)) ? kSystemColorRoles[index] : QPalette::Window;
}

quint8 RoundToByte(double value) {
    return quint8(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

} // namespace

TColor ColorToRGB(TColor color) {
    if ((quint32(color) & kSystemColorFlag) == 0) {
        return color;
    }
    // The application palette needs a GUI application object; without one a default QPalette
    // answers.
    const QPalette palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette();
    const QColor c = palette.color(QPalette::Active, RoleOfSystemColor(int(quint32(color) & 0xFF)));
    return RGBToColor(c.red(), c.green(), c.blue());
}

void RGBToHSL(TColor color, quint8& hue, quint8& saturation, quint8& luminance) {
    const quint32 rgb = quint32(ColorToRGB(color));
    const double r = double(rgb & 0xFF) / 255;
    const double g = double((rgb >> 8) & 0xFF) / 255;
    const double b = double((rgb >> 16) & 0xFF) / 255;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double l = (max + min) / 2;
    double h = 0;
    double s = 0;
    // Greys skip this block: hue and saturation stay 0 and nothing is divided by a zero spread.
    if (max != min) {
        const double d = max - min;
        s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
        if (r == max) {
            h = (g - b) / d;
        } else if (g == max) {
            h = (b - r) / d + 2;
        } else {
            h = (r - g) / d + 4;
        }
        // Red is centred on 0, green on 2 and blue on 4, in sixths of a turn. Pure blue gives 4 /
        // 6, stored as 160.
        h /= 6;
        // Negative only in the red sector, when blue exceeds green: 255, 0, 128 gives -0.084,
        // wrapped to 0.916 and stored as 220.
        if (h < 0) {
            h += 1;
        }
    }
    hue = RoundToByte(h * 240);
    saturation = RoundToByte(s * 240);
    luminance = RoundToByte(l * 240);
}

TColor HSLToRGB(quint8 hue, quint8 saturation, quint8 luminance) {
    const double h = double(hue) / 239; // 239, as the colour dialog's scale has it
    const double s = double(saturation) / 240;
    const double l = double(luminance) / 240;
    const double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
    // Luminance 0 is black whatever the hue, and leaving here keeps the division by m2 below from
    // meeting a zero.
    if (m2 <= 0) {
        return 0;
    }
    const double m1 = 2 * l - m2;
    // The whole part of x picks the sector, f is the way through it. Hue 40, saturation 240,
    // luminance 120 gives x = 1.004, so k = 1: red has fallen to 254, green is 255, blue 0.
    const double x = h * 6;
    const int k = int(x);
    const double f = x - k;
    const double v = m2 * ((m2 - m1) / m2) * f;
    const double up = m1 + v;
    const double down = m2 - v;
    double red = m2, green = up, blue = m1; // k = 0, and 6 or more (the top of the hue scale)
    switch (k) {
    case 1:
        red = down;
        green = m2;
        blue = m1;
        break;
    case 2:
        red = m1;
        green = m2;
        blue = up;
        break;
    case 3:
        red = m1;
        green = down;
        blue = m2;
        break;
    case 4:
        red = up;
        green = m1;
        blue = m2;
        break;
    case 5:
        red = m2;
        green = m1;
        blue = down;
        break;
    default:
        break;
    }
    const auto channel = [](double value) { return RoundToByte(std::min(value, 1.0) * 255); };
    return RGBToColor(channel(red), channel(green), channel(blue));
}
