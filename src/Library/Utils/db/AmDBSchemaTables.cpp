/*
 * Holds the library's 24 tables as constant data and turns an entry into the text of its create
 * statements. A column carries one type word for each dialect, and kTables joins the column arrays
 * with table name, index and keyword case. SchemaTable and LibrarySchemaTables hand out entries of
 * kTables; the four SQL functions take such an entry and return text without running it. The
 * dialects differ in how a column is written and share CreateTableSql and CreateIndexSql for the
 * rest.
 */
#include "Library/Utils/db/AmDBSchema.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QStringList>

#include <array>

namespace {
using N = TSqlServerNull;

// Columns the first releases typed STRING are TEXT here: STRING has numeric affinity in SQLite
// and turns texts such as "007" or "01234" into numbers. Older libraries keep STRING; the type
// word only sets affinity, so every reader works with both.

constexpr TSchemaColumn kAlbumTree[] = {
    {"node_id", "TEXT", "uniqueidentifier"},
    {"parent_node_id", "TEXT", "uniqueidentifier"},
    {"name", "TEXT", "nvarchar(255)"},
    {"image_index", "INTEGER", "int"},
    {"type", "TEXT", "nvarchar(100)"},
    {"smart_grp_by", "TEXT", "nvarchar(100)"},
    {"level", "INTEGER", "int"},
    {"node_pos", "INTEGER", "int"},
    {"sort_children_by", "TEXT", "nvarchar(50)"},
    {"sort_children_asc", "INTEGER", "int"},
    {"sort_thumbs_by", "TEXT", "nvarchar(50)"},
    {"sort_thumbs_asc", "INTEGER", "int"},
};

// Dates are FLOAT in SQLite and datetime in SQL Server, so code that reads or writes create_dt has
// to convert for its engine. smart_grp_by is a number here but text in album_tree. NotNull reaches
// only the SQL Server statement; in SQLite album_id gets no such clause.
constexpr TSchemaColumn kAlbums[] = {
    {"album_id", "TEXT", "uniqueidentifier", N::NotNull},
    {"create_dt", "FLOAT", "datetime"},
    {"album_name", "TEXT", "nvarchar(255)"},
    {"parent_node_id", "TEXT", "uniqueidentifier"},
    {"descr", "TEXT", "nvarchar(4000)"},
    {"album_pos", "INTEGER", "int"},
    {"auto_publish_mode", "INTEGER", "int"},
    {"sync_mode", "INTEGER", "int"},
    {"mod_dt", "FLOAT", "datetime"},
    {"is_smart", "INTEGER", "int"},
    {"sort_order", "TEXT", "nvarchar(100)"},
    {"sort_ascending", "INTEGER", "int"},
    {"subalbum_xml", "TEXT", "ntext"},
    {"smart_grp_by", "INTEGER", "int"},
    {"filter_id", "TEXT", "uniqueidentifier"},
};

constexpr TSchemaColumn kBatches[] = {
    {"batch_id", "TEXT", "uniqueidentifier", N::NotNull},
    {"batch_dt", "FLOAT", "datetime"},
    {"batch_type", "TEXT", "nvarchar(255)"},
    {"source", "TEXT", "nvarchar(255)"},
};

// 4000 is the largest length nvarchar(n) takes in SQL Server, so caption, keywords and album_ids
// are bounded there, while TEXT in SQLite declares no length.
constexpr TSchemaColumn kPictures[] = {
    {"picture_id", "TEXT", "uniqueidentifier", N::NotNull},
    {"picdir_id", "TEXT", "nvarchar(50)"},
    {"filename", "TEXT", "nvarchar(255)"},
    {"filesize", "INTEGER", "int"},
    {"caption", "TEXT", "nvarchar(4000)"},
    {"keywords", "TEXT", "nvarchar(4000)"},
    {"rating", "INTEGER", "int"},
    {"height", "INTEGER", "int"},
    {"width", "INTEGER", "int"},
    {"hidden", "INTEGER", "int"},
    {"bits_per_pixel", "INTEGER", "int"},
    {"pict_date", "FLOAT", "datetime"},
    {"filedate", "FLOAT", "datetime"},
    {"file_create_dt", "FLOAT", "datetime"},
    {"orig_filename", "TEXT", "nvarchar(255)"},
    {"album_ids", "TEXT", "nvarchar(4000)"},
    {"album_seq", "TEXT", "nvarchar(255)"},
    {"subalbum_ids", "TEXT", "nvarchar(1000)"},
    {"comment", "TEXT", "nvarchar(4000)"},
    {"copyright", "TEXT", "nvarchar(4000)"},
    {"author", "TEXT", "nvarchar(255)"},
    {"deleted", "INTEGER", "int"},
    {"published", "INTEGER", "int"},
    {"a_seq", "FLOAT", "float"},
    {"cur_crc", "INTEGER", "int"},
    {"src_crc", "INTEGER", "int"},
    {"date_accuracy", "INTEGER", "int"},
    {"batch_id", "TEXT", "uniqueidentifier"},
    {"mod_dt", "FLOAT", "datetime"},
    {"pic_format", "INTEGER", "int"},
    {"parsed_dt", "FLOAT", "datetime"},
    {"orientation", "INTEGER", "int"},
    {"exif_upd_req", "INTEGER", "int"},
    {"new_flag", "INTEGER", "int"},
    {"gps_latitude", "FLOAT", "float"},
    {"gps_longitude", "FLOAT", "float"},
    {"gps_altitude", "FLOAT", "float"},
    {"gps_zoom", "INTEGER", "int"},
    {"camera_make", "TEXT", "nvarchar(255)"},
    {"camera_model", "TEXT", "nvarchar(255)"},
    {"rebuild_sw", "INTEGER", "int"},
    {"web_compression", "INTEGER", "int"},
    {"web_reduce", "INTEGER", "int"},
    {"video_frame", "FLOAT", "float"},
    {"archive_ids", "TEXT", "nvarchar(1000)"},
    {"exif_save_dt", "FLOAT", "datetime"},
    {"metadata", "BLOB", "image"},
    {"image_crc", "int", "int"},
};
// A column lost or added by accident stops the build. Only the count is guarded: a changed name or
// type, or two swapped columns, gets past.
static_assert(std::size(kPictures) == 48);

// user_id may be NULL while its index is unique. SQL Server accepts one NULL in such an index;
// SQLite accepts several, since it treats NULLs as different.
constexpr TSchemaColumn kUsers[] = {
    {"user_id", "TEXT", "uniqueidentifier"},  {"email_address", "TEXT", "nvarchar(255)"},
    {"first_name", "TEXT", "nvarchar(255)"},  {"last_name", "TEXT", "nvarchar(255)"},
    {"owner_code", "TEXT", "nvarchar(255)"},  {"password", "TEXT", "nvarchar(255)"},
    {"security_id", "TEXT", "nvarchar(255)"}, {"mod_dt", "FLOAT", "datetime"},
};

constexpr TSchemaColumn kArchives[] = {
    {"archive_id", "TEXT", "uniqueidentifier", N::NotNull},
    {"archive_name", "TEXT", "nvarchar(255)"},
    {"descr", "TEXT", "nvarchar(4000)"},
    {"create_dt", "FLOAT", "datetime"},
};

// last_product_refresh_dt has NoClause, so its SQL Server text is just the name and datetime.
// Whether it takes NULL then follows the settings of the database and connection.
constexpr TSchemaColumn kDbInfo[] = {
    {"database_id", "TEXT", "uniqueidentifier", N::NotNull},
    {"schema_version", "TEXT", "nvarchar(50)"},
    {"schema_mod_dt", "FLOAT", "datetime"},
    {"library_name", "TEXT", "nvarchar(255)"},
    {"last_cleanup_dt", "FLOAT", "datetime"},
    {"last_product_refresh_dt", "FLOAT", "datetime", N::NoClause},
};

constexpr TSchemaColumn kLastMods[] = {
    {"mod_type", "TEXT", "nvarchar(100)"},
    {"mod_dt", "FLOAT", "datetime"},
    {"hostname", "TEXT", "nvarchar(255)"},
};

// The index covers picdir_id and hostname and is not unique, so one picdir_id can have rows for
// several hosts. As picdir_id comes first, a search by it alone can use the index too.
constexpr TSchemaColumn kPictureDirs[] = {
    {"picdir_id", "TEXT", "nvarchar(25)", N::NotNull},
    {"hostname", "TEXT", "nvarchar(255)"},
    {"picdir_path", "TEXT", "nvarchar(260)"},
    {"descr", "TEXT", "nvarchar(255)"},
    {"autoscan_sw", "INTEGER", "int"},
    {"save_orig", "INTEGER", "int"},
    {"ignore_hidden_folders", "INTEGER", "int"},
};

constexpr TSchemaColumn kDeletedObjects[] = {
    {"object_id", "TEXT", "uniqueidentifier", N::NotNull},
    {"object_type", "TEXT", "nvarchar(100)"},
    {"delete_dt", "FLOAT", "datetime"},
    {"object_name", "TEXT", "nvarchar(100)"},
};

constexpr TSchemaColumn kActiveSessions[] = {
    {"hostname", "TEXT", "nvarchar(255)"},           {"ip_addr", "TEXT", "nvarchar(100)"},
    {"activation_id", "TEXT", "nvarchar(100)"},      {"last_ping_dt", "FLOAT", "datetime"},
    {"master_for_picdirs", "TEXT", "nvarchar(200)"},
};

constexpr TSchemaColumn kShopCarts[] = {
    {"item_seq", "INTEGER", "int"}, {"item_id", "INTEGER", "int"}, {"picture_id", "TEXT", "uniqueidentifier"},
    {"qty", "INTEGER", "int"},      {"glossy", "INTEGER", "int"},  {"crop", "INTEGER", "int"},
};

constexpr TSchemaColumn kShopAddresses[] = {
    {"item_seq", "INTEGER", "int"},         {"first_name", "TEXT", "nvarchar(255)"},
    {"last_name", "TEXT", "nvarchar(255)"}, {"company", "TEXT", "nvarchar(255)"},
    {"addr1", "TEXT", "nvarchar(255)"},     {"addr2", "TEXT", "nvarchar(255)"},
    {"city", "TEXT", "nvarchar(255)"},      {"state", "TEXT", "nvarchar(50)"},
    {"zip", "TEXT", "nvarchar(50)"},        {"country", "TEXT", "nvarchar(255)"},
    {"email", "TEXT", "nvarchar(255)"},     {"phone", "TEXT", "nvarchar(255)"},
};

// Prices are money in SQL Server, exact to four decimals, but binary floating point in SQLite,
// where an amount such as 0.10 is only approximate.
constexpr TSchemaColumn kShopProducts[] = {
    {"product_id", "INTEGER", "int", N::NotNull},
    {"product_type", "TEXT", "nvarchar(255)"},
    {"item_seq", "INTEGER", "int"},
    {"descr", "TEXT", "nvarchar(255)"},
    {"long_descr", "TEXT", "nvarchar(255)"},
    {"price", "FLOAT", "money"},
    {"sub_price", "FLOAT", "money"},
};

constexpr TSchemaColumn kFilters[] = {
    {"filter_id", "TEXT", "nvarchar(255)"},
    {"filter_name", "TEXT", "nvarchar(255)"},
    {"descr", "TEXT", "nvarchar(255)"},
    {"all_ands", "INTEGER", "int"},
};

// The plain index on filter_id lets one filter have several criteria rows. The lower-case integer
// gives the same affinity as INTEGER; only the text of the statement differs.
constexpr TSchemaColumn kFilterCriteria[] = {
    {"filter_id", "TEXT", "nvarchar(255)"}, {"criteria_seq", "INTEGER", "int"},
    {"criteria_fld", "integer", "int"},     {"operation", "integer", "int"},
    {"operands", "TEXT", "nvarchar(255)"},  {"name", "TEXT", "nvarchar(120)"},
    {"operation_group", "integer", "int"},
};

constexpr TSchemaColumn kPrintLayouts[] = {
    {"layout_id", "TEXT", "nvarchar(100)"},    {"layout_seq", "INTEGER", "int"},
    {"layout_name", "TEXT", "nvarchar(255)"},  {"paper_width", "FLOAT", "float"},
    {"paper_height", "FLOAT", "float"},        {"rotated", "INTEGER", "int"},
    {"picture_info", "TEXT", "nvarchar(255)"},
};

// TEXT NULL puts the clause into the SQLite word itself, because the Null member is read only for
// SQL Server. SQLite allows NULL either way, so setting_name takes it too. In SQL Server value is
// limited to 100 characters.
constexpr TSchemaColumn kSettings[] = {
    {"hostname", "TEXT NULL", "nvarchar(100)"},    {"login_id", "TEXT NULL", "nvarchar(100)"},
    {"database_id", "TEXT NULL", "nvarchar(100)"}, {"setting_name", "TEXT", "nvarchar(100)", N::NoClause},
    {"subkey", "TEXT NULL", "nvarchar(100)"},      {"value", "TEXT NULL", "nvarchar(100)"},
};

constexpr TSchemaColumn kExtTools[] = {
    {"hostname", "TEXT NULL", "nvarchar(100)"},
    {"tool_id", "TEXT", "nvarchar(50)"},
    {"seq", "integer", "int"},
    {"name", "TEXT", "nvarchar(255)"},
    {"pgm", "TEXT", "nvarchar(255)"},
    {"parms", "TEXT NULL", "nvarchar(255)"},
    {"working_dir", "TEXT NULL", "nvarchar(255)"},
    {"shortcut", "INTEGER", "int"},
    {"auto_backup", "integer", "int"},
};

constexpr TSchemaColumn kSavedLocations[] = {
    {"location_id", "TEXT", "nvarchar(100)"},
    {"location_name", "TEXT", "nvarchar(255)"},
    {"description", "TEXT", "nvarchar(255)"},
    {"latitude", "FLOAT", "float"},
    {"longitude", "FLOAT", "float"},
    {"zoom", "integer", "int"},
    {"display_range", "FLOAT", "float", N::NoClause},
};

constexpr TSchemaColumn kMailServers[] = {
    {"name", "TEXT", "nvarchar(200)"},
    {"seq", "integer", "int"},
    {"email_address", "TEXT", "nvarchar(200)"},
    {"hostname", "TEXT", "nvarchar(200)"},
    {"requires_auth", "integer", "int"},
    {"login_id", "TEXT NULL", "nvarchar(200)"},
    {"login_password", "TEXT NULL", "nvarchar(200)"},
    {"secure_login", "integer", "int", N::NoClause},
};

// The index is on dev_id alone and not unique, so one device can have a row for each of several
// hostnames.
constexpr TSchemaColumn kDeviceSettings[] = {
    {"hostname", "TEXT", "nvarchar(200)"},
    {"dev_id", "TEXT", "nvarchar(100)"},
    {"dev_type", "TEXT", "nvarchar(100)"},
    {"dev_subtype", "TEXT", "nvarchar(100)"},
    {"location", "TEXT", "nvarchar(100)"},
    {"seq", "integer", "int"},
    {"name", "TEXT", "nvarchar(255)"},
    {"descr", "TEXT", "nvarchar(255)"},
    {"min_size", "integer", "int"},
    {"use_global", "integer", "int"},
    {"import_folder", "TEXT", "nvarchar(260)"},
    {"import_filename", "TEXT", "nvarchar(100)"},
    {"import_format", "TEXT", "nvarchar(260)"},
    {"import_compression", "integer", "int"},
    {"auto_rotate", "integer", "int"},
    {"use_filedates", "integer", "int"},
    {"remove_after_import", "integer", "int"},
    {"twain_dpi", "integer", "int"},
    {"twain_multi_page_transfers", "integer", "int"},
    {"twain_alternate_mode", "integer", "int"},
};

// A name may occur more than once: Exposure Mode is seeded for EXIF and again for IPTC. So
// metadatapkey has to be a plain index, and a lookup needs metadata_type beside the name.
constexpr TSchemaColumn kMetadataSearch[] = {
    {"metadata_type", "TEXT", "nvarchar(50)", N::NoClause},
    {"name", "TEXT", "nvarchar(255)", N::NoClause},
    {"search_type", "TEXT", "nvarchar(50)", N::NoClause},
    {"tag_sw", "INTEGER", "int"},
};

// The index on picture_id is not unique, so the schema itself does not stop a second thumbnail row
// for the same picture.
constexpr TSchemaColumn kThumbnails[] = {
    {"picture_id", "TEXT", "uniqueidentifier"},
    {"thumbnail", "BLOB", "image"},
};

// An empty {} leaves Index.Name null, which means no index. The third index value is uniqueness:
// only albums, pictures, users and archives set it, so the other names ending in pk or pkey do not
// keep duplicates out. The array size must match the entries: one entry too many does not compile,
// while a size of 25 with 24 entries would add a blank table that loops over LibrarySchemaTables
// would meet.
const std::array<TSchemaTable, 24> kTables = {{
    {"album_tree", kAlbumTree, {}},
    {"albums", kAlbums, {"albumpk", "album_id", true}},
    {"batches", kBatches, {}},
    {"pictures", kPictures, {"picturepk", "picture_id", true}},
    {"users", kUsers, {"userpk", "user_id", true}},
    {"archives", kArchives, {"archivepk", "archive_id", true}},
    {"db_info", kDbInfo, {}},
    {"last_mods", kLastMods, {}},
    {"picture_dirs", kPictureDirs, {"picdirpk", "picdir_id, hostname"}},
    {"deleted_objects", kDeletedObjects, {"delobjpk", "object_id"}},
    {"active_sessions", kActiveSessions, {}},
    {"shop_carts", kShopCarts, {"shopcartpk", "item_seq"}},
    {"shop_addresses", kShopAddresses, {"shopdestpk", "item_seq"}},
    {"shop_products", kShopProducts, {"productspk", "product_id"}},
    {"filters", kFilters, {"filterpk", "filter_id"}},
    {"filter_criteria", kFilterCriteria, {"filtercriteriapk", "filter_id"}},
    {"print_layouts", kPrintLayouts, {"printlayoutspk", "layout_id"}},
    {"settings", kSettings, {"settingspkey", "setting_name"}, false},
    {"ext_tools", kExtTools, {"toolspkey", "hostname, seq"}, false},
    {"saved_locations", kSavedLocations, {"savedlocationspkey", "location_id"}, false},
    {"mail_servers", kMailServers, {}, false},
    {"device_settings", kDeviceSettings, {"devsettingspkey", "dev_id"}, false},
    {"metadata_search", kMetadataSearch, {"metadatapkey", "name"}, false},
    {"thumbnails", kThumbnails, {"thumbnailpk", "picture_id"}, false},
}};

// Both dialects end here with their column texts ready. For thumbnails in SQLite the result is
// create table thumbnails (picture_id TEXT, thumbnail BLOB). There is no IF NOT EXISTS in it, so
// the statement fails when the table is already there.
QString CreateTableSql(const TSchemaTable& table, const QStringList& columns) {
    const QString keyword =
        table.UpperKeyword ? QStringLiteral("CREATE TABLE ") : QStringLiteral("create table ");
    return keyword + QLatin1String(table.Name) + " (" + columns.join(QStringLiteral(", ")) + ")";
}

QString CreateIndexSql(const TSchemaTable& table, const QString& separator) {
    // The empty text tells CreateSqliteTable and CreateSqlServerTable to run no index statement.
    // Without this test they would send one with no name or columns.
    if (!table.Index.Name) {
        return {};
    }
    // For albums this gives create unique index albumpk on albums (album_id). The choice is
    // wrapped in a QString because + can't join two plain C strings.
    return QString(table.Index.Unique ? "create unique index " : "create index ") + table.Index.Name +
           " on " + table.Name + separator + "(" + table.Index.Columns + ")";
}

// The clause brings its own leading blank, as it is added straight after the type word. NoClause
// gives empty text and so leaves no stray blank.
QString SqlServerNullClause(TSqlServerNull null) {
    switch (null) {
    case TSqlServerNull::Null:
        return QStringLiteral(" NULL");
    case TSqlServerNull::NotNull:
        return QStringLiteral(" NOT NULL");
    case TSqlServerNull::NoClause:
        break;
    }
    return {};
}
} // namespace

