// The viewer's commands on the shown picture and the write-back that carries each change of the
// viewer's copy into the view's record, the library database and the file's metadata.
#include "dialogs/viewer/PicFullScn.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "controls/RatingChanger.h"
#include "controls/grid/ThumbView.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/DialogServices.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "imaging/PictMetadata.h"
#include "imaging/PictThumbnailBuild.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// User input is left out on purpose: clicks and key presses stay queued, so no second command can
// start in the middle of the running one. Timers and paint events still run.
void PumpEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// gives it on every way out of the scope, exceptions included, and copying is forbidden because a
// copy would restore twice.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() {
        QApplication::restoreOverrideCursor();
        PumpEvents();
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Holds a picture's bitmap lock for one scope and releases it also when an exception leaves that
// scope. It keeps a reference, so the picture must outlive the lock.
struct TBitmapLock {
    explicit TBitmapLock(TPict& pict) : Pict(pict) { Pict.LockBitmap(); }
    ~TBitmapLock() { Pict.UnlockBitmap(); }
    TBitmapLock(const TBitmapLock&) = delete;
    TBitmapLock& operator=(const TBitmapLock&) = delete;
    TPict& Pict;
};

// With no settings loaded the answer is false, and ChangeRating then updates the record without
// asking for the rating to be written into the file.
bool ExportsRatings() {
    return PicSettings && PicSettings->psExportRatings;
}

// Where a tool bar's panel opens: under its button, or under the bar's overflow arrow when the
// bar has no room for the button (a hidden button keeps a stale place at the bar's left end).
QPoint PanelAnchor(const QToolBar& bar, QAction* action) {
    QWidget* anchor = bar.widgetForAction(action);
    if (!anchor || !anchor->isVisible()) {
        // This is the object name Qt itself gives the extension button of a QToolBar; findChild
        // answers null if the bar has none.
        anchor = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    }
    if (!anchor || !anchor->isVisible()) {
        return QCursor::pos();
    }
    // The button's lower left corner in screen coordinates: a button 24 pixels high at (300, 50)
    // opens the panel at (300, 74).
    return anchor->mapToGlobal(QPoint(0, anchor->height()));
}

} // namespace

bool TFormPicFullScn::Editable() const {
    TPict* pict = GetCurPic();
    if (!pict || !Writable()) {
        return false;
    }
    // An unset IsReadOnly callback counts as "not read-only", so Writable() alone then decides for
    // an existing picture.
    return !(Host.IsReadOnly && Host.IsReadOnly(pict->FileName()));
}

void TFormPicFullScn::ApplyPaneFinalChanges() {
    // isHidden() tells whether the pane itself was closed. isVisible() would also be false while
    // the whole window is not on screen, and pending edits would be passed over.
    if (!PanelRHS->isHidden()) {
        Pane->ApplyFinalChanges(true);
    }
}

// ---- Write-back -----------------------------------------------------------------------------------

