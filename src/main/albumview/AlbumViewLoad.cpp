// Loading, saving and closing the library in the album view, the main window's caption, and
// the view's shutdown at program end.
#include "main/albumview/AlbumView.h"

#include "dialogs/properties/ObjectPropPicture.h"
#include "dialogs/viewer/PicFullScn.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/WindowWait.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/LibraryUser.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "dialogs/slideshow/SlideShow.h"
#include "main/albumview/AlbumViewFormerVersions.h"
#include "main/albumview/RestingClock.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString kSavingChanges = QStringLiteral("Saving Changes...");

// Set while a rebuild after a merge saves: its writes run off the window's thread.
bool SaveOffWindowThread = false;

bool DiscMode(const TFormAlbumView& view) {
    return view.IsDiscMode ? view.IsDiscMode() : FormMainFrm && FormMainFrm->Parms.DiscMode;
}

bool PortableDriveMode(const TFormAlbumView& view) {
    return view.IsPortableDriveMode ? view.IsPortableDriveMode()
                                    : FormMainFrm && FormMainFrm->PortableDriveMode;
}

bool LibraryReadOnly() {
    return !LibraryDb || !LibraryDb->NdxDb || LibraryDb->IsReadOnly();
}

// The save at shutdown runs after the main window raised its shutting-down flag, so only a view
// that has shut down (or an application that is closing down) skips it.
bool Terminating(bool shutDown) {
    return shutDown || QCoreApplication::closingDown();
}

// A library without pictures leaves its album changes to the full save.
bool QuietSaveWaits(const TCvIndexFile* index, bool stopping) {
    return index && index->GetModified() && index->GetPictList().Count() >= 1 && !stopping;
}

void WarningBox(const TFormAlbumView& view, const QString& title, const QString& text) {
    view.ShowMessage(text, title, false);
}

void ErrorBox(const TFormAlbumView& view, const QString& title, const QString& text) {
    view.ShowMessage(text, title, true);
}

// The busy cursor and the status text of a shown save, put back however the save ends.
class TBusyIndicator {
public:
    TBusyIndicator(const TFormAlbumView& view, bool shown, const QString& text) : FView(view), FShown(shown) {
        if (!FShown) {
            return;
        }
        QApplication::setOverrideCursor(Qt::BusyCursor);
        if (FView.ShowStatusText) {
            FView.ShowStatusText(text);
        }
    }
    ~TBusyIndicator() {
        if (!FShown) {
            return;
        }
        QApplication::restoreOverrideCursor();
        if (FView.ShowStatusText) {
            FView.ShowStatusText(QString());
        }
    }
    TBusyIndicator(const TBusyIndicator&) = delete;
    TBusyIndicator& operator=(const TBusyIndicator&) = delete;

private:
    const TFormAlbumView& FView;
    bool FShown;
};

// The root folder of a new library: the given folder, else the library's picture folder, else
// the user's pictures folder; created when missing.
QString NewLibraryRoot(const QString& picFolder) {
    QString root = picFolder;
    if (root.isEmpty() && PictureDirectory) {
        root = PictureDirectory->GetPictureDir();
    }
    if (root.isEmpty()) {
        root = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    }
    root = QDir::cleanPath(root);
    if (!root.isEmpty()) {
        root = IncludeTrailingPathDelimiter(root);
    }
    QDir().mkpath(root);
    return root;
}

// The worker's state at shutdown, for the log line of a worker that did not stop in time.
QString WorkerStateText(const TThumbViewThread& worker) {
    const TThumbStatus status = worker.Status();
    switch (status.Kind) {
    case 1:
        return QStringLiteral(" Building thumbnail for: ") + status.File;
    case 3:
        return QStringLiteral("Updating EXIF on: ") + status.File;
    default:
        return QStringLiteral(" (Not sure what thread is doing?): ") + QString::number(status.Kind);
    }
}

} // namespace

// ---- Loading ----------------------------------------------------------------------------------

