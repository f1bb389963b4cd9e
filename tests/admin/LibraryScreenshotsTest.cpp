// Photographs of the library list, the library wizard's pages and the watch-folder dialogs,
// taken under Xvfb so that they show real fonts: the test runs this program again under xvfb-run
// with only the photographing test, which leaves build/artifacts/<window>.png.
#include "AdminFixtures.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/DbHistory.h"
#include "admin/FormAddLibrary.h"
#include "admin/FormEditPicDir.h"
#include "admin/FormManageDatabases.h"
#include "admin/FormManagePicDirs.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest/QTest>

namespace {

// Stages each window with made-up libraries and watch folders and saves a picture of it. The
// photographing test skips itself in a normal run; the last test starts it again under a virtual
// display and passes the list of expected pictures. The order of kShots is fixed by the indexes 0
// to 11 used below, so a name inserted in the middle shifts every later picture.
const char* const kShots[] = {"library-manage.png",
                              "library-wizard-intro.png",
                              "library-wizard-folder.png",
                              "library-wizard-sql-login.png",
                              "library-wizard-sql-setup.png",
                              "library-wizard-finish.png",
                              "library-wizard-open-intro.png",
                              "library-wizard-open-folder.png",
                              "library-wizard-open-database.png",
                              "watch-folder-add.png",
                              "watch-folder-edit.png",
                              "watch-folder-manage.png"};

// Goes straight to the page without the Next button, so whatever earlier steps would have filled
// in must be set by the caller first.
void PhotographPage(TFormAddLibrary& wizard, QWidget* page, const QString& name) {
    wizard.GotoPage(page);
    testsupport::photograph(wizard, name);
}

TEST(LibraryScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    // The variable serves as the switch between the two runs: without it, the test ends before any
    // window is built.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by LibraryWindowsUnderXvfb";
    }
    adminfixtures::PrivateRegistry registry;
    QTemporaryDir dir;
    TAmDB open(dbSQLite);
    open.ConnectToDatabases(dir.path() + "/My Photo Library", false);
    open.NdxDb->ExecSQL(
        "insert into users (first_name, last_name, email_address) values ('Ann', 'Lee', 'ann@example.org')");
    open.NdxDb->ExecSQL("insert into picture_dirs (picdir_id, hostname, picdir_path) values ('P1', 'PC1', "
                        "'/home/ann/Pictures/')");
    open.NdxDb->ExecSQL("insert into picture_dirs (picdir_id, hostname, picdir_path) values ('P2', '', "
                        "'/mnt/server/SharedPictures/')");
    {
        // The inner scope closes this second library before it is added to the history, leaving
        // "My Photo Library" as the only open one.
        TAmDB old(dbSQLite);
        old.ConnectToDatabases(dir.path() + "/Family Archive", false);
    }
    AddToDbHistory(dir.path() + "/Family Archive", "am_ndx", dbkFolder, "", "", "");
    adminfixtures::FakeLibraryHost libraries;
    // The host only borrows the library; open is declared earlier and so outlives both the host
    // and the windows using it.
    libraries.Open = &open;
    TFormManageDatabases manage(libraries);
    manage.resize(760, 520);
    testsupport::photograph(manage, kShots[0]);

    TFormAddLibrary create(libraries, TFormAddLibrary::amCreate);
    create.resize(560, 340);
    // Both fields are filled before the first picture because the folder page is reached by a
    // jump, not by stepping through the wizard.
    create.EditCatalogLoc->setText(dir.path() + "/New Photo Library");
    create.EditWatchFolder->setText("/home/ann/Pictures");
    PhotographPage(create, create.tsIntro, kShots[1]);
    PhotographPage(create, create.tsDefault, kShots[2]);
    create.EditServerName->setText("sqlserver.example.org");
    // Index 1 is chosen along with a user name and password, so that the picture shows a filled-in
    // login.
    create.cbAuthentication->setCurrentIndex(1);
    create.EditUserName->setText("ann");
    create.EditPassword->setText("secret");
    PhotographPage(create, create.tsSqlLogin, kShots[3]);
    // The names are added by hand, as no server is asked for its databases here.
    create.cbExistDb->addItems({"Photos", "Family Photos"});
    PhotographPage(create, create.tsSqlSetup, kShots[4]);
    // No library is created in this test, so the closing text is written directly into the label.
    create.lbFinish->setText("A new default library was created at " + dir.path() + "/New Photo Library.");
    PhotographPage(create, create.tsFinish, kShots[5]);

    TFormAddLibrary openWizard(libraries, TFormAddLibrary::amOpen);
    openWizard.resize(560, 340);
    PhotographPage(openWizard, openWizard.tsOpenIntro, kShots[6]);
    openWizard.EditOpenLocation->setText(dir.path() + "/Family Archive");
    PhotographPage(openWizard, openWizard.tsOpenNdx, kShots[7]);
    openWizard.cbOpenDb->addItems({"Photos", "Family Photos"});
    PhotographPage(openWizard, openWizard.tsOpenDb, kShots[8]);

    adminfixtures::FakeWatchFolderHost folders;
    // Kept for the edit dialog below. It carries this computer's name, while the next folder has
    // no host and the third belongs to another machine and is offline, so the list shows three
    // different kinds.
    TPicDir* mine = folders.AddDir("P1", "/home/ann/Pictures/", ComputerName);
    folders.AddDir("P2", "/mnt/server/SharedPictures/", "");
    folders.AddDir("P3", "/home/bob/Photos/", "LAPTOP")->FOnline = false;
    // Adds 0.jpg to 11.jpg and assigns them to P1, giving that folder twelve pictures. The id is
    // set on the picture that AddNewPic returns, after it has entered the index.
    for (int i = 0; i < 12; ++i) {
        folders.Index.AddNewPic(TPict::CreateWithInit(QString("/home/ann/Pictures/%1.jpg").arg(i)), false)
            ->picdir_id = "P1";
    }
    // A null folder opens the dialog for adding; the one below gets an existing folder and opens
    // for editing.
    TFormEditPicDir add(folders, nullptr);
    add.EditWatchDirPath->setText("/home/ann/Holidays");
    testsupport::photograph(add, kShots[9]);
    TFormEditPicDir edit(folders, mine);
    testsupport::photograph(edit, kShots[10]);
    TFormManagePicDirs list(folders, true);
    list.resize(720, 320);
    // Selects the first row so that the picture shows the list with a current folder.
    list.lvPicDirs->setCurrentItem(list.lvPicDirs->topLevelItem(0));
    testsupport::photograph(list, kShots[11]);
}

TEST(LibraryScreenshotsTest, LibraryWindowsUnderXvfb) {
    // Skipped rather than failed where the tool is absent, so the suite still runs on machines
    // without a virtual display.
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The filter must spell the suite and test name above exactly; after a rename it would select
    // nothing and no pictures would be taken.
    testsupport::photographUnderXvfb("LibraryScreenshotsTest.PhotographsWhenAFolderIsNamed", kShots);
}

} // namespace
