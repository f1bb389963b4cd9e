// Pictures put onto the album tree: files dropped on a node or pasted onto the selected one join
// its album and group (files from outside the library are first copied in by the copy and move
// window); pictures leave the selected album; picture dates from the menus; reordering in the
// grid.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "main/albumview/WatchFolderGroups.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPalette>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUrl>

#include <cmath>

namespace {

// A copied file must have landed inside the import folder; a name made by the template that
// climbs out of it is not taken into the library.
bool LiesInside(const QString& file, const QString& folder) {
    // Both paths are made absolute and cleaned, so ".." steps are worked out before the
    // comparison: with the folder "/pics/in", the file "/pics/in/../x.jpg" becomes "/pics/x.jpg"
    // and fails.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    // The added slash stops a folder that merely begins with the same letters: "/pics/inbox/a.jpg"
    // does not lie in "/pics/in".
    return !root.isEmpty() && path.startsWith(root + u'/');
}

bool IsPlainAlbum(const TCvAlbum* album) {
    // Null gives false, so callers can pass the album of a missing group without a test of their
    // own.
    return album && !album->is_smart && !album->IsSystemAlbum;
}

} // namespace

// ---- Which files a drop or paste takes --------------------------------------------------------------

QStringList TFormAlbumView::DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.scheme() != QLatin1String("file") || !url.isLocalFile()) {
            continue;
        }
        const QFileInfo info(url.toLocalFile());
        // QFileInfo::isFile follows links, so links need the second test. Folders, links and
        // missing files are left out silently, and the rest of the drop goes on.
        if (info.isFile() && !info.isSymLink()) {
            files << QDir::cleanPath(info.absoluteFilePath());
        }
    }
    return files;
}

bool TFormAlbumView::IsLibraryFile(const QString& fileName) {
    if (!FIndexFile) {
        return false;
    }
    // The name is tried first because it needs no look at the contents. A picture whose folder is
    // not mapped does not count by name, and the search by CRC decides.
    const TPict* pict = FIndexFile->GetPictList().LocatePicByName(fileName);
    if (pict && FIndexFile->IsPicDirMapped(*pict)) {
        return true;
    }
    const TPict* dup = AttemptToLocateDupPicByCRC(fileName);
    // AddFilesToPicDir sorts its files by the same tests. If the two drift apart, a drop accepted
    // here can end in its error about files outside the library.
    return dup && !dup->Data.deleted;
}

bool TFormAlbumView::CanTakeFiles(const QStringList& fileNames) {
    if (fileNames.isEmpty()) {
        return false;
    }
    // With the copy and move window available any file will do. Without it, a single file from
    // outside the library refuses the whole set.
    return CopyMoveFiles || std::all_of(fileNames.begin(), fileNames.end(),
                                        [this](const QString& f) { return IsLibraryFile(f); });
}

// ---- The copy target ---------------------------------------------------------------------------------

void TFormAlbumView::CopyTargetList(const QStringList& fileNames) {
    FCopySourceList = fileNames;
}

void TFormAlbumView::SetupCopyTargetDataByCurSelection() {
    PlainGuard("FormAlbumView.SetupCopyTargetDataByCurSelection: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        // A folder and an album are alternative targets: setting one clears the other, so nothing
        // is left over from an earlier request.
        if (group && IsFolderGroup(*group)) {
            FCopyTargetAlbum = nullptr;
            FCopyTargetGroup = nullptr;
            FCopyTargetFolder = FolderGroupPath(*group);
        } else {
            FCopyTargetAlbum = GetCurrentAlbum();
            FCopyTargetGroup = group;
            FCopyTargetFolder.clear();
        }
    });
}

void TFormAlbumView::SetupCopyTargetDataByCursorPos(const QPoint& point) {
    PlainGuard("FormAlbumView.SetupCopyTargetDataByCursorPos: ", [&] {
        // Below the last row there is no item, so the group becomes null and the first top-level
        // row is highlighted in its place.
        QStandardItem* item = FTreeModel->itemFromIndex(tvMain->indexAt(point));
        TCvGroup* group = item ? FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(item)) : nullptr;
        SetDropHighlight(item ? item : FTreeModel->item(0));
        FCopyTargetGroup = group;
        // The album is left empty during the drag. DropFileTargetAlbumsDrop fills it in from the
        // group before the request is processed.
        FCopyTargetAlbum = nullptr;
        FCopyTargetFolder = group && IsFolderGroup(*group) ? FolderGroupPath(*group) : QString();
    });
}