void TFormAlbumView::LoadAllNdxData(const QString& picFolder) {
    connect(TimerSaveChanges, &QTimer::timeout, this, &TFormAlbumView::TimerSaveChangesTimer,
            Qt::UniqueConnection);
    // Every edit marks the library changed, by many routes; a read-only library saves nothing.
    ArmRestingClockBeforeSleep(TimerSaveChanges, [this] {
        return FInitialized && QuietSaveWaits(FOwnIndexFile.get(), Terminating(FShutDown)) &&
               !LibraryReadOnly();
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FNoWatchFolderForHost = false;
        FOwnIndexFile->CloseIndexFiles();
        if (LibraryDb->NdxIsNew) {
            const QString root = NewLibraryRoot(picFolder);
            bool importOld = true;
            if (!FindOldNdxFile(root).isEmpty()) {
                importOld = AskYesNo(QStringLiteral("We have detected that you are upgrading from a previous "
                                                    "version of Ambrelis.\r\n\r\n") +
                                         "Do you wish to import the albums, captions and other picture data "
                                         "from the previous version?" +
                                         "\r\n\r\n" + "The data will be imported from " + root,
                                     QStringLiteral("Import albums, captions and other picture data?"));
            }
            LoadAndSetupOldPicDir(root, importOld);
            SaveChanges();
        } else {
            LoadExistingLibrary();
        }
        FinishLoading();
        if (LibraryReadOnly() && !DiscMode(*this) && RegSettings && RegSettings->WarnReadOnly &&
            ShowReadOnlyPrompt) {
            ShowReadOnlyPrompt();
        }
        RebuildMainCaption();
        WatchPicDir();
        FOwnIndexFile->CleanupAllFilters();
        FOwnIndexFile->GetAlbums().CheckAndFixAlbumPos();
        ShowSelectionProperties();
        SetupBatchGroups();
        SetupLocationGroups();
    } catch (const std::exception& e) {
        ErrorBox(*this, QStringLiteral("Error"),
                 QStringLiteral("Error opening Picture Directory index files.\r\n") + ExceptionMessage(e));
    }
    QApplication::restoreOverrideCursor();
}

void TFormAlbumView::LoadExistingLibrary() {
    TCvDB& db = *LibraryDb->NdxDb;
    const bool disc = DiscMode(*this);
    // A disc keeps each watch folder in a folder named by its id beside the program.
    FOwnIndexFile->LoadPicDirs(db, disc ? QCoreApplication::applicationDirPath() : QString(), disc);
    FOwnIndexFile->FixupNonLocalPicDirs(db, ComputerName);
    if (!disc && FOwnIndexFile->NoWatchFoldersForHost(ComputerName) &&
        !(AutoAddSimilarPicDirs && AutoAddSimilarPicDirs())) {
        WarningBox(
            *this, QStringLiteral("Warning"),
            QStringLiteral("This photo library does not have any defined watch folders for this PC.\r\n") +
                "In order to use this photo library, you must first specify where to locate your images.");
        FNoWatchFolderForHost = true;
        // The rescan clock opens the watch-folder manager; it may be resting when a library is
        // opened after the start.
        ArmRestingClock(TimerRescan, FInitialized);
    }
    TPicDir* defaultDir = EnsureDefaultPicDir();
    const QString former = LibraryDb->PrevSchemaVersion;
    if (defaultDir && !former.isEmpty() && CompareVersionStrings(former, QStringLiteral("6.0.3.0"), 4) <= 0 &&
        CanWriteTo(&db)) {
        db.ExecSQL("update pictures set picdir_id = " + db.QuotedString(defaultDir->FPicDirId) +
                   " where picdir_id = " + db.QuotedString(QString()));
    }
    LoadLibraryData();
}

void TFormAlbumView::FinishLoading() {
    WorkOutWatchDirAvail();
    if (DiscMode(*this)) {
        FixAudioFilePaths();
    }
    if (!LibraryDb->PrevSchemaVersion.isEmpty()) {
        PerformUpgradeCleanup(LibraryDb->PrevSchemaVersion);
    }
    // A library older than 6.0.5.0 was read as 8-bit text up to here; what this run writes is
    // UTF-8 and must read back as such.
    for (TCvDB* db : {LibraryDb->NdxDb.get(), LibraryDb->GetSettingsDb(), LibraryDb->ThumbsDb.get()}) {
        if (db) {
            db->SetAnsiStrings(false);
        }
    }
    FOwnIndexFile->SetupSystemAlbums(false);
    // Until the shared-library sessions say otherwise, this computer scans the folders it has:
    // unclaimed, their pictures would be left out of the first rescan's known pictures and
    // every file would come back as new.
    FOwnIndexFile->GetPicDirs().ClaimUnclaimedScans();
    UpdateActiveSession();
    try {
        RefreshTreeView(true);
    } catch (const std::exception&) {
        // The tree is built again by the next refresh; the library is loaded.
    }
    CheckForFirstScan();
    RestartAllBackgroundTasks();
    FOwnIndexFile->GetPictList().ResetThumbnails(true, true, true);
    if (FormMainFrm && FormMainFrm->Commands.LibraryCartSwitch) {
        FormMainFrm->Commands.LibraryCartSwitch(true);
    }
    if (ShowStatusText) {
        ShowStatusText(QString());
    }
}

// Reads through a temporary local copy for a library on the network (registry value
// CloneDBForNetworkLibraries, on by default).
static void WithLoadConnection(const std::function<void(TCvDB& db)>& load) {
    TCvDB& db = *LibraryDb->NdxDb;
    const bool clone =
        db.IsNetworkDatabase() && ReadRegistryBool(HKEY_CURRENT_USER, GetAppRegistryKey(),
                                                   QStringLiteral("CloneDBForNetworkLibraries"), true);
    if (!clone) {
        load(db);
        return;
    }
    std::unique_ptr<TCvDB> copy = db.CreateTempCopy();
    load(copy ? *copy : db);
}

void TFormAlbumView::LoadLibraryData() {
    CvGuard("FormAlbumView.LoadLibraryData: ", [&] {
        WithLoadConnection([&](TCvDB& db) {
            const TPicDirs& dirs = FOwnIndexFile->GetPicDirs();
            FOwnIndexFile->LoadAllFromDb(db, dirs.PicDirIdsAsWhereClause(true));
            FOwnIndexFile->LoadOfflinePictList(db, dirs.PicDirIdsAsWhereClause(false));
        });
    });
}

void TFormAlbumView::ReloadLibraryData(bool albums, bool pictures, bool savedLocations,
                                       bool offlinePictures) {
    CvGuard("FormAlbumView.ReloadLibraryData: ", [&] {
        if (savedLocations && ReloadSavedLocations) {
            ReloadSavedLocations();
        }
        WithLoadConnection([&](TCvDB& db) {
            const TPicDirs& dirs = FOwnIndexFile->GetPicDirs();
            if (albums || pictures) {
                FOwnIndexFile->ReloadAllFromDb(db, albums, dirs.PicDirIdsAsWhereClause(true), pictures);
            }
            if (offlinePictures) {
                FOwnIndexFile->LoadOfflinePictList(db, dirs.PicDirIdsAsWhereClause(false));
            }
        });
    });
}

TPicDir* TFormAlbumView::EnsureDefaultPicDir() {
    try {
        TPicDirs& dirs = FOwnIndexFile->GetPicDirs();
        for (const auto& existing : dirs.FDirList) {
            if (existing->FPath.isEmpty() && !existing->IsDeleted()) {
                return dirs.LocatePicDirById(existing->FPicDirId, ComputerName);
            }
        }
        TPicDir* dir = dirs.AddPicDir(QString(), ComputerName);
        dir->AssignId();
        dir->FPath.clear();
        dir->FAutoScan = false;
        dir->FOnline = false;
        if (!DiscMode(*this) && CanWriteTo(LibraryDb->NdxDb.get())) {
            dir->AddToDb(*LibraryDb->NdxDb);
            SaveChanges();
        }
        return dir;
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral(" Error in FormAlbumView.EnsureDefaultPicDir: ") + ExceptionMessage(e));
        return nullptr;
    }
}

