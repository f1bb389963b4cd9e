/*
 * Follows an album through its ways of being stored and changed: SQLite rows, SQL Server
 * statements, XML, object streams, and merging with another collection. Most storage tests fill
 * one collection, save it and load the result into a fresh one, then compare fields and the
 * sub-album tree through TreeOf. Several depend on the state an album keeps between saves:
 * NeedsInsert chooses insert or update, the modified flag decides whether anything is written, and
 * FormerId names the row to update after an id change. The remaining tests move, copy and compare
 * trees in memory.
 */
#include "Library/Utils/albums/Album.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/streams/MemoryStream.h"
#include "Library/Utils/db/AmDBSchema.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectStream.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PackedField.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ctime>

namespace {

// The two ids differ only in their last byte, so a statement that uses the wrong one fails the
// comparison while all else looks alike.
const QString kAlbumId = "{A1B2C3D4-0000-0000-0000-000000000001}";
const QString kNewId = "{A1B2C3D4-0000-0000-0000-0000000000FF}";

void CreateLibraryTables(TCvDB& db) {
    for (const char* table : {"albums", "album_tree", "filters", "filter_criteria"}) {
        db.ExecSQL(SqliteCreateTableSql(SchemaTable(table)));
    }
}

class AlbumDb : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetFilename(Folder.File("am_ndx.sq3"));
        Db.SetConnected(true);
        CreateLibraryTables(Db);
    }
    QString Value(const QString& sql) { return GetStrValFromSQL(&Db, sql); }

    // Declared before Db, so the folder outlives the database object that uses a file in it.
    dbtest::TempFolder Folder;
    TCvDB Db{dbSQLite};
};

// A plain album with a two-level tree and every column set.
TCvAlbum* FillPlainAlbum(TCvAlbums& albums) {
    TCvAlbum* album = albums.Add();
    album->SetAlbumIdStr(kAlbumId);
    // The apostrophe needs doubling in SQL; the quotes and angle brackets need escaping in the XML
    // of the sub-album tree.
    album->SetName("O'Brien's \"trip\" <2009>");
    album->SetDescr("Sea & sun");
    // Half and quarter days are exact in binary, so the times can come back without rounding.
    album->create_dt = EncodeDate(2009, 7, 1) + 0.5;
    album->mod_dt = EncodeDate(2009, 7, 2) + 0.25;
    album->SetAlbumPos(4);
    album->SetWebMode(2);
    album->SetSyncMode(1);
    album->SetSortOrder(atFilename);
    album->SetSortAscending(false);
    album->SetParentNodeId(ParseGuid("{B0000000-0000-0000-0000-000000000001}"));
    TCvGroup* all = album->GetAllGroup();
    all->Name = album->album_name;
    all->CreateChildGroup("Beach", -1)->CreateChildGroup("Dunes", -1);
    all->CreateChildGroup("Town", -1);
    return album;
}

// One line per sub-album with its id, name, type and rank, in the order of GenerateGroupList, so
// comparing two lists also covers ids and sibling order.
QStringList TreeOf(TCvAlbum& album) {
    std::vector<TCvGroup*> groups;
    album.GenerateGroupList(groups);
    QStringList lines;
    for (const TCvGroup* g : groups) {
        lines << g->GetGroupIdStr() + " " + g->Name + " " + CvGroupTypeName(g->GroupType) + " " +
                     QString::number(g->Rank);
    }
    return lines;
}

} // namespace

