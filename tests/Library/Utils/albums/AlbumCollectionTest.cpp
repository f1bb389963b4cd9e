/*
 * Exercises the album collection in three settings: on a SQLite file in a temporary folder, on a
 * recorder that plays SQL Server, and purely in memory. The SQLite tests start from four empty
 * tables, let a collection write its tree nodes, then check the rows by plain SQL or by loading
 * them into a second collection. The SQL Server test compares whole statements, so column order
 * and quoting count. The in-memory tests cover lookup, ordering, path splitting and copying,
 * mostly through AddAlbum and Positions.
 */
#include "Library/Utils/albums/AlbumCollection.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/PictTestSupport.h"
#include "Library/Utils/db/AmDBSchema.h"

#include <gtest/gtest.h>

namespace {

class AlbumCollectionDb : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetFilename(Folder.File("am_ndx.sq3"));
        Db.SetConnected(true);
        for (const char* table : {"albums", "album_tree", "filters", "filter_criteria"}) {
            Db.ExecSQL(SqliteCreateTableSql(SchemaTable(table)));
        }
    }
    QString Value(const QString& sql) { return GetStrValFromSQL(&Db, sql); }

    // Declared before Db, so it is destroyed after it: the database object is gone before its
    // folder is deleted.
    dbtest::TempFolder Folder;
    TCvDB Db{dbSQLite};
};

TCvAlbum* AddAlbum(TCvAlbums& albums, const QString& name, bool smart, qint32 pos) {
    TCvAlbum* album = albums.Add();
    album->SetName(name);
    album->is_smart = smart;
    album->SetAlbumPos(pos);
    return album;
}

// Lists "name=position" in list order, so one comparison checks both the order of the list and the
// stored numbers, which can disagree.
QStringList Positions(const TCvAlbums& albums) {
    QStringList list;
    for (int i = 0; i < albums.GetCount(); ++i) {
        list << albums.GetAlbum(i)->album_name + "=" + QString::number(albums.GetAlbum(i)->album_pos);
    }
    return list;
}

} // namespace

TEST_F(AlbumCollectionDb, LoadingAddsThePhotoStreamNodeOnceAboveTheLargestPosition) {
    TCvAlbums albums;
    TCvAlbumTreeNode* top =
        albums.AddStarterAlbumNode(&Db, "Albums", nullptr, 0, 1, fntAlbumsAll, 3, atNone, fasName, false);
    albums.AddStarterAlbumNode(&Db, "Dates", nullptr, 0, 14, fntSystem, 7, atPicDate, fasManual, true);
    albums.AddStarterAlbumNode(&Db, "Child", top, 1, 3, fntSystem, 9, atNone, fasManual, true);
    // The name is matched without regard to case or outer spaces, so the existing node comes back
    // and the tree keeps three nodes.
    EXPECT_EQ(
        albums.AddStarterAlbumNode(&Db, " albums ", nullptr, 0, 0, fntSystem, 0, atNone, fasManual, true),
        top);

    // The first load finds three nodes and adds the fourth; the second must find that one in the
    // table and add nothing, so both rounds count 4.
    for (int round = 0; round < 2; ++round) {
        TCvAlbums loaded;
        loaded.LoadAllFromDb(Db);
        ASSERT_EQ(loaded.TreeNodeCount(), 4);
        const TCvAlbumTreeNode* stream = loaded.LocateAlbumTreeNode(ParseGuid(PhotoStreamNodeId));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->name, "Apple Photo Streams");
        // One above the largest position of the whole tree: 9 belongs to "Child", which is not
        // even a top-level node.
        EXPECT_EQ(stream->node_pos, 10);
        EXPECT_EQ(stream->image_index, 41);
        EXPECT_TRUE(stream->IsPhotoStreamNode());
        EXPECT_EQ(stream->type, fntSystem);
        const TCvAlbumTreeNode* back = loaded.LocateAlbumTreeNode(top->node_id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, fntAlbumsAll);
        EXPECT_EQ(back->sort_children_by, fasName);
        EXPECT_FALSE(back->sort_children_asc);
        EXPECT_EQ(back->sort_thumbs_by, atPicDate);
        EXPECT_EQ(back->node_pos, 3);
        EXPECT_EQ(loaded.LocateChildAlbumTreeNode("child", top->node_id)->level, 1);
    }
    EXPECT_EQ(Value("select parent_node_id from album_tree where name = 'Dates'"), "");
    // Enumeration values are stored by name, not by number, so these names are part of the
    // database format.
    EXPECT_EQ(Value("select type || ',' || sort_children_by || ',' || smart_grp_by from album_tree "
                    "where name = 'Dates'"),
              "fntSystem,fasManual,atPicDate");
}

