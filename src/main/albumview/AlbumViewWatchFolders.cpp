// The album view's watch folders: noticing changes and asking the worker to rescan, taking the
// scan results and the folders' online checks, adding, checking, moving and removing watch
// folders, the "Watch Folders" branch of the tree and its folder nodes.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "admin/FormEditPicDir.h"
#include "admin/FormManagePicDirs.h"
#include "dialogs/viewer/DownloadCodecs.h"
#include "main/albumview/RestingClock.h"
#include "main/albumview/WatchFolderGroups.h"
#include "main/commands/LibraryAdminHosts.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ScanTask.h"
#include "main/work/ShellChangeNotifier.h"
#include "main/work/ThumbViewThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace {

// Null when no library or no index database is open. The library keeps ownership, so the pointer
// is fetched when needed and not stored.
TCvDB* IndexDb() {
    return LibraryDb && LibraryDb->NdxDb ? LibraryDb->NdxDb.get() : nullptr;
}

// Shared end of both questions in RemoveWatchDir, the one for the last watch folder and the
// ordinary one.
const QString kRemoveWatchDirTail =
    QStringLiteral("\r\n") + "This operation will not remove any files or folders." + "\r\n" +
    "It will remove all pictures in that location from any albums you " + "\r\n" +
    "have created.  Captions, keywords, ratings, etc. can also be lost if" + "\r\n" +
    "you have not updated the metadata of the images.";

QString MovedWatchFolderQuestion() {
    return QStringLiteral("Are you sure you wish to change the path for an existing watch folder?\r\n\r\n") +
           "This path contains the same ID as an existing watch folder." + "\r\n" +
           "If you continue it will replace the existing watch folder with the new path?" + "\r\n\r\n" +
           "This is generally only done when a watch folder has been moved (copied) and you are setting its "
           "new location.";
}

} // namespace

// ---- Hooks and binding ---------------------------------------------------------------------------

void TFormAlbumView::WorkOutWatchDirAvail() {
    // The hook takes precedence over the main window; with neither present nothing happens.
    if (SetupWatchDirAvail) {
        SetupWatchDirAvail();
    } else if (FormMainFrm) {
        FormMainFrm->SetupWatchDirAvail();
    }
}

