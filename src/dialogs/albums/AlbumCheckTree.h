#pragma once
// TAlbumCheckTree: the album tree with check boxes and the album-name entry below it, shared by
// the album picker and the album assignment panel. The tree holds the library's plain albums
// with their sub-albums under the "Albums" node, which has no check box; check states are
// Qt::CheckStateRole values (Unchecked 1, Checked 2, PartiallyChecked 3 for a node with a
// checked descendant, in the codes of the album model). Typing a path ("Trips/Alps") finds or
// creates the album or sub-album and ticks it.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TCvAlbums;
class TCvGroup;

class TAlbumCheckTree : public QWidget {
    Q_OBJECT
public:
    // checkable false: no check boxes, the entry selects its node instead of ticking it.
    TAlbumCheckTree(TCvAlbums* albums, bool checkable, QWidget* parent = nullptr);
    ~TAlbumCheckTree() override;

    // The collection shown (a panel made at start-up shows the library open at the time).
    void SetAlbums(TCvAlbums* albums) { FAlbums = albums; }
    TCvAlbums* Albums() const { return FAlbums; }

    // Rebuilds the tree from the collection; check states of nodes that stay are kept when asked.
    void Rebuild(bool keepChecks);
    // Every node after the first without a check state gets Unchecked.
    void FixNodes();
    // Every node after the first becomes Unchecked.
    void UncheckAll();
    // The first node ("Albums") keeps no check state, whatever marked it as an ancestor.
    void ClearRootCheck();
    // Ticks the group's node and marks its unchecked ancestors partly checked.
    void CheckGroup(const TCvGroup* group);
    // The node of a group, and the group of a node (nullptr when none).
    QStandardItem* ItemOf(const TCvGroup* group) const;
    TCvGroup* GroupOf(const QStandardItem* item) const;
    // The selected node's group, or nullptr; selects the group's node.
    TCvGroup* SelectedGroup() const;
    void SelectGroup(const TCvGroup* group);
    // Calls visit for every node in tree order.
    void ForEachItem(const std::function<void(QStandardItem&)>& visit) const;
    static Qt::CheckState CheckState(const QStandardItem& item);

    // The entry's handlers.
    void EditAlbumNameChange();
    void BtnAddClick();
    void TreeClick(QStandardItem& item);

    // The button that is the default while the entry is empty (the form's OK).
    QPushButton* DefaultButton = nullptr;
    // Told after a typed entry made an album or sub-album (the album view rebuilds its tree).
    std::function<void()> AlbumsChanged;

    QTreeView* Tree = nullptr;
    QStandardItemModel* Model = nullptr;
    QLineEdit* EditAlbumName = nullptr;
    QPushButton* BtnAdd = nullptr;

private:
    TCvAlbums* FAlbums;
    bool FCheckable;
};
