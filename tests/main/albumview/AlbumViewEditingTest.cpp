// Editing albums, sub-albums and keywords through the album tree: the entries of each node,
// removing with the question first, keywords renamed and deleted, moving up and down, and
// dragging nodes.
#include "AlbumTreeLibrary.h"
#include "QueryRows.h"

#include "Library/Utils/core/lists/LibList.h"
#include "Library/Utils/pict/PicSettings.h"

#include <QAction>

namespace {

// Edits albums, sub-albums and keywords through the view's own entry points and checks the outcome
// in the tree, in the pictures and in the database. A test usually selects a node by path, calls
// the action and then reads the children or rows back. Dialogs are replaced by callbacks set on
// the view, while questions and messages collect in Asked and are answered by Answer. Because
// reading a node's children selects that node, a test has to select again before its next action
// on another node.
class AlbumViewEditingTest : public AlbumTreeLibraryTest {
protected:
    // Lists the child names in tree order and leaves the node selected. A path that is not found
    // gives an empty list, the same as a node without children.
    QStringList Children(const QString& path) {
        QStringList names;
        QStandardItem* item = Select(path);
        for (int row = 0; item && row < item->rowCount(); ++row) {
            names << item->child(row)->text();
        }
        return names;
    }
    // Gives one string per row with the columns joined by a bar, as in "A|Trips". An empty list
    // means that no row matched.
    QStringList Rows(const QString& sql) { return QueryRows(*LibraryDb->NdxDb, sql); }
};

} // namespace

TEST_F(AlbumViewEditingTest, AddAndRemoveEntriesFollowTheSelectedNode) {
    // An add entry that needs a dialog is enabled only when its callback is set. This one makes
    // "Add sub-album..." available, while "Add album..." stays visible but disabled.
    View->AddNewSubAlbum = [](TCvGroup&) { return false; };
    struct Case {
        QString Path;
        QString Add; // empty: hidden
        bool AddEnabled;
        QString Remove; // empty: hidden
    };
    const QString folder = "Watch Folders/" + Path("pics");
    const std::vector<Case> cases = {
        {"Albums", "Add album...", false, ""}, // the album dialog is not given here
        {"Smart Albums", "Add smart album...", false, ""},
        {"Albums/Trips", "Add sub-album...", true, "Delete album"},
        {"Albums/Trips/Alps", "Add sub-album...", true, "Delete sub-album"},
        {"Smart Albums/Photos", "", false, "Delete Smart Album"},
        {"Keywords/Snow", "", false, "Delete Keyword"},
        {"Keywords/No Keywords", "", false, ""},
        {"Dates", "", false, ""},
        {"Watch Folders", "Add watch folder...", true, ""},
        {folder, "Add folder...", true, "Remove watch folder"},
    };
    // The same two actions serve all the cases, so each setup must undo the one before: after
    // "Dates" has hidden both, "Watch Folders" has to show the add entry again.
    QAction add;
    QAction remove;
    for (const Case& c : cases) {
        ASSERT_NE(Select(c.Path), nullptr) << c.Path.toStdString();
        View->SetupAddToTreeAction(add);
        View->SetupRemoveFromTreeAction(remove);
        EXPECT_EQ(add.isVisible(), !c.Add.isEmpty()) << c.Path.toStdString();
        if (!c.Add.isEmpty()) {
            EXPECT_EQ(add.text(), c.Add) << c.Path.toStdString();
            EXPECT_EQ(add.isEnabled(), c.AddEnabled) << c.Path.toStdString();
        }
        EXPECT_EQ(remove.isVisible(), !c.Remove.isEmpty()) << c.Path.toStdString();
        if (!c.Remove.isEmpty()) {
            EXPECT_EQ(remove.text(), c.Remove) << c.Path.toStdString();
            EXPECT_TRUE(remove.isEnabled()) << c.Path.toStdString();
        }
    }
    // A read-only library enables neither.
    View->IsReadOnly = [] { return true; };
    // Both entries were enabled for this node in the loop, so the read-only state alone accounts
    // for the change.
    Select("Albums/Trips");
    View->SetupAddToTreeAction(add);
    View->SetupRemoveFromTreeAction(remove);
    EXPECT_FALSE(add.isEnabled());
    EXPECT_FALSE(remove.isEnabled());
}

