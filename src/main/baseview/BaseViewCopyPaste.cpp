// Picture files between the views, the desktop and other programs: the clipboard, drops on the
// grids and the plain copy or move into a folder with the library's bookkeeping. One request at a
// time for all views, as a drop or a paste runs to its end before the next can start.
#include "main/baseview/BaseView.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/files/CopyMoveFiles.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QMenu>

namespace {

// Carries one copy or move of picture files from request to finished bookkeeping, with the request
// held in a single static object that all views share. A drop or a paste fills in sources, target
// and copy flag, and ProcessCopyPasteRequest is the point where a view acts on them.
// PerformSimpleCopyPaste then handles the files, and TakeCopiedFiles brings the library's records
// in line with the result. A right-button drag stops halfway: the request stays filled until one
// of the two menu handlers finishes it.
constexpr int kEffectCopy = 1;
constexpr int kEffectMove = 2;
constexpr int kEffectLink = 4;

} // namespace

// The object is created on the first call and lives until the program ends. Nothing is reset
// between requests by itself, so each new one must overwrite the fields it relies on.
TCopyPasteRequest& TFormBaseView::Request() {
    static TCopyPasteRequest request;
    return request;
}

void TFormBaseView::EditCopy() {
    CvGuard("BaseView.EditCopy: ", [&] { CopySelectedPicsToClipboard(false); });
}

void TFormBaseView::EditCut() {
    CvGuard("BaseView.EditCut: ", [&] { CopySelectedPicsToClipboard(true); });
}

void TFormBaseView::CopySelectedPicsToClipboard(bool move) {
    CvGuard("BaseView.CopySelectedPicsToClipboard: ", [&] {
        if (FThumbView) {
            move ? FThumbView->EditCut() : FThumbView->EditCopy();
        }
    });
}

void TFormBaseView::CopyTargetList(const QStringList& fileNames) {
    CvGuard(" Error in FormBaseView.CopyTargetList: ", [&] { Request().Sources = fileNames; });
}

void TFormBaseView::SetupCopyTargetDataByCurSelection() {
    CvGuard("BaseView.SetupCopyTargetDataByCurSelection: ", [&] {
        // The shared request still holds the target of the one before, so all three fields are
        // emptied, or a paste could land in an old folder.
        Request().TargetAlbum = nullptr;
        Request().TargetGroup = nullptr;
        Request().TargetFolder.clear();
    });
}

// Takes the allowed effects as a set of bits and leaves a single one in dropEffect. True means the
// request can go ahead; false means the menu will decide.
bool TFormBaseView::SetupCopyPasteMode(Qt::KeyboardModifiers, const QPoint& point, int& dropEffect) {
    return CvGuard(" Error in FormBaseView.SetupCopyPasteMode: ", [&] {
        TCopyPasteRequest& r = Request();
        r.Copy = true;
        // The order of the tests is the priority: link, then move, then copy. With 1 + 2 = 3 the
        // result is 2 and Copy becomes false; with 7 it is 4 and Copy stays true.
        if (dropEffect & kEffectLink) {
            dropEffect = kEffectLink;
        } else if (dropEffect & kEffectMove) {
            dropEffect = kEffectMove;
            r.Copy = false;
        } else if (dropEffect & kEffectCopy) {
            dropEffect = kEffectCopy;
        }
        if (r.RightButtonDrag) {
            pmCopyPasteMode->setDefaultAction(dropEffect == kEffectCopy ? miCopyMode : miMoveMode);
            if (ShowCopyPasteMenu) {
                ShowCopyPasteMenu(point);
            }
            return false;
        }
        return true;
    });
}

// The views do the work: the base has no target of its own.
void TFormBaseView::ProcessCopyPasteRequest() {}

// Has to be called before SetupCopyPasteMode, which reads this flag to choose between going ahead
// and showing the menu.
void TFormBaseView::SetupDropButtonState(Qt::MouseButtons buttons) {
    Request().RightButtonDrag = buttons & Qt::RightButton;
}

void TFormBaseView::EndCopyPasteRequest() {
    Request().RightButtonDrag = false;
}

// On X11 and Wayland a file manager that takes a move moves the files itself; a target that
// only read or copied them reports a move too. Deleting the sources here could lose the only
// copy, so a drop onto another program never touches them.
void TFormBaseView::OnAfterDrop(const QStringList&, int, bool) {}

// Runs the request that the right-button drop left behind. The user's choice replaces the Copy
// value that SetupCopyPasteMode derived from the drop effect.
void TFormBaseView::miCopyModeClick() {
    CvGuard(" Error in FormBaseView.miCopyModeClick: ", [&] {
        Request().Copy = true;
        ProcessCopyPasteRequest();
        EndCopyPasteRequest();
    });
}

void TFormBaseView::miMoveModeClick() {
    CvGuard(" Error in FormBaseView.miMoveModeClick: ", [&] {
        Request().Copy = false;
        ProcessCopyPasteRequest();
        EndCopyPasteRequest();
    });
}

