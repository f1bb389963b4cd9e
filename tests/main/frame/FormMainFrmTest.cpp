/*
 * Runs a real TFormMainFrm in a temporary directory, with registry values redirected to ini files,
 * scripted answers in place of dialogs, and two fake views that record what the window asks of
 * them. A test calls MakeForm, which stores the library folder and builds the window, and then
 * OpenWithViews, which opens the library, places the fakes and finishes the start. Window, library
 * and preferences meet in globals such as LibraryDb, AmPrefs, ShuttingDown and LogFileName, which
 * the fixture sets and clears around each test. A test that builds a second window must therefore
 * drop the first window and LibraryDb, and make new fakes.
 */
#include "main/frame/FormMainFrm.h"
#include "main/startup/AppErrors.h"
#include "main/windows/FormSaveLog.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "QueryRows.h"
#include "ScriptedPrompter.h"
#include "admin/AmPrefs.h"
#include "common/TestSupport.h"
#include "imaging/LibImageBox.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>

namespace {
// Commands from the window are noted in Calls in the order they arrive, and its questions are
// answered from plain fields a test can change at any moment. The getters add nothing to Calls; an
// entry from one of them could break the shutdown test, which compares the complete list.
class FakeAlbumView : public QWidget, public TMainFrameAlbumView {
public:
    QWidget* Form() override { return this; }
    void Shutdown() override { Calls << "Shutdown"; }
    void StopAllBackgroundTasks() override { Calls << "StopAllBackgroundTasks"; }
    void CloseDatabase() override { Calls << "CloseDatabase"; }
    void LoadAllNdxData(const QString&) override { Calls << "LoadAllNdxData"; }
    bool HasOnlineWatchFolder() override { return OnlineWatchFolder; }
    void BackgroundStatus(int& state, int& progress) override {
        state = State;
        progress = Progress;
    }
    // The answer is Soon each time, so the ten-second limit checked by the session test has to
    // come from the window; the test counts the entries made here.
    TSessionRenewal UpdateActiveSession() override {
        Calls << "UpdateActiveSession";
        return TSessionRenewal::Soon;
    }
    QString GetSelectedPath() override { return "All Albums/Trips"; }
    QStringList Calls;
    bool OnlineWatchFolder = true;
    int State = bsIdle;
    int Progress = 0;
};

// A Retrieval of 0 means that nothing is being fetched, so the gauge stays hidden; a value such as
// 30 shows it at 30.
class FakeDeviceView : public QWidget, public TMainFrameView {
public:
    QWidget* Form() override { return this; }
    // Both branches of the conditional must have type void for a throw to stand next to a plain
    // value, hence void() for the case that does nothing.
    void Shutdown() override { Fail ? throw ECvPlainError("device stuck") : void(); }
    int RetrievalProgress() override { return Retrieval; }
    bool Fail = false;
    int Retrieval = 0;
};

class FormMainFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Redirected before anything else is set up, so that no step of the test reads or writes
        // the settings of the person running it. Values under HKEY_CURRENT_USER end up in
        // user.ini, which the history test reads back as text.
        RegistryStore::SetDefaultFiles(Dir.path() + "/user.ini", Dir.path() + "/machine.ini");
        InitializePictureDirectory();
        InitializeAmPrefs();
        // A fixed amount of memory keeps preferences that depend on it the same on every machine.
        AmPrefs->PhysicalMemoryMB = [] { return 4096; };
        // These flags are globals and outlive a test: one that closes its window leaves
        // ShuttingDown true for the next.
        ExitRequest = false;
        ShuttingDown = false;
        LogFileName = Dir.path() + "/test.log";
    }
    void TearDown() override {
        // The window goes first, while the library and the preferences it works with still exist;
        // the registry files are let go last.
        Form.reset();
        LibraryDb.reset();
        FinalizeAmPrefs();
        FinalizePictureDirectory();
        RegistryStore::SetDefaultFiles({}, {});
    }
    // A main window on a library folder, opened as start-up does.
    ScriptedPrompter* MakeForm(const QString& libraryFolder, QStringList args = {}) {
        // DBDir is the value start-up reads to find the library, so writing it before FormCreate
        // decides which folder is opened.
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", libraryFolder);
        auto prompter = std::make_unique<ScriptedPrompter>();
        // The window takes ownership of the prompter. The raw pointer returned here is good for
        // scripting answers and reading Asked only as long as this Form lives.
        ScriptedPrompter* raw = prompter.get();
        Form = std::make_unique<TFormMainFrm>(args, std::move(prompter));
        // With an empty Terminate, a start-up that decides to end the program can be checked
        // through ExitRequest while the test process goes on.
        Form->Terminate = [] {};
        return raw;
    }
    // The order matters: FormCreate opens the library, the views are placed next, and Initialize
    // comes last because it restores the saved view, which must already be there. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void OpenWithViews() {
        Form->FormCreate();
        ASSERT_TRUE(Form->IsLibraryOpen());
        Form->SetView(TFormMainFrm::viewAlbum, Album);
        Form->SetView(TFormMainFrm::viewDevice, Device);
        Form->Initialize();
    }
    // The path comes back without a trailing delimiter. An existing folder is no error, so calling
    // this again with the same name returns the same library.
    QString Library(const QString& name) {
        const QString folder = Dir.path() + "/" + name;
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    std::unique_ptr<TFormMainFrm> Form;
    // Once placed, a view belongs to the window's stacked widget and is deleted with the window,
    // so these pointers dangle after Form.reset() until new fakes are assigned.
    FakeAlbumView* Album = new FakeAlbumView;
    FakeDeviceView* Device = new FakeDeviceView;
};
} // namespace