bool TFormAlbumView::InitWatchFolderHooks() {
    AskYesNo = [this](const QString& text, const QString& title) {
        return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    // The hook and the dialog take the flags in a different order: the hook has autoScan,
    // ignoreHidden, saveOrig, the dialog autoScan, saveOrig, ignoreHidden. They are all bool, so
    // the compiler would not notice a swap. The hook's last argument is not used here, and the
    // dialog's shared flag is dropped.
    EditNewPicDir = [this](QString& path, QString& hostName, bool& autoScan, bool& ignoreHidden,
                           bool& saveOrig, bool) {
        TAlbumViewWatchFolderHost host(*this);
        bool shared = false;
        return ::EditNewPicDir(host, path, autoScan, saveOrig, ignoreHidden, hostName, shared);
    };
    // A library without a watch folder for this computer: the manager opens, and what was added
    // there is scanned and shown.
    ManagePicDirs = [this] {
        TAlbumViewWatchFolderHost host(*this);
        EditPicDirs(host, true);
        UserChangedPicDirs();
        RefreshDisplayedPics();
    };
    // The base view saves quietly after NumBetweenSave new thumbnails; for the album view that
    // is its own quiet save (the base default hands it to the library's view, which is this one).
    SaveQuietly = [this] { SAveChangesQuietly(); };
    return true;
}

// Connects the worker, the rescan timer and the tree model to this view. RescanPictureDir and
// WatchPicDir both call it first, so the results of a scan find their handlers whichever of the
// two runs first.
void TFormAlbumView::BindWatchFolderWork() {
    if (FWatchFolderWorkBound) {
        return;
    }
    if (FThumbThread) {
        FThumbThread->OnFinishScan = [this](int tag, TScanResults& results) { OnFinishScan(tag, results); };
        FThumbThread->OnFinishPicDirOnlineCheck = [this](TPicDir& dir) { OnFinishPicDirOnlineCheck(dir); };
        FThumbThread->OnFinishPicDirScan = [this](TPicDir& dir) { OnFinishPicDirScan(dir); };
        FThumbThread->OnFinishPicDirAllOnlineCheck = [this] { OnFinishPicDirAllOnlineCheck(); };
    }
    if (TimerRescan) {
        connect(TimerRescan, &QTimer::timeout, this, [this] {
            // Qt does not support exceptions leaving a slot, so an error of the timer's work ends
            // in the log here.
            try {
                TimerRescanTimer();
            } catch (const std::exception& e) {
                AddToLog(ExceptionMessage(e));
            }
        });
    }
    if (FTreeModel) {
        connect(FTreeModel, &QStandardItemModel::itemChanged, this,
                [this](QStandardItem* item) { tvMainItemChanged(item); });
    }
    FWatchFolderWorkBound = FThumbThread && TimerRescan && FTreeModel;
}

// ---- Rescans -----------------------------------------------------------------------------------

void TFormAlbumView::RescanPictureDir() {
    // Only asks for the scan. The worker does it in the background and reports through
    // OnFinishScan, so nothing has changed yet when this returns.
    PlainGuard(" Error in FormAlbumView.RescanPictureDir: ", [&] {
        BindWatchFolderWork();
        if (!FIndexFile || !FThumbThread) {
            return;
        }
        // The default record alone (no folder with a path) has nothing to scan.
        const TPicDirs& dirs = FIndexFile->GetPicDirs();
        const bool anyPath = std::any_of(dirs.FDirList.begin(), dirs.FDirList.end(),
                                         [](const auto& dir) { return IsLiveLocalDir(*dir); });
        if (!anyPath) {
            return;
        }
        if (ShowStatusText) {
            ShowStatusText(QStringLiteral("Scanning..."));
        }
        FFirstScanStarted = true;
        TraceDebug(QStringLiteral("RescanPictureDir"));
        // The 1 is the scan tag that comes back in OnFinishScan and sends the results to
        // OnFinishScanTag1.
        FThumbThread->ScanPicDirs(FIndexFile, 1);
    });
}

void TFormAlbumView::OnWatchDirChanged() {
    RescanAndParseWatchDir();
}

void TFormAlbumView::RescanAndParseWatchDir() {
    PlainGuard("FormAlbumView.RescanAndParseWatchDir: ", [&] {
        // When rescans are off or the worker is busy this returns with FWatchDirChangeSeen still
        // set, so TimerRescanTimer keeps ticking and tries again.
        if (!FRescansAllowed || !FThumbThread || FThumbThread->GetBusy()) {
            return;
        }
        RescanPictureDir();
        AddParseWorkToBackgroundList(false, QString());
        // Cleared only after the scan was asked for; clearing it earlier would lose the change if
        // the call above failed.
        FWatchDirChangeSeen = false;
    });
}

void TFormAlbumView::EnableWatchDirRescan() {
    FRescansAllowed = true;
}

void TFormAlbumView::DisableWatchDirRescan() {
    // Changes seen while rescans are off are not lost: TimerRescanTimer returns before it looks at
    // the flags, which stay set until EnableWatchDirRescan is called.
    FRescansAllowed = false;
}

// The notifiers only set flags; this tick does the work. First comes the folder manager for a
// computer without a watch folder, then this view's own rescan, then the change in the folder
// another view shows. Flags that could not be served stay set for the next tick.
void TFormAlbumView::TimerRescanTimer() {
    PlainGuard("FormAlbumView.TimerRescanTimer: ", [&] {
        if (FNoWatchFolderForHost) {
            // Cleared before the manager opens: its dialog runs an event loop in which this timer
            // can tick again, and a flag still set would open a second one.
            FNoWatchFolderForHost = false;
            if (ManagePicDirs) {
                ManagePicDirs();
            }
        }
        if (!FRescansAllowed || (IsBusy && IsBusy())) {
            return;
        }
        // A change waits until the album view is the one on screen. FWatchDirChangeSeen is cleared
        // in RescanAndParseWatchDir, once the scan was really asked for.
        if (FWatchDirChangeSeen && (!IsCurrentView || IsCurrentView())) {
            OnWatchDirChanged();
        }
        if (FOtherDirChangeSeen) {
            FOtherDirChangeSeen = false;
            TFormBaseView* shown = CurrentBaseView ? CurrentBaseView() : nullptr;
            // The album view has its own flag above, so here only another view is told. If this
            // view is the one shown, the change is dropped.
            if (shown && shown != this) {
                shown->OnWatchDirChanged();
            }
        }
    });
    // Nothing waits: the clock rests until a notifier sees the next change.
    if (!FNoWatchFolderForHost && !FWatchDirChangeSeen && !FOtherDirChangeSeen) {
        TimerRescan->stop();
    }
}

// ---- Notifiers -----------------------------------------------------------------------------------

void TFormAlbumView::JamShellChangeNotifierPicDirChange(const QString& event, const QString& path1,
                                                        const QString& path2) {
    // No scan starts from the notification itself; the flag waits for the timer.
    FWatchDirChangeSeen = true;
    // Changes come in bursts: the clock's second gathers them into one rescan.
    ArmRestingClock(TimerRescan, FInitialized);
    TraceDebug("PicDirChange - Event: " + event + " Path1: " + path1 + " Path2: " + path2);
}

void TFormAlbumView::WatchPicDir() {
    try {
        BindWatchFolderWork();
        if (!FIndexFile) {
            return;
        }
        if (!JamShellChangeNotifierPicDir) {
            JamShellChangeNotifierPicDir = new TShellChangeNotifier(this);
            JamShellChangeNotifierPicDir->OnChange = [this](const QString& e, const QString& p1,
                                                            const QString& p2) {
                JamShellChangeNotifierPicDirChange(e, p1, p2);
            };
        }
        // The roots are the live folders of this computer that exist at this moment. One that is
        // offline is left out, so the method has to run again for it to be watched.
        QStringList roots;
        for (const auto& dir : FIndexFile->GetPicDirs().FDirList) {
            const QString path = StoredPathToOsPath(dir->FPath);
            if (IsLiveLocalDir(*dir) && SafeDirectoryExists(path)) {
                roots << ExcludeTrailingPathDelimiter(path);
            }
        }
        JamShellChangeNotifierPicDir->SetWatchSubTree(true);
        // The roots are exchanged while the notifier is off and it is switched on again
        // afterwards, so it starts with the complete new list.
        JamShellChangeNotifierPicDir->SetActive(false);
        JamShellChangeNotifierPicDir->SetRoots(roots);
        JamShellChangeNotifierPicDir->SetActive(true);
    } catch (const std::exception& e) {
        // Watching is an extra: without it the library still works, so an error is traced and not
        // passed on to the caller.
        TraceDebug("WatchPicDir: " + ExceptionMessage(e));
    }
}

void TFormAlbumView::StopWatchPicDir() {
    if (JamShellChangeNotifierPicDir) {
        JamShellChangeNotifierPicDir->SetActive(false);
    }
}

void TFormAlbumView::WatchOtherDir(const QString& folder) {
    // An empty folder means there is nothing to watch, and the notifier is switched off instead of
    // being given an empty root.
    if (folder.isEmpty()) {
        StopWatchOtherDir();
        return;
    }
    try {
        if (!JamShellChangeNotifierExpDev) {
            JamShellChangeNotifierExpDev = new TShellChangeNotifier(this);
            JamShellChangeNotifierExpDev->OnChange = [this](const QString&, const QString&, const QString&) {
                FOtherDirChangeSeen = true;
                ArmRestingClock(TimerRescan, FInitialized);
            };
        }
        // Only the folder itself is watched, not what lies below it, unlike the watch folders,
        // whose whole trees are watched.
        JamShellChangeNotifierExpDev->SetWatchSubTree(false);
        JamShellChangeNotifierExpDev->SetActive(false);
        JamShellChangeNotifierExpDev->SetRoots({StoredPathToOsPath(folder)});
        JamShellChangeNotifierExpDev->SetActive(true);
    } catch (const std::exception&) {
        // The explorer still refreshes by hand.
    }
}

void TFormAlbumView::StopWatchOtherDir() {
    if (JamShellChangeNotifierExpDev) {
        JamShellChangeNotifierExpDev->SetActive(false);
    }
}

// ---- Scan results --------------------------------------------------------------------------------

void TFormAlbumView::OnFinishScan(int scanTag, TScanResults& results) {
    // Entry point for the worker's results. The tag given to the scan decides who takes them: 1
    // goes to this view's own handling, 2 and 3 go to the view on screen. The codec notice and the
    // quiet save follow for each tag.
    PlainGuard(" Error in FormAlbumView.OnFinishScan: ", [&] {
        QString debug = "AV.. Finished scan for ScanTag: " + QString::number(scanTag) +
                        "  #New=" + QString::number(results.NewFiles.size()) +
                        "  #Removed: " + QString::number(results.MissingPicts.size()) +
                        " #Changed: " + QString::number(results.ChangedPicts.size());
        if (!results.UnreadableFolders.isEmpty()) {
            debug += "  Unreadable: " + results.UnreadableFolders.join(QStringLiteral(", "));
        }
        if (!results.UnstorableNames.isEmpty()) {
            debug += " #Skipped names: " + QString::number(results.UnstorableNames.size());
            LogUnstorableNames(results.UnstorableNames);
        }
        TraceDebug(debug);
        // Without the hook this view counts as the one shown. If the hook is there but names no
        // view, the results are dropped before anything is taken or saved.
        TFormBaseView* shown = CurrentBaseView ? CurrentBaseView() : this;
        if (!shown) {
            return;
        }
        if (scanTag == 1) {
            // Watch folder results belong to the library, so they are handled here even when
            // another view is on screen.
            OnFinishScanTag1(results);
        } else if ((scanTag == 2 || scanTag == 3) && shown != this) {
            // The device view (2) and the explorer view (3) take their own folder's results.
            shown->UnreadableFolders = results.UnreadableFolders;
            shown->HandleNewPics(results.NewFiles);
            shown->HandleRemovedPics(results.MissingPicts);
            shown->HandleChangedPics(results.ChangedPicts);
        }
        ShowRawCodecNoticeOnce(results);
        SAveChangesQuietly();
    });
}

// One line in the program's log per scan, naming the first few.
void TFormAlbumView::LogUnstorableNames(const QStringList& names) {
    constexpr int kNamed = 20;
    QString line = "Scan skipped " + QString::number(names.size()) +
                   " files or folders whose names the library cannot keep (not UTF-8, or holding a \\): " +
                   names.mid(0, kNamed).join(QStringLiteral(", "));
    // With 25 names the line gives the number 25, lists the first 20 and ends in ", ..."; with 20
    // or fewer the list is complete.
    if (names.size() > kNamed) {
        line += QStringLiteral(", ...");
    }
    AddToLog(line);
}

// Takes the results of a watch folder scan in a fixed order: the pictures first, then the grid and
// the selection, then the smart albums and the tree. The later steps read what the earlier ones
// put into the library.
void TFormAlbumView::OnFinishScanTag1(TScanResults& results) {
    const bool firstResult = !FFirstScanHandled;
    FFirstScanHandled = true;
    const bool anyResult =
        !results.NewFiles.empty() || !results.MissingPicts.empty() || !results.ChangedPicts.empty();
    // The pictures named by the results, before the handlers take or free the records.
    QSet<TGUID> touched;
    for (const TPict* p : results.MissingPicts) {
        touched.insert(p->Data.picture_id);
    }
    for (const TPict* p : results.ChangedPicts) {
        touched.insert(p->Data.picture_id);
    }
    HandleNewPics(results.NewFiles);
    HandleRemovedPics(results.MissingPicts);
    HandleChangedPics(results.ChangedPicts);
    // The flag as the three handlers left it is kept aside and reset, then read again after
    // CheckForRemovedSharedFiles. Either one is enough for a refresh.
    const bool changed = FNeedsRefresh;
    FNeedsRefresh = false;
    CheckForRemovedSharedFiles();
    if (anyResult || changed || FNeedsRefresh) {
        RefreshDisplayedPics();
        // Starts as true, so an error while reading the selection leads to a refresh rather than
        // to a property pane with old data.
        bool selectionTouched = true;
        try {
            const std::vector<TPict*>* selected = GetSelectedList();
            selectionTouched = !selected || selected->empty() ||
                               std::any_of(selected->begin(), selected->end(), [&](const TPict* p) {
                                   // Compared through the ids gathered above. The handlers may
                                   // have freed the records in the results, so the results'
                                   // pointers must not be used for this.
                                   return touched.contains(p->Data.picture_id);
                               });
        } catch (const std::exception&) {
            // The selection then counts as touched and is refreshed below.
        }
        // When none of the selected pictures was named in the results the selection is left alone,
        // so a background scan does not disturb what the user is working on.
        if (selectionTouched) {
            SelectedPicsChanged();
            OnSelectionChange(nullptr);
        }
    }
    AddParseWorkToBackgroundList(false, QString());
    RefreshSmartAlbumGroups(false);
    // The saved open nodes are brought back after the first scan only, when the groups have been
    // refreshed. Doing it after later scans could reopen nodes the user has closed since.
    if (firstResult) {
        ExpandNodesLikePrevious();
    }
    // Every node the pictures fill is back: a node kept open that did not come back must not
    // open by itself when a later picture makes it.
    FNodesToReopen.clear();
}

void TFormAlbumView::ShowRawCodecNoticeOnce(const TScanResults& results) {
    if (FRawCodecPromptShown || !AmPrefs || !AmPrefs->DisplayCodecDlg) {
        return;
    }
    const auto needs = [](const TPict* p) { return p && p->NeedsRawCodec(); };
    const bool any = std::any_of(results.NewFiles.begin(), results.NewFiles.end(),
                                 [&](const auto& p) { return needs(p.get()); }) ||
                     std::any_of(results.ChangedPicts.begin(), results.ChangedPicts.end(), needs);
    if (any) {
        // Set before the notice is queued, so another scan that finishes before it appears does
        // not queue a second one.
        FRawCodecPromptShown = true;
        // After the scan's handling has finished: the notice is modal.
        QMetaObject::invokeMethod(
            this, [this] { ::ShowRawCodecNoticeOnce(this); }, Qt::QueuedConnection);
    }
}

void TFormAlbumView::HandleNewPics(std::vector<std::unique_ptr<TPict>>& newFiles) {
    PlainGuard("Error in FormAlbumView.HandleNewPics: ", [&] {
        TFormBaseView* shown = CurrentBaseView ? CurrentBaseView() : this;
        if (!FIndexFile || !shown) {
            return;
        }
        // Shared by the whole run: the first picture that needs a batch creates it in
        // HandleNewPic, and the following ones join it. If no picture needs one, no empty batch is
        // made.
        TPictureBatch* batch = nullptr;
        for (auto& record : newFiles) {
            if (record) {
                HandleNewPic(record, batch);
            }
        }
        FNeedsRefresh = true;
    });
}

// Decides what a found file is: a picture the library already knows, a removed one whose file has
// changed, or a new one. The record is moved into the library only in the last two cases;
// otherwise the caller keeps it. The batch is passed by reference so that a batch made here serves
// the following pictures too.
void TFormAlbumView::HandleNewPic(std::unique_ptr<TPict>& record, TPictureBatch*& batch) {
    TPictList& list = FIndexFile->GetPictList();
    bool replacesDeleted = false;
    // Names compare exactly: "IMG.JPG" and "img.jpg" are two pictures.
    if (TPict* known = list.LocatePicByName(record->FileName())) {
        // Write times compare within a millisecond: the library stores them with less precision
        // than the file system gives.
        const bool sameFile = known->Data.filesize == record->Data.filesize &&
                              DateTimesEqual(known->Data.filedate, record->Data.filedate);
        // A live picture just gets its file size brought up to date. A deleted one stays deleted
        // while size and write time are unchanged, because the user removed it and the same file
        // is still there. If the file had 2,000,000 bytes and now has 2,100,000, the code goes on
        // and treats it as a new picture.
        if (!known->Data.deleted || sameFile) {
            known->SetFilesize(record->Data.filesize);
            return;
        }
        // A deleted picture whose file came back different is a new picture, but no new arrival:
        // it joins no import batch.
        if (TCvDB* db = IndexDb(); CanWriteTo(db)) {
            // The row goes first, while known is still valid. The pointer must not be used once
            // the picture has left the list.
            known->DeleteFromDb(*db);
        }
        list.RemovePicFromList(known);
        replacesDeleted = true;
    }
    std::unique_ptr<TPict> pict = std::move(record);
    if (PicFormatList) {
        pict->SetPicFormat(TPicFormatEnum(PicFormatList->LookupPicFormatByExt(pict->FileName())));
    }
    pict->Data.mod_dt = NowUtc();
    // A batch is created only for a real arrival and only when the index can be written. In a
    // read-only library the pictures come in without a batch.
    if (!replacesDeleted && !batch && CanWriteTo(IndexDb())) {
        batch = AddNewImportBatch(QStringLiteral("Manual Copy"), QString());
    }
    if (batch && !replacesDeleted) {
        pict->batch_id = batch->batch_id;
    }
    pict->MarkModified();
    // Worked out before AddNewPic, because pict is empty once it has been moved. The comparison
    // ignores case, so ".MOV" counts as well.
    const bool movie = ExtractFileExt(pict->FileName()).compare(".mov", Qt::CaseInsensitive) == 0;
    FIndexFile->AddNewPic(std::move(pict), false);
    const bool portable =
        IsPortableDriveMode ? IsPortableDriveMode() : FormMainFrm && FormMainFrm->PortableDriveMode;
    // The check runs at most once, for the first .mov file, and not in portable drive mode. The
    // hook decides about that mode if it is set, otherwise the main window.
    if (!FQuickTimeChecked && movie && !portable) {
        FQuickTimeChecked = true;
        if (CheckQuickTime) {
            CheckQuickTime();
        }
    }
}

// ---- Watch-folder checks from the worker ------------------------------------------------------

void TFormAlbumView::OnFinishPicDirOnlineCheck(TPicDir& checked) {
    // The worker hands over its own record of the folder, so the library's record is looked up by
    // id and the findings are copied into it. A folder that was removed in the meantime is not
    // found, and the result is ignored.
    PlainGuard("FormAlbumView.OnFinishPicDirOnlineCheck: ", [&] {
        if (!FIndexFile || checked.FPath.isEmpty()) {
            return;
        }
        TPicDirs& dirs = FIndexFile->GetPicDirs();
        // The same id can be recorded for more than one computer. This computer's record is
        // preferred, then one without a host name.
        TPicDir* dir = dirs.LocatePicDirById(checked.FPicDirId, ComputerName);
        if (!dir) {
            dir = dirs.LocatePicDirById(checked.FPicDirId, QString());
        }
        if (!dir) {
            return;
        }
        dir->FOnline = checked.FOnline;
        // The scan host is filled in only when none is recorded; a known one is not overwritten by
        // a check.
        if (dir->FScanHost.isEmpty()) {
            dir->FScanHost = checked.FScanHost;
        }
        FIndexFile->SetPicsOnline(dir->FPicDirId, checked.FOnline);
        // FIdChanged reports that the marker file in the folder holds another id than the record.
        // The id is taken only if it has a valid form.
        if (checked.FIdChanged && IsValidPicDirId(checked.FMarkerPicDirId)) {
            TakeMarkerId(*dir, checked.FMarkerPicDirId);
        }
        // Only folders of this computer get a node in the tree and can affect the import path.
        if (dir->IsForHost(ComputerName)) {
            SetupWatchFolderGroup(dir->FPath, dir, false);
            VerifyAndFixPathSettings();
        }
    });
}

// The folder takes the id its marker file holds: rows, pictures (their modified state kept) and
// the record. An id another folder uses is refused by the library, and the folder keeps its own.
void TFormAlbumView::TakeMarkerId(TPicDir& dir, const QString& markerId) {
    // The database is changed first because it may refuse the id. Records in memory follow only
    // after that succeeded, so both sides carry the same id whatever happens. In a read-only
    // library the old id stays.
    TCvDB* db = IndexDb();
    if (!CanWriteTo(db)) {
        return;
    }
    try {
        dir.FMarkerPicDirId = markerId;
        FIndexFile->UpdatePicDirIdInDb(dir, *db);
    } catch (const std::exception& e) {
        TraceDebug("Watch folder keeps its id: " + ExceptionMessage(e));
        return;
    }
    // Copied before the record changes, since the loop needs the old id to find the folder's
    // pictures.
    const QString oldId = dir.FPicDirId;
    for (const auto& p : FIndexFile->GetPictList().Picts()) {
        if (p->picdir_id == oldId) {
            p->picdir_id = markerId;
        }
    }
    dir.FPicDirId = markerId;
    dir.FIdChanged = false;
}

void TFormAlbumView::OnFinishPicDirScan(TPicDir& scanned) {
    PlainGuard("FormAlbumView.OnFinishPicDirScan: ", [&] {
        if (!FIndexFile) {
            return;
        }
        // The path comes from the library's own record, in case the folder was moved while the
        // scan ran. One that was removed or belongs to another computer is skipped.
        TPicDir* dir = FIndexFile->GetPicDirs().LocatePicDirByIdOnly(scanned.FPicDirId);
        if (dir && IsLiveLocalDir(*dir)) {
            // The scan's copy carries the folder tree it found.
            ::SetupWatchFolderGroup(FIndexFile->GetAlbums(), dir->FPath, &scanned, true);
        }
    });
}

void TFormAlbumView::OnFinishPicDirAllOnlineCheck() {
    PlainGuard("FormAlbumView.OnFinishPicDirAllOnlineCheck: ", [&] {
        RefreshTreeView(false);
        RefreshDisplayedPics();
        // Only the node of the last run is looked for again (its folder node may have come
        // with this check); once the user chose a node, the refresh keeps that one.
        if (!FInitialPath.isEmpty()) {
            SelectNodeByPath(FInitialPath);
        }
        // Comes last, since the refresh above may have brought in folder nodes that were not there
        // when the tree was expanded before.
        ExpandNodesLikePrevious();
    });
}

void TFormAlbumView::VerifyAndFixPathSettings() {
    PlainGuard("FormAlbumView.VerifyAndFixPathSettings: ", [&] {
        if (!AmPrefs || !FIndexFile) {
            return;
        }
        const QString fixed = VerifiedImportFixedPart(FIndexFile->GetPicDirs(), AmPrefs->ImportFixedPart);
        // This runs after the check of each of this computer's folders, so the preferences are
        // saved only when the path really changed.
        if (fixed != AmPrefs->ImportFixedPart) {
            AmPrefs->ImportFixedPart = fixed;
            AmPrefs->SaveIfWritable();
        }
    });
}

bool TFormAlbumView::HasOnlineWatchFolder() {
    return FIndexFile && FIndexFile->GetPicDirs().OnlinePicDirCount(ComputerName) > 0;
}

// Passes the call to the free function of the same name; the :: is needed there, or the method
// would call itself. Callers pass a null dir when the path has stopped being a watch folder, as
// after a move or a removal.
void TFormAlbumView::SetupWatchFolderGroup(const QString& path, const TPicDir* dir, bool cleanUp) {
    if (!FIndexFile) {
        return;
    }
    ::SetupWatchFolderGroup(FIndexFile->GetAlbums(), path, dir, cleanUp);
}

// ---- Adding watch folders -------------------------------------------------------------------

TPicDir* TFormAlbumView::AddWatchFolder(const QString& path, bool forThisComputerOnly) {
    // The dialog may change the path and the options through the references, so the values set
    // here are just what it starts with. Without the hook, or when the user cancels, nothing is
    // added and the result is null.
    return PlainGuard("FormAlbumView.AddWatchFolder: ", [&]() -> TPicDir* {
        QString newPath = path;
        QString hostName = forThisComputerOnly ? ComputerName : QString();
        bool autoScan = true;
        bool ignoreHidden = false;
        bool saveOrig = true;
        if (!EditNewPicDir ||
            !EditNewPicDir(newPath, hostName, autoScan, ignoreHidden, saveOrig, forThisComputerOnly)) {
            return nullptr;
        }
        return AddWatchDirAndImportOldDataIfPossible(newPath, autoScan, true, false, hostName, ignoreHidden,
                                                     saveOrig);
    });
}

// Finds the record that belongs to the id in a folder's marker file. The order is this computer,
// then a record without a host, then another computer's live record, and last a removed one. This
// is more than a search: a removed record is brought back and stored at the new path.
TPicDir* TFormAlbumView::FindMarkedPicDir(const QString& markerId, const QString& newPath) {
    if (markerId.isEmpty()) {
        return nullptr;
    }
    TPicDirs& dirs = FIndexFile->GetPicDirs();
    TPicDir* dir = dirs.LocatePicDirById(markerId, ComputerName);
    if (!dir) {
        dir = dirs.LocatePicDirById(markerId, QString());
    }
    // Reached only if neither lookup found a record; the test of dir ends the loop at the first
    // match.
    for (std::size_t i = 0; !dir && i < dirs.FDirList.size(); ++i) {
        if (dirs.FDirList[i]->FPicDirId == markerId && !dirs.FDirList[i]->IsDeleted()) {
            dir = dirs.FDirList[i].get();
        }
    }
    if (dir) {
        return dir;
    }
    dir = dirs.LocateDeletedPicDir(markerId);
    if (dir) {
        // A removed folder comes back where its marker now lies.
        TCvDB* db = IndexDb();
        if (!dir->FPath.isEmpty()) {
            // Must run before FPath is overwritten, because it needs the old path to move what is
            // stored under it.
            FIndexFile->ChangePicDir(dir->FPath, newPath, false, db);
        }
        // From here the record names the new path and this computer.
        // AddWatchDirAndImportOldDataIfPossible therefore sees it as already in place and does not
        // ask the user about a move.
        dir->FPath = newPath;
        dir->FHostName = ComputerName;
        dir->FScanHost = ComputerName;
        dir->FOnline = SafeDirectoryExists(newPath);
        if (CanWriteTo(db)) {
            dir->UpdateInDb(*db);
        }
    }
    return dir;
}

// Gives an existing folder a new path and keeps its record and id, so its pictures stay known. It
// returns null if the user declines, and also when an answer is wanted but no question hook is
// set.
TPicDir* TFormAlbumView::MoveExistingWatchDir(TPicDir& dir, const QString& path, bool ask) {
    if (ask && !(AskOkCancel && AskOkCancel(MovedWatchFolderQuestion(), QStringLiteral("Continue?")))) {
        return nullptr;
    }
    // Copied, because it is needed twice: to move the stored paths, and below to bring the tree
    // node of the old place up to date.
    const QString oldPath = dir.FPath;
    TCvDB* db = IndexDb();
    if (!oldPath.isEmpty()) {
        FIndexFile->ChangePicDir(oldPath, path, false, db);
    }
    dir.FPath = path;
    dir.FHostName = ComputerName;
    dir.FScanHost = ComputerName;
    dir.FOnline = SafeDirectoryExists(path);
    if (CanWriteTo(db)) {
        dir.UpdateInDb(*db);
    }
    // When the old and the new path are the same folder the node must stay, so the old place is
    // updated only after a real move, such as from D:\Pics to E:\Pics.
    if (!oldPath.isEmpty() && !SameFolder(oldPath, path)) {
        SetupWatchFolderGroup(oldPath, nullptr, false);
    }
    return &dir;
}

// Creates the record for a folder the library does not know. The id comes from the marker file if
// it is free, then from the id passed in, and otherwise a new one is assigned. The row is written
// last, when the fields are filled.
TPicDir* TFormAlbumView::AddNewWatchDir(const QString& path, const QString& markerId, const QString& id,
                                        const QString& hostName, bool autoScan, bool ignoreHidden,
                                        bool saveOriginals) {
    TCvDB* db = IndexDb();
    TPicDirs& dirs = FIndexFile->GetPicDirs();
    // A marker id another computer's row took since the library was read is not ours to use.
    const QSet<QString> idsInDb = db ? PicDirIdsInDb(*db) : QSet<QString>();
    const bool markerFree = !markerId.isEmpty() && !idsInDb.contains(markerId);
    TPicDir* dir = dirs.AddPicDir(markerFree ? markerId : QString(), hostName);
    dir->FPath = path;
    if (!markerFree) {
        // The id passed in has to be well formed and unused both in the loaded records and in the
        // database, where another computer may have added it since.
        if (IsValidPicDirId(id) && !dirs.IsIdInUse(id) && !idsInDb.contains(id)) {
            dir->SetPicDirId(id);
        } else {
            dir->FPicDirId.clear();
            dir->AssignId(db);
        }
        // The marker file has to hold the id the record ended up with. If the marker's id was
        // taken over, the file holds it already and is not written.
        dir->WriteIdFile();
    }
    dir->FScanHost = ComputerName;
    dir->FAutoScan = autoScan;
    dir->FIgnoreHiddenFolders = ignoreHidden;
    dir->FSaveOrig = saveOriginals;
    dir->FOnline = SafeDirectoryExists(path);
    if (CanWriteTo(db)) {
        dir->AddToDb(*db);
    }
    return dir;
}

// Adds one folder with everything that belongs to it: it follows a folder that was moved, creates
// a record for an unknown one, merges watch folders lying inside it and starts the scan. The
// result is null when nothing was added or moved, which includes a folder that is already watched
// at this place.
TPicDir* TFormAlbumView::AddWatchDirAndImportOldDataIfPossible(const QString& path, bool autoScan,
                                                               bool importOldData, bool takeOverOldIndex,
                                                               const QString& hostName,
                                                               bool ignoreHiddenFolders, bool saveOriginals) {
    return PlainGuard("FormAlbumView.AddWatchDirAndImportOldDataIfPossible: ", [&]() -> TPicDir* {
        if (path.isEmpty()) {
            throw ECvPlainError(QStringLiteral("Can not add watch dir with no path."));
        }
        if (!FIndexFile || IsInsideOtherWatchFolder(FIndexFile->GetPicDirs(), path)) {
            return nullptr;
        }
        // Brought into one form first, with a separator at the end, because the marker lookup and
        // the comparisons below work on this path.
        const QString newPath = IncludeTrailingPathDelimiter(CanonicalPath(path));
        const QString markerId = GetPicDirIdFromFile(GetPicDirIdFileName(newPath));
        TPicDir* result = nullptr;
        if (TPicDir* found = FindMarkedPicDir(markerId, newPath)) {
            // The folder is already watched here, so its pictures are just loaded again. The
            // result stays null, and the merging of inner folders below is skipped.
            if (SameFolder(found->FPath, newPath) && found->IsForHost(ComputerName)) {
                ReloadPicturesKeepingSelection();
            } else if (!(result = MoveExistingWatchDir(*found, newPath, true))) {
                return nullptr;
            }
        } else {
            result = AddNewWatchDir(newPath, markerId, QString(), hostName, autoScan, ignoreHiddenFolders,
                                    saveOriginals);
            // True when AddNewWatchDir took over the id from the marker file. With an empty or
            // taken marker id the record has another one, and old data may be imported instead.
            if (result->FPicDirId == markerId) {
                // The scan finds these pictures again under the folder's own id.
                FIndexFile->RemoveDefaultPicsForPath(newPath, IndexDb());
                ReloadPicturesKeepingSelection();
            } else if (importOldData) {
                ImportOldPicDirData(result->FPath, takeOverOldIndex);
            }
        }
        if (result) {
            // Done after the new record exists, so the pictures of inner folders are covered by
            // the outer one when their own records go.
            RemoveSubPicDirs(*result);
        }
        FinishAddingWatchDirs();
        if (takeOverOldIndex) {
            RebuildAllThumbnails();
        }
        return result;
    });
}

// Takes several folders without asking questions, as "id=path" or just a path. The closing steps,
// from the position check to the refresh, run once at the end and not for each folder.
void TFormAlbumView::AddWatchDirAndImportOldDataIfPossible(const QStringList& entries) {
    PlainGuard("FormAlbumView.AddWatchDirAndImportOldDataIfPossible: ", [&] {
        if (!FIndexFile) {
            return;
        }
        for (const QString& entry : entries) {
            const qsizetype eq = entry.indexOf(u'=');
            // The text before the equals sign is the wished id, in capitals: "ab12=D:\Pics" gives
            // the id "AB12" and the path "D:\Pics". Without the sign the id is empty, and
            // AddNewWatchDir finds one.
            const QString id = eq < 0 ? QString() : entry.left(eq).trimmed().toUpper();
            const QString path = eq < 0 ? entry : entry.mid(eq + 1);
            if (path.isEmpty()) {
                throw ECvPlainError(QStringLiteral("Can not add watch dir with no path."));
            }
            // A folder inside a watched one is covered already, so it is skipped and the rest of
            // the list goes on. An empty path, in contrast, ends the whole run with an error.
            if (IsInsideOtherWatchFolder(FIndexFile->GetPicDirs(), path)) {
                continue;
            }
            const QString newPath = IncludeTrailingPathDelimiter(CanonicalPath(path));
            const QString markerId = GetPicDirIdFromFile(GetPicDirIdFileName(newPath));
            if (TPicDir* found = FindMarkedPicDir(markerId, newPath)) {
                if (!SameFolder(found->FPath, newPath)) {
                    MoveExistingWatchDir(*found, newPath, false);
                }
            } else {
                AddNewWatchDir(newPath, markerId, id, GetHostnameForPath(newPath), true, false, true);
            }
        }
        FIndexFile->GetAlbums().CheckAndFixAlbumPos();
        FIndexFile->FixAllPicDirIds();
        RescanPictureDir();
        WorkOutWatchDirAvail();
        ReloadPicturesKeepingSelection();
        // The system albums come before the batch groups: SetupBatchGroups does nothing when the
        // batch album does not exist yet.
        FIndexFile->SetupSystemAlbums(false);
        SetupBatchGroups();
        RefreshTreeView(true);
        RefreshDisplayedPics();
    });
}

void TFormAlbumView::FinishAddingWatchDirs() {
    FIndexFile->GetAlbums().CheckAndFixAlbumPos();
    FIndexFile->FixAllPicDirIds();
    RescanPictureDir();
    WorkOutWatchDirAvail();
    SaveChanges();
}

// Reads the pictures from the database again after the set of folders has changed. The selection
// is carried over by picture id, since the old records do not survive the reload.
void TFormAlbumView::ReloadPicturesKeepingSelection() {
    // The reload frees the records: the property pane lets go of its picture first.
    if (FormMainFrm) {
        FormMainFrm->ApplyPropertyChanges();
    }
    // Unsaved changes would be lost with the old records. If they can not be saved now, the reload
    // is put off and the pictures stay as they are.
    if (!SaveBeforeReload()) {
        DeferReload({QStringLiteral("Pictures")});
        return;
    }
    std::vector<TGUID> selected;
    if (const std::vector<TPict*>* list = GetSelectedList()) {
        for (const TPict* p : *list) {
            selected.push_back(p->Data.picture_id);
        }
    }
    // The selection lists hold pointers to the records, so they are emptied before the reload
    // frees what they point to.
    ClearAllSelectedLists();
    if (TCvDB* db = IndexDb()) {
        const TPicDirs& dirs = FIndexFile->GetPicDirs();
        // Two loads with complementary folder conditions: pictures of the folders selected by true
        // go into the normal list, the others into the offline list.
        FIndexFile->ReloadAllFromDb(*db, false, dirs.PicDirIdsAsWhereClause(true), true);
        FIndexFile->LoadOfflinePictList(*db, dirs.PicDirIdsAsWhereClause(false));
    }
    for (const TGUID& id : selected) {
        AddToSelectedList(FIndexFile->GetPictList().LocatePicById(id));
    }
}

void TFormAlbumView::RemoveSubPicDirs(const TPicDir& dir) {
    TPicDirs& dirs = FIndexFile->GetPicDirs();
    // Counts down because RemoveWatchDir can shorten the list while the loop runs.
    for (int i = dirs.GetCount() - 1; i >= 0; --i) {
        const TPicDir* inner = dirs.GetPicDir(i);
        // The new folder itself is kept, both as the same record and as another record with the
        // same path. Only live folders of this computer that lie really inside it are removed,
        // without a question.
        if (inner != &dir && IsLiveLocalDir(*inner) && IsASubDir(inner->FPath, dir.FPath) &&
            !SameFolder(inner->FPath, dir.FPath)) {
            RemoveWatchDir(inner->FPath, false);
        }
    }
}

// Checks a path before it is added and tells the user what is wrong. False means the folder must
// not be added.
bool TFormAlbumView::ValidateNewWatchFolder(const QString& path) {
    const QString library = LibraryDb ? LibraryDb->DbFolder : QString();
    switch (CheckNewWatchFolder(FIndexFile->GetPicDirs(), path, library)) {
    case TNewWatchFolderCheck::nwcInsideWatchFolder:
        ShowMessage("Unable to add watch folder: " + path + "\r\n" +
                        "That path resides within a current watch folder." + "\r\n",
                    QStringLiteral("Error"), true);
        return false;
    case TNewWatchFolderCheck::nwcContainsLibrary:
        ShowMessage("Unable to add watch folder: " + path + "\r\n" +
                        "That path contains your library index files (" + library + ")" + "\r\n\r\n" +
                        "You must specify a location that does not include that path.",
                    QStringLiteral("Error"), true);
        return false;
    // A yes only lets the adding go on; the inner folders are not touched here. RemoveSubPicDirs
    // takes them out once the outer folder has its record.
    case TNewWatchFolderCheck::nwcContainsWatchFolders:
        return AskOkCancel(QStringLiteral("That path contains other existing watch folder(s).\r\n\r\n") +
                               "Do you wish to continue and combine those watch folders with the path: " +
                               "\r\n" + path + "?",
                           QStringLiteral("Warning"));
    case TNewWatchFolderCheck::nwcMissing:
        if (AskYesNo("Folder " + path + " does not exist.  Do you want to create this folder?",
                     QStringLiteral("Confirm"))) {
            // mkpath also creates missing parent folders. A failure is reported and stops the
            // adding.
            if (!QDir().mkpath(StoredPathToOsPath(path))) {
                ShowMessage("Unable to create watch folder " + path + ".", QStringLiteral("Error"), true);
                return false;
            }
        }
        return true;
    case TNewWatchFolderCheck::nwcOk:
        break;
    }
    return true;
}

// ---- Removing and changing watch folders ------------------------------------------------------

void TFormAlbumView::RemoveWatchDir(const QString& path, bool ask) {
    // Takes a watch folder out of the library, not off the disk. Callers that have settled the
    // matter already, such as RemoveSubPicDirs, pass false for ask.
    PlainGuard("AV.RemoveWatchDir: ", [&] {
        if (!FIndexFile) {
            return;
        }
        if (ask) {
            const TPicDir* dir = FIndexFile->GetPicDirs().DeterminePicDirFromPath(path, ComputerName, false);
            // The stronger warning needs two things: at most one folder is online, and the one to
            // be removed is online itself. Removing an offline folder while another is online
            // gives the ordinary question.
            const bool last = FIndexFile->GetPicDirs().OnlinePicDirCount(ComputerName) <= 1 && dir &&
                              dir->FOnline && !dir->FPath.isEmpty();
            const QString text =
                last ? QStringLiteral("You are attempting to remove your last watch folder!\r\n") +
                           "If you proceed, no pictures will be displayed in the All View until you add at "
                           "least "
                           "one watch folder." +
                           "\r\n" + kRemoveWatchDirTail
                     : "Are you sure you wish to no longer include the watch folder: \r\n" + path + "?" +
                           "\r\n" + kRemoveWatchDirTail;
            if (!AskOkCancel(text, QStringLiteral("Warning"))) {
                return;
            }
        }
        if (TCvDB* db = IndexDb()) {
            FIndexFile->RemoveWatchDir(path, *db);
        }
        // Runs after the database change, because it loads the pictures again from there, now
        // without the removed folder.
        UserChangedPicDirHosts(path);
        if (!FIndexFile->ArePhotoStreamDirsWatched()) {
            TCvAlbums& albums = FIndexFile->GetAlbums();
            // The photo stream albums have no use once no such folder is watched. The loop counts
            // down because removing an album moves those behind it.
            for (int i = albums.GetCount() - 1; i >= 0; --i) {
                TCvAlbum* album = albums.GetAlbum(i);
                if (album->IsSystemAlbum && album->smart_grp_by == atPhotoStream) {
                    FIndexFile->RemoveAlbum(album);
                    RefreshTreeView(true);
                }
            }
        }
    });
}

// The pictures are loaded first, then the folder's node, the tree and the grid are brought up to
// date from them. The null dir says that the path is no longer a watch folder.
void TFormAlbumView::UserChangedPicDirHosts(const QString& path) {
    PlainGuard("FormAlbumView.UserChangedPicDirHosts: ", [&] {
        ReloadPicturesKeepingSelection();
        SetupWatchFolderGroup(path, nullptr, false);
        RefreshTreeView(true);
        RefreshDisplayedPics();
        WorkOutWatchDirAvail();
    });
}

void TFormAlbumView::UserChangedPicDirs() {
    PlainGuard("FormAlbumView.UserChangedPicDirs: ", [&] {
        RescanPictureDir();
        UpdateActiveSession();
    });
}

void TFormAlbumView::FinishedMergingFolders() {
    PlainGuard("FormAlbumView.FinishedMergingFolders: ", [&] {
        FIndexFile->AddAndFixAlbumContainerNodes();
        FIndexFile->GetAlbums().CheckAndFixAlbumPos();
        RefreshTreeView(true);
        SaveChanges();
        RefreshTreeView(true);
    });
}

// ---- Folder nodes of the tree ---------------------------------------------------------------

QString TFormAlbumView::SelectedFolder() {
    const TCvGroup* group = GetSelectedGroup();
    // Empty when no node is selected; otherwise the path is worked out from the group's place in
    // the folder branch.
    return group ? FolderGroupPath(*group) : QString();
}

void TFormAlbumView::RemoveSelectedWatchFolder() {
    PlainGuard("FormAlbumView.RemoveSelectedWatchFolder: ", [&] {
        const TCvGroup* group = GetSelectedGroup();
        // Acts only on the top node of a watch folder. The folders below it are real folders on
        // disk and belong to RemoveSelectedFolder.
        if (!group || !IsWatchFolderRootGroup(*group)) {
            return;
        }
        RemoveWatchDir(FolderGroupPath(*group), true);
        UserChangedPicDirs();
        SaveChanges();
    });
}

// Erases a real folder from the disk, so several tests come before the question: the node must be
// a folder but not the top of a watch folder, and its path must lie within the watch folders
// without being one itself.
void TFormAlbumView::RemoveSelectedFolder() {
    PlainGuard("FormAlbumView.RemoveSelectedFolder: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        if (!group || !IsFolderGroup(*group) || IsWatchFolderRootGroup(*group)) {
            return;
        }
        const QString path = FolderGroupPath(*group);
        // Only a folder below one of this computer's watch folders is ever erased.
        if (!FIndexFile->GetPicDirs().IsPathWithinWatchFolders(path, true) ||
            FIndexFile->IsPathAWatchDir(path)) {
            return;
        }
        if (!AskOkCancel(QStringLiteral("Are you sure you wish to remove the selected folder:  including all "
                                        "sub-folders?") +
                             "\r\n" + "This will erase: " + path + "\r\n" + "\r\n" +
                             "The folder will NOT be moved to the Recycle Bin.",
                         QStringLiteral("Warning"))) {
            return;
        }
        // The disk comes first. If the removal fails, the node stays in the tree.
        if (!RemoveFolderFromDisk(path)) {
            ShowMessage(QStringLiteral("Unable to remove folder (files may be locked)."),
                        QStringLiteral("Error"), true);
            return;
        }
        // The group must not be used after this line; the path was copied before for that reason.
        group->Parent()->DeleteChild(group);
        RefreshTreeView(true);
    });
}