void TFormAlbumView::CheckForFirstScan() {
    if (!FFirstScanStarted) {
        FFirstScanStarted = true;
        RescanPictureDir();
    }
}

// ---- Saving -----------------------------------------------------------------------------------------

void TFormAlbumView::SaveChanges() {
    if (!FOwnIndexFile || !FOwnIndexFile->GetModified() || Terminating(FShutDown) ||
        FWritingOffWindowThread) {
        return;
    }
    CvGuard(" Error in FormAlbumView.SaveChanges: ", [&] {
        FSuspendRefresh = true;
        StopAllBackgroundTasks();
        try {
            SaveChangesToDb(true);
        } catch (...) {
            RestartAllBackgroundTasks();
            FSuspendRefresh = false;
            throw;
        }
        RestartAllBackgroundTasks();
        FSuspendRefresh = false;
        AddParseWorkToBackgroundList(false, QString());
    });
}

void TFormAlbumView::SAveChangesQuietly() {
    if (!QuietSaveWaits(FOwnIndexFile.get(), Terminating(FShutDown))) {
        return;
    }
    const QScopedValueRollback later(FCommitLater, true);
    CvGuard(" Error in FormAlbumView.SAveChangesQuietly: ", [&] { SaveChangesToDb(false); });
}

void TFormAlbumView::TimerSaveChangesTimer() {
    if (MergeApplying) {
        return;
    }
    try {
        SAveChangesQuietly();
    } catch (const std::exception& e) {
        AddToLog(ExceptionMessage(e));
    }
}

