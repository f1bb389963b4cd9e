/*
 * Checks colour conversion in both directions between TColor and hue, saturation and lightness,
 * where full saturation and lightness are 240, and the lookup of system colours in the palette.
 * ToHsl turns the three output parameters of RGBToHSL into one value that the tables can compare.
 */
#include "Library/Utils/core/ColorConversion.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {
struct Hsl {
    int h, s, l;
};
Hsl ToHsl(TColor color) {
    quint8 h = 0, s = 0, l = 0;
    RGBToHSL(color, h, s, l);
    return {h, s, l};
}
} // namespace

TEST(ColorConversion, RgbToHslOnTheDialogScale) {
    struct Case {
        TColor color;
        Hsl expected;
    };
    // Lightness is rounded, not cut: 192 * 240 / 255 = 180.7 gives 181.
    const Case cases[] = {
        {RGBToColor(255, 255, 255), {0, 0, 240}},
        {RGBToColor(0, 0, 0), {0, 0, 0}},
        {RGBToColor(255, 0, 0), {0, 240, 120}},
        {RGBToColor(0, 255, 0), {80, 240, 120}},
        {RGBToColor(0, 0, 255), {160, 240, 120}},
        {RGBToColor(255, 0, 255), {200, 240, 120}}, // magenta: negative hue wraps round
        {RGBToColor(128, 128, 128), {0, 0, 120}},   // 120.47 to the nearest
        {RGBToColor(192, 192, 192), {0, 0, 181}},
    };
    for (const Case& c : cases) {
        const Hsl hsl = ToHsl(c.color);
        EXPECT_EQ(hsl.h, c.expected.h) << std::hex << c.color;
        EXPECT_EQ(hsl.s, c.expected.s) << std::hex << c.color;
        EXPECT_EQ(hsl.l, c.expected.l) << std::hex << c.color;
    }
}

TEST(ColorConversion, HslToRgbWithTheTopOfTheHueScaleOnTheRedSide) {
    struct Case {
        int h, s, l;
        TColor expected;
    };
    // Hue is divided by 239 and spread over six sectors. Hue 240 gives 6.025, and the 0.025 beyond
    // red becomes 6 of 255 in green.
    const Case cases[] = {
        {0, 0, 240, RGBToColor(255, 255, 255)},
        {77, 200, 0, 0},
        {239, 240, 0, 0},
        {0, 240, 120, RGBToColor(255, 0, 0)},
        {239, 240, 120, RGBToColor(255, 0, 0)}, // k = 6: drawn like hue 0
        {240, 240, 120, RGBToColor(255, 6, 0)},
        {160, 240, 120, RGBToColor(4, 0, 255)}, // the 239 divisor shifts the hue slightly
        {0, 0, 120, RGBToColor(128, 128, 128)},
        {0, 255, 250, RGBToColor(254, 255, 255)}, // channels above 1 are cut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HSLToRGB(quint8(c.h), quint8(c.s), quint8(c.l)), c.expected)
            << c.h << "," << c.s << "," << c.l;
    }
}

TEST(ColorConversion, DarkeningARoundTripKeepsTheHueFamily) {
    // 200 becomes lightness 188, three quarters of that is 141, and 141 / 240 * 255 = 149.8 rounds
    // to 150.
    const Hsl grey = ToHsl(RGBToColor(200, 200, 200));
    const TColor darker = HSLToRGB(quint8(grey.h), quint8(grey.s), quint8(grey.l * 3 / 4));
    EXPECT_EQ(darker, RGBToColor(150, 150, 150));
}

TEST(ColorConversion, SystemColourCodesResolveToThePalette) {
    // Taken from the running palette, because the button colour depends on the desktop theme.
    const QColor face = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
    EXPECT_EQ(ColorToRGB(TColor(0x8000000F)), RGBToColor(face.red(), face.green(), face.blue()));
    EXPECT_EQ(ColorToRGB(RGBToColor(1, 2, 3)), RGBToColor(1, 2, 3));
}
