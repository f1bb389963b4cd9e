/*
 * Checks how a TPict gets into and out of its database row. The PictSqlTest cases compare the
 * generated insert and update texts for SQLite and ADO without running them. The PictDbTest cases
 * run against an SQLite file in a temporary directory: a picture is saved with SaveToDb, read back
 * by LoadOne, and compared or counted. Two facts about a record steer these paths: whether it is
 * modified, which decides if SaveToDb writes, and the stored id, which the update's where clause
 * uses even after the GUID has changed. Metadata blobs, deferred metadata and thumbnails have
 * tests of their own.
 */
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/PictTestSupport.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <sqlite3.h>

using namespace picttest;

namespace {

const char* const kPicturesTable =
    "create table pictures (picture_id TEXT, picdir_id TEXT, filename TEXT, filesize INTEGER, caption TEXT, "
    "keywords TEXT, rating INTEGER, height INTEGER, width INTEGER, hidden INTEGER, bits_per_pixel INTEGER, "
    "pict_date FLOAT, filedate FLOAT, file_create_dt FLOAT, orig_filename TEXT, album_ids TEXT, album_seq "
    "TEXT, "
    "subalbum_ids TEXT, comment TEXT, copyright TEXT, author TEXT, deleted INTEGER, published INTEGER, a_seq "
    "FLOAT, "
    "cur_crc INTEGER, src_crc INTEGER, date_accuracy INTEGER, batch_id TEXT, mod_dt FLOAT, pic_format "
    "INTEGER, "
    "parsed_dt FLOAT, orientation INTEGER, exif_upd_req INTEGER, new_flag INTEGER, gps_latitude FLOAT, "
    "gps_longitude FLOAT, gps_altitude FLOAT, gps_zoom INTEGER, camera_make TEXT, camera_model TEXT, "
    "rebuild_sw INTEGER, web_compression INTEGER, web_reduce INTEGER, video_frame FLOAT, archive_ids TEXT, "
    "exif_save_dt FLOAT, metadata BLOB, image_crc int)";

const QString kPicDir = QStringLiteral("{00000000-0000-0000-0000-0000000000AA}");

// A picture whose values read plainly in SQL text.
std::unique_ptr<TPict> SqlPicture(TFakeOwner& owner) {
    // The owner maps the folder id to "/lib/Pics/". The SQL drops that prefix and turns the
    // slashes, so "/lib/Pics/2007/a b.jpg" is stored as "2007\a b.jpg".
    owner.PicDirs.insert(kPicDir, QStringLiteral("/lib/Pics/"));
    auto p = std::make_unique<TPict>();
    p->SetUniqueId(Guid(1));
    p->picdir_id = kPicDir;
    p->SetFileName(QStringLiteral("/lib/Pics/2007/a b.jpg"));
    // The apostrophe is there to show that it is doubled in SQL text: 'o''k.jpg'.
    p->SetOrigFilename(QStringLiteral("o'k.jpg"));
    // Larger than a signed 32-bit number can hold, so the two dialects must treat it differently.
    p->SetFilesize(5000000123LL);
    p->Data.filedate = 39000.5;
    p->Data.height = 480;
    p->Data.width = 640;
    p->Data.published = 1;
    p->Data.bits_per_pixel = 24;
    p->Data.parsedcrc = -5;
    p->precrc = 7;
    p->Data.pict_date = 39001.25;
    p->Data.pic_format = 1;
    p->Data.parsed_dt = 45000;
    p->AddToAlbum(Guid(10), 5000);
    // Ids and sequences go into two parallel comma lists, so the order of the calls shows in the
    // SQL: the second id pairs with 5050.5 in "5000,5050.5".
    p->AddToAlbum(Guid(11), 5050.5f);
    p->gps_latitude = 48.5;
    p->gps_longitude = -2.25;
    p->gps_zoom = 10;
    p->camera_make = QStringLiteral("Canon");
    p->AddToGroup(Guid(20));
    p->FKeywordList = {QStringLiteral("ski"), QStringLiteral("snow day")};
    p->caption = QStringLiteral("Top");
    p->author = QStringLiteral("Ann");
    p->hidden = true;
    // One byte holds three columns: bit 0 is new_flag, the next three bits are the rating, and the
    // orientation starts at bit 4. Here 1 + 6 + 96 = 103, which the SQL must take apart again into
    // rating 3, orientation 6 and new_flag 1.
    p->Data.pflags = quint8(1 | (3 << 1) | (6 << 4));
    p->Data.web_compression = 85;
    p->Data.web_reduce = 2;
    p->exif_upd_req = true;
    p->image_crc = 99;
    // Assigned after the setters above, so that exactly 45000.75 is what reaches the SQL.
    p->Data.mod_dt = 45000.75;
    p->SetOwner(&owner);
    return p;
}

QString G(int n) {
    return GuidToString(Guid(n));
}

// Gives each test its own database file with empty tables. The column names of kPicturesTable must
// cover those the insert, the update and the loader use, or the statements fail.
class PictDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetFilename(Dir.filePath("am_ndx.sq3"));
        Db.SetConnected(true);
        Db.ExecSQL(QString::fromLatin1(kPicturesTable));
        Db.ExecSQL("create table thumbnails (picture_id TEXT, thumbnail BLOB)");
    }

    // Loads the one row that matches, or returns null if there is none. The where text is appended
    // as it stands. A second matching row fails the test, though the first is still returned. The
    // record gets no owner, so its file name stays relative to the folder.
    std::unique_ptr<TPict> LoadOne(const QString& where = QString()) {
        TCvQuery query(&Db);
        query.GetSQL() << "select * from pictures " + where;
        query.Open();
        if (query.Eof()) {
            return nullptr;
        }
        auto p = std::make_unique<TPict>();
        p->LoadFromCvQuery(query, TPictColumns::Lookup(query));
        query.Next();
        EXPECT_TRUE(query.Eof());
        return p;
    }

    // An empty where text counts the whole table. The count arrives as text, and toInt gives 0 for
    // text that is not a number.
    int Count(const QString& where) {
        return GetStrValFromSQL(&Db, "select count(*) from pictures " + where).toInt();
    }

    // Members are destroyed in reverse order, so the database object goes before the directory
    // that holds its file is removed.
    QTemporaryDir Dir;
    TCvDB Db{dbSQLite};
};

} // namespace

