// Editing through the album tree: the "add" and "remove" entries of the selected node, albums
// and sub-albums (new, edited, removed, moved), keywords renamed and removed, saved locations.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "main/albumview/WatchFolderGroups.h"
#include "main/frame/FormMainFrm.h"

#include <QAction>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// A keyword group with this name is not treated as a keyword: it can be neither renamed nor
// deleted, and RenameKeyword refuses it as a new name.
const QString kNoKeywords = QStringLiteral("No Keywords");

// Gives null when there is no library or the library has no index database. Callers that work on
// the database directly test for null first; AddDeletedObject and MoveAlbumPosUpOrDown are handed
// the pointer as it is.
TCvDB* NdxDb() {
    return LibraryDb && LibraryDb->NdxDb ? LibraryDb->NdxDb.get() : nullptr;
}

// Both conditions are needed: an album with the right node type that is not a system album does
// not count as a container.
bool IsContainer(const TCvAlbum* album, TCvNodeType type) {
    return album && album->IsSystemAlbum && album->NodeType == type;
}

bool IsLocationAlbum(const TCvAlbum* album) {
    return album && album->is_smart && album->smart_grp_by == atGPSLocation;
}

// Every picture that reads or writes a keyword is queued for its metadata when the picture
// settings write metadata back by themselves.
bool AutoUpdateMetadata() {
    return PicSettings && PicSettings->psAutoUpdateMetadata;
}

// The question mark belongs to the text because the word ends the question put together in
// EditAlbum. Modes other than 0 and 1 read as private.
QString PublishWord(quint8 mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("Non-Published?");
    case 1:
        return QStringLiteral("Published-Public?");
    default:
        return QStringLiteral("Published-Private?");
    }
}

} // namespace

// ---- The "add" and "remove" entries -------------------------------------------------------------

TFormAlbumView::TAddKind TFormAlbumView::AddKindForSelection() {
    // The tests run from the special nodes to the general ones, and the first match decides. The
    // last line catches what is left: a node of a smart album offers nothing, a node of an
    // ordinary album offers a sub-album. Moving that line up would hide the location entry, which
    // belongs to a smart album.
    TCvGroup* group = GetSelectedGroup();
    TCvAlbum* album = group ? group->Album() : nullptr;
    if (!album) {
        return TAddKind::None;
    }
    if (IsContainer(album, fntAlbumsAll)) {
        return TAddKind::Album;
    }
    if (IsContainer(album, fntSmartAlbumsAll)) {
        return TAddKind::SmartAlbum;
    }
    // Just the top node of the location album offers a new location. The groups below it go on to
    // the last test, where a smart album gives None.
    if (IsLocationAlbum(album) && group->IsAllGroup()) {
        return TAddKind::Location;
    }
    if (IsWatchFolderAlbum(*album)) {
        if (group->IsAllGroup()) {
            return TAddKind::WatchFolder;
        }
        // Inside a watch folder album the decision ends here, so a group that is not a folder
        // never reaches the sub-album case.
        return IsFolderGroup(*group) ? TAddKind::Folder : TAddKind::None;
    }
    return album->is_smart ? TAddKind::None : TAddKind::SubAlbum;
}

// Most kinds depend on a callback set from outside, and an unset callback makes the kind
// unavailable. Adding a folder needs none. None ends in the default branch, so AddTreeObject has
// no need to test for it separately.
bool TFormAlbumView::AddKindAvailable(TAddKind kind) const {
    switch (kind) {
    case TAddKind::Album:
        return bool(PromptForNewAlbum);
    case TAddKind::SmartAlbum:
        return bool(PromptForNewSmartAlbum);
    case TAddKind::Location:
        return bool(AddSavedLocation);
    case TAddKind::WatchFolder:
        return NewWatchFolderDialogAvailable;
    case TAddKind::SubAlbum:
        return bool(AddNewSubAlbum);
    case TAddKind::Folder:
        return true;
    default:
        return false;
    }
}

void TFormAlbumView::SetupAddToTreeAction(QAction& action) {
    PlainGuard("FormAlbumView.SetupAddToTreeAction: ", [&] {
        const TAddKind kind = AddKindForSelection();
        static const QHash<int, QString> captions = {
            {int(TAddKind::Album), QStringLiteral("Add album...")},
            {int(TAddKind::SmartAlbum), QStringLiteral("Add smart album...")},
            {int(TAddKind::Location), QStringLiteral("Add location...")},
            {int(TAddKind::WatchFolder), QStringLiteral("Add watch folder...")},
            {int(TAddKind::Folder), QStringLiteral("Add folder...")},
            {int(TAddKind::SubAlbum), QStringLiteral("Add sub-album...")}};
        // The fallback caption is used for None, whose entry is hidden by the next line.
        action.setText(captions.value(int(kind), QStringLiteral("Add sub-album...")));
        action.setVisible(kind != TAddKind::None);
        // An entry that fits the node but can't be used now, because the library is read-only or
        // its callback is not set, stays visible and is greyed. It is hidden only when nothing can
        // be added at the node.
        action.setEnabled(kind != TAddKind::None && !IsReadOnly() && AddKindAvailable(kind));
    });
}

