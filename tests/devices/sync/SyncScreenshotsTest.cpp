// Screenshots of the sync wizard's pages and the details dialogs, for people to look at
// (docs/screenshots). The photographing test runs again under Xvfb with only itself.
#include "SyncFixture.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "devices/sync/SyncDetails.h"
#include "devices/sync/SyncDevice.h"
#include "imaging/PictThumbnailBuild.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>

using namespace synctest;

namespace {

// The photographing test picks these names by index, and the Xvfb test hands over the whole array
// as the list of pictures to expect. Moving an entry means changing the matching kShots index
// below, or pictures land under each other's names.
const char* const kShots[] = {"device-sync-summary.png",        "device-sync-progress.png",
                              "device-sync-finished.png",       "device-sync-error.png",
                              "device-sync-replace.png",        "device-sync-details.png",
                              "device-sync-change-details.png", "device-sync-picture-folder-warning.png"};

void Shoot(QWidget& window, const char* name) {
    testsupport::photograph(window, QString::fromLatin1(name));
}

TEST_F(SyncTest, PhotographsTheWizardAndDialogs) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by SyncWindowsUnderXvfb";
    }
    TCvAlbum* trip = AddAlbum("Summer trip");
    TCvGroup* beach = trip->GetAllGroup()->CreateChildGroup("Beach", 0);
    AddAlbum("Family");
    for (int i = 0; i < 6; ++i) {
        // Names run from IMG_3100.jpg to IMG_3105.jpg. The first three also join Beach, so the
        // album has a filled subgroup to show.
        TPict& pict = AddPic(QString("IMG_%1.jpg").arg(3100 + i), i, trip);
        if (i < 3) {
            pict.AddToGroup(beach->GetId());
        }
    }
    for (const auto& pict : Library.GetPictList().Picts()) {
        BuildThumbnail(*pict, 160, 160);
        pict->Data.parsed_dt = 45000;
    }
    // Switched before Compute, so the computed details and the real sync below both work on a
    // backup device.
    MakeBackupDevice();
    // The details of a first sync: every picture and album goes to the device.
    Compute();
    // Sync() further down puts a new engine into Engine, so this dialog, built on the present
    // engine's DeviceMods, is photographed and closed before that.
    TFormSyncDetails details(*Engine->DeviceMods, QString());
    details.setWindowTitle("Device Sync Details");
    details.Library = &Library;
    details.show();
    // Depth-first search that calls itself, hence a named std::function. It compares only the
    // start of the text, and returns null if no node matches, in which case nothing gets selected.
    std::function<QStandardItem*(QStandardItem*)> find = [&](QStandardItem* item) -> QStandardItem* {
        for (int row = 0; row < item->rowCount(); ++row) {
            if (item->child(row)->text().startsWith("Summer")) {
                return item->child(row);
            }
            if (QStandardItem* found = find(item->child(row))) {
                return found;
            }
        }
        return nullptr;
    };
    details.tvAlbums->expandAll();
    if (QStandardItem* node = find(details.TreeModel->invisibleRootItem())) {
        details.tvAlbums->setCurrentIndex(node->index());
    }
    Shoot(details, kShots[5]);
    details.close();
    // A real run fills the device first; otherwise the summary would again show every picture as
    // new. The edits after it leave one changed picture and one added picture.
    ASSERT_TRUE(Sync());
    // Changes on both sides for the summary.
    Library.GetPictList().GetPict(0)->SetCaption("Sunset");
    // AddPic dated the record 45000, so 47000 makes the library's record newer than the one just
    // synced.
    Library.GetPictList().GetPict(0)->Data.mod_dt = 47000;
    AddPic("IMG_3200.jpg", 20, trip);
    // The device is read again after the sync and the subset is built after the edits, so the
    // wizard compares the current state of both sides.
    LoadDevice();
    auto subset = Subset();
    TFormSyncDevice form(Device, *subset, Library);
    form.setWindowTitle("Sync with device: " + Device.GetDescr());
    form.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return form.CurrentPage() == form.ChangeSummary; }, 10000));
    Shoot(form, kShots[0]);

    form.show();
    // No sync runs for this picture: the page, the flags and a single progress step of 40 out of
    // 100 are set by hand.
    form.nbDeviceSync->setCurrentWidget(form.SyncProgress);
    form.ApplyToLocal = true;
    form.ApplyToDevice = true;
    form.FirstProgress = true;
    TPict* shown = form.Sync->DeviceMods->GetPictList().GetPict(0);
    BuildThumbnail(*shown, 160, 160);
    form.UpdateProgress(shown, "Adding image to device", 40, 100);
    Shoot(form, kShots[1]);

    form.show();
    form.DisplayFinishedOk();
    // Set after DisplayFinishedOk, so these sample texts are the ones that stay on the page.
    form.LblSummary1->setText("Updated 1 Picture");
    form.LblSummary2->setText("Added 1 Picture; Updated 1 Picture");
    Shoot(form, kShots[2]);

    form.show();
    // A made-up message; no copy fails here. Its length shows how the page copes with a long
    // error.
    form.DisplayFinishedError("DeviceIndexSync.ExecuteMerge : DeviceIndexSync.DoDeviceSync: "
                              "DeviceIndexSync.ApplyPictureChangesToDevice : Error copying image to: " +
                              Root + "/Backup/P1/IMG_3200.jpg");
    Shoot(form, kShots[3]);

    form.show();
    form.DisplayReplaceWarning();
    form.LblNumToRemove->setText("12 pictures could be removed.");
    Shoot(form, kShots[4]);
    form.hide();

    TFormChgDetail change("Summer trip", "Update:  Name, Description");
    Shoot(change, kShots[6]);
    TFormWarnSyncToPicDir warn;
    Shoot(warn, kShots[7]);
}

TEST_F(SyncTest, SyncWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The test is named here as text, so renaming the fixture or the photographing test means
    // changing this string too.
    testsupport::photographUnderXvfb("SyncTest.PhotographsTheWizardAndDialogs", kShots);
}

} // namespace