// Pictures go into plain albums and take the value of a rating, keyword, published or location
// group. The photo-stream uploads group never shows here: no photo-stream client runs.
bool TFormAlbumView::OkToDropPicsAtPoint(const QPoint& point, Qt::MouseButtons) {
    return PlainGuard("FormAlbumView.OkToDropPicsAtPoint: ", [&] {
        if (IsReadOnly() || !IsWatchDirAvail() || !FIndexFile) {
            return false;
        }
        QStandardItem* item = FTreeModel->itemFromIndex(tvMain->indexAt(point));
        const TCvGroup* group = item ? FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(item)) : nullptr;
        // Empty space and nodes without an album accept files too. When neither an album nor a
        // group is set, AddFilesToAlbumAndGroup returns at once and the files just join the
        // library.
        if (!group || !group->Album()) {
            return true;
        }
        if (IsPlainAlbum(group->Album())) {
            return true;
        }
        // In an album that is not plain, a drop makes sense where the group stands for a value the
        // picture can take. "No Keywords" has the right type but no keyword to give, so it is
        // refused.
        switch (group->GroupType) {
        case gtSmartRating:
        case gtSmartKeyword:
        case gtSmartPublished:
        case gtSmartLocation:
            return group->Name != QLatin1String("No Keywords");
        default:
            return false;
        }
    });
}

void TFormAlbumView::EndCopyPasteRequest() {
    TFormBaseView::EndCopyPasteRequest();
    ClearDropHighlight();
}

// ---- Highlight of the node under a drop ---------------------------------------------------------------

QStandardItem* TFormAlbumView::DropHighlightItem() const {
    // The highlight is remembered as a persistent index, which Qt invalidates when the row is
    // removed. A rebuilt tree therefore gives nullptr here and not a dangling item.
    return FDropHighlight.isValid() ? FTreeModel->itemFromIndex(FDropHighlight) : nullptr;
}

void TFormAlbumView::SetDropHighlight(QStandardItem* item) {
    // Drag events arrive for small pointer movements, so staying on the same node changes nothing
    // and avoids needless repainting.
    if (item && DropHighlightItem() == item) {
        return;
    }
    ClearDropHighlight();
    if (item) {
        item->setData(tvMain->palette().color(QPalette::Highlight).lighter(160), Qt::BackgroundRole);
        FDropHighlight = item->index();
    }
}

void TFormAlbumView::ClearDropHighlight() {
    if (QStandardItem* item = DropHighlightItem()) {
        // An empty value removes the colour override, and the view's normal background shows
        // again.
        item->setData(QVariant(), Qt::BackgroundRole);
    }
    FDropHighlight = QPersistentModelIndex();
}

// ---- The drop target on the tree ----------------------------------------------------------------------

void TFormAlbumView::DropFileTargetAlbumsEnter() {
    FDragEntered = false;
}

void TFormAlbumView::DropFileTargetAlbumsLeave() {
    FDragEntered = false;
    ClearDropHighlight();
}

void TFormAlbumView::DropFileTargetAlbumsDragOver(QDragMoveEvent& event) {
    try {
        const QPoint point = event.position().toPoint();
        // The node and the files must both be acceptable. The same two tests are repeated at the
        // drop, which does not rely on the last movement.
        if (!OkToDropPicsAtPoint(point, event.buttons()) || !CanTakeFiles(DroppedFiles(event.mimeData()))) {
            ClearDropHighlight();
            event.ignore();
            return;
        }
        SetupDropButtonState(event.buttons());
        SetupCopyTargetDataByCursorPos(point);
        event.acceptProposedAction();
    } catch (const std::exception& e) {
        event.ignore();
        AddToLog(ExceptionMessage(e));
    }
}

void TFormAlbumView::DropFileTargetAlbumsDrop(QDropEvent& event) {
    try {
        const QPoint point = event.position().toPoint();
        const QStringList files = DroppedFiles(event.mimeData());
        if (!OkToDropPicsAtPoint(point, event.buttons()) || !CanTakeFiles(files)) {
            event.ignore();
        } else {
            SetupCopyTargetDataByCursorPos(point);
            if (FCopyTargetGroup) {
                // The group was found from the drop point; its album completes the target, since
                // the cursor setup leaves the album null.
                FCopyTargetAlbum = FCopyTargetGroup->Album();
            }
            CopyTargetList(files);
            // A link is taken as a copy; the source never deletes what was moved here: the
            // library's own records move.
            FCopyMode = event.proposedAction() != Qt::MoveAction;
            event.setDropAction(Qt::CopyAction);
            event.accept();
            ProcessCopyPasteRequest();
        }
    } catch (const std::exception& e) {
        ShowMessage(ExceptionMessage(e), QStringLiteral("Error"), true);
    }
    // This runs after a refusal, a success and an exception alike, so neither the highlight nor
    // the request outlives the drop.
    EndCopyPasteRequest();
    FDragEntered = false;
}

