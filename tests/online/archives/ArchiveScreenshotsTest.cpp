// Screenshots of every page of the archive restore and verify-and-remove wizards and of the
// archive list, for people to look at (docs/screenshots). Taken when AMBRELIS_DIALOG_SCREENSHOTS
// names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
#include "DiscFixtures.h"
#include "export/discs/ArchiveInfoFile.h"
#include "online/archives/ArchiveCommands.h"
#include "online/archives/ArchiveMaint.h"
#include "online/archives/ArchiveRestoreWizard.h"
#include "online/archives/ArchiveVerifyWizard.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>

using namespace discfixtures;

namespace {

// Each test starts from a freshly exported archive in Out that matches the library, then drives a
// wizard through its own Next handler and saves a picture of each page.
class ArchiveScreenshotsTest : public DiscProgramTest {
protected:
    void SetUp() override {
        Folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
        // The skip comes before the base SetUp, so an ordinary test run builds no library and
        // exports no archive.
        if (Folder.isEmpty()) {
            GTEST_SKIP() << "AMBRELIS_DIALOG_SCREENSHOTS names no folder";
        }
        DiscProgramTest::SetUp();
        QDir().mkpath(Folder);
        BuildDiscLibrary([](TCvIndexFile& index) {
            for (const auto& pict : index.GetPictList().Picts()) {
                // The checksums are computed while the library is being built, so they are there
                // before the program starts and the export reads the index.
                pict->ComputeCrc();
            }
        });
        Frm = &StartDiscProgram();
        Out = Dir.filePath("archive");
        Writer w;
        w.SetSourceIndex(&Library());
        // The export set has to be worked out before anything is written; the index file, the
        // pictures and the info file then follow into the same folder.
        w.RecalcExport(false, 0, false);
        w.ToFolder(Out);
        ASSERT_TRUE(w.ExportCDIndexFile(w.FWorkFolder));
        ASSERT_TRUE(w.ExportPictsToCD());
        QString error;
        ASSERT_TRUE(WriteArchiveInfoFile(Out + "/archive_info.txt",
                                         ArchiveInfoText("Disc 1", "{1}", 45000.5, {}), error));
    }
    // Ten rounds of event handling give the window time to lay itself out and paint before it is
    // grabbed. A failed save is reported without ending the test, so the remaining pictures are
    // still taken.
    void Save(QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(widget.grab().save(Folder + "/" + name, "PNG")) << name.toStdString();
    }
    // Jumps straight to a page without the Next logic, for pages that a run would pass through too
    // quickly or not reach. The wizard stays on that page afterwards.
    void Page(TArchiveWizardBase& wizard, const char* page, const QString& name) {
        wizard.NoteWizard->setCurrentWidget(wizard.Page(page));
        Save(wizard, name);
    }
    QString Folder, Out;
    TFormMainFrm* Frm = nullptr;
};

TEST_F(ArchiveScreenshotsTest, RestoreWizardPages) {
    TPict* a = Library().GetPictList().LocatePicByName(A);
    // The picture is taken out of the library and off the disk, which leaves the archive holding
    // one that the wizard can offer to restore.
    Library().RemovePicByFilename(a->FileName(), LibraryDb->NdxDb.get());
    QFile::remove(A);
    TFormArchiveRestoreWizard wizard(MakeArchiveWizardHost(), Frm);
    Save(wizard, "archive-restore-intro.png");
    wizard.BtnNextClick();
    wizard.rbArchiveInPath->setChecked(true);
    wizard.EditArchivePath->setText(Out);
    Save(wizard, "archive-restore-location.png");
    wizard.BtnNextClick();
    // Stops here if the wizard did not accept the folder, rather than saving the wrong page under
    // the later names.
    ASSERT_EQ(wizard.CurrentPageName(), "tsArchiveAlbumsPics");
    Save(wizard, "archive-restore-albums.png");
    wizard.BtnNextClick();
    Save(wizard, "archive-restore-destination.png");
    Page(wizard, "tsArchiveStatus", "archive-restore-status.png");
    // Page left the wizard on tsArchiveStatus, so it is set back to tsRestoreLocation; Next from
    // there does the real step and ends on tsFinished.
    wizard.NoteWizard->setCurrentWidget(wizard.Page("tsRestoreLocation"));
    wizard.BtnNextClick();
    ASSERT_EQ(wizard.CurrentPageName(), "tsFinished");
    Save(wizard, "archive-restore-finished.png");
    Page(wizard, "tsNothingToDo", "archive-restore-nothing.png");
}

TEST_F(ArchiveScreenshotsTest, VerifyWizardPagesAndArchiveList) {
    TFormArchiveVerifyWizard wizard(MakeArchiveWizardHost(), Frm);
    Save(wizard, "archive-verify-intro.png");
    wizard.BtnNextClick();
    wizard.rbArchiveInPath->setChecked(true);
    wizard.EditArchivePath->setText(Out);
    Save(wizard, "archive-verify-drive.png");
    wizard.BtnNextClick();
    Save(wizard, "archive-verify-verified.png");
    wizard.BtnNextClick();
    Save(wizard, "archive-verify-albums.png");
    wizard.BtnNextClick();
    Save(wizard, "archive-verify-summary.png");
    Page(wizard, "tsRemovePictures", "archive-verify-removing.png");
    // The same step back as in the restore test: Next has to start from tsRemoveSummary, not from
    // the status page that was just shown.
    wizard.NoteWizard->setCurrentWidget(wizard.Page("tsRemoveSummary"));
    wizard.BtnNextClick();
    Save(wizard, "archive-verify-finished.png");
    // With one picture gone from the archive, a second wizard gets the error page. This must come
    // after the first wizard is done, since that one needs the archive complete.
    QFile::remove(Out + "/P1/b.jpg");
    TFormArchiveVerifyWizard failing(MakeArchiveWizardHost(), Frm);
    failing.BtnNextClick();
    failing.rbArchiveInPath->setChecked(true);
    failing.EditArchivePath->setText(Out);
    failing.BtnNextClick();
    Save(failing, "archive-verify-error.png");

    // The first entry carries the name and date value written to the archive's info file. The
    // second has no folder behind it and only gives the list another row.
    Library().AddArchiveObject("Disc 1", "", 45000.5);
    Library().AddArchiveObject("Holidays 2024", "", 45300.75);
    TFormArchiveMaint maint(Library(), LibraryDb->NdxDb.get(), Frm);
    Save(maint, "archive-maintenance.png");
}

} // namespace
