// The sync wizard and its details dialogs on the engine's test device, and Devices > Sync
// Device... in the running program.
#include "devices/sync/SyncDevice.h"
#include "DialogFixtures.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/pict/PictureModule.h"
#include "SyncFixture.h"
#include "admin/AmPrefs.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "devices/sync/SyncDetails.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest/QTest>

using namespace synctest;

namespace {

// The texts come back in button order with their padding spaces, so exact comparisons must include
// those spaces.
QStringList Captions(const QList<QPushButton*>& buttons) {
    QStringList texts;
    for (QPushButton* button : buttons) {
        texts << button->text();
    }
    return texts;
}

// Polls for up to ten seconds, because the wizard reaches its pages some time after it is shown or
// Go is clicked. False means the page never came up, so callers assert on it before touching that
// page's controls.
bool WaitForPage(TFormSyncDevice& form, QWidget* page) {
    return testsupport::waitFor([&] { return form.CurrentPage() == page; }, 10000);
}

} // namespace

TEST_F(SyncTest, WizardShowsCountsAndRuns) {
    TCvAlbum* trip = AddAlbum("Trip");
    AddPic("a.jpg", 1, trip);
    AddPic("b.jpg", 2, trip);
    MakeBackupDevice();
    LoadDevice();
    auto subset = Subset();
    dialogfixtures::ScriptedBoxes boxes;
    TFormSyncDevice form(Device, *subset, Library);
    form.show();
    ASSERT_TRUE(WaitForPage(form, form.ChangeSummary));
    // One album and its two pictures are new to the device, hence the counts 1 and 2. Nothing is
    // to change locally, so that side has no captions and its box starts unticked.
    EXPECT_EQ(Captions(form.DeviceLabels), (QStringList{"  Add 1 albums      ", "  Add 2 pictures      "}));
    EXPECT_TRUE(form.LocalLabels.isEmpty());
    EXPECT_FALSE(form.cbApplyLocalChgs->isChecked());
    EXPECT_TRUE(form.BtnMakeDeviceMaster->isVisibleTo(&form));

    // Neither side: an error box, and the summary stays.
    form.cbApplyDeviceChgs->setChecked(false);
    EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown.first(), "Error: You must update either the local computer or device to continue.");
    EXPECT_EQ(form.CurrentPage(), form.ChangeSummary);

    // With one side ticked again, the same Go button starts the run. On failure the assertion
    // prints the wizard's error text.
    form.cbApplyDeviceChgs->setChecked(true);
    EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
    ASSERT_TRUE(WaitForPage(form, form.FinishedSyncOk)) << form.MemoError->toPlainText().toStdString();
    EXPECT_EQ(form.BtnCancel->text(), "Close");
    EXPECT_EQ(form.LblCompletedWithDevice->text(), "NAS");
    EXPECT_TRUE(form.LblSummary2->text().contains("Added")) << form.LblSummary2->text().toStdString();
    // The one button serves as Cancel and Close: after a finished run it ends the dialog as
    // Accepted, while below, with nothing to do, it ends it as Rejected.
    EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // The device is loaded again so that the second wizard compares the library with what the
    // first run wrote. Finding no changes shows that a sync settles in one run.
    LoadDevice();
    auto second = Subset();
    TFormSyncDevice again(Device, *second, Library);
    again.show();
    ASSERT_TRUE(WaitForPage(again, again.NoChangesNeeded));
    EXPECT_TRUE(testsupport::clickOn(again.BtnCancel));
    EXPECT_EQ(again.result(), QDialog::Rejected);
}

TEST_F(SyncTest, ADisplayFolderOnAWatchFolderPromisesNoRemovalAndListsTheFilesLeftAlone) {
    AddPic("a.jpg", 1);
    AddPic("b.jpg", 2);
    Library.GetPicDirs().GetPicDir(0)->WriteIdFile();
    // With the device at the test folder and "pics" as its display path, the display folder is the
    // very folder that holds the library's own files. Removing an unwanted copy there would delete
    // an original.
    Device.Location = Dir.path();
    Device.Settings.DisplayPath = "pics";
    Device.Settings.ShrinkSize = dszQVGA;
    // The library sends nothing: every picture in the display folder is unwanted there.
    Device.Settings.Filter->AddCriteria(fdcCaption, fdoIs, "nothing matches");
    LoadDevice();
    auto subset = Subset();
    TFormSyncDevice form(Device, *subset, Library);
    form.show();
    // Either page is a valid outcome here, so the wait accepts both and the branch below runs the
    // sync only if a summary came up.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return form.CurrentPage() == form.ChangeSummary || form.CurrentPage() == form.NoChangesNeeded;
        },
        10000));
    if (form.CurrentPage() == form.ChangeSummary) {
        EXPECT_TRUE(Captions(form.DeviceLabels).filter("Remove").isEmpty())
            << Captions(form.DeviceLabels).join("|").toStdString();
        EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
        ASSERT_TRUE(WaitForPage(form, form.FinishedSyncOk)) << form.MemoError->toPlainText().toStdString();
    }
    // The memo is looked up inside the current page, since which page is showing depends on the
    // branch above: the finished page after a run, or the page saying that no changes are needed.
    auto* memo = form.CurrentPage()->findChild<QPlainTextEdit*>("MemoSkipped");
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->isVisibleTo(&form));
    for (const char* name : {"a.jpg", "b.jpg"}) {
        EXPECT_TRUE(memo->toPlainText().contains(Dir.path() + "/pics/" + name))
            << memo->toPlainText().toStdString();
        // Being listed is not enough; both originals must still be on disk.
        EXPECT_TRUE(QFileInfo::exists(Dir.path() + "/pics/" + name));
    }
}