void TFormAlbumView::AddFolderToSelectedFolder() {
    PlainGuard("FormAlbumView.AddFolderToSelectedFolder: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        if (!group || !IsFolderGroup(*group)) {
            return;
        }
        const QString parent = FolderGroupPath(*group);
        const QString name = NextNewFolderName(parent);
        // The folder is made on disk before the node, so a failure leaves the tree unchanged and
        // reaches the user as an error.
        if (!QDir(parent).mkdir(name)) {
            throw ECvPlainError("Unable to create folder " + IncludeTrailingPathDelimiter(parent) + name);
        }
        TCvGroup* child = group->CreateChildGroup(name, -1);
        child->GroupType = gtSmartPath;
        child->Exists = QStringLiteral("N");
        RefreshTreeView(true);
        // The tree has been rebuilt, so the new node is selected by the group's id and its item is
        // fetched anew.
        ChangeToNode(child->Id);
        if (QStandardItem* item = SelectedItem(); item && tvMain) {
            // Making the item editable raises itemChanged, which tvMainItemChanged ignores because
            // the text still equals the group's name. When the user ends the edit with another
            // text, the same signal starts the rename.
            item->setEditable(true);
            tvMain->edit(item->index());
        }
    });
}

// Says which nodes can be renamed: folders below the top of a watch folder, and keywords that
// allow it. tvMainEdited asks it again, so a rename from elsewhere obeys the same rule.
bool TFormAlbumView::tvMainEditing(const TCvGroup& group) {
    return (IsFolderGroup(group) && !IsWatchFolderRootGroup(group)) || IsRenamableKeywordGroup(&group);
}

