/*
 * Keeps the items of the album tree in step with the sub-albums they show, and sorts, locates and
 * checks them. Item and sub-album are matched by GUID, with the sub-album's TreeNode pointer as a
 * shortcut while a refresh runs. A refresh clears those pointers, sets them again for surviving
 * items while deleting items without a sub-album, then updates or creates items, system albums
 * first, and clears the pointers once more before an optional sort. Sorting takes its key and
 * direction from the album tree node that governs an item.
 */
#include "Library/Utils/albums/AlbumTreeView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"

#include <algorithm>

// ---- Items --------------------------------------------------------------------------------------

TAlbumTreeItem::TAlbumTreeItem(const QString& text, std::unique_ptr<TCvTreeObj> data)
    : QStandardItem(text), FData(std::move(data)) {
    setEditable(false);
}

// The cast gives nullptr for a null item and for a plain QStandardItem such as the model's
// invisible root, so callers may pass either.
TCvTreeObj* TreeObjOf(const QStandardItem* item) {
    const auto* own = dynamic_cast<const TAlbumTreeItem*>(item);
    return own ? own->Data() : nullptr;
}

// Both roles get the same number, so ItemImage needs to read only one of them.
void SetItemImages(QStandardItem& item, int image) {
    item.setData(image, ImageIndexRole);
    item.setData(image, SelectedImageIndexRole);
}

int ItemImage(const QStandardItem& item) {
    return item.data(ImageIndexRole).toInt();
}

// An item that never had the role set reads as collapsed, because an invalid QVariant converts to
// false.
bool ItemExpanded(const QStandardItem& item) {
    return item.data(ExpandedRole).toBool();
}

void SetItemExpanded(QStandardItem& item, bool expanded) {
    item.setData(expanded, ExpandedRole);
}

QStandardItem* ParentItem(const QStandardItem* item) {
    return item ? item->parent() : nullptr;
}