void TFormBaseView::PerformCopyOrPaste(const QStringList& fileNames, bool copy) {
    CvGuard(" Error in FormBaseView.PerformCopyOrPaste: ", [&] {
        // Target, sources and mode must all be in the shared request before
        // ProcessCopyPasteRequest, which gets no arguments.
        SetupCopyTargetDataByCurSelection();
        CopyTargetList(fileNames);
        Request().Copy = copy;
        ProcessCopyPasteRequest();
        RefreshDisplayedPics();
        EndCopyPasteRequest();
    });
}

bool TFormBaseView::DefaultCopyMoveFiles(const QStringList& sources, const QString& folder, int mode,
                                         bool copy, QStringList& doneSources, QStringList& doneTargets) {
    TCvIndexFile* index = GetPicIndexFile();
    // StartCopyMove takes the finished targets before the finished sources, the reverse of this
    // method's own parameters; both are string lists, so the compiler would not notice a swap.
    return FormCopyMoveFiles()->StartCopyMove(sources, folder, &doneTargets, &doneSources, mode, copy,
                                              QString(), index);
}

void TFormBaseView::PerformSimpleCopyPaste() {
    CvGuard("Error with TFormBaseView.PerformSimpleCopyPaste: ", [&] {
        const TCopyPasteRequest& r = Request();
        TFormAlbumView* album = LibraryAlbumView();
        if (album) {
            album->StopAllBackgroundTasks();
        }
        QStringList doneSources;
        QStringList doneTargets;
        const int mode = AmPrefs ? AmPrefs->CopyMoveMode : 3;
        // A CopyMoveFilesTo that has been set takes the place of the dialog. Either way the two
        // lists report what was really done, which can be less than was asked for.
        if (CopyMoveFilesTo) {
            CopyMoveFilesTo(r.Sources, r.TargetFolder, mode, r.Copy, doneSources, doneTargets);
        } else {
            DefaultCopyMoveFiles(r.Sources, r.TargetFolder, mode, r.Copy, doneSources, doneTargets);
        }
        // The lists are read in step: doneSources[i] went to doneTargets[i]. With 3 sources and 2
        // targets the pairs are unknown, so the index is left alone.
        if (doneSources.size() != doneTargets.size()) {
            throw ECvPlainError(QStringLiteral(
                "BaseView.PerformSimpleCopyPaste ... FilesCopiedSrc.Count <> FilesCopiedDest.Count"));
        }
        TCvIndexFile* index = album ? album->IndexFile() : GetPicIndexFile();
        if (index) {
            TakeCopiedFiles(*index, doneSources, doneTargets, r.Copy);
        }
        RefreshDisplayedPics();
        if (album) {
            // The index already has the new names here, so they are saved before rescans and
            // background tasks are let go again.
            album->SaveChanges();
            album->FRemovedSharedFiles.clear();
            album->EnableWatchDirRescan();
            album->RestartAllBackgroundTasks();
        }
    });
}

void TFormBaseView::TakeCopiedFiles(TCvIndexFile& index, const QStringList& sources,
                                    const QStringList& targets, bool copy) {
    TPictList& list = index.GetPictList();
    TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // Files the library doesn't know, such as those dropped from another program, get no
        // record here.
        TPict* source = list.LocatePicByName(sources[i]);
        if (!source) {
            continue;
        }
        // The list must not keep two pictures under one file name, so the record of an overwritten
        // target goes first. When the target is the source itself it has to stay, as source is
        // still used below.
        if (TPict* replaced = list.LocatePicByName(targets[i]); replaced && replaced != source) {
            index.RemovePicByFilename(targets[i], db);
        }
        if (copy) {
            auto created = std::make_unique<TPict>();
            // The new record starts as a copy of the source, and the lines after this set what
            // must differ: its own guid and name, unselected, and marked for insertion.
            created->Assign(*source);
            created->AssignGuid();
            created->NeedsInsert = true;
            created->FSelected = false;
            created->SetFileName(targets[i]);
            created->CopyThumbnail(*source);
            qint64 size = 0;
            TDateTime writeTime = 0;
            TDateTime creationTime = 0;
            // Size and times are read from the new file on disk, as they need not match those of
            // the source.
            GetFileSizeAndTimesUtc(targets[i], size, writeTime, creationTime);
            created->SetFilesize(size);
            created->SetFileDate(writeTime);
            created->Data.file_create_dt = creationTime;
            created->MarkModified();
            // Ownership passes to the index; created is empty from here on.
            index.AddNewPic(std::move(created), false);
        } else {
            // A move keeps the same TPict and only changes its name, so no second record appears.
            index.ChangeFilename(*source, targets[i]);
            if (index.GetPicDirs().IsPicDirOnline(source->picdir_id)) {
                source->FOnline = true;
            }
        }
        source->MarkModified();
    }
}
