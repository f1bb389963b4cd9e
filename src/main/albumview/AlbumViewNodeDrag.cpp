// Dragging nodes within the album tree: a sub-album dropped on "Albums" becomes an album, an
// album dropped on another album or sub-album becomes a sub-album there, and a sub-album moves
// under the group it is dropped on.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "main/frame/FormMainFrm.h"

#include <QStandardItemModel>
#include <QTreeView>

namespace {

// Null while no library or no index database is open, so a caller has to test the result before
// using it as a database.
TCvDB* DragNdxDb() {
    return LibraryDb && LibraryDb->NdxDb ? LibraryDb->NdxDb.get() : nullptr;
}

// A null group gives false, so the result of a failed tree lookup can be passed in unchecked.
bool IsAlbumsContainer(const TCvGroup* group) {
    const TCvAlbum* album = group ? group->Album() : nullptr;
    return album && album->IsSystemAlbum && album->NodeType == fntAlbumsAll && group->IsAllGroup();
}

qint32 WebCompress() {
    return AmPrefs ? AmPrefs->WebCompress : 0;
}

quint8 ShrinkType() {
    return AmPrefs ? AmPrefs->ShrinkType : 0;
}

// Every group of the album except those of the given subtree.
int GroupsOutside(const TCvAlbum& album, const TPict& pict, const TCvGroup& subtree) {
    int count = 0;
    for (const TGuidItem& item : pict.FUserGrps) {
        // FUserGrps holds ids of groups in other albums too, so an id counts when this album knows
        // it and it lies outside the subtree. With a picture in A, its child A1 and a separate
        // group B, dragging A gives 1 and the picture stays in the album; without B it gives 0.
        if (album.FindGroupById(item.Guid) && !subtree.IsGroupWithin(item.Guid)) {
            ++count;
        }
    }
    return count;
}

} // namespace

// Decides whether a drop is allowed, without changing anything. OnPicGrpTreeDragDrop calls it
// again before moving, so a rule added here holds for both the hover feedback and the drop itself.
bool TFormAlbumView::OnPicGrpTreeDragOver(TCvGroup* dragged, QStandardItem* targetItem) {
    try {
        if (IsReadOnly() || !IsWatchDirAvail() || !dragged || !FIndexFile) {
            return false;
        }
        TCvGroup* target = FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(targetItem));
        // This test has to come before the refusal of system albums below, because the container
        // is itself a system album. A whole album is refused here: its group is not of type
        // gtUserGrp.
        if (IsAlbumsContainer(target)) {
            return dragged->GroupType == gtUserGrp;
        }
        if (!target || target == dragged || !dragged->Album() || !target->Album()) {
            return false;
        }
        // The tree's own nodes (containers among them) are never moved nor moved into.
        const TCvAlbum* from = dragged->Album();
        const TCvAlbum* to = target->Album();
        if (from->is_smart || to->is_smart || from->IsSystemAlbum || to->IsSystemAlbum ||
            target == dragged->Parent()) {
            return false;
        }
        if (dragged->GroupType != gtUserGrp && dragged->GroupType != gtAll) {
            return false;
        }
        // A target inside the dragged subtree is refused, since a group placed under its own
        // descendant would form a loop cut off from the album.
        return target->GroupType != gtSmartDate && !dragged->IsGroupWithin(target->Id);
    } catch (const std::exception&) {
        return false; // a refused drop changes nothing
    }
}

void TFormAlbumView::OnPicGrpTreeDragDrop(TCvGroup* dragged, QStandardItem* targetItem) {
    CvGuard("FormAlbumView.OnPicGrpTreeDragDrop: ", [&] {
        if (!OnPicGrpTreeDragOver(dragged, targetItem)) {
            return;
        }
        TCvGroup* target = FIndexFile->GetAlbums().FindGroupByTreeObj(TreeObjOf(targetItem));
        TCvAlbum* oldAlbum = dragged->Album();
        // The id is kept because the moved group is selected again by id at the end, once the tree
        // has been refreshed.
        const TGUID draggedId = dragged->Id;
        if (IsAlbumsContainer(target)) {
            // The former keywords and the pictures are read while the group is still in its old
            // album; after the move the old parents can no longer be reached from it.
            const QString former = oldAlbum->GetAllGroup()->AllAutoKeywords(false, true);
            const std::vector<TPict*> picts = PicturesOfGroup(*dragged);
            MoveGroupToCreateAlbum(dragged);
            UpdateAutoKeywords(picts, former);
        } else {
            TCvAlbum* newAlbum = target->Album();
            // For a move within one album both entries are the same object, which is then marked
            // twice.
            for (TCvAlbum* album : {oldAlbum, newAlbum}) {
                album->UserChangedAlbum();
                album->UpdateModDt();
            }
            const std::vector<TPict*> picts = PicturesOfGroup(*dragged);
            if (dragged->IsAllGroup()) {
                // The album's own move adds its pictures to the target album and takes them out.
                MoveAlbumIntoAlbumOrGroup(oldAlbum, target);
            } else {
                if (oldAlbum != newAlbum) {
                    for (TPict* pict : picts) {
                        FIndexFile->AddPicToAlbum(*pict, *newAlbum, WebCompress(), ShrinkType(), true);
                    }
                }
                // Inherited automatic keywords change with the new parents too.
                const QString former = dragged->AllAutoKeywords(true, true);
                // The pictures joined the new album above, before the group moves. Whether they
                // leave the old one can be counted only afterwards, when the moved group no longer
                // counts there: a picture still in another of its groups stays.
                oldAlbum->MoveGroup(dragged, target);
                for (TPict* pict : picts) {
                    if (oldAlbum != newAlbum && oldAlbum->NumOfGroupsInThisAlbumPicIsIn(*pict) == 0) {
                        oldAlbum->RemovePicture(*pict);
                    }
                }
                UpdateAutoKeywords(picts, former);
            }
        }
        // The tree refresh keeps the items of groups that still exist: the moved one's old item
        // goes first.
        FIndexFile->GetAlbums().RemoveGroupFromTreeView(*FTreeModel, dragged);
        RefreshTreeView(true);
        FIndexFile->CleanupAllFilters();
        RefreshSmartAlbumGroups(false);
        SaveChanges();
        ClearAllSelectedLists();
        ChangeToNode(draggedId);
        // Needed even after ChangeToNode: if the refresh has already reselected the moved node,
        // ChangeToNode finds it current and no selection change is signalled.
        RefreshDisplayedPics();
    });
}