// Compares the whole statement, so column order, spacing and quoting are all pinned down. A column
// added to the insert has to be added here to the list and to both value lists.
TEST(PictSqlTest, InsertTextMatchesBothDialects) {
    TFakeOwner owner;
    auto p = SqlPicture(owner);
    const QString columns =
        "insert into pictures (picture_id, picdir_id, filename, orig_filename, filesize, deleted, "
        "filedate,height, "
        "width, published, bits_per_pixel, cur_crc, src_crc, pict_date, date_accuracy,mod_dt, "
        "file_create_dt, "
        "pic_format, parsed_dt, album_ids, album_seq,gps_latitude, gps_longitude, gps_altitude, gps_zoom, "
        "camera_make, camera_model, rebuild_sw,subalbum_ids, keywords, caption, batch_id, comment, "
        "copyright, author, "
        "hidden, rating, orientation, new_flag,web_compression, web_reduce, video_frame, archive_ids, "
        "exif_upd_req, "
        "exif_save_dt, image_crc, metadata) values (";
    TCvDB sqlite(dbSQLite);
    // In SQLite, dates are written as plain day numbers, a missing date as 0 and an empty text as
    // ''. The blob is left as a ? to be bound when the statement runs.
    EXPECT_EQ(p->GetSQLInsert(sqlite),
              columns + "'" + G(1) + "','" + kPicDir +
                  "','2007\\a "
                  "b.jpg','o''k.jpg',5000000123,0,39000.5,480,640,1,24,-5,7,39001.25,0,45000.75,0,1,45000,'" +
                  G(10) + "," + G(11) + "','5000,5050.5',48.5,-2.25,0,10,'Canon','',0,'" + G(20) +
                  "','ski,snow day','Top','','','','Ann',1,3,6,1,85,2,-1,'',1,0,99,?)");

    // For ADO, texts take the N prefix, while empty texts and zero dates become NULL. Dates are
    // spelled out: day 39000 is 2006-10-10 and the fraction .5 is noon, so 39000.5 gives
    // '2006-10-10T12:00:00.000'.
    TCvDB ado(dbADO);
    QStringList log;
    ado.OnLog = [&](const QString& line) { log << line; };
    EXPECT_EQ(
        p->GetSQLInsert(ado),
        columns + "N'" + G(1) + "',N'" + kPicDir +
            "',N'2007\\a b.jpg',N'o''k.jpg',NULL,0,'2006-10-10T12:00:00.000',480,640,1,24,-5,7,"
            "'2006-10-11T06:00:00.000',0,'2023-03-15T18:00:00.000',NULL,1,'2023-03-15T00:00:00.000',N'" +
            G(10) + "," + G(11) + "',N'5000,5050.5',48.5,-2.25,0,10,N'Canon',NULL,0,N'" + G(20) +
            "',N'ski,snow day',N'Top',NULL,NULL,NULL,N'Ann',1,3,6,1,85,2,-1,NULL,1,NULL,99,?)");
    // A size of 2 GiB and more does not fit the SQL Server column: written as NULL, and said so.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.join("\n").contains("file size 5000000123")) << log.join("\n").toStdString();
}