bool TFormAlbumView::TreeDragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (event->type() == QEvent::DragEnter) {
            DropFileTargetAlbumsEnter();
        }
        // A drag that starts in the tree itself moves groups, while one from anywhere else brings
        // files. The two go to separate handlers here and again at the drop.
        if (move->source() == tvMain) {
            QStandardItem* item = FTreeModel->itemFromIndex(tvMain->indexAt(move->position().toPoint()));
            OnPicGrpTreeDragOver(GetSelectedGroup(), item) ? move->acceptProposedAction() : move->ignore();
        } else {
            DropFileTargetAlbumsDragOver(*move);
        }
        // Entering is allowed wherever the pointer comes in: the moves that follow decide.
        if (event->type() == QEvent::DragEnter && (move->source() == tvMain || move->mimeData()->hasUrls())) {
            move->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        DropFileTargetAlbumsLeave();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->source() != tvMain) {
            DropFileTargetAlbumsDrop(*drop);
            return true;
        }
        // The view's own drag must not remove the dragged row: the tree is rebuilt instead.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The exception is caught here because it must not travel out through Qt's event handling.
        try {
            OnPicGrpTreeDragDrop(GetSelectedGroup(),
                                 FTreeModel->itemFromIndex(tvMain->indexAt(drop->position().toPoint())));
        } catch (const std::exception& e) {
            ShowMessage(ExceptionMessage(e), QStringLiteral("Error"), true);
        }
        return true;
    }
    default:
        return false;
    }
}

// ---- Paste and the grid's drops ------------------------------------------------------------------------

void TFormAlbumView::PasteOntoSelection() {
    AlbumThumbview->EditPaste();
}

void TFormAlbumView::PerformCopyOrPaste(const QStringList& fileNames, bool copy) {
    try {
        QStringList files;
        for (const QString& name : fileNames) {
            const QFileInfo info(name);
            // The filter matches the one in DroppedFiles: ordinary files go on, while folders,
            // links and missing files are left out.
            if (info.isFile() && !info.isSymLink()) {
                files << QDir::cleanPath(info.absoluteFilePath());
            }
        }
        if (CanTakeFiles(files) && !IsReadOnly() && IsWatchDirAvail()) {
            // The target is taken from the selection before processing starts, since a paste has
            // no pointer position to take it from.
            SetupCopyTargetDataByCurSelection();
            CopyTargetList(files);
            FCopyMode = copy;
            ProcessCopyPasteRequest();
            RefreshDisplayedPics();
        }
    } catch (const std::exception& e) {
        ShowMessage(ExceptionMessage(e), QStringLiteral("Error"), true);
    }
    EndCopyPasteRequest();
}

// ---- Processing a request ------------------------------------------------------------------------------

