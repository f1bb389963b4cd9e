// The upgrade window stays while the upgrade is busy and closes on the first tick after the
// upgrade cleared the busy flag; its skip link sets the abort flag the thumbnail copy reads.
#include "main/windows/FormUpgradingIndex.h"
#include "common/PersonClick.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FormUpgradingIndexTest, ClosesOnTheTickAfterTheBusyFlagClears) {
    TFormUpgradingIndex window;
    const TUpgradeProgress progress = window.Progress();
    progress.Show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Busy);
    EXPECT_TRUE(window.TimerGoAway->isActive());
    EXPECT_EQ(window.TimerGoAway->interval(), 50);
    progress.SetRange(40);
    progress.SetPosition(10);
    progress.SetTask("Copying thumbnails.  Please wait...");
    EXPECT_EQ(window.pbStatus->value(), 10);
    EXPECT_EQ(window.LblTask->text(), "Copying thumbnails.  Please wait...");

    window.TimerGoAwayTimer();
    EXPECT_TRUE(window.isVisible()) << "busy: the tick leaves it";
    progress.Hide();
    EXPECT_TRUE(window.isVisible()) << "the upgrade only clears the flag";
    window.TimerGoAwayTimer();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.TimerGoAway->isActive());
}

TEST(FormUpgradingIndexTest, SkipLinkAbortsUntilTheNextShowing) {
    TFormUpgradingIndex window;
    const TUpgradeProgress progress = window.Progress();
    progress.Show();
    progress.ShowSkipLink(true);
    EXPECT_TRUE(window.LblAbortCopy->isVisible());
    EXPECT_FALSE(progress.Aborted());
    EXPECT_TRUE(testsupport::clickLink(window.LblAbortCopy));
    EXPECT_TRUE(progress.Aborted());
    progress.Hide();
    progress.Show();
    EXPECT_FALSE(progress.Aborted());
    EXPECT_TRUE(window.Busy) << "shown again before its close came";
}

} // namespace