TEST(PictSqlTest, UpdateTextMatchesBothDialects) {
    TFakeOwner owner;
    auto p = SqlPicture(owner);
    const QString common1 =
        "caption='Top', filename='2007\\a b.jpg', picdir_id='" + kPicDir +
        "', orig_filename='o''k.jpg', filesize=5000000123, deleted=0, published=1, "
        "filedate=39000.5, height=480, width=640, bits_per_pixel=24, cur_crc=-5, src_crc=7, "
        "pict_date=39001.25, date_accuracy=0, pic_format=1, parsed_dt=45000, author='Ann', "
        "hidden=1, keywords='ski,snow day', comment='', copyright=''";
    // The where clause names Guid(1), and picture_id is not among the assigned columns as long as
    // the id is unchanged.
    EXPECT_EQ(
        p->GetSQLUpdateSqlite(),
        "update pictures set " + common1 + ", batch_id = '', orientation=6, album_ids= '" + G(10) + "," +
            G(11) +
            "', album_seq= '5000,5050.5', gps_latitude=48.5, gps_longitude=-2.25, gps_altitude=0, "
            "gps_zoom=10, camera_make='Canon', camera_model='', rebuild_sw= 0, subalbum_ids='" +
            G(20) +
            "', archive_ids='', rating=3, new_flag=1, mod_dt=45000.75, file_create_dt=0, exif_upd_req=1, "
            "web_compression=85, web_reduce=2, video_frame=-1, exif_save_dt=0, image_crc=99, metadata=? "
            "where picture_id = '" +
            G(1) + "'");

    // No location, a batch, a file of 1 GiB, and a GUID changed since the row was stored.
    p->gps_latitude = 0;
    // With latitude, longitude and altitude all 0 there is no location, and the zoom is blanked
    // along with them although it still holds 10.
    p->gps_longitude = 0;
    // 1073741824 is below the 2147483648 limit, so the ADO update further down writes the number
    // and not NULL.
    p->SetFilesize(1073741824);
    p->batch_id = Guid(30);
    EXPECT_TRUE(p->GetSQLUpdateSqlite().contains(
        ",gps_latitude='',gps_longitude='',gps_altitude='',gps_zoom='', camera_make="));
    EXPECT_TRUE(p->GetSQLUpdateSqlite().contains(", batch_id ='" + G(30) + "', orientation=6"));
    // The new id is assigned in the set list while the where clause goes on naming Guid(1), the id
    // the row is still stored under.
    p->SetUniqueId(Guid(2));
    EXPECT_TRUE(p->GetSQLUpdateSqlite().endsWith("metadata=?, picture_id = '" + G(2) +
                                                 "' where picture_id = '" + G(1) + "'"));

    TCvDB ado(dbADO);
    // A null batch differs between the dialects: the SQLite update above writes '', the ADO one
    // writes the all-zero GUID as text.
    p->batch_id = NullGuid;
    const QString update = p->GetSQLUpdate(ado);
    EXPECT_TRUE(update.startsWith("update pictures set caption=N'Top', filename=N'2007\\a b.jpg'"))
        << update.toStdString();
    EXPECT_TRUE(update.contains(", filesize=1073741824, deleted=0"));
    EXPECT_TRUE(update.contains(", filedate='2006-10-10T12:00:00.000', height=480"));
    EXPECT_TRUE(update.contains(
        ", comment=NULL, copyright=NULL, batch_id =N'{00000000-0000-0000-0000-000000000000}'"));
    EXPECT_TRUE(update.contains(
        ",gps_latitude=NULL,gps_longitude=NULL,gps_altitude=NULL,gps_zoom=NULL, camera_make="));
    EXPECT_TRUE(update.contains(", file_create_dt=NULL, exif_upd_req=1"));
    EXPECT_TRUE(update.endsWith(", picture_id = '" + G(2) + "' where picture_id = '" + G(1) + "'"));
}