void TFormAlbumView::ProcessCopyPasteRequest() {
    CvGuard(" Error in FormAlbumView.ProcessCopyPasteRequest: ", [&] {
        TCvGroup* selected = GetSelectedGroup();
        // A folder target is a separate path that ends here: the files go to PasteIntoFolder, and
        // the album steps and the stopping of the workers below are not used.
        if (selected && IsFolderGroup(*selected) && !FCopyTargetFolder.isEmpty()) {
            if (!PasteIntoFolder) {
                throw ECvPlainError(QStringLiteral("Files cannot be copied into folders yet."));
            }
            PasteIntoFolder(FCopySourceList, FCopyTargetFolder, FCopyMode);
            return;
        }
        // The workers are stopped before pictures and albums change. From here on each way out
        // passes a restart, either in the catch block or after it.
        StopAllBackgroundTasks();
        try {
            QStringList existing;
            QStringList destNames;
            QStringList srcNames;
            AddFilesToPicDir(FCopySourceList, FCopyMode, existing, destNames, srcNames);
            // Pictures already in the library join the target before they leave their source, so a
            // move between albums does not leave them in neither if a later step fails.
            AddFilesToAlbumAndGroup(existing, FCopyTargetAlbum, FCopyTargetGroup);
            QString former;
            TCvAlbum* selectedAlbum = selected ? selected->Album() : nullptr;
            // Leaving the source applies to a move between two plain albums. Copies, and moves
            // that involve a smart or system album, keep the old membership.
            if (!FCopyMode && selected && IsPlainAlbum(selectedAlbum) && IsPlainAlbum(FCopyTargetAlbum)) {
                // From the all-group of another album the pictures leave that whole album; from a
                // user group they leave that group alone.
                if (selected->IsAllGroup() && selectedAlbum != FCopyTargetAlbum) {
                    RemoveFilesFromAlbum(existing, selectedAlbum);
                } else if (selected->GroupType == gtUserGrp) {
                    RemoveFilesFromGroup(existing, selected);
                }
                // The keywords of the place the pictures came from are kept for
                // UpdateAutoKeywords. For a copy the text stays empty.
                former = selected->AllAutoKeywords(true, true);
            }
            const QStringList all = destNames + existing;
            // The second pass adds the newly copied files and puts back pictures that were dropped
            // onto the very group they have just been removed from.
            AddFilesToAlbumAndGroup(all, FCopyTargetAlbum, FCopyTargetGroup);
            std::vector<TPict*> picts;
            for (const QString& name : all) {
                if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(name)) {
                    picts.push_back(pict);
                }
            }
            UpdateAutoKeywords(picts, former);
        } catch (...) {
            RestartAllBackgroundTasks();
            throw;
        }
        // Workers are restarted before the display is refreshed, and saving comes last so that it
        // covers all the changes above.
        RestartAllBackgroundTasks();
        RefreshDisplayedPics();
        SelectedPicsChanged();
        OnSelectionChange(nullptr);
        SaveChanges();
    });
}

void TFormAlbumView::AddFilesToPicDir(const QStringList& names, bool copy, QStringList& existing,
                                      QStringList& destNames, QStringList& srcNames) {
    CvGuard(" Error in FormAlbumView.AddFilesToPicDir: ", [&] {
        // The results are cleared first, so an empty request hands back three empty lists and not
        // the caller's old contents.
        existing.clear();
        destNames.clear();
        srcNames.clear();
        if (names.isEmpty()) {
            return;
        }
        QStringList toCopy;
        QString sourceFolder;
        for (const QString& name : names) {
            const TPict* pict = FIndexFile->GetPictList().LocatePicByName(name);
            if (pict && FIndexFile->IsPicDirMapped(*pict)) {
                existing << name;
                continue;
            }
            // A file with an unknown name may still have known contents. If "/tmp/a.jpg" matches
            // the library's "/pics/a.jpg", the latter goes into the existing list and nothing is
            // copied. A match that is marked deleted does not count, and the file is copied as
            // new.
            const TPict* dup = AttemptToLocateDupPicByCRC(name);
            if (!dup || dup->Data.deleted) {
                if (toCopy.isEmpty()) {
                    // The folder of the first file to copy names the source of the import batch,
                    // even if later files come from elsewhere.
                    sourceFolder = QFileInfo(name).absolutePath();
                }
                toCopy << name;
            } else {
                existing << dup->FileName();
            }
        }
        if (!toCopy.isEmpty()) {
            if (!CopyMoveFiles) {
                throw ECvPlainError(QStringLiteral("Files outside the library cannot be added yet."));
            }
            const QString fixedPart = VerifiedImportFixedPart(FIndexFile->GetPicDirs(),
                                                              AmPrefs ? AmPrefs->ImportFixedPart : QString());
            if (fixedPart.isEmpty()) {
                throw ECvPlainError(QStringLiteral("No watch folder to copy the files into."));
            }
            CopyMoveFiles(toCopy, fixedPart, AmPrefs ? AmPrefs->ImportDynamicFilename : QString(),
                          AmPrefs ? AmPrefs->CopyMoveMode : 3, copy, srcNames, destNames);
            // The two lists are pairs by position, and everything below relies on that, so unequal
            // lengths stop the request.
            if (srcNames.size() != destNames.size()) {
                throw ECvPlainError(QStringLiteral("After copy of files, Src count <> Dest Count"));
            }
            // Going backwards keeps the positions still to be visited valid after a removal. Both
            // lists lose the same entry, so the pairs stay matched.
            for (qsizetype i = destNames.size() - 1; i >= 0; --i) {
                if (!LiesInside(destNames[i], fixedPart)) {
                    AddToLog("A copied file outside the import folder was not taken: " + destNames[i]);
                    destNames.removeAt(i);
                    srcNames.removeAt(i);
                }
            }
            OnCopiedPics(srcNames, !copy);
        }
        // This must come before the batch step: copied files get their picture records here, and
        // the lookup by name below would otherwise miss new ones.
        VerifyPicturesExist(destNames + existing);
        if (!destNames.isEmpty()) {
            TPictureBatch* batch = AddNewImportBatch(QStringLiteral("Paste"), sourceFolder);
            for (const QString& name : destNames) {
                if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(name)) {
                    // The batch id is written straight into the field, so the picture has to be
                    // marked as modified separately.
                    pict->batch_id = batch->batch_id;
                    pict->MarkModified();
                }
            }
        }
    });
}