void TFormPicFullScn::UpdateBaseViewPic(TPict* copy, bool writeMetadata) {
    // Carries the viewer's copy into the record with the same id. The order is: compare, copy the
    // fields, write or queue the metadata, hand over the thumbnail, then tell the host and save.
    // The commands call it after they have changed the copy, never before.
    CvGuard("PicFullScn.UpdateBaseViewPic failed: ", [&] {
        // Set ahead of the early returns, so FormClose refreshes the view even when no record is
        // found for the copy.
        FViewRefreshNeeded = true;
        if (!copy || !Host.ViewRecord) {
            return;
        }
        TPict* record = Host.ViewRecord(copy->GetId());
        if (!record) {
            // Without a record in the view nothing is saved either; the change then lives in the
            // copy alone.
            return;
        }
        record->ForceRegenThumbnail();
        {
            const TBitmapLock lock(*record);
            // Must be worked out before AssignFields, which would wipe out the difference. A
            // rotation that takes the file from 2,000,000 to 1,950,000 bytes gives true, and the
            // copy's new thumbnail follows below; a mere rating change gives false.
            const bool fileChanged =
                record->GetCrc() != copy->GetCrc() || record->Data.filesize != copy->Data.filesize;
            record->AssignFields(*copy);
            record->SetModified(true);
            // The file is touched when four things hold: the caller asks for it, settings are
            // loaded, automatic metadata update is on, and the file exists. Otherwise the change
            // stays in the record, and the saving below still happens.
            if (writeMetadata && PicSettings && PicSettings->psAutoUpdateMetadata &&
                SafeFileExists(record->FileName())) {
                const bool readOnly = Host.IsReadOnly ? Host.IsReadOnly(record->FileName())
                                                      : IsFileReadOnly(record->FileName());
                if (readOnly) {
                    // The record already has the new fields at this point, so the warning concerns
                    // the file alone and the method goes on to save.
                    DialogPrompter().ShowMessage(
                        QStringLiteral("Warning"),
                        QStringLiteral("Unable to update EXIF/IPTC (file is read-only)."), false, false);
                } else {
                    try {
                        // A write-now mark on either side makes the write happen here, while the
                        // caller waits. Without one the job is queued.
                        if (record->FWriteNow || copy->FWriteNow) {
                            const QString backup =
                                Host.BackupFilename ? Host.BackupFilename(*record) : QString();
                            WriteMetadataToFile(*record, *PicSettings, backup);
                            // Both marks are spent with this write; one left standing would force
                            // the next small change into the file at once as well.
                            record->FWriteNow = false;
                            copy->FWriteNow = false;
                            // Brings the copy level with the record again, in case writing the
                            // file changed fields of the record.
                            copy->AssignFields(*record);
                        } else if (Host.QueueMetadataWrite) {
                            // The queue gets the record and not the copy, because the copies are
                            // freed when the viewer closes and a later write would reach into
                            // freed memory.
                            Host.QueueMetadataWrite(record);
                        }
                    } catch (const std::exception& e) {
                        // The record keeps the change; only the file lacks it.
                        DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                                     "Unable to save image with updated metadata: " +
                                                         ExceptionMessage(e),
                                                     true, false);
                    }
                }
            }
            if (fileChanged) {
                record->CopyThumbnail(*copy);
            }
        }
        // The block above has ended, so the record's bitmap lock is released before the host's
        // handlers run.
        if (Host.SelectedPicsChanged) {
            Host.SelectedPicsChanged();
        }
        if (Host.SaveChanges) {
            Host.SaveChanges();
        }
    });
}

// The opposite direction to UpdateBaseViewPic: a record changed elsewhere refreshes the viewer's
// copy with the same id. If the viewer holds no such picture, nothing happens.
void TFormPicFullScn::UpdateChangedPic(const TPict& record) {
    for (auto& copy : FPictures) {
        if (copy->GetId() == record.GetId()) {
            copy->AssignFields(record);
            copy->FWriteNow = false;
            // The write-now mark is cleared on both sides, so the next UpdateBaseViewPic does not
            // take it for a fresh request. The cast needs a record that is not itself a const
            // object.
            const_cast<TPict&>(record).FWriteNow = false;
            return;
        }
    }
}

void TFormPicFullScn::OnPaneSaveChanges(TPict* pict, bool writeMetadata, bool refreshSmartAlbums) {
    try {
        if (refreshSmartAlbums) {
            // Remembered until the viewer closes, when FormClose passes it to the host's
            // SelectDisplayedPic.
            FPicturesChanged = true;
        }
        UpdateBaseViewPic(pict, writeMetadata);
    } catch (const std::exception& e) {
        // The pane's edit stays in the copy; the log says why it did not reach the library.
        AddToLog("PicFullScn.OnPaneSaveChanges: " + ExceptionMessage(e));
    }
}

// ---- Rating, publishing, hidden -------------------------------------------------------------------------