// With neither a folder id nor a parse date the insert text comes back empty, which means there is
// nothing to run. Once parsed_dt is set the record is inserted with an empty folder, and since no
// prefix can be removed the full path is stored.
TEST(PictSqlTest, RecordWithoutWatchFolderIsInsertedOnlyOnceParsed) {
    TPict p;
    p.SetUniqueId(Guid(1));
    p.SetFileName("/x/a.jpg");
    TCvDB sqlite(dbSQLite);
    EXPECT_EQ(p.GetSQLInsert(sqlite), QString());
    p.Data.parsed_dt = 1.5;
    EXPECT_TRUE(p.GetSQLInsert(sqlite).contains("values ('" + G(1) + "','','\\x\\a.jpg',"));
    TCvDB ado(dbADO);
    EXPECT_TRUE(p.GetSQLInsert(ado).contains("values (N'" + G(1) + "',NULL,N'\\x\\a.jpg',"));
    EXPECT_EQ(p.GetSQLDelete(), "delete from pictures where picture_id = '" + G(1) + "'");
}

// A full round trip through a real table. The columns are compared one by one so that a failure
// names the field; a new stored column needs a line here too.
TEST_F(PictDbTest, SavedPictureLoadsBackEqualInEveryColumnAndBlob) {
    const TFixedClock clock;
    TFakeOwner owner;
    auto saved = FullPicture();
    saved->picdir_id = kPicDir;
    owner.PicDirs.insert(kPicDir, "/lib/Pics/");
    // The path must start with the folder registered for kPicDir, otherwise the relative name
    // checked below could not come out.
    saved->SetFileName("/lib/Pics/2007/Ski Trip/IMG_0042.jpg");
    saved->SetOwner(&owner);
    ASSERT_TRUE(saved->SaveToDb(Db));
    // A successful save clears both flags, so a later change to the same object leads to an update
    // and not to a second insert.
    EXPECT_FALSE(saved->GetModified());
    EXPECT_FALSE(saved->NeedsInsert);
    EXPECT_EQ(GetStrValFromSQL(&Db, "select filename from pictures"), "2007\\Ski Trip\\IMG_0042.jpg");

    auto loaded = LoadOne();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->GetModified());
    EXPECT_FALSE(loaded->NeedsInsert);
    EXPECT_EQ(loaded->StoredId(), Guid(1));
    EXPECT_EQ(loaded->FileName(), "2007/Ski Trip/IMG_0042.jpg"); // the list puts the folder in front
    EXPECT_EQ(loaded->picdir_id, kPicDir);
    EXPECT_EQ(loaded->GetOrigFilename(), saved->GetOrigFilename());
    // Every column: the block's stored fields, then the others.
    const TPictData& a = saved->Data;
    const TPictData& b = loaded->Data;
    // EXPECT_EQ takes its arguments by reference, which does not work for the unaligned fields of
    // a packed block, so these are passed through Unpacked.
    EXPECT_EQ(Unpacked(b.picture_id), Unpacked(a.picture_id));
    EXPECT_EQ(Unpacked(b.filesize), Unpacked(a.filesize));
    EXPECT_EQ(Unpacked(b.deleted), Unpacked(a.deleted));
    EXPECT_EQ(Unpacked(b.filedate), Unpacked(a.filedate));
    EXPECT_EQ(Unpacked(b.height), Unpacked(a.height));
    EXPECT_EQ(Unpacked(b.width), Unpacked(a.width));
    EXPECT_EQ(Unpacked(b.bits_per_pixel), Unpacked(a.bits_per_pixel));
    EXPECT_EQ(Unpacked(b.published), Unpacked(a.published));
    EXPECT_EQ(loaded->GetCrc(), saved->GetCrc());
    EXPECT_EQ(Unpacked(b.pict_date), Unpacked(a.pict_date));
    EXPECT_EQ(Unpacked(b.date_accuracy), Unpacked(a.date_accuracy));
    EXPECT_EQ(Unpacked(b.mod_dt), Unpacked(a.mod_dt));
    EXPECT_EQ(Unpacked(b.file_create_dt), Unpacked(a.file_create_dt));
    EXPECT_EQ(Unpacked(b.pic_format), Unpacked(a.pic_format));
    EXPECT_EQ(Unpacked(b.parsed_dt), Unpacked(a.parsed_dt));
    EXPECT_EQ(Unpacked(b.web_compression), Unpacked(a.web_compression));
    EXPECT_EQ(Unpacked(b.web_reduce), Unpacked(a.web_reduce));
    EXPECT_EQ(Unpacked(b.video_frame), Unpacked(a.video_frame));
    EXPECT_EQ(Unpacked(b.pflags), Unpacked(a.pflags));
    EXPECT_EQ(loaded->precrc, saved->precrc);
    EXPECT_EQ(loaded->image_crc, saved->image_crc);
    EXPECT_EQ(loaded->FAlbumIds.AsCommaList(), saved->FAlbumIds.AsCommaList());
    EXPECT_EQ(loaded->GetAlbumIdSeqList(), saved->GetAlbumIdSeqList());
    EXPECT_EQ(loaded->FUserGrps.AsCommaList(), saved->FUserGrps.AsCommaList());
    EXPECT_EQ(loaded->FArchiveIds.AsCommaList(), saved->FArchiveIds.AsCommaList());
    EXPECT_EQ(loaded->FKeywordList, saved->FKeywordList);
    EXPECT_EQ(loaded->caption, saved->caption);
    EXPECT_EQ(loaded->comment, saved->comment);
    EXPECT_EQ(loaded->copyright, saved->copyright);
    EXPECT_EQ(loaded->author, saved->author);
    EXPECT_EQ(loaded->camera_make, saved->camera_make);
    EXPECT_EQ(loaded->camera_model, saved->camera_model);
    EXPECT_EQ(loaded->gps_latitude, saved->gps_latitude);
    EXPECT_EQ(loaded->gps_longitude, saved->gps_longitude);
    EXPECT_EQ(loaded->gps_altitude, saved->gps_altitude);
    EXPECT_EQ(loaded->gps_zoom, saved->gps_zoom);
    EXPECT_EQ(loaded->batch_id, saved->batch_id);
    EXPECT_EQ(loaded->hidden, saved->hidden);
    EXPECT_EQ(loaded->rebuild_sw, saved->rebuild_sw);
    EXPECT_EQ(loaded->exif_upd_req, saved->exif_upd_req);
    EXPECT_EQ(loaded->exif_save_dt, saved->exif_save_dt);
    // Compares the raw bytes first, then the three lists parsed from them.
    EXPECT_EQ(loaded->MetadataBlob(), saved->MetadataBlob());
    EXPECT_EQ(loaded->ExifMetaData(), saved->ExifMetaData());
    EXPECT_EQ(loaded->IptcMetaData(), saved->IptcMetaData());
    EXPECT_EQ(loaded->XmpMetaData(), saved->XmpMetaData());
    // Saved again unchanged, the row is the same.
    loaded->SetOwner(&owner);
    // The loaded name is relative, so the folder is put back in front before saving; the save
    // removes it again and the row must end up with the same text.
    loaded->SetFileName("/lib/Pics/" + loaded->FileName());
    // The qualified call runs the base version and bypasses an override in TPict. The record is
    // marked for saving, and the mod date is expected to stay as it was, which the count below
    // checks.
    loaded->TRecordBase::SetModified(true);
    ASSERT_TRUE(loaded->SaveToDb(Db));
    EXPECT_EQ(Count("where filename = '2007\\Ski Trip\\IMG_0042.jpg' and mod_dt = " +
                    DateForDbSQL(Unpacked(a.mod_dt))),
              1);
}