TEST_F(AlbumViewEditingTest, RemovingAnAlbumAsksFirstThenDeletesItsRowAndRecordsItAsDeleted) {
    // The id is taken in both forms while the album still exists, because the later checks search
    // for something that has left the list.
    const QString id = Trips->GetAlbumIdStr();
    const TGUID tripsId = Trips->AlbumId();
    // Proves that the row is there to begin with. Without this, the empty result after the removal
    // would prove nothing.
    ASSERT_EQ(Rows("select album_name from albums where album_id = '" + id + "'"), QStringList{"Trips"});
    Select("Albums/Trips");
    Answer = false;
    View->RemoveSelectedTreeObject();
    EXPECT_EQ(Asked, QStringList{"Warning: Are you sure you wish to remove the Album (Trips)?"});
    EXPECT_EQ(Albums().FindAlbumById(tripsId), Trips) << "Cancel keeps it";

    Answer = true;
    // Runs on the same selection, which the refused question must have left in place.
    View->RemoveSelectedTreeObject();
    EXPECT_EQ(Albums().FindAlbumByName("Trips"), nullptr);
    EXPECT_EQ(Rows("select album_name from albums where album_id = '" + id + "'"), QStringList());
    // The removal leaves a record with type "A" and the name, under the id of the deleted row. The
    // pictures stay in the library and only lose the album.
    EXPECT_EQ(Rows("select object_type, object_name from deleted_objects where object_id = '" + id + "'"),
              QStringList{"A|Trips"});
    for (const TPict* pict : Pics) {
        EXPECT_FALSE(pict->IsInAlbum(tripsId));
    }
    EXPECT_FALSE(Children("Albums").contains("Trips"));
    EXPECT_TRUE(View->RescansAllowed()) << "the background work runs again";
}

TEST_F(AlbumViewEditingTest, RemovingASubAlbumAsksAndTakesItOffItsPictures) {
    const auto alpsId = Alps->Id; // the sub-album goes with the removal
    Select("Albums/Trips/Alps");
    // The question is answered with yes unless a test sets Answer to false. Unlike taking pictures
    // out of a sub-album, removing the sub-album itself keeps p1 in "Trips", although no other
    // sub-album holds it.
    View->RemoveSelectedTreeObject();
    EXPECT_EQ(Asked, QStringList{"Confirm: Are you sure you wish to remove the sub-album (Alps)?"});
    EXPECT_EQ(Children("Albums/Trips"), QStringList{"Coast"});
    EXPECT_EQ(NamesIn(Trips), (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"})) << "they stay in the album";
    EXPECT_FALSE(Pics[1]->IsInGroup(alpsId));
}

TEST_F(AlbumViewEditingTest, DeletingAKeywordTakesItOffEveryPictureAndQueuesTheirMetadata) {
    // Metadata is queued only as this setting allows, and the flags are cleared first so that a
    // raised one must come from the removal. The first three pictures carry "Snow" and are
    // flagged; the others are not touched.
    PicSettings->psAutoUpdateMetadata = true;
    for (TPict* pict : Pics) {
        pict->exif_upd_req = false;
    }
    ASSERT_NE(Select("Keywords/Snow"), nullptr);
    View->RemoveSelectedTreeObject();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0], "Warning: Are you sure you wish to remove the Keyword (Snow)?\r\nThis will remove "
                        "this keyword from all of the assigned photos.");
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(Pics[i]->FKeywordList.isEmpty()) << i;
        EXPECT_EQ(Pics[i]->exif_upd_req, i < 3) << i;
    }
    EXPECT_FALSE(Children("Keywords").contains("Snow"));
    EXPECT_TRUE(View->RescansAllowed());
}

