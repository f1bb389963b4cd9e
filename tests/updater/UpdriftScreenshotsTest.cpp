// The updater's window for people to look at (docs/screenshots). Taken when
// AMBRELIS_SAVER_SCREENSHOTS names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
#include "updater/UpdriftForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

TEST(UpdriftScreenshotsTest, UpdaterWindow) {
    const QString folder = qEnvironmentVariable("AMBRELIS_SAVER_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_SAVER_SCREENSHOTS names no folder";
    }
    updrift::TFormMainFrm form({"/tmp/update", "/opt/ambrelis/bin/ambrelis", "/opt/ambrelis/bin/ambrelis"});
    form.show();
    form.Timer1->stop();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    EXPECT_TRUE(form.grab().save(folder + "/updater.png", "PNG"));
}
