/*
 * Builds SQLite libraries as older schema versions left them, opens them with TAmDB and checks
 * what the upgrade keeps, adds, moves and backs up. The version tables decide what an OldLibrary
 * lacks; the parameterized test then compares its rows and schema before and after
 * ConnectToDatabases, and with a newly created library. Further tests make the upgrade fail and
 * expect the index and the legacy settings file to be unchanged. The last one calls UpgradeSchema
 * on a recorded SQL Server connection and compares the statements, their order and the closing
 * commit or rollback.
 */
#include "Library/Utils/db/AmDB.h"

#include "Library/Utils/AmDBTestSupport.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsSystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace dbtest;
using namespace amdbtest;

namespace {

// What each release added to the format; a library of an older version lacks it.
struct Addition {
    const char* Table;
    const char* Column; // empty: the whole table
    // The first version that has the addition: a library of exactly this version already contains
    // it.
    const char* Version;
};
const Addition kAdditions[] = {
    {"saved_locations", "", "6.0.1.1"},
    {"ext_tools", "", "6.0.1.1"},
    {"device_settings", "auto_rotate", "6.0.4.0"},
    {"device_settings", "use_filedates", "6.0.4.0"},
    {"device_settings", "remove_after_import", "6.0.4.0"},
    {"picture_dirs", "save_orig", "6.0.6.0"},
    {"device_settings", "twain_dpi", "6.0.6.1"},
    {"device_settings", "twain_multi_page_transfers", "6.0.6.1"},
    {"device_settings", "twain_alternate_mode", "6.0.6.1"},
    {"picture_dirs", "ignore_hidden_folders", "6.9.9.9"},
    {"metadata_search", "", "7.0.0.1"},
    {"filter_criteria", "name", "7.0.0.1"},
    {"filter_criteria", "operation_group", "7.0.0.1"},
    {"pictures", "exif_save_dt", "7.0.0.1"},
    {"pictures", "metadata", "7.0.0.2"},
    {"pictures", "image_crc", "7.0.3.2"},
};

// Columns the first releases typed STRING.
const QStringList kStringColumns = {"albums.sort_order",
                                    "shop_carts.picture_id",
                                    "shop_addresses.first_name",
                                    "shop_addresses.last_name",
                                    "shop_addresses.company",
                                    "shop_addresses.addr1",
                                    "shop_addresses.addr2",
                                    "shop_addresses.city",
                                    "shop_addresses.state",
                                    "shop_addresses.zip",
                                    "shop_addresses.country",
                                    "shop_addresses.email",
                                    "shop_addresses.phone",
                                    "shop_products.product_type",
                                    "shop_products.descr",
                                    "shop_products.long_descr",
                                    "filters.filter_id",
                                    "filters.filter_name",
                                    "filters.descr",
                                    "filter_criteria.filter_id",
                                    "filter_criteria.operands",
                                    "filter_criteria.name",
                                    "print_layouts.layout_id",
                                    "print_layouts.layout_name",
                                    "print_layouts.picture_info"};

bool Below(const QString& version, const char* threshold) {
    return CompareVersionStrings(version, QLatin1String(threshold), 4) < 0;
}

// An empty column asks about the whole table. A column of a table that is itself missing is still
// reported as present, because just the table has a row in the list, so callers must ask about the
// table first.
bool PresentIn(const QString& version, const QString& table, const QString& column) {
    for (const Addition& addition : kAdditions) {
        if (table == addition.Table && column == addition.Column && Below(version, addition.Version)) {
            // Libraries of "4.0" had the tables the 6.0.1.1 step makes for the others.
            return version == "4.0" && QLatin1String(addition.Version) == QLatin1String("6.0.1.1");
        }
    }
    // Not listed as an addition, so it is taken to exist in every version built here.
    return true;
}

struct Column {
    QString Name;
    QString Type;
};

// Returns an SQL literal, quotes included, that CreateTable pastes into its insert. The fixed
// values for ext_tools and settings are chosen to collide with rows of the legacy settings file,
// so that the merge has duplicates to settle.
QString SampleValue(const QString& table, const Column& column) {
    if (table == "ext_tools" && column.Name == "hostname") {
        return QuotedString(ComputerName);
    }
    if (table == "ext_tools" && column.Name == "pgm") {
        return "'/usr/bin/gimp'";
    }
    if (table == "settings") {
        // 'Shared' is also in the legacy file with another value; '0value' is the one that must
        // survive.
        return column.Name == "setting_name" ? "'Shared'" : column.Name == "value" ? "'0value'" : "NULL";
    }
    const QString affinity = Affinity(column.Type);
    if (affinity == "INTEGER") {
        return "7";
    }
    if (affinity == "REAL") {
        return "1.5";
    }
    if (affinity == "BLOB") {
        return "X'0102'";
    }
    // Leading zeros: the upgrade must not change how a stored text reads.
    return "'0" + column.Name + "'";
}

// A library of an older version, made by SQL as that release left it, with a row in every
// table (two pictures) and a legacy settings file beside it.
class OldLibrary {
public:
    // Works from the golden lists of the current schema and leaves out what the version lacks, so
    // a change of the current format reaches the old libraries as well unless kAdditions says
    // otherwise.
    OldLibrary(const QString& folder, const QString& version) : Folder(folder), Version(version) {
        QDir().mkpath(folder);
        auto db = OpenSqliteFile(IndexFile());
        db->StartTransaction();
        for (const QString& line : GoldenIndexTables()) {
            const QString table = line.left(line.indexOf('('));
            if (!PresentIn(version, table, "")) {
                continue;
            }
            std::vector<Column> columns;
            // Cuts a line such as "t(a TEXT, b BLOB)" into its columns: the table name and bracket
            // are skipped, the closing bracket is chopped off, and the rest is split into "a TEXT"
            // and "b BLOB".
            for (const QString& part : line.mid(table.size() + 1).chopped(1).split(", ")) {
                const QString name = part.section(' ', 0, 0);
                QString type = part.section(' ', 1);
                // The old type is used whatever the version, so each upgrade tested here has to
                // turn STRING into the present type without altering the stored text.
                if (kStringColumns.contains(table + "." + name)) {
                    type = "STRING";
                }
                if (PresentIn(version, table, name)) {
                    columns.push_back({name, type});
                }
            }
            CreateTable(*db, table, columns);
        }
        for (const QString& line : GoldenIndexIndexes()) {
            // The fourth word holds the table: "index i on t(a)" gives "t(a)" and then "t". An
            // index on a table the version lacks can't be created and is skipped.
            const QString table = line.section(' ', 3, 3).section('(', 0, 0);
            if (PresentIn(version, table, "")) {
                // The list marks a unique index by a trailing " unique", seven characters that are
                // cut off because SQL wants the word before "index".
                const QString sql =
                    line.endsWith(" unique") ? "create unique " + line.chopped(7) : "create " + line;
                db->ExecSQL(sql);
            }
        }
        // A table the older format had and the present one doesn't. The upgrade has to drop it, so
        // the row in it is not expected to survive.
        if (Below(version, "7.0.0.2")) {
            db->ExecSQL("create table picture_metadata (picture_id TEXT, data BLOB)");
            db->ExecSQL("insert into picture_metadata values ('{p}', X'00')");
        }
        // An update, since CreateTable has already put one row into db_info. The dates are
        // markers: schema_mod_dt must have grown past 40000 after the upgrade, while
        // last_cleanup_dt must still be 41000.
        db->ExecSQL(
            "update db_info set database_id = '{11111111-2222-3333-4444-555555555555}', schema_version = '" +
            version + "', schema_mod_dt = 40000, library_name = 'Old Lib', last_cleanup_dt = 41000");
        // Runs before the second picture is inserted, so the two rows end up with different dates,
        // 43000.25 and 43001.5. A step that copied one picture's date to both would be noticed.
        db->ExecSQL("update pictures set mod_dt = 43000.25");
        db->ExecSQL("insert into pictures (picture_id, mod_dt) values ('{second}', 43001.5)");
        db->Commit();
        // Taken before closing, as the yardstick for the backup the upgrade makes.
        Schema = SchemaOf(db.get());
        db->SetConnected(false);
        auto thumbs = OpenSqliteFile(Folder + "/Am_Thumbs.sq3");
        TAmDB::CreateThumbnailSchemaSqlite(thumbs.get());
    }