// Follows one record through three id changes of a kind: inserted under Guid(1), moved by its own
// update to Guid(2), then moved by outside SQL. After each step a caption change must reach the
// same row, and the total must stay at one.
TEST_F(PictDbTest, UpdatesFindTheRowAfterInsertAndAfterTheGuidChanges) {
    const TFixedClock clock;
    TPict p;
    p.SetUniqueId(Guid(1));
    p.picdir_id = kPicDir;
    p.SetFileName("a.jpg");
    ASSERT_TRUE(p.SaveToDb(Db));
    // The GUID changes after the insert: the update moves the row to it.
    p.SetUniqueId(Guid(2));
    p.SetCaption("first");
    ASSERT_TRUE(p.SaveToDb(Db));
    EXPECT_EQ(Count("where picture_id = '" + G(2) + "' and caption = 'first'"), 1);
    EXPECT_EQ(Count(""), 1);
    // A later change must still find the moved row.
    p.SetCaption("second");
    ASSERT_TRUE(p.SaveToDb(Db));
    EXPECT_EQ(Count("where picture_id = '" + G(2) + "' and caption = 'second'"), 1);
    // The list moves rows itself (new GUIDs for a whole library), then tells the record.
    p.AssignGuid();
    Db.ExecSQL("update pictures set picture_id = " + QuotedString(p.GetIdStr()) +
               " where picture_id = " + QuotedString(G(2)));
    // Without this call the next update would still look for Guid(2), a row that the statement
    // above has just renamed, and would change nothing.
    p.SetStoredIdToCurrent();
    p.SetCaption("third");
    ASSERT_TRUE(p.SaveToDb(Db));
    EXPECT_EQ(Count("where picture_id = " + QuotedString(p.GetIdStr()) + " and caption = 'third'"), 1);
    EXPECT_FALSE(p.SaveToDb(Db)); // nothing changed: no statement
}