void TFormAlbumView::AddTreeObject() {
    PlainGuard("FormAlbumView.AddTreeObject: ", [&] {
        // The kind and the conditions are worked out again instead of being taken from the action,
        // so the call follows the current selection even if the action was set up for another
        // node.
        const TAddKind kind = AddKindForSelection();
        if (IsReadOnly() || !AddKindAvailable(kind)) {
            return;
        }
        switch (kind) {
        case TAddKind::Album:
            AddNewAlbum(true, QString());
            break;
        case TAddKind::SmartAlbum:
            // A null result means there is no album to take over. It has to be filtered out here,
            // since AddedNewSmartAlbum throws on null.
            if (TCvAlbum* album = PromptForNewSmartAlbum()) {
                AddedNewSmartAlbum(album);
            }
            break;
        case TAddKind::Location:
            if (AddSavedLocation()) {
                SavedLocationsChanged();
            }
            break;
        case TAddKind::WatchFolder:
            AddWatchFolder(QString(), true);
            break;
        case TAddKind::Folder:
            AddFolderToSelectedFolder();
            break;
        case TAddKind::SubAlbum:
            OnMiAddGroup();
            break;
        case TAddKind::None:
            break;
        }
    });
}

// A watch folder's own group offers "Remove watch folder" and the folders below it "Delete
// folder": the two operations behind them refuse every other folder group.
TFormAlbumView::TRemoveKind TFormAlbumView::RemoveKindForSelection() {
    // As with adding, the first match decides. The two containers are ruled out first, then come
    // saved locations, folders, whole albums, keywords, and last the sub-albums made by the user.
    // The result drives both the caption of the entry and the operation that
    // RemoveSelectedTreeObject starts.
    TCvGroup* group = GetSelectedGroup();
    TCvAlbum* album = group ? group->Album() : nullptr;
    if (!album || IsContainer(album, fntAlbumsAll) || IsContainer(album, fntSmartAlbumsAll)) {
        return TRemoveKind::None;
    }
    // The group type alone is not enough: a location group can be deleted only if its id is found
    // among the saved locations.
    if (group->GroupType == gtSmartLocation && IsSavedLocationSelected()) {
        return TRemoveKind::Location;
    }
    if (IsWatchFolderAlbum(*album) && IsFolderGroup(*group)) {
        const QString path = FolderGroupPath(*group);
        if (IsWatchFolderRootGroup(*group)) {
            // The group may still be in the tree although its path is no watch folder according to
            // the index file; then there is nothing to remove.
            return FIndexFile->IsPathAWatchDir(path) ? TRemoveKind::WatchFolder : TRemoveKind::None;
        }
        return FIndexFile->GetPicDirs().IsPathWithinWatchFolders(path, true) ? TRemoveKind::Folder
                                                                             : TRemoveKind::None;
    }
    // The top node stands for the album as a whole, so it leads to deleting the album and not a
    // group within it. System albums are left out.
    if (group->IsAllGroup() && !album->IsSystemAlbum) {
        return album->is_smart ? TRemoveKind::SmartAlbum : TRemoveKind::Album;
    }
    if (IsRenamableKeywordGroup(group)) {
        return TRemoveKind::Keyword;
    }
    return group->GroupType == gtUserGrp ? TRemoveKind::SubAlbum : TRemoveKind::None;
}

void TFormAlbumView::SetupRemoveFromTreeAction(QAction& action) {
    PlainGuard("FormAlbumView.SetupRemoveFromTreeAction: ", [&] {
        static const QHash<int, QString> captions = {
            {int(TRemoveKind::Location), QStringLiteral("Delete location")},
            {int(TRemoveKind::WatchFolder), QStringLiteral("Remove watch folder")},
            {int(TRemoveKind::Folder), QStringLiteral("Delete folder")},
            {int(TRemoveKind::SmartAlbum), QStringLiteral("Delete Smart Album")},
            {int(TRemoveKind::Album), QStringLiteral("Delete album")},
            {int(TRemoveKind::Keyword), QStringLiteral("Delete Keyword")},
            {int(TRemoveKind::SubAlbum), QStringLiteral("Delete sub-album")}};
        const TRemoveKind kind = RemoveKindForSelection();
        action.setText(captions.value(int(kind), QStringLiteral("Remove")));
        action.setVisible(kind != TRemoveKind::None);
        // Deleting a location is the one removal that depends on a callback; the other kinds are
        // carried out by methods of this form.
        action.setEnabled(kind != TRemoveKind::None && !IsReadOnly() &&
                          (kind != TRemoveKind::Location || RemoveSavedLocationById));
    });
}