// Turns a sub-album into an album by handing the group over as the new album's root. Returns null
// when the group is null or has no album.
TCvAlbum* TFormAlbumView::MoveGroupToCreateAlbum(TCvGroup* group) {
    return CvGuard("FormAlbumView.MoveGroupToCreateAlbum: ", [&]() -> TCvAlbum* {
        TCvAlbum* oldAlbum = group ? group->Album() : nullptr;
        if (!oldAlbum) {
            return nullptr;
        }
        TCvAlbums& albums = FIndexFile->GetAlbums();
        const std::vector<TPict*> picts = PicturesOfGroup(*group);
        // Counted before the move: a picture leaves the old album when the moved groups were
        // its only ones there.
        std::vector<TPict*> leaving;
        for (TPict* pict : picts) {
            if (GroupsOutside(*oldAlbum, *pict, *group) == 0) {
                leaving.push_back(pict);
            }
        }
        // Read before the new album is added, so that it cannot affect the result. A highest
        // position of 7 puts the new album at 8.
        const qint32 position = albums.MaxAlbumPos(false, false) + 1;
        TCvAlbum* album = albums.Add();
        album->SetName(group->Name);
        album->SetDescr(group->Descr);
        album->SetParentNodeId(albums.GetAllAlbumsNodeId());
        album->SetAlbumPos(position);
        // Ownership passes to taken here; an empty result means the old album did not hold the
        // group, and there is nothing to adopt.
        std::unique_ptr<TCvGroup> taken = oldAlbum->RemoveGroup(group);
        if (!taken) {
            throw ECvPlainError(QStringLiteral("the sub-album is not in its album"));
        }
        TCvGroup* root = album->AdoptRootGroup(std::move(taken));
        root->GroupType = gtAll;
        root->UpdateModDt();
        for (TCvAlbum* a : {oldAlbum, album}) {
            a->UpdateModDt();
            a->UserChangedAlbum();
        }
        for (TPict* pict : picts) {
            FIndexFile->AddPicToAlbum(*pict, *album, WebCompress(), ShrinkType(), false);
            // The pictures now belong to the album itself, so the entry for the former sub-album
            // goes. Entries for groups below the root are left as they are.
            pict->RemoveFromGroup(root->Id);
        }
        for (TPict* pict : leaving) {
            pict->RemoveFromAlbum(oldAlbum->AlbumId());
            albums.FixPicPublishedFlag(*pict);
        }
        return album;
    });
}

// The reverse of MoveGroupToCreateAlbum: the album's root group becomes a child of target and the
// emptied album is deleted. The id, name, pictures and keywords are copied first because they are
// needed after the album has been taken apart.
void TFormAlbumView::MoveAlbumIntoAlbumOrGroup(TCvAlbum* album, TCvGroup* target) {
    CvGuard("FormAlbumView.MoveAlbumIntoAlbumOrGroup: ", [&] {
        TCvGroup* root = album ? album->GetAllGroup() : nullptr;
        TCvAlbum* targetAlbum = target ? target->Album() : nullptr;
        if (!root || !targetAlbum || targetAlbum == album) {
            return;
        }
        TCvAlbums& albums = FIndexFile->GetAlbums();
        const std::vector<TPict*> picts = PicturesOfGroup(*root);
        const QString former = root->AllAutoKeywords(false, true);
        const TGUID oldId = album->AlbumId();
        const QString oldName = album->album_name;
        std::unique_ptr<TCvGroup> moved = album->RemoveGroup(root);
        // Just the main root group moves; other root groups still in the album are destroyed here.
        while (!album->RootGroups().empty()) {
            album->RemoveGroup(album->RootGroups().front().get()).reset();
        }
        moved->ChangeAlbum(targetAlbum);
        moved->Descr = album->descr;
        moved->GroupType = gtUserGrp;
        // The move leaves moved empty. root still points at the same group, now owned by target,
        // and is used for its id below.
        target->AddChildGroup(std::move(moved), -1);
        targetAlbum->UserChangedAlbum();
        for (TPict* pict : picts) {
            pict->AddToGroup(root->Id);
            FIndexFile->AddPicToAlbum(*pict, *targetAlbum, WebCompress(), ShrinkType(), true);
            pict->RemoveFromAlbum(oldId);
            albums.FixPicPublishedFlag(*pict);
        }
        UpdateAutoKeywords(picts, former);
        RefreshSmartAlbumGroups(false);
        // The deletion is recorded and the database rows are removed while the album object still
        // exists; RemoveAlbum comes after both, and album must not be used from then on.
        FIndexFile->AddDeletedObject(QStringLiteral("A"), oldId, DragNdxDb(), oldName);
        if (TCvDB* db = DragNdxDb()) {
            FIndexFile->DeleteAlbumFromDb(*db, *album);
        }
        FIndexFile->RemoveAlbum(album);
        albums.CheckAndFixAlbumPos();
    });
}