// Guards the '' used to blank the location. SQLite can be set to read "" as a column name, and an
// update written with double quotes would then fail.
TEST_F(PictDbTest, UpdateWithoutLocationRunsWhereDoubleQuotedStringsAreIdentifiers) {
    // The binding loads the same libsqlite3 the test links, so the handle is one it knows.
    int off = -1;
    // Passing 0 turns the setting off for this connection, and the last argument receives the
    // resulting state.
    ASSERT_EQ(sqlite3_db_config(Db.SQDB->Handle, SQLITE_DBCONFIG_DQS_DML, 0, &off), SQLITE_OK);
    ASSERT_EQ(off, 0);
    // Proves that the switch took effect; if this statement still ran, the rest of the test would
    // show nothing.
    ASSERT_ANY_THROW(Db.ExecSQL("update pictures set caption=\"\""));
    TPict p;
    p.SetUniqueId(Guid(1));
    p.picdir_id = kPicDir;
    p.SetFileName("a.jpg");
    p.gps_latitude = 10;
    ASSERT_TRUE(p.SaveToDb(Db));
    p.gps_latitude = 0;
    // gps_latitude is a plain field, so assigning it marks nothing. Without this call SaveToDb
    // would find no change and skip the update.
    p.MarkModified();
    ASSERT_TRUE(p.SaveToDb(Db));
    auto loaded = LoadOne();
    // The FLOAT column now holds an empty text, which loads as 0.
    EXPECT_EQ(loaded->gps_latitude, 0);
    EXPECT_FALSE(loaded->HasGPSLocation());
}

// A list can be loaded without the metadata blobs. The danger is an update of such a record: its
// metadata looks empty in memory, and writing that would erase the stored blob.
TEST_F(PictDbTest, DeferredMetadataIsReadWhenAskedForAndNeverLostOnUpdate) {
    TFakeOwner owner;
    auto saved = FullPicture();
    saved->picdir_id = kPicDir;
    ASSERT_TRUE(saved->SaveToDb(Db));
    const QByteArray blob = saved->MetadataBlob();

    TCvQuery query(&Db);
    query.GetSQL() << "select * from pictures";
    query.Open();
    TPict p;
    // The true asks for deferred metadata: the record knows that it has some but does not hold it
    // yet.
    p.LoadFromCvQuery(query, TPictColumns::Lookup(query, true));
    query.Close();
    EXPECT_TRUE(p.MetadataDeferred());
    EXPECT_TRUE(p.HasMetaData());
    // Without a database to read from, the metadata is refused rather than taken as empty.
    EXPECT_TRUE(Message([&] { p.ExifMetaData(); }).startsWith("TPict.LoadMetadataFromDb: "));

    // The owner supplies the database from which the deferred blob is fetched.
    owner.Db = &Db;
    p.SetOwner(&owner);
    p.SetCaption("changed");
    ASSERT_TRUE(p.SaveToDb(Db)); // the update binds the stored blob, read first
    EXPECT_FALSE(p.MetadataDeferred());
    auto reloaded = LoadOne();
    EXPECT_EQ(reloaded->caption, "changed");
    EXPECT_EQ(reloaded->MetadataBlob(), blob);

    // Copying a deferred record must not lose its metadata either. The copy never gets an owner
    // through SetOwner here, and still has to deliver the Exif lines after Assign.
    TPict copy;
    TCvQuery again(&Db);
    again.GetSQL() << TPictColumns::DeferredSelect("where caption = 'changed'");
    again.Open();
    TPict deferred;
    deferred.LoadFromCvQuery(again, TPictColumns::Lookup(again, true));
    again.Close();
    deferred.SetOwner(&owner);
    copy.Assign(deferred);
    EXPECT_EQ(copy.ExifMetaData(), saved->ExifMetaData());
}

