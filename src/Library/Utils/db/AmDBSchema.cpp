/*
 * Builds the tables and indexes of a library database, in SQLite or SQL Server, from the
 * definitions that SchemaTable looks up by name. CreateNdxSchema branches on DbType; each branch
 * makes its tables, sets the version, date and id members and updates the schema info last, all
 * inside one RunInTransaction. Some single-table creators go through Quietly, which drops a
 * std::exception, so the SQLite branch checks afterwards that the tables are there. Thumbnails are
 * made by a separate call.
 */
#include "Library/Utils/db/AmDBSchema.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/db/AmDB.h"

namespace {
// The tables each creation step makes, in creation order.
constexpr const char* kCoreTables[] = {
    "album_tree",     "albums",        "batches",      "pictures",        "users",           "archives",
    "db_info",        "last_mods",     "picture_dirs", "deleted_objects", "active_sessions", "shop_carts",
    "shop_addresses", "shop_products", "filters",      "filter_criteria", "print_layouts"};
constexpr const char* kLaterTables[] = {"mail_servers", "device_settings"};
// metadata_search and thumbnails are not listed, so TruncateAllTables leaves the seeded field
// names and the stored thumbnails in place.
constexpr const char* kTruncatedTables[] = {
    "album_tree",      "albums",        "batches",      "pictures",        "users",           "archives",
    "db_info",         "last_mods",     "picture_dirs", "deleted_objects", "active_sessions", "shop_carts",
    "shop_addresses",  "shop_products", "filters",      "filter_criteria", "print_layouts",   "mail_servers",
    "device_settings", "settings",      "ext_tools",    "saved_locations"};

void CreateSqliteTable(TCvDB* db, const TSchemaTable& table) {
    db->ExecSQL(SqliteCreateTableSql(table));
    const QString index = SqliteCreateIndexSql(table);
    if (!index.isEmpty()) {
        db->ExecSQL(index);
    }
}

void CreateSqlServerTable(TCvDB* db, const TSchemaTable& table) {
    db->ExecSQL(SqlServerCreateTableSql(table));
    const QString index = SqlServerCreateIndexSql(table);
    if (!index.isEmpty()) {
        db->ExecSQL(index);
    }
}

// The creators other modules also call on their own databases never report.
template <class F> void Quietly(F&& body) {
    // Other exception types still pass. From outside, a failed creation looks like a good one, so
    // a caller that needs the table has to ask for it afterwards.
    try {
        body();
    } catch (const std::exception&) {
        // A table that can't be made stays missing; its first use reports it.
    }
}

void CreateSqliteTableWhenMissing(TCvDB* db, const char* name) {
    Quietly([&] {
        if (!TAmDB::DoesTableExist(db, QLatin1String(name))) {
            CreateSqliteTable(db, SchemaTable(QLatin1String(name)));
        }
    });
}

void CreateSqlServerTableWhenMissing(TCvDB* db, const char* name) {
    Quietly([&] {
        if (!TAmDB::DoesTableExistAdo(db, QLatin1String(name))) {
            CreateSqlServerTable(db, SchemaTable(QLatin1String(name)));
        }
    });
}

} // namespace

void RunInTransaction(TCvDB* db, const std::function<void()>& body) {
    // An exception from a joined body goes up to whoever opened the transaction. A rollback here
    // would also undo that caller's earlier work.
    if (db->InTransaction()) {
        body();
        return;
    }
    db->StartTransaction();
    try {
        body();
    } catch (...) {
        try {
            db->Rollback();
        } catch (const std::exception&) {
            // The failure that led here is the one reported.
        }
        throw;
    }
    db->Commit();
}

void TAmDB::RestoreIdentity(const TSavedIdentity& saved) {
    SchemaVersion = saved.Version;
    SchemaModDt = saved.ModDt;
    DatabaseId = saved.Id;
}

void TAmDB::CreateNdxSchema() {
    if (DbType == dbADO) {
        CreateNdxSchemaAdo();
    } else {
        CreateNdxSchemaSqlite();
    }
}

void TAmDB::CreateNdxSchemaSqlite() {
    CvGuard("AMDB.CreateNdxSchema: ", [&] {
        TCvDB* db = NdxDb.get();
        // The body sets version, date and id before the commit. A rollback undoes the tables but
        // not these members, so the old values are kept here and put back in the handler.
        const TSavedIdentity saved = SaveIdentity();
        try {
            RunInTransaction(db, [&] {
                for (const char* name : kCoreTables) {
                    // There is no check for an existing table: if one of these 17 is already
                    // present, the statement fails and the whole creation is rolled back.
                    CreateSqliteTable(db, SchemaTable(QLatin1String(name)));
                }
                CreateSettingsSchemaSqlite(db);
                CreateExtToolsSchemaSqlite(db);
                CreateSavedLocationsSchemaSqlite(db);
                for (const char* name : kLaterTables) {
                    CreateSqliteTable(db, SchemaTable(QLatin1String(name)));
                }
                CreateMetaDataSearchSchemaSqlite(db);
                // The quiet creators must not leave a library without their tables.
                for (const TSchemaTable& table : LibrarySchemaTables()) {
                    const QString name = QLatin1String(table.Name);
                    // thumbnails is passed over because in SQLite it is made in ThumbsDb, by
                    // CreateThumbnailSchema.
                    if (name != QLatin1String("thumbnails") && !DoesTableExist(db, name)) {
                        throw ECvPlainError("Unable to create table " + name);
                    }
                }
                // Comes after the check because it needs metadata_search. It joins the open
                // transaction, so its rows are undone together with the tables.
                PopulateMetaDataSearch(db);
                SchemaVersion = CurrentSchemaVersion;
                SchemaModDt = NowLocal();
                NewGuid(DatabaseId);
                UpdateSchemaInfoSqlite();
            });
        } catch (...) {
            RestoreIdentity(saved);
            throw;
        }
    });
}