bool TFormAlbumView::tvMainEdited(TCvGroup& group, const QString& newName) {
    if (!tvMainEditing(group)) {
        return false;
    }
    // Keywords are handled first and never reach the folder code, which would rename something on
    // the disk.
    if (IsRenamableKeywordGroup(&group)) {
        return RenameKeyword(group, newName);
    }
    // An unchanged name counts as success without touching the disk.
    if (newName == group.Name) {
        return true;
    }
    // A separator, "." or ".." would move the folder somewhere else.
    if (!RenameFolderInParent(FolderGroupPath(group), newName)) {
        ShowMessage(QStringLiteral("Unable to rename folder (files may be locked)."), QStringLiteral("Error"),
                    true);
        return false;
    }
    // Set only after the folder on disk has its new name, so a failed rename leaves the old name
    // in the tree.
    group.Name = newName;
    RefreshTreeView(true);
    return true;
}

// Turns a finished edit in the tree into a rename. The signal comes for other changes of an item
// too, so items that are not editable and texts equal to the group's name are passed over.
void TFormAlbumView::tvMainItemChanged(QStandardItem* item) {
    if (!item || !item->isEditable() || !FIndexFile) {
        return;
    }
    const TCvTreeObj* data = TreeObjOf(item);
    TCvGroup* group = data ? FIndexFile->GetAlbums().FindGroupById(data->Guid) : nullptr;
    if (!group || item->text() == group->Name) {
        return;
    }
    // Has to come before setText. Both calls raise itemChanged again, and the test for an editable
    // item at the top stops those nested calls.
    item->setEditable(false);
    const TGUID id = group->Id;
    const QString newName = item->text();
    const QString oldName = group->Name;
    // The old name goes back until the rename has worked. After an edit from "Trip" to "Trip 2023"
    // the node shows "Trip" again, and the rebuilt tree shows the new name if tvMainEdited
    // succeeds.
    item->setText(oldName);
    // The tree is rebuilt by the rename: not inside the model's own signal.
    QTimer::singleShot(0, this, [this, id, newName] {
        // Looked up again by id, since the group or the whole library may be gone by the time the
        // event loop gets here.
        if (TCvGroup* g = FIndexFile ? FIndexFile->GetAlbums().FindGroupById(id) : nullptr) {
            tvMainEdited(*g, newName);
        }
    });
}
