/*
 * Fills the main window's backup hooks and upkeep commands with lambdas that look up the open
 * library at the moment they run. Small host classes pass the requests of the maintenance,
 * duplicates and share windows on to the album view and the main window; each host is a local of
 * one command and is gone when that command returns. The backup commands share one TBackups
 * object, which PrepareBackups points at the open library before each use. Restoring a backup also
 * closes the library and connects it again around the restore.
 */
#include "main/commands/UpkeepCommands.h"

#include "Library/Utils/db/AmDB.h"
#include "admin/AmPrefs.h"
#include "admin/Backups.h"
#include "admin/FormBackups.h"
#include "admin/FormDuplicates.h"
#include "admin/FormIndexMaint.h"
#include "admin/FormManagePicDirs.h"
#include "admin/FormShareOrMoveDb.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/commands/LibraryAdminHosts.h"
#include "main/frame/FormMainFrm.h"

#include <QDir>

namespace {
// Points the backups at the open library and takes its settings; false for none. A SQL Server
// library is backed up from the album view's library in memory into the folder it was opened
// with.
bool PrepareBackups(TBackups& backups, TFormMainFrm& frm) {
    if (!LibraryDb || !LibraryDb->NdxDb) {
        return false;
    }
    // The TBackups object outlives a single command, so pointers left from a SQL Server library
    // are cleared before a folder library could be taken for one.
    backups.SqlServerDb = nullptr;
    backups.SqlServerIndex = nullptr;
    if (LibraryDb->DbType == dbADO) {
        TMainFrmLibraryHost host(frm);
        backups.SqlServerIndex = host.OpenIndex();
        // SqlServerDb is set only once both the index in memory and the folder are known, so a
        // refused call leaves it null.
        if (!backups.SqlServerIndex || LibraryDb->DbFolder.isEmpty()) {
            return false;
        }
        backups.SqlServerDb = LibraryDb.get();
        backups.NdxFile.clear();
    } else {
        backups.NdxFile = LibraryDb->GetNdxFilename();
    }
    // Both kinds of library use the same place below their folder: a DbFolder of /home/me/pics
    // gives /home/me/pics/NdxBackups.
    backups.BackupDir = QDir(LibraryDb->DbFolder).filePath(QStringLiteral("NdxBackups"));
    backups.LoadFromPrefs();
    return true;
}

// The album view's share of the maintenance tasks.
class TAlbumViewMaintHost : public TIndexMaintHost {
public:
    TAlbumViewMaintHost(TFormMainFrm& frm, TFormAlbumView& view) : FFrm(frm), FView(view) {}
    TCvIndexFile& Index() override { return *FView.IndexFile(); }
    // Read from the global LibraryDb on each call, so the answer is null while no library is open
    // and is not a pointer kept from an earlier one.
    TCvDB* NdxDb() override { return LibraryDb ? LibraryDb->NdxDb.get() : nullptr; }
    TCvDB* ThumbsDb() override { return LibraryDb ? LibraryDb->ThumbsDb.get() : nullptr; }
    void RetryErrors() override {
        FView.RescanPictureDir();
        FView.ReparseBadPics();
        FView.AddParseWorkToBackgroundList(false, QString());
    }
    void ResetModTimestamps(bool pcIsMaster) override { FView.ResetModTimestamps(pcIsMaster); }
    void RebuildAllThumbnails() override { FView.RebuildAllThumbnails(); }
    bool UpdateAutoKeywords() override {
        return FView.PerformAutoKeywordUpdate(*FView.IndexFile(), QString());
    }
    void AfterRun() override {
        FView.SaveChanges();
        FView.ClearAllSelectedLists();
        // A current view that is not a TFormBaseView has no selection cleared here, but it is
        // still refreshed below. When the current view is the album view itself, its lists are
        // simply cleared a second time.
        if (auto* current = dynamic_cast<TFormBaseView*>(FFrm.GetCurrentBaseView())) {
            current->ClearAllSelectedLists();
        }
        FView.SetupBatchGroups();
        if (TMainFrameView* current = FFrm.GetCurrentBaseView()) {
            current->RefreshDisplayedPics();
        }
    }

private:
    TFormMainFrm& FFrm;
    TFormAlbumView& FView;
};

// The album view's share of merging duplicates; boxes through the main window's prompter.
class TAlbumViewDupHost : public TDuplicatesHost {
public:
    TAlbumViewDupHost(TFormMainFrm& frm, TFormAlbumView& view) : FBoxes(frm), FView(view) {}
    bool ShowMessage(const QString& caption, const QString& text, bool error, bool withCancel) override {
        return FBoxes.ShowMessage(caption, text, error, withCancel);
    }
    // This host opens no folder dialog; the answer is the same as for no choice.
    std::optional<QString> SelectFolder(const QString&) override { return std::nullopt; }
    TCvIndexFile& Index() override { return *FView.IndexFile(); }
    void StopBackground() override { FView.StopAllBackgroundTasks(); }
    // The counterpart of StopBackground: the tasks run again first, then parse work is queued for
    // them, and the save comes last.
    void RestartBackgroundAndSave() override {
        FView.RestartAllBackgroundTasks();
        FView.AddParseWorkToBackgroundList(false, QString());
        FView.SaveChanges();
    }
    void DeletePic(const QString& fileName) override { FView.DeletePic(fileName); }
    // Without loaded preferences the answer is false, so the recycle bin is not skipped.
    bool SkipRecycleBin() override { return AmPrefs && AmPrefs->SkipRecycleBin; }

private:
    TMainFrmLibraryHost FBoxes;
    TFormAlbumView& FView;
};

// The main window's library switching, with the album view's background work and watch folders.
class TMainFrmShareHost : public TShareHost {
public:
    explicit TMainFrmShareHost(TFormMainFrm& frm) : FFrm(frm), FLibrary(frm) {}
    bool ShowMessage(const QString& caption, const QString& text, bool error, bool withCancel) override {
        return FLibrary.ShowMessage(caption, text, error, withCancel);
    }
    std::optional<QString> SelectFolder(const QString& start) override {
        return FLibrary.SelectFolder(start);
    }
    QWidget* DialogParent() override { return &FFrm; }
    TAmDB* OpenLibrary() override { return FLibrary.OpenLibrary(); }
    TCvIndexFile* OpenIndex() override { return FLibrary.OpenIndex(); }
    void ChangeDbDir(const QString& folder, const QString& databaseName, const QString& server,
                     const QString& user, const QString& password, bool addToHistory,
                     bool sqlServer) override {
        FLibrary.ChangeDbDir(folder, databaseName, server, user, password, addToHistory, sqlServer);
    }
    void ChangeSqliteDbDir(const QString& folder, bool addToHistory) override {
        FLibrary.ChangeSqliteDbDir(folder, addToHistory);
    }
    void CreateAndOpenNewDb(const QString& name, const QString& folder, const QString& fileName,
                            const QString& watchFolder, bool sqlServer) override {
        FLibrary.CreateAndOpenNewDb(name, folder, fileName, watchFolder, sqlServer);
    }
    bool OpenOldPicDir(const QString& folder) override { return FLibrary.OpenOldPicDir(folder); }
    // The background tasks are stopped before the save, so that they are not at work on the
    // library while its changes are written. RestartBackground is the other half of the pair.
    void StopAndSave() override {
        if (TFormAlbumView* view = View()) {
            view->StopAllBackgroundTasks();
            view->SaveChanges();
        }
    }
    void RestartBackground() override {
        if (TFormAlbumView* view = View()) {
            view->RestartAllBackgroundTasks();
        }
    }
    // False means either that there is no album view or that EditPicDirs returned false; the view
    // hears of changed folders only after an edit that returned true.
    bool ManageWatchFolders() override {
        TFormAlbumView* view = View();
        if (!view) {
            return false;
        }
        TAlbumViewWatchFolderHost host(*view);
        if (!EditPicDirs(host, false)) {
            return false;
        }
        view->UserChangedPicDirs();
        return true;
    }

private:
    // Looked up on each call instead of being kept, because this host stays in use while the
    // library is switched. Null when the main window has no view of this type, which the callers
    // check.
    TFormAlbumView* View() const { return dynamic_cast<TFormAlbumView*>(FFrm.AlbumView()); }
    TFormMainFrm& FFrm;
    TMainFrmLibraryHost FLibrary;
};
} // namespace

