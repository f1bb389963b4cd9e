// The album picker: ticking from a GUID list, choosing one group, and the album-name entry.
#include "dialogs/albums/SelectGroups.h"

#include "DialogFixtures.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/lists/LibList.h"
#include "common/PersonClick.h"
#include "dialogs/albums/AlbumCheckTree.h"
#include "dialogs/albums/AlbumEntry.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

using namespace dialogfixtures;

namespace {

// Drives the album picker over a small album tree and compares what it shows with what the caller
// gets back. The picker works in two ways: with a TIdList it shows check boxes and writes the
// ticked nodes back into that list on OK, and through EditGroupSelection it shows none and returns
// the one chosen group. The last test covers the name entry, where typed paths are matched to
// nodes or turned into new groups and albums. The constructor builds the tree all three tests rely
// on.
class SelectGroupsTest : public ::testing::Test {
public:
    SelectGroupsTest() {
        Trips = Lib.AddAlbum("Trips");
        Hiking = Lib.AddAlbum("Hiking");
        // None of the expected trees below lists this album, although AlbumNames does, so the
        // picker must leave it out.
        Lib.AddAlbum("Top rated", true);
        Alps = Trips->GetAllGroup()->CreateChildGroup("Alps", -1);
        Glacier = Alps->CreateChildGroup("Glacier", -1);
    }

    // Each node's path (without "Albums") and check state; "-" for no check box.
    static QStringList States(const TAlbumCheckTree& tree) {
        QStringList states;
        tree.ForEachItem([&](QStandardItem& item) {
            // The path starts at the root node, so a ticked Alps gives Albums/Trips/Alps=2.
            const QString path = GetAlbumNodePath(&item, true);
            states << path + "=" +
                          (item.isCheckable() ? QString::number(TAlbumCheckTree::CheckState(item))
                                              : QString("-"));
        });
        return states;
    }

    AlbumLibrary Lib;
    ScriptedBoxes Boxes;
    TCvAlbum* Trips;
    TCvAlbum* Hiking;
    TCvGroup* Alps;
    TCvGroup* Glacier;
};

} // namespace

