/*
 * Adapts the album view and the main window to the host interfaces through which the library and
 * watch folder dialogs reach the program. One host forwards to the album view, the other to the
 * main window and its prompter. The entry routines at the end create a host for the length of one
 * call, run a dialog routine with it and, for a new library, pass the answers on to
 * CreateAndOpenNewDb.
 */
#include "main/commands/LibraryAdminHosts.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/system/LibShell.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/DbHistory.h"
#include "admin/FormAddLibrary.h"
#include "admin/FormManageDatabases.h"
#include "admin/FormManagePicDirs.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

// ---- The album view's watch folders ------------------------------------------------------------

bool TAlbumViewWatchFolderHost::ShowMessage(const QString& caption, const QString& text, bool error,
                                            bool withCancel) {
    // A question that cannot be asked counts as cancelled, while a plain message returns true even
    // when no callback is set to show it. The view's callbacks take the text before the caption,
    // the reverse of this method, and a question does not pass on the error flag.
    if (withCancel) {
        return FView.AskOkCancel && FView.AskOkCancel(text, caption);
    }
    if (FView.ShowMessage) {
        FView.ShowMessage(text, caption, error);
    }
    return true;
}

std::optional<QString> TAlbumViewWatchFolderHost::SelectFolder(const QString& start) {
    // This host holds just the view, so the prompter comes from the global main window. Without
    // one the result is empty, as if no folder had been chosen.
    return FormMainFrm ? FormMainFrm->Prompter().SelectFolder(start) : std::nullopt;
}

QWidget* TAlbumViewWatchFolderHost::DialogParent() {
    return FormMainFrm;
}

TCvIndexFile* TAlbumViewWatchFolderHost::IndexFile() {
    return FView.IndexFile();
}

TCvDB* TAlbumViewWatchFolderHost::IndexDb() {
    // Null covers three cases: no library, no index database, or a library open read-only.
    // LibraryDb keeps ownership of the pointer returned.
    return LibraryDb && LibraryDb->NdxDb && !LibraryDb->IsReadOnly() ? LibraryDb->NdxDb.get() : nullptr;
}

bool TAlbumViewWatchFolderHost::IsReadOnly() {
    // The view's own callback decides when it is set. Otherwise the whole chain after the colon
    // applies, and a missing library or index database counts as read-only.
    return FView.IsReadOnly ? FView.IsReadOnly() : !LibraryDb || !LibraryDb->NdxDb || LibraryDb->IsReadOnly();
}

QString TAlbumViewWatchFolderHost::LibraryFolder() {
    return LibraryDb ? LibraryDb->DbFolder : QString();
}

// From here to RefreshTreeView each method is a single call into the view; an exception thrown
// there passes through to the dialog.
TPicDir* TAlbumViewWatchFolderHost::AddWatchFolder(const QString& path, bool forThisComputer) {
    return FView.AddWatchFolder(path, forThisComputer);
}

bool TAlbumViewWatchFolderHost::ValidateNewWatchFolder(const QString& path) {
    return FView.ValidateNewWatchFolder(path);
}

void TAlbumViewWatchFolderHost::RemoveWatchDir(const QString& path, bool ask) {
    FView.RemoveWatchDir(path, ask);
}

void TAlbumViewWatchFolderHost::SaveChanges() {
    FView.SaveChanges();
}

void TAlbumViewWatchFolderHost::UserChangedPicDirHosts(const QString& path) {
    FView.UserChangedPicDirHosts(path);
}

void TAlbumViewWatchFolderHost::UserChangedPicDirs() {
    FView.UserChangedPicDirs();
}

void TAlbumViewWatchFolderHost::DropWatchFolderGroup(const QString& path) {
    FView.SetupWatchFolderGroup(path, nullptr, false);
}

void TAlbumViewWatchFolderHost::RefreshTreeView() {
    FView.RefreshTreeView(true);
}

// ---- The main window's libraries ---------------------------------------------------------------

bool TMainFrmLibraryHost::ShowMessage(const QString& caption, const QString& text, bool error,
                                      bool withCancel) {
    return FMainFrm.Prompter().ShowMessage(caption, text, error, withCancel);
}

std::optional<QString> TMainFrmLibraryHost::SelectFolder(const QString& start) {
    return FMainFrm.Prompter().SelectFolder(start);
}

QWidget* TMainFrmLibraryHost::DialogParent() {
    return &FMainFrm;
}

TAmDB* TMainFrmLibraryHost::OpenLibrary() {
    // The main window decides whether a library counts as open; a LibraryDb that is merely set is
    // not enough.
    return FMainFrm.IsLibraryOpen() ? LibraryDb.get() : nullptr;
}