// A library opened read-only (a device's, a disc's) still shows the node, but is never written.
TEST_F(AlbumCollectionDb, AReadOnlyLibraryShowsThePhotoStreamNodeWithoutWritingIt) {
    // Set only now, after SetUp has created the tables.
    Db.ReadOnly = true;
    TCvAlbums albums;
    albums.LoadAllFromDb(Db);
    EXPECT_EQ(albums.TreeNodeCount(), 1);
    EXPECT_EQ(Value("select count(*) from album_tree"), "0");
}

TEST_F(AlbumCollectionDb, TreeNodesMoveAmongTheirSiblingsAndUnknownNamesReadAsNotFound) {
    TCvAlbums albums;
    TCvAlbumTreeNode* a =
        albums.AddStarterAlbumNode(&Db, "a", nullptr, 0, 0, fntSystem, 0, atNone, fasManual, true);
    TCvAlbumTreeNode* b =
        albums.AddStarterAlbumNode(&Db, "b", nullptr, 0, 0, fntSystem, 1, atNone, fasManual, true);
    // Moving b up exchanges its position with that of a, and both rows are written at once, as the
    // query below shows.
    albums.MoveTreeNodeUpOrDown(b, true, Db);
    EXPECT_EQ(a->node_pos, 1);
    EXPECT_EQ(b->node_pos, 0);
    EXPECT_EQ(Value("select group_concat(name || node_pos) from (select * from album_tree order by name)"),
              "a1,b0");
    albums.SaveTreeNodePos(*a, 5, Db);
    EXPECT_EQ(Value("select node_pos from album_tree where name = 'a'"), "5");

    // Both rows get the same unreadable values, so it does not matter which of them becomes node
    // 0.
    Db.ExecSQL("update album_tree set type = 'fntNothing', sort_children_by = 'x', node_id = 'junk'");
    TCvAlbums loaded;
    // Keeps the load from writing a photo stream node into the table.
    Db.ReadOnly = true;
    loaded.LoadAllFromDb(Db);
    EXPECT_EQ(loaded.TreeNode(0)->type, kNodeTypeNotFound);
    EXPECT_EQ(loaded.TreeNode(0)->sort_children_by, kNodeSortByNotFound);
    EXPECT_EQ(loaded.TreeNode(0)->node_id, NullGuid);
}

TEST(AlbumCollectionSqlServer, TreeNodesUpdateThenInsert) {
    TCvDB ado(dbADO);
    auto* server = dbtest::ConnectRecorder(ado);
    TCvAlbumTreeNode node;
    node.node_id = ParseGuid(PhotoStreamNodeId);
    node.name = "Dates";
    node.type = fntSystem;
    node.smart_grp_by = atPicDate;
    // The recorder answers that no row was changed, so the update counts as having found nothing
    // and the insert follows.
    node.SaveToDb(ado);
    const QString id = "N'" + PhotoStreamNodeId + "'";
    EXPECT_EQ(
        server->Statements,
        QStringList({"update album_tree set name=N'Dates',parent_node_id=NULL,image_index=0,"
                     "smart_grp_by=N'atPicDate',type=N'fntSystem',level=0,node_pos=0,"
                     "sort_children_by=N'fasManual',sort_children_asc=1,sort_thumbs_by=N'atPicDate',"
                     "sort_thumbs_asc=1 where node_id = " +
                         id,
                     "insert into album_tree (node_id, parent_node_id, name, image_index, smart_grp_by, "
                     "type, level, node_pos,sort_children_by, sort_children_asc, sort_thumbs_by, "
                     "sort_thumbs_asc) values (" +
                         id +
                         ",NULL,N'Dates',0,N'atPicDate',N'fntSystem',0,0,"
                         "N'fasManual',1,N'atPicDate',1)"}));
}