// Made at the first call and kept until the program ends, so its state carries over from one
// command to the next; callers run PrepareBackups on it first.
TBackups& ProgramBackups() {
    static TBackups backups;
    return backups;
}

// The lambdas hold frm by reference and are stored in frm and its Commands, so they must not be
// copied to a place that outlives the window.
void LinkUpkeepCommands(TFormMainFrm& frm) {
    frm.BackupIsDue = [&frm] {
        // The order matters: the check for a due backup has to see the library that is open now,
        // and without one the answer is false before the check is made.
        return PrepareBackups(ProgramBackups(), frm) && ProgramBackups().GetIsBackupNeeded();
    };
    frm.BackupLibrary = [&frm] {
        if (PrepareBackups(ProgramBackups(), frm)) {
            ProgramBackups().BackupCurNdx();
        }
    };
    TMainCommandHooks& commands = frm.Commands;
    commands.ShowBackupHistory = [&frm] {
        if (!PrepareBackups(ProgramBackups(), frm)) {
            // An empty string stands for nothing chosen, here because there is no library to show
            // backups for.
            return QString();
        }
        TMainFrmLibraryHost host(frm);
        return ShowBackupHistory(ProgramBackups(), host, &frm);
    };
    commands.ShowIndexMaint = [&frm] {
        if (auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView())) {
            TAlbumViewMaintHost host(frm, *view);
            ShowIndexMaint(host, &frm);
        }
    };
    commands.ShowDuplicates = [&frm] {
        if (auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView())) {
            TAlbumViewDupHost host(frm, *view);
            ShowDuplicates(host, &frm);
        }
    };
    commands.PromptForShareAction = [&frm] {
        TMainFrmShareHost host(frm);
        PromptForShareAction(host, &frm);
    };
    // The album view lets go of the library as the restore asks: a folder library's before its
    // index file is replaced (with the databases closed), a SQL Server library's only after the
    // copy kept of it was written from memory. The library is connected again whether the
    // restore worked or not: a restore that stopped leaves it as it was.
    commands.RestoreBackupFile = [&frm](const QString& file) {
        if (!PrepareBackups(ProgramBackups(), frm)) {
            return;
        }
        const auto closeLibrary = [&frm] {
            if (auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView())) {
                view->CloseDatabase();
            }
        };
        TBackups& backups = ProgramBackups();
        // Read once before anything is closed, so that the start, the failure path and the end all
        // treat the library as the same kind.
        const bool sqlServer = backups.IsSqlServer();
        try {
            if (!sqlServer) {
                closeLibrary();
                frm.CloseDatabase();
            }
            backups.RestoreBackupFile(file, closeLibrary);
        } catch (...) {
            // A folder library was closed through the main window inside the try; a SQL Server one
            // is still connected there and is closed now, before connecting again. The exception
            // travels on to the caller only after the reconnect, so the user is not left without a
            // library.
            if (sqlServer) {
                frm.CloseDatabase();
            }
            frm.ConnectAndSetupDatabase();
            throw;
        }
        if (sqlServer) {
            frm.CloseDatabase();
        }
        frm.ConnectAndSetupDatabase();
    };
}