void TAmDB::CreateNdxSchemaAdo() {
    CvGuard("AMDB.CreateNdxSchema: ", [&] {
        TCvDB* db = NdxDb.get();
        RunInTransaction(db, [&] {
            // The arrays have 17 and 2 elements and so different types. A braced list needs one
            // element type, which the spans give.
            for (const auto& tables :
                 {std::span<const char* const>(kCoreTables), std::span<const char* const>(kLaterTables)}) {
                for (const char* name : tables) {
                    // Unlike in the SQLite branch, a table that exists is kept as it is; its
                    // columns are not compared with the format.
                    if (!DoesTableExistAdo(db, QLatin1String(name))) {
                        CreateSqlServerTable(db, SchemaTable(QLatin1String(name)));
                    }
                }
            }
            SchemaVersion = CurrentSchemaVersion;
            SchemaModDt = NowLocal();
            NewGuid(DatabaseId);
            CreateSettingsSchemaAdo(db);
            CreateExtToolsSchemaAdo(db);
            CreateSavedLocationsSchemaAdo(db);
            CreateMetaDataSearchSchemaAdo(db);
            UpdateSchemaInfoAdo();
        });
    });
}

void TAmDB::CreateThumbnailSchema() {
    CvGuard("AMDB.CreateThumbnailSchema: ", [&] {
        if (DbType == dbADO) {
            CreateThumbnailSchemaAdo(NdxDb.get());
        } else {
            // SQLite libraries keep thumbnails in a database of their own, SQL Server libraries in
            // the index database.
            CreateThumbnailSchemaSqlite(ThumbsDb.get());
        }
    });
}

void TAmDB::CreateThumbnailSchemaSqlite(TCvDB* db) {
    CvGuard("AMDB.CreateThumbnailSchema: ", [&] {
        RunInTransaction(db, [&] { CreateSqliteTable(db, SchemaTable(QStringLiteral("thumbnails"))); });
    });
}

void TAmDB::CreateThumbnailSchemaAdo(TCvDB* db) {
    CvGuard("AMDB.CreateThumbnailSchema: ", [&] {
        if (!DoesTableExistAdo(db, QStringLiteral("thumbnails"))) {
            CreateSqlServerTable(db, SchemaTable(QStringLiteral("thumbnails")));
        }
    });
}

void TAmDB::CreateSettingsSchemaSqlite(TCvDB* db) {
    // An existing settings table makes the create statement fail; Quietly drops that error and the
    // table stays as it was.
    Quietly([&] { CreateSqliteTable(db, SchemaTable(QStringLiteral("settings"))); });
}

void TAmDB::CreateSettingsSchemaAdo(TCvDB* db) {
    CreateSqlServerTableWhenMissing(db, "settings");
}

void TAmDB::CreateExtToolsSchemaSqlite(TCvDB* db) {
    CreateSqliteTableWhenMissing(db, "ext_tools");
}

void TAmDB::CreateExtToolsSchemaAdo(TCvDB* db) {
    CreateSqlServerTableWhenMissing(db, "ext_tools");
}

void TAmDB::CreateSavedLocationsSchemaSqlite(TCvDB* db) {
    CreateSqliteTableWhenMissing(db, "saved_locations");
}

void TAmDB::CreateSavedLocationsSchemaAdo(TCvDB* db) {
    CreateSqlServerTableWhenMissing(db, "saved_locations");
}

void TAmDB::CreateMetaDataSearchSchemaSqlite(TCvDB* db) {
    CreateSqliteTableWhenMissing(db, "metadata_search");
}

void TAmDB::CreateMetaDataSearchSchemaAdo(TCvDB* db) {
    CreateSqlServerTableWhenMissing(db, "metadata_search");
}

bool TAmDB::DoesTableExist(TCvDB* db, const QString& tableName) {
    return PlainGuard("AMDb.DoesTableExist: ", [&] {
        TCvQuery query(db);
        // SQLite compares this name case-sensitively, so tableName must be spelled as it was
        // created; the format's names are all lower case.
        query.GetSQL() << "select * from sqlite_master where type = 'table' and name = " +
                              QuotedString(tableName);
        query.Open();
        return !query.Eof();
    });
}

bool TAmDB::DoesTableExistAdo(TCvDB* db, const QString& tableName) {
    return PlainGuard("AMDb.DoesTableExist: ", [&] {
        TCvQuery query(db);
        // Type U stands for user tables, so a view or procedure of the same name does not count.
        query.GetSQL() << "select * from sysobjects where type = " + QuotedString(QStringLiteral("U")) +
                              " and name = " + QuotedString(tableName);
        query.Open();
        return !query.Eof();
    });
}

void TAmDB::TruncateAllTables() {
    CvGuard("AMDB.TruncateAllTables: ", [&] {
        // SQLite has no truncate table statement. The refusal comes before any table is touched.
        if (DbType != dbADO) {
            throw ECvPlainError("Only SQL Server libraries are emptied this way");
        }
        TCvDB* db = NdxDb.get();
        // SQL Server can roll back a truncate, so a failure half way leaves the tables already
        // emptied with their rows again.
        RunInTransaction(db, [&] {
            for (const char* name : kTruncatedTables) {
                db->ExecSQL("truncate table " + QLatin1String(name));
            }
        });
    });
}
