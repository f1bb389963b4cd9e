#include "devices/player/IpodPixels.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

QImage Filled(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// A picture whose every pixel differs, with the channels on the 5-6-5 grid so they survive.
QImage Pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            image.setPixelColor(c, r,
                                QColor((r * 8 + 7) & 0xFF, (c * 4 + 3) & 0xFF, ((r + c) * 8 + 7) & 0xFF));
        }
    }
    return image;
}

TEST(IpodPixelsTest, WhiteAndBlackInEveryRgbLayout) {
    for (quint8 code : {0, 2, 3, 4, 5}) {
        const QByteArray white = EncodeSlot(Filled(3, 2, Qt::white), 3, 2, code);
        EXPECT_EQ(white, QByteArray(12, char(0xFF))) << int(code);
        const QByteArray black = EncodeSlot(Filled(3, 2, Qt::black), 3, 2, code);
        EXPECT_EQ(black, QByteArray(12, 0)) << int(code);
        EXPECT_EQ(DecodeSlot(white, 3, 2, code).pixelColor(1, 1), QColor(255, 255, 255));
        EXPECT_EQ(DecodeSlot(black, 3, 2, code).pixelColor(1, 1), QColor(7, 3, 7));
    }
}

TEST(IpodPixelsTest, EachRgbLayoutPlacesPixelsWhereItsReaderFindsThem) {
    const QImage pattern = Pattern(5, 3);
    const struct {
        quint8 code;
        qsizetype index; // where the pixel of row 1, column 4 is stored
        bool highFirst;
    } cases[] = {{4, 1 * 5 + 4, false},
                 {0, 1 * 5 + 4, false},
                 {5, 1 * 5 + 4, true},
                 {2, (5 - 1 - 4) * 3 + 1, false},
                 {3, (5 - 1 - 4) * 3 + 1, true}};
    const QColor pixel = pattern.pixelColor(4, 1);
    const quint16 value =
        quint16((pixel.red() >> 3) * 2048 + (pixel.green() >> 2) * 32 + (pixel.blue() >> 3));
    for (const auto& c : cases) {
        const QByteArray slot = EncodeSlot(pattern, 5, 3, c.code);
        const auto first = quint8(slot.at(2 * c.index));
        const auto second = quint8(slot.at(2 * c.index + 1));
        EXPECT_EQ(c.highFirst ? quint16(first << 8 | second) : quint16(second << 8 | first), value)
            << int(c.code);
        EXPECT_EQ(DecodeSlot(slot, 5, 3, c.code), pattern) << int(c.code);
    }
}

TEST(IpodPixelsTest, UyvyComponentsRoundBelow101AndAreCutAbove) {
    const struct {
        double value;
        int stored;
    } cases[] = {{100.7, 101}, {150.7, 150}, {100.5, 100}, {99.5, 100}, {0.2, 0}, {-3, 0}, {255.9, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(UyvyComponent(c.value), c.stored) << c.value;
    }
}

TEST(IpodPixelsTest, UyvyStoresInterlacedRowsAndABlackBorder) {
    // A white 2 x 2 picture centred in a 4 x 4 frame: rows 1 and 2 hold it.
    const QByteArray slot = EncodeSlot(Filled(2, 2, Qt::white), 4, 4, 1);
    ASSERT_EQ(slot.size(), 4 * 4 * 2);
    const auto pair = [&](int line, int column) {
        return std::pair<int, int>(quint8(slot.at(line * 8 + column * 2)),
                                   quint8(slot.at(line * 8 + column * 2 + 1)));
    };
    // Stored lines: rows 0, 2 first, then rows 1, 3.
    EXPECT_EQ(pair(0, 1), (std::pair<int, int>(128, 0))); // row 0: border, V 128, Y 0
    EXPECT_EQ(pair(0, 0), (std::pair<int, int>(128, 0))); // U 128
    EXPECT_EQ(pair(1, 1).second, 255);                    // row 2, column 1: white
    EXPECT_EQ(pair(2, 2).second, 255);                    // row 1, column 2: white
    EXPECT_EQ(pair(3, 1).second, 0);                      // row 3: border
    const QImage back = DecodeSlot(slot, 4, 4, 1);
    EXPECT_GT(back.pixelColor(1, 1).red(), 240);
    EXPECT_GT(back.pixelColor(2, 2).green(), 240);
    EXPECT_LT(back.pixelColor(0, 0).red(), 10);
    EXPECT_LT(back.pixelColor(3, 3).blue(), 10);
}

TEST(IpodPixelsTest, APictureNarrowerOrLowerThanItsSlotIsCentred) {
    // 220 x 165 in 220 x 176: five black rows above, six below.
    const QImage back = DecodeSlot(EncodeSlot(Filled(220, 165, Qt::white), 220, 176, 4), 220, 176, 4);
    EXPECT_EQ(back.pixelColor(100, 4), QColor(7, 3, 7));
    EXPECT_EQ(back.pixelColor(100, 5), QColor(255, 255, 255));
    EXPECT_EQ(back.pixelColor(100, 169), QColor(255, 255, 255));
    EXPECT_EQ(back.pixelColor(100, 170), QColor(7, 3, 7));
    // A slot too short for its size gives no picture rather than reading past it.
    EXPECT_TRUE(DecodeSlot(QByteArray(10, 0), 220, 176, 4).isNull());
}

} // namespace
