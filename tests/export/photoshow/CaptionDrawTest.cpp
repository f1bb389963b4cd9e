// Captions burnt into pictures: the shade colours of the sunken and raised looks, where each
// copy lands, wrapping inside 90 % of the width, the six places and the opacity.
#include "export/photoshow/CaptionDraw.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CaptionDrawTest, ShadeColoursOfAColourAndOfBlack) {
    QColor dark, light;
    CaptionShadeColors(QColor(255, 255, 0), dark, light);
    EXPECT_EQ(dark, QColor(95, 95, 0));
    EXPECT_EQ(light, QColor(255, 255, 160));
    // Each channel clamps on its own: red 255 - 300, green 0 + 10, blue 0 + 300.
    EXPECT_EQ(AdjustColor(0x0000FF, -300, 10, 300), 0xFF0A00u);
    CaptionShadeColors(Qt::black, dark, light);
    EXPECT_EQ(dark, QGuiApplication::palette().color(QPalette::Dark));
    EXPECT_EQ(light, QGuiApplication::palette().color(QPalette::Light));
}

TEST(CaptionDrawTest, PlacesOfAMeasuredCaption) {
    const struct {
        int Location;
        QPoint At;
    } cases[] = {{0, {10, 10}},  {1, {220, 10}},  {2, {430, 10}},
                 {3, {10, 430}}, {4, {220, 430}}, {5, {430, 430}}};
    for (const auto& c : cases) {
        EXPECT_EQ(CaptionOrigin(640, 480, {200, 30}, c.Location), c.At) << c.Location;
    }
    // Drawn through a measurer that reports 200 x 30 and notes the layout it was given.
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::black);
    QRect layout;
    TCaptionFont font;
    font.Color = Qt::white;
    font.Font.setPixelSize(20);
    {
        QPainter p(&image);
        DrawCaption(p, 640, 480, "Caption", font, 255, cdNone, 4,
                    [&](const QFont&, const QString&, const QRect& r) {
                        layout = r;
                        return QSize(200, 30);
                    });
    }
    EXPECT_EQ(layout, QRect(1, 1, 576, 480));
    int lit = 0, outside = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool on = QColor(image.pixel(x, y)).lightness() > 100;
            lit += on;
            outside += on && !QRect(220, 430, 200, 30).contains(x, y);
        }
    }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(outside, 0);
}

TEST(CaptionDrawTest, LongCaptionsWrapWithin90PercentAndBottomOnesRiseByTheirHeight) {
    QFont font;
    font.setPixelSize(16);
    const QString text = "A long caption about a walk by the river on a windy autumn evening";
    const QSize one = MeasureCaption(font, "A", QRect(1, 1, 180, 400));
    const QSize wrapped = MeasureCaption(font, text, QRect(1, 1, 180, 400));
    EXPECT_LE(wrapped.width(), 180);
    EXPECT_GE(wrapped.height(), 3 * one.height());
    EXPECT_EQ(CaptionOrigin(200, 400, wrapped, 3).y(), 400 - 20 - wrapped.height());
}

QImage Drawn(int decoration) {
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::black);
    TCaptionFont font;
    font.Font.setPixelSize(60);
    font.Font.setBold(true);
    font.Color = QColor(255, 255, 0);
    QPainter p(&image);
    DrawCaption(p, 300, 120, "IIII", font, 255, decoration, 0);
    return image;
}

QRect Inked(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Only the light copy (255, 255, 160) carries blue: the caption is yellow, the dark copy
// (95, 95, 0) and the background have none.
int RowBlue(const QImage& image, int y, const QRect& box) {
    int sum = 0;
    for (int x = box.left(); x <= box.right(); ++x) {
        sum += QColor(image.pixel(x, y)).blue();
    }
    return sum;
}

TEST(CaptionDrawTest, SunkenPutsTheDarkCopyUpAndLeftRaisedTheLight) {
    const QRect plain = Inked(Drawn(cdNone));
    for (int decoration : {cdSunken, cdRaised}) {
        const QImage image = Drawn(decoration);
        // The copies stick out one pixel beyond the caption on every side.
        EXPECT_EQ(Inked(image), plain.adjusted(-1, -1, 1, 1)) << decoration;
        // The row above shows the up-left copy, the row below the down-right one.
        const int above = RowBlue(image, plain.top() - 1, plain);
        const int below = RowBlue(image, plain.bottom() + 1, plain);
        if (decoration == cdSunken) {
            EXPECT_EQ(above, 0) << "dark above";
            EXPECT_GT(below, 0) << "light below";
        } else {
            EXPECT_GT(above, 0) << "light above";
            EXPECT_EQ(below, 0) << "dark below";
        }
    }
}

// A show's pictures are prepared on several threads, all with the show's one caption font: each
// caption comes out as it does alone, in its own colours (the drawing wrote the shared font's
// colour and strategy, and captions took another's shade colour or the program crashed).
TEST(CaptionDrawTest, CaptionsDrawnAtOnceWithOneFontComeOutAsAlone) {
    TCaptionFont shared;
    shared.Font.setPixelSize(60);
    shared.Font.setBold(true);
    shared.Color = QColor(255, 255, 0);
    const auto draw = [&shared](int decoration) {
        QImage image(300, 120, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        DrawCaption(p, 300, 120, "IIII", shared, 255, decoration, 0);
        return image;
    };
    const QImage raised = draw(cdRaised), sunken = draw(cdSunken);
    constexpr int kThreads = 8, kRounds = 40;
    std::atomic<int> ready{0}, unlike{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < kThreads) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kRounds; ++i) {
                const int decoration = (t + i) % 2 ? cdRaised : cdSunken;
                if (draw(decoration) != (decoration == cdRaised ? raised : sunken)) {
                    ++unlike;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unlike, 0);
    EXPECT_EQ(shared.Color, QColor(255, 255, 0));
    EXPECT_EQ(shared.Font.styleStrategy(), QFont::PreferDefault);
}

TEST(CaptionDrawTest, OpacityAppliesToTheCaptionAndItsCopies) {
    const auto brightest = [](int decoration) {
        QImage image(200, 80, QImage::Format_RGB32);
        image.fill(Qt::black);
        TCaptionFont font;
        font.Font.setPixelSize(40);
        font.Color = Qt::white;
        {
            QPainter p(&image);
            DrawCaption(p, 200, 80, "HHH", font, 128, decoration, 0);
        }
        int most = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 200; ++x) {
                most = std::max(most, QColor(image.pixel(x, y)).red());
            }
        }
        return most;
    };
    EXPECT_NEAR(brightest(cdNone), 128, 6);
    // Half-transparent copies over each other never add up to the full colour.
    EXPECT_LT(brightest(cdRaised), 230);
}

} // namespace
