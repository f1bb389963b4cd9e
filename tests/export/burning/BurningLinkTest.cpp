// The erase command in the running program: started by the real start-up routine, the main
// window's File > Maintenance Tasks > "Erase CD/DVD..." opens the erase dialog once the burning
// commands are linked, and the preferences accept all three burning libraries.
#include "ProgramFeatures.h"

#include "BurningFixtures.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibRegistry.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "export/burning/FormFormatCD.h"
#include "main/LibraryFixtures.h"
#include "main/ScriptedPrompter.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/MainActions.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace burnfixtures;

namespace {
class BurningLinkTest : public ::testing::Test {
protected:
    // Builds a library with one watched folder on disk, records its place in the registry, then
    // closes it all again, so that the program under test opens the library by itself as on a
    // normal start.
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path(), Dir.path() + "/.config/ambrelis/registry.ini");
        LogFileName = Dir.path() + "/test.log";
        // These two flags are not members of the fixture, so a value left by an earlier program
        // run would carry over into this one.
        ExitRequest = false;
        ShuttingDown = false;
        fixtures::OpenLibraryIn(Dir.path());
        auto view = std::make_unique<TFormAlbumView>();
        view->IsWatchDirAvail = [] { return true; };
        view->IsReadOnly = [] { return false; };
        view->Initialize();
        fixtures::AddWatchFolder(*view->IndexFile(), "P1", Dir.path() + "/pics")->AddToDb(*LibraryDb->NdxDb);
        view->SaveChanges();
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", Dir.path() + "/lib");
        // The view works on the open library, so it is released first.
        view.reset();
        LibraryDb.reset();
    }
    // The program still uses the state that the second call takes down, so it has to go first.
    void TearDown() override {
        Program.reset();
        fixtures::TearDownProgramState();
    }
    // The features are added before the program object is made, so that the erase command is
    // linked when the main window starts. The returned window belongs to Program and is valid
    // until TearDown. The checks are EXPECT ones because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    TFormMainFrm& Start() {
        // The whole program, as main() starts it.
        AddProgramFeatures();
        Program = std::make_unique<TMainProgram>(QStringList{}, Prompter);
        EXPECT_TRUE(Program->Start());
        TFormMainFrm& frm = Program->MainFrm();
        EXPECT_TRUE(testsupport::waitFor([&] { return frm.isVisible(); }, 5000));
        frm.MainActions->UpdateActions();
        return frm;
    }
    // Erases through the main window's command; what the dialog showed comes back.
    QStringList EraseFromTheMenu(TFormMainFrm& frm) {
        QStringList seen;
        // Queued before the command is triggered, because trigger() does not return while the
        // modal dialog is open; the timer fires inside the dialog's own event loop. Capturing
        // locals by reference works for the same reason: they live until the dialog has closed.
        QTimer::singleShot(0, [&] {
            QPointer<TFormFormatCD> form = qobject_cast<TFormFormatCD*>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "no erase dialog";
                return;
            }
            form->TimerStartupTimer();
            seen << form->cbDrives->currentText() << form->stMedia->text();
            // The caller can tell the two courses apart by the size of the list: two entries when
            // Erase was disabled, three when an erase ran and left its status.
            if (form->BtnErase->isEnabled()) {
                EXPECT_TRUE(testsupport::clickOn(form->BtnErase));
                seen << form->LblStatus->text();
            }
            // Closes the dialog, which lets trigger() return.
            EXPECT_TRUE(testsupport::clickOn(form->BtnCancel));
        });
        QAction* erase = frm.MainActions->Action("ActionEraseCD");
        EXPECT_EQ(erase->text(), "Erase CD/DVD...");
        EXPECT_TRUE(erase->isEnabled());
        erase->trigger();
        return seen;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    std::shared_ptr<ScriptedPrompter> Prompter = std::make_shared<ScriptedPrompter>();
    std::unique_ptr<TMainProgram> Program;
};
} // namespace

TEST_F(BurningLinkTest, EraseCommandWithoutDrivesListsNoBurners) {
    ScriptedBurning burning;
    TFormMainFrm& frm = Start();
    for (int type : {0, 1, 2}) {
        // The command makes its library when it runs, so changing the preference between two runs
        // is enough and the program need not be restarted.
        AmPrefs->BurningLibrary = quint8(type);
        EXPECT_EQ(EraseFromTheMenu(frm), QStringList({"No valid burners found", "Invalid drive"})) << type;
    }
}

TEST_F(BurningLinkTest, EraseCommandErasesTheDiscInTheScriptedDrive) {
    ScriptedBurning burning;
    burning.Install.AddDrive("/dev/sr0", ScriptedWriter(0x0a, TBurnDiscState::Full));
    TFormMainFrm& frm = Start();
    const QStringList seen = EraseFromTheMenu(frm);
    // An ASSERT, because the lines below index the list up to 2 and a missing dialog would leave
    // it empty.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].contains("/dev/sr0")) << seen[0].toStdString();
    EXPECT_EQ(seen[1], "Rewriteable media (CD-RW)");
    EXPECT_EQ(seen[2], "CD/DVD has been erased.");
    // The helper leaves the erase type as the dialog sets it, and that is the quick one.
    EXPECT_TRUE(burning.Install.Script->Calls.contains("erase quick /dev/sr0"));
}

TEST_F(BurningLinkTest, PreferencesOfferAllThreeLibraries) {
    ScriptedBurning burning;
    Start();
    for (int type : {0, 1, 2}) {
        EXPECT_TRUE(AmPrefs->SupportsBurningLibrary(type)) << type;
    }
    EXPECT_FALSE(AmPrefs->SupportsBurningLibrary(3));
    EXPECT_EQ(AmPrefs->DefaultBurningLibrary(), 0);
    for (int type : {0, 1, 2}) {
        AmPrefs->BurningLibrary = quint8(type);
        // The factory call takes no argument, so the type it returns shows that it follows the
        // preference.
        EXPECT_EQ(CreateBurningLibrary()->BurningLibrary(), type);
    }
}