std::span<const TSchemaTable> LibrarySchemaTables() {
    // The span refers to kTables itself, which lives until the program ends, so nothing is copied.
    return kTables;
}

const TSchemaTable& SchemaTable(const QString& name) {
    // The comparison is exact, case included: albums is found, Albums raises. The returned
    // reference points into kTables and stays valid after the call.
    for (const TSchemaTable& table : kTables) {
        if (name == QLatin1String(table.Name)) {
            return table;
        }
    }
    throw ECvPlainError("No table " + name + " in the library schema");
}

QString SqliteCreateTableSql(const TSchemaTable& table) {
    QStringList columns;
    for (const TSchemaColumn& column : table.Columns) {
        // column.Null is not read here, so album_id becomes album_id TEXT although it is NotNull
        // for SQL Server.
        columns << QString::fromLatin1(column.Name) + " " + column.Sqlite;
    }
    return CreateTableSql(table, columns);
}

QString SqlServerCreateTableSql(const TSchemaTable& table) {
    QStringList columns;
    for (const TSchemaColumn& column : table.Columns) {
        // The first two columns of archives become archive_id uniqueidentifier NOT NULL and
        // archive_name nvarchar(255) NULL.
        columns << QString::fromLatin1(column.Name) + " " + column.SqlServer +
                       SqlServerNullClause(column.Null);
    }
    return CreateTableSql(table, columns);
}

QString SqliteCreateIndexSql(const TSchemaTable& table) {
    // This one index was always written without the blank; the text stays as it was.
    const bool tight = QLatin1String(table.Name) == QLatin1String("metadata_search");
    // The two forms are create index metadatapkey on metadata_search(name) and, for filters,
    // create index filterpk on filters (filter_id).
    return CreateIndexSql(table, tight ? QString() : QStringLiteral(" "));
}

QString SqlServerCreateIndexSql(const TSchemaTable& table) {
    // The blank is used for metadata_search as well, so for that table the index text differs
    // between the two dialects.
    return CreateIndexSql(table, QStringLiteral(" "));
}