TCvIndexFile* TMainFrmLibraryHost::OpenIndex() {
    auto* view = dynamic_cast<TFormAlbumView*>(FMainFrm.AlbumView());
    // Null when there is no album view or it is of another class, so callers have to test the
    // result.
    return view ? view->IndexFile() : nullptr;
}

void TMainFrmLibraryHost::ChangeDbDir(const QString& folder, const QString& databaseName,
                                      const QString& server, const QString& user, const QString& password,
                                      bool addToHistory, bool sqlServer) {
    // The host interface has a plain flag for the server, which becomes the library kind here:
    // true gives dbkSqlServer, false dbkFolder. SQLite libraries take the separate
    // ChangeSqliteDbDir.
    FMainFrm.ChangeDbDir(folder, databaseName, server, user, password, addToHistory,
                         sqlServer ? dbkSqlServer : dbkFolder);
}

void TMainFrmLibraryHost::ChangeSqliteDbDir(const QString& folder, bool addToHistory) {
    FMainFrm.ChangeSqliteDbDir(folder, addToHistory);
}

void TMainFrmLibraryHost::CreateAndOpenNewDb(const QString& name, const QString& folder,
                                             const QString& fileName, const QString& watchFolder,
                                             bool sqlServer) {
    FMainFrm.CreateAndOpenNewDb(name, folder, fileName, watchFolder, sqlServer ? dbkSqlServer : dbkFolder);
}

bool TMainFrmLibraryHost::OpenOldPicDir(const QString& folder) {
    // The leading colons select the free function at the end of this file. Without them the name
    // would find this one-argument member, and the call would not compile.
    return ::OpenOldPicDir(FMainFrm, folder);
}

// ---- Entry routines ------------------------------------------------------------------------------

void ManagePhotoLibraries(TFormMainFrm& mainFrm) {
    // The host ends with this function, so the dialog routine must not keep a reference to it
    // after returning.
    TMainFrmLibraryHost host(mainFrm);
    ShowManageDatabases(host);
}

bool CreateNewPhotoLibrary(TFormMainFrm& mainFrm) {
    return CvGuard("FormMainFrm.CreateNewPhotoLibrary: ", [&] {
        TMainFrmLibraryHost host(mainFrm);
        TNewLibraryInfo info;
        // info carries suggestions into the dialog and the answers out of it. Name and WatchFolder
        // are filled beforehand; Folder and FileName are left for the dialog to supply.
        info.Name = GetDefaultLibraryName();
        info.WatchFolder = GetMyPicturesFolder();
        // A false result returns before CreateAndOpenNewDb, so giving up in the dialog leaves the
        // current library open.
        if (!GetNewLibraryInfo(host, info, true)) {
            return false;
        }
        mainFrm.CreateAndOpenNewDb(info.Name, info.Folder, info.FileName, info.WatchFolder,
                                   info.SqlServer ? dbkSqlServer : dbkFolder);
        return true;
    });
}

bool OpenOtherPhotoLibrary(TFormMainFrm& mainFrm) {
    TMainFrmLibraryHost host(mainFrm);
    return OpenLibrary(host);
}

void ManageWatchFolders(TFormMainFrm& mainFrm) {
    CvGuard("FormMainFrm.ManageWatchFolders: ", [&] {
        auto* view = dynamic_cast<TFormAlbumView*>(mainFrm.AlbumView());
        // Without an album view there is nothing to edit, and the command ends without a message.
        if (!view) {
            return;
        }
        TAlbumViewWatchFolderHost host(*view);
        EditPicDirs(host, true);
    });
}

// Variant of CreateNewPhotoLibrary for a folder that is already known; the last argument of
// GetNewLibraryInfo is false here instead of true.
bool OpenOldPicDir(TFormMainFrm& mainFrm, const QString& folder) {
    return CvGuard("FormMainFrm.OpenOldPicDir: ", [&] {
        TMainFrmLibraryHost host(mainFrm);
        TNewLibraryInfo info;
        info.Name = GetDefaultLibraryName();
        info.WatchFolder = folder;
        if (!GetNewLibraryInfo(host, info, false)) {
            return false;
        }
        // The caller's folder is passed on, not info.WatchFolder, so the new library watches that
        // folder whatever info holds after the dialog.
        mainFrm.CreateAndOpenNewDb(info.Name, info.Folder, info.FileName, folder,
                                   info.SqlServer ? dbkSqlServer : dbkFolder);
        // Reached only after CreateAndOpenNewDb has returned: a cancelled dialog or an exception
        // leaves the folder unrecorded. The list is loaded before the folder is added to it.
        LoadImported50PDirs();
        AddImported50PDir(folder);
        return true;
    });
}
