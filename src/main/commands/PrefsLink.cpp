// The preferences dialog's and the external tools' links to the main window.
#include "main/commands/PrefsLink.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/pict/Pict.h"
#include "admin/AmPrefs.h"
#include "admin/FormPrefs.h"
#include "admin/PictureTool.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"

namespace {
// Null when the main window has no album view or the view is of another class, so each caller
// checks before use.
TFormAlbumView* AlbumViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormAlbumView*>(frm.AlbumView());
}
} // namespace

// The hooks keep a reference to the main window and look up the view and the library at each call.
// They can thus be set before a library is open and stay valid when another one is opened, but the
// window must outlive them.
void LinkPrefsAndTools(TFormMainFrm& frm) {
    TPrefsHost host;
    host.Library = [&frm]() -> TCvIndexFile* {
        TFormAlbumView* view = AlbumViewOf(frm);
        return view ? view->IndexFile() : nullptr;
    };
    host.SettingsDb = []() -> TCvDB* { return LibraryDb ? LibraryDb->GetSettingsDb() : nullptr; };
    host.ApplyScheme = [&frm](int scheme) {
        frm.SetupScheme(scheme);
        // The new scheme is set first, so that the redrawn pictures pick it up.
        if (TMainFrameView* view = frm.GetCurrentBaseView()) {
            view->RefreshDisplayedPics();
        }
    };
    host.RebuildAllThumbnails = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->RebuildAllThumbnails();
        }
    };
    host.QueueMetadataUpdate = [&frm](TPict* pict) {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->AddPictureToExifUpdateList(pict);
        }
    };
    SetPrefsHost(std::move(host));
    frm.Commands.DisplayPrefs = [&frm](const QString& startPage) {
        const bool ok = DisplayEditPrefs(startPage, &frm);
        // The tool list can be edited in the dialog, so the menu entries are rebuilt from it after
        // OK. After a cancel they stay as they were.
        if (ok) {
            ToolsToMenuEntries(frm);
        }
        return ok;
    };
    // This hook only runs the tool. The backup before it is made in RunToolOnFiles, so code
    // calling the hook directly gets none.
    frm.RunTool = [&frm](int toolIndex, const QStringList& files) {
        RunPictureToolOnFiles(toolIndex, files, frm.Prompter());
    };
    frm.SelectedFiles = [&frm] { return SelectedToolFiles(frm); };
}

void LoadToolsForOpenLibrary(TFormMainFrm& frm) {
    if (LibraryDb && LibraryDb->GetSettingsDb()) {
        // The flag that tells a new library depends on its type: dbADO libraries carry it on the
        // index database, the others on the settings database.
        const bool isNew = LibraryDb->DbType == dbADO ? LibraryDb->NdxIsNew : LibraryDb->SettingsIsNew;
        // The second argument is true only for a new library that can be written. A new but
        // read-only one gives false.
        LoadToolsForLibrary(LibraryDb->GetSettingsDb(), isNew && !LibraryDb->IsReadOnly());
    } else {
        // Without a settings database the previous library's tools must not stay on offer; the
        // rebuild below then empties the menu too.
        ProgramTools().Clear();
    }
    ToolsToMenuEntries(frm);
}

// Entries are added in list order with none skipped, so entry 2 of frm.Tools is tool 2 of the
// program's list. RunToolOnFiles relies on this: it checks its index against the entries and
// passes the same number on to the tool list.
void ToolsToMenuEntries(TFormMainFrm& frm) {
    frm.Tools.clear();
    const TPictureTools& tools = ProgramTools();
    for (int i = 0; i < tools.GetCount(); ++i) {
        const TPictureTool* tool = tools.GetTool(i);
        frm.Tools.push_back({tool->Name, tool->Shortcut, tool->AutoBackup});
    }
}

QStringList SelectedToolFiles(TFormMainFrm& frm) {
    QStringList files;
    // While the viewer shows, the tools work on its picture, not on the grid's selection.
    if (frm.Commands.ViewerVisible && frm.Commands.ViewerVisible() && frm.Commands.ViewerCurrentPic) {
        // If the viewer shows but has no current picture, the code falls through to the selection
        // of the current view.
        if (const TPict* pict = frm.Commands.ViewerCurrentPic()) {
            return {pict->FileName()};
        }
    }
    // A current view that is not a TFormBaseView has no selection to offer, which gives an empty
    // list.
    auto* view = dynamic_cast<TFormBaseView*>(frm.GetCurrentBaseView());
    const std::vector<TPict*>* selected = view ? view->GetSelectedList() : nullptr;
    if (selected) {
        for (const TPict* pict : *selected) {
            files << pict->FileName();
        }
    }
    return files;
}

void RunToolOnFiles(TFormMainFrm& frm, int toolIndex, const QStringList& files) {
    if (toolIndex < 0 || toolIndex >= int(frm.Tools.size())) {
        return;
    }
    // Backups come before the run, since the tool may overwrite the files. Without an album view
    // the tool runs with no backup.
    if (frm.Tools[std::size_t(toolIndex)].BackupFirst) {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            for (const QString& file : files) {
                view->SavePicBackup(file);
            }
        }
    }
    if (frm.RunTool) {
        frm.RunTool(toolIndex, files);
    }
}

bool RunExternalEditor(TFormMainFrm& frm, const QStringList& files) {
    // -1 stands for no editor chosen. The lookup then has to yield null, which sends the caller to
    // the built-in editor.
    const int index = AmPrefs ? AmPrefs->ExternalEditor : -1;
    const TPictureTool* tool = ProgramTools().GetTool(index);
    if (!tool) {
        return false;
    }
    try {
        if (tool->AutoBackup) {
            if (TFormAlbumView* view = AlbumViewOf(frm)) {
                for (const QString& file : files) {
                    view->SavePicBackup(file);
                }
            }
        }
        RunPictureToolOnFiles(index, files, frm.Prompter());
    } catch (const std::exception& e) {
        // An error is logged and the result is still true: an external editor was chosen, so the
        // built-in one must not open as well.
        AddToLog(" Error in FormMainFrm.OnToolClick: " + ExceptionMessage(e));
    }
    return true;
}