TEST(AlbumCollection, AlbumsOutsideTheListAreNotRemovedOrGiven) {
    TCvAlbums albums;
    albums.Add();
    // With one album only index 0 exists; removing at -1 or 1 does nothing, whereas GetAlbum
    // raises an exception for an index outside the list.
    albums.RemoveAlbum(-1);
    albums.RemoveAlbum(1);
    EXPECT_EQ(albums.GetCount(), 1);
    EXPECT_TRUE(dbtest::Message([&] { albums.GetAlbum(5); }).startsWith("Albums[5] Failed: "));
    albums.RemoveAlbum(0);
    EXPECT_EQ(albums.GetCount(), 0);
}

TEST(AlbumCollection, FindersCompareNamesAsTheyAreMeant) {
    TCvAlbums albums;
    TCvAlbum* first = AddAlbum(albums, "Trip", false, 0);
    TCvAlbum* second = AddAlbum(albums, "trip", false, 1);
    EXPECT_EQ(albums.FindAlbum("Trip"), first);
    EXPECT_EQ(albums.FindAlbum("TRIP"), nullptr);
    // Case is ignored here, so both albums match, and the later one is returned.
    EXPECT_EQ(albums.FindAlbumByName("TRIP"), second);
    EXPECT_EQ(albums.FindAlbumById(first->AlbumId()), first);
    // The album passed in is left out of the check, but "trip" still clashes with the name.
    EXPECT_FALSE(albums.IsAlbumNameUnique("TRIP", first));
    EXPECT_TRUE(albums.IsAlbumNameUnique("Other", nullptr));

    // The sub-album of the same name chain in another collection.
    TCvGroup* summer = first->GetAllGroup()->CreateChildGroup("Summer", -1)->CreateChildGroup("Beach", -1);
    TCvAlbums copy;
    TCvAlbum* twin = AddAlbum(copy, "TRIP", false, 0);
    TCvGroup* twinBeach = twin->GetAllGroup()->CreateChildGroup("summer", -1)->CreateChildGroup("beach", -1);
    // The match follows the names from album to sub-album, ignoring case: Trip, Summer, Beach
    // leads to TRIP, summer, beach.
    EXPECT_EQ(copy.LocateCorrespondingGroup(summer), twinBeach);
    EXPECT_EQ(copy.LocateCorrespondingGroup(first->GetAllGroup()), twin->GetAllGroup());
    EXPECT_EQ(copy.FirstAutoAlbum(0, albums), twin);
    // An album that a merge has marked for deletion is passed over, and no other is left to
    // return.
    twin->MergeAction = kMergeDelete;
    EXPECT_EQ(copy.FirstAutoAlbum(0, albums), nullptr);
}

TEST(AlbumCollection, PositionBoundsAndMoves) {
    picttest::TFixedClock clock;
    TCvAlbums albums;
    EXPECT_EQ(albums.MinAlbumPos(false, false), 0);
    TCvAlbum* a = AddAlbum(albums, "a", false, 0);
    TCvAlbum* b = AddAlbum(albums, "b", false, 1);
    AddAlbum(albums, "s", true, 1);
    EXPECT_EQ(albums.MinAlbumPos(true, true), 0);
    albums.ModDt = 0;
    // a is already first among the plain albums, so no position changes, yet the collection's time
    // is still stamped.
    albums.MoveAlbumPosUpOrDown(a, true, nullptr);
    EXPECT_EQ(Positions(albums), QStringList({"a=0", "b=1", "s=1"}));
    EXPECT_DOUBLE_EQ(albums.ModDt, clock.NowValue());
    // The qualified name calls the base class version directly, past any override, so the flag
    // starts clear before the move that must set it.
    a->TStreamObject::SetModified(false);
    albums.MoveAlbumPosUpOrDown(a, false, nullptr);
    // The two plain albums exchange numbers but keep their places in the list; the smart album at
    // 1 takes no part.
    EXPECT_EQ(Positions(albums), QStringList({"a=1", "b=0", "s=1"}));
    EXPECT_TRUE(a->GetModified());
    b->SetAlbumPos(3);
    a->SetAlbumPos(5);
    // The smart album still stands at 1, so a minimum of 3 shows that these arguments count plain
    // albums only.
    EXPECT_EQ(albums.MinAlbumPos(false, false), 3);
    EXPECT_EQ(albums.MaxAlbumPos(false, false), 5);
}