void TFormAlbumView::RemoveSelectedTreeObject() {
    // The kind is determined anew from the selection. A standard exception that gets as far as
    // this method is written to the log and goes no further.
    try {
        switch (RemoveKindForSelection()) {
        case TRemoveKind::SmartAlbum:
        case TRemoveKind::Album:
            OnMiRemoveAlbum();
            break;
        case TRemoveKind::SubAlbum:
            OnMiRemoveGroup();
            break;
        case TRemoveKind::Location:
            RemoveSelectedLocation();
            break;
        case TRemoveKind::WatchFolder:
            RemoveSelectedWatchFolder();
            break;
        case TRemoveKind::Folder:
            RemoveSelectedFolder();
            break;
        case TRemoveKind::Keyword:
            RemoveSelectedKeyword();
            break;
        case TRemoveKind::None:
            break;
        }
    } catch (const std::exception& e) {
        AddToLog("FormAlbumView.RemoveSelectedTreeObject: " + ExceptionMessage(e));
    }
}

void TFormAlbumView::ShowSelectedObjectProperties() {
    PlainGuard("FormAlbumView.ShowSelectedObjectProperties: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        // The saved location is tested before the top node and the remaining groups. With no
        // selection the last branch is taken, where EditGroupProperties does nothing for a null
        // group.
        if (IsSavedLocationSelected()) {
            EditSelectedLocation();
        } else if (group && group->IsAllGroup()) {
            OnMiAlbumProperties();
        } else {
            OnMiGroupProperties();
        }
    });
}

// ---- Albums ---------------------------------------------------------------------------------------

TCvAlbum* TFormAlbumView::AddNewAlbum(bool ask, const QString& name) {
    // Gives the new album, or null if none was made. With ask set, the album comes from the prompt
    // and the name is not used; without it, the name is required and an empty one is refused.
    return CvGuard(" Error in FormAlbumView.AddNewAlbum: ", [&]() -> TCvAlbum* {
        if ((!ask && name.isEmpty()) || !FIndexFile || (FormMainFrm && !FormMainFrm->GetCurrentBaseView())) {
            return nullptr;
        }
        TCvAlbums& albums = FIndexFile->GetAlbums();
        TCvAlbum* album = nullptr;
        if (ask) {
            // The prompt receives the collection and must have put the album into it: nothing
            // below adds it, and the move to the top looks up its index there.
            album = PromptForNewAlbum ? PromptForNewAlbum(albums) : nullptr;
            if (!album) {
                return nullptr;
            }
            if (TCvGroup* root = album->GetAllGroup()) {
                root->UpdateModDt();
            }
        } else {
            album = albums.Add();
            album->AddRootGroup(name, gtAll, -1)->UpdateModDt();
            album->SetName(name);
        }
        album->SetParentNodeId(albums.GetAllAlbumsNodeId());
        // Marks the album as not yet in the database, so this has to be set before SaveChanges
        // below.
        album->NeedsInsert = true;
        if (AmPrefs && AmPrefs->AddAtTop) {
            // Looks for the first album that is neither smart nor a system album. With the order
            // system, smart, A, B, new, the new album at index 4 moves to index 2, ahead of A. If
            // it is the only ordinary album, the loop stops at the album itself and it stays where
            // it is.
            int first = albums.GetCount() - 1;
            for (int i = 0; i < albums.GetCount(); ++i) {
                if (!albums.GetAlbum(i)->is_smart && !albums.GetAlbum(i)->IsSystemAlbum) {
                    first = i;
                    break;
                }
            }
            albums.Move(albums.IndexOf(album), first);
            // Moving changes the order in the collection; the album positions, which
            // OkToMoveCurrentAlbumGroupUPDown compares, have to be numbered again to match it.
            albums.RenumberAlbumPos();
        }
        albums.CheckAndFixAlbumPos();
        SaveChanges();
        RefreshTreeView(true);
        AlbumTreeChanged();
        return album;
    });
}