// An empty folder counts as a library to be created: no question is asked and the index file
// appears. Opening also moves LogFileName from the fixture's test.log to the log under the default
// base directory.
TEST_F(FormMainFrmTest, StartupOpensOrCreatesTheStoredLibrary) {
    ScriptedPrompter* prompter = MakeForm(Library("lib"));
    Form->FormCreate();
    EXPECT_TRUE(Form->IsLibraryOpen());
    EXPECT_TRUE(prompter->Asked.isEmpty());
    EXPECT_TRUE(QFileInfo(Dir.path() + "/lib/am_ndx.sq3").isFile());
    EXPECT_EQ(LogFileName, TPictureDirectory::GetDefaultBaseDir() + "Corvane/ambrelis.log");
}

// Each case starts on a path that cannot be opened and follows the questions in order: locate
// another library, choose its folder, create one there. Stopping at the folder dialog leaves
// ExitRequest false, while No to the first question sets it.
TEST_F(FormMainFrmTest, StartupLoopAsksForAnotherLibraryWhenOpeningFails) {
    struct Case {
        const char* name;
        bool locate;
        bool chooseFolder;
        bool create;
        QStringList asked;
        bool open;
        bool exitRequest;
    };
    // ExitRequest is not reset between these cases, and the one that sets it stands last; a case
    // added after it would start with the flag already true.
    const std::vector<Case> cases = {
        {"folder without library, Yes creates one",
         true,
         true,
         true,
         {"locate", "folder", "create"},
         true,
         false},
        {"folder dialog cancelled ends start-up", true, false, true, {"locate", "folder"}, false, false},
        {"No ends the program", false, true, true, {"locate"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryDb.reset();
        // A file where the library folder should be: the library cannot be opened.
        const QString blocked = Dir.path() + "/blocked";
        testsupport::writeFile(blocked, "not a folder");
        ScriptedPrompter* prompter = MakeForm(blocked);
        prompter->Locate = c.locate;
        prompter->Create = c.create;
        // Without a chosen folder the prompter keeps its initial Folder, which stands for a
        // cancelled dialog; "create" is then never asked, although Create is true.
        if (c.chooseFolder) {
            prompter->Folder = Library(QString("chosen-%1").arg(c.name[0]));
        }
        Form->FormCreate();
        EXPECT_EQ(prompter->Asked, c.asked);
        EXPECT_EQ(Form->IsLibraryOpen(), c.open);
        EXPECT_EQ(ExitRequest, c.exitRequest);
        EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(LogFileName))
                        .contains("Unable to connect or create database at: " + blocked));
    }
}