void TFormPicFullScn::ChangeRating(int rating) {
    CvGuard("PicFullScn.ChangeRating failed: ", [&] {
        TPict* pict = GetCurPic();
        // Giving a picture the rating it already has, say 3 for 3, causes no write-back and no
        // save; the control and the pane are still brought up to date below.
        if (pict && pict->GetRating() != rating) {
            pict->SetRating(rating);
            UpdateBaseViewPic(pict, ExportsRatings());
        }
        RatingChangerFullScn->SetRating(rating);
        Pane->CurPictureChanged();
    });
}

// A picture in no album is first put into the host's auto-add album when it is to be published. If
// there is no such album, the method stops before it changes anything.
void TFormPicFullScn::ChangePublish(int mode) {
    CvGuard("PicFullScn.ChangePublish failed: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict) {
            return;
        }
        const bool inNoAlbum = pict->GetAlbumIdSeqList().trimmed().isEmpty();
        QString autoKeywords;
        // Mode 0 needs no album, so it skips this step and goes straight to setting the value.
        if (inNoAlbum && mode != 0) {
            TCvAlbum* album = Host.GetAutoAddAlbum ? Host.GetAutoAddAlbum() : nullptr;
            if (!album) {
                return;
            }
            if (TCvGroup* all = album->GetAllGroup()) {
                autoKeywords = all->AllAutoKeywords(true, false);
            }
            if (FLibrary) {
                FLibrary->AddPicToAlbum(*pict, *album, Prefs.WebCompress, quint8(Prefs.ShrinkType), false);
            }
        }
        // The host's own handler takes precedence. The fallback narrows the mode to eight bits, so
        // it must lie in 0 to 255; 256 would arrive as 0.
        if (Host.ChangePublishedValue) {
            Host.ChangePublishedValue(*pict, mode);
        } else {
            pict->SetPublishedToWeb(quint8(mode));
        }
        Pane->CurPictureChanged();
        // The file's metadata is asked for just when joining the album brought automatic keywords.
        // A picture that was already in an album leaves the text empty, and only the record
        // changes.
        UpdateBaseViewPic(pict, !autoKeywords.isEmpty());
    });
}

void TFormPicFullScn::SetHidden(bool hidden) {
    CvGuard("PicFullScn.ActionHiddenExecute failed: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict) {
            return;
        }
        pict->SetHidden(hidden);
        UpdateBaseViewPic(pict, true);
        // Comes after the write-back, so the host rebuilds its view from a record that already
        // carries the new flag.
        if (Host.RefreshDisplayedPics) {
            Host.RefreshDisplayedPics();
        }
    });
}

// ---- Rotation and flipping
// ----------------------------------------------------------------------------------

void TFormPicFullScn::RotateCurPic(int kind) {
    // The steps are ordered so that refusing costs nothing: permission first, then making the file
    // writable, then the backup, and the transform last. Each failure before the transform returns
    // with the file's content untouched.
    CvGuard("PicFullScn.RotateCurPic failed: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict || !pict->IsEditable()) {
            return;
        }
        const QString file = pict->FileName();
        if (Host.IsReadOnly && Host.IsReadOnly(file)) {
            if (!DialogPrompter().ShowMessage(
                    QStringLiteral("Overwrite file"),
                    QStringLiteral("The file is read-only, do you wish to overwrite anyway ?"), false,
                    true)) {
                return;
            }
            // A missing MakeWritable callback is treated like a failed one, so a read-only file is
            // not rewritten without it.
            if (!(Host.MakeWritable && Host.MakeWritable(file))) {
                DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                             QStringLiteral("The file can not be overwritten."), true, false);
                return;
            }
        }
        // Created after the questions above and kept to the end of the command, so the wait cursor
        // also covers FinishEdit.
        const TBusyCursor busy;
        // The file is rewritten only once its unchanged copy is safe.
        if (Host.SavePicBackup && !Host.SavePicBackup(file)) {
            return;
        }
        bool turned = false;
        try {
            turned = RotateOrFlip(*pict, kind);
        } catch (const std::exception& e) {
            // An exception leaves turned at false, so it ends in the same message as a plain
            // refusal; the log keeps the exact cause.
            AddToLog("PicFullScn.RotateCurPic: " + ExceptionMessage(e));
        }
        if (!turned) {
            DialogPrompter().ShowMessage(
                QStringLiteral("Error"),
                QStringLiteral("Unable to transform picture.  This file may not support a "
                               "lossless transform."),
                true, false);
        }
        // Runs after a failed transform too, and takes size, times and thumbnail from the file as
        // it now stands on disk.
        FinishEdit(*pict);
    });
}

