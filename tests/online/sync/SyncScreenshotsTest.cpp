// Screenshots of the sync wizard's pages and the space warning, taken under Xvfb.
#include "Library/Utils/pict/PictureModule.h"
#include "SyncFixtures.h"
#include "admin/AmPrefs.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "online/sync/SpaceExceeded.h"
#include "online/sync/SyncWizard.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QStackedWidget>

#include <array>

using namespace synctests;

namespace {

// The first test takes these names by index, from 0 to 6, and the second hands the whole array to
// photographUnderXvfb. A new shot therefore needs its name here, a larger array size and a
// photograph call with the matching index.
constexpr std::array<const char*, 7> kShots = {
    "sync-connecting.png", "sync-options.png", "sync-progress.png",      "sync-success.png",
    "sync-no-changes.png", "sync-error.png",   "sync-space-warning.png",
};

} // namespace

TEST(SyncScreenshotsTest, PhotographsWhenRunUnderXvfb) {
    // An unset variable and an empty one both read as an empty string, so a plain test run skips
    // here and the pictures come only through SyncWindowsUnderXvfb.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by SyncWindowsUnderXvfb";
    }
    // Set before the windows are built, so that numbers and dates formatted with the default
    // locale read the same on every machine. The last line puts the C locale back for tests that
    // follow in the same process.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TPictureModule module;
    TAmPrefsModule prefs;
    IndexBuilder pc;
    IndexBuilder web(QStringLiteral("C:\\Web\\"), false);
    TCvAlbum* trips = pc.Album(1, "Trips");
    TCvAlbum* family = pc.Album(2, "Family");
    for (int i = 1; i <= 6; ++i) {
        // Odd ids go to Trips and even ids to Family, three pictures each.
        pc.Picture(i, QString("p%1.jpg").arg(i), 0, kT0, i % 2 ? trips : family);
    }
    TCvAlbum* shared = web.Album(3, "Shared");
    for (int i = 7; i <= 8; ++i) {
        web.OnlinePicture(i, QString("w%1.jpg").arg(i), 0, kT0, shared)->SetLocsub(QString("w%1.jpg").arg(i));
    }
    pc.Index->GetUser().SetEMailAddress("ann@example.org");
    TSyncWizardHost host;
    host.Library = pc.Index.get();
    host.ImportFixedPart = "/home/ann/Pictures";
    host.AutoSelPc = host.AutoSelWeb = true;

    TFormSyncWizard wizard(host);
    wizard.AutoStart = false;
    wizard.ShowPage("PageConnecting");
    wizard.FixButtons();
    wizard.LabelConnectStatus->setText("Getting account information...");
    wizard.ProgressConnect->setValue(40);
    testsupport::photograph(wizard, kShots[0]);

    // Pictures 1 to 6 exist only in the local index and 7 and 8 only in the web one, so the merge
    // finds additions for both sides without a service. It runs before SetupSummaryScn, which has
    // its result to show.
    wizard.Merge.ComputeMerge(pc.Index.get(), &*web.Index, true, true);
    // 2 GiB of paid space and 350 MiB used. The LL suffix is needed because 2 << 30 is 2^31, one
    // more than a 32-bit int holds.
    wizard.Acct.PaidSpace = 2LL << 30;
    wizard.Acct.SpaceUsed = 350LL << 20;
    wizard.SetupSummaryScn();
    wizard.ShowPage("PageOptions");
    wizard.FixButtons();
    wizard.FixUsageCaptions();
    testsupport::photograph(wizard, kShots[1]);

    wizard.ShowPage("PageProgress");
    wizard.SetupTaskDisplay();
    wizard.FixButtons();
    wizard.LabelOperation->setText("Sending 2 of 6...");
    wizard.LabelCurFile->setText("p2.jpg");
    wizard.LabelCurSize->setText("1.20 MB");
    wizard.ProgressFile->setValue(45);
    // A new QImage of a given size has undefined pixels until it is filled.
    QImage thumb(100, 75, QImage::Format_RGB32);
    thumb.fill(QColor(70, 120, 170));
    wizard.ImageCurPic->setPixmap(QPixmap::fromImage(thumb));
    testsupport::photograph(wizard, kShots[2]);

    // No sync has run, so the counts and times that the success page reports are written straight
    // into the indexes and the merge.
    pc.Index->FPicsAdded = 2;
    pc.Index->FAlbumsAdded = 1;
    wizard.WebIndex()->FPicsAdded = 6;
    wizard.WebIndex()->FAlbumsAdded = 2;
    wizard.Merge.StartTime = kT0;
    // Times are counted in days, so 95 seconds are 95 / 86400.
    wizard.Merge.EndTime = kT0 + 95.0 / 86400;
    wizard.ShowCompletedStats();
    testsupport::photograph(wizard, kShots[3]);

    wizard.ShowPage("PageNoMods");
    wizard.FixButtons();
    testsupport::photograph(wizard, kShots[4]);

    // HandleError switches to the error page by itself, which is why no ShowPage call comes before
    // this shot.
    wizard.HandleError("Unable to apply index changes: \r\nUnable to send Index Mods: Error uploading file: "
                       "ZMDa1b2c3.tmp\r\nThe server answered with status 503");
    testsupport::photograph(wizard, kShots[5]);

    TFormSpaceExceeded space(
        "Your sync may add more space than you have available (depending on compression settings).\r\nYou "
        "can "
        "start the sync, but it may not upload all requested pictures.\r\n\r\nTo ensure a complete sync, "
        "either "
        "purchase more space or reduce the number of published pictures.\r\nDo you wish to continue ?",
        true);
    testsupport::photograph(space, kShots[6]);
    QLocale::setDefault(QLocale::c());
}

TEST(SyncScreenshotsTest, SyncWindowsUnderXvfb) {
    // The string is the suite and name of the test above and must be changed with them, or the run
    // under Xvfb finds nothing to photograph.
    testsupport::photographUnderXvfb("SyncScreenshotsTest.PhotographsWhenRunUnderXvfb", kShots);
}