void TFormAlbumView::AddedNewSmartAlbum(TCvAlbum* album) {
    CvGuard(" Error in FormAlbumView.AddedNewSmartAlbum: ", [&] {
        // The album has to exist already: this method only completes what the prompt returned, by
        // placing it under the smart albums node, stamping it, building its groups and saving it.
        // A null album is an error here, not a cancelled prompt.
        if (!album) {
            throw ECvPlainError(QStringLiteral("Album=nil"));
        }
        TCvAlbums& albums = FIndexFile->GetAlbums();
        album->SetParentNodeId(albums.GetAllSmartAlbumsNodeId());
        album->is_smart = true;
        if (TCvGroup* root = album->GetAllGroup()) {
            root->UpdateModDt();
        }
        album->UpdateModDt();
        RefreshSmartAlbumGroups(false);
        albums.CheckAndFixAlbumPos();
        SaveChanges();
        RefreshTreeView(true);
        // The top group is looked up again because the smart groups were refreshed in between.
        // Selecting it has to wait for the tree refresh, which gives the new album its node.
        if (TCvGroup* root = album->GetAllGroup()) {
            ChangeToNode(root->Id);
        }
    });
}

void TFormAlbumView::OnMiAlbumProperties() {
    PlainGuard("FormAlbumView.OnMiAlbumProperties: ", [&] {
        TCvAlbum* album = GetCurrentAlbum();
        if (!album || album->IsSystemAlbum) {
            return;
        }
        EditAlbum(album);
        // The top group carries its own copy of the album name, which has to follow a change made
        // in the dialog. EditAlbum has refreshed the tree before this copy is made, hence the
        // second refresh below.
        if (TCvGroup* root = album->GetAllGroup()) {
            root->Name = album->album_name;
        }
        RefreshTreeView(true);
    });
}

void TFormAlbumView::EditAlbum(TCvAlbum* album) {
    CvGuard(" Error in FormAlbumView.EditAlbum: ", [&] {
        if (!album) {
            return;
        }
        // The dialogs change the album in place, so the former keywords, sync mode and publish
        // mode must be read before one opens. The steps after it compare against these values to
        // decide what the pictures need.
        TCvGroup* root = album->GetAllGroup();
        const QString formerKeywords = root ? root->AutoKeys : QString();
        const quint8 formerSync = album->GetSyncMode();
        const quint8 formerPublish = album->auto_publish_mode;
        // A dialog whose callback is not set counts as cancelled, and nothing is saved or
        // refreshed.
        const bool ok = album->is_smart ? EditSmartAlbumProperties && EditSmartAlbumProperties(*album)
                                        : EditAlbumProperties && EditAlbumProperties(*album, IsReadOnly());
        if (!ok) {
            return;
        }
        album->UserChangedAlbum();
        AlbumTreeChanged();
        TPictList& list = FIndexFile->GetPictList();
        // Runs only when synchronisation is switched on: a change from 0 to 2 qualifies, one from
        // 1 to 2 does not. It goes through the whole picture list, not just this album, and
        // touches published pictures inside the watch folders.
        if (formerSync == 0 && album->GetSyncMode() != 0) {
            for (const auto& pict : list.Picts()) {
                if (pict->Data.published != 0 && FIndexFile->IsFileInsideWatchDirs(pict->FileName())) {
                    FIndexFile->GetAlbums().FixPicPublishedFlag(*pict);
                    pict->SetModDateNow();
                }
            }
        }
        // Collected after the dialog, and used for both the publish mode and the keywords. An
        // album without a top group gives an empty list, so no question is asked.
        const std::vector<TPict*> picts = root ? PicturesOfGroup(*root) : std::vector<TPict*>();
        // The order of the conditions matters, as the question is asked only if the mode changed
        // and there are pictures. Going from 0 to 1 in an album with pictures asks "Do you wish to
        // change all pictures in this album to Published-Public?". A "no" keeps the album's new
        // mode and leaves the pictures alone.
        if (album->auto_publish_mode != formerPublish && !picts.empty() &&
            AskYesNo("Do you wish to change all pictures in this album to " +
                         PublishWord(album->auto_publish_mode),
                     QStringLiteral("Change All Pictures?")) &&
            ChangePicturesPublished) {
            ChangePicturesPublished(picts, album->auto_publish_mode);
        }
        if (root && root->AutoKeys != formerKeywords) {
            // The group already holds the new keywords, so the former text has to be passed along
            // for the pictures to be brought from one to the other.
            UpdateAutoKeywords(picts, formerKeywords);
        }
        RefreshTreeView(true);
        RefreshDisplayedPics();
        SelectedPicsChanged();
        if (album->is_smart) {
            RefreshSmartAlbumGroups(false);
        }
        SaveChanges();
    });
}

