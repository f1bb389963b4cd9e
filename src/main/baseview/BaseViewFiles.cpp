// The view's operations on the files of its selected pictures: read-only checks, lossless turns
// and flips with their backup, deleting to the trash, opening with the desktop's programs, the
// clipboard, and writing a pane's edits into the file.
#include "main/baseview/BaseView.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibShell.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/albums/AutoAdd.h"
#include "dialogs/editor/FormCustomThumbnails.h"
#include "dialogs/slideshow/SlideShow.h"
#include "imaging/PictMetadata.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/rename/PicRename.h"
#include "main/work/RotateStatus.h"
#include "platform/files/RenameNoReplace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>

#include <mutex>

namespace {

// Works on a copy of the selection and keeps three things in step: the files on disk, their TPict
// records and what the grid shows. The usual path is to ask the user, stop the album view's
// background tasks, change the files, update the records and refresh the display.
// TransformSelectedPics hands each kind of selection on to HandleTransform, directly for one
// picture and through a callback for several. OnMiDeletePicture lets DeleteFilesOneByOne try the
// files and then looks at the disk to see which pictures leave the album. Much of the outside work
// goes through the functions in FileOps and Windows; those in FileOps are called without a test,
// so they must be set beforehand, as InitFileHooks does.
constexpr int kDefaultThumbSize = 180;

// Restores the cursor however the operation ends.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so a copy of this object would restore once too often
    // and take off a cursor set elsewhere.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The album view's background work, stopped for an operation and restarted however it ends.
class TBackgroundPause {
public:
    explicit TBackgroundPause(TFormAlbumView* album) : FAlbum(album) {
        if (FAlbum) {
            FAlbum->StopAllBackgroundTasks();
        }
    }
    ~TBackgroundPause() {
        // An exception that leaves a destructor ends the program, so a failed restart is logged
        // and goes no further.
        try {
            if (FAlbum) {
                FAlbum->RestartAllBackgroundTasks();
            }
        } catch (const std::exception& e) {
            AddToLog("Restarting the background work: " + ExceptionMessage(e));
        }
    }
    // A copy would restart the tasks a second time, perhaps while the operation is still running.
    TBackgroundPause(const TBackgroundPause&) = delete;
    TBackgroundPause& operator=(const TBackgroundPause&) = delete;

private:
    TFormAlbumView* FAlbum;
};

// Lets the window repaint before the file is rewritten; the user's input waits.
void PumpEvents() {
    // Clicks and keys stay queued rather than lost, so none of them can start another operation
    // while HandleTransform is halfway. Paint and timer events still run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Expects at least one file. A single one is asked about by name, without its folder; from two on
// only the count is given.
QString DeleteQuestion(const QStringList& files, bool toTrash) {
    if (files.size() == 1) {
        const QString name = ExtractFileName(files.front());
        return toTrash ? "Are you sure you want to move '" + name + "' to the trash?"
                       : "Are you sure you want to permanently delete '" + name + "'?";
    }
    const QString count = QString::number(files.size());
    return toTrash ? "Are you sure you want to move these " + count + " items to the trash?"
                   : "Are you sure you want to permanently delete these " + count + " items?";
}

} // namespace

// Fills the hooks with the real implementations. The rest of the class calls through them, so
// another function can be put in their place without touching the operations.
void TFormBaseView::InitFileHooks() {
    FileOps.IsReadOnly = [](const QString& file) { return IsFileReadOnly(file); };
    FileOps.MakeWritable = [](const QString& file) { return ClearReadOnly(file); };
    FileOps.Delete = [](const QString& file, bool toTrash) {
        // SHDeleteFiles never deletes for good when the trash refuses: the file stays.
        SHDeleteFiles({file}, false, toTrash);
        // Success is judged by the disk and not by the call: a file that is still there gives
        // false, and DeleteFilesOneByOne then lists it as kept.
        return !SafePathExists(file);
    };
    FileOps.OpenWithDesktop = [](const QString& file) { DisplayURLWithBrowser(file); };
    FileOps.AssociatedProgram = [](const QString& file) { return GetAssociatedProgram(file); };
    FileOps.StartProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    // The lambda captures this, so FThumbView is read when the window opens and not when the hook
    // is set. The leading :: reaches the free function; the plain name would mean the member,
    // which takes no arguments.
    Windows.CustomizeThumbnails = [this](int thumbMode) {
        return ::CustomizeThumbnails(thumbMode, FThumbView);
    };
    Windows.GetNewPicName = [](const QString& fileName) { return ::GetNewPicName(fileName); };
    Windows.GetAutoAddAlbum = [this] { return ::GetAutoAddAlbum(GetPicIndexFile()); };
    Windows.StartSlideShow = [](std::vector<TPict*>& list, TCvIndexFile* library, const QString& audioFile,
                                int start) { ::StartSlideShow(list, library, audioFile, start); };
    // The callback holds the view by reference, so the view must live as long as the transforms
    // run. It leads back to HandleTransform, so several pictures get the same treatment as one.
    Windows.StartMultipleTransforms = [](TFormBaseView& view, int operation) {
        ::StartMultipleTransforms(view, operation,
                                  [&view](TPict* pict, int code) { view.HandleTransform(pict, code); });
    };
}

// ---- Read-only files ----------------------------------------------------------------------------

bool TFormBaseView::VerifyOkToOverwrite(const QString& fileName) {
    return CvGuard(" Error in FormBaseView.VerifyOkToOverwrite: ", [&] {
        if (!FileOps.IsReadOnly(fileName)) {
            return true;
        }
        if (!Prompt().ShowMessage(QStringLiteral("Overwrite file"),
                                  QStringLiteral("The file is read-only, do you wish to overwrite anyway ?"),
                                  false, true)) {
            return false;
        }
        // The user's yes is not enough: the answer is true only if the file could also be made
        // writable.
        if (FileOps.MakeWritable(fileName)) {
            return true;
        }
        Prompt().ShowMessage(QStringLiteral("Error"), QStringLiteral("The file can not be overwritten."),
                             true, false);
        return false;
    });
}

// Asks once for the whole selection instead of once for each file. With 5 pictures of which 2 are
// read-only there is one question, and a yes tries to make those 2 writable.
bool TFormBaseView::VerifyOkToOverwriteSelected() {
    return CvGuard(" Error in FormBaseView.VerifyOkToOverwriteSelected: ", [&] {
        QStringList readOnly;
        for (const TPict* pict : SelectedCopy()) {
            if (FileOps.IsReadOnly(pict->FileName())) {
                readOnly << pict->FileName();
            }
        }
        if (readOnly.isEmpty()) {
            return true;
        }
        const QString question =
            QStringLiteral("Some of the file(s) are read-only or not currently online.\r\n") +
            "Do you wish to proceed and attempt to modify all available files ?" + "\r\n" +
            "(Read-only files will be changed to writable if possible).";
        if (!Prompt().ShowMessage(QStringLiteral("Overwrite files"), question, false, true)) {
            return false;
        }
        // A file that can't be made writable does not stop the others. The result is still true,
        // and such a file fails later on its own, when it is changed.
        for (const QString& file : readOnly) {
            FileOps.MakeWritable(file);
        }
        return true;
    });
}

// ---- Turning and flipping -----------------------------------------------------------------------

void TFormBaseView::TransformSelectedPics(int operation) {
    CvGuard("Error rotating picture(s): ", [&] {
        const std::vector<TPict*> selected = SelectedCopy();
        // The questions come before the pause, so a refusal leaves the background tasks
        // undisturbed.
        if (selected.empty() || !VerifyOkToOverwriteSelected()) {
            return;
        }
        {
            // The enclosing block sets how long the pause lasts: the tasks are running again
            // before the display is refreshed.
            const TBackgroundPause pause(LibraryAlbumView());
            if (selected.size() == 1) {
                try {
                    // An error with a single picture is logged and shown here, so the refresh
                    // below still happens.
                    HandleTransform(selected.front(), operation);
                } catch (const std::exception& e) {
                    AddToLog(ExceptionMessage(e));
                    Prompt().ShowMessage(
                        QStringLiteral("Error"),
                        QStringLiteral("An error occurred while rotating or flipping this image.\r\n") +
                            "The file may be read-only or unable to support a lossless transform.",
                        true, false);
                }
            } else if (Windows.StartMultipleTransforms) {
                Windows.StartMultipleTransforms(*this, operation);
            }
        }
        RefreshDisplayedPics();
    });
}

// Rewrites one file and then brings its record up to date. The order matters: backup, rewrite,
// size and times, thumbnail, since each step relies on the one before.
void TFormBaseView::HandleTransform(TPict* pict, int operation) {
    CvGuard(" Error in FormBaseView.HandleTransform: ", [&] {
        // Skipped without an error, so a selection that mixes photos and videos carries on with
        // the pictures that can be turned.
        if (!pict || IsVideoFile(pict->FileName()) || !pict->IsEditable()) {
            return;
        }
        const QString fileName = pict->FileName();
        // Sets the state back to 0 on every way out, including the throw below when the backup
        // fails; otherwise the picture would stay marked as being worked on.
        struct TTransformMark {
            TPict& Pict;
            ~TTransformMark() { Pict.FTransformState = 0; }
        } mark{*pict};
        // Operation 0 is shown as state 1, any other operation as state 2. The redraw follows at
        // once so that the mark can appear before the slow part begins.
        pict->FTransformState = operation != 0 ? 2 : 1;
        RedrawThumbnail(pict);
        // The file is rewritten only once its unchanged copy is safe.
        if (TFormAlbumView* album = LibraryAlbumView(); album && !album->SavePicBackup(fileName)) {
            throw ECvPlainError("The backup of " + fileName +
                                " could not be written; the file was not changed.");
        }
        PumpEvents();
        RotateOrFlip(*pict, operation);
        qint64 size = 0;
        TDateTime writeTime = 0;
        TDateTime creationTime = 0;
        // The rewrite has changed the file, so the size and times in the record are read again
        // from disk.
        GetFileSizeAndTimesUtc(fileName, size, writeTime, creationTime);
        pict->SetFilesize(size);
        pict->SetFileDate(writeTime);
        pict->Data.file_create_dt = creationTime;
        // Without preferences the thumbnail is built for a box of 180 by 180.
        const int thumbSize = AmPrefs ? AmPrefs->ThumbSize : kDefaultThumbSize;
        BuildThumbnail(*pict, thumbSize, thumbSize);
        pict->FreePictureMemory();
        pict->MarkModified();
    });
}

// ---- Renaming -----------------------------------------------------------------------------------

void TFormBaseView::RenameSelectedPic() {
    CvGuard(" Error in FormBaseView.RenameSelectedPic: ", [&] {
        TFormAlbumView* album = LibraryAlbumView();
        if (album) {
            album->StopAllBackgroundTasks();
        }
        // Allows rescans again on every way out, including the early returns for a wrong selection
        // or an unchanged name.
        struct TRescansAllowed {
            TFormAlbumView* Album;
            ~TRescansAllowed() {
                if (Album) {
                    Album->EnableWatchDirRescan();
                }
            }
        } rescans{album};
        const std::vector<TPict*> selected = SelectedCopy();
        TCvIndexFile* index = GetPicIndexFile();
        if (selected.size() != 1 || !index || !Windows.GetNewPicName) {
            return;
        }
        TPict* pict = selected.front();
        const QString oldName = pict->FileName();
        // The row is noted before the rename, because the new name may belong elsewhere in the
        // sort order; -1 means there is no grid to put it back in.
        const int row = FThumbView ? FThumbView->GetPicScnRow(pict) : -1;
        const QString newName = Windows.GetNewPicName(oldName);
        // The same name back means there is nothing to rename, so neither the file nor the index
        // is touched.
        if (newName == oldName) {
            OnSelectionChange(nullptr);
            return;
        }
        CvGuard("Error performing picture rename: ", [&] {
            // Never over another file: a failed move changes nothing.
            if (RenameNoReplace(oldName, newName) != 0) {
                return;
            }
            // The move succeeded without replacing a file, so a record already under the new name
            // has no file behind it and is removed. When just the case changes, as from a.jpg to
            // A.jpg, a lookup that ignores case would find the very picture being renamed, so the
            // removal is skipped.
            if (oldName.compare(newName, Qt::CaseInsensitive) != 0) {
                index->RemovePicByFilename(newName, LibraryDb ? LibraryDb->NdxDb.get() : nullptr);
            }
            index->ChangeFilename(*pict, newName);
            pict->MarkModified();
            RebuildSelectedList();
            // MovePicToScnRow brings the picture back to the row noted above, so it doesn't jump
            // away from under the user.
            if (FThumbView && row >= 0) {
                FThumbView->MovePicToScnRow(pict, row);
            }
            RefreshDisplayedPics();
            if (album) {
                album->SaveChanges();
            }
        });
    });
}

// ---- Deleting -----------------------------------------------------------------------------------

void TFormBaseView::OnMiDeletePicture() {
    CvGuard(" Error in FormBaseView.OnMiDeletePicture: ", [&] {
        const std::vector<TPict*> selected = SelectedCopy();
        if (selected.empty()) {
            return;
        }
        // Declared outside the test so that it holds until the whole deletion is over. The mutex
        // is recursive, so code called from here on the same thread may lock it again.
        std::unique_lock<std::recursive_mutex> lock;
        if (PictureLock) {
            lock = std::unique_lock<std::recursive_mutex>(*PictureLock);
        }
        TFormAlbumView* album = LibraryAlbumView();
        if (album) {
            album->StopAllBackgroundTasks();
        }
        // From here on the work goes by file name, as a TPict pointer must not be used once
        // DeletePic has removed its picture.
        QStringList files;
        CvGuard("selected list section: ", [&] {
            for (const TPict* pict : selected) {
                if (pict->Data.deleted == 0) {
                    files << pict->FileName();
                }
            }
        });
        if (!files.isEmpty()) {
            CvGuard("shell delete section: ", [&] { DeleteFilesOneByOne(files); });
        }
        bool removed = false;
        CvGuard("Update database section: ", [&] {
            TCvDB* db = LibraryDb && LibraryDb->NdxDb ? LibraryDb->NdxDb.get() : nullptr;
            if (db) {
                db->StartTransaction();
            }
            // Commits on an exception as well: the files are already gone from disk, so the
            // removals made up to then have to last. The InTransaction test avoids a commit with
            // no transaction open.
            struct TCommit {
                TCvDB* Db;
                ~TCommit() {
                    if (Db && Db->InTransaction()) {
                        Db->Commit();
                    }
                }
            } commit{db};
            for (const QString& file : files) {
                // The disk decides which pictures leave the album. If 3 files were chosen and the
                // trash refused 1, that one keeps its record and 2 are removed; if the user said
                // no, the files are all still there and nothing is.
                if (album && !SafePathExists(file)) {
                    album->DeletePic(file);
                    removed = true;
                }
            }
        });
        if (removed) {
            CvGuard("clear select refresh section: ", [&] {
                // The selection still refers to pictures that have just been removed, so it is
                // emptied before anything is redrawn.
                ClearAllSelectedLists();
                RefreshDisplayedPics();
            });
        }
        CvGuard("Start BG tasks save changes section: ", [&] {
            if (album) {
                album->RestartAllBackgroundTasks();
                album->SaveChanges();
            }
        });
    });
}

void TFormBaseView::DeleteFilesOneByOne(const QStringList& files) {
    // Without preferences the careful choice holds in both tests: the files go to the trash, and
    // the user is asked first.
    const bool toTrash = !(AmPrefs && AmPrefs->SkipRecycleBin);
    if (!(AmPrefs && AmPrefs->SkipDelWarning) &&
        !Prompt().AskYesNo(files.size() == 1 ? QStringLiteral("Confirm File Delete")
                                             : QStringLiteral("Confirm Multiple File Delete"),
                           DeleteQuestion(files, toTrash))) {
        return;
    }
    // One at a time: a file that cannot go (a volume without a trash, a locked file) stays and is
    // named, and the others still go.
    QStringList kept;
    for (const QString& file : files) {
        try {
            // A false result and an exception count the same; the exception is also logged, as the
            // message to the user gives only file names.
            if (!FileOps.Delete(file, toTrash)) {
                kept << file;
            }
        } catch (const std::exception& e) {
            AddToLog("Deleting " + file + ": " + ExceptionMessage(e));
            kept << file;
        }
    }
    if (!kept.isEmpty()) {
        const QString reason = toTrash
                                   ? QStringLiteral("could not be moved to the trash and were not deleted:")
                                   : QStringLiteral("could not be deleted:");
        Prompt().ShowMessage(QStringLiteral("Error"),
                             "The following file(s) " + reason + "\r\n" + kept.join("\r\n"), true, false);
    }
}

// ---- Other programs and windows -----------------------------------------------------------------

void TFormBaseView::DisplaySelectedWithViewer() {
    PlainGuard("DisplaySelectedWithViewer Failed: ", [&] {
        const std::vector<TPict*> selected = SelectedCopy();
        if (!selected.empty()) {
            // With several pictures selected only the first is opened.
            FileOps.OpenWithDesktop(selected.front()->FileName());
        }
    });
}

void TFormBaseView::DisplayVideoWithMediaPlayer(const QString& fileName) {
    CvGuard(" Error in FormBaseView.DisplayVideoWithMediaPlayer: ", [&] {
        const QString program = FileOps.AssociatedProgram(fileName);
        if (program.isEmpty()) {
            Prompt().ShowMessage(QStringLiteral("Error"),
                                 "Unable to locate associated media player for video: " + fileName, true,
                                 false);
            return;
        }
        // The name is one argument of its own: no shell ever reads it.
        if (!FileOps.StartProgram(program, {fileName})) {
            throw ECvPlainError("Unable to start " + program);
        }
    });
}

void TFormBaseView::LocateInExplorer() {
    PlainGuard("BaseView.LocateInExplorer: ", [&] {
        const std::vector<TPict*> selected = SelectedCopy();
        // InitFileHooks does not set this hook, so it is tested before the call; without it
        // nothing happens.
        if (!selected.empty() && Windows.OpenExplorerTo) {
            Windows.OpenExplorerTo(selected.front()->FileName());
        }
    });
}

void TFormBaseView::CopyCurImageToClipboard() {
    CvGuard(" Error in FormBaseView.CopyCurImageToClipboard: ", [&] {
        const std::vector<TPict*> selected = SelectedCopy();
        // The clipboard takes one image, so with none or several selected nothing is copied and no
        // message appears.
        if (selected.size() != 1) {
            return;
        }
        const TBusyCursor busy;
        CopyToClipboard(*selected.front());
    });
}

void TFormBaseView::AddProductToCartForSelected(const QString& product) {
    PlainGuard("BaseView.AddProductToCartForSelected: ", [&] {
        if (!Windows.AddItemToCart) {
            return;
        }
        for (TPict* pict : SelectedCopy()) {
            if (!IsVideoFile(pict->FileName())) {
                Windows.AddItemToCart(*pict, product, ExtractFileExt(pict->FileName()));
            }
        }
    });
}

void TFormBaseView::CustomizeThumbnails() {
    CvGuard(" Error in FormBaseView.CustomizeThumbnails: ", [&] {
        if (!FThumbView) {
            return;
        }
        // The order of the tests matters: the window opens even without preferences, and they are
        // saved only if it returned true. The refresh below runs in either case.
        if (Windows.CustomizeThumbnails && Windows.CustomizeThumbnails(GetThumbMode()) && AmPrefs) {
            AmPrefs->SaveIfWritable();
        }
        RefreshDisplayedPics();
    });
}

// ---- A pane's edits into the file ---------------------------------------------------------------

void TFormBaseView::WritePaneMetadata(TPict& pict, TFormAlbumView* album) {
    if (FileOps.IsReadOnly(pict.FileName())) {
        Prompt().ShowMessage(QStringLiteral("Warning"),
                             QStringLiteral("Unable to update EXIF/IPTC (file is read-only)."), false, false);
        return;
    }
    // The flag is good for one write. It is cleared before the attempt, so even after a failure
    // the next edit is queued unless the flag is set again.
    const bool now = pict.FWriteNow;
    pict.FWriteNow = false;
    if (!now) {
        if (album) {
            // Put at the front, so this edit comes ahead of pictures already waiting.
            album->AddPictureToExifUpdateListFront(&pict);
        }
        return;
    }
    try {
        TCvIndexFile* index = GetPicIndexFile();
        // Without an index there is no backup name, and WriteMetadataToFile is given an empty one.
        const QString backup = index ? index->GetPicBackupFilename(&pict) : QString();
        if (PicSettings) {
            WriteMetadataToFile(pict, *PicSettings, backup);
        }
    } catch (const std::exception& e) {
        // The error ends here with a message, so the caller continues as after a successful write.
        Prompt().ShowMessage(QStringLiteral("Error"),
                             "Unable to update image metadata: " + pict.FileName() + "\r\n" + "(" +
                                 ExceptionMessage(e) + ")",
                             true, false);
    }
}
