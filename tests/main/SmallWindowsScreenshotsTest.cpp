// Photographs of the main window's small windows (About, System Information, the read-only
// prompt, the upgrade window and the QuickTime warning), taken under Xvfb so that they show real
// fonts: the test runs this program again under xvfb-run with only the photographing test,
// which leaves build/artifacts/<window>.png.
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/pict/PictureModule.h"
#include "LibraryFixtures.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "main/windows/FormAbout.h"
#include "main/windows/FormQuickTimeWarning.h"
#include "main/windows/FormReadOnlyPicDir.h"
#include "main/windows/FormSysInfo.h"
#include "main/windows/FormUpgradingIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

const char* const kSmallShots[] = {"dialog-about.png", "dialog-system-information.png",
                                   "dialog-read-only-library.png", "dialog-upgrading-index.png",
                                   "dialog-quicktime-warning.png"};

// Runs inside the xvfb-run of the test below, which names the folder.
TEST(SmallWindowsScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by SmallWindowsUnderXvfb";
    }
    QTemporaryDir dir;
    fixtures::SetUpProgramState(dir.path());
    fixtures::OpenLibraryIn(dir.path());
    {
        TPictureModule module;
        TCvIndexFile index;
        fixtures::AddWatchFolder(index, "P1", dir.path() + "/Pictures");
        for (int i = 0; i < 12; ++i) {
            fixtures::AddPicture(index, dir.path() + QString("/Pictures/IMG_%1.jpg").arg(4711 + i), true)
                .SetFilesize(2400000 + 13000 * i);
        }
        index.FixAllPicDirIds();
        index.GetUser().SetEMailAddress("ann@example.org");

        TFormSplash about;
        testsupport::photograph(about, kSmallShots[0]);

        TFormInfo info;
        info.Library = [&index] { return &index; };
        testsupport::photograph(info, kSmallShots[1]);

        TFormReadOnlyPicDir prompt(dir.path() + "/lib/");
        testsupport::photograph(prompt, kSmallShots[2]);

        TFormUpgradingIndex upgrading;
        const TUpgradeProgress progress = upgrading.Progress();
        progress.Show();
        progress.SetRange(100);
        progress.SetPosition(42);
        progress.SetTask("Copying thumbnails.  Please wait...");
        progress.ShowSkipLink(true);
        testsupport::photograph(upgrading, kSmallShots[3]);

        TFormQuickTimeWarning warning(0);
        testsupport::photograph(warning, kSmallShots[4]);
    }
    fixtures::TearDownProgramState();
}

TEST(SmallWindowsScreenshotsTest, SmallWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    testsupport::photographUnderXvfb("SmallWindowsScreenshotsTest.PhotographsWhenAFolderIsNamed",
                                     kSmallShots);
}

} // namespace
