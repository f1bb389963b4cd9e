// The preview's bouncing icon and its waiting for the window it draws into.
#include "screensaver/ScnSaverPreview.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

TEST(ScnSaverPreviewTest, IconStartsInTheMiddleAndBouncesInsideTheWindow) {
    TPreviewBounce bounce(152, 112);
    // The middle for a 32 pixel icon: (152 - 32) / 2 = 60 and (112 - 32) / 2 = 40.
    EXPECT_EQ(bounce.Position(), QPoint(60, 40));
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int i = 0; i < 2000; ++i) {
        bounce.Step();
        minX = std::min(minX, bounce.Position().x());
        maxX = std::max(maxX, bounce.Position().x());
        minY = std::min(minY, bounce.Position().y());
        maxY = std::max(maxY, bounce.Position().y());
    }
    EXPECT_EQ(minX, 0);
    // The largest position is one less than the free space: 152 - 32 - 1 = 119 across, and 112 -
    // 32 - 1 = 79 down.
    EXPECT_EQ(maxX, 119);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(maxY, 79);

    // A window smaller than the icon keeps it in place instead of sending it away.
    TPreviewBounce tiny(20, 20);
    for (int i = 0; i < 100; ++i) {
        tiny.Step();
    }
    EXPECT_LE(std::abs(tiny.Position().x()), 2);
}

TEST(ScnSaverPreviewTest, WaitsWhileUnmappedAndEndsWhenHidden) {
    // The probe below captures this by reference, so assigning to it changes what the next Tick
    // sees.
    TXWindowState state = TXWindowState::Unmapped;
    TPreviewWindow preview(0x123);
    preview.Embed = false;
    preview.WindowState = [&](quint64 id) {
        EXPECT_EQ(id, 0x123u);
        return state;
    };
    preview.WindowSize = [](quint64) { return QSize(152, 112); };
    QSignalSpy finished(&preview, &TPreviewWindow::Finished);
    // An unmapped window that has not yet been seen viewable means waiting, however many ticks
    // pass.
    for (int i = 0; i < 50; ++i) {
        preview.Tick();
    }
    EXPECT_FALSE(preview.Drawing());
    EXPECT_EQ(finished.count(), 0);

    state = TXWindowState::Viewable;
    // The first tick that finds the window viewable only places the icon in the middle; the next
    // one moves it, by one pixel each way.
    preview.Tick();
    EXPECT_EQ(preview.IconPosition(), QPoint(60, 40));
    preview.Tick();
    EXPECT_EQ(preview.IconPosition(), QPoint(61, 41));
    EXPECT_EQ(finished.count(), 0);

    // The same state as at the start, but after the window was viewable it means the end. The
    // second tick must not signal it again.
    state = TXWindowState::Unmapped;
    preview.Tick();
    preview.Tick();
    EXPECT_EQ(finished.count(), 1);
}