void TFormAlbumView::OnMiRemoveAlbum() {
    CvGuard(" Error in FormAlbumView.OnMiRemoveAlbum: ", [&] {
        TCvAlbum* album = GetCurrentAlbum();
        if (!album || album->IsSystemAlbum) {
            return;
        }
        const QString kind = album->is_smart ? QStringLiteral("Smart Album") : QStringLiteral("Album");
        if (!AskOkCancel("Are you sure you wish to remove the " + kind + " (" + album->album_name + ")?",
                         QStringLiteral("Warning"))) {
            return;
        }
        // Stopped only after the user has agreed, so the early returns above need no restart. From
        // here on both ways out, the normal one and the exception, must restart the tasks.
        StopAllBackgroundTasks();
        try {
            if (ApplyPendingPropertyEdits) {
                // Edits still waiting in the property panel are applied while the album and the
                // selection exist.
                ApplyPendingPropertyEdits();
            }
            // The selection lists and copy targets are cleared before the album goes, so that none
            // of them keeps pointing to it or its groups.
            ClearAllSelectedLists();
            FCopyTargetAlbum = nullptr;
            FCopyTargetGroup = nullptr;
            if (TCvDB* db = NdxDb()) {
                FIndexFile->DeleteAlbumFromDb(*db, *album);
            }
            // The id and name are read from the album, so recording the deletion, like deleting it
            // from the database above, must come before RemoveAlbum. The pointer is not used after
            // that call.
            FIndexFile->AddDeletedObject(QStringLiteral("A"), album->AlbumId(), NdxDb(), album->album_name);
            FIndexFile->RemoveAlbum(album);
            RefreshDisplayedPics();
            AlbumTreeChanged();
            FIndexFile->CleanupAllFilters();
            FIndexFile->GetAlbums().CheckAndFixAlbumPos();
            SaveChanges();
            RefreshTreeView(true);
        } catch (...) {
            RestartAllBackgroundTasks();
            throw;
        }
        RestartAllBackgroundTasks();
    });
}

// ---- Sub-albums ---------------------------------------------------------------------------------------

void TFormAlbumView::OnMiAddGroup() {
    PlainGuard("FormAlbumView.OnMiAddGroup: ", [&] { AddChildGroup(); });
}

void TFormAlbumView::AddChildGroup() {
    CvGuard(" Error in FormAlbumView.AddChildGroup: ", [&] {
        TCvAlbum* album = GetCurrentAlbum();
        TCvGroup* selected = GetSelectedGroup();
        if (!album || album->is_smart || album->IsSystemAlbum || !AddNewSubAlbum) {
            return;
        }
        // The new group goes under the selected sub-album, or directly under the album's top group
        // when something else is selected.
        TCvGroup* parent = selected && selected->GroupType == gtUserGrp ? selected : album->GetAllGroup();
        if (!parent) {
            return;
        }
        auto group = std::make_unique<TCvGroup>(album);
        group->GroupType = gtUserGrp;
        group->UpdateModDt();
        // Ownership passes to the parent in the next line; this plain pointer is kept to reach the
        // group afterwards.
        TCvGroup* added = group.get();
        parent->AddChildGroup(std::move(group), -1);
        // The group is already in its place under the parent while the dialog runs. On cancel it
        // is taken out again and destroyed; nothing has been saved or drawn by then, so no more
        // has to be undone.
        if (!AddNewSubAlbum(*added)) {
            parent->TakeChild(added).reset();
            return;
        }
        album->UpdateModDt();
        RefreshTreeView(true);
        SaveChanges();
        RefreshDisplayedPics();
        // The node can be looked up only after the tree refresh has made it; if none is found,
        // there is no scrolling.
        if (QStandardItem* item = added->LocateNodeInTreeView(FTreeModel)) {
            tvMain->scrollTo(item->index());
        }
        AlbumTreeChanged();
        FIndexFile->CleanupAllFilters();
    });
}

void TFormAlbumView::OnMiGroupProperties() {
    PlainGuard("FormAlbumView.OnMiGroupProperties: ", [&] { EditGroupProperties(GetSelectedGroup()); });
}

bool TFormAlbumView::EditGroupProperties(TCvGroup* group) {
    return CvGuard(" Error in FormAlbumView.EditGroupProperties: ", [&] {
        if (!group || group->GroupType != gtUserGrp || !EditSubAlbum) {
            return false;
        }
        // Read before the dialog, which changes the group in place, and compared again afterwards
        // with the same arguments.
        const QString formerKeywords = group->AllAutoKeywords(true, true);
        if (!EditSubAlbum(*group, IsReadOnly())) {
            return false;
        }
        RefreshDisplayedPics();
        AlbumTreeChanged();
        if (group->AllAutoKeywords(true, true) != formerKeywords && group->Album()) {
            // Changed keywords are applied to the pictures of the whole album, not just to those
            // of the edited sub-album.
            UpdateAutoKeywords(PicturesOfGroup(*group->Album()->GetAllGroup()), formerKeywords);
        }
        RefreshTreeView(true);
        SaveChanges();
        return true;
    });
}

