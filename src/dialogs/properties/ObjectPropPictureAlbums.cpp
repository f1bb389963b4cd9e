// The picture property pane's Albums page: a check-box tree of the library's albums and
// sub-albums, the same as a list, and applying what the user ticked.
#include "dialogs/properties/ObjectPropPicture.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// The user album or sub-album an item of the tree stands for; nil for the containers.
TCvGroup* UserGroupOf(const TCvAlbums& albums, const QStandardItem& item) {
    // The containers are sifted out in three steps: an item that maps to no group, a group without
    // an album, and anything of a system album. What passes is either an album's all-group, which
    // stands for the album itself, or a sub-album the user made.
    TCvGroup* group = albums.FindGroupByTreeObj(TreeObjOf(&item));
    if (!group || !group->Album() || group->Album()->IsSystemAlbum) {
        return nullptr;
    }
    return group->IsAllGroup() || group->GroupType == gtUserGrp ? group : nullptr;
}

} // namespace

// Only items that UserGroupOf accepts get a check box, so containers can't be ticked. Without a
// library the tree is left empty and FAlbumTreeBuilt isn't set here; it is set last, after the
// whole tree has been built.
void TFormObjectPropPicture::SetupBlankAlbumTree() {
    AlbumModel->clear();
    if (!FLibrary) {
        return;
    }
    TCvAlbums& albums = FLibrary->GetAlbums();
    albums.RefreshTreeView(*AlbumModel, kTreeShowPlainAlbums, true, nullptr);
    ForEachTreeItem(AlbumModel->invisibleRootItem(), [&](QStandardItem& item) {
        item.setEditable(false);
        item.setCheckable(UserGroupOf(albums, item) != nullptr);
    });
    FAlbumTreeBuilt = true;
}

// Builds the tree only when FAlbumTreeBuilt is unset, then sets the ticks for the current picture
// and derives the list from them. FFilling stays set throughout, so that AlbumTreeItemChanged
// doesn't take ticks set here for the user's.
void TFormObjectPropPicture::SetupAlbumTab() {
    PlainGuard("FormObjectPropPicture.SetupAlbumTab: ", [&] {
        FFilling = true;
        try {
            if (!FAlbumTreeBuilt) {
                SetupBlankAlbumTree();
            }
            FAlbumTabReady = true;
            if (FLibrary) {
                SetupAlbumTreeChecks(FLibrary->GetAlbums(), *AlbumModel, FCurPict, true);
            }
            if (AlbumModel->rowCount() > 0) {
                TreeAlbums->expand(AlbumModel->index(0, 0));
            }
            RebuildAlbumList();
            // A read-only pane gets the list, with the tree choice disabled; otherwise the tree is
            // preselected.
            BtnRemove->setEnabled(!FReadOnly);
            RbTree->setEnabled(!FReadOnly);
            TreeAlbums->setEnabled(!FReadOnly);
            ListAlbums->setEnabled(!FReadOnly);
            (FReadOnly ? RbList : RbTree)->setChecked(true);
            // Called directly because a radio button that is already checked signals no change,
            // and the notebook would then keep its old page.
            DisplayMethodChanged();
        } catch (...) {
            // The flag must drop before the exception reaches PlainGuard. Left set, it would make
            // AlbumTreeItemChanged and BtnRemoveClick ignore the user from then on.
            FFilling = false;
            throw;
        }
        FFilling = false;
    });
}

// The list mirrors the tree's ticks, not the picture's stored membership, so it also shows changes
// that haven't been applied yet.
void TFormObjectPropPicture::RebuildAlbumList() {
    // Read before clear(), which loses the current row.
    const int row = ListAlbums->currentRow();
    ListAlbums->clear();
    if (!FLibrary) {
        return;
    }
    const TCvAlbums& albums = FLibrary->GetAlbums();
    ForEachTreeItem(AlbumModel->invisibleRootItem(), [&](QStandardItem& item) {
        const TCvGroup* group = UserGroupOf(albums, item);
        if (!group || item.checkState() != Qt::Checked) {
            return;
        }
        auto* entry =
            new QListWidgetItem(group->IsAllGroup() ? group->Album()->album_name : group->GetPath());
        // BtnRemoveClick finds the group again through this id, so the caption is free to be an
        // album name or a path.
        entry->setData(Qt::UserRole, group->GetGroupIdStr());
        ListAlbums->addItem(entry);
    });
    if (ListAlbums->count() > 0) {
        // Keeps the selection near its old place: row 4 of a list now holding 3 entries becomes 2,
        // and -1 (nothing selected) becomes 0. The count check above is needed because clamp must
        // not get an upper bound below the lower one.
        ListAlbums->setCurrentRow(std::clamp(row, 0, ListAlbums->count() - 1));
    }
}

// Records only that the user touched the tree and refreshes the list. The picture itself isn't
// changed until SaveAlbumSettings compares ticks with membership.
void TFormObjectPropPicture::AlbumTreeItemChanged(QStandardItem*) {
    if (FFilling || FReadOnly || !FCurPict) {
        return;
    }
    FAlbumTreeClicked = true;
    PlainGuard("FormObjectPropPicture.TreeAlbumsClick: ", [&] { RebuildAlbumList(); });
}