TEST_F(AlbumDb, InsertedAlbumLoadsBackWithItsSubAlbumTree) {
    TCvAlbums albums;
    TCvAlbum* saved = FillPlainAlbum(albums);
    EXPECT_TRUE(albums.SaveChangesToDb(Db));
    EXPECT_FALSE(saved->NeedsInsert);
    EXPECT_FALSE(saved->GetModified());
    EXPECT_FALSE(albums.GetModified());
    // A plain album has no filter; SQLite gives 1 for a true "is null".
    EXPECT_EQ(Value("select filter_id is null from albums"), "1");
    EXPECT_TRUE(Value("select subalbum_xml from albums").startsWith("<GROUP name="));

    TCvAlbums loaded;
    loaded.LoadAllFromDb(Db);
    ASSERT_EQ(loaded.GetCount(), 1);
    TCvAlbum* album = loaded.GetAlbum(0);
    EXPECT_EQ(album->GetAlbumIdStr(), kAlbumId);
    EXPECT_EQ(album->album_name, saved->album_name);
    EXPECT_EQ(album->descr, "Sea & sun");
    EXPECT_DOUBLE_EQ(album->create_dt, saved->create_dt);
    EXPECT_DOUBLE_EQ(album->mod_dt, saved->mod_dt);
    EXPECT_EQ(album->album_pos, 4);
    EXPECT_EQ(album->auto_publish_mode, 2);
    EXPECT_EQ(album->sync_mode, 1);
    EXPECT_EQ(album->sort_order, atFilename);
    EXPECT_FALSE(album->sort_ascending);
    EXPECT_EQ(album->parent_node_id, saved->parent_node_id);
    EXPECT_EQ(TreeOf(*album), TreeOf(*saved));
    EXPECT_FALSE(album->NeedsInsert);
    EXPECT_FALSE(album->GetModified());
    EXPECT_FALSE(loaded.GetModified());
    // Loading must also enter the sub-albums in the collection's lookup by id, not just build the
    // tree.
    EXPECT_EQ(loaded.FindGroupById(album->GetAllGroup()->Child(0)->GetId()), album->GetAllGroup()->Child(0));

    // Nothing changed: nothing written.
    EXPECT_FALSE(loaded.SaveChangesToDb(Db));
    // Child 1 is "Town". The tree is stored as XML in the album's own row, so renaming a sub-album
    // has to mark the album as changed; the count of 1 below shows an update, not a second insert.
    album->GetAllGroup()->Child(1)->SetName("City");
    EXPECT_TRUE(loaded.SaveChangesToDb(Db));
    EXPECT_TRUE(Value("select subalbum_xml from albums").contains("name=\"City\""));
    EXPECT_EQ(Value("select count(*) from albums"), "1");
}

TEST_F(AlbumDb, WritingAnAlbumWithoutSubAlbumsStoresItsAllSubAlbum) {
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    album->SetName("Empty");
    // Nothing has asked for the tree so far, so writing must itself create the top sub-album and
    // give it the album's name.
    album->InsertIntoDb(Db);
    ASSERT_EQ(album->RootGroups().size(), 1u);
    EXPECT_EQ(album->RootGroups()[0]->Name, "Empty");
    const QString xml = Value("select subalbum_xml from albums");
    EXPECT_TRUE(xml.contains("grouptype=\"gtAll\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("name=\"Empty\""));
}

TEST_F(AlbumDb, SmartAlbumsStoreTheirFilterAndOnlyTheirAllSubAlbum) {
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    album->SetName("Best");
    album->is_smart = true;
    album->smart_grp_by = atRating;
    album->FSmartFilter->AddCriteria(fdcRating, fdoIsGreaterThan, "3");
    album->FixSmartGroupsForRating(4);
    ASSERT_TRUE(albums.SaveChangesToDb(Db));
    // The album row holds only the filter's id; the filter and its criteria have tables of their
    // own.
    EXPECT_EQ(Value("select filter_id from albums"), album->FSmartFilter->GetFiltIdStr());
    EXPECT_EQ(Value("select count(*) from filter_criteria"), "1");
    // Sub-albums made for the ratings are not part of the stored tree, only the top one is.
    EXPECT_FALSE(Value("select subalbum_xml from albums").contains("4 Stars"));

    TCvAlbums loaded;
    loaded.LoadAllFromDb(Db);
    TCvAlbum* back = loaded.GetAlbum(0);
    EXPECT_TRUE(back->is_smart);
    EXPECT_EQ(back->smart_grp_by, atRating);
    ASSERT_EQ(back->FSmartFilter->CriteriaCount(), 1);
    EXPECT_EQ(back->FSmartFilter->GetCriteria(0)->GetOperand(0), "3");
}

