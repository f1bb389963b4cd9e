/*
 * Checks the SQL that creates, seeds and empties the library's tables. No SQL Server is needed: a
 * recorder stands in for the connection and keeps the statements in order, with marks for begin,
 * commit and rollback, while its Reply function decides what the server seems to answer. The
 * SQLite tests work on real database files in a temporary folder and look at the tables and rows
 * that result. The last test follows the seeded search rows into the filter fields that are built
 * from them.
 */
#include "Library/Utils/db/AmDBSchema.h"

#include "Library/Utils/AmDBTestSupport.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/filters/FilterFlds.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace dbtest;
using namespace amdbtest;

namespace {

// The SQL Server form of the library, as a new database receives it.
const QStringList kSqlServerDdl = {
    "CREATE TABLE album_tree (node_id uniqueidentifier NULL, parent_node_id uniqueidentifier NULL, name "
    "nvarchar(255) NULL, image_index int NULL, type nvarchar(100) NULL, smart_grp_by nvarchar(100) NULL, "
    "level int "
    "NULL, node_pos int NULL, sort_children_by nvarchar(50) NULL, sort_children_asc int NULL, sort_thumbs_by "
    "nvarchar(50) NULL, sort_thumbs_asc int NULL)",
    "CREATE TABLE albums (album_id uniqueidentifier NOT NULL, create_dt datetime NULL, album_name "
    "nvarchar(255) "
    "NULL, parent_node_id uniqueidentifier NULL, descr nvarchar(4000) NULL, album_pos int NULL, "
    "auto_publish_mode "
    "int NULL, sync_mode int NULL, mod_dt datetime NULL, is_smart int NULL, sort_order nvarchar(100) NULL, "
    "sort_ascending int NULL, subalbum_xml ntext NULL, smart_grp_by int NULL, filter_id uniqueidentifier "
    "NULL)",
    "create unique index albumpk on albums (album_id)",
    "CREATE TABLE batches (batch_id uniqueidentifier NOT NULL, batch_dt datetime NULL, batch_type "
    "nvarchar(255) "
    "NULL, source nvarchar(255) NULL)",
    "CREATE TABLE pictures (picture_id uniqueidentifier NOT NULL, picdir_id nvarchar(50) NULL, filename "
    "nvarchar(255) NULL, filesize int NULL, caption nvarchar(4000) NULL, keywords nvarchar(4000) NULL, "
    "rating int "
    "NULL, height int NULL, width int NULL, hidden int NULL, bits_per_pixel int NULL, pict_date datetime "
    "NULL, "
    "filedate datetime NULL, file_create_dt datetime NULL, orig_filename nvarchar(255) NULL, album_ids "
    "nvarchar(4000) NULL, album_seq nvarchar(255) NULL, subalbum_ids nvarchar(1000) NULL, comment "
    "nvarchar(4000) "
    "NULL, copyright nvarchar(4000) NULL, author nvarchar(255) NULL, deleted int NULL, published int NULL, "
    "a_seq "
    "float NULL, cur_crc int NULL, src_crc int NULL, date_accuracy int NULL, batch_id uniqueidentifier NULL, "
    "mod_dt "
    "datetime NULL, pic_format int NULL, parsed_dt datetime NULL, orientation int NULL, exif_upd_req int "
    "NULL, "
    "new_flag int NULL, gps_latitude float NULL, gps_longitude float NULL, gps_altitude float NULL, gps_zoom "
    "int "
    "NULL, camera_make nvarchar(255) NULL, camera_model nvarchar(255) NULL, rebuild_sw int NULL, "
    "web_compression "
    "int NULL, web_reduce int NULL, video_frame float NULL, archive_ids nvarchar(1000) NULL, exif_save_dt "
    "datetime "
    "NULL, metadata image NULL, image_crc int NULL)",
    "create unique index picturepk on pictures (picture_id)",
    "CREATE TABLE users (user_id uniqueidentifier NULL, email_address nvarchar(255) NULL, first_name "
    "nvarchar(255) NULL, last_name nvarchar(255) NULL, owner_code nvarchar(255) NULL, password nvarchar(255) "
    "NULL, "
    "security_id nvarchar(255) NULL, mod_dt datetime NULL)",
    "create unique index userpk on users (user_id)",
    "CREATE TABLE archives (archive_id uniqueidentifier NOT NULL, archive_name nvarchar(255) NULL, descr "
    "nvarchar(4000) NULL, create_dt datetime NULL)",
    "create unique index archivepk on archives (archive_id)",
    "CREATE TABLE db_info (database_id uniqueidentifier NOT NULL, schema_version nvarchar(50) NULL, "
    "schema_mod_dt "
    "datetime NULL, library_name nvarchar(255) NULL, last_cleanup_dt datetime NULL, last_product_refresh_dt "
    "datetime)",
    "CREATE TABLE last_mods (mod_type nvarchar(100) NULL, mod_dt datetime NULL, hostname nvarchar(255) NULL)",
    "CREATE TABLE picture_dirs (picdir_id nvarchar(25) NOT NULL, hostname nvarchar(255) NULL, picdir_path "
    "nvarchar(260) NULL, descr nvarchar(255) NULL, autoscan_sw int NULL, save_orig int NULL, "
    "ignore_hidden_folders "
    "int NULL)",
    "create index picdirpk on picture_dirs (picdir_id, hostname)",
    "CREATE TABLE deleted_objects (object_id uniqueidentifier NOT NULL, object_type nvarchar(100) NULL, "
    "delete_dt "
    "datetime NULL, object_name nvarchar(100) NULL)",
    "create index delobjpk on deleted_objects (object_id)",
    "CREATE TABLE active_sessions (hostname nvarchar(255) NULL, ip_addr nvarchar(100) NULL, activation_id "
    "nvarchar(100) NULL, last_ping_dt datetime NULL, master_for_picdirs nvarchar(200) NULL)",
    "CREATE TABLE shop_carts (item_seq int NULL, item_id int NULL, picture_id uniqueidentifier NULL, qty int "
    "NULL, "
    "glossy int NULL, crop int NULL)",
    "create index shopcartpk on shop_carts (item_seq)",
    "CREATE TABLE shop_addresses (item_seq int NULL, first_name nvarchar(255) NULL, last_name nvarchar(255) "
    "NULL, "
    "company nvarchar(255) NULL, addr1 nvarchar(255) NULL, addr2 nvarchar(255) NULL, city nvarchar(255) "
    "NULL, "
    "state nvarchar(50) NULL, zip nvarchar(50) NULL, country nvarchar(255) NULL, email nvarchar(255) NULL, "
    "phone "
    "nvarchar(255) NULL)",
    "create index shopdestpk on shop_addresses (item_seq)",
    "CREATE TABLE shop_products (product_id int NOT NULL, product_type nvarchar(255) NULL, item_seq int "
    "NULL, "
    "descr nvarchar(255) NULL, long_descr nvarchar(255) NULL, price money NULL, sub_price money NULL)",
    "create index productspk on shop_products (product_id)",
    "CREATE TABLE filters (filter_id nvarchar(255) NULL, filter_name nvarchar(255) NULL, descr nvarchar(255) "
    "NULL, all_ands int NULL)",
    "create index filterpk on filters (filter_id)",
    "CREATE TABLE filter_criteria (filter_id nvarchar(255) NULL, criteria_seq int NULL, criteria_fld int "
    "NULL, "
    "operation int NULL, operands nvarchar(255) NULL, name nvarchar(120) NULL, operation_group int NULL)",
    "create index filtercriteriapk on filter_criteria (filter_id)",
    "CREATE TABLE print_layouts (layout_id nvarchar(100) NULL, layout_seq int NULL, layout_name "
    "nvarchar(255) "
    "NULL, paper_width float NULL, paper_height float NULL, rotated int NULL, picture_info nvarchar(255) "
    "NULL)",
    "create index printlayoutspk on print_layouts (layout_id)",
    "create table mail_servers (name nvarchar(200) NULL, seq int NULL, email_address nvarchar(200) NULL, "
    "hostname "
    "nvarchar(200) NULL, requires_auth int NULL, login_id nvarchar(200) NULL, login_password nvarchar(200) "
    "NULL, "
    "secure_login int)",
    "create table device_settings (hostname nvarchar(200) NULL, dev_id nvarchar(100) NULL, dev_type "
    "nvarchar(100) NULL, dev_subtype nvarchar(100) NULL, location nvarchar(100) NULL, seq int NULL, name "
    "nvarchar(255) NULL, descr nvarchar(255) NULL, min_size int NULL, use_global int NULL, import_folder "
    "nvarchar(260) NULL, import_filename nvarchar(100) NULL, import_format nvarchar(260) NULL, "
    "import_compression "
    "int NULL, auto_rotate int NULL, use_filedates int NULL, remove_after_import int NULL, twain_dpi int "
    "NULL, "
    "twain_multi_page_transfers int NULL, twain_alternate_mode int NULL)",
    "create index devsettingspkey on device_settings (dev_id)",
    "create table settings (hostname nvarchar(100) NULL, login_id nvarchar(100) NULL, database_id "
    "nvarchar(100) "
    "NULL, setting_name nvarchar(100), subkey nvarchar(100) NULL, value nvarchar(100) NULL)",
    "create index settingspkey on settings (setting_name)",
    "create table ext_tools (hostname nvarchar(100) NULL, tool_id nvarchar(50) NULL, seq int NULL, name "
    "nvarchar(255) NULL, pgm nvarchar(255) NULL, parms nvarchar(255) NULL, working_dir nvarchar(255) NULL, "
    "shortcut int NULL, auto_backup int NULL)",
    "create index toolspkey on ext_tools (hostname, seq)",
    "create table saved_locations (location_id nvarchar(100) NULL, location_name nvarchar(255) NULL, "
    "description "
    "nvarchar(255) NULL, latitude float NULL, longitude float NULL, zoom int NULL, display_range float)",
    "create index savedlocationspkey on saved_locations (location_id)",
    "create table metadata_search (metadata_type nvarchar(50), name nvarchar(255), search_type nvarchar(50), "
    "tag_sw int NULL)",
    "create index metadatapkey on metadata_search (name)",
};

// Picks the create statements in the order they were sent, leaving out the existence queries,
// inserts and transaction marks. Case is ignored because the schema has both "CREATE TABLE" and
// "create table".
QStringList DdlOf(const QStringList& statements) {
    QStringList ddl;
    for (const QString& statement : statements) {
        if (statement.startsWith("create", Qt::CaseInsensitive)) {
            ddl << statement;
        }
    }
    return ddl;
}

// A reply with one row for the statements that begin with one of the prefixes.
std::function<OdbcExecResult(const QString&)> RowFor(const QStringList& prefixes) {
    // The prefixes are captured by value, since the reply is called long after the argument list
    // of RowFor is gone. A statement that matches none gets a result without sets, which the
    // schema code takes as "not there".
    return [prefixes](const QString& sql) {
        OdbcExecResult result;
        result.RowsAffected = 0;
        for (const QString& prefix : prefixes) {
            if (sql.startsWith(prefix)) {
                OdbcResultSet set;
                set.Columns = {{"name", -9}};
                set.Rows.push_back({QString("x")});
                result.Sets.push_back(set);
            }
        }
        return result;
    };
}

TEST(AmDBSchemaOnSqlServer, NewDatabaseGetsEveryTableInTheServerDialect) {
    TAmDB db(dbADO, "srv", "lib", "", "");
    RecordingOdbcConnection* server = ConnectRecorder(*db.NdxDb);
    db.CreateNdxSchemaAdo();
    // Text and order both have to match, so a change to a table, a column or the order of creation
    // needs the same change in kSqlServerDdl.
    EXPECT_EQ(DdlOf(server->Statements), kSqlServerDdl);
    // The begin mark comes before even the first existence query, so the checks, the tables and
    // the db_info row all lie in one transaction.
    EXPECT_EQ(server->Statements.first(), "<begin>");
    EXPECT_EQ(server->Statements.last(), "<commit>");
    // SQL Server lists user tables in sysobjects under type U. The recorder has no reply set here,
    // so each table seems to be missing and is created.
    EXPECT_TRUE(
        server->Statements.contains("select * from sysobjects where type = 'U' and name = 'album_tree'"));
    // The database is seeded by the dialog that fills it, not here.
    EXPECT_TRUE(server->Statements.filter("metadata_search(").isEmpty());
    // The id and the modification time are made during the run, so the expected statement is built
    // from what db holds afterwards.
    const QString id = GuidToString(db.DatabaseId);
    EXPECT_TRUE(server->Statements.contains(
        "insert into db_info (database_id, schema_version, schema_mod_dt, "
        "last_cleanup_dt, last_product_refresh_dt,library_name) values (N'" +
        id + "',N'7.0.4.3'," + QuotedNullDateTime(db.SchemaModDt) + ",NULL,NULL,NULL)"));
    EXPECT_EQ(db.SchemaVersion, "7.0.4.3");

    // Without the clearing, the statements of the main schema would still be in the list compared
    // below.
    server->Statements.clear();
    db.CreateThumbnailSchema();
    EXPECT_EQ(DdlOf(server->Statements),
              QStringList({"create table thumbnails (picture_id uniqueidentifier NULL, thumbnail image NULL)",
                           "create index thumbnailpk on thumbnails (picture_id)"}));
}

TEST(AmDBSchemaOnSqlServer, ExistingTablesAreKeptAndAFailureRollsEverythingBack) {
    TAmDB db(dbADO, "srv", "lib", "", "");
    RecordingOdbcConnection* server = ConnectRecorder(*db.NdxDb);
    // Two tables are reported as present: the queries for them get one row, and the queries for
    // the others get none.
    server->Reply = RowFor({"select * from sysobjects where type = 'U' and name = 'albums'",
                            "select * from sysobjects where type = 'U' and name = 'settings'"});
    db.CreateNdxSchemaAdo();
    const QStringList ddl = DdlOf(server->Statements);
    // Each of the two tables has one index in the list, so two tables and two indexes, 4
    // statements, are left out. An index is therefore skipped together with its table.
    EXPECT_EQ(ddl.size(), kSqlServerDdl.size() - 4);
    // The filter looks for a part of the text. "album_tree" and the columns album_ids and
    // subalbum_ids do not contain "albums", so only the statements for that table could match.
    EXPECT_TRUE(ddl.filter("albums").isEmpty());
    // The database id is set even when some of the tables were there before.
    EXPECT_FALSE(IsNullGuid(db.DatabaseId));

    server->Statements.clear();
    // The return type has to be spelled out, because it cannot be deduced from the empty braces at
    // the end.
    server->Reply = [](const QString& sql) -> OdbcExecResult {
        if (sql.startsWith("CREATE TABLE pictures")) {
            // The error comes at the fourth table: album_tree, albums and batches have been sent
            // by then, so the rollback has real work to undo.
            throw ECvPlainError("There is already an object named 'pictures' in the database.");
        }
        return {};
    };
    const QString message = Message([&] { db.CreateNdxSchemaAdo(); });
    // The server's error is passed on with the name of the failing step in front, so it has to
    // outlive the rollback.
    EXPECT_TRUE(message.startsWith("AMDB.CreateNdxSchema: ")) << message.toStdString();
    EXPECT_EQ(server->Statements.last(), "<rollback>");
}

TEST(AmDBSchemaOnSqlServer, TruncatingEmptiesEveryTableButTheSearchTableAndThumbnails) {
    TAmDB db(dbADO, "srv", "lib", "", "");
    RecordingOdbcConnection* server = ConnectRecorder(*db.NdxDb);
    db.TruncateAllTables();
    // The whole list is compared, so no statement besides these may be sent, and the order is that
    // of creation. The list names 22 of the 23 tables in kSqlServerDdl; a new table there has to
    // be added here too if it is to be emptied.
    QStringList expected = {"<begin>"};
    for (const char* table :
         {"album_tree",      "albums",         "batches",        "pictures",        "users",
          "archives",        "db_info",        "last_mods",      "picture_dirs",    "deleted_objects",
          "active_sessions", "shop_carts",     "shop_addresses", "shop_products",   "filters",
          "filter_criteria", "print_layouts",  "mail_servers",   "device_settings", "settings",
          "ext_tools",       "saved_locations"}) {
        expected << QString("truncate table ") + table;
    }
    expected << "<commit>";
    EXPECT_EQ(server->Statements, expected);

    server->Statements.clear();
    server->Reply = [](const QString& sql) -> OdbcExecResult {
        // users is the fifth table, so four have already been truncated when the error comes. SQL
        // Server can undo a truncate inside a transaction, which is why the rollback matters.
        if (sql == "truncate table users") {
            throw ECvPlainError("permission denied");
        }
        return {};
    };
    EXPECT_FALSE(Message([&] { db.TruncateAllTables(); }).isEmpty());
    EXPECT_EQ(server->Statements.last(), "<rollback>");

    // SQLite has no TRUNCATE TABLE statement, and the call is expected to end in an error there
    // rather than do nothing silently.
    TAmDB sqlite(dbSQLite);
    EXPECT_FALSE(Message([&] { sqlite.TruncateAllTables(); }).isEmpty());
}

TEST(AmDBSchemaOnSqlServer, NewLibraryConnectCreatesTheTablesWithThumbnails) {
    TAmDB db(dbADO, "srv", "lib", "", "");
    RecordingOdbcConnection* server = ConnectRecorder(*db.NdxDb);
    auto thumbs = std::make_unique<RecordingOdbcConnection>();
    // The thumbnail connection takes over ownership of this second recorder, so thumbs is empty
    // from here on. Its statements are not looked at; the recorder only stands in for a server.
    db.ThumbsDb->ADODB->FConnection = std::move(thumbs);
    // Queries on sysdatabases get a row, so the database itself seems to exist, while the queries
    // for its tables get none. That is the state in which the connect has to create the tables.
    server->Reply = RowFor({"select * from sysdatabases"});
    db.ConnectToDatabases("/nonexistent/lib", false);
    EXPECT_TRUE(db.NdxIsNew);
    EXPECT_TRUE(db.ThumbsIsNew);
    const QStringList ddl = DdlOf(server->Statements);
    // The 24 tables are the 23 of kSqlServerDdl and thumbnails. The pattern is tied to the start
    // of the statement, so the index statements do not count.
    EXPECT_EQ(
        ddl.filter(QRegularExpression("^create table", QRegularExpression::CaseInsensitiveOption)).size(),
        24);
    // The statement turns up in the recorder of NdxDb although ThumbsDb has one of its own: on SQL
    // Server the thumbnail table is created over the main connection.
    EXPECT_TRUE(
        ddl.contains("create table thumbnails (picture_id uniqueidentifier NULL, thumbnail image NULL)"));
    // The db_info row is first inserted with NULL as its library name, as the first test shows, so
    // the name has to follow in an update.
    EXPECT_TRUE(server->Statements.contains("update db_info set library_name = N'lib'"));
    EXPECT_EQ(db.GetSettingsDb(), db.NdxDb.get());
    // Both names consist of the folder given to the connect call and "lib.mdf". They are equal
    // because the settings live in the main database here, as the check of GetSettingsDb shows.
    EXPECT_EQ(db.GetNdxFilename(), "/nonexistent/lib/lib.mdf");
    EXPECT_EQ(db.GetSettingsFilename(), "/nonexistent/lib/lib.mdf");
}

TEST(AmDBSchemaOnSqlite, TableCreatorsOnOtherDatabasesMakeOnlyWhatIsMissing) {
    TempFolder folder;
    auto db = OpenSqliteFile(folder.File("other.sq3"));
    // The creators are static and take the database as an argument, so they work on a file that is
    // not a library and has none of its other tables.
    TAmDB::CreateExtToolsSchemaSqlite(db.get());
    TAmDB::CreateExtToolsSchemaSqlite(db.get()); // there already: nothing happens
    TAmDB::CreateSavedLocationsSchemaSqlite(db.get());
    TAmDB::CreateMetaDataSearchSchemaSqlite(db.get());
    TAmDB::CreateSettingsSchemaSqlite(db.get());
    TAmDB::CreateSettingsSchemaSqlite(db.get()); // fails quietly
    EXPECT_TRUE(TAmDB::DoesTableExist(db.get(), "ext_tools"));
    EXPECT_FALSE(TAmDB::DoesTableExist(db.get(), "pictures"));
    // The name has to be quoted as a value. Put into the query as it stands, it would close the
    // string early and add a condition that is true for each row, so a table would seem to exist.
    EXPECT_FALSE(TAmDB::DoesTableExist(db.get(), "x' or '1'='1"));
    // The four creators leave 8 entries in the schema; the repeated calls for ext_tools and
    // settings must not add to them.
    EXPECT_EQ(SchemaOf(db.get()).size(), 8);
}

TEST(AmDBMetadataSearch, SeedingTwiceDoublesTheRowsAndAFailureKeepsWhatWasWritten) {
    TempFolder folder;
    auto db = OpenSqliteFile(folder.File("search.sq3"));
    TAmDB::CreateMetaDataSearchSchemaSqlite(db.get());
    TAmDB::PopulateMetaDataSearch(db.get());
    // The second count joins type and name, and its equality with the first shows that no pair is
    // seeded twice. The name alone would not do: "White Balance" occurs under both EXIF and IPTC.
    EXPECT_EQ(Rows(db.get(), "select count(*), count(distinct metadata_type || name) from metadata_search"),
              QStringList({"332|332"}));
    EXPECT_EQ(Rows(db.get(),
                   "select metadata_type, search_type from metadata_search where name = 'White Balance' "
                   "order by metadata_type"),
              QStringList({"fdcEXIF|fdgSimpleString", "fdcIPTC|fdgSimpleString"}));
    // Seeding does not look for rows that are already there, so 332 rows become 664. A caller has
    // to make sure that it runs once for each table.
    TAmDB::PopulateMetaDataSearch(db.get());
    EXPECT_EQ(Rows(db.get(), "select count(*) from metadata_search"), QStringList({"664"}));

    // Starting from an empty table makes the count after the failure show exactly what that one
    // run wrote.
    db->ExecSQL("delete from metadata_search");
    // The trigger lets the seeding run until it reaches "Lens Model". In SQLite, raise(abort)
    // undoes only the failing insert and leaves an open transaction and its earlier rows alone, so
    // what happens to those rows is up to the seeding code.
    db->ExecSQL("create trigger stop before insert on metadata_search when new.name = 'Lens Model' "
                "begin select raise(abort, 'no room'); end");
    const QString message = Message([&] { TAmDB::PopulateMetaDataSearch(db.get()); });
    EXPECT_TRUE(message.contains("AMDB.AddMetaDataSearchEntry: ")) << message.toStdString();
    // The 16 rows written before "Lens Model" are kept, not rolled back. The check after this one
    // makes sure that the failure leaves no transaction open, which would hold up later work on
    // the same connection.
    EXPECT_EQ(Rows(db.get(), "select count(*) from metadata_search"), QStringList({"16"}));
    EXPECT_FALSE(db->InTransaction());
}

TEST(AmDBMetadataSearch, EntryTextsAreQuotedForTheirDialect) {
    TAmDB db(dbADO, "srv", "lib", "", "");
    RecordingOdbcConnection* server = ConnectRecorder(*db.NdxDb);
    // The quote inside the name is doubled, the N prefix marks Unicode text, and true is written
    // as 1. The recorded list has no begin or commit, so a single entry opens no transaction of
    // its own; grouping entries is up to the caller.
    TAmDB::AddMetaDataSearchEntry(db.NdxDb.get(), "fdcXMP", "dc:it's", "fdgSimpleString", true);
    EXPECT_EQ(server->Statements,
              QStringList({"insert into metadata_search(metadata_type, name, search_type, "
                           "tag_sw) values (N'fdcXMP',N'dc:it''s',N'fdgSimpleString',1)"}));
}

TEST(AmDBMetadataSearch, SeededRowsFollowTheBuiltInFilterFields) {
    TempFolder folder;
    TAmDB library(dbSQLite);
    // Connecting to a new SQLite library also seeds its search table, as no call to
    // PopulateMetaDataSearch is needed here. The SQL Server creator in the first test does not do
    // that.
    library.ConnectToDatabases(folder.File("lib"), false);
    TFilterFlds fields;
    // The built-in fields have to go in before the seeded ones, because the checks below count on
    // them standing first.
    AddBuiltInFilterFields(fields);
    fields.LoadSearchMetaData(library.NdxDb.get());
    ASSERT_EQ(fields.Count(), 27 + 332); // every seeded row names a field type and an operation group

    // The editor's chooser: the shown fields in table order.
    QStringList shown;
    for (int i = 0; i < fields.Count(); ++i) {
        if (fields.Items(i)->Visible) {
            shown << fields.Items(i)->GetDisplayName();
        }
    }
    // Of the 27 built-in fields 7 are hidden, which leaves 20, and the 332 seeded ones are all
    // shown. A new built-in field changes the 27 above and, if it is visible, the 20 and the list
    // of names.
    EXPECT_EQ(shown.size(), 20 + 332);
    EXPECT_EQ(
        shown.mid(0, 20),
        QStringList({"Caption",          "Comment",     "Keywords",      "Picture date", "Rating",
                     "Author",           "Copyright",   "Albums",        "Filename",     "Published",
                     "Exif orientation", "Filetype",    "Archived date", "Filesize",     "File date",
                     "Online Status",    "Camera Make", "Camera Model",  "Hidden",       "GPS Location"}));
    // Index 20 is the first field after the built-in ones. value() gives an empty string when the
    // list is too short, so the check fails instead of reading past the end.
    EXPECT_EQ(shown.value(20), "Exif: Aperture");
    // The prefix taken from the metadata type tells apart two fields that share a name, so both
    // can stand in the chooser.
    EXPECT_EQ(shown.filter("White Balance"), QStringList({"Exif: White Balance", "Iptc: White Balance"}));

    // The name "Albums" has to lead to the group field. The plain fdcAlbum field exists as well
    // but is hidden, so the chooser does not offer it.
    EXPECT_EQ(fields.GetFieldByType(QStringLiteral("Albums"))->FldType, fdcAlbumGroup);
    EXPECT_FALSE(fields.GetFieldByType(fdcAlbum)->Visible);
    // ValueList holds its choices as one comma text. Splitting it first checks the entries and
    // their order without tying the test to how an entry with a space, such as "Not Hidden", is
    // quoted.
    EXPECT_EQ(SplitCommaText(fields.GetFieldByType(fdcIsOnline)->ValueList),
              QStringList({"Online", "Offline"}));
    EXPECT_EQ(SplitCommaText(fields.GetFieldByType(fdcIsHidden)->ValueList),
              QStringList({"Hidden", "Not Hidden"}));
    EXPECT_EQ(SplitCommaText(fields.GetFieldByType(fdcFileType)->ValueList),
              QStringList({"Picture", "Video", "Document"}));
    // Seeded fields are looked up by their full metadata name, with the part before the colon.
    // This one has to carry the numeric group from its row, where White Balance has the simple
    // string group.
    EXPECT_EQ(fields.GetFieldByType(QStringLiteral("MicrosoftPhoto:Rating"))->OperationGroup, fdgNumeric);
    // The name has a colon and a dot of its own, and both have to stay: the display name only puts
    // "Xmp: " in front of the whole.
    EXPECT_EQ(fields.GetFieldByType(QStringLiteral("exif:Flash.Mode"))->GetDisplayName(),
              "Xmp: exif:Flash.Mode");
}

} // namespace