void TFormObjectPropPicture::DisplayMethodChanged() {
    AlbumNotebook->setCurrentIndex(RbTree->isChecked() ? 0 : 1);
}

// FLibrary must be set, since it isn't checked here. Groups are matched by address, so the
// argument has to be the library's own object, not a copy.
QStandardItem* TFormObjectPropPicture::ItemOfGroup(const TCvGroup& group) const {
    const TCvAlbums& albums = FLibrary->GetAlbums();
    return FindTreeItem(AlbumModel->invisibleRootItem(),
                        [&](const QStandardItem& item) { return UserGroupOf(albums, item) == &group; });
}

void TFormObjectPropPicture::BtnRemoveClick() {
    PlainGuard("FormObjectPropPicture.BtnRemoveClick: ", [&] {
        // Kept from the start, because rebuilding the list can move the current row.
        const int row = ListAlbums->currentRow();
        if (!FCurPict || FFilling || !FLibrary || row < 0) {
            return;
        }
        const TCvAlbums& albums = FLibrary->GetAlbums();
        const TCvGroup* removed =
            albums.FindGroupById(ParseGuid(ListAlbums->item(row)->data(Qt::UserRole).toString()));
        if (!removed) {
            return;
        }
        // An album goes with every sub-album of it that the list holds.
        std::vector<const TCvGroup*> groups{removed};
        // The groups are gathered before any box is unticked: AlbumTreeItemChanged rebuilds the
        // list, and the rows walked here would be gone. For a sub-album the loop doesn't run, so
        // its album and sibling sub-albums stay ticked.
        for (int i = 0; removed->IsAllGroup() && i < ListAlbums->count(); ++i) {
            const TCvGroup* group =
                albums.FindGroupById(ParseGuid(ListAlbums->item(i)->data(Qt::UserRole).toString()));
            if (group && group != removed && group->Album() == removed->Album()) {
                groups.push_back(group);
            }
        }
        for (const TCvGroup* group : groups) {
            if (QStandardItem* item = ItemOfGroup(*group)) {
                item->setCheckState(Qt::Unchecked);
            }
        }
        // Without this flag SaveAlbumSettings would skip the removal, which so far exists only as
        // cleared ticks in the tree.
        FAlbumTreeClicked = true;
        RebuildAlbumList();
        if (ListAlbums->count() > 0) {
            // Selects the entry that moved into the removed one's place, or the new last one:
            // removing row 2 of 3 leaves 2 entries, so row 1 is selected.
            ListAlbums->setCurrentRow(std::min(row, ListAlbums->count() - 1));
        } else if (FCurPict->Data.published != 0) {
            // A picture in no album is not published.
            FCurPict->SetPublishedToWeb(0);
            RbNotPub->setChecked(true);
        }
        UserChangedSomething(false, false);
    });
}

// Does nothing unless the tab has been set up and the user changed a tick. It then walks the tree
// and acts only where tick and membership differ, so unchanged albums are left alone.
void TFormObjectPropPicture::SaveAlbumSettings() {
    if (!FAlbumTabReady || !FAlbumTreeClicked || !FLibrary || !FCurPict) {
        return;
    }
    TPict& pict = *FCurPict;
    const TCvAlbums& albums = FLibrary->GetAlbums();
    QString removedKeywords;
    ForEachTreeItem(AlbumModel->invisibleRootItem(), [&](QStandardItem& item) {
        TCvGroup* group = UserGroupOf(albums, item);
        if (!group) {
            return;
        }
        TCvAlbum& album = *group->Album();
        const bool checked = item.checkState() == Qt::Checked;
        // Membership is asked when the item's turn comes, so it already reflects what earlier
        // items of this pass added or removed.
        const bool in = group->IsAllGroup() ? pict.IsInAlbum(album.AlbumId()) : pict.IsInGroup(group->Id);
        if (checked == in) {
            return;
        }
        if (!checked) {
            group->IsAllGroup() ? album.RemovePicture(pict) : group->RemovePicture(pict);
            // Keywords of every group left are collected across the walk, because
            // UpdateAutoKeywordsForPic takes them together once all memberships are final.
            removedKeywords = AddKeywordsToString(group->AllAutoKeywords(true, true), removedKeywords);
        } else if (group->IsAllGroup()) {
            FLibrary->AddPicToAlbum(pict, album, Settings.WebCompress, quint8(Settings.ShrinkType), true);
        } else if (AddToAlbumAndGroup) {
            AddToAlbumAndGroup(pict, album, *group);
        } else {
            // A sub-album's picture must be in its album too, so the album comes first. If the
            // album's own item was ticked and handled earlier in the walk, this add is skipped.
            if (!pict.IsInAlbum(album.AlbumId())) {
                FLibrary->AddPicToAlbum(pict, album, Settings.WebCompress, quint8(Settings.ShrinkType), true);
            }
            pict.AddToGroup(group->Id);
        }
        FChanged = true;
    });
    // The update is the first operand, so it runs whatever the preferences say. Only the request
    // to write metadata depends on both a reported change and keyword export being on.
    if (FLibrary->UpdateAutoKeywordsForPic(pict, removedKeywords) && PicSettings &&
        PicSettings->psExportKeywords) {
        FWriteMetadata = true;
    }
}
