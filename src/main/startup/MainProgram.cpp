#include "main/startup/MainProgram.h"
#include "main/commands/MapConnections.h"
#include "main/startup/AppErrors.h"

#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/system/LibShell.h"
#include "admin/AmPrefs.h"
#include "dialogs/DialogServices.h"
#include "dialogs/files/CopyMoveFiles.h"
#include "dialogs/files/ShellProgress.h"
#include "dialogs/files/ShellQuestion.h"
#include "dialogs/viewer/PicFullScn.h"
#include "imaging/PictImaging.h"
#include "main/albumview/AlbumView.h"
#include "main/commands/PrefsLink.h"
#include "main/commands/ProgramCommands.h"
#include "main/commands/ProgramDialogs.h"
#include "main/commands/ViewerConnections.h"
#include "main/explorer/ExplorerView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/windows/FormQuickTimeWarning.h"
#include "main/windows/FormReadOnlyPicDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <unistd.h>

namespace {
bool KernelSettingIsZero(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "0";
}

} // namespace

void UseWebEngineWithoutSandboxWhereItCannotRun() {
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        return;
    }
    const bool noNamespaces =
        KernelSettingIsZero(QStringLiteral("/proc/sys/user/max_user_namespaces")) ||
        KernelSettingIsZero(QStringLiteral("/proc/sys/kernel/unprivileged_userns_clone"));
    if (::geteuid() == 0 || noNamespaces) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

TMainProgram::TMainProgram(const QStringList& args, std::shared_ptr<TLibraryPrompter> prompter)
    : FPrompter(prompter ? prompter : std::shared_ptr<TLibraryPrompter>(MakeDialogPrompter(nullptr))),
      FRealBoxes(!prompter) {
    FMainFrm = std::make_unique<TFormMainFrm>(args, FPrompter);
}

TMainProgram::~TMainProgram() {
    // The boxes go first: the prompter may be a dialog of the main window's.
    SetPictErrorBox({});
    SetAmDBQuestion({});
    SetDesktopOpenFailureReport({});
    SetHelpHandler({});
    if (FRealBoxes) {
        InstallShellQuestion(false);
        InstallShellProgress(false);
    }
    FDialogs.reset();
    FMainFrm.reset();
    FViewer.reset();
}

void TMainProgram::InstallMessageBoxes() {
    // Replacing or deleting files through the shell routines asks the user, and their copies
    // show their progress; a program run with a scripted prompter (tests) answers no, as the
    // routines do with no one to ask, and copies without a window.
    if (FRealBoxes) {
        InstallShellQuestion();
        InstallShellProgress();
    }
    std::weak_ptr<TLibraryPrompter> weak = FPrompter;
    // Also the write-back's debug boxes (shown when MergeMetaDataDebug is set), which come
    // from the worker thread and are queued to this one.
    SetPictErrorBox([weak](const QString& caption, const QString& text) {
        if (auto prompter = weak.lock()) {
            prompter->ShowMessage(caption, text, true, false);
        }
    });
    SetDesktopOpenFailureReport([weak](const QString& text) {
        if (auto prompter = weak.lock()) {
            prompter->ShowMessage(QStringLiteral("Error"), text, true, false);
        }
    });
    SetAmDBQuestion([weak](const QString& title, const QString& text, bool withCancel) {
        auto prompter = weak.lock();
        return prompter && prompter->ShowMessage(title, text, title == QLatin1String("Error"), withCancel);
    });
}

void TMainProgram::RouteAlbumViewBoxes() {
    TLibraryPrompter* prompter = FPrompter.get();
    FAlbumView->ShowMessage = [prompter](const QString& text, const QString& title, bool error) {
        prompter->ShowMessage(title, text, error, false);
    };
    FAlbumView->AskOkCancel = [prompter](const QString& text, const QString& title) {
        return prompter->ShowMessage(title, text, false, true);
    };
    FAlbumView->AskYesNo = [prompter](const QString& text, const QString& title) {
        return prompter->AskYesNo(title, text);
    };
}

