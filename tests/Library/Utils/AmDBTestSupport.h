/*
 * Reduces a real database and a fixed list to sorted text lines, so that a test can compare two
 * string lists. SchemaOf runs its catalogue queries through Rows, splits the joined texts again
 * and writes one line per table and index; GoldenIndexSchema sorts the two fixed lists into the
 * same order. The comparison is by exact text, so the spacing, the case of type words and the
 * order of columns must agree on both sides. OpenSqliteFile supplies the connection, which must
 * outlive the queries made on it.
 */
#pragma once
// Helpers of the library-database tests: the schema a SQLite file really has (from
// sqlite_master and the table and index pragmas) as sorted text lines, the format's golden
// list in the same form, and rows as text.
#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/db/LibDB.h"

#include <QStringList>

namespace amdbtest {

// Tables of the index database with their columns and type words, in the format's words (TEXT
// where the first releases wrote STRING).
inline const QStringList& GoldenIndexTables() {
    // An entry must look just as SchemaOf writes it: columns in their declared order, ", " between
    // them and one type word each, in the case the create statement uses ("image_crc int" is not
    // "image_crc INTEGER"). Neighbouring literals join into one string, so an entry ends only at a
    // comma outside the quotes, and a literal broken within a column needs its trailing blank.
    static const QStringList tables = {
        "album_tree(node_id TEXT, parent_node_id TEXT, name TEXT, image_index INTEGER, type TEXT, "
        "smart_grp_by TEXT, level INTEGER, node_pos INTEGER, sort_children_by TEXT, sort_children_asc "
        "INTEGER, "
        "sort_thumbs_by TEXT, sort_thumbs_asc INTEGER)",
        "albums(album_id TEXT, create_dt FLOAT, album_name TEXT, parent_node_id TEXT, descr TEXT, album_pos "
        "INTEGER, auto_publish_mode INTEGER, sync_mode INTEGER, mod_dt FLOAT, is_smart INTEGER, sort_order "
        "TEXT, "
        "sort_ascending INTEGER, subalbum_xml TEXT, smart_grp_by INTEGER, filter_id TEXT)",
        "batches(batch_id TEXT, batch_dt FLOAT, batch_type TEXT, source TEXT)",
        "pictures(picture_id TEXT, picdir_id TEXT, filename TEXT, filesize INTEGER, caption TEXT, keywords "
        "TEXT, "
        "rating INTEGER, height INTEGER, width INTEGER, hidden INTEGER, bits_per_pixel INTEGER, pict_date "
        "FLOAT, "
        "filedate FLOAT, file_create_dt FLOAT, orig_filename TEXT, album_ids TEXT, album_seq TEXT, "
        "subalbum_ids "
        "TEXT, comment TEXT, copyright TEXT, author TEXT, deleted INTEGER, published INTEGER, a_seq FLOAT, "
        "cur_crc "
        "INTEGER, src_crc INTEGER, date_accuracy INTEGER, batch_id TEXT, mod_dt FLOAT, pic_format INTEGER, "
        "parsed_dt FLOAT, orientation INTEGER, exif_upd_req INTEGER, new_flag INTEGER, gps_latitude FLOAT, "
        "gps_longitude FLOAT, gps_altitude FLOAT, gps_zoom INTEGER, camera_make TEXT, camera_model TEXT, "
        "rebuild_sw INTEGER, web_compression INTEGER, web_reduce INTEGER, video_frame FLOAT, archive_ids "
        "TEXT, "
        "exif_save_dt FLOAT, metadata BLOB, image_crc int)",
        "users(user_id TEXT, email_address TEXT, first_name TEXT, last_name TEXT, owner_code TEXT, password "
        "TEXT, "
        "security_id TEXT, mod_dt FLOAT)",
        "archives(archive_id TEXT, archive_name TEXT, descr TEXT, create_dt FLOAT)",
        "db_info(database_id TEXT, schema_version TEXT, schema_mod_dt FLOAT, library_name TEXT, "
        "last_cleanup_dt "
        "FLOAT, last_product_refresh_dt FLOAT)",
        "last_mods(mod_type TEXT, mod_dt FLOAT, hostname TEXT)",
        "picture_dirs(picdir_id TEXT, hostname TEXT, picdir_path TEXT, descr TEXT, autoscan_sw INTEGER, "
        "save_orig INTEGER, ignore_hidden_folders INTEGER)",
        "deleted_objects(object_id TEXT, object_type TEXT, delete_dt FLOAT, object_name TEXT)",
        "active_sessions(hostname TEXT, ip_addr TEXT, activation_id TEXT, last_ping_dt FLOAT, "
        "master_for_picdirs "
        "TEXT)",
        "shop_carts(item_seq INTEGER, item_id INTEGER, picture_id TEXT, qty INTEGER, glossy INTEGER, crop "
        "INTEGER)",
        "shop_addresses(item_seq INTEGER, first_name TEXT, last_name TEXT, company TEXT, addr1 TEXT, addr2 "
        "TEXT, "
        "city TEXT, state TEXT, zip TEXT, country TEXT, email TEXT, phone TEXT)",
        "shop_products(product_id INTEGER, product_type TEXT, item_seq INTEGER, descr TEXT, long_descr TEXT, "
        "price FLOAT, sub_price FLOAT)",
        "filters(filter_id TEXT, filter_name TEXT, descr TEXT, all_ands INTEGER)",
        "filter_criteria(filter_id TEXT, criteria_seq INTEGER, criteria_fld integer, operation integer, "
        "operands "
        "TEXT, name TEXT, operation_group integer)",
        "print_layouts(layout_id TEXT, layout_seq INTEGER, layout_name TEXT, paper_width FLOAT, paper_height "
        "FLOAT, rotated INTEGER, picture_info TEXT)",
        "settings(hostname TEXT, login_id TEXT, database_id TEXT, setting_name TEXT, subkey TEXT, value "
        "TEXT)",
        "ext_tools(hostname TEXT, tool_id TEXT, seq integer, name TEXT, pgm TEXT, parms TEXT, working_dir "
        "TEXT, "
        "shortcut INTEGER, auto_backup integer)",
        "saved_locations(location_id TEXT, location_name TEXT, description TEXT, latitude FLOAT, longitude "
        "FLOAT, "
        "zoom integer, display_range FLOAT)",
        "mail_servers(name TEXT, seq integer, email_address TEXT, hostname TEXT, requires_auth integer, "
        "login_id "
        "TEXT, login_password TEXT, secure_login integer)",
        "device_settings(hostname TEXT, dev_id TEXT, dev_type TEXT, dev_subtype TEXT, location TEXT, seq "
        "integer, name TEXT, descr TEXT, min_size integer, use_global integer, import_folder TEXT, "
        "import_filename TEXT, import_format TEXT, import_compression integer, auto_rotate integer, "
        "use_filedates integer, remove_after_import integer, twain_dpi integer, twain_multi_page_transfers "
        "integer, twain_alternate_mode integer)",
        "metadata_search(metadata_type TEXT, name TEXT, search_type TEXT, tag_sw INTEGER)",
    };
    return tables;
}

// Key columns stand in index order, so (picdir_id, hostname) is not the same as (hostname,
// picdir_id). The ending " unique" belongs to the text: an index that lost its uniqueness no
// longer matches its line.
inline const QStringList& GoldenIndexIndexes() {
    static const QStringList indexes = {
        "index albumpk on albums(album_id) unique",
        "index picturepk on pictures(picture_id) unique",
        "index userpk on users(user_id) unique",
        "index archivepk on archives(archive_id) unique",
        "index picdirpk on picture_dirs(picdir_id, hostname)",
        "index delobjpk on deleted_objects(object_id)",
        "index shopcartpk on shop_carts(item_seq)",
        "index shopdestpk on shop_addresses(item_seq)",
        "index productspk on shop_products(product_id)",
        "index filterpk on filters(filter_id)",
        "index filtercriteriapk on filter_criteria(filter_id)",
        "index printlayoutspk on print_layouts(layout_id)",
        "index settingspkey on settings(setting_name)",
        "index toolspkey on ext_tools(hostname, seq)",
        "index savedlocationspkey on saved_locations(location_id)",
        "index devsettingspkey on device_settings(dev_id)",
        "index metadatapkey on metadata_search(name)",
    };
    return indexes;
}

// Taking the list by value leaves the caller's own list, such as a shared golden one, in its
// order.
inline QStringList Sorted(QStringList lines) {
    lines.sort();
    return lines;
}

inline QStringList GoldenIndexSchema() {
    return Sorted(GoldenIndexTables() + GoldenIndexIndexes());
}

// Rows of a query, each as its column texts joined by "|" (NULL as "<null>").
inline QStringList Rows(TCvDB* db, const QString& sql) {
    // The values are not escaped: a caller that splits a row at "|" again, as SchemaOf does,
    // relies on values without that character. A query without rows gives an empty list.
    QStringList rows;
    TCvQuery query(db);
    query.GetSQL() << sql;
    for (query.Open(); !query.Eof(); query.Next()) {
        QStringList values;
        for (int i = 0; i < query.FieldCount(); ++i) {
            TCvField* field = query.GetCvField(i);
            // NULL and empty text stay distinct: the row 'a', NULL, '' becomes "a|<null>|".
            values << (field->IsNull() ? QStringLiteral("<null>") : field->GetAsString());
        }
        rows << values.join(u'|');
    }
    return rows;
}

// The column affinity SQLite gives a type word; older libraries' STRING counts as TEXT, the
// word newer ones write in its place.
inline QString Affinity(const QString& typeWord) {
    const QString upper = typeWord.toUpper();
    // This test is needed because STRING contains none of the words looked for below and would end
    // as NUMERIC.
    if (upper == QLatin1String("STRING")) {
        return QStringLiteral("TEXT");
    }
    // The first match wins, so the order of these tests matters: CHARINT holds both INT and CHAR
    // and counts as INTEGER.
    if (upper.contains("INT")) {
        return QStringLiteral("INTEGER");
    }
    if (upper.contains("CHAR") || upper.contains("CLOB") || upper.contains("TEXT")) {
        return QStringLiteral("TEXT");
    }
    // A column declared without a type arrives here as an empty word.
    if (upper.isEmpty() || upper.contains("BLOB")) {
        return QStringLiteral("BLOB");
    }
    if (upper.contains("REAL") || upper.contains("FLOA") || upper.contains("DOUB")) {
        return QStringLiteral("REAL");
    }
    // What matches nothing above ends here, for example DATE or BOOLEAN.
    return QStringLiteral("NUMERIC");
}

// The schema of a SQLite database in the golden form: one line per table (columns with their
// type words, or their affinity) and per index, sorted.
inline QStringList SchemaOf(TCvDB* db, bool byAffinity = false) {
    // With byAffinity a FLOAT column reads REAL, so that form does not equal the golden list,
    // which has FLOAT. It suits comparing two databases that are both read this way.
    QStringList lines;
    const QStringList tables = Rows(db, "select name from sqlite_master where type = 'table' order by name");
    for (const QString& table : tables) {
        // The type words as the statements wrote them (the pragmas spell the common ones in
        // capitals). Columns added later are part of the stored text too.
        const QString sql = Rows(db, "select sql from sqlite_master where name = '" + table + "'").value(0);
        // Keeps what lies between the first "(" and the last character, which must be the closing
        // bracket: "CREATE TABLE t(a TEXT, b INTEGER)" gives "a TEXT, b INTEGER". Table options
        // after the bracket would break this.
        const QString list = sql.mid(sql.indexOf(u'(') + 1).chopped(1);
        QStringList columns;
        // Every comma counts as the end of a column, so a type such as DECIMAL(10,2) or a
        // constraint over several columns would be cut into false columns.
        for (const QString& declaration : list.split(u',')) {
            const QString name = declaration.trimmed().section(u' ', 0, 0);
            // Only the second word is the type; anything after it is dropped, so "a TEXT NOT NULL"
            // gives "a TEXT". The words must be separated by a single blank, since a second one
            // would leave the type empty.
            const QString type = declaration.trimmed().section(u' ', 1, 1);
            columns << name + " " + (byAffinity ? Affinity(type) : type);
        }
        lines << table + "(" + columns.join(", ") + ")";
        // "unique" is quoted because it is an SQL keyword. The list also holds the indexes SQLite
        // makes itself for unique constraints, named sqlite_autoindex_..., and these get lines as
        // well.
        for (const QString& index :
             Rows(db, "select name, \"unique\" from pragma_index_list('" + table + "')")) {
            const QStringList parts = index.split(u'|');
            QStringList keys;
            for (const QString& info : Rows(db, "pragma index_info(" + parts[0] + ")")) {
                // A row of index_info is the position in the key, the column's number in the table
                // and its name, so "0|2|name" gives name. The rows come in key order.
                keys << info.split(u'|')[2];
            }
            // The row "albumpk|1" with the key album_id gives "index albumpk on albums(album_id)
            // unique"; with 0 the last word is left out.
            lines << "index " + parts[0] + " on " + table + "(" + keys.join(", ") + ")" +
                         (parts[1] == QLatin1String("1") ? " unique" : "");
        }
    }
    // Index lines were added right after their table, so the whole list is sorted again to match
    // the golden order.
    return Sorted(lines);
}

// A connected SQLite connection to a file.
inline std::unique_ptr<TCvDB> OpenSqliteFile(const QString& file) {
    auto db = std::make_unique<TCvDB>(dbSQLite);
    // The file name has to be set first, because connecting opens the file it names.
    db->SetFilename(file);
    db->SetConnected(true);
    return db;
}

} // namespace amdbtest