TEST(AlbumCollection, CheckAndFixAlbumPosNumbersEachKindFromOne) {
    TCvAlbums albums;
    AddAlbum(albums, "p5", false, 5);
    AddAlbum(albums, "p2", false, 2);
    AddAlbum(albums, "p9", false, 9);
    AddAlbum(albums, "b", true, 4);
    AddAlbum(albums, "A", true, 4);
    TCvAlbum* system = AddAlbum(albums, "sys", true, 0);
    system->IsSystemAlbum = true;
    albums.CheckAndFixAlbumPos();
    // Plain and smart albums are numbered separately from 1, and the list is then ordered by
    // position. 2, 5, 9 become 1, 2, 3; the two smart albums tied at 4 are ordered by name,
    // ignoring case. The system album keeps 0.
    EXPECT_EQ(Positions(albums), QStringList({"sys=0", "p2=1", "A=1", "b=2", "p5=2", "p9=3"}));
    albums.RenumberAlbumPos();
    // This call renumbers the plain albums from 0 and leaves the smart ones and the list order
    // alone.
    EXPECT_EQ(Positions(albums), QStringList({"sys=0", "p2=0", "A=1", "b=2", "p5=1", "p9=2"}));
    albums.SortByName(false);
    EXPECT_EQ(albums.GetAlbum(0)->album_name, "sys");
    EXPECT_EQ(albums.GetAlbum(5)->album_name, "A");
}

TEST(AlbumCollection, GetNextPathSplitsOneElement) {
    const struct {
        const char* path;
        const char* name;
        int index;
        const char* rest;
    } cases[] = {
        {"Trips[2].Summer[0]", "Trips", 2, "Summer[0]"},
        {"Trips", "Trips", -1, ""},
        {"St. Ives[1]", "St", -1, " Ives[1]"},
        {"A[x].b", "A", 0, "b"},
        {"A[].b", "A", 7, "b"},
        {"A[3", "A", 3, ""},
    };
    for (const auto& c : cases) {
        QString name;
        QString rest;
        // A start value that no other case yields, so "A[].b" can show that empty brackets leave
        // the index untouched. Unreadable digits give 0 and missing brackets give -1.
        int index = 7;
        GetNextPath(c.path, name, index, rest);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(index, c.index) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
}

TEST(AlbumCollection, AssignCopiesAlbumsAndNodesInOrder) {
    TCvAlbums source;
    source.Creator = "me";
    AddAlbum(source, "x", false, 7)->GetAllGroup()->CreateChildGroup("g", -1);
    AddAlbum(source, "y", true, 3);
    source.AppendTreeNode()->name = "Dates";
    TCvAlbums copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Creator, "me");
    // Positions are given anew from the list order, so 7 and 3 become 0 and 1 and x stays first.
    EXPECT_EQ(Positions(copy), QStringList({"x=0", "y=1"}));
    EXPECT_EQ(copy.TreeNode(0)->name, "Dates");
    const TCvGroup* g = copy.GetAlbum(0)->GetAllGroup()->Child(0);
    // Looking up the id in the copy must give the copy's own sub-album, and its album must be the
    // copied one, not the source's.
    EXPECT_EQ(copy.FindGroupById(g->GetId()), g);
    EXPECT_EQ(g->Album(), copy.GetAlbum(0));
}
