/*
 * Checks how a TCvAlbums collection is shown as rows of a QStandardItemModel and how those rows
 * follow later changes. A test builds a TLibraryTree, calls RefreshTreeView with a view mode, and
 * compares the row texts that Texts reads one level at a time. Renames and removals in the
 * collection show up at the next refresh, while item pointers taken earlier are expected to stay
 * usable for albums that still exist.
 */
#include "Library/Utils/albums/AlbumTreeView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// A collection with the containers "Albums" (names Z to A) and "Dates", their system albums
// and three plain albums under "Albums".
struct TLibraryTree {
    TLibraryTree() {
        TCvAlbumTreeNode* albumsNode = Albums.AddStarterAlbumNode(nullptr, "Albums", nullptr, 0, 1,
                                                                  fntAlbumsAll, 0, atNone, fasName, false);
        TCvAlbumTreeNode* datesNode = Albums.AddStarterAlbumNode(nullptr, "Dates", nullptr, 0, 13, fntSystem,
                                                                 1, atPicDate, fasManual, true);
        // The system albums in the opposite order of their nodes.
        for (TCvAlbumTreeNode* node : {datesNode, albumsNode}) {
            TCvAlbum* system = Albums.Add();
            system->SetName(node->name);
            system->IsSystemAlbum = true;
            system->is_smart = true;
            system->smart_grp_by = node->smart_grp_by;
            // The id ties the system album to its container, so both nodes must be added before
            // this loop runs.
            system->NodeId = node->node_id;
            system->NodeType = node->type;
            system->ImageIndex = node->image_index;
        }
        // Neither ascending nor descending, and in mixed case, so a test can tell creation order
        // from sorted order and a case-blind sort from a byte-wise one.
        for (const char* name : {"apple", "Zebra", "mango"}) {
            TCvAlbum* album = Albums.Add();
            album->SetName(name);
            album->SetParentNodeId(albumsNode->node_id);
            album->GetAllGroup();
        }
    }
    // Declared before Tree, so C++ destroys the model first and the albums it shows after it.
    TCvAlbums Albums;
    QStandardItemModel Tree;
};

// Reads the direct children only; a null parent means the top-level rows.
QStringList Texts(QStandardItemModel& tree, QStandardItem* parent) {
    QStringList texts;
    for (int row = 0; row < ItemChildCount(tree, parent); ++row) {
        texts << ItemChild(tree, parent, row)->text();
    }
    return texts;
}

} // namespace

TEST(AlbumTreeView, RefreshShowsContainersInNodeOrderAndAlbumsByTheirContainersRule) {
    TLibraryTree lib;
    // Passing true gives sorted rows here; the tests that pass false get the order of creation.
    lib.Albums.RefreshTreeView(lib.Tree, kTreeShowPlainAlbums, true, nullptr);
    EXPECT_EQ(Texts(lib.Tree, nullptr), QStringList({"Albums"}));
    QStandardItem* container = ItemChild(lib.Tree, nullptr, 0);
    // Descending without regard to case: z, m, a. A byte-wise descending sort would put "Zebra"
    // last, because "Z" is 0x5A and "a" is 0x61.
    EXPECT_EQ(Texts(lib.Tree, container), QStringList({"Zebra", "mango", "apple"}));
    EXPECT_EQ(ItemImage(*container), 1);
    EXPECT_EQ(ItemImage(*container->child(0)), 2);
    EXPECT_TRUE(ItemExpanded(*container));
    EXPECT_EQ(GetAlbumNodePath(container->child(0), true), "Albums/Zebra");
    EXPECT_EQ(GetAlbumNodePath(container->child(0), false), "Zebra");

    lib.Albums.RefreshTreeView(lib.Tree, kTreeShowAllAlbums, true, nullptr);
    EXPECT_EQ(Texts(lib.Tree, nullptr), QStringList({"Albums", "Dates"}));
    EXPECT_EQ(ItemImage(*ItemChild(lib.Tree, nullptr, 1)), 13);
    // The items of the first refresh stay, so views keep their state.
    EXPECT_EQ(ItemChild(lib.Tree, nullptr, 0), container);
}