// The row is written by hand to hold values a save would not produce. Rating 9 is binary 1001, and
// the three bits kept for it leave 1. The keywords 'red, Red,blue' are trimmed and lose the repeat
// that differs only in case, giving red and blue.
TEST_F(PictDbTest, LoadingKeepsTheStoredModDateAndTheLowBitsOfTheRating) {
    const TFixedClock clock;
    Db.ExecSQL(
        "insert into pictures (picture_id, picdir_id, filename, keywords, rating, orientation, new_flag, "
        "mod_dt, album_ids, album_seq, metadata) values ('" +
        G(1) + "', 'x', 'a\\b.jpg', 'red, Red,blue', 9, 2, 1, 40000.5, '" + G(5) + "', '12.5', NULL)");
    auto p = LoadOne();
    ASSERT_TRUE(p);
    // Loading must not stamp a new mod date or mark the record as modified, or reading a library
    // would make it look edited.
    EXPECT_EQ(Unpacked(p->Data.mod_dt), 40000.5);
    EXPECT_FALSE(p->GetModified());
    EXPECT_EQ(p->GetRating(), 1);
    EXPECT_EQ(p->GetOrientation(), 2);
    EXPECT_TRUE(p->IsNew());
    EXPECT_EQ(p->FKeywordList, QStringList({"red", "blue"}));
    EXPECT_EQ(p->GetAlbumSeq(Guid(5)), 12.5f);
    EXPECT_EQ(p->FileName(), "a/b.jpg");
    EXPECT_FALSE(p->HasMetaData());
}

// The table has picture_id and nothing else, so the lookup stops at the next column it wants, and
// the message must name it.
TEST_F(PictDbTest, AMissingColumnIsNamed) {
    Db.ExecSQL("create table narrow (picture_id TEXT)");
    Db.ExecSQL("insert into narrow values ('x')");
    TCvQuery query(&Db);
    query.GetSQL() << "select * from narrow";
    query.Open();
    TPict p;
    const QString message = Message([&] { p.LoadFromCvQuery(query); });
    EXPECT_TRUE(message.startsWith("Error loading picture record: ")) << message.toStdString();
    EXPECT_TRUE(message.contains("Unable to find field: picdir_id")) << message.toStdString();
}