TEST_F(FormMainFrmTest, AChosenFolderWithALibraryWrittenOnWindowsIsTakenWithoutAsking) {
    const QString other = Library("windows-lib");
    {
        // The inner block makes a real library and closes it, so no connection holds the files
        // when they are renamed.
        TAmDB db;
        db.ConnectToDatabases(other + "/", false);
        db.CloseDatabases();
    }
    // On a case-sensitive file system a lookup of am_ndx.sq3 alone would miss this name. That
    // "create" is absent from the questions below shows the library was recognised all the same.
    QFile::rename(other + "/am_ndx.sq3", other + "/Am_Ndx.sq3");
    testsupport::writeFile(Dir.path() + "/blocked", "x");
    ScriptedPrompter* prompter = MakeForm(Dir.path() + "/blocked");
    prompter->Folder = other;
    Form->FormCreate();
    EXPECT_EQ(prompter->Asked, (QStringList{"locate", "folder"}));
    EXPECT_TRUE(Form->IsLibraryOpen());
}

TEST_F(FormMainFrmTest, WindowStateRoundTripsThroughThePreferences) {
    MakeForm(Library("lib"));
    OpenWithViews();
    Form->ChangeDisplayMode(TFormMainFrm::viewDevice, false);
    Form->ShowObjectProperties();
    Form->EditQuickSearch->setText("beach");
    // Mode 3 is the current thumbnail mode. At 275 the maximum follows the slider while the
    // minimum stops at 270; at 75 the minimum comes down with it and the height becomes 60.
    Form->tbThumbnailSlider->setValue(275);
    EXPECT_EQ(ThumbnailDisplays[3]->tMaxSize, 275);
    EXPECT_EQ(ThumbnailDisplays[3]->tMinSize, 270);
    Form->tbThumbnailSlider->setValue(75);
    EXPECT_EQ(ThumbnailDisplays[3]->tMinSize, 75);
    EXPECT_EQ(ThumbnailDisplays[3]->tHeight, 60);
    Form->SaveCurrentState();

    // A second preferences object is filled from the settings database, so the checks see what was
    // really stored and not what AmPrefs still holds in memory. It is given the library's
    // DatabaseId before loading.
    TAmPrefs reread;
    reread.DatabaseId = LibraryDb->DatabaseId;
    reread.LoadFromDb(LibraryDb->GetSettingsDb());
    EXPECT_EQ(reread.LastView, 1);
    EXPECT_TRUE(reread.ShowObjectProp);
    EXPECT_EQ(reread.QuickFilter, "beach");
    EXPECT_EQ(reread.ThumbMode, 3);
    EXPECT_EQ(reread.AVSelectedPath, "All Albums/Trips");

    // A new window on the same library comes back as it was left.
    Form.reset();
    LibraryDb.reset();
    MakeForm(Dir.path() + "/lib");
    Album = new FakeAlbumView;
    Device = new FakeDeviceView;
    OpenWithViews();
    EXPECT_EQ(Form->CurViewIndex, 1);
    EXPECT_EQ(Form->EditQuickSearch->text(), "beach");
    // isHidden() asks whether the widget itself was hidden. isVisible() would be false here in any
    // case, because this test never shows the window.
    EXPECT_FALSE(Form->PanelRHS->isHidden());
}

TEST_F(FormMainFrmTest, ViewSwitchingAndLayoutRules) {
    MakeForm(Library("lib"));
    OpenWithViews();
    EXPECT_EQ(Form->GetCurrentBaseView(), Album);
    Form->ChangeDisplayMode(TFormMainFrm::viewExplorer, true); // no explorer yet: nothing changes
    EXPECT_EQ(Form->CurViewIndex, 0);
    Form->ChangeDisplayMode(TFormMainFrm::viewDevice, false);
    EXPECT_EQ(Form->pcfMain->currentWidget(), Device);
    EXPECT_TRUE(Form->ToolbarFilter->isHidden());
    // Both limits are exclusive: 150 and 500 are refused, 151 and 499 accepted.
    for (auto [width, accepted] : {std::pair{150, false}, {151, true}, {499, true}, {500, false}}) {
        EXPECT_EQ(TFormMainFrm::AcceptPropertyWidth(width), accepted) << width;
    }
}