TEST_F(AlbumViewEditingTest, RenamingAKeywordChangesItsPicturesAndNoKeywordsCannotBeRenamed) {
    TCvGroup* snow = Group("Keywords/Snow");
    ASSERT_NE(snow, nullptr);
    EXPECT_TRUE(View->tvMainEditing(*snow));
    // The comma makes this two keywords, so the rename is refused and "Snow" must stay as it was
    // for the next call. There the spaces around " Ice " are trimmed off.
    EXPECT_FALSE(View->RenameKeyword(*snow, "Ice, Rain")) << "two keywords are not one name";
    EXPECT_TRUE(View->RenameKeyword(*snow, " Ice "));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Pics[i]->FKeywordList, QStringList{"Ice"}) << i;
    }
    EXPECT_TRUE(Children("Keywords").contains("Ice"));
    EXPECT_FALSE(Children("Keywords").contains("Snow"));

    TCvGroup* none = Group("Keywords/No Keywords");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(View->tvMainEditing(*none));
    // RenameKeyword refuses this node by itself and does not rely on the edit check before it. p4
    // has no keyword, so it would be among the pictures to show a wrongly applied name.
    EXPECT_FALSE(View->RenameKeyword(*none, "Something"));
    EXPECT_TRUE(Pics[4]->FKeywordList.isEmpty());
}

TEST_F(AlbumViewEditingTest, OnlyManuallyOrderedNodesMoveAndTheEndsStayPut) {
    // The plain albums by position; the first and the last are the ends.
    std::vector<TCvAlbum*> plain;
    for (int i = 0; i < Albums().GetCount(); ++i) {
        TCvAlbum* album = Albums().GetAlbum(i);
        if (!album->is_smart && !album->IsSystemAlbum) {
            plain.push_back(album);
        }
    }
    // The index in the list need not follow the order on screen, so the albums are sorted by
    // position before the first and last are picked. Three are needed for one in the middle that
    // can go both ways.
    std::sort(plain.begin(), plain.end(), [](auto* a, auto* b) { return a->album_pos < b->album_pos; });
    ASSERT_GE(plain.size(), 3u);
    struct Case {
        QString Path;
        bool Up;
        bool Down;
    };
    const std::vector<Case> cases = {
        {"Albums/" + plain.front()->album_name, false, true},
        {"Albums/" + plain[1]->album_name, true, true},
        {"Albums/" + plain.back()->album_name, true, false},
        {"Albums/Trips/Alps", true, true}, // two sub-albums: they swap, round the ends
        {"Smart Albums/Photos", true, true},
        {"Dates", true, true},           // a node of the tree: its parent, the root, orders by position
        {"Keywords/Snow", false, false}, // a group of the tree's own albums
    };
    for (const Case& c : cases) {
        ASSERT_NE(Select(c.Path), nullptr) << c.Path.toStdString();
        // The argument is true for up and false for down. Albums stop at the ends, whereas the two
        // sub-albums may go round, so "Alps" can move up even though it is first.
        EXPECT_EQ(View->OkToMoveCurrentAlbumGroupUPDown(true), c.Up) << c.Path.toStdString();
        EXPECT_EQ(View->OkToMoveCurrentAlbumGroupUPDown(false), c.Down) << c.Path.toStdString();
    }

    Select("Albums/" + plain.back()->album_name);
    View->MoveCurrentAlbumGroupUpDown(true);
    // The vector was sorted before the move and keeps its old order, so its last entry is still
    // the album that moved. It must now come directly before the one that used to precede it.
    EXPECT_LT(plain.back()->album_pos, plain[plain.size() - 2]->album_pos);
    EXPECT_EQ(Children("Albums").indexOf(plain.back()->album_name) + 1,
              Children("Albums").indexOf(plain[plain.size() - 2]->album_name));
    Select("Albums/Trips/Alps");
    View->MoveCurrentAlbumGroupUpDown(true);
    EXPECT_EQ(Children("Albums/Trips"), (QStringList{"Coast", "Alps"})) << "the first goes round to the end";

    // Sorted by name, the albums cannot be moved by hand.
    Albums().GetAllAlbumsNode()->sort_children_by = fasName;
    Select("Albums/Trips");
    EXPECT_FALSE(View->OkToMoveCurrentAlbumGroupUPDown(true));
    EXPECT_FALSE(View->OkToMoveCurrentAlbumGroupUPDown(false));
}

