// The full-screen viewer's links to the running program: the current view and the album view
// behind its write-back, the main window it hides, the desktop's file operations, and the views'
// way into it (double-click, Enter, F3).
#include "main/commands/ViewerConnections.h"
#include "main/commands/PrefsLink.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibShell.h"
#include "admin/AmPrefs.h"
#include "dialogs/DialogServices.h"
#include "dialogs/albums/AutoAdd.h"
#include "dialogs/properties/FrameAssignAlbums.h"
#include "dialogs/properties/FrameEditKeywords.h"
#include "dialogs/properties/FrameEditOther.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "dialogs/slideshow/SlideShow.h"
#include "dialogs/viewer/DownloadCodecs.h"
#include "dialogs/viewer/PDFViewerWarning.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"

#include <QWindow>

namespace {

// Null when there is no current view or when it is of another kind. The hooks call this each time
// instead of keeping the pointer, because the user can change views between two calls.
TFormBaseView* CurrentView(TFormMainFrm& main) {
    return dynamic_cast<TFormBaseView*>(main.GetCurrentBaseView());
}

// Copies the program's preferences into the viewer's own structure, so the viewer does not touch
// AmPrefs itself. Without loaded preferences p keeps the values it came with.
void LoadViewerPrefs(TFullScnPrefs& p) {
    if (!AmPrefs) {
        return;
    }
    const TAmPrefs& a = *AmPrefs;
    p.FSBackgroundColor = quint32(a.FSBackgroundColor);
    p.MaxScaling = a.MaxScaling;
    p.FSFilter = a.FSFilter;
    p.FSResizeMethod = a.FSResizeMethod;
    p.FSTransEnabled = a.FSTransEnabled;
    p.FSTransDelay = a.FSTransDelay;
    p.FSTransEffect = a.FSTransEffect;
    p.FSVideoSize = a.FSVideoSize;
    p.FSStartVideos = a.FSStartVideos;
    p.FSStartupSize = a.FSStartupSize;
    p.LastZoom = a.LastZoom;
    p.FSMouseWheel = a.FSMouseWheel;
    p.CycleSlideShow = a.CycleSlideShow;
    p.ShowFSToolbar = a.ShowFSToolbar;
    p.ShowFSStatus = a.ShowFSStatus;
    p.FSShowThumbnails = a.FSShowThumbnails;
    p.DispCaptionBar = a.DispCaptionBar;
    p.DispFilenameBar = a.DispFilenameBar;
    p.ShowFSObject = a.ShowFSObject;
    p.FSObjectPropSize = a.FSObjectPropSize;
    p.DisplayCodecDlg = a.DisplayCodecDlg;
    p.IgnorePDFWarning = a.IgnorePDFWarning;
    // Filled by position, so the order of name, size, colour, bold, italic and underline has to
    // match the order of the members in the viewer's font structure.
    p.SSFont = {a.SSFont.Name, a.SSFont.Size,   quint32(a.SSFont.Color),
                a.SSFont.Bold, a.SSFont.Italic, a.SSFont.Underline};
    p.CaptionAutoSize = a.CaptionAutoSize;
    p.CaptionFixedSize = a.CaptionFixedSize;
    p.CaptionFixedHt = a.CaptionFixedHt;
    p.CaptionMaxHt = a.CaptionMaxHt;
    p.ThumbSize = a.ThumbSize;
    p.WebCompress = a.WebCompress;
    p.ShrinkType = a.ShrinkType;
}

// Only what the viewer writes goes back.
void SaveViewerPrefs(const TFullScnPrefs& p) {
    if (!AmPrefs) {
        return;
    }
    TAmPrefs& a = *AmPrefs;
    // A field has to be listed here to survive the viewer. MaxScaling and FSTransDelay, for
    // example, are loaded but not copied back, so a change to them in p would not reach the
    // program's preferences.
    a.LastZoom = p.LastZoom;
    a.ShowFSToolbar = p.ShowFSToolbar;
    a.ShowFSStatus = p.ShowFSStatus;
    a.FSShowThumbnails = p.FSShowThumbnails;
    a.DispCaptionBar = p.DispCaptionBar;
    a.ShowFSObject = p.ShowFSObject;
    a.FSObjectPropSize = p.FSObjectPropSize;
    a.SaveIfWritable();
}

// Maps a panel number of the viewer to the main window's widget. Any number other than pnKeywords
// and pnAlbums gives the other-fields panel, so a new panel needs its own case here as well as in
// OpenPanel.
QWidget* Panel(TFormMainFrm& main, int panel) {
    switch (panel) {
    case TFormPicFullScn::pnKeywords:
        return main.FormEditKeywords;
    case TFormPicFullScn::pnAlbums:
        return main.FormAssignAlbums;
    default:
        return main.FormAssignOtherFields;
    }
}

// The main window's quick-edit panels serve the viewer while it shows: opened for the shown
// picture, their OK and closing reach the viewer instead of the view.
void SharePanels(TFormPicFullScn& viewer, TFormMainFrm& main) {
    // All three panels or none: the hooks below use them without another null check, so sharing is
    // left out entirely when one is missing.
    if (!main.FormEditKeywords || !main.FormAssignAlbums || !main.FormAssignOtherFields) {
        return;
    }
    TViewerHost& host = viewer.Host;
    host.OpenPanel = [&main, &viewer](int panel, const QPoint& at, TPict& pict) {
        // Over the full-screen viewer: the window manager keeps that above any window that is
        // not its own.
        QWidget* shown = Panel(main, panel);
        // Asking for winId makes Qt create the native window. Before that windowHandle returns
        // null for a panel that was never shown, and the transient parent could not be set on its
        // first opening.
        shown->winId();
        if (QWindow* window = shown->windowHandle()) {
            window->setTransientParent(viewer.windowHandle());
        }
        // The panels work on lists, as they do for a selection in a view; the viewer hands them a
        // list of just the shown picture.
        const std::vector<TPict*> picts{&pict};
        if (panel == TFormPicFullScn::pnKeywords) {
            // The keyword panel is placed by a call of its own, while the other two take the
            // position together with the pictures.
            main.FormEditKeywords->PlaceAt(at);
            main.FormEditKeywords->DisplayEditKeywords(picts);
        } else if (panel == TFormPicFullScn::pnAlbums) {
            main.FormAssignAlbums->ShowAssignAlbums(at, picts);
        } else {
            main.FormAssignOtherFields->DisplayOtherProperties(at, picts);
        }
        // Done after the panel is displayed, so that it comes to the front and takes the keyboard
        // from the viewer.
        shown->raise();
        shown->activateWindow();
    };
    host.ClosePanel = [&main](int panel) {
        QWidget* shown = Panel(main, panel);
        shown->hide();
        // Gives the panel back to the main window. Otherwise it would stay tied to the viewer's
        // window when a view opens it next.
        if (QWindow* window = shown->windowHandle()) {
            window->setTransientParent(main.windowHandle());
        }
    };
    // The tree and the two options are read from the panel when the hook is called, so they are
    // the user's choices at that moment.
    host.ApplyAlbumPanel = [&main](TPict& pict) {
        return main.ApplyAlbumAssignmentsToPic(&pict, main.FormAssignAlbums->AlbumTree(), true,
                                               main.FormAssignAlbums->IsAssignOnlySelected(),
                                               main.FormAssignAlbums->IsAddToSelected());
    };
    host.CopyOtherFields = [&main](TPict& pict) { main.CopyOtherFieldsFromFrame(pict); };
    // Each panel's close handler is wrapped: the capture copies the former handler before the
    // assignment replaces it. Which of the two runs is decided at each call, so one panel can
    // serve the viewer while that is visible and the view again afterwards. The static_cast checks
    // nothing at run time, so whatever Panel returns here must be a TQuickEditPanel.
    for (int panel : {TFormPicFullScn::pnKeywords, TFormPicFullScn::pnAlbums, TFormPicFullScn::pnOther}) {
        auto* quick = static_cast<TQuickEditPanel*>(Panel(main, panel));
        quick->CloseRequest = [&viewer, panel, former = quick->CloseRequest] {
            viewer.isVisible() ? viewer.ClosePanel(panel, true) : former();
        };
    }
    TFormEditKeywords& keywords = *main.FormEditKeywords;
    // Wrapped in the same way as the close request. A second call of SharePanels would wrap the
    // wrapper, so the panels should be shared once.
    keywords.FinishedEditingKeywords = [&viewer, former = keywords.FinishedEditingKeywords](
                                           const QStringList& list, bool add, bool assignOnly) {
        viewer.isVisible() ? viewer.FinishedEditingKeywords(list, add, assignOnly)
                           : former(list, add, assignOnly);
    };
    TFormAssignAlbums& albums = *main.FormAssignAlbums;
    albums.FinishedAssigningAlbums =
        [&viewer, former = albums.FinishedAssigningAlbums](const std::vector<TPict*>& picts) {
            // The list of pictures goes only to the former handler; the viewer opened the panel
            // for a single picture and is called without it.
            viewer.isVisible() ? viewer.FinishedAssigningAlbums() : former(picts);
        };
    TFormAssignOtherFields& other = *main.FormAssignOtherFields;
    other.FinishedEditingOther = [&viewer, former = other.FinishedEditingOther] {
        viewer.isVisible() ? viewer.FinishedEditingOther() : former();
    };
}

} // namespace