    QString IndexFile() const { return Folder + "/am_ndx.sq3"; }

    // Am_settings.sq3 of the older releases: settings and this computer's tools.
    void AddLegacySettings(const QString& name = "Am_settings.sq3") {
        // Remembered so that the tests can look for the file afterwards; it stays empty for a
        // library without legacy settings.
        LegacyFile = Folder + "/" + name;
        auto db = OpenSqliteFile(LegacyFile);
        db->StartTransaction();
        TAmDB::CreateSettingsSchemaSqlite(db.get());
        TAmDB::CreateExtToolsSchemaSqlite(db.get());
        // The three settings cover three outcomes: LegacyOnly must be merged into the index,
        // Shared must not replace the value already there, and Empty must be dropped.
        db->ExecSQL(
            "insert into settings (setting_name, subkey, value) values ('LegacyOnly', 'Sub', 'x-value')");
        db->ExecSQL("insert into settings (setting_name, value) values ('Shared', 'legacy value')");
        db->ExecSQL("insert into settings (setting_name, value) values ('Empty', '')");
        const QString host = QuotedString(ComputerName);
        // Names the same program as the index's own row but in capitals, so the merge must treat
        // it as a duplicate.
        db->ExecSQL(
            "insert into ext_tools (hostname, tool_id, seq, name, pgm, shortcut, auto_backup) values (" +
            host + ", '{t1}', 1, 'Gimp', '/USR/BIN/GIMP', 0, 1)");
        // New to the index, with values in the optional columns too, to show that the whole row is
        // carried over.
        db->ExecSQL("insert into ext_tools (hostname, tool_id, seq, name, pgm, parms, shortcut, auto_backup) "
                    "values (" +
                    host + ", '{t2}', 2, 'Viewer', '/usr/bin/eog', '-f', 3, 0)");
        // Belongs to another computer and must not be merged.
        db->ExecSQL("insert into ext_tools (hostname, tool_id, seq, name, pgm) values ('OTHERPC', '{t3}', 1, "
                    "'Other', '/usr/bin/other')");
        db->Commit();
    }