void TFormAlbumView::VerifyPicturesExist(const QStringList& names) {
    CvGuard(" Error in FormAlbumView.VerifyPicturesExist: ", [&] {
        TPictList& list = FIndexFile->GetPictList();
        for (const QString& name : names) {
            // Files that are neither pictures nor videos are passed over and get no record.
            if (!IsPictureFile(name) && !IsVideoFile(name)) {
                continue;
            }
            qint64 size = 0;
            TDateTime writeTime = 0;
            TDateTime creationTime = 0;
            GetFileSizeAndTimesUtc(name, size, writeTime, creationTime);
            TPict* pict = list.LocatePicByName(name);
            if (!pict) {
                // File names compare exactly: a picture of another name is this file only when
                // one of the two files is gone.
                TPict* found = list.AttemptToLocate(name, writeTime, size);
                // A found picture is accepted if its name is the same or if one of the two files
                // no longer exists, as after a rename. When both files exist they are two
                // pictures, and a new record is made.
                if (found && !(found->FileName() != name && QFileInfo::exists(found->FileName()) &&
                               QFileInfo::exists(name))) {
                    pict = found;
                }
            }
            if (!pict) {
                // Size and dates are set before the record is handed over. The index then owns it,
                // and the returned pointer is used just to set its folder id.
                std::unique_ptr<TPict> created = TPict::CreateWithInit(name);
                created->SetFilesize(size);
                created->SetFileDate(writeTime);
                created->Data.file_create_dt = creationTime;
                TPict* added = FIndexFile->AddNewPic(std::move(created), false);
                FIndexFile->SetupPicDirId(*added);
                continue;
            }
            // A deleted mark, another size or another file time each count as a change. Times go
            // through FileTimesEqual and are not compared directly.
            const bool changed = pict->Data.deleted || pict->Data.filesize != size ||
                                 !FileTimesEqual(pict->Data.filedate, writeTime);
            // The check uses the picture's own stored name, which can differ from the requested
            // one if the record was found by size and time.
            if (changed && QFileInfo::exists(pict->FileName())) {
                pict->SetDeleted(false);
                pict->SetFilesize(size);
                pict->SetFileDate(writeTime);
                pict->Data.file_create_dt = creationTime;
                pict->ForceRegenThumbnail();
                // The old CRC belonged to the former contents, so it is dropped together with the
                // thumbnail.
                pict->SetCrc(0);
            }
        }
    });
}

void TFormAlbumView::AddFilesToAlbumAndGroup(const QStringList& names, TCvAlbum* album, TCvGroup* group) {
    // One of the two may be null and is passed on as such; with neither there is nothing to join.
    if (!album && !group) {
        return;
    }
    for (const QString& name : names) {
        if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(name)) {
            AddToAlbumAndGroup(pict, album, group);
        }
    }
}

void TFormAlbumView::RemoveFilesFromAlbum(const QStringList& names, TCvAlbum* album) {
    if (!album) {
        return;
    }
    for (const QString& name : names) {
        if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(name)) {
            album->RemovePicture(*pict);
        }
    }
}

void TFormAlbumView::RemoveFilesFromGroup(const QStringList& names, TCvGroup* group) {
    if (!group) {
        return;
    }
    for (const QString& name : names) {
        if (TPict* pict = FIndexFile->GetPictList().LocatePicByName(name)) {
            group->RemovePicture(*pict);
        }
    }
}

// ---- Removing pictures from the selected album ---------------------------------------------------------

void TFormAlbumView::RemoveSelectedFromGroup() {
    RemoveSelectedPics();
}