TEST_F(SyncTest, WizardAsksBeforeReplacingAnUnknownDisplayDevice) {
    AddPic("a.jpg", 1);
    for (int i = 0; i < 3; ++i) {
        // Three pictures are put straight into the device's Photos folder, without going through a
        // sync, so the device holds files that the library doesn't know. They are the 3 in the
        // question's text below.
        WriteNoisyJpeg(Root + QString("/Photos/old%1.jpg").arg(i), 10 + i);
    }
    LoadDevice();
    auto subset = Subset();
    TFormSyncDevice form(Device, *subset, Library);
    form.show();
    ASSERT_TRUE(WaitForPage(form, form.ChangeSummary));
    ASSERT_TRUE(form.KeepLabel);
    EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
    ASSERT_TRUE(WaitForPage(form, form.AskIfReplaceExisting));
    EXPECT_EQ(form.LblNumToRemove->text(), "3 pictures could be removed.");
    // Back leaves the question without starting anything, so the test can go on from the summary.
    EXPECT_TRUE(testsupport::clickOn(form.BtnBack));
    EXPECT_EQ(form.CurrentPage(), form.ChangeSummary);

    // Keep: recomputed with the extra pictures kept, and the link goes.
    QTest::mouseClick(form.KeepLabel, Qt::LeftButton);
    EXPECT_TRUE(form.Sync->KeepExtra);
    EXPECT_FALSE(form.KeepLabel->isVisible());
    for (const QString& caption : Captions(form.DeviceLabels)) {
        EXPECT_FALSE(caption.contains("Remove")) << caption.toStdString();
    }

    // Calling the engine directly bypasses the form, so the summary has to be redrawn by hand. Go
    // then asks about the old pictures again, which lets the test take the import answer this
    // time.
    form.Sync->ChangeSyncAndRecompute(tsmLocalMaster, false);
    form.DisplayDiffSummary();
    EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
    ASSERT_TRUE(WaitForPage(form, form.AskIfReplaceExisting));
    EXPECT_TRUE(testsupport::clickOn(form.BtnImportExisting));
    EXPECT_TRUE(form.ImportRequested);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The three old pictures are still the only files: a.jpg was not copied, because choosing
    // import closes the wizard with a request for the caller instead of running the sync.
    EXPECT_EQ(DeviceFiles().size(), 3) << "nothing was synced";
}