// Fills the viewer's host hooks, shares the quick-edit panels and then links the album view back
// to the viewer. The hooks capture viewer, main and album by reference, so all three must live as
// long as a hook can still be called. The main window's panels and actions have to exist already,
// because they are looked up during this call.
void ConnectFullScreenViewer(TFormPicFullScn& viewer, TFormMainFrm& main, TFormAlbumView& album) {
    TViewerHost& host = viewer.Host;
    host.LoadPrefs = LoadViewerPrefs;
    host.SavePrefs = SaveViewerPrefs;
    host.MainWindow = [&main]() -> QWidget* { return &main; };
    host.HasCurrentView = [&main] { return CurrentView(main) != nullptr; };
    // With no library open the answer is false, not read-only.
    host.IsLibraryReadOnly = [] { return LibraryDb && LibraryDb->IsReadOnly(); };
    // Finds the current view's own record for a picture by its id, so the viewer need not hold a
    // pointer into the view's list. Null when there is no current view or it has no index.
    host.ViewRecord = [&main](const TGUID& id) -> TPict* {
        TFormBaseView* view = CurrentView(main);
        TCvIndexFile* index = view ? view->GetPicIndexFile() : nullptr;
        return index ? index->GetPictList().LocatePicById(id) : nullptr;
    };
    host.SelectDisplayedPic = [&main](int start, int last, bool changed) {
        if (TFormBaseView* view = CurrentView(main)) {
            view->SelectDisplayedPic(start, last, changed);
        }
    };
    host.RefreshDisplayedPics = [&main] {
        if (TFormBaseView* view = CurrentView(main)) {
            view->RefreshDisplayedPics();
        }
    };
    host.SelectedPicsChanged = [&album] { album.SelectedPicsChanged(); };
    host.SaveChanges = [&album] { album.SaveChanges(); };
    host.RefreshSmartAlbums = [&album] { album.RefreshSmartAlbumGroups(false); };
    host.QueueMetadataWrite = [&album](TPict* record) { album.AddPictureToExifUpdateListFront(record); };
    // An empty name tells the viewer that there is no library to keep a backup for.
    host.BackupFilename = [&album](const TPict& pict) {
        return album.IndexFile() ? album.IndexFile()->GetPicBackupFilename(&pict) : QString();
    };
    host.SavePicBackup = [&album](const QString& file) { return album.SavePicBackup(file); };
    host.DeletePic = [&album](const QString& file) { album.DeletePic(file); };
    host.ChangePublishedValue = [&main](TPict& pict, int mode) {
        if (TFormBaseView* view = CurrentView(main)) {
            view->ChangePublishedValue(pict, mode);
        }
    };
    host.GetAutoAddAlbum = [&album] { return ::GetAutoAddAlbum(album.IndexFile()); };
    host.UpdateAutoKeywords = [&album](TPict& pict, const QString& former) {
        return album.UpdateAutoKeywordsForPic(pict, former);
    };
    host.RequestThumbnail = [&album](TPict& record) { album.GetThumbnail(&record); };
    host.RebuildAfterMerge = [&album] { album.RebuildAfterMerge(); };
    // The restore command is an optional hook of the main window; while it is not set, the answer
    // is false as for a restore that did not happen.
    host.RestoreFromArchive = [&main](TPict& pict) {
        return main.Commands.DisplayArchiveRestore && main.Commands.DisplayArchiveRestore(pict);
    };
    host.IsReadOnly = [](const QString& file) { return IsFileReadOnly(file); };
    host.MakeWritable = [](const QString& file) { return ClearReadOnly(file); };
    // The program asks first: the Linux trash asks nothing. A file still there means it stayed.
    host.DeleteFile = [](const QString& file) {
        // The question is left out only when preferences are loaded and SkipDelWarning is set;
        // without preferences the user is asked.
        if (!(AmPrefs && AmPrefs->SkipDelWarning) &&
            !DialogPrompter().AskYesNo(QStringLiteral("Confirm File Delete"),
                                       "Are you sure you want to move '" + ExtractFileName(file) +
                                           "' to the trash?")) {
            return false;
        }
        SHDeleteFiles({file}, false, true);
        if (SafePathExists(file)) {
            ShowDialogError(
                "The following file(s) could not be moved to the trash and were not deleted:\r\n" + file);
            return false;
        }
        return true;
    };
    host.OpenWithDesktop = [](const QString& file) { DisplayURLWithBrowser(file); };
    // The tool with the digit, on the shown file as its one argument; no shell between.
    host.RunToolByShortcut = [&main](int digit, const QString& file) {
        // The first tool with the digit wins, and RunToolOnFiles takes its position in the list,
        // not the digit. With the digits 1, 3, 3 a call for 3 runs the tool at index 1. False
        // means that no tool has the digit or that the main window has no RunTool.
        for (std::size_t i = 0; i < main.Tools.size(); ++i) {
            if (main.Tools[i].Digit == digit && main.RunTool) {
                RunToolOnFiles(main, int(i), {file});
                return true;
            }
        }
        return false;
    };
    // Built anew on each call, so changes to the tool list show up the next time the viewer asks.
    host.ToolEntries = [&main] {
        std::vector<std::pair<QString, int>> entries;
        for (const TToolMenuEntry& tool : main.Tools) {
            entries.emplace_back(tool.Name, tool.Digit);
        }
        return entries;
    };
    host.StopMainPaneVideo = [&main] {
        if (main.FormObjectPropPicture) {
            main.FormObjectPropPicture->FreeVideoPreview();
        }
    };
    host.StartSlideShow = [](std::vector<TPict*>& list, TCvIndexFile* library, const QString& audioFile,
                             int start) { ::StartSlideShow(list, library, audioFile, start); };
    host.ShowPdfWarning = [&viewer](const QString& file) { ShowPDFWarning(&viewer, file); };
    // One notice per run for the whole program: the album view's scans share the flag.
    host.ShowRawCodecNotice = [&viewer](const QString&) { ShowRawCodecNoticeOnce(&viewer); };
    // The edit command of the main window: the external editor when one is chosen, else ours.
    host.EditImage = [&main](TPict& pict) { main.EditPic(&pict); };
    SharePanels(viewer, main);
    // The docked pane asks the user through the same dialogs as the main window's pane.
    if (viewer.Pane) {
        main.ConnectPicturePaneDialogs(*viewer.Pane);
    }
    // Looked up once, here, unlike the hooks that ask on each call: the action stays null if
    // MainActions does not exist yet when the viewer is connected.
    viewer.Host.PreferencesAction = main.MainActions ? main.MainActions->Action("ActionEditPrefs") : nullptr;

    album.Windows.StartFullScn = [&viewer](std::vector<TPict*>& list, TCvIndexFile* library, TCvGroup* group,
                                           int start) { viewer.StartFullScn(list, library, group, start); };
    // A hidden viewer is not told about the changed tree; the check is made at each call, not when
    // the hook is set.
    album.Windows.ViewerAlbumTreeChanged = [&viewer] {
        if (viewer.isVisible()) {
            viewer.AlbumTreeChanged();
        }
    };
}