TEST_F(AlbumViewEditingTest, NodeDragsAreRefusedWhereTheyWouldBreakTheTree) {
    struct Case {
        QString Dragged;
        QString Target;
        bool Accepted;
    };
    const std::vector<Case> cases = {
        {"Albums/Trips/Alps", "Albums", true},
        {"Albums/Hiking", "Albums", false},           // an album is one already
        {"Albums/Trips", "Albums/Trips/Alps", false}, // onto its own descendant
        {"Albums/Trips/Alps", "Albums/Trips", false}, // onto its parent
        {"Albums/Trips/Alps", "Albums/Trips/Alps", false},
        {"Albums/Trips/Alps", "Albums/Trips/Coast", true},
        {"Albums/Hiking", "Albums/Trips/Coast", true},
        {"Albums/Hiking", "Albums/Trips", true},
        {"Albums/Trips/Alps", "Dates", false},
        {"Albums/Trips/Alps", "Smart Albums", false},
        {"Smart Albums/Photos", "Albums/Hiking", false},
        {"Dates", "Albums/Hiking", false},
    };
    for (const Case& c : cases) {
        TCvGroup* dragged = Group(c.Dragged);
        QStandardItem* target = Select(c.Target);
        ASSERT_TRUE(dragged && target) << c.Dragged.toStdString() << " -> " << c.Target.toStdString();
        // Only asks whether the drop would be taken, so the tree stays the same and the cases do
        // not affect each other.
        EXPECT_EQ(View->OnPicGrpTreeDragOver(dragged, target), c.Accepted)
            << c.Dragged.toStdString() << " -> " << c.Target.toStdString();
    }
    View->IsReadOnly = [] { return true; };
    // Repeats the first case, which was accepted above, so only the read-only state can refuse it.
    EXPECT_FALSE(View->OnPicGrpTreeDragOver(Group("Albums/Trips/Alps"), Select("Albums")));
}

TEST_F(AlbumViewEditingTest, ASubAlbumDroppedOnAlbumsBecomesAnAlbumWithItsPictures) {
    TCvGroup* alps = Group("Albums/Trips/Alps");
    View->OnPicGrpTreeDragDrop(alps, Select("Albums"));
    TCvAlbum* made = Albums().FindAlbumByName("Alps");
    ASSERT_NE(made, nullptr);
    // The dragged group itself becomes the root of the new album and is not copied, so pointers to
    // it stay good.
    EXPECT_EQ(made->GetAllGroup(), alps);
    EXPECT_EQ(NamesIn(made), (QStringList{"p1.jpg", "p2.jpg"}));
    // p1 was only in "Alps"; p2 is in "Coast" too.
    EXPECT_EQ(NamesIn(Trips), (QStringList{"p0.jpg", "p2.jpg"}));
    // Once the group is an album's root, p1 belongs to it through the album and no longer carries
    // the group's id as a sub-album.
    EXPECT_FALSE(Pics[1]->IsInGroup(alps->Id));
    EXPECT_EQ(Children("Albums/Trips"), QStringList{"Coast"});
    EXPECT_TRUE(Children("Albums").contains("Alps"));
    EXPECT_EQ(Rows("select album_name from albums where album_id = '" + made->GetAlbumIdStr() + "'"),
              QStringList{"Alps"});
}