void TFormAlbumView::OnMiRemoveGroup() {
    CvGuard(" Error in FormAlbumView.OnMiRemoveGroup: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        TCvAlbum* album = group ? group->Album() : nullptr;
        if (!album || group->GroupType != gtUserGrp) {
            return;
        }
        if (!AskYesNo("Are you sure you wish to remove the sub-album (" + group->Name + ")?",
                      QStringLiteral("Confirm"))) {
            return;
        }
        album->UserChangedAlbum();
        if (FCopyTargetGroup == group) {
            FCopyTargetGroup = nullptr;
        }
        // RemoveGroup hands back ownership and the reset destroys the group, so the group pointer
        // must not be used below. The album was fetched beforehand and remains valid.
        FIndexFile->RemoveGroup(group).reset();
        album->UpdateModDt();
        AlbumTreeChanged();
        RefreshTreeView(true);
        FIndexFile->CleanupAllFilters();
        SaveChanges();
    });
}

void TFormAlbumView::OnMiMoveGroupUpDown(bool up) {
    PlainGuard("FormAlbumView.OnMiMoveGroupUpDown: ", [&] {
        const TCvGroup* group = GetSelectedGroup();
        if (group && group->GroupType == gtUserGrp && group->Parent()) {
            MoveCurrentAlbumGroupUpDown(up);
        }
    });
}

std::vector<TPict*> TFormAlbumView::PicturesOfGroup(const TCvGroup& group) {
    // The top group is resolved by album membership over the whole picture list; other groups
    // collect their own pictures and those of the groups below them. The pointers belong to the
    // index file's picture list and are valid only as long as their pictures stay in it.
    std::vector<TPict*> picts;
    if (!FIndexFile) {
        return picts;
    }
    if (group.IsAllGroup()) {
        const TGUID albumId = group.Album() ? group.Album()->AlbumId() : TGUID{};
        for (const auto& pict : FIndexFile->GetPictList().Picts()) {
            if (pict->IsInAlbum(albumId)) {
                picts.push_back(pict.get());
            }
        }
    } else {
        group.GetRecursivePics(FIndexFile->GetPictList(), picts, nullptr);
    }
    return picts;
}

// ---- Moving up and down ---------------------------------------------------------------------------------

bool TFormAlbumView::OkToMoveCurrentAlbumGroupUPDown(bool up) {
    return PlainGuard("FormAlbumView.OkToMoveCurrentAlbumGroupUPDown: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        TCvAlbum* album = group ? group->Album() : nullptr;
        if (IsReadOnly() || !album) {
            return false;
        }
        // The groups inside a smart album come from its grouping and have no order to change by
        // hand; only the album itself can move.
        if (album->is_smart && !group->IsAllGroup()) {
            return false;
        }
        TCvAlbums& albums = FIndexFile->GetAlbums();
        if (album->IsSystemAlbum) {
            const TCvAlbumTreeNode* node = albums.LocateAlbumTreeNode(album->NodeId);
            const TCvAlbumTreeNode* above = node ? albums.LocateAlbumTreeNode(node->parent_node_id) : nullptr;
            // A system node may move if its parent sorts its children manually, or if it has no
            // parent node.
            return !above || above->sort_children_by == fasManual;
        }
        // A move makes sense only under manual order; with another sort order the position would
        // not decide where the node appears.
        const TCvAlbumTreeNode* control = ControllingTreeNode(SelectedItem(), albums);
        if (!control || control->sort_children_by != fasManual) {
            return false;
        }
        // For a sub-album a sibling is enough, and the direction plays no part in the answer.
        if (group->GroupType == gtUserGrp) {
            return group->Parent() && group->Parent()->ChildCount() > 1;
        }
        if (!group->IsAllGroup()) {
            return false;
        }
        // Smart and ordinary albums each have their own range of positions. With positions 1 to 3,
        // the album at 1 can't go up, as 1 > 1 fails, but can go down, as 1 < 3 holds.
        return up ? album->album_pos > albums.MinAlbumPos(album->is_smart, false)
                  : album->album_pos < albums.MaxAlbumPos(album->is_smart, false);
    });
}

void TFormAlbumView::DetermineOkToMoveFlags() {
    try {
        FOkToMoveUp = OkToMoveCurrentAlbumGroupUPDown(true);
        FOkToMoveDown = OkToMoveCurrentAlbumGroupUPDown(false);
    } catch (const std::exception& e) {
        FOkToMoveUp = false;
        FOkToMoveDown = false;
        AddToLog(ExceptionMessage(e));
    }
    if (MoveFlagsChanged) {
        MoveFlagsChanged();
    }
}