TEST_F(AlbumDb, AnAlbumGivenANewIdMovesItsRowAndIsFoundThereLater) {
    TCvAlbums albums;
    FillPlainAlbum(albums);
    albums.SaveChangesToDb(Db);
    TCvAlbums loaded;
    loaded.LoadAllFromDb(Db);
    TCvAlbum* album = loaded.GetAlbum(0);
    // The row still carries the old id, so the next update must search for that one while it
    // writes the new one.
    album->SetAlbumId(ParseGuid(kNewId));
    album->UserChangedAlbum();
    loaded.SaveChangesToDb(Db);
    EXPECT_EQ(Value("select album_id from albums"), kNewId);
    // Stored under the new id now: a later update of the same run finds it there.
    album->SetDescr("again");
    loaded.SaveChangesToDb(Db);
    EXPECT_EQ(Value("select descr from albums"), "again");
    EXPECT_EQ(Value("select count(*) from albums"), "1");
}

TEST_F(AlbumDb, AnAssignedNewAlbumIsInsertedAndUpdatedUnderTheSourceId) {
    TCvAlbums source;
    FillPlainAlbum(source);
    TCvAlbums target;
    TCvAlbum* copy = target.Add();
    copy->Assign(*source.GetAlbum(0));
    // Assign copies the id, but no row exists for the copy yet, so there is no former id to search
    // for. Insert and later update both use the copied id.
    EXPECT_EQ(copy->FormerId(), NullGuid);
    target.SaveChangesToDb(Db);
    copy->SetDescr("edited");
    target.SaveChangesToDb(Db);
    EXPECT_EQ(Value("select album_id || ' ' || descr from albums"), kAlbumId + " edited");
}

TEST_F(AlbumDb, AFailedWriteKeepsTheFlagsForTheNextSave) {
    TCvAlbums albums;
    TCvAlbum* first = albums.Add();
    first->SetName("first");
    TCvAlbum* second = albums.Add();
    second->SetName("second");
    // Makes the database refuse just the second album, so the save fails after the first has been
    // written.
    Db.ExecSQL("create trigger refuse before insert on albums when new.album_name = 'second' "
               "begin select raise(abort, 'refused'); end");
    const QString error = dbtest::Message([&] { albums.SaveChangesToDb(Db); });
    // Each level puts its own name in front of the message on the way up, and the database's own
    // text ends it on a separate line.
    EXPECT_TRUE(
        error.startsWith("CvAlbums.SaveChangesToDb: CvAlbum.InsertIntoDb: AlbumInsert: Error executing SQL "
                         "statement: insert into albums"))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith("\r\nrefused"));
    // The flags follow what reached the table: the first album counts as stored, the second still
    // waits. The retry below therefore inserts only the second, and two rows result.
    EXPECT_FALSE(first->NeedsInsert);
    EXPECT_TRUE(second->NeedsInsert);
    Db.ExecSQL("drop trigger refuse");
    EXPECT_TRUE(albums.SaveChangesToDb(Db));
    TCvAlbums loaded;
    loaded.LoadAllFromDb(Db);
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetAlbum(0)->album_name, "first");
    EXPECT_EQ(loaded.GetAlbum(1)->album_name, "second");
    EXPECT_EQ(loaded.GetAlbum(1)->GetAllGroup()->Name, "second");
}

TEST_F(AlbumDb, AStoredSyncModeAboveTwoReadsAsZeroAndIsSavedSo) {
    TCvAlbums albums;
    albums.Add()->SetName("x");
    albums.SaveChangesToDb(Db);
    Db.ExecSQL("update albums set sync_mode = 5");
    TCvAlbums loaded;
    loaded.LoadAllFromDb(Db);
    TCvAlbum* album = loaded.GetAlbum(0);
    // Loading keeps the stored 5 as it is and does not mark the album. The getter called next is
    // what replaces it by 0 and sets the modified flag, so merely reading the mode causes a write
    // at the next save.
    EXPECT_FALSE(album->GetModified());
    EXPECT_EQ(album->GetSyncMode(), 0);
    EXPECT_TRUE(album->GetModified());
    EXPECT_TRUE(loaded.SaveChangesToDb(Db));
    EXPECT_EQ(Value("select sync_mode from albums"), "0");
}

