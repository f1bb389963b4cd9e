// Photographs of the backups dialog, the share-or-attach wizard's pages, the move dialog, the
// duplicates dialog with its merge progress and the maintenance tasks and results, taken under
// Xvfb: the test runs this program again under xvfb-run with only the photographing test.
#include "AdminFixtures.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/Backups.h"
#include "admin/FormBackups.h"
#include "admin/FormDuplicates.h"
#include "admin/FormIndexMaint.h"
#include "admin/FormShareOrMoveDb.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Names the pictures and fixes their order: the photographing test takes them by index, and the
// test that starts it under xvfb-run hands over the same list. The first test fills dialogs with
// sample data through host classes whose actions do nothing, so no library is moved, merged or
// repaired. It skips itself unless AMBRELIS_SHOTS_DIR is set, which leaves the work to the run
// that the second test starts. A new picture needs its entry here and a photograph call with the
// matching index.
const char* const kUpkeepShots[] = {"backups.png",
                                    "share-wizard-intro.png",
                                    "share-wizard-master.png",
                                    "share-wizard-attach.png",
                                    "share-wizard-attach-folder.png",
                                    "share-wizard-sql-login.png",
                                    "share-wizard-sql-attach.png",
                                    "move-library.png",
                                    "duplicates.png",
                                    "merge-progress.png",
                                    "maintenance-tasks.png",
                                    "maintenance-results.png"};

// Gives the wizard and the move dialog a library and an index to display, while each request to
// change, create or restart something is ignored or answered with false.
class ShotHost : public adminfixtures::Scripted<TShareHost> {
public:
    TAmDB* OpenLibrary() override { return Open; }
    TCvIndexFile* OpenIndex() override { return &Index; }
    void ChangeDbDir(const QString&, const QString&, const QString&, const QString&, const QString&, bool,
                     bool) override {}
    void ChangeSqliteDbDir(const QString&, bool) override {}
    void CreateAndOpenNewDb(const QString&, const QString&, const QString&, const QString&, bool) override {}
    bool OpenOldPicDir(const QString&) override { return false; }
    void StopAndSave() override {}
    void RestartBackground() override {}
    bool ManageWatchFolders() override { return false; }
    // Not owned: it points to a database in the test, which must outlive the host's use of it.
    TAmDB* Open = nullptr;
    TCvIndexFile Index;
};

// Supplies the pictures that the duplicates dialog compares. Deleting does nothing, so the sample
// set stays whole whatever the dialogs call.
class ShotDupHost : public adminfixtures::Scripted<TDuplicatesHost> {
public:
    TCvIndexFile& Index() override { return IndexFile; }
    void StopBackground() override {}
    void RestartBackgroundAndSave() override {}
    void DeletePic(const QString&) override {}
    bool SkipRecycleBin() override { return true; }
    TCvIndexFile IndexFile;
};

// The tasks page is only displayed and no task is started, so null databases and empty actions are
// enough here.
class ShotMaintHost : public TIndexMaintHost {
public:
    TCvIndexFile& Index() override { return IndexFile; }
    TCvDB* NdxDb() override { return nullptr; }
    TCvDB* ThumbsDb() override { return nullptr; }
    void RetryErrors() override {}
    void ResetModTimestamps(bool) override {}
    void RebuildAllThumbnails() override {}
    bool UpdateAutoKeywords() override { return false; }
    void AfterRun() override {}
    TCvIndexFile IndexFile;
};

