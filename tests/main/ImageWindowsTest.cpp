// The image editor, bulk image operations and the metadata updater in the program started by its
// start-up routine: they reach the library, the current view and the album view's background
// work through the connections the main window makes.
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "dialogs/DialogFixtures.h"
#include "dialogs/editor/BulkImageOps.h"
#include "dialogs/editor/ExifUpdater.h"
#include "dialogs/editor/FixPhoto.h"
#include "dialogs/files/OperationProgress.h"
#include "imaging/ImagingFixtures.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Runs the image editor, the bulk operations and the metadata updater on two JPEGs through the
// main window's commands, then checks the files, their backups and the library entries. a.jpg is
// upright and b.jpg carries orientation 6. A handler for each window is registered before the
// command that opens it, because the command does not return until the window closes. The
// background worker also reads and updates these pictures, so the tests either wait until it is
// idle or stop it before they compare anything.
class ImageWindowsTest : public StartedProgramTest {
protected:
    void SetUp() override {
        // The default locale belongs to the whole process, which is why TearDown sets it back for
        // the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StartedProgramTest::SetUp();
        BuildLibraryWith({.pictures = [&](TCvIndexFile& index) { AddPictures(index); },
                          // The turned picture stays turned for the bulk operation: the background
                          // scan leaves it.
                          .prefs = [](TAmPrefs& prefs) { prefs.ImportAutoRotate = false; }});
        Start();
    }
    void TearDown() override {
        // The program is taken down first, so it does not see the locale change while it is still
        // running.
        StartedProgramTest::TearDown();
        QLocale::setDefault(QLocale::c());
    }

    // Two detailed JPEGs in the watch folder; b.jpg is turned (EXIF orientation 6).
    void AddPictures(TCvIndexFile& index) {
        for (const char* name : {"a.jpg", "b.jpg"}) {
            // 320 x 208 is 20 x 13 blocks of 16 pixels, so a JPEG of this size can be turned
            // without cutting or recoding edge blocks.
            const QString file =
                fixtures::WritePicture(Pics + name, fixtures::DetailedImage(320, 208), "JPG", 90);
            TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
            pict->SetPicFormat(pfmt_JPG);
        }
        fixtures::EditMetadata(Pics + "b.jpg", [](Exiv2::Image& image) {
            image.exifData()["Exif.Image.Orientation"] = uint16_t(6);
        });
        // The tag was written after the picture had been added, so the entry is given the same
        // orientation by hand; otherwise file and library would disagree.
        index.GetPictList().LocatePicByName(Pics + "b.jpg")->SetOrientation(6);
    }

    TFormAlbumView& View() { return *Program->AlbumView(); }
    TCvIndexFile& Index() { return *View().IndexFile(); }
    TPict* Pict(const QString& name) {
        return Index().GetPictList().LocatePicByName(Dir.path() + "/pics/" + name);
    }
    QByteArray Thumbnail(TPict* pict) { return pict->GetThumbnailStream().data(); }
    // The first scan done and both thumbnails built: the worker is idle.
    void Settle() {
        // Idle state and both thumbnails must hold in the same poll; an idle worker alone would
        // not show that the thumbnails are there.
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                int state = 0, progress = 0;
                View().BackgroundStatus(state, progress);
                return state == bsIdle && Pict("a.jpg")->HasThumbnailLoaded() &&
                       Pict("b.jpg")->HasThumbnailLoaded();
            },
            30000));
    }
};