void TFormAlbumView::SaveChangesToDb(bool shown) {
    if (FWritingOffWindowThread) {
        return;
    }
    FNumGenerated = 0;
    // The last quiet save's commits end first: one that failed turns the library read-only
    // before this save writes anything after it.
    if (LibraryDb) {
        for (TCvDB* db : {LibraryDb->NdxDb.get(), LibraryDb->ThumbsDb.get()}) {
            if (db) {
                db->Settle();
            }
        }
    }
    if (LibraryReadOnly() || FShutDown) {
        return;
    }
    CvGuard(" Error in FormAlbumView.SaveChangesToDb: ", [&] {
        const TBusyIndicator busy(*this, shown, kSavingChanges);
        try {
            WriteChanges(SaveOffWindowThread);
        } catch (const std::exception& e) {
            ReportFailedSave(e);
        }
    });
}

// Every record is read and booked as saved here, on the window thread, where the records are
// edited. A merge's write takes as long as the disk makes it: its picture rows, the bulk of it, are
// then taken as statements with their values, the rest is staged in open transactions, and a
// worker runs those statements and the commits. It touches no record while the window thread
// keeps handling events; a record edited meanwhile gets its marks again and the next save writes
// it.
void TFormAlbumView::WriteChanges(bool offWindowThread) {
    TCvDB& ndx = *LibraryDb->NdxDb;
    TCvDB& thumbs = *LibraryDb->ThumbsDb;
    FOwnIndexFile->CleanupOfflinePictList(ndx);
    TTakenRows pictureRows;
    TPictRowWrite takeRow;
    const bool commitLater = FCommitLater && !offWindowThread;
    if (offWindowThread || commitLater) {
        ndx.StartTransaction();
        thumbs.StartTransaction();
    }
    if (offWindowThread) {
        takeRow = [&](const QString& sql, QBuffer& metadata) {
            pictureRows.emplace_back(sql, metadata.data());
        };
    }
    try {
        FOwnIndexFile->SaveChangesToDb(ndx, takeRow);
        FOwnIndexFile->SaveThumbnailsToDb(thumbs);
        // Everything is written: the next tick has nothing to do until the next change.
        FOwnIndexFile->ClearAllSaveInfo();
        if (offWindowThread) {
            FinishOffWindowThread(ndx, thumbs, pictureRows);
        } else if (commitLater) {
            CommitLater(ndx, thumbs);
        }
    } catch (...) {
        if (offWindowThread || commitLater) {
            // What was taken is gone with the rollback: the library turns read-only, and its
            // mark says that edits are unsaved.
            for (TCvDB* db : {&ndx, &thumbs}) {
                try {
                    db->Rollback();
                } catch (...) {
                    // The failure that made us roll back is the one to report.
                }
            }
            FOwnIndexFile->FSaveFailed = true;
            FOwnIndexFile->SetModified(true);
        }
        throw;
    }
}