namespace {

// Qt keeps top-level rows under an invisible root item; mapping nullptr to it lets the helpers
// treat the top level like any other parent.
QStandardItem* Container(QStandardItemModel& tree, QStandardItem* parent) {
    return parent ? parent : tree.invisibleRootItem();
}

// Returns a copy of the child list, so that a caller may delete or move rows while it walks.
// Counting rows during deletion would skip the sibling that slides up into the freed row.
std::vector<QStandardItem*> ChildItems(QStandardItemModel& tree, QStandardItem* parent) {
    std::vector<QStandardItem*> items;
    QStandardItem* container = Container(tree, parent);
    for (int row = 0; row < container->rowCount(); ++row) {
        items.push_back(container->child(row));
    }
    return items;
}

void ForgetTreeNodes(TCvGroup& group) {
    std::vector<TCvGroup*> groups;
    group.GenerateGroupList(groups);
    for (TCvGroup* g : groups) {
        g->TreeNode = nullptr;
    }
}

// Gives exactly -1, 0 or 1. The 32-bit positions passed in convert to double without loss, and no
// subtraction can overflow.
int Compare(double a, double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Names that differ only in case, such as "rome" and "Rome", compare equal and so keep their
// present order in the stable sort.
int CompareUpperNames(const QString& a, const QString& b) {
    const int c = QString::compare(a.toUpper(), b.toUpper(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// An All group stands for its whole album, so the album's position counts; another sub-album is
// placed by its own rank.
int GroupPosition(const TCvGroup& group) {
    return group.IsAllGroup() && group.Album() ? group.Album()->album_pos : group.Rank;
}

} // namespace

int ItemChildCount(QStandardItemModel& tree, QStandardItem* parent) {
    return Container(tree, parent)->rowCount();
}

QStandardItem* ItemChild(QStandardItemModel& tree, QStandardItem* parent, int row) {
    return Container(tree, parent)->child(row);
}

// The model takes ownership of the item.
void AppendItem(QStandardItemModel& tree, QStandardItem* parent, QStandardItem* item) {
    Container(tree, parent)->appendRow(item);
}

// removeRow destroys the item together with everything below it, so pointers to any of them must
// not be used afterwards.
void DeleteItem(QStandardItemModel& tree, QStandardItem* item) {
    Container(tree, item->parent())->removeRow(item->row());
}

// ---- Sub-albums in the tree -----------------------------------------------------------------------

QStandardItem* TCvGroup::AddToTreeViewNode(QStandardItemModel& tree, QStandardItem* parent) {
    if (!FAlbum) {
        throw ECvPlainError(QStringLiteral("Group.AddToTreeview failed: FAlbum is nil !"));
    }
    return CvGuard("CvGroup.AddToTreeViewNode: ", [&] {
        const int image = GetTreeViewImage();
        // CleanupTreeNode has set TreeNode if an item from the last refresh survived. That item is
        // updated where it stands and keeps its expanded state; parent matters only for a new
        // item.
        if (TreeNode) {
            if (TreeNode->text() != Name) {
                TreeNode->setText(Name);
            }
            if (ItemImage(*TreeNode) != image) {
                SetItemImages(*TreeNode, image);
            }
        } else {
            auto data = std::make_unique<TCvTreeObj>(fntGroup, Name);
            // This GUID is what CleanupTreeNode and LocateNodeInTreeView later match, so an item
            // without it could not be found again.
            data->Guid = Id;
            auto* item = new TAlbumTreeItem(Name, std::move(data));
            AppendItem(tree, parent, item);
            SetItemImages(*item, image);
            SetItemExpanded(*item, Expanded);
            TreeNode = item;
        }
        // Children come last because TreeNode, now set in either branch, is the parent they are
        // added to.
        for (const auto& child : FChildGroups) {
            child->AddToTreeViewNode(tree, TreeNode);
        }
        return TreeNode;
    });
}

QStandardItem* TCvGroup::LocateNodeInTreeView(const QStandardItemModel* tree) const {
    if (!tree || !FAlbum) {
        return nullptr;
    }
    // The cached item is returned without searching tree. TreeNode must therefore be null once its
    // item is deleted or another tree is in use.
    if (TreeNode) {
        return TreeNode;
    }
    return FindTreeItem(tree->invisibleRootItem(), [&](const QStandardItem& item) {
        const TCvTreeObj* data = TreeObjOf(&item);
        return data && data->Guid == Id;
    });
}

// ---- The collection's tree -------------------------------------------------------------------------

void TCvAlbums::ClearTreeNodeData() {
    CvGuard("TCvAlbums.ClearTreeNodeData: ", [&] {
        for (const auto& album : FAlbums) {
            std::vector<TCvGroup*> groups;
            album->GenerateGroupList(groups);
            for (TCvGroup* g : groups) {
                g->TreeNode = nullptr;
            }
        }
    });
}

// Walks an existing subtree and links each item to its sub-album again through the GUID. An item
// without a data object is left alone along with its children.
void TCvAlbums::CleanupTreeNode(QStandardItemModel& tree, QStandardItem* item) {
    CvGuard("CvAlbums.CleanupTreeNode: ", [&] {
        const TCvTreeObj* data = TreeObjOf(item);
        if (!data) {
            return;
        }
        // A device item has no sub-album to look up; it stays, and only its children are examined.
        if (data->NodeType != fntDevice) {
            TCvGroup* group = FindGroupById(data->Guid);
            if (!group) {
                // Deleting the item takes its children along, so the walk must stop here and not
                // reach the loop below.
                DeleteItem(tree, item);
                return;
            }
            group->TreeNode = item;
        }
        for (QStandardItem* child : ChildItems(tree, item)) {
            CleanupTreeNode(tree, child);
        }
    });
}

// An album names its container by parent_node_id, and the system album with that node id shows the
// container. The result is that album's All group item, which is known only while TreeNode is set,
// hence after the system album has been added.
QStandardItem* TCvAlbums::LocateAlbumsParentNode(TCvAlbum* album) {
    return CvGuard("CvAlbums.LocateAlbumsParentNode: ", [&]() -> QStandardItem* {
        if (!album || IsNullGuid(album->parent_node_id)) {
            return nullptr;
        }
        TCvAlbum* system = FindAlbumByNodeId(album->parent_node_id);
        if (!system) {
            return nullptr;
        }
        TCvGroup* all = system->GetAllGroup();
        return all ? all->TreeNode : nullptr;
    });
}

bool TCvAlbums::AlbumShown(TCvAlbum& album, int flags) const {
    // System albums are decided first and apart from the rest: the fntAlbumsAll container shows
    // whatever the flags, the smart container also when only smart albums are wanted.
    if (album.IsSystemAlbum) {
        return album.NodeType == fntAlbumsAll ||
               (album.NodeType == fntSmartAlbumsAll && (flags & kTreeShowSmartAlbums)) ||
               (flags & (kTreeShowAllAlbums | kTreeShowSystemAlbums));
    }
    // In the merge view the merge action alone decides; the plain and smart flags are not
    // consulted.
    if (flags & kTreeMergeView) {
        return album.MergeAction != kMergeNone;
    }
    if (album.is_smart) {
        return flags & (kTreeShowAllAlbums | kTreeShowSmartAlbums);
    }
    return flags & (kTreeShowAllAlbums | kTreeShowPlainAlbums);
}

void TCvAlbums::RefreshTreeView(QStandardItemModel& tree, int flags, bool resort, QStandardItem* parent) {
    CvGuard("CvAlbums.RefreshTreeView: ", [&] {
        // Pointers from an earlier refresh may refer to deleted items, so all are dropped before
        // CleanupTreeNode sets the valid ones.
        ClearTreeNodeData();
        // Taken before the cleanup, so that a tree which already had items does not get its first
        // item expanded again below.
        const bool wasEmpty = ItemChildCount(tree, parent) == 0;
        for (QStandardItem* item : ChildItems(tree, parent)) {
            CleanupTreeNode(tree, item);
        }
        QStandardItem* allItem = nullptr;
        if (flags & kTreeMergeView) {
            allItem = new TAlbumTreeItem(QStringLiteral("All"), std::make_unique<TCvTreeObj>(fntAll, "All"));
            SetItemImages(*allItem, 4);
            AppendItem(tree, nullptr, allItem);
        }
        // System albums go first because their items are the containers that
        // LocateAlbumsParentNode looks up for the albums of the second pass.
        for (const auto& album : FAlbums) {
            if (album->IsSystemAlbum && AlbumShown(*album, flags)) {
                QStandardItem* container = LocateAlbumsParentNode(album.get());
                album->AddToTreeView(tree, container ? container : parent);
            }
        }
        for (const auto& album : FAlbums) {
            if (!album->IsSystemAlbum && AlbumShown(*album, flags)) {
                QStandardItem* container = LocateAlbumsParentNode(album.get());
                // An album without a shown container goes under parent, else under the merge
                // view's "All" item, else, with both null, to the top level.
                if (!container) {
                    container = parent ? parent : allItem;
                }
                album->AddToTreeView(tree, container);
            }
        }
        if (wasEmpty && ItemChildCount(tree, parent) > 0) {
            SetItemExpanded(*ItemChild(tree, parent, 0), true);
        }
        // Items can later be deleted without their sub-albums hearing of it, so no pointer
        // outlives the refresh; lookups then go by GUID.
        ClearTreeNodeData();
        // The sort starts at the top level and covers the whole tree, so a refresh below a given
        // parent leaves the order alone.
        if (!parent && resort) {
            ResortTreeView(tree);
        }
    });
}

namespace {

void SortLevel(QStandardItemModel& tree, QStandardItem* parent, TCvAlbums& albums) {
    std::vector<QStandardItem*> items = ChildItems(tree, parent);
    // Compared in place, so that each item's ancestors are known while it is compared.
    std::vector<QStandardItem*> sorted = items;
    // The stable sort keeps the present order of items that compare equal, among them those that
    // are not sub-albums and always yield 0.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QStandardItem* a, const QStandardItem* b) {
        return SortAlbumTreeCompare(a, b, albums) < 0;
    });
    if (sorted != items) {
        QStandardItem* container = Container(tree, parent);
        // takeRow detaches a row without destroying its items, where removeRow would delete them;
        // appending hands them back to the model in the new order.
        while (container->rowCount() > 0) {
            container->takeRow(container->rowCount() - 1);
        }
        for (QStandardItem* item : sorted) {
            container->appendRow(item);
        }
    }
    // Deeper levels follow once this level is attached again, since comparing their items walks up
    // through the ancestors.
    for (QStandardItem* item : sorted) {
        SortLevel(tree, item, albums);
    }
}

} // namespace

void TCvAlbums::ResortTreeView(QStandardItemModel& tree) {
    CvGuard("CvAlbums.ResortTreeView: ", [&] { SortLevel(tree, nullptr, *this); });
}

void TCvAlbums::MakeGroupVisibleInTreeView(QStandardItemModel& tree, TCvGroup* group) {
    CvGuard("CvAlbums.MakeGroupVisibleInTreeView: ", [&] {
        QStandardItem* item = group ? group->LocateNodeInTreeView(&tree) : nullptr;
        // Only the ancestors are expanded; the item's own state stays. Without an item the loop
        // does not run.
        for (QStandardItem* p = ParentItem(item); p; p = p->parent()) {
            SetItemExpanded(*p, true);
        }
    });
}

void TCvAlbums::RemoveGroupFromTreeView(QStandardItemModel& tree, TCvGroup* group) {
    CvGuard("CvAlbums.RemoveGroupFromTreeView: ", [&] {
        // The lookup comes before the pointers are cleared, as it may rely on the cached one.
        if (QStandardItem* item = group ? group->LocateNodeInTreeView(&tree) : nullptr) {
            // The item goes with its children; none of the sub-albums may keep it.
            ForgetTreeNodes(*group);
            DeleteItem(tree, item);
        }
    });
}

// Only looks the item up; the selection itself is not changed here.
QStandardItem* TCvAlbums::SelectGroupInTreeView(QStandardItemModel& tree, TCvGroup* group) {
    return CvGuard("CvAlbums.SelectGroupInTreeView: ", [&]() -> QStandardItem* {
        return group ? group->LocateNodeInTreeView(&tree) : nullptr;
    });
}

// ---- Free routines --------------------------------------------------------------------------------

TCvAlbumTreeNode* ControllingTreeNode(const QStandardItem* item, TCvAlbums& albums) {
    return CvGuard("ControllingTreeNode: ", [&]() -> TCvAlbumTreeNode* {
        const TCvGroup* group = albums.FindGroupByTreeObj(TreeObjOf(item));
        // An album's own item is ordered by the node of the album one level up. An album "Rome"
        // directly below the container "Albums" is thus governed by the node of "Albums"; at the
        // top level there is none.
        if (group && group->IsAllGroup()) {
            const QStandardItem* parent = ParentItem(item);
            if (!parent) {
                return nullptr;
            }
            const TCvGroup* parentGroup = albums.FindGroupByTreeObj(TreeObjOf(parent));
            if (!parentGroup || !parentGroup->Album()) {
                return nullptr;
            }
            return albums.LocateAlbumTreeNode(parentGroup->Album()->NodeId);
        }
        // Any other item takes the nearest node on the way up, itself included. For a sub-album
        // "Day 1" in "Rome", which has no node id, the walk passes "Rome" and ends at "Albums".
        for (const QStandardItem* it = item; it; it = ParentItem(it)) {
            const TCvGroup* g = albums.FindGroupByTreeObj(TreeObjOf(it));
            if (g && g->Album() && !IsNullGuid(g->Album()->NodeId)) {
                return albums.LocateAlbumTreeNode(g->Album()->NodeId);
            }
        }
        return nullptr;
    });
}

namespace {

int GroupKey(const TCvGroup& g1, const TCvGroup& g2, TAtNodeSortBy key, TCvAlbums& albums) {
    // Two containers are ordered by their stored node position, and two smart batches below by
    // modification date, whatever key was chosen.
    if (g1.IsAllGroup() && g2.IsAllGroup() && g1.Album() && g2.Album()) {
        const TCvAlbumTreeNode* n1 = albums.LocateAlbumTreeNode(g1.Album()->NodeId);
        const TCvAlbumTreeNode* n2 = albums.LocateAlbumTreeNode(g2.Album()->NodeId);
        if (n1 && n2) {
            return Compare(n1->node_pos, n2->node_pos);
        }
    }
    if (g1.GroupType == gtSmartBatch && g2.GroupType == gtSmartBatch) {
        return Compare(g1.ModDt, g2.ModDt);
    }
    switch (key) {
    case fasManual:
        return Compare(GroupPosition(g1), GroupPosition(g2));
    case fasName:
        return CompareUpperNames(g1.Name, g2.Name);
    case fasCreateDate:
        // Sub-albums of one album share its creation date, so they tie and keep their order.
        return g1.Album() && g2.Album() ? Compare(g1.Album()->create_dt, g2.Album()->create_dt) : 0;
    default:
        return 0;
    }
}

} // namespace

int SortAlbumTreeCompare(const QStandardItem* item1, const QStandardItem* item2, TCvAlbums& albums) {
    if (!item1) {
        return -1;
    }
    if (!item2) {
        return 1;
    }
    return CvGuard("SortAlbumTreeCompare: ", [&] {
        const TCvTreeObj* d1 = TreeObjOf(item1);
        const TCvTreeObj* d2 = TreeObjOf(item2);
        // Anything but two sub-album items counts as equal, which leaves such items where they
        // are.
        if (!d1 || !d2 || d1->NodeType != fntGroup || d2->NodeType != fntGroup) {
            return 0;
        }
        const TCvGroup* g1 = albums.FindGroupByTreeObj(d1);
        const TCvGroup* g2 = albums.FindGroupByTreeObj(d2);
        if (!g1 || !g2) {
            return 0;
        }
        // The first item alone supplies key and direction. SortLevel compares only siblings.
        const TCvAlbumTreeNode* control = ControllingTreeNode(item1, albums);
        const TAtNodeSortBy key = control ? control->sort_children_by : fasManual;
        const bool ascending = control ? control->sort_children_asc : true;
        const int result = GroupKey(*g1, *g2, key, albums);
        // A descending order negates the result: "Alps" against "Rome" by name gives -1, returned
        // as 1. Ties stay 0, so they are not reversed.
        return ascending ? result : -result;
    });
}

QString GetAlbumNodePath(const QStandardItem* item, bool withRoot) {
    return CvGuard("GetAlbumNodePath: ", [&] {
        QStringList texts;
        // For "Day 1" below "Rome" below "Albums" this gives "Rome/Day 1", or "Albums/Rome/Day 1"
        // with the root. A top-level item without the root gives an empty path.
        for (const QStandardItem* it = item; it; it = ParentItem(it)) {
            if (ParentItem(it) || withRoot) {
                texts.prepend(it->text());
            }
        }
        return texts.join(u'/');
    });
}

// ---- Check marks -------------------------------------------------------------------------------------

bool SetupAlbumTreeChecks(const TCvAlbums& albums, QStandardItemModel& tree, const TPict* pict, bool reset) {
    bool result = false;
    if (reset) {
        bool first = true;
        ForEachTreeItem(tree.invisibleRootItem(), [&](QStandardItem& item) {
            if (!first) {
                item.setData(Qt::Unchecked, Qt::CheckStateRole);
            }
            first = false;
        });
    }
    const auto state = [](const QStandardItem& item) {
        // An item whose check state was never set reads as 0, which is Qt::Unchecked.
        return Qt::CheckState(item.data(Qt::CheckStateRole).toInt());
    };
    // Whether the picture belongs where the item stands; no answer for an item without group.
    const auto belongs = [&](const QStandardItem& item, const TCvGroup*& group) {
        // The group goes back through the reference so that the caller can tell an item without a
        // group from one that merely lacks the picture.
        group = albums.FindGroupByTreeObj(TreeObjOf(&item));
        if (!group || !pict) {
            return false;
        }
        if (group->IsAllGroup()) {
            return group->Album() && pict->IsInAlbum(group->Album()->AlbumId());
        }
        // Below the album level only user groups can match; sub-albums of other types do not get
        // checked for the picture.
        return group->GroupType == gtUserGrp && pict->IsInGroup(group->Id);
    };
    ForEachTreeItem(tree.invisibleRootItem(), [&](QStandardItem& item) {
        const TCvGroup* group = nullptr;
        const bool in = belongs(item, group);
        if (!group) {
            result = result || state(item) == Qt::Checked;
            return;
        }
        // The stale mark is reported but left in place; only the reset above removes marks.
        if (group->IsAllGroup() && !in && state(item) == Qt::Checked) {
            result = true;
        }
        if (in && state(item) != Qt::Checked) {
            item.setData(Qt::Checked, Qt::CheckStateRole);
            result = true;
            // With the picture in "Day 1", that item is checked while "Rome" and "Albums" above it
            // turn partly checked. Ancestors already checked keep their full mark.
            for (QStandardItem* p = item.parent(); p; p = p->parent()) {
                if (state(*p) == Qt::Unchecked) {
                    p->setData(Qt::PartiallyChecked, Qt::CheckStateRole);
                }
            }
        }
    });
    // A node marked as a partly checked ancestor above may itself hold the picture.
    ForEachTreeItem(tree.invisibleRootItem(), [&](QStandardItem& item) {
        const TCvGroup* group = nullptr;
        if (belongs(item, group) && state(item) != Qt::Checked) {
            item.setData(Qt::Checked, Qt::CheckStateRole);
        }
    });
    return result;
}
