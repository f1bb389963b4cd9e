#pragma once
// The album tree view's model: a Qt item model whose items carry the node's data object
// (TCvTreeObj), its image and selected-image numbers and its expanded state, so that any view
// can show it. The album collection builds and refreshes the items (TCvAlbums::RefreshTreeView)
// and sorts them (SortAlbumTreeCompare); sub-albums cache the item that shows them.
#include "Library/Utils/albums/Album.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>

#include <memory>

class TCvAlbums;
class TCvAlbumTreeNode;
class TPict;

// The data of every node of the album tree and of the device tree.
class TCvTreeObj {
public:
    TCvTreeObj(TCvNodeType nodeType, const QString& text) : NodeType(nodeType), Text(text) {}
    TCvNodeType NodeType;
    QString Text;
    TGUID Guid{};
    // A device-batch node's second text and GUID, set by the device view.
    QString Text2;
    TGUID Guid2{};
};

// Item roles beside the display text.
enum TAlbumTreeRole { ImageIndexRole = Qt::UserRole + 1, SelectedImageIndexRole, ExpandedRole };

// An item of the album tree; owns its data object.
class TAlbumTreeItem : public QStandardItem {
public:
    TAlbumTreeItem(const QString& text, std::unique_ptr<TCvTreeObj> data);
    TCvTreeObj* Data() const { return FData.get(); }

private:
    std::unique_ptr<TCvTreeObj> FData;
};

// The node's data object, or nullptr for an item without one.
TCvTreeObj* TreeObjOf(const QStandardItem* item);
void SetItemImages(QStandardItem& item, int image);
int ItemImage(const QStandardItem& item);
bool ItemExpanded(const QStandardItem& item);
void SetItemExpanded(QStandardItem& item, bool expanded);
// The first item below container, depth first, that match accepts; nullptr for none.
template <class F> QStandardItem* FindTreeItem(QStandardItem* container, F&& match) {
    for (int row = 0; row < container->rowCount(); ++row) {
        QStandardItem* item = container->child(row);
        if (match(*item)) {
            return item;
        }
        if (QStandardItem* found = FindTreeItem(item, match)) {
            return found;
        }
    }
    return nullptr;
}
// Calls visit for every item below container, depth first.
template <class F> void ForEachTreeItem(QStandardItem* container, F&& visit) {
    for (int row = 0; row < container->rowCount(); ++row) {
        QStandardItem* item = container->child(row);
        visit(*item);
        if (item->hasChildren()) {
            ForEachTreeItem(item, visit);
        }
    }
}
// The item's parent, or nullptr for a top-level item.
QStandardItem* ParentItem(const QStandardItem* item);
// The children of parent (the top level when parent is nullptr).
int ItemChildCount(QStandardItemModel& tree, QStandardItem* parent);
QStandardItem* ItemChild(QStandardItemModel& tree, QStandardItem* parent, int row);
void AppendItem(QStandardItemModel& tree, QStandardItem* parent, QStandardItem* item);
void DeleteItem(QStandardItemModel& tree, QStandardItem* item);

// The album-tree node whose child ordering applies to the item's children; nullptr for none.
TCvAlbumTreeNode* ControllingTreeNode(const QStandardItem* item, TCvAlbums& albums);
// Negative, zero or positive as item1 goes before, with or after item2.
int SortAlbumTreeCompare(const QStandardItem* item1, const QStandardItem* item2, TCvAlbums& albums);
// The texts of the item and its ancestors joined by "/", top first; the top item's text only
// when asked.
QString GetAlbumNodePath(const QStandardItem* item, bool withRoot);

// Checks the items of an album tree whose album or sub-album holds the picture (none for a nil
// picture), marking their unchecked ancestors partly checked; with reset, every item but the
// first is unchecked first. True when a check mark changed or an album's item was checked
// without holding the picture.
bool SetupAlbumTreeChecks(const TCvAlbums& albums, QStandardItemModel& tree, const TPict* pict, bool reset);