TEST_F(FormMainFrmTest, ViewButtonsAreOneChoiceAndOnlyPlacedViewsCanBeChosen) {
    MakeForm(Library("lib"));
    OpenWithViews(); // album and device views, no folder explorer
    QAction* const* views = Form->ActionViews;
    EXPECT_TRUE(views[TFormMainFrm::viewAlbum]->isEnabled());
    EXPECT_TRUE(views[TFormMainFrm::viewDevice]->isEnabled());
    EXPECT_FALSE(views[TFormMainFrm::viewExplorer]->isEnabled());
    // Returns the index of each checked button, so a comparison with a one-element list fails both
    // when none is checked and when two are.
    const auto checked = [&] {
        QList<int> on;
        for (int i = 0; i < 3; ++i) {
            if (views[i]->isChecked()) {
                on << i;
            }
        }
        return on;
    };
    EXPECT_EQ(checked(), QList<int>{TFormMainFrm::viewAlbum});
    views[TFormMainFrm::viewAlbum]->trigger(); // clicking the chosen one keeps it chosen
    EXPECT_EQ(checked(), QList<int>{TFormMainFrm::viewAlbum});
    views[TFormMainFrm::viewDevice]->trigger();
    EXPECT_EQ(checked(), QList<int>{TFormMainFrm::viewDevice});
    EXPECT_EQ(Form->CurViewIndex, TFormMainFrm::viewDevice);
}

// The window comes back where it was left, start after start (it used to move down by the
// height of its title bar each time).
TEST_F(FormMainFrmTest, WindowComesBackWhereItWasLeft) {
    const QRect placed(160, 120, 900, 640);
    QRect shown;
    // Only the first start places the window; the second and third must get the position from what
    // was saved. A small shift at each start would show by the third at the latest.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        Form.reset();
        LibraryDb.reset();
        MakeForm(Library("lib"));
        Album = new FakeAlbumView;
        Device = new FakeDeviceView;
        OpenWithViews();
        if (start == 0) {
            Form->setGeometry(placed);
        }
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // geometry() leaves out the title bar and frame, which pos() includes. Mixing the two when
        // saving and restoring moves a window by the height of its title bar.
        shown = Form->geometry();
        EXPECT_EQ(shown, placed);
        Form->SaveCurrentState();
        Form->hide();
    }
}

TEST_F(FormMainFrmTest, ShutdownRunsEveryStepWhenOneFails) {
    MakeForm(Library("lib"));
    OpenWithViews();
    bool backedUp = false;
    Form->BackupIsDue = [] { return true; };
    Form->BackupLibrary = [&] { backedUp = true; };
    // The device view throws from Shutdown. The album view's calls, the backup and the closing of
    // the library must still happen, and the exception's text must reach the log.
    Device->Fail = true;
    Form->FormClose();
    EXPECT_TRUE(ShuttingDown);
    EXPECT_EQ(Album->Calls, (QStringList{"StopAllBackgroundTasks", "Shutdown"}));
    EXPECT_TRUE(backedUp);
    EXPECT_FALSE(Form->IsLibraryOpen());
    const QString log = QString::fromUtf8(testsupport::readFile(LogFileName));
    EXPECT_TRUE(log.contains("Error closing : device stuck\r\nSome changes or settings may be lost !"));
}

TEST_F(FormMainFrmTest, NoBackupWithoutAnOnlineWatchFolderAndUpgradeShutdownSkipsIt) {
    MakeForm(Library("lib"));
    OpenWithViews();
    int backups = 0;
    Form->BackupIsDue = [] { return true; };
    Form->BackupLibrary = [&] { ++backups; };
    Album->OnlineWatchFolder = false;
    Form->FormClose();
    EXPECT_EQ(backups, 0);

    // FormClose closed the library, so it is connected again to give the second half something to
    // close.
    LibraryDb->ConnectToDatabases(Dir.path() + "/lib/", false);
    // The watch folder is online and a backup is due, so the reason that prevented the first
    // backup is gone; message 200 has to skip it by itself.
    Album->OnlineWatchFolder = true;
    Form->HandleInstanceMessage(200, QString());
    EXPECT_EQ(backups, 0);
    EXPECT_FALSE(Form->IsLibraryOpen());
}

