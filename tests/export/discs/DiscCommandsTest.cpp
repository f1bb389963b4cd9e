// The picture-disc and archive wizards run from the main window of the program started by its
// start-up routine, to a folder, an ISO image and libburn's stdio: pseudo-drive standing in for a
// recorder; the discs are read back with isoinfo, xorriso and sqlite3. Then a picture whose file
// was deleted after a folder archive comes back through the viewer's archived-picture notice.
#include "DiscFixtures.h"
#include "IsoChecks.h"
#include "Library/Utils/pict/list/PictList.h"
#include "dialogs/viewer/PicFullScn.h"
#include "export/discs/ArchiveRestore.h"
#include "export/discs/FormArchiveWizard.h"
#include "export/discs/FormCreateCD.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace discfixtures;

namespace {

// Chooses the drive whose address holds part (the stdio: drive of the test).
void ChooseDrive(TDiscWizard& wizard, const QString& part) {
    // The first entry containing the text wins, and the return skips the failure reported after
    // the loop.
    for (int i = 0; i < wizard.cbDrives->count(); ++i) {
        if (wizard.cbDrives->itemText(i).contains(part)) {
            wizard.cbDrives->setCurrentIndex(i);
            return;
        }
    }
    // Records a failure without stopping, so the wizard goes on with whatever drive was selected
    // before.
    ADD_FAILURE() << "no drive " << part.toStdString() << " among " << wizard.cbDrives->count();
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class DiscCommandsTest : public DiscProgramTest {};

} // namespace

TEST_F(DiscCommandsTest, PictureDiscToAFolderHoldsTheReducedLibraryPicturesAndStartSettings) {
    // The bytes need not be music: the test only checks that they arrive unchanged in the music
    // folder of the output.
    const QString music = Dir.filePath("tune.mp3");
    {
        QFile tune(music);
        ASSERT_TRUE(tune.open(QIODevice::WriteOnly));
        tune.write("not really music");
    }
    // The library builder calls this last, when the "Holidays" album already exists, so the lookup
    // by name finds it.
    BuildDiscLibrary([&](TCvIndexFile& index) {
        index.GetAlbums().FindAlbumByName("Holidays")->GetAllGroup()->Show.Audio = music;
    });
    TFormMainFrm& frm = StartDiscProgram();
    const QString out = Dir.filePath("out");
    QString finish, detail;
    // Starts as true, so the check after the run fails if the wizard callback was never reached.
    bool markerLeft = true;
    // Only registers the steps; they run once Trigger has opened the wizard. What the wizard shows
    // is copied into the locals, because the wizard is not at hand any more after Trigger returns.
    WhenRuns<TFormCreateCD>([&](TFormCreateCD& wizard) {
        wizard.rbFolder->setChecked(true);
        wizard.BtnNextClick();
        // A watch folder without a marker gets one only for the copy (the album view's work,
        // which writes markers too, is stopped while the wizard runs).
        QFile::remove(Pics + "AmPicDir.fif");
        // This folder does not exist yet, which is why the question about creating it is expected
        // further down.
        wizard.EditDestPath->setText(out);
        NextUntil(wizard, "tsCreateCDWhat");
        // On the page that starts the work, the Next button carries the name of the action
        // instead.
        EXPECT_EQ(wizard.BtnNext->text(), "Save Files");
        wizard.cbStartupAlbum->setCurrentText("Holidays");
        wizard.cbSlideShow->setChecked(true);
        wizard.BtnNextClick();
        // The copy is given up to 60 seconds. EXPECT is used because an ASSERT would leave the
        // callback on failure, before the last press that closes the modal wizard.
        EXPECT_TRUE(WaitForPage(wizard, "tsCreateCDFinish"));
        finish = wizard.lbFinish->text();
        detail = wizard.lbFinishDetail->text();
        // Before the album view's own work starts again (which writes markers of its own).
        markerLeft = QFileInfo::exists(Pics + "AmPicDir.fif");
        wizard.BtnNextClick();
    });
    Trigger(frm, "ActionCreateCD");
    // The marker was deleted from the source folder before the copy, so it must be absent there
    // again, while the copy under P1 keeps one.
    EXPECT_FALSE(markerLeft);
    EXPECT_TRUE(Prompter->Shown.contains("Confirm: Do you wish to create the folder?"))
        << Prompter->Shown.join("\n").toStdString();
    EXPECT_EQ(finish, "Your Discavo was saved to \r\n" + out);
    EXPECT_EQ(detail, "Your Discavo contains 3 pictures.");

    EXPECT_EQ(FileBytes(out + "/P1/Holidays 2024/a.jpg"), FileBytes(A));
    EXPECT_EQ(FileBytes(out + "/P1/" + LongName), FileBytes(Long));
    EXPECT_TRUE(QFileInfo(out + "/P1/AmPicDir.fif").isFile());
    const QString ndx = out + "/Ndx/am_ndx.sq3";
    ASSERT_TRUE(QFileInfo(ndx).isFile());
    EXPECT_TRUE(QFileInfo(out + "/Ndx/Am_Thumbs.sq3").isFile());
    // Nothing follows the bar: the exported library has an empty host name for the folder.
    EXPECT_EQ(Sqlite(ndx, "select picdir_id || '|' || hostname from picture_dirs"), QStringList{"P1|"});
    EXPECT_EQ(Sqlite(ndx, "select count(*) from pictures"), QStringList{"3"});
    EXPECT_EQ(Sqlite(ndx, "select value from settings where setting_name = 'CDStartupPath'"),
              QStringList{"Albums/Holidays"});
    // Compared in lower case, so the spelling of the stored boolean does not matter. If the
    // setting has no row, value(0) gives an empty string and the check fails without reading out
    // of range.
    EXPECT_EQ(
        Sqlite(ndx, "select value from settings where setting_name = 'CDRunSlideShow'").value(0).toLower(),
        "true");
    EXPECT_TRUE(Sqlite(ndx, "select album_name from albums").contains("Holidays"));
    EXPECT_NE(Sqlite(ndx, "select count(*) from print_layouts").value(0), "0");
    // Nothing of a self-running disc.
    EXPECT_FALSE(QFileInfo::exists(out + "/autorun.inf"));
    EXPECT_EQ(FileBytes(out + "/music/tune.mp3"), QByteArray("not really music"));
    // The library is as it was.
    EXPECT_EQ(Library().GetArchiveCount(), 0);
}

namespace {
// The parameter chooses the target: false writes an ISO image file, true burns to the stdio:
// drive.
class DiscImageTest : public DiscProgramTest, public ::testing::WithParamInterface<bool> {};
} // namespace

TEST_P(DiscImageTest, PictureDiscImageCarriesVolumeIdJolietAndRockRidgeNamesAndTheLibrary) {
    const bool recorder = GetParam();
    const QString iso = Dir.filePath(recorder ? "drive.iso" : "out/disc.iso");
    // Stored before the program starts, so that the extra drive is among those the wizard offers.
    // Both runs store it, but only the recorder run selects it.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "ExtraBurnDrives",
                        "stdio:" + Dir.filePath("drive.iso"));
    BuildDiscLibrary();
    QDir().mkpath(Dir.filePath("out"));
    if (!recorder) {
        // An image of that name from before: replaced, once asked, by the complete new one.
        QFile old(iso);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old image");
    }
    TFormMainFrm& frm = StartDiscProgram();
    QString finish;
    WhenRuns<TFormCreateCD>([&](TFormCreateCD& wizard) {
        (recorder ? wizard.rbRecorder : wizard.rbImage)->setChecked(true);
        wizard.BtnNextClick();
        if (recorder) {
            ChooseDrive(wizard, "drive.iso");
        } else {
            // Typed without an extension, while the old file and the checks use disc.iso: the
            // wizard has to add ".iso" itself, and the overwrite question has to be about the
            // completed name.
            wizard.EditISOFile->setText(Dir.filePath("out/disc"));
        }
        NextUntil(wizard, "tsCreateCDWhat");
        wizard.BtnNextClick();
        EXPECT_TRUE(WaitForPage(wizard, "tsCreateCDFinish"));
        finish = wizard.lbFinish->text();
        wizard.BtnNextClick();
    });
    Trigger(frm, "ActionCreateCD");
    // This beginning is common to both targets; the next check settles the full text for the
    // drive.
    EXPECT_TRUE(finish.startsWith("Your Discavo was")) << finish.toStdString();
    // A drive is named by its address as it stands, with no drive-letter root appended.
    EXPECT_TRUE(!recorder || finish == "Your Discavo was burned to stdio:" + iso) << finish.toStdString();
    ASSERT_TRUE(QFileInfo(iso).isFile()) << Prompter->Shown.join("\n").toStdString();
    // The primary volume id holds d-characters only: ISO 9660 upper-cases it.
    EXPECT_EQ(isochecks::VolumeId(iso), "DISCAVO");
    // The long name is looked for only in the xorriso list below: it has 67 characters, more than
    // the 64 the Joliet standard provides for a name.
    const QStringList joliet = isochecks::JolietList(iso);
    EXPECT_TRUE(joliet.contains("/P1/Holidays 2024/a.jpg")) << joliet.join(", ").toStdString();
    const QStringList found = isochecks::XorrisoFind(iso);
    EXPECT_TRUE(found.contains("/P1/" + LongName)) << found.join(", ").toStdString();
    EXPECT_TRUE(found.contains("/Ndx/am_ndx.sq3")) << found.join(", ").toStdString();
    EXPECT_EQ(isochecks::RockRidgeFile(iso, "/P1/Holidays 2024/a.jpg"), FileBytes(A));
    // The sqlite3 program needs a plain file, so the library is first copied out of the image. The
    // inner block closes that file, and so flushes it, before the first query opens it.
    const QString extracted = Dir.filePath("extracted.sq3");
    {
        QFile file(extracted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(isochecks::RockRidgeFile(iso, "/Ndx/am_ndx.sq3"));
    }
    EXPECT_EQ(Sqlite(extracted, "select count(*) from pictures"), QStringList{"3"});
    // "<All view>" starts the disc at no album.
    EXPECT_EQ(Sqlite(extracted, "select value from settings where setting_name = 'CDStartupPath'").join(""),
              "");
    // Only the image run had a file in place beforehand, so only there is the question expected.
    if (!recorder) {
        EXPECT_TRUE(Prompter->Shown.contains(
            "Confirm: ISO Image file already exists.  Do you wish to overwrite it?"));
    }
    // No half-written image or work name is left beside it.
    EXPECT_EQ(QDir(QFileInfo(iso).absolutePath()).entryList({"*.part"}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(ImageAndStdioDrive, DiscImageTest, ::testing::Values(false, true));

// Runs one story in two halves: the archive is written and its marks are checked in both
// libraries, then a picture is deleted and fetched back from that same folder. The second half
// depends on the files and ids the first one leaves.
TEST_F(DiscCommandsTest, FolderArchiveRecordsItselfMarksItsPicturesAndRestoresADeletedPicture) {
    BuildDiscLibrary();
    TFormMainFrm& frm = StartDiscProgram();
    const QString out = Dir.filePath("archive");
    QString finish;
    WhenRuns<TFormArchiveWizard>([&](TFormArchiveWizard& wizard) {
        wizard.rbFolder->setChecked(true);
        wizard.BtnNextClick();
        wizard.EditDestPath->setText(out);
        // A single press, not NextUntil: the page with the name and description comes next and has
        // to be filled in before the wizard moves on.
        wizard.BtnNextClick();
        wizard.EditArchiveName->setText("Trip 2024");
        wizard.MemoArchiveDescr->setPlainText("First line\nSecond line");
        NextUntil(wizard, "tsArchiveWhat");
        EXPECT_EQ(wizard.BtnNext->text(), "Archive");
        wizard.BtnNextClick();
        EXPECT_TRUE(WaitForPage(wizard, "tsArchiveFinish"));
        finish = wizard.lbFinish->text();
        wizard.BtnNextClick();
    });
    Trigger(frm, "ActionArchive");
    EXPECT_EQ(finish, "Your pictures and data were archived to \r\n" + out);
    // ASSERT, because the next line takes the first archive record and needs it to exist.
    ASSERT_EQ(Library().GetArchiveCount(), 1);
    const QString id = Library().GetArchive(0)->FArchiveId;
    // The value calls below return an empty string for a missing line, so a file that is too short
    // fails the checks instead of being read past its end.
    const QStringList info = QString::fromUtf8(FileBytes(out + "/archive_info.txt")).split("\r\n");
    EXPECT_EQ(info.value(0), "Name=Trip 2024");
    EXPECT_EQ(info.value(1), "ID=" + id);
    EXPECT_TRUE(info.value(2).startsWith("Date="));
    EXPECT_EQ(info.value(3), "Description=First line");
    EXPECT_EQ(info.value(4), "Second line");
    for (const auto& pict : Library().GetPictList().Picts()) {
        // The entire list must equal the one id, so a picture marked twice or with another archive
        // would fail too.
        EXPECT_EQ(pict->FArchiveIds.AsCommaList(), id) << pict->FileName().toStdString();
    }
    // Marked in the library's database and in the archive's own library.
    EXPECT_EQ(Sqlite(LibraryDb->GetNdxFilename(),
                     "select count(*) from pictures where archive_ids like '%" + id + "%'"),
              QStringList{"3"});
    EXPECT_EQ(Sqlite(LibraryDb->GetNdxFilename(), "select archive_name from archives"),
              QStringList{"Trip 2024"});
    EXPECT_EQ(Sqlite(out + "/Ndx/am_ndx.sq3",
                     "select count(*) from pictures where archive_ids like '%" + id + "%'"),
              QStringList{"3"});

    // The original goes; the viewer's notice brings it back from the archive folder.
    const QByteArray original = FileBytes(A);
    // The bytes were read just before this, as the restored file is compared with them at the end.
    ASSERT_TRUE(QFile::remove(A));
    TPict* pict = Library().GetPictList().LocatePicByName(A);
    ASSERT_NE(pict, nullptr);
    // The file was removed behind the library's back, so the test marks the record as deleted
    // itself. The restore has to clear this mark, which is checked at the end.
    pict->SetDeleted(true);
    TFormPicFullScn* viewer = Program->Viewer();
    ASSERT_NE(viewer, nullptr);
    viewer->StartFullScn({pict}, &Library(), nullptr, 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return viewer->isVisible(); }, 5000));
    // Calls the timer's handler directly rather than waiting for it to fire; the archive notice is
    // read right after.
    viewer->TimerDisplayTimer();
    ASSERT_EQ(viewer->ArchiveMessage(), "This picture is archived.  Click to restore from archive CD.");
    // The checks inside the callback run only if the dialog opens, so this flag makes a dialog
    // that never appeared count as a failure.
    bool dialogSeen = false;
    WhenRuns<TFormArchiveRestore>([&](TFormArchiveRestore& dialog) {
        dialogSeen = true;
        EXPECT_EQ(dialog.windowTitle(), "Restore Picture From Archive");
        // The dialog proposes the picture's old place. The test leaves it as it is, so the file
        // returns there and the record keeps its name.
        EXPECT_EQ(dialog.EditRestoreTo->text(), A);
        dialog.cbArchiveDrives->setEditText(out);
        dialog.BtnRestoreClick();
    });
    // The callback is registered before this click because the dialog opens from it and is worked
    // while it is up.
    viewer->lbArchiveMsgClick();
    viewer->hide();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(FileBytes(A), original);
    EXPECT_EQ(pict->FileName(), A);
    EXPECT_FALSE(pict->Data.deleted);
    EXPECT_TRUE(Prompter->Shown.contains("Information: Restored picture into Ambrelis."))
        << Prompter->Shown.join("\n").toStdString();
}

namespace {
// As for the picture disc, false stands for an image file and true for the stdio: drive.
class ArchiveImageTest : public DiscProgramTest, public ::testing::WithParamInterface<bool> {};
} // namespace

TEST_P(ArchiveImageTest, ArchiveImageIsNamedByDateAndCarriesItsInformationFile) {
    const bool recorder = GetParam();
    const QString iso = Dir.filePath(recorder ? "drive.iso" : "out/archive.iso");
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "ExtraBurnDrives",
                        "stdio:" + Dir.filePath("drive.iso"));
    BuildDiscLibrary();
    QDir().mkpath(Dir.filePath("out"));
    TFormMainFrm& frm = StartDiscProgram();
    WhenRuns<TFormArchiveWizard>([&](TFormArchiveWizard& wizard) {
        (recorder ? wizard.rbRecorder : wizard.rbImage)->setChecked(true);
        wizard.BtnNextClick();
        if (recorder) {
            ChooseDrive(wizard, "drive.iso");
        } else {
            // Here the full name is typed, extension included.
            wizard.EditISOFile->setText(iso);
        }
        wizard.BtnNextClick();
        wizard.EditArchiveName->setText("Disc one");
        NextUntil(wizard, "tsArchiveWhat");
        wizard.BtnNextClick();
        EXPECT_TRUE(WaitForPage(wizard, "tsArchiveFinish"));
        // The expected text is exactly 20 characters long, so whatever the label says after it is
        // not compared.
        EXPECT_EQ(wizard.lbFinishDetail->text().left(20), "Archived 3 pictures.");
        // Passes at once for an image; the full text, with the drive's address in it, is compared
        // for the recorder only.
        EXPECT_TRUE(!recorder ||
                    wizard.lbFinish->text() == "Your pictures and data were archived to stdio:" + iso)
            << wizard.lbFinish->text().toStdString();
        wizard.BtnNextClick();
    });
    Trigger(frm, "ActionArchive");
    ASSERT_TRUE(QFileInfo(iso).isFile());
    // Day, month and two-digit year: 5 March 2024 would give ARCHIVE_050324.
    EXPECT_EQ(isochecks::VolumeId(iso), "ARCHIVE_" + QDate::currentDate().toString("ddMMyy"));
    // The comparison stops at the opening brace, since the id after it is not known to the test.
    EXPECT_TRUE(isochecks::RockRidgeFile(iso, "/archive_info.txt").startsWith("Name=Disc one\r\nID={"));
    ASSERT_EQ(Library().GetArchiveCount(), 1);
    EXPECT_EQ(Library().GetPictList().GetPict(0)->FArchiveIds.GetCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(ImageAndStdioDrive, ArchiveImageTest, ::testing::Values(false, true));

TEST_F(DiscCommandsTest, ArchiveRefusedAtTheSpaceQuestionEndsCancelledWithoutARecord) {
    // A sparse picture larger than a CD: the estimate passes the CD size.
    BuildDiscLibrary([this](TCvIndexFile& index) {
        QFile big(Pics + "big.jpg");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sets the length without writing any content: 800 * 1024 * 1024 is 838,860,800 bytes, and
        // the same number goes into the picture's record below.
        ASSERT_TRUE(big.resize(qint64(800) * 1024 * 1024));
        big.close();
        fixtures::AddPicture(index, Pics + "big.jpg", true, true).SetFilesize(big.size());
    });
    QDir().mkpath(Dir.filePath("out"));
    TFormMainFrm& frm = StartDiscProgram();
    QString finish, detail;
    WhenRuns<TFormArchiveWizard>([&](TFormArchiveWizard& wizard) {
        wizard.rbImage->setChecked(true);
        wizard.BtnNextClick();
        wizard.EditISOFile->setText(Dir.filePath("out/small.iso"));
        wizard.cbCDSize->setCurrentIndex(0);
        wizard.BtnNextClick();
        wizard.EditArchiveName->setText("Too big");
        NextUntil(wizard, "tsArchiveWhat");
        // Switched to "no" only now, so that questions on earlier pages still get the usual yes.
        // The next press starts the archive and meets the space question.
        Prompter->Yes = false;
        wizard.BtnNextClick();
        // A refusal leads to the same finish page as a success; only the texts on it differ.
        EXPECT_TRUE(WaitForPage(wizard, "tsArchiveFinish"));
        finish = wizard.lbFinish->text();
        detail = wizard.lbFinishDetail->text();
        wizard.BtnNextClick();
    });
    Trigger(frm, "ActionArchive");
    // The shown messages are joined and searched for this part, so the wording around it, such as
    // sizes, does not matter.
    EXPECT_TRUE(Prompter->Shown.join("\n").contains("Do you want to continue anyway ?"));
    EXPECT_EQ(finish, "User cancelled archive creation.");
    EXPECT_EQ(detail, "Do not use this archive !");
    EXPECT_EQ(Library().GetArchiveCount(), 0);
    // The count above looks at the library in memory, this one at its database: a cancelled
    // archive must leave a record in neither.
    EXPECT_EQ(Sqlite(LibraryDb->GetNdxFilename(), "select count(*) from archives"), QStringList{"0"});
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("out/small.iso")));
}