TEST(AlbumSqlServer, StatementsUseTheServerForms) {
    TCvDB ado(dbADO);
    auto* server = dbtest::ConnectRecorder(ado);
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    album->SetAlbumIdStr(kAlbumId);
    album->SetName("O'Brien");
    album->create_dt = EncodeDate(2009, 7, 1);
    // A time of 0 means none and is written as NULL, as is the empty description. In the other
    // values the apostrophe is doubled and texts get the N prefix.
    album->mod_dt = 0;
    album->SetAlbumPos(2);
    album->InsertIntoDb(ado);
    ASSERT_EQ(server->Statements.size(), 1);
    const QString insert = server->Statements[0];
    EXPECT_TRUE(insert.startsWith(
        "insert into albums (album_id, parent_node_id, create_dt, album_name, descr, "
        "album_pos,is_smart, auto_publish_mode, sync_mode, mod_dt, sort_order, "
        "sort_ascending, subalbum_xml, smart_grp_by, filter_id) values (N'" +
        kAlbumId + "',NULL,'2009-07-01T00:00:00.000',N'O''Brien',NULL,2,0,0,0,NULL,1,1,N'<GROUP name="))
        << insert.toStdString();
    EXPECT_TRUE(insert.endsWith(",0,NULL)"));

    // The insert has marked the album as stored, so this change remembers the old id. The update
    // then sets the new id and searches for the old one.
    album->SetAlbumId(ParseGuid(kNewId));
    album->UpdateInDb(ado);
    const QString update = server->Statements[1];
    EXPECT_TRUE(update.startsWith("update albums set album_name=N'O''Brien', subalbum_xml=N'<GROUP"));
    EXPECT_TRUE(update.endsWith(",filter_id = NULL, album_id = N'" + kNewId + "' where album_id = N'" +
                                kAlbumId + "'"))
        << update.toStdString();
}

TEST(Album, SetAlbumIdKeepsTheStoredIdOnlyForStoredRows) {
    // A new album has no row yet, so changing its id leaves nothing to remember.
    TCvAlbum fresh;
    fresh.SetAlbumId(ParseGuid(kNewId));
    EXPECT_EQ(fresh.FormerId(), NullGuid);
    TCvAlbum stored;
    stored.SetAlbumIdStr(kAlbumId);
    // Poses as an album that already has a row, without needing a database.
    stored.NeedsInsert = false;
    stored.SetAlbumId(ParseGuid(kNewId));
    // The second change must not replace the remembered id: the row still has the first one, and
    // the id in between was never stored.
    stored.SetAlbumId(ParseGuid("{A1B2C3D4-0000-0000-0000-0000000000EE}"));
    EXPECT_EQ(GuidToString(stored.FormerId()), kAlbumId);
    EXPECT_EQ(stored.GetSQLDelete(),
              "delete from albums where album_id = '{A1B2C3D4-0000-0000-0000-0000000000EE}'");
}