TEST_F(FormMainFrmTest, HistoryKeepsEachLibraryAsDataAndShowsNoPassword) {
    MakeForm(Library("lib"));
    OpenWithViews();
    // The history keeps folders with their trailing delimiter.
    const QString comma = Library("Trips, 2024") + "/";
    AddToDbHistory(comma, "", dbkFolder, "", "", "");
    AddToDbHistory("", "photos", dbkSqlServer, "s3cret", "ann", "srv");
    // Given without the trailing delimiter, this folder must still be recognised as the open
    // library and left out of the menu.
    AddToDbHistory(Dir.path() + "/lib", "", dbkFolder, "", "", ""); // the open one: not listed
    EXPECT_FALSE(testsupport::readFile(Dir.path() + "/user.ini").contains("s3cret"));
    Form->RefreshDbHistoryMenu();
    QMenu* history = Form->miSwitchDatabase->findChild<QMenu*>("miDBHist");
    ASSERT_TRUE(history);
    QStringList captions;
    for (QAction* action : history->actions()) {
        EXPECT_FALSE(action->toolTip().contains("s3cret"));
        captions << action->text();
    }
    EXPECT_TRUE(captions.contains(comma));
    EXPECT_TRUE(captions.contains("srv\\photos"));
    EXPECT_FALSE(captions.contains(Dir.path() + "/lib"));
    // Captions were collected in the order of the actions, so the position of a caption is also
    // the position of its action.
    history->actions()[captions.indexOf(comma)]->trigger();
    EXPECT_TRUE(Form->IsLibraryOpen());
    // The comma inside "Trips, 2024/" must survive storing, listing and opening. DBDir is
    // rewritten as well, so the next start opens the library switched to.
    EXPECT_EQ(LibraryDb->DbFolder, comma);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir"), comma);
}

TEST_F(FormMainFrmTest, StatusGaugeFollowsTheBackgroundWorker) {
    MakeForm(Library("lib"));
    OpenWithViews();
    struct Case {
        int state, progress, view, retrieval;
        bool shown;
        QString text;
        int value;
    };
    // An error shows 99 whatever the progress, and scanning shows 0 although 40 was reported;
    // building and writing metadata pass their progress through. With view 1 shown, the device's
    // retrieval feeds the gauge, so 30 gives "Retrieving..." at 30.
    const std::vector<Case> cases = {
        {bsIdle, 0, 0, 0, false, "", 0},
        {bsError, 5, 0, 0, true, "ERROR !", 99},
        {bsBuilding, 40, 0, 0, true, "Building...", 40},
        {bsScanning, 40, 0, 0, true, "Scanning...", 0},
        {bsWritingMetadata, 10, 0, 0, true, "Updating Exif...", 10},
        {bsIdle, 0, 1, 0, false, "", 0},
        {bsIdle, 0, 1, 30, true, "Retrieving...", 30},
    };
    for (const Case& c : cases) {
        Album->State = c.state;
        Album->Progress = c.progress;
        Device->Retrieval = c.retrieval;
        // The view is changed before the tick because the gauge reports for the view that is
        // shown. The tick is called directly, so no case waits for a real timer.
        Form->ChangeDisplayMode(c.view, false);
        Form->TimerStatusBarTimer();
        EXPECT_EQ(!Form->Gauge->isHidden(), c.shown) << c.state << " " << c.view;
        if (c.shown) {
            EXPECT_EQ(Form->Gauge->format(), c.text);
            EXPECT_EQ(Form->Gauge->value(), c.value);
        }
    }
}

// An idle program makes no wake-ups: the status bar's timer runs only while a view has work.
TEST_F(FormMainFrmTest, StatusTimerRunsOnlyWhileAViewHasBackgroundWork) {
    MakeForm(Library("lib"));
    OpenWithViews();
    EXPECT_FALSE(Form->TimerStatusBar->isActive()) << "idle after start";

    Album->State = bsBuilding;
    Album->Progress = 40;
    // This callback wakes the window. State and Progress must be set before it, since the gauge is
    // filled within the call, as the checks right after it show.
    Album->OnBackgroundActivity();
    EXPECT_TRUE(Form->TimerStatusBar->isActive());
    EXPECT_FALSE(Form->Gauge->isHidden());
    EXPECT_EQ(Form->Gauge->format(), "Building...");
    Album->Progress = 70;
    // Nobody announces the step to 70, so it can only arrive through a timer tick, and that needs
    // the event loop to run.
    EXPECT_TRUE(testsupport::waitFor([&] {
        QCoreApplication::processEvents();
        return Form->Gauge->value() == 70;
    }));

    Album->State = bsIdle;
    Album->Progress = 0;
    // The timer stops itself on a tick that finds nothing to do; the view sends no message that it
    // has finished.
    EXPECT_TRUE(testsupport::waitFor([&] {
        QCoreApplication::processEvents();
        return !Form->TimerStatusBar->isActive();
    }));
    EXPECT_TRUE(Form->Gauge->isHidden());

    // A retrieval running on the device view shows once that view is shown.
    Device->Retrieval = 30;
    Form->ChangeDisplayMode(TFormMainFrm::viewDevice, false);
    EXPECT_TRUE(Form->TimerStatusBar->isActive());
    EXPECT_EQ(Form->Gauge->format(), "Retrieving...");
}