void TFormAlbumView::MoveCurrentAlbumGroupUpDown(bool up) {
    CvGuard(" Error in FormAlbumView.MoveCurrentAlbumGroupUpDown: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        TCvAlbum* album = group ? group->Album() : nullptr;
        // Tested again for the current selection, so a caller does not depend on flags worked out
        // earlier. This also rules out a read-only library for all three branches.
        if (!album || !OkToMoveCurrentAlbumGroupUPDown(up)) {
            return;
        }
        TCvAlbums& albums = FIndexFile->GetAlbums();
        const bool systemNode = album->IsSystemAlbum;
        // Three kinds of move: a system node changes its place in the node table directly in the
        // database, an album changes its position among the albums, and a sub-album changes its
        // place within its album. Without a database a system node stays put.
        if (systemNode) {
            if (TCvDB* db = NdxDb()) {
                albums.MoveTreeNodeUpOrDown(albums.LocateAlbumTreeNode(album->NodeId), up, *db);
            }
        } else if (group->IsAllGroup()) {
            albums.MoveAlbumPosUpOrDown(album, up, NdxDb());
            if (TCvDB* db = NdxDb(); db && !IsReadOnly()) {
                albums.SaveChangesToDb(*db);
            }
        } else if (group->Parent()) {
            album->MoveGroupUpDown(group, up);
            album->UpdateModDt();
        }
        // System nodes are left out because their move was given the database itself.
        if (!systemNode) {
            SaveChanges();
        }
        RefreshTreeView(true);
        // The new position can change what is allowed next: an album that has just become the
        // first can't go further up.
        DetermineOkToMoveFlags();
    });
}

// ---- Panels' results --------------------------------------------------------------------------------------

void TFormAlbumView::FinishedAssigningAlbums(const std::vector<TPict*>& picts) {
    CvGuard("AlbumView.FinishedAssigningAlbums: ", [&] {
        for (TPict* pict : picts) {
            if (ApplyAlbumAssignmentsToPic) {
                ApplyAlbumAssignmentsToPic(*pict);
            }
            pict->MarkModified();
        }
        SelectedPicsChanged();
        SaveChanges();
        RefreshDisplayedPics();
    });
}

void TFormAlbumView::FinishedEditingKeywords(const QString& keywords, bool add, bool replace) {
    CvGuard("FormAlbumView.FinishedEditingKeywords: ", [&] {
        if (!GetSelectedList()) {
            return;
        }
        // This method takes add before replace, and the call passes them in that same order;
        // swapping them would compile without a warning.
        ApplyKeywordsToSelection(keywords, add, replace, false);
        SelectedPicsChanged();
        SaveChanges();
    });
}

// ---- Keywords ---------------------------------------------------------------------------------------------

bool TFormAlbumView::IsRenamableKeywordGroup(const TCvGroup* group) const {
    return group && group->GroupType == gtSmartKeyword && group->Name != kNoKeywords;
}

void TFormAlbumView::StartKeywordRename() {
    PlainGuard("FormAlbumView.StartKeywordRename: ", [&] {
        QStandardItem* item = SelectedItem();
        if (!item || IsReadOnly() || !IsRenamableKeywordGroup(GetSelectedGroup())) {
            return;
        }
        // The item has to be made editable first, because Qt refuses to open an editor on an item
        // without that flag.
        item->setEditable(true);
        tvMain->edit(item->index());
    });
}

// A comma would make two keywords of one: such a name is refused like an empty one.
bool TFormAlbumView::RenameKeyword(TCvGroup& group, const QString& newName) {
    return CvGuard("FormAlbumView.RenameKeyword: ", [&] {
        // Copied, since the group may be gone once the keyword groups are rebuilt. The new name is
        // trimmed: " Sunset " becomes "Sunset", while "Sea, Sun" is refused.
        const QString oldName = group.Name;
        const QString name = newName.trimmed();
        if (!IsRenamableKeywordGroup(&group) || IsReadOnly() || name.isEmpty() || name.contains(u',') ||
            name == kNoKeywords) {
            return false;
        }
        // An unchanged name counts as success, without touching or saving a picture.
        if (name == oldName) {
            return true;
        }
        // The loop below works on the filtered pictures, so the group has to be the selected one
        // and the display refreshed first. Otherwise the keyword would be changed on the pictures
        // of another node.
        if (GetSelectedGroup() != &group) {
            ChangeToNode(group.Id);
        }
        RefreshDisplayedPics();
        for (TPict* pict : FIndexFile->GetPictList().FilteredPicts()) {
            pict->RemoveKeywords(oldName);
            pict->AddKeywords(name);
            if (AutoUpdateMetadata()) {
                AddPictureToExifUpdateList(pict);
            }
        }
        // The keyword groups are made again from the pictures: the old one may be gone.
        TCvAlbum* keywords = group.Album();
        SelectedPicsChanged();
        SaveChanges();
        RefreshSmartAlbumGroups(true);
        // The group for the new name is searched by value in the album, as the old reference may
        // no longer be valid. If there is none, the selection is left as it is and the rename
        // still counts as done.
        if (TCvGroup* renamed = keywords ? keywords->FindSmartGroupByValue(name) : nullptr) {
            ChangeToNode(renamed->Id);
        }
        return true;
    });
}