TEST(Album, XmlElementRoundTripsAndFillsItsDefaults) {
    TCvAlbums albums;
    TCvAlbum* album = FillPlainAlbum(albums);
    album->MergeAction = kMergeConflict;
    album->MergeDetail = "Name";
    TXML doc;
    doc.Root()->SetName("INDEX");
    albums.CreateXMLNodes(*doc.Root());
    // The collection adds its own element to the root, and the album is the first element inside
    // that.
    TXMLNode* element = doc.Root()->Child(0)->Child(0);
    EXPECT_EQ(element->GetAttributeValue("sortval"), QString::number(atFilename));

    TCvAlbums read;
    read.SetXMLNode(*doc.Root()->Child(0));
    TCvAlbum* back = read.GetAlbum(0);
    EXPECT_EQ(back->album_name, album->album_name);
    EXPECT_EQ(back->GetAlbumIdStr(), kAlbumId);
    EXPECT_EQ(back->auto_publish_mode, 2);
    EXPECT_EQ(back->sort_order, atFilename);
    EXPECT_FALSE(back->sort_ascending);
    EXPECT_EQ(back->album_pos, 4);
    EXPECT_EQ(back->MergeAction, kMergeConflict);
    EXPECT_DOUBLE_EQ(back->create_dt, album->create_dt);
    EXPECT_EQ(TreeOf(*back), TreeOf(*album));
    // An album read from XML counts as new here, whatever its id, so saving it would insert a row.
    EXPECT_TRUE(back->NeedsInsert);

    TXML bare;
    bare.SetString("<ALBUMS><ALBUM name=\"n\" guid=\"" + kAlbumId +
                   "\" sortval=\"0\"/>"
                   "<ALBUM name=\"m\" guid=\"" +
                   kNewId + "\"/></ALBUMS>");
    TCvAlbums defaults;
    defaults.SetXMLNode(*bare.Root());
    // The first album has a sort value of 0, the second has none; both fall back to the picture
    // date, and the missing publish mode becomes 1.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(defaults.GetAlbum(i)->auto_publish_mode, 1);
        EXPECT_EQ(defaults.GetAlbum(i)->sort_order, atPicDate);
    }
    TXML broken;
    broken.SetString("<ALBUMS><ALBUM name=\"n\" guid=\"nope\"/></ALBUMS>");
    TCvAlbums bad;
    EXPECT_TRUE(
        dbtest::Message([&] { bad.SetXMLNode(*broken.Root()); }).startsWith("TCvAlbums.SetXMLNode error: "));
}

TEST(Album, SmartFiltersTravelInTheirOwnXmlElement) {
    TCvAlbums albums;
    TCvAlbum* smart = albums.Add();
    smart->is_smart = true;
    smart->FSmartFilter->AddCriteria(fdcRating, fdoIs, "5");
    TXML doc;
    albums.CreateXMLNodes(*doc.Root());
    // The filters are written beside the albums element, not inside it. Reading therefore takes
    // two steps: first the albums, then AssignSmartFilters on the albums now present.
    ASSERT_EQ(doc.Root()->ChildCount(), 2);
    EXPECT_EQ(doc.Root()->Child(1)->Name(), "SMARTFILTERS");
    TCvAlbums read;
    read.SetXMLNode(*doc.Root()->Child(0));
    read.AssignSmartFilters(*doc.Root()->Child(1));
    ASSERT_EQ(read.GetAlbum(0)->FSmartFilter->CriteriaCount(), 1);
    EXPECT_EQ(read.GetAlbum(0)->FSmartFilter->GetCriteria(0)->GetOperand(0), "5");
}

TEST(Album, StreamRoundTripKeepsTreeAndFilterButNoFilterWithoutSubAlbums) {
    for (bool withGroups : {true, false}) {
        TCvAlbums albums;
        TCvAlbum* album = albums.Add();
        album->SetName("S");
        album->is_smart = true;
        album->FSmartFilter->AddCriteria(fdcRating, fdoIs, "5");
        if (withGroups) {
            album->GetAllGroup()->CreateChildGroup("kept", -1)->GroupType = gtUserGrp;
        }
        TMemoryStream memory;
        TObjectStream writer(memory);
        writer.SaveObject(albums);
        TMemoryStream input(memory.Data());
        TObjectStream reader(input);
        // The class name precedes the object's data and must be taken off the stream before
        // LoadFromStream can read the rest.
        ASSERT_EQ(reader.ReadClassName(), "TCVALBUMS");
        TCvAlbums loaded;
        loaded.LoadFromStream(reader);
        ASSERT_EQ(loaded.GetCount(), 1);
        TCvAlbum* back = loaded.GetAlbum(0);
        SCOPED_TRACE(withGroups);
        EXPECT_EQ(back->album_name, "S");
        EXPECT_EQ(back->AlbumId(), album->AlbumId());
        EXPECT_TRUE(back->is_smart);
        // An album without sub-albums comes back without its filter criteria, although it is still
        // marked as smart.
        EXPECT_EQ(back->FSmartFilter->CriteriaCount(), withGroups ? 1 : 0);
        EXPECT_EQ(back->RootGroups().size(), withGroups ? 1u : 0u);
    }
}

