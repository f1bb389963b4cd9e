// The album view's side of its two workers: stopping and restarting them around exclusive
// operations, thumbnails asked for and received, the thumbnail memory budget, metadata writes
// and their results, automatic keywords, and backups and reverts of picture files.
#include "main/albumview/AlbumView.h"

#include "dialogs/viewer/PicFullScn.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "controls/timeline/SelTime.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"
#include "platform/files/SafeFileReplace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <cstring>

namespace {

// Turns seconds into a fraction of a day: 864 seconds become 0.01.
constexpr double kSecsPerDay = 86400.0;

// A picture file replaced whole by another's bytes, streamed through the safe replacement,
// so a failure part-way leaves the edited file as it was.
void ReplaceFileWith(const QString& source, const QString& target) {
    // The source is opened before the replacement is begun, so an unreadable backup is reported
    // without the target having been touched.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw ECvException("Unable to read " + source + " (" + in.errorString() + ")");
    }
    try {
        SafeFileReplace out(target);
        while (!in.atEnd()) {
            // Reading in pieces of 1,048,576 bytes keeps memory use small for large files. An
            // empty piece together with an error is a failed read, and the exception leaves the
            // block before Commit.
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() && in.error() != QFile::NoError) {
                throw ECvException("Unable to read " + source + " (" + in.errorString() + ")");
            }
            out.Write(chunk);
        }
        out.Commit();
    } catch (const SafeFileError& e) {
        // The write error is rethrown as the exception type used for read errors, with the
        // system's text for its error number.
        throw ECvException("Unable to write " + target + " (" +
                           QString::fromLocal8Bit(std::strerror(e.Error())) + ")");
    }
}

} // namespace