void TFormPicFullScn::FinishEdit(TPict& pict) {
    CvGuard("PicFullScn.FinishEdit failed: ", [&] {
        qint64 size = 0;
        TDateTime writeTime = 0;
        TDateTime creationTime = 0;
        GetFileSizeAndTimesUtc(pict.FileName(), size, writeTime, creationTime);
        {
            // Covers the changed fields and the new thumbnail together and ends before the
            // write-back, which takes the record's own lock.
            const TBitmapLock lock(pict);
            pict.SetFilesize(size);
            pict.SetFileDate(writeTime);
            pict.Data.file_create_dt = creationTime;
            const int thumbSize = Prefs.ThumbSize;
            BuildThumbnail(pict, thumbSize, thumbSize);
        }
        // Must precede the write-back, or the record would be saved with the old modification
        // date.
        pict.SetModDateNow();
        UpdateBaseViewPic(&pict, true);
        Pane->CurPictureChanged();
        if (&pict == GetCurPic()) {
            // Forced, because the index is still the one shown last and an unforced call would
            // return without drawing the changed image.
            RedisplayPic(true);
        }
    });
}

// ---- Deleting and removing from the sub-album
// --------------------------------------------------------------

void TFormPicFullScn::RemoveCurrentFromList() {
    // The pane lets go of the picture before it is freed: showing the next one would apply its
    // edits to the freed copy.
    if (Pane && Pane->CurPict() == FPictures[FCurIndex].get()) {
        Pane->ClearPic();
    }
    // The list owns the copies, so this frees the picture. Pointers to it that a caller still
    // holds are dead from here on.
    FPictures.erase(FPictures.begin() + FCurIndex);
    // Stepping back one lets OnNextPicture land on the follower. With five pictures and index 2
    // removed, the index goes to 1 and then to 2, which is the former fourth. At index 0 it is -1
    // for a moment and then 0 again.
    --FCurIndex;
    if (FPictures.empty()) {
        CloseShow();
        return;
    }
    FLastDisplayedIndex = -1;
    OnNextPicture();
}

void TFormPicFullScn::DeleteCurrentPic() {
    CvGuard("PicFullScn.DeleteCurrentPic failed: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict || !Host.DeleteFile) {
            return;
        }
        FPicturesChanged = true;
        const QString file = pict->FileName();
        // Stopped first, because a player that holds the file open can block its deletion.
        StopVideoPlayer();
        // What counts is whether the file is gone. A failure reported for a file that no longer
        // exists goes on, so a picture whose file has vanished can still leave the library; a file
        // still present keeps its place in the list, even after a reported success.
        if (!Host.DeleteFile(file) && SafeFileExists(file)) {
            return;
        }
        if (SafeFileExists(file)) {
            return;
        }
        if (Host.DeletePic) {
            Host.DeletePic(file);
        }
        // Has to be last, since it frees the copy and may close the viewer.
        RemoveCurrentFromList();
    });
}