// Check states as in the album model's codes: 0 unchecked, 2 checked, 1 a checked descendant.
TEST_F(SelectGroupsTest, ListTicksItsNodesMarksTheirAncestorsAndOkReturnsOnlyTheTicked) {
    struct TCase {
        const char* What;
        // Plain function pointers hold only lambdas without captures, so the fixture is handed in
        // as the argument.
        std::vector<TGUID> (*Listed)(SelectGroupsTest&);
        QStringList States;
        // What OK returns: the ticked nodes only, in tree order.
        std::vector<TGUID> (*Returned)(SelectGroupsTest&);
    };
    const TCase cases[] = {
        {"a sub-album",
         [](SelectGroupsTest& t) { return std::vector<TGUID>{t.Alps->Id}; },
         {"Albums=-", "Albums/Trips=1", "Albums/Trips/Alps=2", "Albums/Trips/Alps/Glacier=0",
          "Albums/Hiking=0"},
         [](SelectGroupsTest& t) { return std::vector<TGUID>{t.Alps->Id}; }},
        {"a nested sub-album",
         [](SelectGroupsTest& t) { return std::vector<TGUID>{t.Glacier->Id}; },
         {"Albums=-", "Albums/Trips=1", "Albums/Trips/Alps=1", "Albums/Trips/Alps/Glacier=2",
          "Albums/Hiking=0"},
         [](SelectGroupsTest& t) { return std::vector<TGUID>{t.Glacier->Id}; }},
        {"an album by its own GUID and a sub-album",
         [](SelectGroupsTest& t) {
             return std::vector<TGUID>{t.Hiking->AlbumId(), t.Glacier->Id};
         },
         {"Albums=-", "Albums/Trips=1", "Albums/Trips/Alps=1", "Albums/Trips/Alps/Glacier=2",
          "Albums/Hiking=2"},
         [](SelectGroupsTest& t) {
             // Trips stands before Hiking in the tree, so Glacier comes back first although Hiking
             // was listed first.
             return std::vector<TGUID>{t.Glacier->Id, t.Hiking->AlbumId()};
         }},
        {"an album's root group GUID names nothing",
         [](SelectGroupsTest& t) { return std::vector<TGUID>{t.Trips->GetAllGroup()->Id}; },
         {"Albums=-", "Albums/Trips=0", "Albums/Trips/Alps=0", "Albums/Trips/Alps/Glacier=0",
          "Albums/Hiking=0"},
         [](SelectGroupsTest&) { return std::vector<TGUID>{}; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The list is both input and output of the dialog, so each case takes a new one and no
        // tick carries over to the next.
        TIdList list;
        std::vector<TGUID> listed = c.Listed(*this);
        for (const TGUID& id : listed) {
            list.Add(id);
        }
        TFormSelectGroups dialog(Lib.Albums(), &list, false);
        dialog.SetupTree(nullptr);
        dialog.show();
        // Ticks do not spread downwards: Alps at 2 leaves Glacier at 0. Upwards they leave a 1, so
        // a ticked Glacier puts 1 on Alps and on Trips.
        EXPECT_EQ(States(*dialog.Albums), c.States);
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
        std::vector<TGUID> returned;
        for (int i = 0; i < list.GetCount(); ++i) {
            returned.push_back(list.GetGuid(i));
        }
        EXPECT_EQ(returned, c.Returned(*this));
    }
}

TEST_F(SelectGroupsTest, SingleSelectionReturnsTheChosenGroupButNilForASystemAlbumsRoot) {
    struct TCase {
        const char* What;
        QString Path;
        TCvGroup* (*Expected)(SelectGroupsTest&);
    };
    const TCase cases[] = {
        {"the Albums node", "Albums", [](SelectGroupsTest&) -> TCvGroup* { return nullptr; }},
        {"an album", "Albums/Hiking", [](SelectGroupsTest& t) { return t.Hiking->GetAllGroup(); }},
        {"a sub-album", "Albums/Trips/Alps/Glacier", [](SelectGroupsTest& t) { return t.Glacier; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Starts as Alps, which no case expects back, so a result that was never written would
        // show.
        TCvGroup* group = Alps;
        WhenShown<TFormSelectGroups>([&](TFormSelectGroups& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Select destination");
            EXPECT_EQ(dialog.LblMessage->text(), "Pick one.");
            // The given group is selected at first.
            EXPECT_EQ(dialog.Albums->SelectedGroup(), Alps);
            // Without check boxes the tree's current row is the choice, which is why the handler
            // sets the current index.
            EXPECT_FALSE(dialog.Albums->ItemOf(Alps)->isCheckable());
            QStandardItem* item =
                FindTreeItem(dialog.Albums->Model->invisibleRootItem(),
                             [&](const QStandardItem& i) { return GetAlbumNodePath(&i, true) == c.Path; });
            ASSERT_NE(item, nullptr);
            dialog.Albums->Tree->setCurrentIndex(item->index());
            EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
        });
        // OK on the Albums node gives true with a null group, so a caller must not take null for a
        // cancelled dialog.
        EXPECT_TRUE(EditGroupSelection(Lib.Albums(), "Pick one.", "Select destination", group));
        EXPECT_EQ(group, c.Expected(*this));
    }
}

TEST_F(SelectGroupsTest, TypedPathSelectsAnExistingNodeOrMakesItAndTellsTheAlbumView) {
    int treeChanges = 0;
    SetAlbumTreeChangedHandler([&] { ++treeChanges; });
    TIdList list;
    TFormSelectGroups dialog(Lib.Albums(), &list, false);
    dialog.SetupTree(nullptr);
    dialog.show();
    TAlbumCheckTree& tree = *dialog.Albums;

    // Clicking a node puts its path into the entry; an existing path reads "Select".
    tree.TreeClick(*tree.ItemOf(Glacier));
    EXPECT_EQ(tree.EditAlbumName->text(), "Trips/Alps/Glacier");
    EXPECT_EQ(tree.BtnAdd->text(), "Select");
    // The default button moves to the entry while it holds a path, and back to OK once the entry
    // is empty.
    EXPECT_TRUE(tree.BtnAdd->isDefault() && !dialog.BtnOk->isDefault());
    EXPECT_TRUE(tree.EditAlbumName->font().underline());
    // Case and the spaces around each part are ignored, so this still names Trips/Alps.
    tree.EditAlbumName->setText(" trips / ALPS ");
    EXPECT_EQ(tree.BtnAdd->text(), "Select");
    EXPECT_TRUE(testsupport::clickOn(tree.BtnAdd));
    EXPECT_EQ(TAlbumCheckTree::CheckState(*tree.ItemOf(Alps)), Qt::Checked);
    EXPECT_TRUE(tree.EditAlbumName->text().isEmpty());
    EXPECT_FALSE(tree.BtnAdd->isEnabled());
    EXPECT_TRUE(dialog.BtnOk->isDefault());
    // Ticking an existing node changes no album, so the view is not told.
    EXPECT_EQ(treeChanges, 0);

    // A new sub-album below an existing one, and a new album: made, ticked, the view told; the
    // earlier tick survives the rebuild.
    tree.EditAlbumName->setText("Hiking/Lakes");
    EXPECT_EQ(tree.BtnAdd->text(), "Add");
    EXPECT_FALSE(tree.EditAlbumName->font().underline());
    EXPECT_TRUE(testsupport::clickOn(tree.BtnAdd));
    tree.EditAlbumName->setText("Seaside");
    EXPECT_TRUE(testsupport::clickOn(tree.BtnAdd));
    EXPECT_EQ(treeChanges, 2);
    TCvGroup* lakes = Hiking->GetAllGroup()->FindGroup("Lakes");
    ASSERT_NE(lakes, nullptr);
    ASSERT_NE(FindUserAlbum(Lib.Albums(), "Seaside"), nullptr);
    // Items are looked up by group again here, because pointers taken before the rebuild may no
    // longer be valid.
    EXPECT_EQ(TAlbumCheckTree::CheckState(*tree.ItemOf(lakes)), Qt::Checked);
    EXPECT_EQ(TAlbumCheckTree::CheckState(*tree.ItemOf(Alps)), Qt::Checked);
    EXPECT_EQ(FindUserAlbum(Lib.Albums(), "Seaside")->parent_node_id, Lib.Albums().GetAllAlbumsNodeId());

    // A forbidden character makes nothing.
    tree.EditAlbumName->setText("Sea:side");
    EXPECT_TRUE(testsupport::clickOn(tree.BtnAdd));
    EXPECT_EQ(Boxes.Shown.size(), 1);
    // The count stays at the two from Lakes and Seaside, so the refused name sent no notice.
    EXPECT_EQ(treeChanges, 2);
    EXPECT_EQ(Lib.AlbumNames(), (QStringList{"Trips", "Hiking", "Top rated", "Seaside"}));
    // The handler refers to the local treeChanges, so it is removed before that goes out of scope.
    SetAlbumTreeChangedHandler({});
}