TEST_F(ImageWindowsTest, EditImageBlurSaveKeepsOneBackupAndTheLibraryTakesTheNewFile) {
    TPict* a = Pict("a.jpg");
    ASSERT_NE(a, nullptr);
    Settle();
    // Taken after the worker has settled, so that it is the finished thumbnail of the unedited
    // picture and a later difference comes from the edit.
    const QByteArray thumbBefore = Thumbnail(a);
    const QString file = StoredPathToOsPath(a->FileName());
    const QByteArray original = testsupport::readFile(file);
    const QString backup = StoredPathToOsPath(Index().GetPicBackupFilename(a));
    ASSERT_FALSE(backup.isEmpty());

    // Through the Edit menu's command on the selected picture, twice.
    TMainActions& actions = *Program->MainFrm().MainActions;
    QAction* edit = actions.Action("ActionEditImage");
    // The second round edits a file that is already blurred. A backup written again in that round
    // would hold the first blur and no longer equal the original bytes.
    for (int round = 0; round < 2; ++round) {
        // The picture is selected again each time: the rescan after an edit may redraw the grid.
        Settle();
        View().ClearAllSelectedLists();
        View().AddToSelectedList(a);
        actions.UpdateActions();
        ASSERT_TRUE(edit->isEnabled());
        bool shown = false;
        dialogfixtures::WhenShown<TFormFixPhoto>([&shown](TFormFixPhoto& form) {
            shown = true;
            // Calls the timer's handler directly, so the steps below do not depend on when the
            // timer would fire.
            form.Timer1Timer();
            EXPECT_TRUE(form.isMaximized() || form.windowState() & Qt::WindowMaximized);
            form.FilterItems.at("Blur")->trigger();
            form.EditBlur->setValue(80);
            // The blur is applied, then its panel is closed, and the picture is saved last, so the
            // file receives the finished edit.
            EXPECT_TRUE(testsupport::clickOn(form.BtnApplyBlur));
            EXPECT_TRUE(testsupport::clickOn(form.BtnBlurDone));
            form.ActionSave->trigger();
        });
        edit->trigger();
        EXPECT_TRUE(shown);
        EXPECT_EQ(testsupport::readFile(backup), original) << "written once, from the unedited file";
        // The command's rescan brings the edited file's size into the library.
        ASSERT_TRUE(testsupport::waitFor([&] { return a->Data.filesize == QFileInfo(file).size(); }, 30000))
            << round << ": " << a->Data.filesize << " " << QFileInfo(file).size();
    }
    EXPECT_NE(testsupport::readFile(file), original);

    // The thumbnail may follow later than the size, so both are waited for, and the thumbnail must
    // differ from the one taken before the first edit.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return a->Data.filesize == QFileInfo(file).size() && a->HasThumbnailLoaded() &&
                   Thumbnail(a) != thumbBefore;
        },
        30000))
        << a->Data.filesize << " " << QFileInfo(file).size();
}

TEST_F(ImageWindowsTest, BulkRotationAndTheUpdaterWorkOnTheViewsPictures) {
    TPict* a = Pict("a.jpg");
    TPict* b = Pict("b.jpg");
    // The first scan reads the pictures' files; then the views are quiet.
    ASSERT_TRUE(
        testsupport::waitFor([&] { return a->HasThumbnailLoaded() && b->HasThumbnailLoaded(); }, 20000));
    // From here on nothing in the background may touch the files or the selection while the two
    // windows work on them.
    View().StopAllBackgroundTasks();
    ASSERT_EQ(b->GetOrientation(), 6);
    const QString bFile = StoredPathToOsPath(b->FileName());
    const QByteArray bOriginal = testsupport::readFile(bFile);
    View().ClearAllSelectedLists();
    View().AddToSelectedList(a);
    View().AddToSelectedList(b);

    dialogfixtures::WhenShown<TFormBulkOps>([](TFormBulkOps& d) {
        // Two pictures are selected, but b.jpg alone has an orientation to correct, so one
        // rotation is counted and one success is expected below.
        EXPECT_EQ(d.RotationCount(), 1);
        d.cbRotate->setChecked(true);
        d.cbOnlyRotated->setChecked(true);
        d.rbOverwrite->setChecked(true);
        // Registered before Go is clicked, since the progress window opens inside that click.
        dialogfixtures::WhenShown<TFormOperationProgress>([](TFormOperationProgress& progress) {
            // The timer is stopped so that it cannot start the operations a second time; they are
            // run here directly.
            progress.Timer->stop();
            progress.DoOperations();
            EXPECT_EQ(progress.Successes(), 1);
        });
        EXPECT_TRUE(d.BtnGoClick());
    });
    TMainActions& actions = *Program->MainFrm().MainActions;
    actions.UpdateActions();
    actions.Action("ActionBulkOps")->trigger();
    // QImage loads the pixels as stored, without applying the EXIF orientation. The change from
    // 320 x 208 to 208 x 320 therefore shows that the pixels themselves were turned.
    EXPECT_EQ(QImage(bFile).size(), QSize(208, 320));
    EXPECT_EQ(testsupport::readFile(StoredPathToOsPath(Index().GetPicBackupFilename(b))), bOriginal);

    // Changes the entry in memory and not the file, so a caption found in the file later must have
    // been written by the updater.
    a->caption = "Harbour";
    View().ClearAllSelectedLists();
    View().AddToSelectedList(a);
    View().AddToSelectedList(b);
    actions.UpdateActions();
    dialogfixtures::WhenShown<TFormExifUpdater>([](TFormExifUpdater& form) {
        EXPECT_EQ(form.SelectedCount(), 2);
        form.cbUpdateCaption->setChecked(true);
        form.BtnGoClick();
        EXPECT_GE(form.Updated(), 1);
    });
    actions.UpdateActions();
    actions.Action("ActionUpdateEXIF")->trigger();
    const Exiv2::IptcData iptc = fixtures::ReadIptc(StoredPathToOsPath(a->FileName()));
    const auto caption = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
    // Fatal when the key is missing, because the iterator is dereferenced on the next line.
    ASSERT_NE(caption, iptc.end());
    EXPECT_EQ(caption->toString(), "Harbour");
}

} // namespace