void TFormPicFullScn::RemoveCurrentPicFromGroup() {
    CvGuard("PicFullScn.RemoveCurrentPicFromGroup failed: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict || !FGroup) {
            return;
        }
        // The pane's pending edits go first, written at once, while the picture is still shown.
        ApplyPaneFinalChanges();
        FPicturesChanged = true;
        TCvAlbum* album = FGroup->Album();
        QString formerKeywords;
        // Decides between leaving the sub-album and leaving the album. In a group other than
        // gtAll, a picture counted in two groups leaves just this one; counted in one, it leaves
        // the album. A group without an album takes the first branch.
        if (!album || (FGroup->GroupType != gtAll && album->NumOfGroupsInThisAlbumPicIsIn(*pict) > 1)) {
            // Membership can be taken away by hand in user groups alone; for other types the
            // command ends here.
            if (FGroup->GroupType != gtUserGrp) {
                return;
            }
            // Read before the picture leaves, because UpdateAutoKeywords needs the keywords the
            // old membership gave it.
            formerKeywords = FGroup->AllAutoKeywords(false, true);
            pict->RemoveFromGroup(FGroup->Id);
        } else if (pict->IsInAlbum(album->Id)) {
            if (TCvGroup* all = album->GetAllGroup()) {
                formerKeywords = all->AllAutoKeywords(true, true);
            }
            album->RemovePicture(*pict);
        } else {
            return;
        }
        const bool changed = Host.UpdateAutoKeywords && Host.UpdateAutoKeywords(*pict, formerKeywords);
        // The write-back must come before the removal from the list, which frees the copy it
        // reads.
        UpdateBaseViewPic(pict, changed);
        RemoveCurrentFromList();
    });
}

// ---- Copying, other programs and windows
// --------------------------------------------------------------------

void TFormPicFullScn::CopyFileToClipboard() {
    CvGuard("PicFullScn.ActionEditCopyExecute failed: ", [&] {
        TPict* pict = GetCurPic();
        QWidget* focus = QApplication::focusWidget();
        // The picture counts as the target when nothing has the focus, or when the focus is on the
        // viewer, the window, the current page or something inside the video player. Elsewhere,
        // Ctrl+C belongs to the focused widget.
        const bool onPicture = !focus || focus == Viewer || focus == this ||
                               focus == Notebook1->currentWidget() ||
                               (VideoPlayer && VideoPlayer->isAncestorOf(focus));
        if (!onPicture) {
            // A text field of the pane copies its own selection.
            QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
            // sendEvent delivers directly to the widget, past the shortcut handling, and returns
            // when it is done. The event can therefore live on the stack.
            QApplication::sendEvent(focus, &copy);
            return;
        }
        if (pict) {
            // Puts a reference to the file on the clipboard, not its pixels; the clipboard takes
            // ownership of the data object.
            QApplication::clipboard()->setMimeData(TThumbView::MakeFileMimeData({pict->FileName()}, 1));
        }
    });
}

void TFormPicFullScn::CopyImageToClipboard() {
    CvGuard("PicFullScn.ActionCopyImageExecute failed: ", [&] {
        if (TPict* pict = GetCurPic()) {
            CopyToClipboard(*pict);
        }
    });
}

void TFormPicFullScn::DisplayWithDefaultViewer() {
    CvGuard("PicFullScn.DisplayWithDefaultViewer failed: ", [&] {
        TPict* pict = GetCurPic();
        if (pict && Host.OpenWithDesktop) {
            Host.OpenWithDesktop(pict->FileName());
        }
    });
}

void TFormPicFullScn::RunTool(int digit) {
    try {
        TPict* pict = GetCurPic();
        if (pict && Host.RunToolByShortcut) {
            Host.RunToolByShortcut(digit, pict->FileName());
        }
    } catch (const std::exception& e) {
        // A tool that fails to start changes nothing of the library.
        AddToLog("PicFullScn.RunToolByShortcut: " + ExceptionMessage(e));
    }
}