TEST(AlbumTreeView, ItemsOfDeletedSubAlbumsDisappearWithTheirChildren) {
    TLibraryTree lib;
    TCvAlbum* apple = lib.Albums.FindAlbum("apple");
    TCvGroup* trips = apple->GetAllGroup()->CreateChildGroup("Trips", -1);
    trips->CreateChildGroup("Summer", -1);
    apple->GetAllGroup()->CreateChildGroup("Home", -1);
    lib.Albums.RefreshTreeView(lib.Tree, kTreeShowPlainAlbums, false, nullptr);
    // This refresh passed false, so row 0 is the album created first, "apple", not "Zebra".
    QStandardItem* appleItem = ItemChild(lib.Tree, nullptr, 0)->child(0);
    ASSERT_EQ(appleItem->text(), "apple");
    EXPECT_EQ(Texts(lib.Tree, appleItem), QStringList({"Trips", "Home"}));
    EXPECT_EQ(lib.Albums.SelectGroupInTreeView(lib.Tree, trips), appleItem->child(0));

    // From here on trips dangles and must not be used again, and the refresh below has to drop its
    // item, with "Summer" under it, although the group is gone.
    apple->RemoveGroup(trips); // freed here
    lib.Albums.RefreshTreeView(lib.Tree, kTreeShowPlainAlbums, false, nullptr);
    EXPECT_EQ(Texts(lib.Tree, appleItem), QStringList({"Home"}));

    TCvGroup* home = apple->GetAllGroup()->Child(0);
    home->SetName("House");
    lib.Albums.RefreshTreeView(lib.Tree, kTreeShowPlainAlbums, false, nullptr);
    EXPECT_EQ(Texts(lib.Tree, appleItem), QStringList({"House"}));
    lib.Albums.RemoveGroupFromTreeView(lib.Tree, home);
    EXPECT_EQ(appleItem->rowCount(), 0);
}

TEST(AlbumTreeView, ControllingNodeAndCompare) {
    TLibraryTree lib;
    lib.Albums.RefreshTreeView(lib.Tree, kTreeShowAllAlbums, false, nullptr);
    // Unsorted rows follow the system albums, which were created with "Dates" first;
    // ResortTreeView below brings back the node order.
    QStandardItem* albumsItem = ItemChild(lib.Tree, nullptr, 1);
    QStandardItem* datesItem = ItemChild(lib.Tree, nullptr, 0);
    ASSERT_EQ(albumsItem->text(), "Albums");
    // A container's own item has no controlling node; an album's item gives the container it hangs
    // under.
    EXPECT_EQ(ControllingTreeNode(albumsItem, lib.Albums), nullptr);
    EXPECT_EQ(ControllingTreeNode(albumsItem->child(0), lib.Albums)->name, "Albums");
    EXPECT_LT(SortAlbumTreeCompare(albumsItem, datesItem, lib.Albums), 0);
    EXPECT_LT(SortAlbumTreeCompare(nullptr, datesItem, lib.Albums), 0);
    EXPECT_GT(SortAlbumTreeCompare(datesItem, nullptr, lib.Albums), 0);
    lib.Albums.ResortTreeView(lib.Tree);
    EXPECT_EQ(Texts(lib.Tree, nullptr), QStringList({"Albums", "Dates"}));
}

TEST(AlbumTreeView, MergeViewHangsAlbumsWithAMergeActionUnderAll) {
    TLibraryTree lib;
    TCvAlbum* loose = lib.Albums.Add();
    loose->SetName("loose");
    loose->MergeAction = kMergeAdd;
    lib.Albums.FindAlbum("mango")->MergeAction = kMergeUpdate;
    // "loose" has no parent node and lands under "All", while "mango" stays in its own container.
    // "apple" and "Zebra" were given no merge action and are left out, and so is the container
    // "Dates". The image tells the action: 5 for add, 7 for update.
    lib.Albums.RefreshTreeView(lib.Tree, kTreeMergeView, false, nullptr);
    EXPECT_EQ(Texts(lib.Tree, nullptr), QStringList({"All", "Albums"}));
    EXPECT_EQ(Texts(lib.Tree, ItemChild(lib.Tree, nullptr, 0)), QStringList({"loose"}));
    EXPECT_EQ(ItemImage(*ItemChild(lib.Tree, nullptr, 0)->child(0)), 5);
    EXPECT_EQ(Texts(lib.Tree, ItemChild(lib.Tree, nullptr, 1)), QStringList({"mango"}));
    EXPECT_EQ(ItemImage(*ItemChild(lib.Tree, nullptr, 1)->child(0)), 7);
}