// A blob starts with three little-endian 32-bit counts, for the Exif, IPTC and XMP lines. Each
// line is two lengths followed by its two texts. If a count or length does not fit the data, no
// lines are kept, but the rest of the record must still load.
TEST_F(PictDbTest, DamagedMetadataBlobsCostOnlyTheMetadata) {
    const auto le = [](qint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // One whole line of 17 bytes: the lengths 4 and 5, then the 4 + 5 bytes of text.
    const QByteArray line = le(4) + le(5) + "Make" + "Canon";
    struct Case {
        const char* Name;
        QByteArray Blob;
        int Lines;
    };
    // The broken cases aim at one check each. "length past the end" claims 500 bytes where 9
    // remain, and "cut in the counts" ends after 6 of the 12 count bytes. "second list cut"
    // promises two lines and brings one; even that good line is dropped.
    const std::vector<Case> cases = {
        {"valid", le(1) + le(0) + le(0) + line, 1},
        {"huge count", le(0x7FFFFFFF) + le(0) + le(0) + line, 0},
        {"negative count", le(-1) + le(0) + le(0), 0},
        {"length past the end", le(1) + le(0) + le(0) + le(4) + le(500) + "Make" + "Canon", 0},
        {"negative length", le(1) + le(0) + le(0) + le(-4) + le(5) + "MakeCanon", 0},
        {"cut in the counts", le(1) + QByteArray(2, '\0'), 0},
        {"second list cut", le(0) + le(2) + le(0) + line, 0},
        {"empty", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Db.ExecSQL("delete from pictures");
        // QBuffer needs a byte array it may write to, and the case is const, so it works on a
        // copy.
        QByteArray blob = c.Blob;
        QBuffer buffer(&blob);
        Db.ExecSQL("insert into pictures (picture_id, filename, caption, metadata) values ('" + G(1) +
                       "', 'a.jpg', 'kept', ?)",
                   buffer);
        auto p = LoadOne();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->caption, "kept");
        EXPECT_EQ(int(p->ExifMetaData().size() + p->IptcMetaData().size() + p->XmpMetaData().size()),
                  c.Lines);
    }
}

// Texts are stored as UTF-8 with their byte length, so the 5000 letters take 10000 bytes and must
// not be cut or miscounted.
TEST(PictMetadataTest, BlobKeepsLongAndNonAsciiTextsWhole) {
    TPict p;
    const QString longValue(5000, QChar(u'é'));
    p.ExifMetaData().push_back({"Long", longValue, "parser only"});
    p.XmpMetaData().push_back({"dc:title", "Zürich", {}});
    QBuffer stream;
    p.SaveMetadataToStream(stream);
    const QByteArray blob = stream.data();
    EXPECT_EQ(qFromLittleEndian<qint32>(blob.constData()), 1);
    // The XMP count is the third number, at offset 8, after the Exif and IPTC counts.
    EXPECT_EQ(qFromLittleEndian<qint32>(blob.constData() + 8), 1);
    TPict q;
    q.LoadMetadataFromStream(stream);
    ASSERT_EQ(q.ExifMetaData().size(), 1u);
    EXPECT_EQ(q.ExifMetaData()[0].Value, longValue);
    EXPECT_TRUE(q.ExifMetaData()[0].Extra.isEmpty()); // the third text is not stored
    EXPECT_EQ(q.XmpMetaData()[0].Value, "Zürich");

    // Blobs of older releases hold code page 1252 texts.
    QByteArray ansi = QByteArray::fromHex("010000000000000000000000") +
                      QByteArray::fromHex("0400000003000000") + "Name" + "\xE9t\xE9";
    // The bytes E9 74 E9 are not valid UTF-8, so they can be told apart from newer blobs and are
    // read as code page 1252.
    q.LoadMetadataFromBytes(ansi);
    EXPECT_EQ(q.ExifMetaData()[0].Value, "été");
    // 12 bytes of counts, 8 of lengths, 4 for "Name" and 5 for "été", whose accented letters now
    // take two bytes each.
    EXPECT_EQ(q.GetMetadataStream().size(), 12 + 8 + 4 + 5); // written back as UTF-8
}

// Thumbnails go into a table of their own, here in a second database file, and are saved apart
// from the picture row.
TEST_F(PictDbTest, ThumbnailRowsAreInsertedThenUpdated) {
    TCvDB thumbs(dbSQLite);
    thumbs.SetFilename(Dir.filePath("Am_Thumbs.sq3"));
    thumbs.SetConnected(true);
    thumbs.ExecSQL("create table thumbnails (picture_id TEXT, thumbnail BLOB)");
    TPict p;
    p.SetUniqueId(Guid(1));
    p.GetThumbnailStream().write("first");
    // The stream holds bytes, but FThumbnailChanged was not set, and that flag alone decides
    // whether anything is written.
    p.SaveThumbnailToDb(thumbs); // not changed: nothing written
    EXPECT_EQ(GetStrValFromSQL(&thumbs, "select count(*) from thumbnails"), "0");
    // The first pass has to insert and the second to update, so the row count stays at 1 while the
    // bytes change in both content and length.
    for (const QByteArray& bytes : {QByteArray("first"), QByteArray("second one")}) {
        p.GetThumbnailStream().buffer() = bytes;
        // Writing straight into the buffer does not set the flag, so it is set by hand; the save
        // clears it again.
        p.FThumbnailChanged = true;
        p.SaveThumbnailToDb(thumbs);
        EXPECT_FALSE(p.FThumbnailChanged);
        EXPECT_EQ(GetStrValFromSQL(&thumbs, "select count(*) from thumbnails"), "1");
        TPict back;
        back.SetUniqueId(Guid(1));
        back.LoadThumbnailFromDb(thumbs);
        EXPECT_EQ(back.GetThumbnailStream().data(), bytes);
        EXPECT_TRUE(back.FThumbnailLoaded);
    }
    TPict missing;
    missing.SetUniqueId(Guid(2));
    missing.Data.width = 10;
    // There is no row for Guid(2). Loading then marks the picture for a rebuild and as modified,
    // so that the next save carries the mark into its row.
    missing.LoadThumbnailFromDb(thumbs);
    EXPECT_TRUE(missing.rebuild_sw);
    EXPECT_TRUE(missing.GetModified());
    EXPECT_FALSE(missing.HasThumbnailLoaded());
}

TEST_F(PictDbTest, DeleteFromDbRemovesTheRow) {
    TPict p;
    p.SetUniqueId(Guid(1));
    p.picdir_id = kPicDir;
    p.SetFileName("a.jpg");
    ASSERT_TRUE(p.SaveToDb(Db));
    p.DeleteFromDb(Db);
    EXPECT_EQ(Count(""), 0);
    // A read-only database makes SaveToDb return false without dropping the change: the record
    // stays modified. The same false also means "nothing to save", so callers have to look at
    // GetModified to tell the two apart.
    Db.SetReadOnly(true);
    p.MarkModified();
    EXPECT_FALSE(p.SaveToDb(Db));
    EXPECT_TRUE(p.GetModified());
}