// A quiet save comes with every change of the selection, often during an import that keeps the
// disk busy: its commits, which wait for the disk, end on threads of their own while the window
// goes on. The connection's next use waits for them. One that fails turns the library read-only
// as a failed save does; the records it held are booked as saved, so the index is marked changed
// and the changes stay in memory.
void TFormAlbumView::CommitLater(TCvDB& ndx, TCvDB& thumbs) {
    const auto failed = [view = QPointer<TFormAlbumView>(this)](const QString& error) {
        if (view) {
            view->LateCommitFailed(error);
        }
    };
    ndx.CommitLater(failed);
    thumbs.CommitLater(failed);
}

void TFormAlbumView::LateCommitFailed(const QString& error) {
    if (FOwnIndexFile) {
        FOwnIndexFile->FSaveFailed = true;
        FOwnIndexFile->SetModified(true);
    }
    if (LibraryDb) {
        LibraryDb->SetReadOnly(true);
    }
    // Heard inside whatever used the connection next: the report (a message box) waits for the
    // event loop.
    QTimer::singleShot(0, this, [this, error] { ReportFailedSave(ECvPlainError(error)); });
}

// The workers' results wait until the write ended: they change the pictures, and a scan's end
// saves again, which would use the library's connections from two threads at once. A tick of
// the save timer meanwhile finds the save in progress and leaves it alone.
void TFormAlbumView::FinishOffWindowThread(TCvDB& ndx, TCvDB& thumbs, TTakenRows& pictureRows) {
    std::vector<TWorkerThread*> held;
    for (TWorkerThread* worker :
         {static_cast<TWorkerThread*>(FThumbThread), static_cast<TWorkerThread*>(FImageCrcThread)}) {
        if (worker) {
            worker->HoldCalls();
            held.push_back(worker);
        }
    }
    const auto release = qScopeGuard([&] {
        for (TWorkerThread* worker : held) {
            worker->ReleaseCalls();
        }
    });
    {
        const QScopedValueRollback writing(FWritingOffWindowThread, true);
        RunOffWindowThread([&] {
            if (HoldSaveOffWindowThread) {
                HoldSaveOffWindowThread();
            }
            for (auto& [sql, bytes] : pictureRows) {
                QBuffer metadata(&bytes);
                ndx.ExecSQL(sql, metadata);
            }
            ndx.Commit();
            thumbs.Commit();
        });
    }
    if (!FDeferredReloadKinds.isEmpty()) {
        // A reload of other computers' changes waited for this write. The session timer runs it
        // (it lets the panes apply their edits first) once the save that called this returned.
        QTimer::singleShot(0, this, [this] {
            if (FormMainFrm) {
                FormMainFrm->TimerUpdateActiveSessionsTimer();
            } else {
                ReloadDbChanges();
            }
        });
    }
}

bool TFormAlbumView::SaveBeforeReload() {
    if (FWritingOffWindowThread) {
        return false;
    }
    SaveChanges();
    // A read-only library keeps its edits in memory only: nothing can be written first.
    return !FOwnIndexFile->GetModified() || LibraryReadOnly();
}

void TFormAlbumView::DeferReload(const QStringList& kinds) {
    for (const QString& kind : kinds) {
        if (!FDeferredReloadKinds.contains(kind)) {
            FDeferredReloadKinds << kind;
        }
    }
}

// A failed save is logged every time; it is reported once, and the library stays read-only
// for the rest of the run, so that later saves neither fail again nor write half a library. The
// changes stay in memory; the caption shows that the library is read-only.
void TFormAlbumView::ReportFailedSave(const std::exception& e) {
    const QString text = "Unable to save changes to database!\r\n(" + LibraryDb->GetNdxFilename() + ")";
    AddToLogFile(text + "\r\n" + ExceptionMessage(e), true);
    LibraryDb->SetReadOnly(true);
    if (!FSaveFailureReported && !PortableDriveMode(*this)) {
        FSaveFailureReported = true;
        if (ReportSaveFailure) {
            ReportSaveFailure(text);
        } else if (FormMainFrm) {
            FormMainFrm->DispDiskWriteNdxError(text);
        }
    }
    RebuildMainCaption();
}