    QString Folder;
    QString Version;
    QString LegacyFile;
    QStringList Schema;

private:
    // Columns and sample values are listed in the same order, which keeps each value with its
    // column. The table gets one row, so no table of an old library is empty when the upgrade
    // runs.
    static void CreateTable(TCvDB& db, const QString& table, const std::vector<Column>& columns) {
        QStringList declarations;
        QStringList names;
        QStringList values;
        for (const Column& column : columns) {
            declarations << column.Name + " " + column.Type;
            names << column.Name;
            values << SampleValue(table, column);
        }
        db.ExecSQL("create table " + table + " (" + declarations.join(", ") + ")");
        db.ExecSQL("insert into " + table + " (" + names.join(", ") + ") values (" + values.join(", ") + ")");
    }
};

// Every table's rows as text, by table.
QMap<QString, QStringList> AllRows(TCvDB* db) {
    // Rows are kept in the order SQLite returns them and with all their columns, for comparing a
    // library with itself after a failed upgrade.
    QMap<QString, QStringList> rows;
    for (const QString& table : Rows(db, "select name from sqlite_master where type = 'table'")) {
        rows[table] = Rows(db, "select * from " + table);
    }
    return rows;
}

// The rows of a table limited to the columns it had before the upgrade, without the columns
// the upgrade rewrites on purpose.
QStringList RowsIn(TCvDB* db, const QString& table, const QStringList& columns) {
    // These are set by upgrade steps, for example image_crc to 0 and save_orig to 1, so the old
    // values can't be expected back.
    static const QStringList rewritten = {"parsed_dt", "rebuild_sw", "image_crc", "exif_save_dt",
                                          "save_orig"};
    QStringList kept;
    for (const QString& column : columns) {
        if (!rewritten.contains(column)) {
            kept << column;
        }
    }
    // Naming the columns keeps those added by the upgrade out of the text, so rows from before and
    // after can be compared as strings. At least one column must remain, or the select has no
    // list. Sorting removes differences in row order.
    QStringList rows = Rows(db, "select " + kept.join(", ") + " from " + table);
    rows.sort();
    return rows;
}

QStringList ColumnsOf(TCvDB* db, const QString& table) {
    QStringList columns;
    for (const QString& row : Rows(db, "pragma table_info(" + table + ")")) {
        columns << row.section('|', 1, 1);
    }
    return columns;
}

QString Digits(const QString& version) {
    return QString(version).remove('.');
}

class AmDBUpgradeFromVersion : public ::testing::TestWithParam<const char*> {
protected:
    TempFolder Temp;
};

TEST_P(AmDBUpgradeFromVersion, GivesTheNewSchemaAndKeepsEveryRow) {
    const QString version = GetParam();
    OldLibrary old(Temp.File("lib"), version);
    const bool merges = Below(version, "7.0.4.1");
    // A copy made on Windows may spell the legacy file in other letters.
    const QString legacyName = version == "6.0.6.0" ? "am_settings.sq3" : "Am_settings.sq3";
    old.AddLegacySettings(legacyName);

    std::map<QString, QStringList> columnsBefore;
    std::map<QString, QStringList> rowsBefore;
    {
        // The block ends this connection before TAmDB opens the same file for the upgrade.
        auto db = OpenSqliteFile(old.IndexFile());
        for (const QString& table : Rows(db.get(), "select name from sqlite_master where type = 'table'")) {
            columnsBefore[table] = ColumnsOf(db.get(), table);
            rowsBefore[table] = RowsIn(db.get(), table, columnsBefore[table]);
        }
    }

    TAmDB db(dbSQLite);
    db.ConnectToDatabases(old.Folder, false);
    EXPECT_EQ(db.PrevSchemaVersion, version);
    EXPECT_EQ(db.SchemaVersion, "7.0.4.3");

    TAmDB fresh(dbSQLite);
    fresh.ConnectToDatabases(Temp.File("new"), false);
    // An upgraded library must not be distinguishable by its schema from one made today, STRING
    // columns included.
    EXPECT_EQ(SchemaOf(db.NdxDb.get(), true), SchemaOf(fresh.NdxDb.get(), true));

    TCvDB* ndx = db.NdxDb.get();
    for (const auto& [table, columns] : columnsBefore) {
        // The search rows are deleted and seeded again, db_info is rewritten and picture_metadata
        // is dropped, so the general comparison doesn't fit them; they have checks of their own
        // below.
        if (table == "metadata_search" || table == "db_info" || table == "picture_metadata") {
            continue;
        }
        const QStringList after = RowsIn(ndx, table, columns);
        for (const QString& row : rowsBefore[table]) {
            // Looks for the old rows among the new ones instead of comparing the lists, because
            // settings and ext_tools may gain rows from the legacy file. For the other tables the
            // size check that follows rules out extra rows.
            EXPECT_TRUE(after.contains(row)) << table.toStdString() << ": " << row.toStdString();
        }
        if (table != "settings" && table != "ext_tools") {
            EXPECT_EQ(after.size(), rowsBefore[table].size()) << table.toStdString();
        }
    }
    EXPECT_EQ(Rows(ndx, "select database_id, schema_version, library_name from db_info"),
              QStringList({"{11111111-2222-3333-4444-555555555555}|7.0.4.3|Old Lib"}));
    EXPECT_EQ(
        Rows(ndx, "select count(*) from db_info where last_cleanup_dt = 41000 and schema_mod_dt > 40000"),
        QStringList({"1"}));
    EXPECT_EQ(Rows(ndx, "select count(*) from metadata_search"), QStringList({"332"}));
    // Marks both pictures to be parsed again, whichever version the upgrade started from.
    EXPECT_EQ(Rows(ndx, "select count(*) from pictures where parsed_dt = -1 and rebuild_sw = 1"),
              QStringList({"2"}));
    if (Below(version, "7.0.0.1")) {
        // Where the column is new, each picture must get its own mod_dt, 43000.25 for one and
        // 43001.5 for the other.
        EXPECT_EQ(Rows(ndx, "select count(*) from pictures where exif_save_dt = mod_dt"), QStringList({"2"}));
    }
    if (merges) {
        EXPECT_EQ(Rows(ndx, "select count(*) from pictures where image_crc = 0"), QStringList({"2"}));
    }
    if (Below(version, "6.0.6.0")) {
        EXPECT_EQ(Rows(ndx, "select save_orig from picture_dirs"), QStringList({"1"}));
    }
    EXPECT_FALSE(TAmDB::DoesTableExist(ndx, "picture_metadata"));

    // The backup holds the library as it was.
    const QString backup = old.Folder + "/NdxBackups/am_ndx_" + Digits(version) + ".sq3";
    // An assertion that ends the test, since the block after it reads the copy.
    ASSERT_TRUE(QFileInfo::exists(backup));
    {
        auto copy = OpenSqliteFile(backup);
        EXPECT_EQ(SchemaOf(copy.get()), old.Schema);
        EXPECT_EQ(Rows(copy.get(), "select schema_version from db_info"), QStringList({version}));
    }

    const QString retired = old.Folder + "/NdxBackups/am_settings_" + Digits(version) + ".sq3";
    if (merges) {
        // After the merge the legacy file is moved into the backup folder under a lower-case name
        // with the old version's digits, so the next open can't merge it again.
        EXPECT_FALSE(QFileInfo::exists(old.LegacyFile));
        EXPECT_TRUE(QFileInfo::exists(retired));
        EXPECT_EQ(Rows(ndx, "select subkey, value from settings where setting_name = 'LegacyOnly'"),
                  QStringList({"Sub|x-value"}));
        EXPECT_EQ(Rows(ndx, "select count(*) from settings where setting_name = 'Empty'"),
                  QStringList({"0"}));
        // The upper-case comparison catches both spellings of the program. One row means that the
        // legacy duplicate was left out.
        EXPECT_EQ(Rows(ndx, "select count(*) from ext_tools where upper(pgm) = '/USR/BIN/GIMP'"),
                  QStringList({"1"}));
        EXPECT_EQ(Rows(ndx, "select tool_id, name, parms, shortcut, auto_backup from ext_tools where pgm = "
                            "'/usr/bin/eog'"),
                  QStringList({"{t2}|Viewer|-f|3|0"}));
        EXPECT_EQ(Rows(ndx, "select count(*) from ext_tools where hostname = 'OTHERPC'"), QStringList({"0"}));
    } else {
        // These versions leave the legacy file where it is, neither merged nor moved.
        EXPECT_TRUE(QFileInfo::exists(old.LegacyFile));
        EXPECT_FALSE(QFileInfo::exists(retired));
    }
    // Holds on both paths: the index's value wins over 'legacy value' when merging, and is
    // untouched otherwise.
    EXPECT_EQ(Rows(ndx, "select value from settings where setting_name = 'Shared'"), QStringList({"0value"}));
}

INSTANTIATE_TEST_SUITE_P(NamedVersions, AmDBUpgradeFromVersion,
                         ::testing::Values("4.0", "6.0.0.0", "6.0.1.1", "6.0.4.0", "6.0.5.0", "6.0.6.0",
                                           "6.0.6.1", "6.9.9.9", "7.0.0.1", "7.0.0.2", "7.0.3.2", "7.0.4.1",
                                           "7.0.4.2"),
                         [](const auto& info) {
                             return "V" + QString(info.param).remove('.').toStdString();
                         });

class AmDBUpgradeTest : public ::testing::Test {
protected:
    TempFolder Temp;
};

TEST_F(AmDBUpgradeTest, FailureLeavesTheLibraryAsItWasAndTheLegacySettingsInPlace) {
    struct Case {
        const char* Version;
        // SQL run on the finished old library to make one upgrade step fail; %legacy% stands for
        // the path of its legacy settings file.
        const char* Breakage;
    };
    const Case cases[] = {
        // A column that is there already: the step can't run twice.
        {"6.0.5.0", "alter table picture_dirs add save_orig integer"},
        // A step after the settings merge fails.
        {"7.0.3.2", "create trigger stop before update of image_crc on pictures begin select raise(abort, "
                    "'refused'); end"},
        // The legacy settings can't be read.
        {"7.0.3.2", "attach '%legacy%' as legacy; drop table legacy.settings; detach legacy"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new folder for each case, lib1, lib2 and so on, so that no backup or file of the case
        // before is found.
        OldLibrary old(Temp.File("lib" + QString::number(++n)), c.Version);
        old.AddLegacySettings();
        QMap<QString, QStringList> before;
        {
            auto db = OpenSqliteFile(old.IndexFile());
            db->ExecSQL(QString(c.Breakage).replace("%legacy%", old.LegacyFile));
            // Taken after the breakage, which is part of the state the failed upgrade must
            // restore.
            before = AllRows(db.get());
        }
        const QStringList schemaBefore = [&] {
            auto db = OpenSqliteFile(old.IndexFile());
            return SchemaOf(db.get());
        }();

        // The second attempt starts with the backup of the first already in place. It must fail in
        // the same way and change nothing either, so a failed upgrade can be repeated.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TAmDB db(dbSQLite);
            const QString message = Message([&] { db.ConnectToDatabases(old.Folder, false); });
            EXPECT_TRUE(message.startsWith("AMDB.ConnectToDatabases: AMDB.UpgradeSchema: "))
                << c.Version << ": " << message.toStdString();
            // The object goes on reporting the version found on disk, and PrevSchemaVersion stays
            // empty because no upgrade was completed.
            EXPECT_EQ(db.SchemaVersion, c.Version);
            EXPECT_TRUE(db.PrevSchemaVersion.isEmpty());
            EXPECT_FALSE(db.Connected);
            // Closed first, so that the check below reads the file through a connection of its
            // own.
            db.CloseDatabases();

            auto check = OpenSqliteFile(old.IndexFile());
            EXPECT_EQ(SchemaOf(check.get()), schemaBefore) << c.Version;
            EXPECT_EQ(AllRows(check.get()), before) << c.Version;
            // The legacy file must be moved away after the index is committed, not before;
            // otherwise this failure would lose its settings.
            EXPECT_TRUE(QFileInfo::exists(old.LegacyFile)) << c.Version;
            EXPECT_TRUE(QFileInfo::exists(old.Folder + "/NdxBackups/am_ndx_" + Digits(c.Version) + ".sq3"));
        }
    }
}

TEST_F(AmDBUpgradeTest, LegacySettingsStayWhenTheSettingsHaveAFileOfTheirOwn) {
    OldLibrary old(Temp.File("lib"), "7.0.3.2");
    old.AddLegacySettings();
    TAmDB db(dbSQLite);
    // With a separate settings file the index is upgraded as usual, but the merge is skipped: the
    // legacy file stays and none of its rows appear in the index.
    db.SettingsDbName = "own_settings.sq3";
    db.ConnectToDatabases(old.Folder, false);
    EXPECT_EQ(db.PrevSchemaVersion, "7.0.3.2");
    EXPECT_TRUE(QFileInfo::exists(old.LegacyFile));
    EXPECT_EQ(Rows(db.NdxDb.get(), "select count(*) from settings where setting_name = 'LegacyOnly'"),
              QStringList({"0"}));
}

// A library of the current version that can't be written opens read-only; one that needs an
// upgrade is refused, even when it is a single step behind.
TEST_F(AmDBUpgradeTest, OldLibraryThatCannotBeWrittenIsNotOpened) {
    OldLibrary old(Temp.File("lib"), "7.0.4.2");
    TAmDB db(dbSQLite);
    db.AfterOpen = [](TCvDB& connection) { connection.ExecSQL("PRAGMA query_only = ON"); };
    const QString message = Message([&] { db.ConnectToDatabases(old.Folder, false); });
    EXPECT_EQ(message,
              "AMDB.ConnectToDatabases: AMDB.UpgradeSchema: The library has schema version 7.0.4.2 and "
              "must be upgraded to 7.0.4.3, but it can't be written");
    // The write check comes before the backup, so a refused library gets no new folder.
    EXPECT_FALSE(QFileInfo::exists(old.Folder + "/NdxBackups"));
}

TEST_F(AmDBUpgradeTest, SqlServerLibraryGetsTheServerDialectAndRollsBackOnFailure) {
    TAmDB db(dbADO, "srv", "lib", "", "");
    RecordingOdbcConnection* server = ConnectRecorder(*db.NdxDb);
    // UpgradeSchema is called directly, without ConnectToDatabases, so the version it starts from
    // has to be set by hand.
    db.SchemaVersion = "7.0.0.0";
    db.UpgradeSchema();
    QStringList statements = server->Statements;
    const QStringList seeded = statements.filter("insert into metadata_search(");
    EXPECT_EQ(seeded.size(), 332);
    // The 332 seed rows have been counted and would bury the order of the other statements.
    statements.removeIf([](const QString& s) { return s.startsWith("insert into metadata_search("); });
    ASSERT_GE(statements.size(), 3);
    // The identity row comes last before the commit, so a new version number is never stored
    // without the steps it stands for. Its text is checked by its beginning and then taken out of
    // the list.
    EXPECT_TRUE(statements[statements.size() - 2].startsWith("insert into db_info "));
    statements.remove(statements.size() - 2);
    // The order is part of the check: columns are added before they are filled, and everything
    // lies between begin and commit. Both sysobjects queries find nothing here, so metadata_search
    // is created and no drop of picture_metadata follows.
    EXPECT_EQ(
        statements,
        QStringList({
            "<begin>",
            "select * from sysobjects where type = 'U' and name = 'metadata_search'",
            "create table metadata_search (metadata_type nvarchar(50), name nvarchar(255), search_type "
            "nvarchar(50), tag_sw int NULL)",
            "create index metadatapkey on metadata_search (name)",
            "alter table filter_criteria add name nvarchar(120) NULL",
            "alter table filter_criteria add operation_group int NULL",
            "alter table pictures add exif_save_dt datetime NULL",
            "update pictures set exif_save_dt = (select mod_dt from pictures as p2 where pictures.picture_id "
            "= p2.picture_id)",
            "select * from sysobjects where type = 'U' and name = 'picture_metadata'",
            "alter table pictures add metadata image",
            "update pictures set parsed_dt = -1, rebuild_sw = 1",
            "alter table pictures add image_crc int NULL",
            "update pictures set image_crc = 0",
            "update pictures set parsed_dt = -1, rebuild_sw = 1",
            "delete from metadata_search",
            "delete from db_info",
            "<commit>",
        }));
    EXPECT_EQ(db.PrevSchemaVersion, "7.0.0.0");

    TAmDB failing(dbADO, "srv", "lib", "", "");
    RecordingOdbcConnection* refusing = ConnectRecorder(*failing.NdxDb);
    // Refuses one statement in the middle of the upgrade and answers the rest with an empty
    // result, so some steps have already been sent when the error comes.
    refusing->Reply = [](const QString& sql) -> OdbcExecResult {
        if (sql.startsWith("alter table pictures add metadata")) {
            throw ECvPlainError("Column names in each table must be unique.");
        }
        return {};
    };
    failing.SchemaVersion = "7.0.0.0";
    EXPECT_FALSE(Message([&] { failing.UpgradeSchema(); }).isEmpty());
    // Nothing may follow the rollback, and no identity row may have been sent before it. The
    // version in memory then still matches the library on the server.
    EXPECT_EQ(refusing->Statements.last(), "<rollback>");
    EXPECT_TRUE(refusing->Statements.filter("insert into db_info").isEmpty());
    EXPECT_EQ(failing.SchemaVersion, "7.0.0.0");
    EXPECT_TRUE(failing.PrevSchemaVersion.isEmpty());
}

} // namespace