void TFormAlbumView::RemoveSelectedPics() {
    CvGuard(" Error in FormAlbumView.RemoveSelectedPics: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        TCvAlbum* album = group ? group->Album() : nullptr;
        const std::vector<TPict*>* selected = GetSelectedList();
        // Removal works on plain albums alone: membership of a smart or system album is not
        // something this command takes away.
        if (IsReadOnly() || !IsWatchDirAvail() || !IsPlainAlbum(album) || !selected || selected->empty()) {
            return;
        }
        // The keywords are read while the pictures still belong to the group, and
        // UpdateAutoKeywords needs them after the removal.
        const QString former = group->AllAutoKeywords(true, true);
        // The selection is copied because the lists it points into may change during the work and
        // are cleared below.
        const std::vector<TPict*> picts = *selected;
        for (TPict* pict : picts) {
            // A picture in two groups of the album leaves only the selected one. If the count is
            // 1, or the selected group is not a user group, it leaves the album altogether.
            if (group->GroupType == gtUserGrp && album->NumOfGroupsInThisAlbumPicIsIn(*pict) > 1) {
                group->RemovePicture(*pict);
            } else {
                album->RemovePicture(*pict);
            }
        }
        UpdateAutoKeywords(picts, former);
        ClearAllSelectedLists();
        RefreshDisplayedPics();
    });
}

// ---- Picture dates
// ------------------------------------------------------------------------------------------

void TFormAlbumView::SetPicDatesToFileDates() {
    PlainGuard("FormAlbumView.SetPicDatesToFileDates: ", [&] {
        // The command covers the pictures that pass the current filter, not the selection and not
        // the whole library.
        for (TPict* pict : FIndexFile->GetPictList().FilteredPicts()) {
            pict->SetPictDate(pict->GetLocalFileDate());
        }
        RefreshDisplayedPics();
    });
}

void TFormAlbumView::SetSelectedPicDates() {
    PlainGuard("FormAlbumView.SetSelectedPicDates: ", [&] {
        const std::vector<TPict*>* selected = GetSelectedList();
        if (!selected || selected->empty() || !PromptForPicDate) {
            return;
        }
        // Rounding down removes the time of day, so 45000.75 becomes 45000. This is the proposal
        // when no selected picture has a date.
        TDateTime date = std::floor(NowLocal());
        quint8 accuracy = 0;
        for (const TPict* pict : *selected) {
            // A date of 0 means undated. The first dated picture supplies both the date and its
            // accuracy, so the two belong together.
            if (pict->Data.pict_date != 0) {
                date = pict->Data.pict_date;
                accuracy = pict->Data.date_accuracy;
                break;
            }
        }
        // The dialog changes both values in place, and a false result means that no picture is
        // altered.
        if (!PromptForPicDate(date, accuracy)) {
            return;
        }
        for (TPict* pict : *selected) {
            pict->SetPictDate(date);
            pict->SetDateAccuracy(accuracy);
        }
        RefreshDisplayedPics();
    });
}

// ---- Order
// ----------------------------------------------------------------------------------------------------

void TFormAlbumView::ReorderDisplayedPics() {
    PlainGuard("FormAlbumView.ReorderDisplayedPics: ", [&] {
        TPictAttrType attr = atUserSeq;
        bool ascending = true;
        if (!GetReorderSettings || !GetReorderSettings(attr, ascending)) {
            return;
        }
        // The sort comes first, because the resequencing then numbers the pictures in the order
        // just set.
        FIndexFile->GetPictList().SetFilteredSort(attr, ascending);
        const TCvAlbum* album = GetCurrentAlbum();
        // Without a current album an empty id is passed, so the numbering is asked for without
        // naming an album.
        FIndexFile->ResequenceFilteredPics(album ? album->AlbumId() : TGUID{});
        RefreshDisplayedPics();
    });
}

void TFormAlbumView::AlbumThumbviewReorderPics(TPict* cursorPic, TDragMovePos movePos) {
    PlainGuard("FormAlbumView.AlbumThumbviewReorderPics: ", [&] {
        TCvAlbum* album = GetCurrentAlbum();
        // No album at all is allowed and is passed on as null; smart and system albums are
        // refused.
        if (album && !IsPlainAlbum(album)) {
            return;
        }
        const bool after = movePos == mpAfter;
        QString first;
        // If the move fails, the album is renumbered and the same move is tried once more. The
        // user sees a message only when both attempts fail, and it carries both reasons.
        if (!FIndexFile->MovePics(album, cursorPic, after, first)) {
            FIndexFile->ResequenceAlbum(album);
            QString second;
            if (!FIndexFile->MovePics(album, cursorPic, after, second)) {
                ShowMessage("Error re-ordering pictures: " + first + " (" + second + ")",
                            QStringLiteral("Error"), true);
            }
        }
        RefreshDisplayedPics();
    });
}