TEST(Album, MovingSubAlbumsUpAndDownWrapsAround) {
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    TCvGroup* all = album->GetAllGroup();
    TCvGroup* a = all->CreateChildGroup("a", -1);
    all->CreateChildGroup("b", -1);
    TCvGroup* c = all->CreateChildGroup("c", -1);
    // Gives name and rank in list order, as in "a0b1c2", so a rank that does not follow its place
    // is seen.
    const auto order = [&] {
        QString s;
        for (const auto& g : all->Children()) {
            s += g->Name + QString::number(g->Rank);
        }
        return s;
    };
    // c is last, so moving it down puts it first; the move up that follows takes it from first
    // back to last.
    album->MoveGroupUpDown(c, false);
    EXPECT_EQ(order(), "c0a1b2");
    album->MoveGroupUpDown(c, true);
    EXPECT_EQ(order(), "a0b1c2");
    album->MoveGroupUpDown(a, false);
    EXPECT_EQ(order(), "b0a1c2");

    // Moving below itself would make the sub-album own itself.
    TCvGroup* inner = a->CreateChildGroup("inner", -1);
    // Tried before any valid move: inner belongs to a, so the call must throw.
    EXPECT_THROW(album->MoveGroup(a, inner), std::exception);
    album->MoveGroup(c, a);
    EXPECT_EQ(c->Parent(), a);
    // inner already has rank 0 below a, so c is added after it.
    EXPECT_EQ(c->Rank, 1);

    // Into another album of the collection: the sub-album follows with its descendants.
    TCvAlbum* other = albums.Add();
    album->MoveGroup(a, other->GetAllGroup());
    EXPECT_EQ(a->Album(), other);
    EXPECT_EQ(inner->Album(), other);
    // The lookup by id has to follow the move for descendants too: inner is found in the new album
    // and no longer in the old one.
    EXPECT_EQ(other->FindGroupById(inner->GetId()), inner);
    EXPECT_EQ(album->FindGroupById(inner->GetId()), nullptr);
}

TEST(Album, HasPicturesCountsPublicPicturesUnlessAnyStateIsAsked) {
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    TPictList list;
    TPict& priv = *list.AddPictToLists(TPict::CreateWithInit("/pics/a.jpg"));
    priv.AddToAlbum(album->AlbumId(), 1);
    // In this state the picture counts only when the last argument asks for any state; with 1,
    // further down, it counts without that.
    priv.Data.published = 2;
    std::vector<TPict*> pictures = {&priv};
    EXPECT_FALSE(album->HasPictures(list, false, false));
    EXPECT_TRUE(album->HasPictures(list, false, true));
    EXPECT_TRUE(album->HasPictures(pictures, false, true));
    // With the second argument true, a picture marked as not existing is left out, even when any
    // state is accepted.
    priv.exists = "N";
    EXPECT_FALSE(album->HasPictures(list, true, true));
    priv.Data.published = 1;
    priv.exists = "Y";
    EXPECT_TRUE(album->HasPictures(list, true, false));

    // Removing the picture unpublishes it when no published album holds it any more.
    EXPECT_FALSE(album->HasPublishedPictures());
    // HasPublishedPictures takes no list and looks in the collection's own, so it was false until
    // this was set.
    albums.PictList = &list;
    EXPECT_TRUE(album->HasPublishedPictures());
    album->RemovePicture(priv);
    EXPECT_FALSE(priv.IsInAlbum(album->AlbumId()));
    EXPECT_EQ(Unpacked(priv.Data.published), 0);
}