void TFormPicFullScn::StartSlideShow() {
    CvGuard("PicFullScn.ActionStartSlideShowExecute failed: ", [&] {
        if (!Host.StartSlideShow || FPictures.empty()) {
            return;
        }
        // Built in the order of FPictures, so FCurIndex points at the same picture in both. The
        // pointers are borrowed; the viewer still owns the copies.
        std::vector<TPict*> list;
        for (auto& pict : FPictures) {
            list.push_back(pict.get());
        }
        const QString audio = FGroup && FGroup->Show.IncAudio ? FGroup->Show.Audio : QString();
        Host.StartSlideShow(list, FLibrary, audio, FCurIndex);
    });
}

void TFormPicFullScn::ShowMapLocation() {
    CvGuard("PicFullScn.ShowMapLocation failed: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict) {
            return;
        }
        // Where editing is not possible the location is merely displayed. The editing branch
        // writes back just when the host reports a change.
        if (!Editable()) {
            if (Host.DisplayMapLocation) {
                Host.DisplayMapLocation(*pict);
            }
        } else if (Host.EditMapLocation && Host.EditMapLocation(*pict)) {
            UpdateBaseViewPic(pict, true);
            Pane->CurPictureChanged();
        }
    });
}

void TFormPicFullScn::FixCurImage() {
    CvGuard("PicFullScn.FixCurImage failed: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict || !Host.EditImage) {
            return;
        }
        try {
            Host.EditImage(*pict);
        } catch (...) {
            // The window comes back and is redrawn on the failing path too, before the exception
            // travels on. show() has no effect on a window that is already visible.
            show();
            RedisplayPic(true);
            throw;
        }
        show();
        RedisplayPic(true);
    });
}

void TFormPicFullScn::PrintCurImage() {
    CvGuard("PicFullScn.PrintCurImage failed: ", [&] {
        RealignPropertyPane();
        TPict* pict = GetCurPic();
        // Videos and PDFs end here without a message, as IsPictureFile lets picture files through
        // alone.
        if (!pict || !IsPictureFile(pict->FileName()) || !Host.PrintPicture) {
            return;
        }
        try {
            Host.PrintPicture(pict->FileName());
        } catch (const std::exception& e) {
            AddToLog("PRINTING_ERROR: " + ExceptionMessage(e));
            DialogPrompter().ShowMessage(QStringLiteral("Error"),
                                         QStringLiteral("Unable to print.  Error initializing printer."),
                                         true, false);
        }
    });
}

void TFormPicFullScn::SendEmail() {
    try {
        TPict* pict = GetCurPic();
        if (pict && Host.SendEmail) {
            pict->VerifyThumbnailIsLoaded();
            Host.SendEmail(*pict);
        }
    } catch (const std::exception& e) {
        // Mailing sends a copy of the file; nothing of the library changes.
        AddToLog("PicFullScn.SendEmail: " + ExceptionMessage(e));
    }
}

void TFormPicFullScn::lbArchiveMsgClick() {
    CvGuard("PicFullScn.lbArchiveMsgClick failed: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict || !Host.RestoreFromArchive || !Host.RestoreFromArchive(*pict)) {
            return;
        }
        // Asks for a display the way RedisplayPic does, but runs the timer's handler directly, so
        // the restored picture replaces the archive page without the delay.
        FDisplayPending = true;
        FDisplayedFile.clear();
        TimerDisplayTimer();
        pict->SetDeleted(false);
        UpdateBaseViewPic(pict, true);
        pict->ForceRegenThumbnail();
        if (Host.ViewRecord && Host.RequestThumbnail) {
            // The new thumbnail is requested for the library's record, which outlives the viewer's
            // copy.
            if (TPict* record = Host.ViewRecord(pict->GetId())) {
                Host.RequestThumbnail(*record);
            }
        }
        if (Host.RebuildAfterMerge) {
            Host.RebuildAfterMerge();
        }
        // UpdateBaseViewPic has already saved once, but RebuildAfterMerge ran after that, so its
        // result needs a save of its own.
        if (Host.SaveChanges) {
            Host.SaveChanges();
        }
    });
}

// ---- The keyword, album and additional-field panels
// ------------------------------------------------------------