TEST_F(AlbumViewEditingTest, AnAlbumDroppedOnASubAlbumBecomesASubAlbumAndIsRecordedDeleted) {
    // Read before the drop, since the album is gone afterwards while its root group lives on below
    // "Coast".
    const QString id = Hiking->GetAlbumIdStr();
    TCvGroup* hikingRoot = Hiking->GetAllGroup();
    View->OnPicGrpTreeDragDrop(hikingRoot, Select("Albums/Trips/Coast"));
    // Has to come before the calls to Children, which change the selection.
    EXPECT_EQ(View->GetSelectedGroup(), hikingRoot) << "the dragged node stays selected";
    EXPECT_EQ(Albums().FindAlbumByName("Hiking"), nullptr);
    EXPECT_EQ(hikingRoot->Album(), Trips);
    EXPECT_EQ(hikingRoot->GroupType, gtUserGrp);
    EXPECT_EQ(Children("Albums/Trips/Coast"), QStringList{"Hiking"});
    // p3 was in "Hiking" only. It now needs both the new album and the group id, or it would be
    // missing from one of the two nodes.
    EXPECT_TRUE(Pics[3]->IsInAlbum(Trips->AlbumId()));
    EXPECT_TRUE(Pics[3]->IsInGroup(hikingRoot->Id));
    // For the database this counts as a deletion like any other: the row goes and a record of type
    // "A" stays, although the pictures are kept.
    EXPECT_EQ(Rows("select object_type, object_name from deleted_objects where object_id = '" + id + "'"),
              QStringList{"A|Hiking"});
    EXPECT_EQ(Rows("select album_name from albums where album_id = '" + id + "'"), QStringList());
}

TEST_F(AlbumViewEditingTest, ASubAlbumDraggedIntoAnotherAlbumTakesItsPicturesAlong) {
    TCvGroup* coast = Group("Albums/Trips/Coast");
    View->OnPicGrpTreeDragDrop(coast, Select("Albums/Hiking"));
    EXPECT_EQ(coast->Album(), Hiking);
    EXPECT_EQ(Children("Albums/Hiking"), QStringList{"Coast"});
    // p2 comes along with "Coast" and joins p3. It leaves "Trips" only if no sub-album there holds
    // it, and "Alps" still does.
    EXPECT_EQ(NamesIn(Hiking), (QStringList{"p2.jpg", "p3.jpg"}));
    EXPECT_TRUE(Pics[2]->IsInAlbum(Trips->AlbumId())) << "p2 is still in Alps";
}

TEST_F(AlbumViewEditingTest, EditingAnAlbumOffersToRepublishItsPicturesAndAppliesItsKeywords) {
    // Stands in for the properties dialog and returns true for OK. The changed publish mode leads
    // to the question, and the keys set on the album's root group are put on its pictures without
    // asking.
    View->EditAlbumProperties = [](TCvAlbum& album, bool readOnly) {
        EXPECT_FALSE(readOnly);
        album.auto_publish_mode = 1;
        album.GetAllGroup()->AutoKeys = "Travel";
        return true;
    };
    std::vector<TPict*> republished;
    View->ChangePicturesPublished = [&](const std::vector<TPict*>& picts, quint8 mode) {
        EXPECT_EQ(mode, 1);
        // Copies the list, as the reference is only good during the call. If the callback never
        // ran, the copy would stay empty and fail the size check below.
        republished = picts;
    };
    Select("Albums/Trips");
    View->ShowSelectedObjectProperties();
    EXPECT_EQ(Asked, QStringList{"Change All Pictures?: Do you wish to change all pictures in this album to "
                                 "Published-Public?"});
    EXPECT_EQ(republished.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Pics[i]->FKeywordList.contains("Travel")) << i;
    }
    EXPECT_FALSE(Pics[3]->FKeywordList.contains("Travel"));
}

TEST_F(AlbumViewEditingTest, ANewSubAlbumIsAddedOnlyWhenItsDialogSaysOk) {
    bool ok = false;
    // The group already has its parent when the dialog opens. ok is captured by reference, so the
    // same callback first cancels and later confirms; a cancelled group must not appear even
    // though it was given a name.
    View->AddNewSubAlbum = [&](TCvGroup& group) {
        EXPECT_EQ(group.Parent(), Alps);
        group.Name = "Glaciers";
        return ok;
    };
    Select("Albums/Trips/Alps");
    View->AddTreeObject();
    EXPECT_EQ(Children("Albums/Trips/Alps"), QStringList());
    ok = true;
    Select("Albums/Trips/Alps");
    View->AddTreeObject();
    EXPECT_EQ(Children("Albums/Trips/Alps"), QStringList{"Glaciers"});
}