TEST_F(FormMainFrmTest, OneTimeStartWorkTakesTheExtraFileTypesOnce) {
    MakeForm(Library("lib"));
    OpenWithViews();
    QStringList webChecks;
    Form->StartWebChecks = [&](const QString& version, const QString&) { webChecks << version; };
    Form->PhotoPrintingWizardPresent = [] { return false; };
    const QString extra = TCvImageBox::GetExtraWicFileTypes();
    ASSERT_FALSE(extra.isEmpty());
    // If the stored types already equalled the extra ones, the wait below would succeed without
    // any work having been done.
    ASSERT_NE(PicSettings->WICExtensions, extra);
    // Asked on a worker once the start is over; here at once.
    Form->ExtraFileTypesDelayMs = 0;
    Form->TimerPicDirCheckTimer();
    EXPECT_EQ(webChecks, QStringList(GetProgramVersionText()));
    EXPECT_TRUE(testsupport::waitFor([&] { return PicSettings->WICExtensions == extra; }, 10000))
        << PicSettings->WICExtensions.toStdString();
    // Read from the settings table, because the value in memory alone would be lost at the next
    // start.
    EXPECT_EQ(QueryRows(*LibraryDb->GetSettingsDb(),
                        "select value from settings where setting_name = 'WICExtensions'"),
              QStringList(extra));
    EXPECT_FALSE(Form->ActPrintWithWindows->isVisible());
    Form->TimerPicDirCheckTimer(); // once per run
    EXPECT_EQ(webChecks.size(), 1);
}

TEST_F(FormMainFrmTest, SessionRowIsRenewedAtMostEveryTenSeconds) {
    MakeForm(Library("lib"));
    OpenWithViews();
    double now = 46000.0;
    // The clock counts in days, so 5.0 / 86400 is five seconds. The ticks fall at 0, 5 and 11
    // seconds: the first renews, the second is too early, the third is past ten seconds, which
    // makes two calls.
    Form->Now = [&] { return now; };
    Form->TimerUpdateActiveSessionsTimer(); // first tick: at once
    now += 5.0 / 86400;
    Form->TimerUpdateActiveSessionsTimer();
    now += 6.0 / 86400;
    Form->TimerUpdateActiveSessionsTimer();
    EXPECT_EQ(Album->Calls.count("UpdateActiveSession"), 2);
}

