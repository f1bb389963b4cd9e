/*
 * Shows the album tree with an entry line below it, where a typed path selects an existing album
 * or sub-album or creates it. Clicking a node writes its path into the line; each text change
 * updates the underline, the button's caption and which button is the default. Add resolves the
 * text, rebuilds the tree if something was created, then checks and selects the result. Tree items
 * live only until the next Rebuild, so groups and items are matched by their Guid and no item
 * pointer may be kept across it.
 */
#include "dialogs/albums/AlbumCheckTree.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/errors/CvException.h"
#include "dialogs/albums/AlbumEntry.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

TAlbumCheckTree::TAlbumCheckTree(TCvAlbums* albums, bool checkable, QWidget* parent)
    : QWidget(parent), FAlbums(albums), FCheckable(checkable) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Model = new QStandardItemModel(this);
    Tree = new QTreeView;
    Tree->setObjectName(QStringLiteral("tvAlbums"));
    Tree->setModel(Model);
    Tree->setHeaderHidden(true);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(Tree, 1);
    auto* entry = new QHBoxLayout;
    EditAlbumName = new QLineEdit;
    EditAlbumName->setObjectName(QStringLiteral("EditAlbumName"));
    EditAlbumName->setPlaceholderText(QStringLiteral("Album/Sub-album"));
    BtnAdd = new QPushButton(QStringLiteral("Add"));
    BtnAdd->setEnabled(false);
    // In a dialog Qt makes push buttons auto-default; switched off here, so that
    // EditAlbumNameChange alone decides when Enter means Add.
    BtnAdd->setAutoDefault(false);
    entry->addWidget(EditAlbumName, 1);
    entry->addWidget(BtnAdd);
    layout->addLayout(entry);
    connect(EditAlbumName, &QLineEdit::textChanged, this, [this] { EditAlbumNameChange(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    // This signal comes from mouse clicks only, so SelectGroup can move the current item without
    // overwriting the entry line.
    connect(Tree, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (QStandardItem* item = Model->itemFromIndex(index)) {
            TreeClick(*item);
        }
    });
}

TAlbumCheckTree::~TAlbumCheckTree() = default;

Qt::CheckState TAlbumCheckTree::CheckState(const QStandardItem& item) {
    // An item without a stored state gives 0, which is Qt::Unchecked; use isCheckable to tell
    // whether it has a box at all.
    return Qt::CheckState(item.data(Qt::CheckStateRole).toInt());
}

void TAlbumCheckTree::ForEachItem(const std::function<void(QStandardItem&)>& visit) const {
    ForEachTreeItem(Model->invisibleRootItem(), visit);
}

void TAlbumCheckTree::Rebuild(bool keepChecks) {
    CvGuard("AlbumCheckTree.Rebuild: ", [&] {
        // The states must be taken before clear destroys the items. The Guid serves as the key
        // because it still identifies the same album or group in the new tree.
        QHash<TGUID, int> states;
        if (keepChecks) {
            ForEachItem([&](QStandardItem& item) {
                if (const TCvTreeObj* data = TreeObjOf(&item); data && item.isCheckable()) {
                    states.insert(data->Guid, item.data(Qt::CheckStateRole).toInt());
                }
            });
        }
        Model->clear();
        // Tested after the clear, so without a collection the tree ends up empty and shows no old
        // albums.
        if (!FAlbums) {
            return;
        }
        FAlbums->RefreshTreeView(*Model, kTreeShowPlainAlbums, true, nullptr);
        if (FCheckable) {
            // Runs before the states are put back, so that every item below the first has a box.
            // Items created since the last build are not in states and keep what FixNodes left
            // them; with keepChecks false that holds for all items.
            FixNodes();
            ForEachItem([&](QStandardItem& item) {
                if (const TCvTreeObj* data = TreeObjOf(&item); data && states.contains(data->Guid)) {
                    item.setData(states.value(data->Guid), Qt::CheckStateRole);
                }
            });
        }
        // Only the top item is opened; deeper branches start closed, whatever was open before.
        if (Model->rowCount() > 0) {
            Tree->expand(Model->index(0, 0));
        }
    });
}

void TAlbumCheckTree::FixNodes() {
    // The walk's first item, the top of the tree, is passed over here and in UncheckAll: it
    // gathers the albums and is no choice itself.
    bool first = true;
    ForEachItem([&](QStandardItem& item) {
        if (!first) {
            item.setCheckable(true);
            // The view draws a box only where this role holds a value. A state already present is
            // kept.
            if (!item.data(Qt::CheckStateRole).isValid()) {
                item.setData(Qt::Unchecked, Qt::CheckStateRole);
            }
        }
        first = false;
    });
}

void TAlbumCheckTree::UncheckAll() {
    bool first = true;
    ForEachItem([&](QStandardItem& item) {
        if (!first) {
            item.setData(Qt::Unchecked, Qt::CheckStateRole);
        }
        first = false;
    });
}

void TAlbumCheckTree::ClearRootCheck() {
    if (QStandardItem* root = Model->item(0)) {
        // An empty value removes the box altogether, where Qt::Unchecked would still draw one.
        root->setData(QVariant(), Qt::CheckStateRole);
    }
}

QStandardItem* TAlbumCheckTree::ItemOf(const TCvGroup* group) const {
    if (!group) {
        return nullptr;
    }
    return FindTreeItem(Model->invisibleRootItem(), [&](const QStandardItem& item) {
        const TCvTreeObj* data = TreeObjOf(&item);
        // Items that carry no tree object are skipped; a group not in the tree gives null.
        return data && data->Guid == group->Id;
    });
}

TCvGroup* TAlbumCheckTree::GroupOf(const QStandardItem* item) const {
    return item && FAlbums ? FAlbums->FindGroupByTreeObj(TreeObjOf(item)) : nullptr;
}

// Checks the group and marks the way up to it. For Trips/Rome/Day 1 with nothing checked, Day 1
// becomes checked, and Rome and Trips partially checked. An ancestor already checked stays so, as
// only Unchecked is raised. A group without an item or box changes nothing.
void TAlbumCheckTree::CheckGroup(const TCvGroup* group) {
    QStandardItem* item = ItemOf(group);
    if (!item || !item->isCheckable()) {
        return;
    }
    item->setData(Qt::Checked, Qt::CheckStateRole);
    for (QStandardItem* parent = item->parent(); parent; parent = parent->parent()) {
        if (parent->isCheckable() && CheckState(*parent) == Qt::Unchecked) {
            parent->setData(Qt::PartiallyChecked, Qt::CheckStateRole);
        }
    }
}

TCvGroup* TAlbumCheckTree::SelectedGroup() const {
    // With no current item the model returns null, which GroupOf passes on as null.
    return GroupOf(Model->itemFromIndex(Tree->currentIndex()));
}

void TAlbumCheckTree::SelectGroup(const TCvGroup* group) {
    if (QStandardItem* item = ItemOf(group)) {
        Tree->setCurrentIndex(item->index());
        Tree->scrollTo(item->index());
    }
}

void TAlbumCheckTree::TreeClick(QStandardItem& item) {
    // Setting the text fires textChanged, so EditAlbumNameChange runs too and the button then
    // offers Select for a path that is found.
    EditAlbumName->setText(GetAlbumNodePath(&item, false));
}

void TAlbumCheckTree::EditAlbumNameChange() {
    if (!FAlbums) {
        return;
    }
    SetupColorForAlbum(*FAlbums, *EditAlbumName);
    const QString text = EditAlbumName->text().trimmed();
    // A lookup without creating, as this runs at every keystroke: it must neither add albums nor
    // show messages.
    BtnAdd->setText(LocateGroupBySimpleEntry(*FAlbums, text, false) ? QStringLiteral("Select")
                                                                    : QStringLiteral("Add"));
    BtnAdd->setEnabled(!text.isEmpty());
    BtnAdd->setDefault(!text.isEmpty());
    if (DefaultButton) {
        // The default passes between the two buttons: while there is text, Enter adds or selects;
        // once the line is empty, it goes to DefaultButton again.
        DefaultButton->setDefault(text.isEmpty());
    }
}

void TAlbumCheckTree::BtnAddClick() {
    CvGuard("FormAssignAlbums.BtnAddClick: ", [&] {
        if (!FAlbums) {
            return;
        }
        const QString text = EditAlbumName->text().trimmed();
        // Looked up first, so that an existing group is only selected, without a rebuild or a call
        // of AlbumsChanged.
        TCvGroup* group = LocateGroupBySimpleEntry(*FAlbums, text, false);
        if (!group) {
            group = LocateGroupBySimpleEntry(*FAlbums, text, true);
            if (!group) {
                return; // refused; the user was told why
            }
            // Must come before CheckGroup and SelectGroup, which need an item for the new group;
            // true carries over the checks the user has already made.
            Rebuild(true);
            if (AlbumsChanged) {
                AlbumsChanged();
            }
        }
        if (FCheckable) {
            CheckGroup(group);
        }
        SelectGroup(group);
        // Clearing also runs EditAlbumNameChange, which disables the Add button and gives back the
        // default. After a refusal the text stays, ready to be corrected.
        EditAlbumName->clear();
    });
}
