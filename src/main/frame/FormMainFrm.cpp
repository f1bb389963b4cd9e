#include "main/frame/FormMainFrm.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/SQLite3.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/IniFile.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/LibShell.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "Library/Utils/system/U3Info.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/MessageBox.h"
#include "imaging/PipDLL.h"
#include "main/albumview/AlbumTreeActions.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FirstInputWatch.h"
#include "main/frame/MainActions.h"
#include "main/startup/AppErrors.h"
#include "main/windows/FormGPF.h"
#include "main/windows/FormSaveLog.h"
#include "main/work/WorkerThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QInputMethod>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>

bool ExitRequest = false;
bool ShuttingDown = false;
std::unique_ptr<TAmDB> LibraryDb;
TFormMainFrm* FormMainFrm = nullptr;

void FreeProgramWideObjects() {
    LibraryDb.reset();
}

void FreeProgramWideObjectsAtExit() {
    // A handler registered after the modules were initialised runs before their finalisers: a
    // library's connections close while SQLite is still loaded.
    static const bool registered = std::atexit(FreeProgramWideObjects) == 0;
    (void)registered;
    // The background workers stop first, before the objects above and any module's statics go.
    TWorkerThread::StopAllAtExit();
}

namespace {
class TDialogPrompter : public TLibraryPrompter {
public:
    explicit TDialogPrompter(QWidget* parent) : FParent(parent) {}
    bool ShowMessage(const QString& caption, const QString& text, bool error, bool withCancel) override {
        return ShowMessageBox(FParent, caption, text, error, withCancel);
    }
    bool AskYesNo(const QString& caption, const QString& text) override {
        return QMessageBox::question(FParent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    bool AskLocateAnother(const QString& text) override {
        return QMessageBox::critical(FParent, QStringLiteral("Error"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    std::optional<QString> SelectFolder(const QString& start) override {
        const QString folder = QFileDialog::getExistingDirectory(FParent, QString(), start);
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }
    bool AskCreateHere(const QString& text) override {
        return QMessageBox::warning(FParent, QStringLiteral("Warning"), text,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

private:
    QWidget* FParent;
};

// Days since 1899-12-30, as the session timer counts.
double CurrentDayNumber() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}
} // namespace

std::unique_ptr<TLibraryPrompter> MakeDialogPrompter(QWidget* parent) {
    return std::make_unique<TDialogPrompter>(parent);
}

TFormMainFrm::TFormMainFrm(const QStringList& args, std::shared_ptr<TLibraryPrompter> prompter,
                           QWidget* parent)
    : QMainWindow(parent), FPrompter(std::move(prompter)), FArgs(args) {
    FormMainFrm = this;
    if (!FPrompter) {
        FPrompter = MakeDialogPrompter(this);
    }
    Now = CurrentDayNumber;
    Terminate = [] {
        // Before the event loop runs there is nothing to end (start-up ends by its exit request).
        if (QThread::currentThread()->loopLevel() > 0) {
            QCoreApplication::exit(0);
        }
    };
    setObjectName(QStringLiteral("FormMainFrm"));
    CreateLayout();
    CreateMenus();
    AlbumTreeActions = new TAlbumTreeActions(*this);
    CreateStatusBar();
    CreateTimers();
    // The actions whose shortcuts type characters on other keyboard layouts.
    for (QAction* action : findChildren<QAction*>()) {
        static const QStringList remembered = {
            "Rotate Right",    "Rotate Left",   "Copy Image",         "Edit Image",
            "Flip Horizontal", "Flip Vertical", "Regen Thumbnail(s)", "Sync"};
        if (remembered.contains(action->text())) {
            RememberedShortcuts.emplace_back(action, action->shortcut());
        }
    }
    FormSaveLog = new TFormSaveLog(&DebugLogLines, this);
    SetupDialogServices();
    qApp->installEventFilter(this);
}

TFormMainFrm::~TFormMainFrm() {
    // The imaging library's answer is short in coming; its thread must not outlive the window.
    if (ExtraFileTypesQuery) {
        ExtraFileTypesQuery->wait();
    }
    // Windows closed while the children go focus elsewhere: the keyboard guard must not reach
    // actions already deleted.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(QGuiApplication::inputMethod(), nullptr, this, nullptr);
    RememberedShortcuts.clear();
    if (FormMainFrm == this) {
        FormMainFrm = nullptr;
        ReleaseDialogServices();
    }
}

bool TFormMainFrm::IsLibraryOpen() const {
    return LibraryDb && LibraryDb->NdxDb && LibraryDb->NdxDb->GetConnected();
}

void TFormMainFrm::SetView(int index, TMainFrameView* view) {
    if (index < 0 || index > 2) {
        return;
    }
    FViews[index] = view;
    ActionViews[index]->setEnabled(view != nullptr);
    if (view) {
        view->OnBackgroundActivity = [this] { WatchBackgroundStatus(); };
    }
    if (index == viewAlbum) {
        AlbumTreeActions->Attach(dynamic_cast<TFormAlbumView*>(view));
    }
    if (auto* base = dynamic_cast<TFormBaseView*>(view)) {
        connect(base, &TFormBaseView::SelectionChanged, MainActions,
                [this] { MainActions->RequestUpdate(); });
        connect(base, &TFormBaseView::SelectedPicsDataChanged, MainActions,
                [this] { MainActions->RequestUpdate(); });
        // A new filter or quick search changes what Clear Filter and the like can do.
        connect(base, &TFormBaseView::ShownPicsChanged, MainActions,
                [this] { MainActions->RequestUpdate(); });
        // The grid's popup is the pictures popup. The scroll area takes the context-menu events
        // of its viewport (a right click, in viewport coordinates) and of the keyboard's menu key.
        if (TThumbView* grid = base->ThumbView()) {
            grid->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(grid, &QWidget::customContextMenuRequested, MainActions, [this, grid](const QPoint& pos) {
                MainActions->PopupPictures(grid->viewport()->mapToGlobal(pos));
            });
        }
        // The edit toolbar follows the shown view's selection.
        base->Panes.UpdateEditToolbar = [this, base](TPict*) {
            if (GetCurrentBaseView() == static_cast<TMainFrameView*>(base)) {
                UpdateEditToolbar();
            }
        };
    }
}

void TFormMainFrm::FormCreate() {
    ExitRequest = false;
    Parms = {};
    DebugMode = RegSettings && RegSettings->Debug;
    DebugLogLines.clear();
    // 2. What the two outside libraries reported while loading; start-up goes on.
    if (const QString errors = PipLoadErrors(); !errors.isEmpty()) {
        FPrompter->ShowMessage(QStringLiteral("Error"), "Error initializing polyimagepro.dll: " + errors,
                               true, false);
    }
    if (!SQLite3LoadErrors.isEmpty()) {
        FPrompter->ShowMessage(QStringLiteral("Error"),
                               "Error initializing SQLite3.dll: " + SQLite3LoadErrors, true, false);
    }
    // 3. The library folder: the stored one, else the default one, created and stored.
    PictureDirectory->LoadFromRegistry();
    if (PictureDirectory->DbDir.isEmpty()) {
        // Where the library dialogs look for the default libraries. The company folder of the
        // branding is "Corvane" already: adding "Corvane" to it again made a doubled folder.
        const QString folder = DefaultLibraryParent() + "My Photo Library";
        QDir().mkpath(folder);
        PictureDirectory->SetDbDir(folder);
        PictureDirectory->SaveToRegistry();
    }
    // 4. The command line.
    Parms = ParseStartupParms(FArgs, TStartupFileSystem::Real());
    if (!Parms.LibraryFolder.isEmpty()) {
        PictureDirectory->SetDbDir(Parms.LibraryFolder);
    }
    if (IsViewerProgramName(QCoreApplication::applicationFilePath())) {
        Parms.DiscMode = true;
    }
    if (Parms.DiscMode) {
        const QString programDir = QCoreApplication::applicationDirPath();
        TIniFile ini(programDir + "/" + GetPrefsIniFileName());
        ArchiveCDName =
            ini.ReadString(QStringLiteral("CD_Options"), QStringLiteral("ArchiveName"), QString());
        PictureDirectory->SetPictureDir(programDir);
        PictureDirectory->SetDbDir(programDir + "/Ndx");
    }
    if (FindU3Switch(FArgs) == TU3Switch::Start) {
        try {
            U3Info().GetEnvVariables();
            PortableDriveMode = true;
        } catch (...) {
            // Not started from a portable drive after all: the program runs as installed.
        }
    }
    // 6.-8. Shutting down cleared, error handling and logs.
    ShuttingDown = false;
    ThumbMode = 2;
    ReportDiskWriteError = true;
    CurViewIndex = 0;
    const QString dataFolder = TPictureDirectory::GetDefaultBaseDir() + "Corvane/";
    LogFolderMadeOnFirstEntry = dataFolder;
    LogFileName = dataFolder + GetLogFileName();
    HttpLogFileName = dataFolder + "AMhttp.Log";
    InstallFatalSignalHandler();
    setWindowTitle(BrandingRecord().ProductName);
    if (Parms.CreatePortablePackage) {
        // The portable-drive package has no meaning on this platform.
        ExitRequest = true;
        return;
    }
    // 12. The library, with the user's help when it cannot be opened.
    if (!OpenLibraryAtStartup() || ExitRequest) {
        return;
    }
    if (AmPrefs) {
        SetupScheme(AmPrefs->DisplayScheme);
    }
    if (Parms.DiscMode) {
        Parms.StartSlideShow = AmPrefs && AmPrefs->CDRunSlideShow;
        LogFileName = PrivateTempLogFileName(GetLogFileName());
        InstallFatalSignalHandler();
        LibraryDb->SetReadOnly(true);
    }
    ShowMaximised =
        (AmPrefs && AmPrefs->StartFullScn) || Parms.DiscMode || PortableDriveMode || Parms.StartSlideShow;
    if (!Parms.DiscMode) {
        RestoreWindowPosition();
    }
}

void TFormMainFrm::Initialize() {
    CvGuard(" Error in FormMainFrm.Initialize: ", [&] {
        for (int index = 0; index < 3; ++index) {
            if (FViews[index] && FViews[index]->Form()) {
                pcfMain->addWidget(FViews[index]->Form());
            }
        }
        SetupObjectPropertyForms();
        // The album view loads the library first; the other two views share its index and
        // background worker.
        for (TMainFrameView* view : FViews) {
            if (view) {
                view->Initialize();
            }
        }
        LoadCurrentState();
        if (GetCurrentBaseView()) {
            if (Parms.DiscMode) {
                if (AmPrefs && !AmPrefs->CDStartupPath.isEmpty() && AlbumView()) {
                    AlbumView()->SelectPath(AmPrefs->CDStartupPath);
                }
            } else {
                if (!Parms.DriveArg.isEmpty()) {
                    OpenDriveInDeviceView(Parms.DriveArg);
                }
                if (!Parms.DeviceArg.isEmpty()) {
                    OpenDeviceInDeviceView(Parms.DeviceArg);
                }
            }
        }
        if (TMainFrameView* view = GetCurrentBaseView()) {
            if (CurViewIndex == viewAlbum || CurViewIndex == viewExplorer) {
                view->SetTimelineFromViewFilter();
            }
            view->RefreshDisplayedPics();
            view->OnSelectionChange(nullptr);
        }
        RefreshToolsb(ToolsMenu, ToolsMenuFixedItems);
        RefreshSortButton();
        MainActions->Action(QStringLiteral("ActionWallpaperRestore"))
            ->setEnabled(AmPrefs && AmPrefs->WallSet);
        if (AmPrefs) {
            statusBar()->setVisible(AmPrefs->ShowStatusBar);
            ApplyShowDateBar();
        }
        if (!Parms.FileArg.isEmpty()) {
            OpenFileArgument(Parms.FileArg);
        }
        Initialized = true;
        ActShowSaveLog->setVisible(AmPrefs && AmPrefs->DebugSave > 0);
        SetupDebugMode();
        if (!FirstInputWatch) {
            FirstInputWatch = new TFirstInputWatch(this);
        }
        TimerPicDirCheck->start();
        WatchBackgroundStatus();
        StartSessionUpkeep();
        MainActions->UpdateActions();
        UpdateEditToolbar();
    });
}

void TFormMainFrm::ShowFirstTime(bool maximised) {
    try {
        if (maximised) {
            setWindowState(windowState() | Qt::WindowMaximized);
        }
        show();
        if (Parms.StartSlideShow) {
            StartSlideShow();
        }
        QCoreApplication::processEvents();
    } catch (...) {
        AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.ShowFirstTime: "));
    }
}

void TFormMainFrm::HandleInstanceMessage(int wParam, const QString& path) {
    try {
        if (wParam == 200) {
            ShutdownForUpgrade();
            if (Terminate) {
                Terminate();
            }
            return;
        }
        if (isMinimized()) {
            showNormal();
        }
        raise();
        activateWindow();
        if (wParam > 0 && !path.isEmpty()) {
            OpenDriveInDeviceView(path);
        }
    } catch (...) {
        AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.HandleInstanceMessage: "));
    }
}

void TFormMainFrm::closeEvent(QCloseEvent* event) {
    // Closing before start-up has finished is refused.
    if (!Initialized) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // Closing the main window ends the program, by whatever route it was closed.
    if (Terminate) {
        Terminate();
    }
}

void TFormMainFrm::OnAppException(const std::exception& e) {
    const auto* cv = dynamic_cast<const ECvException*>(&e);
    try {
        WriteAppExceptionReport(ExceptionClassName(e), ExceptionMessage(e),
                                cv ? cv->StackText : CurrentStackText());
    } catch (...) {
        // The log itself failed, so there is nowhere to report this, and no report for the window to show.
        return;
    }
    ShowApplicationError(this);
}

void TFormMainFrm::AddToDebugLog(const QString& line) {
    DebugLogLines.append(line);
    if (Parms.ShowDebugLog && !FormSaveLog->isVisible()) {
        ShowDebugLogWindow();
        return; // shown with every line of the list, this one included
    }
    if (FormSaveLog->isVisible()) {
        FormSaveLog->AddLine(line);
    }
}

void TFormMainFrm::ShowDebugLogWindow() {
    FormSaveLog->show();
    FormSaveLog->raise();
}