TEST(UpkeepScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by UpkeepWindowsUnderXvfb";
    }
    TPictureModule module;
    adminfixtures::PrivateRegistry registry;
    QTemporaryDir dir;
    const QString lib = dir.path() + "/My Photo Library";
    TAmDB open(dbSQLite);
    open.ConnectToDatabases(lib, false);

    TBackups backups;
    backups.NdxFile = TAmDB::GetNdxFilename(lib);
    backups.BackupDir = lib + "/NdxBackups";
    QDir().mkpath(backups.BackupDir);
    for (const char* name : {"corvane_03012026.bak", "corvane_03082026.bak", "corvane_03152026.bak",
                             "corvane_03152026_1.bak", "corvane_03152026_R.bak"}) {
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement. The list needs the names, not the contents.
        QFile(backups.BackupDir + "/" + name).open(QIODevice::WriteOnly);
    }
    adminfixtures::Scripted<TAdminUi> ui;
    TFormBackups backupForm(backups, ui);
    backupForm.lvBackups->setCurrentItem(backupForm.lvBackups->topLevelItem(1));
    testsupport::photograph(backupForm, kUpkeepShots[0]);

    ShotHost host;
    // Set before the wizard and the move dialog are made, since both get their library from this
    // host.
    host.Open = &open;
    // One picture folder belongs to this computer and the other has an empty host name, so the
    // wizard has both kinds to show.
    TPicDir* mine = host.Index.GetPicDirs().AddPicDir("P1", UpperComputerName);
    mine->FPath = "/home/ann/Pictures/";
    mine->FHostName = UpperComputerName;
    host.Index.GetPicDirs().AddPicDir("P2", "")->FPath = "/mnt/server/SharedPictures/";
    TFormShareOrMoveDb wizard(host);
    wizard.resize(600, 420);
    testsupport::photograph(wizard, kUpkeepShots[1]);
    wizard.GotoPage(wizard.pcSetupMaster);
    testsupport::photograph(wizard, kUpkeepShots[2]);
    wizard.GotoPage(wizard.pcAttach);
    testsupport::photograph(wizard, kUpkeepShots[3]);
    // The fields are filled before GotoPage and the photograph, so the picture shows a completed
    // page. No server or share is contacted for these sample values.
    wizard.EditSelectDbLoc->setText("/mnt/server/PhotoLibrary");
    wizard.GotoPage(wizard.pcSetupClient);
    testsupport::photograph(wizard, kUpkeepShots[4]);
    wizard.EditServerName->setText("sqlserver.example.org");
    wizard.cbAuthentication->setCurrentIndex(1);
    wizard.EditUserName->setText("ann");
    wizard.EditPassword->setText("secret");
    wizard.GotoPage(wizard.pcSqlServerLogin);
    testsupport::photograph(wizard, kUpkeepShots[5]);
    wizard.cbExistDb->addItems({"Photos", "Family Photos"});
    wizard.GotoPage(wizard.pcAttachSqlServer);
    testsupport::photograph(wizard, kUpkeepShots[6]);
    TFormMoveCurDb move(host);
    move.EditNewPath->setText("/mnt/server/PhotoLibrary");
    testsupport::photograph(move, kUpkeepShots[7]);

    ShotDupHost dups;
    // Drawn once and used as the thumbnail of each picture, so no image files are needed.
    const QImage tile = [] {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }();
    // Three folders with the same two names make six pictures, which form two groups of three
    // copies.
    for (const char* folder : {"2024", "2025", "backup"}) {
        for (const char* name : {"beach.jpg", "garden.jpg"}) {
            TPict* pict = dups.IndexFile.AddNewPic(
                TPict::CreateWithInit(QString("/home/ann/Pictures/%1/%2").arg(folder, name)), true);
            pict->FOnline = true;
            // The size follows from the length of the name: 9 characters give 900000 for beach.jpg
            // and 10 give 1000000 for garden.jpg. Copies therefore agree in size while the two
            // groups differ.
            pict->SetFilesize(QString(name).size() * 100000);
            pict->Data.width = 1600;
            pict->Data.height = 1200;
            pict->SetCaption(QString(name).section('.', 0, 0));
            pict->Data.parsed_dt = 46000; // read and stored, as the library's pictures are
            pict->UpdateThumbnailBitmap(tile);
        }
    }
    TFormDuplicates duplicates(dups);
    duplicates.resize(960, 700);
    // The criterion is chosen before the picture is taken and before Sets() is read below, so both
    // use the same grouping.
    duplicates.SetCriterion(2);
    testsupport::photograph(duplicates, kUpkeepShots[8]);
    // The progress window needs one set to work on and takes the first that the dialog found. The
    // merge is not run; the bar is moved by hand.
    TPict* set = duplicates.Sets().GetPict(0);
    TFormMergeDupProgress progress(dups, *set, false);
    progress.ProgressBar1->setValue(1);
    testsupport::photograph(progress, kUpkeepShots[9]);

    ShotMaintHost maint;
    TFormIndexMaint tasks(maint);
    testsupport::photograph(tasks, kUpkeepShots[10]);
    // No maintenance has run, so the result lines are written in directly before the page with
    // index 1 is brought to the front.
    tasks.MemoStatus->setPlainText(
        "Removed 12 entries marked as deleted\nRemoved empty batch: Camera 03/01/2026\n"
        "Corrected auto keywords on pictures.");
    tasks.PageControl1->setCurrentIndex(1);
    testsupport::photograph(tasks, kUpkeepShots[11]);
}

TEST(UpkeepScreenshotsTest, UpkeepWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The filter has to match the suite and test name above exactly. Renaming that test without
    // changing this text would leave the second run with nothing to photograph.
    testsupport::photographUnderXvfb("UpkeepScreenshotsTest.PhotographsWhenAFolderIsNamed", kUpkeepShots);
}

} // namespace