TEST(Album, MergeComparisonAndActions) {
    TCvAlbums left;
    TCvAlbums right;
    TCvAlbum* a = left.Add();
    a->SetName("Trip");
    // Called for its side effect: it creates the top sub-album, so that the copy made next has the
    // same tree.
    a->GetAllGroup();
    TCvAlbum* b = right.Add();
    b->Assign(*a);
    QString differences;
    EXPECT_TRUE(a->MergeCompare(*b, differences));
    a->ComputeMergeActions(*b, 0);
    EXPECT_EQ(a->MergeAction, kMergeNone);

    b->SetName("Other");
    // With equal times neither side is the later one, so a difference cannot be settled and both
    // albums are marked as a conflict.
    b->mod_dt = a->mod_dt;
    a->ComputeMergeActions(*b, 0);
    EXPECT_EQ(a->MergeAction, kMergeConflict);
    EXPECT_EQ(b->MergeAction, kMergeConflict);
    EXPECT_EQ(a->MergeDetail, "Name");

    // The later side wins: the earlier album takes its fields and its tree.
    b->mod_dt = a->mod_dt + 1;
    // Changes the tree as well, so the merge must report the structure next to the name and copy
    // the new sub-album across.
    b->GetAllGroup()->CreateChildGroup("new", -1);
    a->ComputeMergeActions(*b, 0);
    EXPECT_EQ(a->MergeAction, kMergeUpdate);
    EXPECT_EQ(b->MergeAction, kMergeNone);
    EXPECT_EQ(a->GetMergeDescr(), "Update: Name, Album structure (groups)");
    EXPECT_EQ(a->album_name, "Other");
    ASSERT_EQ(a->GetAllGroup()->ChildCount(), 1);
    EXPECT_EQ(a->GetAllGroup()->Child(0)->Name, "new");
    EXPECT_TRUE(a->GetModified());

    // The detail text stays from the last comparison; with no action to name, the description puts
    // question marks before it.
    a->MergeAction = kMergeNone;
    EXPECT_EQ(a->GetMergeDescr(), "??? " + a->MergeDetail);
}

TEST(Album, LocalModTimeUsesTheOffsetOfThatDate) {
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed TZ variable; it is called again at the end once the old
    // value is back.
    tzset();
    TCvAlbum album;
    album.mod_dt = EncodeDate(2023, 7, 1) + 0.5;
    // Berlin is two hours ahead of UTC in July and one in January, so noon becomes 14:00 here and
    // 13:00 below. The offset must come from the album's date, not from today's.
    EXPECT_NEAR(album.GetLocalModDt(), EncodeDate(2023, 7, 1) + 14.0 / 24, 1e-9);
    album.mod_dt = EncodeDate(2023, 1, 1) + 0.5;
    EXPECT_NEAR(album.GetLocalModDt(), EncodeDate(2023, 1, 1) + 13.0 / 24, 1e-9);
    // A null value means that TZ was not set at all, which differs from being set to an empty
    // text, so it is removed again.
    if (oldTz.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", oldTz);
    }
    tzset();
}

TEST(Album, CopiesIntoThemselvesEnd) {
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    TCvGroup* all = album->GetAllGroup();
    TCvGroup* trips = all->CreateChildGroup("Trips", -1);
    // Assigning an album to itself must not clear the tree it is about to copy; one top sub-album
    // remains.
    album->Assign(*album);
    EXPECT_EQ(album->RootGroups().size(), 1u);
    // The copies are appended to the same list they are read from, so the copying has to stop at
    // the groups present at the start: one becomes two.
    album->CopyGroupStructure(*album, false);
    EXPECT_EQ(album->RootGroups().size(), 2u);
    // The target lies inside the source, so each copied level would add another to copy; an
    // exception is raised instead.
    EXPECT_THROW(trips->CreateChildGroup("below", -1)->Assign(*trips), std::exception);
}