// Files from outside the library reach it through the copy and move window; a folder node takes
// them as the explorer does.
void TMainProgram::LinkCopyAndPaste(TFormAlbumView& album) {
    album.CopyMoveFiles = [&album](const QStringList& files, const QString& fixedPart,
                                   const QString& nameTemplate, int mode, bool copy, QStringList& srcNames,
                                   QStringList& destNames) {
        return FormCopyMoveFiles()->StartCopyMove(files, fixedPart, &destNames, &srcNames, mode, copy,
                                                  nameTemplate, album.IndexFile());
    };
    album.PasteIntoFolder = [&album](const QStringList& files, const QString& folder, bool copy) {
        TCopyPasteRequest& request = TFormBaseView::Request();
        request.Sources = files;
        request.TargetFolder = folder;
        request.Copy = copy;
        album.PerformSimpleCopyPaste();
    };
}

bool TMainProgram::Start() {
    // The one version of the program, for every part that asks Qt for it.
    QCoreApplication::setApplicationVersion(GetProgramVersionText());
    FreeProgramWideObjectsAtExit();
    // The program's main decided this before the application existed; a caller that starts the
    // program without it (the tests) decides here.
    UseWebEngineWithoutSandboxWhereItCannotRun();
    InstallMessageBoxes();
    if (!VerifyPolyimage() || !VerifySQLite3()) {
        return false;
    }
    if (RegSettings) {
        RegSettings->Load();
    }
    TFormMainFrm& mainFrm = *FMainFrm;
    LinkPrefsAndTools(mainFrm);
    LinkProgramCommands(mainFrm);
    mainFrm.FormCreate();
    if (ExitRequest || !mainFrm.IsLibraryOpen()) {
        return false;
    }
    FAlbumView = new TFormAlbumView(&mainFrm);
    FormAlbumView = FAlbumView;
    LinkCopyAndPaste(*FAlbumView);
    FAlbumView->RemoveActiveSession = [album = FAlbumView] { album->RemoveCurrentSession(); };
    FAlbumView->AutoAddSimilarPicDirs = [album = FAlbumView] { return album->AddSimilarPicDirs(); };
    auto* explorer = new TFormExplorerView(*FAlbumView, &mainFrm);
    FAlbumView->Windows.OpenExplorerTo = [explorer, &mainFrm](const QString& file) {
        explorer->OpenExplorerTo(file);
        mainFrm.ChangeDisplayMode(TFormMainFrm::viewExplorer, true);
    };
    mainFrm.Commands.PurgeExplorer = [explorer] { explorer->PurgeIndexFile(); };
    explorer->SetTreeCommands(
        mainFrm.MainActions->Action(QStringLiteral("ActionImport")),
        mainFrm.MainActions->Action(QStringLiteral("ActionAddWatchFolderFromCurFolder")));
    explorer->SetPicsToolbarCommands(mainFrm.MainActions->Action(QStringLiteral("ActionImport")),
                                     mainFrm.MainActions->Action(QStringLiteral("ActionAssignLocation")));
    RouteAlbumViewBoxes();
    FAlbumView->ShowReadOnlyPrompt = [&mainFrm] { ShowReadOnlyPicDirPrompt(mainFrm); };
    FAlbumView->CheckQuickTime = [] { CheckQuickTime(); };
    FDialogs = std::make_unique<TProgramDialogs>(mainFrm);
    // The full-screen viewer lives until the program ends; closing it only hides it.
    FViewer = std::make_unique<TFormPicFullScn>();
    FormPicFullScn = FViewer.get();
    ConnectFullScreenViewer(*FViewer, mainFrm, *FAlbumView);
    // The explorer's pictures open in the same viewer, from the library index both views share.
    explorer->Windows.StartFullScn = FAlbumView->Windows.StartFullScn;
    ConnectMapWindows(mainFrm, *FAlbumView, FViewer.get());
    mainFrm.SetView(TFormMainFrm::viewAlbum, FAlbumView);
    mainFrm.SetView(TFormMainFrm::viewExplorer, explorer);
    // The device view comes from the floor above, when the program has it.
    if (mainFrm.Commands.CreateDeviceView) {
        mainFrm.SetView(TFormMainFrm::viewDevice, mainFrm.Commands.CreateDeviceView(*FAlbumView));
    }
    mainFrm.Initialize();
    // The window shows from the event loop, after everything queued by start-up.
    QTimer::singleShot(0, &mainFrm, [&mainFrm] { mainFrm.ShowFirstTime(mainFrm.ShowMaximised); });
    return true;
}