bool TFormAlbumView::InitBackgroundWorkHooks() {
    // The hooks set here capture this view, so they must not be called once it is destroyed. The
    // message boxes are modal: the caller waits until the user closes them.
    ShowMessage = [this](const QString& text, const QString& title, bool error) {
        error ? QMessageBox::critical(this, title, text) : QMessageBox::warning(this, title, text);
    };
    AskOkCancel = [this](const QString& text, const QString& title) {
        return QMessageBox::question(this, title, text, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
    VideoProgramFolder = [] { return QCoreApplication::applicationDirPath(); };
    // The base view's count of new thumbnails ends in the library's quiet save.
    SaveQuietly = [this] { SAveChangesQuietly(); };
    return true;
}

void TFormAlbumView::BindBackgroundWork() {
    PlainGuard("FormAlbumView.BindBackgroundWork: ", [&] {
        // The workers reach the view through callbacks that capture it. The preference values are
        // copied at this moment, so this code passes a later change on only when it runs again.
        if (FThumbThread) {
            FThumbThread->OnNeedExifUpdatePic = [this](const QString& guid, TPict& pict, QString& backupName,
                                                       TPicSettings& settings) {
                GetPicCopyForWorker(guid, pict, backupName, settings);
            };
            FThumbThread->OnFinishedExifUpdate = [this](TPict& pict) { OnMetadataUpdated(pict); };
            FThumbThread->OnDebugText = [this](const QString& text) { OnWorkerLog(text); };
            if (AmPrefs) {
                FThumbThread->FShowPdf = AmPrefs->ShowPDF;
                FThumbThread->FAutoRotate = AmPrefs->ImportAutoRotate;
                FThumbThread->FThumbSize = AmPrefs->ThumbSize;
            }
            SetupVideoThumbCreator();
        }
        if (FImageCrcThread) {
            FImageCrcThread->FOnFinishedCRC = [this](TPict& pict) { OnImageCrcComputed(pict); };
        }
        // The flag is set last, so an exception further up leaves it false and the next
        // RestartAllBackgroundTasks tries the binding again.
        FBackgroundBound = true;
    });
}

// ---- Stopping and restarting ---------------------------------------------------------------------

void TFormAlbumView::StopAllBackgroundTasks() {
    PlainGuard(" Error in FormAlbumView.StopAllBackgroundTasks: ", [&] {
        // Stopping is one half of a pair: whoever calls it has to call RestartAllBackgroundTasks
        // on the failure path too, as ProcessCopyPasteRequest does, or rescans stay disallowed and
        // scanning stays paused.
        FRescansAllowed = false;
        if (FThumbThread) {
            if (FIndexFile) {
                FIndexFile->GetPictList().ResetThumbnails(true, true, false);
            }
            FThumbThread->ClearOutstandingWork();
            // A scan cut short starts again at the restart: otherwise a save during the first
            // scan of a new library would leave it empty until a file changed.
            FThumbThread->PauseScanning();
        }
        if (FImageCrcThread) {
            FImageCrcThread->StopCrcWork();
        }
    });
}

void TFormAlbumView::RestartAllBackgroundTasks() {
    PlainGuard(" Error in FormAlbumView.RestartAllBackgroundTasks: ", [&] {
        // Callbacks are bound at the first restart, before work is handed out, so that results
        // have somewhere to go.
        if (!FBackgroundBound) {
            BindBackgroundWork();
        }
        // Rescans are allowed and scanning is resumed before new work is added, which undoes
        // StopAllBackgroundTasks first. The work it cleared is then asked for again through
        // AddParseWorkToBackgroundList.
        FRescansAllowed = true;
        if (FThumbThread) {
            FThumbThread->ResumeScanning();
        }
        AddParseWorkToBackgroundList(true, QString());
        if (FImageCrcThread) {
            FImageCrcThread->RestartCrcWork();
        }
    });
}

void TFormAlbumView::BackgroundStatus(int& state, int& progress) {
    // The idle values are written first, so they stand both when there is no worker and when its
    // status kind lies above bsError.
    state = bsIdle;
    progress = 0;
    if (!FThumbThread) {
        return;
    }
    // Read under the worker's lock: the worker thread writes the status while it works.
    const TThumbStatus status = FThumbThread->Status();
    if (status.Kind <= bsError) {
        state = status.Kind;
        progress = status.Percent;
    }
}

// ---- Thumbnails -----------------------------------------------------------------------------------

void TFormAlbumView::GetThumbnail(TPict* pict) {
    PlainGuard("FormAlbumView.GetThumbnail: ", [&] { QueueMissingThumbnail(pict, true); });
}

void TFormAlbumView::OnNewThumbnail(TPict* pict) {
    PlainGuard("FormAlbumView.OnNewThumbnail: ", [&] {
        if (!pict || !FIndexFile) {
            return;
        }
        // An empty view filter counts as no filter. The null pointer is still passed to
        // IsDisplayedWithFilter, so that method has to accept null.
        const TPicFilter* viewFilter = FViewFilter && !FViewFilter->IsEmpty() ? FViewFilter.get() : nullptr;
        const TPicFilter* smartFilter = GetSelectedFilter();
        // The picture must pass the view filter, the system filter and, if one is selected, the
        // smart filter. Otherwise neither the grid nor the timeline is touched.
        if (!pict->IsDisplayedWithFilter(viewFilter) || !pict->IsDisplayedWithFilter(FSystemFilter.get()) ||
            (smartFilter && !pict->IsDisplayedWithFilter(smartFilter))) {
            return;
        }
        // A negative position means that the picture is not yet in the displayed list. The test
        // keeps a picture whose thumbnail is merely renewed from being added twice.
        if (pict->FFilteredPos < 0) {
            FIndexFile->GetPictList().AddPicToFiltered(pict);
        }
        if (FThumbView) {
            FThumbView->RedrawPic(pict);
        }
        // With a plain album selected, its members alone reach the timeline. For a smart album, a
        // system album or no album, the filters above have already decided.
        const TCvAlbum* album = GetCurrentAlbum();
        if (album && !album->is_smart && !album->IsSystemAlbum && !pict->IsInAlbum(album->AlbumId())) {
            return;
        }
        if (TSelTime* timeline = MainTimeline ? MainTimeline() : nullptr) {
            timeline->AddDateAndRefresh(pict->GetPictDateOrFileDate());
        }
    });
}

void TFormAlbumView::RebuildAllThumbnails() {
    PlainGuard(" Error in FormAlbumView.RebuildAllThumbnails: ", [&] {
        // An unset hook is read cautiously for the folders but not for the library: without
        // IsReadOnly the library counts as writable, without IsWatchDirAvail the folders count as
        // unavailable and nothing is rebuilt.
        if (!FIndexFile || (IsReadOnly && IsReadOnly()) || !(IsWatchDirAvail && IsWatchDirAvail())) {
            return;
        }
        // All pictures are marked before the work is requested once, so the request sees the
        // complete set of marks.
        for (const auto& pict : FIndexFile->GetPictList().Picts()) {
            pict->ForceRegenThumbnail();
        }
        AddParseWorkToBackgroundList(true, QString());
    });
}

void TFormAlbumView::ReparseBadPics() {
    PlainGuard(" Error in FormAlbumView.ReparseBadPics: ", [&] {
        if (!FIndexFile || !FThumbThread) {
            return;
        }
        for (const auto& owned : FIndexFile->GetPictList().Picts()) {
            TPict* p = owned.get();
            // A picture counts as bad when it is not deleted, has width and height 0, and
            // IsParsedDateOne holds. Its folder must also be online, since a file that cannot be
            // reached would fail again.
            if (!p->Data.deleted && p->Data.height == 0 && p->Data.width == 0 && p->IsParsedDateOne() &&
                FIndexFile->GetPicDirs().IsPicDirOnline(p->picdir_id)) {
                AddThumbnailWork(*p, false);
                // The mark follows the queueing, so a picture whose queueing throws is not left
                // waiting for work that does not exist.
                p->MarkWaitingToBuild();
            }
        }
    });
}

void TFormAlbumView::PurgeThumbnails() {
    try {
        if (!FIndexFile) {
            return;
        }
        TPictList& list = FIndexFile->GetPictList();
        int count = 0;
        qint64 bytes = 0;
        list.GetThumbnailMemoryUsed(count, bytes);
        // Without preferences the budget is 16 MiB, that is 16,777,216 bytes. Reaching the budget
        // exactly already starts the reclaiming.
        const qint64 budget = AmPrefs ? AmPrefs->MaxThumbnailMemory() : qint64(16) * 1024 * 1024;
        if (bytes >= budget) {
            list.ReclaimExcessThumbnailMemory(bytes, budget);
        }
    } catch (const std::exception&) {
        // The next tick tries again.
    }
}

void TFormAlbumView::SetupVideoThumbCreator() {
    try {
        if (!FThumbThread) {
            return;
        }
        const int seconds = AmPrefs ? AmPrefs->MaxVideoThumbSecs : 0;
        const QString program =
            (VideoProgramFolder ? VideoProgramFolder() : QString()) + QStringLiteral("/cvvideo");
        // Both conditions are needed: a limit above 0, which missing preferences do not give, and
        // a program file that can be run.
        if (seconds > 0 && QFileInfo(program).isExecutable()) {
            FThumbThread->FVideoProgram = program;
            FThumbThread->FVideoTimeLimit = seconds / kSecsPerDay;
        } else {
            // Both values are reset, so a program set by an earlier call does not stay in use
            // after the limit was changed to 0.
            FThumbThread->FVideoProgram.clear();
            FThumbThread->FVideoTimeLimit = 0;
        }
    } catch (const std::exception&) {
        // Without the program, videos get the in-process thumbnail.
    }
}

// ---- Worker callbacks -------------------------------------------------------------------------------

void TFormAlbumView::GetPicCopyForWorker(const QString& guid, TPict& pict, QString& backupName,
                                         TPicSettings& settings) {
    // The name is cleared before anything can fail, so each early return hands back no backup
    // name.
    backupName.clear();
    try {
        // The request carries an id and the picture is looked up now, because it may have left the
        // library while the request waited. An empty file name is the answer that tells the worker
        // to skip it.
        TPict* source = FIndexFile ? FIndexFile->GetPictList().LocatePicById(ParseGuid(guid)) : nullptr;
        if (!source) {
            pict.Clear();
            pict.SetFileName(QString());
            return;
        }
        if (const QString refusal = FIndexFile->RewriteRefusal(source->FileName()); !refusal.isEmpty()) {
            // The change stays in the library; retrying would only say this again.
            AddToLog("Metadata not written into " + source->FileName() + ": " + refusal +
                     ". The change is kept in the library only.");
            source->SetExifUpdateRequired(false);
            pict.SetFileName(QString());
            return;
        }
        const QString backup = FIndexFile->GetRequiredPicBackupFilename(*source);
        // The worker gets a copy, so the user can go on editing the library's picture while the
        // file is written. OnMetadataUpdated later compares the two to notice such an edit.
        pict.Assign(*source);
        if (PicSettings) {
            settings.Assign(*PicSettings);
        }
        // The backup name is handed over last, when the copy and the settings are complete.
        backupName = backup;
    } catch (const std::exception& e) {
        // The worker skips a picture it was given no file for, so the file is not touched; the
        // library keeps the request and a later round tries again.
        pict.SetFileName(QString());
        backupName.clear();
        AddToLog("Metadata not written into picture " + guid + ": " + ExceptionMessage(e));
    }
}

void TFormAlbumView::OnMetadataUpdated(TPict& copy) {
    try {
        // The copy is matched to the library's picture by id; if that picture has gone in the
        // meantime, the result is dropped.
        TPict* pict = FIndexFile ? FIndexFile->GetPictList().LocatePicById(copy.Data.picture_id) : nullptr;
        if (!pict) {
            return;
        }
        // A write that failed leaves the request on the copy: the picture keeps it and is queued
        // again by the next round of work, after the others were written.
        if (copy.exif_upd_req) {
            return;
        }
        // An edit made while the file was written is not in it: the request stays for the next
        // round.
        if (pict->Data.mod_dt == copy.Data.mod_dt) {
            pict->SetExifUpdateRequired(false);
        }
        qint64 size = 0;
        TDateTime writeTime = 0;
        TDateTime creationTime = 0;
        // Writing metadata changes the file's size and time, so both are read again. With the old
        // values, VerifyPicturesExist would take the file for changed, rebuild its thumbnail and
        // clear its CRC.
        GetFileSizeAndTimesUtc(pict->FileName(), size, writeTime, creationTime);
        // A size of 0 means that nothing usable was read, and the stored size and date stay as
        // they are.
        if (size > 0) {
            pict->SetFilesize(size);
            pict->SetFileDate(writeTime);
        }
        pict->SetCrc(copy.GetCrc());
        pict->exif_save_dt = copy.exif_save_dt;
        // The first value is kept: a later write fills precrc only while it is still 0.
        if (pict->precrc == 0) {
            pict->precrc = copy.precrc;
        }
        pict->SetModified(true);
        const std::vector<TPict*>* selected = GetSelectedList();
        // The selection display is refreshed when this picture is the single one selected; with
        // several selected it is left alone.
        if (selected && selected->size() == 1 && selected->front() == pict) {
            SelectedPicsChanged();
        }
        if (FormPicFullScn && FormPicFullScn->isVisible()) {
            FormPicFullScn->UpdateChangedPic(*pict);
        }
    } catch (const std::exception&) {
        // The worker must never be stopped by the user-interface side.
    }
}

void TFormAlbumView::OnFinishTasks(bool anythingChanged) {
    PlainGuard(" Error in FormAlbumView.OnFinishTasks: ", [&] {
        // The base class finishes first, then the library is saved and the smart groups are
        // refreshed, so these steps work on completed results.
        TFormBaseView::OnFinishTasks(anythingChanged);
        if (SaveQuietly) {
            SaveQuietly();
        }
        RefreshSmartAlbumGroups(false);
        const int failures = FThumbThread ? FThumbThread->FExifFailures.load() : 0;
        if (failures > 0) {
            // The counter is reset before the message opens. A second call while the box is open
            // then finds 0, and the next round does not report the same failures.
            FThumbThread->FExifFailures = 0;
            if (ShowMessage) {
                ShowMessage("Unable to update metadata on " + QString::number(failures) + " image(s)." +
                                "\r\n" + "Ensure you have enough free space in your watch folders.",
                            QStringLiteral("Warning"), false);
            }
        }
    });
}

void TFormAlbumView::OnWorkerLog(const QString& text) {
    try {
        AddToLog(text);
        if (FormMainFrm) {
            FormMainFrm->AddToDebugLog(text);
        }
    } catch (const std::exception&) {
        // A line the log cannot take is dropped: logging never stops the worker.
    }
}

void TFormAlbumView::OnImageCrcComputed(TPict& copy) {
    try {
        if (TPict* pict =
                FIndexFile ? FIndexFile->GetPictList().LocatePicById(copy.Data.picture_id) : nullptr) {
            // Only the signature is taken from the copy, so edits made to the picture during the
            // calculation are kept.
            pict->image_crc = copy.image_crc;
            pict->SetModified(true);
        }
    } catch (const std::exception&) {
        // A signature not stored stays 0, and pictures with 0 are queued again.
    }
}

// ---- Metadata writes -----------------------------------------------------------------------------------

void TFormAlbumView::QueueExifUpdate(TPict* pict, bool atFront) {
    if (!pict || !pict->CanMetadataBeRewritten()) {
        return;
    }
    // The request is marked on the picture before it is queued, and also when there is no worker,
    // so it does not depend on the queue alone. Pictures whose metadata cannot be rewritten were
    // turned away above.
    pict->SetExifUpdateRequired(true);
    if (FThumbThread) {
        FThumbThread->AddExifUpdateRequest(pict->Data.picture_id, atFront);
    }
}

void TFormAlbumView::AddPictureToExifUpdateList(TPict* pict) {
    PlainGuard(" Error in FormAlbumView.AddPictureToExifUpdateList: ", [&] { QueueExifUpdate(pict, false); });
}

void TFormAlbumView::AddPictureToExifUpdateListFront(TPict* pict) {
    PlainGuard(" Error in FormAlbumView.AddPictureToExifUpdateListFront: ",
               [&] { QueueExifUpdate(pict, true); });
}

void TFormAlbumView::UpdateEXIFForPics(const std::vector<TPict*>& picts) {
    for (TPict* pict : picts) {
        // The first failure ends the loop with one message. Pictures before it keep their
        // requests, and those after it are not queued.
        try {
            AddPictureToExifUpdateList(pict);
        } catch (const std::exception& e) {
            AddToLog("Error in UpdateEXIFForPics: " + ExceptionMessage(e));
            if (ShowMessage) {
                ShowMessage(QStringLiteral("Error updating MetaData in pictures."), QStringLiteral("Error"),
                            true);
            }
            return;
        }
    }
}

// ---- Automatic keywords -------------------------------------------------------------------------------

bool TFormAlbumView::UpdateAutoKeywordsForPic(TPict& pict, const QString& formerText) {
    return FIndexFile && FIndexFile->UpdateAutoKeywordsForPic(pict, formerText);
}

bool TFormAlbumView::UpdateAutoKeywords(const std::vector<TPict*>& picts, const QString& formerText) {
    try {
        std::vector<TPict*> changed;
        for (TPict* pict : picts) {
            // Deleted pictures and null pointers are passed over. A picture is collected when its
            // keywords really changed, which keeps the others' files from being rewritten.
            if (pict && !pict->Data.deleted && UpdateAutoKeywordsForPic(*pict, formerText)) {
                changed.push_back(pict);
            }
        }
        // The files are updated only if the setting asks for it; otherwise the new keywords stay
        // in the library.
        if (!changed.empty() && PicSettings && PicSettings->psAutoUpdateMetadata) {
            UpdateEXIFForPics(changed);
        }
        // The smart groups are refreshed even when no keyword changed, since callers such as
        // ProcessCopyPasteRequest have altered album membership just before.
        RefreshSmartAlbumGroups(false);
        return !changed.empty();
    } catch (const std::exception& e) {
        AddToLog("Error in PerformAutoKeywordUpdate: " + ExceptionMessage(e));
        if (ShowMessage) {
            ShowMessage(QStringLiteral("Error updating auto keywords."), QStringLiteral("Error"), true);
        }
        return false;
    }
}

bool TFormAlbumView::PerformAutoKeywordUpdate(TCvIndexFile& index, const QString& formerText) {
    std::vector<TPict*> picts;
    // The pointers are gathered first, so the library's list is not being walked while keywords
    // and groups change. Deleted pictures are gathered too; UpdateAutoKeywords skips them.
    picts.reserve(std::size_t(index.GetPictList().Count()));
    for (const auto& pict : index.GetPictList().Picts()) {
        picts.push_back(pict.get());
    }
    return UpdateAutoKeywords(picts, formerText);
}

// ---- Backups and reverts ----------------------------------------------------------------------------------

bool TFormAlbumView::SavePicBackup(const QString& fileName) {
    // The result is a permission: false tells the caller to leave the file alone, because
    // rewriting is refused or the backup failed.
    try {
        // Every command that rewrites a picture asks for its backup first: a file reached
        // through a link to elsewhere is left as it is.
        if (const QString refusal = FIndexFile ? FIndexFile->RewriteRefusal(fileName) : QString();
            !refusal.isEmpty()) {
            const QString text = "The file " + fileName + " was not changed: " + refusal + ".";
            AddToLog(text);
            if (ShowMessage) {
                ShowMessage(text, QStringLiteral("Error"), true);
            }
            return false;
        }
        TPict* pict = FIndexFile ? FIndexFile->GetPictList().LocatePicByName(fileName) : nullptr;
        // A file the library does not know has no backup to make, so the caller may go on.
        if (!pict) {
            return true;
        }
        const QString backup = FIndexFile->GetPicBackupFilename(pict);
        // The inner block tells the user about a backup that could not be written. Failures before
        // it, such as in finding the name, reach the outer block and are only logged.
        try {
            pict->SaveBackupFile(backup);
            return true;
        } catch (const std::exception& e) {
            if (ShowMessage) {
                ShowMessage("Unable to save backup file (" + ExceptionMessage(e) + ")!",
                            QStringLiteral("Error"), true);
            }
            return false;
        }
    } catch (const std::exception& e) {
        AddToLog("Error saving backup file: " + ExceptionMessage(e));
        return false;
    }
}

void TFormAlbumView::RevertSelectedFiles(const std::vector<TPict*>& picts) {
    if (picts.empty()) {
        return;
    }
    const QString count = QString::number(picts.size());
    const QString text = "Are you sure you wish to restore the currently selected images?\r\n" + count +
                         (picts.size() == 1 ? " image" : " images") +
                         " will be restored.  You will not be able to undo this operation!";
    // Without a way to ask, nothing is reverted, because the step cannot be undone.
    if (!AskOkCancel || !AskOkCancel(text, QStringLiteral("Ok to Revert?"))) {
        return;
    }
    // Qt keeps override cursors on a stack, so this call needs exactly one restore. That is why
    // both the failure path and the normal path have one.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Ids are passed instead of pointers, and RevertFile looks each picture up again. The
        // folder is rescanned once, after the last file.
        for (const TPict* pict : picts) {
            RevertFile(pict->Data.picture_id);
        }
        RescanPictureDir();
    } catch (...) {
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    QGuiApplication::restoreOverrideCursor();
}

void TFormAlbumView::RevertFile(const TGUID& id) {
    PlainGuard("FormAlbumView.RevertFile: ", [&] {
        TPict* pict = FIndexFile ? FIndexFile->GetPictList().LocatePicById(id) : nullptr;
        if (!pict) {
            return;
        }
        const QString backup = StoredPathToOsPath(FIndexFile->GetPicBackupFilename(pict));
        if (!backup.isEmpty() && SafeFileExists(backup)) {
            // The order protects the backup: ReplaceFileWith throws if it cannot finish, so the
            // backup is removed only after its bytes are in place.
            ReplaceFileWith(backup, pict->FileName());
            QFile::remove(backup);
        }
        // The thumbnail is rebuilt even when no backup was found and the file stayed as it was.
        pict->ForceRegenThumbnail();
    });
}