TEST_F(SyncTest, CancelDuringTheRunEndsOnTheResultPage) {
    for (int i = 0; i < 5; ++i) {
        AddPic(QString("p%1.jpg").arg(i), i);
    }
    LoadDevice();
    auto subset = Subset();
    TFormSyncDevice form(Device, *subset, Library);
    form.show();
    ASSERT_TRUE(WaitForPage(form, form.ChangeSummary));
    int pictures = 0;
    // This replaces the engine's progress callback, so it passes each call on to the form to keep
    // its display working. Calls without a picture are not counted, and the test for exactly 2
    // clicks Cancel once, with five pictures to copy.
    form.Sync->OnProgress = [&](TPict* pict, const QString& text, int d, int p) {
        form.UpdateProgress(pict, text, d, p);
        if (pict && ++pictures == 2) {
            EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
        }
    };
    EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
    // A cancelled run ends on the error page, but closing that page still gives Accepted, as after
    // a successful run.
    ASSERT_TRUE(WaitForPage(form, form.FinishedSyncError));
    EXPECT_TRUE(form.MemoError->toPlainText().contains("cancelled"));
    EXPECT_EQ(form.BtnCancel->text(), "Close");
    EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(SyncTest, DetailsShowTheChangedPicturesOfTheSelectedNode) {
    TCvAlbum* trip = AddAlbum("Trip");
    // The tree is Trip > Day > Morning, with a.jpg in Day, b.jpg in Morning and c.jpg in no album.
    // The sequence numbers put b before a, the reverse of their names, so the two orders can be
    // told apart.
    TCvGroup* day = trip->GetAllGroup()->CreateChildGroup("Day", 0);
    TPict& b = AddPic("b.jpg", 2, trip);
    TPict& a = AddPic("a.jpg", 1, trip);
    AddPic("c.jpg", 3);
    a.AddToGroup(day->GetId());
    b.AddToGroup(day->CreateChildGroup("Morning", 0)->GetId());
    b.SetAlbumSeq(trip->AlbumId(), 1);
    a.SetAlbumSeq(trip->AlbumId(), 2);
    MakeBackupDevice();
    TDeviceIndexSync& sync = Compute();
    TFormSyncDetails details(*sync.DeviceMods, QString());
    details.show();
    EXPECT_TRUE(details.Shown.empty()) << "nothing selected, nothing shown";

    QStandardItem* albumNode = nullptr;
    QStandardItem* dayNode = nullptr;
    QList<QStandardItem*> systemNodes;
    // A std::function is used because the lambda calls itself by name. Nodes are matched by the
    // start of their text, so anything after the name doesn't matter. Of the rest, only top-level
    // nodes are collected, which leaves Morning out.
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* item) {
        for (int row = 0; row < item->rowCount(); ++row) {
            QStandardItem* child = item->child(row);
            if (child->text().startsWith("Trip")) {
                albumNode = child;
            } else if (child->text().startsWith("Day")) {
                dayNode = child;
            } else if (item == details.TreeModel->invisibleRootItem()) {
                systemNodes << child;
            }
            walk(child);
        }
    };
    walk(details.TreeModel->invisibleRootItem());
    ASSERT_TRUE(albumNode && dayNode);
    // The top nodes ("All" and the system albums) list every changed picture, by file name.
    ASSERT_FALSE(systemNodes.isEmpty());
    for (QStandardItem* node : systemNodes) {
        // Changing the current index refills Shown before the call returns, so the names can be
        // read at once without waiting.
        details.tvAlbums->setCurrentIndex(node->index());
        QStringList names;
        for (const TPict* pict : details.Shown) {
            names << QFileInfo(pict->FileName()).fileName();
        }
        EXPECT_EQ(names, QStringList({"a.jpg", "b.jpg", "c.jpg"})) << node->text().toStdString();
    }
    // An album's changed pictures come in the album's own order and direction: b is first by
    // its sequence, a by its file date and name.
    TCvAlbum* changedTrip = details.Changes.GetAlbums().FindAlbumByName("Trip");
    ASSERT_NE(changedTrip, nullptr);
    struct Order {
        TPictAttrType By;
        bool Ascending;
        QStringList Names;
    };
    // With b at sequence 1 and a at 2, ascending gives b, a and descending gives a, b. File date
    // ascending gives a, b, and file name descending gives b, a.
    for (const Order& order : std::vector<Order>{{atUserSeq, true, {"b.jpg", "a.jpg"}},
                                                 {atUserSeq, false, {"a.jpg", "b.jpg"}},
                                                 {atFileDAte, true, {"a.jpg", "b.jpg"}},
                                                 {atFilename, false, {"b.jpg", "a.jpg"}}}) {
        changedTrip->sort_order = order.By;
        changedTrip->sort_ascending = order.Ascending;
        // Selecting Day first makes the next line a real change of selection. Setting the index
        // that is already current sends no signal, so the list would keep the previous round's
        // order.
        details.tvAlbums->setCurrentIndex(dayNode->index());
        details.tvAlbums->setCurrentIndex(albumNode->index());
        QStringList names;
        for (const TPict* pict : details.Shown) {
            names << QFileInfo(pict->FileName()).fileName();
        }
        EXPECT_EQ(names, order.Names) << int(order.By) << " " << order.Ascending;
    }
    // A sub-album: it and its descendants, by file name whatever the album's order.
    changedTrip->sort_order = atUserSeq;
    changedTrip->sort_ascending = true;
    details.tvAlbums->setCurrentIndex(dayNode->index());
    ASSERT_EQ(details.Shown.size(), 2u);
    EXPECT_TRUE(details.Shown[0]->FileName().endsWith("a.jpg"));
    EXPECT_TRUE(details.Shown[1]->FileName().endsWith("b.jpg"));

    // No thumbnail anywhere: marked waiting (no thread here: the program hands in the web's).
    details.Shown[0]->FreeThumbnailMemory();
    details.GetThumbnail(*details.Shown[0]);
    EXPECT_TRUE(details.Shown[0]->IsWaitingToBuild());
    EXPECT_EQ(details.ThumbThread, nullptr);

    QString shown;
    // The hook is shared by the class rather than owned by this dialog, and the lambda refers to a
    // local string. It is therefore cleared right after use, before that string goes away.
    TFormSyncDetails::ChangeDetailShower() = [&](const QString& name, const QString& change) {
        shown = name + ": " + change;
    };
    details.tvAlbums->setCurrentIndex(albumNode->index());
    details.ShowChangeDetails();
    TFormSyncDetails::ChangeDetailShower() = {};
    EXPECT_EQ(shown, "Trip: Add album");
    details.close();
}