TEST_F(FormMainFrmTest, ToolsGetShortcutsAndEachFileAsItsOwnArgument) {
    MakeForm(Library("lib"));
    OpenWithViews();
    // The number after the name picks the shortcut: 0 gives none and 3 gives Ctrl+3.
    Form->Tools = {{"Gimp", 0, false}, {"Viewer", 3, false}};
    Form->RefreshToolsb(Form->ToolsMenu, 0);
    const QList<QAction*> items = Form->ToolsMenu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->shortcut().isEmpty());
    EXPECT_EQ(items[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
    // Quotes, spaces, a semicolon and $() would change meaning in a command line. The names must
    // reach RunTool as separate list entries, unaltered.
    const QStringList files = {"/p/a \"b\".jpg", "/p/x;$(rm -rf ~).jpg"};
    Form->SelectedFiles = [&] { return files; };
    QStringList passed;
    Form->RunTool = [&](int, const QStringList& list) { passed = list; };
    items[1]->trigger();
    EXPECT_EQ(passed, files);
}

// Initialize has not run, so the window still counts as starting. close() returns false when the
// window refuses the close event, and ShuttingDown must stay untouched.
TEST_F(FormMainFrmTest, ClosingBeforeStartupFinishedIsRefused) {
    MakeForm(Library("lib"));
    Form->FormCreate();
    Form->show();
    EXPECT_FALSE(Form->close());
    EXPECT_FALSE(ShuttingDown);
}

TEST_F(FormMainFrmTest, DebugLinesOpenTheLogWindowWithDashL) {
    MakeForm(Library("lib"), {"-L"});
    OpenWithViews();
    // The -L argument alone opens nothing; the log window appears with the first debug line.
    EXPECT_FALSE(Form->FormSaveLog->isVisible());
    Form->AddToDebugLog("first line");
    Form->AddToDebugLog("second line");
    EXPECT_TRUE(Form->FormSaveLog->isVisible());
    EXPECT_EQ(Form->DebugLogLines, (QStringList{"first line", "second line"}));
    EXPECT_TRUE(Form->FormSaveLog->findChild<QPlainTextEdit*>()->toPlainText().contains("second line"));
    Form->FormSaveLog->hide();
}

TEST_F(FormMainFrmTest, KeyboardGuardTakesShortcutsOffWhileTypingOnOtherLayouts) {
    MakeForm(Library("lib"));
    OpenWithViews();
    Form->show();
    QAction rotate("Rotate Right");
    rotate.setShortcut(QKeySequence("Ctrl+R"));
    // The guard acts on the actions listed here and puts back the key sequence remembered beside
    // each one.
    Form->RememberedShortcuts = {{&rotate, rotate.shortcut()}};
    QLocale layout(QLocale::English, QLocale::UnitedStates);
    Form->KeyboardLocale = [&] { return layout; };
    Form->EditQuickSearch->setFocus();
    QApplication::setActiveWindow(Form.get());
    Form->EditQuickSearch->setFocus();
    if (QApplication::focusWidget() != Form->EditQuickSearch) {
        GTEST_SKIP() << "no focus on this platform";
    }
    EXPECT_EQ(rotate.shortcut(), QKeySequence("Ctrl+R")); // US English keeps them
    // The guard follows the focus: no clock looks at it.
    layout = QLocale(QLocale::German, QLocale::Germany);
    // Changing the layout has no effect until the focus moves. Leaving the field keeps Ctrl+R,
    // entering it again under the German layout removes it, and leaving once more restores it.
    Form->tbThumbnailSlider->setFocus();
    EXPECT_EQ(rotate.shortcut(), QKeySequence("Ctrl+R"));
    Form->EditQuickSearch->setFocus();
    EXPECT_TRUE(rotate.shortcut().isEmpty());
    Form->tbThumbnailSlider->setFocus();
    EXPECT_EQ(rotate.shortcut(), QKeySequence("Ctrl+R"));
    Form->hide();
}

TEST_F(FormMainFrmTest, SaveFailureIsReportedOnceAndMakesTheLibraryReadOnly) {
    MakeForm(Library("lib"));
    OpenWithViews();
    // The first report makes the library read-only and clears ReportDiskWriteError, the flag that
    // would let a later failure be reported again.
    Form->DispDiskWriteNdxError("");
    EXPECT_TRUE(LibraryDb->IsReadOnly());
    EXPECT_FALSE(Form->ReportDiskWriteError);
    // A switch to a folder that does not exist does nothing.
    const QString before = LibraryDb->DbFolder;
    Form->ChangeSqliteDbDir(Dir.path() + "/missing", true);
    EXPECT_EQ(LibraryDb->DbFolder, before);
    EXPECT_TRUE(Form->IsLibraryOpen());
}

TEST_F(FormMainFrmTest, HttpLogIsPrivateAndOnlyWithDebugHttp) {
    MakeForm(Library("lib"));
    OpenWithViews();
    {
        THttpRequest request;
        Form->ConfigureHttp(request);
        EXPECT_TRUE(request.LogFileName.isEmpty());
    }
    AmPrefs->DebugHttp = true;
    THttpRequest request;
    Form->ConfigureHttp(request);
    EXPECT_EQ(request.LogFileName, Form->HttpLogFileName);
    // Masking with the group and other read bits must leave nothing, so only the owner can read
    // the HTTP log.
    EXPECT_EQ(QFileInfo(Form->HttpLogFileName).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
}