void TFormAlbumView::RemoveSelectedKeyword() {
    CvGuard("FormAlbumView.RemoveSelectedKeyword: ", [&] {
        TCvGroup* group = GetSelectedGroup();
        if (!IsRenamableKeywordGroup(group) || IsReadOnly()) {
            return;
        }
        // Copied before the pictures change, because the group itself depends on the keyword that
        // is being removed.
        const QString keyword = group->Name;
        if (!AskOkCancel("Are you sure you wish to remove the Keyword (" + keyword + ")?" + "\r\n" +
                             "This will remove this keyword from all of the assigned photos.",
                         QStringLiteral("Warning"))) {
            return;
        }
        // Brings the filtered list, which the loop goes through, in line with the selected keyword
        // group.
        RefreshDisplayedPics();
        StopAllBackgroundTasks();
        try {
            for (TPict* pict : FIndexFile->GetPictList().FilteredPicts()) {
                // The removal has to stand first in the condition: the other way round, no keyword
                // would be removed while automatic metadata updating is off. Only pictures that
                // really lost the keyword are queued.
                if (pict->RemoveKeywords(keyword) > 0 && AutoUpdateMetadata()) {
                    AddPictureToExifUpdateList(pict);
                }
            }
        } catch (...) {
            RestartAllBackgroundTasks();
            throw;
        }
        RestartAllBackgroundTasks();
        SelectedPicsChanged();
        SaveChanges();
        RefreshSmartAlbumGroups(false);
    });
}

// ---- Saved locations ------------------------------------------------------------------------------------

bool TFormAlbumView::FindSavedLocation(const TGUID& id, TAlbumViewLocation& found) {
    // Copies the entry out, so the caller does not depend on the list that was searched. When the
    // id is not found, the caller's variable is left unchanged.
    for (const TAlbumViewLocation& location : SavedLocations()) {
        if (location.Id == id) {
            found = location;
            return true;
        }
    }
    return false;
}

bool TFormAlbumView::IsSavedLocationSelected() {
    const TCvGroup* group = GetSelectedGroup();
    // Needed only to receive the copy; what counts is whether the group's id belongs to a saved
    // location.
    TAlbumViewLocation location;
    return group && group->GroupType == gtSmartLocation && FindSavedLocation(group->Id, location);
}

void TFormAlbumView::EditSelectedLocation() {
    PlainGuard("FormAlbumView.EditSelectedLocation: ", [&] {
        const TCvGroup* group = GetSelectedGroup();
        // Announces a change only if the callback reports one, so a cancelled dialog causes no
        // rebuild.
        if (group && IsSavedLocationSelected() && EditSavedLocation && EditSavedLocation(group->Id)) {
            SavedLocationsChanged();
        }
    });
}

void TFormAlbumView::RemoveSelectedLocation() {
    PlainGuard("FormAlbumView.RemoveSelectedLocation: ", [&] {
        const TCvGroup* group = GetSelectedGroup();
        if (!group || !IsSavedLocationSelected() || !RemoveSavedLocationById) {
            return;
        }
        if (!AskOkCancel(QStringLiteral("Are you sure you wish to remove the selected location?"),
                         QStringLiteral("Warning"))) {
            return;
        }
        // The id is read before SavedLocationsChanged rebuilds the location groups; the group
        // pointer should not be used after that call.
        RemoveSavedLocationById(group->Id);
        SavedLocationsChanged();
    });
}

void TFormAlbumView::SavedLocationsChanged() {
    PlainGuard("FormAlbumView.SavedLocationsChanged: ", [&] {
        // The other computers reload the locations when they see the stamp.
        TCvDB* db = LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
        // The stamp needs a writable database and a library that is not read-only. Without them
        // just the stamp is skipped, and this computer's own view is still brought up to date
        // below.
        if (db && !db->ReadOnly && !(IsReadOnly && IsReadOnly())) {
            FOwnIndexFile->GetLastMods().ChangeWasMade(db, QStringLiteral("SavedLocs"));
        }
        // The groups come first, since the tree is drawn from them, and the displayed pictures
        // follow the refreshed tree.
        SetupLocationGroups();
        RefreshTreeView(true);
        RefreshDisplayedPics();
    });
}