// Changes that a read-only library cannot take are named in the log rather than dropped unseen.
void TFormAlbumView::LogUnsavedChanges(const QString& when) {
    if (FOwnIndexFile && FOwnIndexFile->GetModified() && LibraryReadOnly() && FOwnIndexFile->FSaveFailed) {
        AddToLog(when + ": changes not saved, the library is read-only since a save failed.");
    }
}

// ---- Closing -----------------------------------------------------------------------------------------

void TFormAlbumView::CloseDatabase() {
    const bool wasRebuilding = FTreeRebuilding;
    FTreeRebuilding = true;
    try {
        CvGuard(" Error in FormAlbumView.CloseDatabase: ", [&] {
            if (FormMainFrm && FormMainFrm->Commands.LibraryCartSwitch) {
                FormMainFrm->Commands.LibraryCartSwitch(false);
            }
            if (LibraryDb && LibraryDb->NdxDb) {
                StopWatchPicDir();
                StopAllBackgroundTasks();
                if (FThumbThread) {
                    // Scans of this library must not come back into the next one.
                    FThumbThread->DiscardScans();
                }
                if (!LibraryReadOnly()) {
                    SaveChangesToDb(true);
                }
                LogUnsavedChanges(QStringLiteral("CloseDatabase"));
            }
            FTreeModel->clear();
            FOwnIndexFile->CloseIndexFiles();
            if (FormMainFrm) {
                FormMainFrm->SetActivePropertyForm(FormMainFrm->FormNoObjectProp);
            }
            FOwnIndexFile->Clear();
            RebuildMainCaption();
        });
    } catch (...) {
        FTreeRebuilding = wasRebuilding;
        throw;
    }
    FTreeRebuilding = wasRebuilding;
}

// ---- Caption ---------------------------------------------------------------------------------------

QString TFormAlbumView::BuildMainCaption() const {
    if (DiscMode(*this)) {
        const QString disc = FormMainFrm ? FormMainFrm->ArchiveCDName : QString();
        return disc.isEmpty() ? GetDiscFeatureName() + " (" + QCoreApplication::applicationDirPath() + ")"
                              : "Archive CD (" + disc + ")";
    }
    if (!LibraryDb) {
        return QStringLiteral("Ambrelis");
    }
    if (PortableDriveMode(*this)) {
        return "Ambrelis U3: " + LibraryDb->GetNdxFilename();
    }
    QString location = LibraryDb->DbType == dbADO ? LibraryDb->ServerName + "-" + LibraryDb->DatabaseName
                                                  : LibraryDb->DbFolder;
    if (location.size() > 1 && location.endsWith(u'/')) {
        location.chop(1);
    }
    if (FOwnIndexFile && !FOwnIndexFile->GetUser().EMailAddress.isEmpty()) {
        location += " (" + FOwnIndexFile->GetUser().EMailAddress + ")";
    }
    QString caption = "Ambrelis:   " + location;
    if (LibraryReadOnly()) {
        caption += QStringLiteral("(Read-Only)");
    }
    return caption;
}

void TFormAlbumView::RebuildMainCaption() {
    CvGuard("FormAlbumView.RebuildMainCaption: ", [&] {
        MainCaption = BuildMainCaption();
        if (SetMainCaption) {
            SetMainCaption(MainCaption);
        } else if (FormMainFrm) {
            FormMainFrm->setWindowTitle(MainCaption);
        }
    });
}

// ---- Keeping the index and the view in step --------------------------------------------------------

void TFormAlbumView::RebuildAfterMerge() {
    CvGuard("FormAlbumView.RebuildAfterMerge: ", [&] {
        RefreshTreeView(true);
        FOwnIndexFile->FixAllPicDirIds();
        FOwnIndexFile->GetAlbums().CheckAndFixAlbumPos();
        // A merge changes much of the library, and writing it takes as long as the disk makes
        // it: under the modal window that merged, its rows are written off the window's thread,
        // which keeps painting (WriteChanges). The periodic save and the reload of other
        // computers' changes wait for it.
        const QScopedValueRollback offThread(SaveOffWindowThread,
                                             QApplication::activeModalWidget() != nullptr);
        const QScopedValueRollback applying(MergeApplying, true);
        SaveChanges();
    });
}

