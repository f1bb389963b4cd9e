// The settings dialog for people to look at (docs/screenshots). Taken when
// AMBRELIS_SAVER_SCREENSHOTS names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
#include "SaverFixture.h"
#include "screensaver/ScnSaverSetup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>

TEST(ScnSaverScreenshotsTest, SettingsDialog) {
    const QString folder = qEnvironmentVariable("AMBRELIS_SAVER_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_SAVER_SCREENSHOTS names no folder";
    }
    saverfixture::TSaverLibrary lib;
    lib.SetSetting("ScnSaveTransEnabled", "True");
    TScnSaverSettings settings;
    TSetup setup(settings);
    setup.show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    EXPECT_TRUE(setup.cbUseTrans->isChecked());
    EXPECT_TRUE(setup.grab().save(folder + "/screensaver-settings.png", "PNG"));
}