void TFormPicFullScn::TogglePanel(int panel) {
    // FPanelOpen holds the state, not the button's check mark. The panel number indexes both
    // arrays without a range check, so callers must pass one of the pn constants.
    CvGuard("FormPicFullScn.TogglePanel: ",
            [&] { FPanelOpen[panel] ? ClosePanel(panel, false) : OpenPanel(panel); });
}

void TFormPicFullScn::OpenPanel(int panel) {
    CvGuard("FormPicFullScn.OpenPanel: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict || !Host.OpenPanel) {
            // Clicking a checkable button checks it by itself; the mark is taken back because no
            // panel opens.
            FPanelActions[panel]->setChecked(false);
            return;
        }
        // Set before the host is called: should the panel close again while OpenPanel runs,
        // ClosePanel's false is the last word.
        FPanelOpen[panel] = true;
        FPanelActions[panel]->setChecked(true);
        Host.OpenPanel(panel, PanelAnchor(*ToolbarEdit, FPanelActions[panel]), *pict);
    });
}

void TFormPicFullScn::ClosePanel(int panel, bool unlessSelecting) {
    CvGuard("FormPicFullScn.ClosePanel: ", [&] {
        // A click on the panel's button is about to toggle it.
        if (unlessSelecting) {
            if (QWidget* button = ToolbarEdit->widgetForAction(FPanelActions[panel]);
                button && button->underMouse()) {
                // Closing here would clear FPanelOpen, and the toggle that follows the click would
                // then open the panel again instead of leaving it closed.
                return;
            }
        }
        if (Host.ClosePanel) {
            Host.ClosePanel(panel);
        }
        FPanelOpen[panel] = false;
        FPanelActions[panel]->setChecked(false);
        if (panel == pnKeywords && Host.RefreshSmartAlbums) {
            Host.RefreshSmartAlbums();
        }
    });
}

// The shared end of the three panels' OK. The write-back precedes ClosePanel, so the smart albums
// refreshed on closing the keyword panel already see the new keywords.
void TFormPicFullScn::AfterPanelOk(int panel, TPict& pict, bool writeMetadata) {
    UpdateBaseViewPic(&pict, writeMetadata);
    Pane->CurPictureChanged();
    ClosePanel(panel, false);
}

void TFormPicFullScn::FinishedEditingKeywords(const QStringList& keywords, bool add, bool assignOnly) {
    CvGuard("FormPicFullScn.FinishedEditingKeywords: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict) {
            return;
        }
        bool changed = false;
        // assignOnly wins over add and replaces the whole list. The other two pass the keywords as
        // one text, so "sea" and "sun" go in as "sea,sun", and count as a change if at least one
        // was added or removed.
        if (assignOnly) {
            pict->AssignKeywords(keywords);
            changed = true;
        } else if (add) {
            changed = pict->AddKeywords(keywords.join(u',')) > 0;
        } else {
            changed = pict->RemoveKeywords(keywords.join(u',')) > 0;
        }
        // The record is updated in each case; the last argument decides just whether the file's
        // keywords are rewritten too.
        AfterPanelOk(pnKeywords, *pict, PicSettings && PicSettings->psExportKeywords && changed);
    });
}

void TFormPicFullScn::FinishedAssigningAlbums() {
    CvGuard("AlbumView.FinishedAssigningAlbums: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict || !Host.ApplyAlbumPanel) {
            return;
        }
        const bool write = Host.ApplyAlbumPanel(*pict);
        pict->SetModified(true);
        AfterPanelOk(pnAlbums, *pict, write);
    });
}

void TFormPicFullScn::FinishedEditingOther() {
    CvGuard("FormPicFullScn.FinishedEditingOther: ", [&] {
        TPict* pict = GetCurPic();
        if (!pict || !Host.CopyOtherFields) {
            return;
        }
        Host.CopyOtherFields(*pict);
        AfterPanelOk(pnOther, *pict, true);
    });
}