// The size button is hidden, as it ships; its menu's every size puts the dialogs' display back
// to its defaults with automatic sizing, in the grid too.
TEST_F(SyncTest, EachThumbnailSizeResetsTheDetailsDisplay) {
    AddPic("a.jpg", 1, AddAlbum("Trip"));
    MakeBackupDevice();
    TDeviceIndexSync& sync = Compute();
    TFormSyncDetails details(*sync.DeviceMods, QString());
    details.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&details));
    EXPECT_TRUE(details.BtnThumbSize->isHidden());
    EXPECT_EQ(details.BtnThumbSize->text(), "Large");
    EXPECT_EQ(details.BtnThumbSize->menu(), details.pmThumbSize);
    // Automatic is the only item ticked at the start, although the button's own text says Large.
    QStringList items;
    for (const QAction* item : details.pmThumbSize->actions()) {
        items << item->text() + (item->isChecked() ? " [x]" : "");
    }
    EXPECT_EQ(items, QStringList({"Small", "Medium", "Large", "Automatic [x]"}));
    TThumbnailDisplay* display = ThumbnailDisplays[4];
    ASSERT_NE(display, nullptr);
    for (QAction* item : {details.miSmall, details.miMedium, details.MiLarge, details.miXLarge}) {
        // Each round starts from a width of 240 with automatic sizing off, both unlike the
        // defaults. Otherwise, after the first item had set 95, the later items would pass without
        // doing anything.
        display->tWidth = 240;
        display->tDispAuto = false;
        details.ThumbViewChgs->SetThumbnailDisplay(*display);
        // The button is hidden: its menu is opened where it would drop down, and the item clicked.
        details.pmThumbSize->popup(details.mapToGlobal(QPoint(0, 0)));
        // The menu must be on screen before the click, because the item is hit by its position in
        // the popup.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(details.pmThumbSize));
        QTest::mouseClick(details.pmThumbSize, Qt::LeftButton, {},
                          details.pmThumbSize->actionGeometry(item).center());
        EXPECT_EQ(display->tWidth, 95) << item->text().toStdString();
        EXPECT_TRUE(display->tDispAuto) << item->text().toStdString();
        // The grid is given the display above and is checked separately, since resetting the
        // shared display alone would not prove that the grid took the new width.
        EXPECT_EQ(details.ThumbViewChgs->CellDisplay.tWidth, 95) << item->text().toStdString();
    }
    details.close();
}

// Each changed picture's tooltip names its change; with the preference DebugSync it adds the
// merge's debug text, and it stays up while the mouse rests.
TEST_F(SyncTest, TheDetailsTooltipAddsTheDebugTextWithDebugSync) {
    AddPic("a.jpg", 1, AddAlbum("Trip"));
    MakeBackupDevice();
    TDeviceIndexSync& sync = Compute();
    // The changes are computed once, and a new dialog is built for each setting, after the
    // preference is set. The picture and its change are thus the same both times, and only the
    // preference differs.
    for (const bool debug : {false, true}) {
        AmPrefs->DebugSync = debug;
        TFormSyncDetails details(*sync.DeviceMods, QString());
        details.show();
        TPict* pict = sync.DeviceMods->GetPictList().GetPict(0);
        const QString hint = details.ThumbViewChgs->GetPicHint(pict);
        EXPECT_TRUE(hint.contains(pict->MergeActionText())) << hint.toStdString();
        // The debug text names the files by their whole path.
        EXPECT_EQ(hint.contains(pict->FileName()), debug) << hint.toStdString();
        // The time is in milliseconds, so the tooltip stays for 200 seconds.
        EXPECT_EQ(details.ThumbViewChgs->TooltipShowMs, 200000);
        details.close();
    }
    // The preferences object outlives this test, so the setting is switched off again to keep the
    // debug text out of later tests.
    AmPrefs->DebugSync = false;
}