void TFormAlbumView::ResetModTimestamps(bool now) {
    CvGuard("FormAlbumView.ResetModTimestamps: ", [&] {
        const TDateTime stamp = now ? NowUtc() : 0;
        TCvAlbums& albums = FOwnIndexFile->GetAlbums();
        albums.UpdateModDt();
        for (const auto& pict : FOwnIndexFile->GetPictList().Picts()) {
            pict->Data.mod_dt = stamp;
            pict->SetModified(true);
        }
        for (int i = 0; i < albums.GetCount(); ++i) {
            TCvAlbum* album = albums.GetAlbum(i);
            album->mod_dt = stamp;
            std::vector<TCvGroup*> groups;
            album->GenerateGroupList(groups);
            for (TCvGroup* group : groups) {
                group->ModDt = stamp;
            }
            album->UserChangedAlbum();
        }
        albums.ModDt = stamp;
    });
}

TPictureBatch* TFormAlbumView::AddNewImportBatch(const QString& name, const QString& source) {
    return CvGuard("FormAlbumView.AddNewImportBatch: ", [&] {
        TPictureBatch* batch = FOwnIndexFile->AddNewBatch(*LibraryDb->NdxDb, name, source, NowLocal());
        SetupBatchGroups();
        return batch;
    });
}

TPict* TFormAlbumView::LocateExistingPic(const TPict& pict) {
    try {
        if (TPict* found = FOwnIndexFile->LocatePicByCRC(pict.GetCrc(), true, pict.Data.filesize, true)) {
            return found;
        }
        TPict* byName = FOwnIndexFile->GetPictList().LocatePicByOrigFilename(pict.FileName());
        if (byName && !byName->Data.deleted && byName->precrc == pict.GetCrc()) {
            return byName;
        }
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral(" Error in FormAlbumView.LocateExistingPic: ") + ExceptionMessage(e));
    }
    return nullptr;
}

void TFormAlbumView::DeletePic(const QString& fileName) {
    CvGuard(" Error in FormAlbumView.DeletePic: ", [&] {
        if (OtherViewsPicWasDeleted) {
            OtherViewsPicWasDeleted(fileName);
        }
        PicWasDeleted(fileName);
        ClearAllSelectedLists();
        TPictList& pictures = FOwnIndexFile->GetPictList();
        if (TPict* pict = pictures.LocatePicByName(fileName)) {
            const TGUID id = pict->Data.picture_id;
            pictures.RemovePicFromList(pict);
            FOwnIndexFile->AddDeletedObject(QStringLiteral("P"), id, LibraryDb->NdxDb.get(), fileName);
        }
    });
}

// ---- Shutdown ----------------------------------------------------------------------------------------

void TFormAlbumView::Shutdown() {
    try {
        TFormBaseView::Shutdown();
        // The players go before the media back end does: the picture pane's, the viewer's and the
        // slide show's.
        if (FormMainFrm && FormMainFrm->FormObjectPropPicture) {
            FormMainFrm->FormObjectPropPicture->FreeVideoPreview();
        }
        if (FormPicFullScn) {
            FormPicFullScn->FreeVideoPlayer();
        }
        if (FormSlideShow) {
            FormSlideShow->FreeVideoPlayer();
        }
        TimerRescan->stop();
        TimerPurgeThumbnails->stop();
        TimerSaveChanges->stop();
        StopWatchPicDir();
        SaveChanges();
        LogUnsavedChanges(QStringLiteral("Shutdown"));
        StopAllBackgroundTasks();
        if (FImageCrcThread) {
            FImageCrcThread->Terminate();
        }
        // The worker finishes the item in hand (a metadata write must not be cut off); only
        // the video thumbnail program it runs is ended at once.
        if (FThumbThread && !FThumbThread->TerminateAndWait(WorkerStopWaitMs)) {
            AddToLogFile("Warning: AlbumView.Background did not stop in time; it finishes its current item." +
                             WorkerStateText(*FThumbThread),
                         true);
        }
        if (RemoveActiveSession) {
            RemoveActiveSession();
        }
        FShutDown = true;
    } catch (const std::exception& e) {
        FShutDown = true;
        AddToLogFile(ExceptionMessage(e), true);
        ErrorBox(*this, QStringLiteral("Error"), "Error shutting down! \r\n" + ExceptionMessage(e));
    }
}
