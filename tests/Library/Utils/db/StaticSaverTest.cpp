/*
 * Checks the settings store, which keeps name and value pairs in a list in memory and writes
 * changes through to a settings table. Values are loaded in one go, then read and saved under the
 * current sub key and database id, which together with the name form the key. The same calls run
 * against a real SQLite file, a recorder that stands in for SQL Server, and the registry, which
 * replaces the list as the source while that mode is on. Statement traces show how many statements
 * a save costs and how each dialect writes an absent value.
 */
#include "Library/Utils/db/StaticSaver.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/system/LibRegistry.h"

#include <gtest/gtest.h>

using dbtest::StatementTrace;
using dbtest::TempFolder;

namespace {
const TGUID kLibrary = ParseGuid("{11111111-2222-3333-4444-555555555555}");
const TGUID kOtherLibrary = ParseGuid("{99999999-2222-3333-4444-555555555555}");

// Saver starts empty and knows nothing of the table until a test calls LoadAllFromDb, so rows have
// to be added before that call.
class StaticSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetFilename(Folder.File("am_ndx.sq3"));
        Db.SetConnected(true);
        dbtest::CreateSettingsTables(Db);
    }
    // Writes straight to the table, past Saver and its list.
    void AddRow(const QString& name, const QString& value, const QString& subkey = "",
                const QString& dbId = "") {
        AddOrUpdateSetting(&Db, subkey, ParseGuid(dbId), value, name);
    }
    // Reads the table and not the list, so it shows what was really written. An absent row also
    // comes back as empty text; RowCount tells the two apart.
    QString Stored(const QString& name, const QString& subkey = "") {
        return GetStrValFromSQL(&Db, "select value from settings where setting_name = " + QuotedString(name) +
                                         " and subkey = " + QuotedString(subkey));
    }
    int RowCount() { return GetStrValFromSQL(&Db, "select count(*) from settings").toInt(); }

    TempFolder Folder;
    TCvDB Db{dbSQLite};
    TStaticSaver Saver;
};
} // namespace

TEST_F(StaticSaverTest, LoadsConvertStoredTexts) {
    AddRow("Width", "640");
    AddRow("Junk", "12abc");
    AddRow("Padded", " 42 ");
    AddRow("Empty", "");
    AddRow("Yes", "yes");
    AddRow("LowerTrue", "true");
    AddRow("Guid", "{11111111-2222-3333-4444-555555555555}");
    AddRow("BadGuid", "not-a-guid");
    Saver.LoadAllFromDb(&Db);
    EXPECT_EQ(Saver.GetCount(), 8);
    EXPECT_EQ(Saver.LoadInteger("Width", 1), 640);
    EXPECT_EQ(Saver.LoadInteger("WIDTH", 1), 640); // names compare without case
    EXPECT_EQ(Saver.LoadInteger("Junk", 7), 0);    // not a number: 0, not the default
    EXPECT_EQ(Saver.LoadInteger("Padded", 7), 42);
    EXPECT_EQ(Saver.LoadInteger("Empty", 7), 7);
    EXPECT_EQ(Saver.LoadString("Empty", "default"), ""); // stored, even empty
    // Any stored text other than true counts as False, even when the default is True. Empty text
    // is the exception and yields the default.
    EXPECT_FALSE(Saver.LoadBoolean("Yes", true));
    EXPECT_TRUE(Saver.LoadBoolean("LowerTrue", false));
    EXPECT_TRUE(Saver.LoadBoolean("Empty", true));
    EXPECT_EQ(Saver.LoadGuid("Guid"), kLibrary);
    EXPECT_EQ(Saver.LoadGuid("BadGuid"), NullGuid);
    EXPECT_EQ(Saver.LoadGuid("Empty"), NullGuid);
    EXPECT_EQ(Saver.LoadGuid("Missing"), NullGuid);
}

TEST_F(StaticSaverTest, SavesWriteOnlyRealChanges) {
    AddRow("Flag", "True");
    AddRow("Title", "Holiday");
    Saver.LoadAllFromDb(&Db);
    struct Case {
        const char* name;
        std::function<void()> action;
        int statements; // SQL statements sent
        QString stored;
    };
    // The cases run in order and build on each other. Loading Count puts the default 5 into the
    // list, so saving 5 is no change and no row appears. Folder costs two statements at first, an
    // update that finds no row and then the insert, and one update afterwards. Without a
    // connection only the list changes.
    const std::vector<Case> cases = {
        {"missing integer: default loaded, nothing written",
         [&] { EXPECT_EQ(Saver.LoadInteger("Count", 5), 5); }, 0, ""},
        {"saving that default afterwards", [&] { Saver.SaveInteger(&Db, "Count", 5); }, 0, ""},
        {"true in lower case over True", [&] { Saver.SaveString(&Db, "Flag", "true"); }, 0, "True"},
        {"False over True", [&] { Saver.SaveBoolean(&Db, "Flag", false); }, 1, "False"},
        {"new setting inserts", [&] { Saver.SaveString(&Db, "Folder", "A"); }, 2, "A"},
        {"changed setting updates", [&] { Saver.SaveString(&Db, "Folder", "B"); }, 1, "B"},
        {"text differing only in case", [&] { Saver.SaveString(&Db, "Title", "HOLIDAY"); }, 0, "Holiday"},
        {"empty text for an absent setting", [&] { Saver.SaveString(&Db, "Nothing", ""); }, 0, ""},
        {"save without connection", [&] { Saver.SaveString(nullptr, "Title", "Memory only"); }, 0, "Holiday"},
    };
    for (const Case& c : cases) {
        // A new trace for each case, so that the count holds only that case's statements.
        StatementTrace trace(Db.SQDB->Handle);
        c.action();
        EXPECT_EQ(trace.Statements.size(), c.statements)
            << c.name << ": " << trace.Statements.join(" | ").toStdString();
    }
    EXPECT_EQ(Saver.LoadString("Folder", ""), "B");
    EXPECT_EQ(Stored("Folder"), "B");
    EXPECT_EQ(Stored("Flag"), "False");
    EXPECT_EQ(Stored("Count"), "");
    // The list and the table now differ: the save without a connection left Holiday in the table.
    EXPECT_EQ(Saver.LoadString("Title", ""), "Memory only");
    // Flag, Title and Folder. Neither the loaded default nor the empty text for an absent setting
    // made a row.
    EXPECT_EQ(RowCount(), 3);
}

TEST_F(StaticSaverTest, PathsCompareWithLetterCase) {
    Saver.LoadAllFromDb(&Db);
    Saver.SavePath(&Db, "LastFolder", "/data/Photos");
    // SaveString would take this for the same value and skip it, as it ignores case. SavePath has
    // to write it, because on a case-sensitive file system these are two folders.
    Saver.SavePath(&Db, "LastFolder", "/data/photos");
    EXPECT_EQ(Stored("LastFolder"), "/data/photos");
    EXPECT_EQ(Saver.LoadString("LastFolder", ""), "/data/photos");
}

TEST_F(StaticSaverTest, SubKeysKeepTheirOwnValues) {
    Saver.LoadAllFromDb(&Db);
    Saver.StartSubKey("Tool1");
    Saver.SaveString(&Db, "Name", "Gimp");
    Saver.FinishSubKey();
    Saver.StartSubKey("Tool2");
    Saver.SaveString(&Db, "Name", "Darktable");
    EXPECT_EQ(Saver.LoadString("Name", ""), "Darktable");
    Saver.FinishSubKey();
    EXPECT_EQ(Stored("Name", "Tool1"), "Gimp");
    EXPECT_EQ(Stored("Name", "Tool2"), "Darktable");
    // Outside a sub key the name is looked up with an empty one, so neither tool's value is found
    // and the default comes back.
    EXPECT_EQ(Saver.LoadString("Name", "none"), "none");

    TStaticSaver reloaded;
    reloaded.LoadAllFromDb(&Db);
    // Sub keys, like names, are matched without regard to case after a reload.
    reloaded.StartSubKey("TOOL1");
    EXPECT_EQ(reloaded.LoadString("name", ""), "Gimp");
}

TEST_F(StaticSaverTest, UpdateNamesTheSubKeyOnlyWhenOneIsCurrent) {
    TCvDB ado(dbADO);
    auto* server = dbtest::ConnectRecorder(ado);
    // The recorder reports no changed row for the update, so each call goes on to the insert. An
    // empty sub key or a null id drops its condition from the update, and the insert stores it as
    // NULL on SQL Server and as empty text on SQLite.
    AddOrUpdateSetting(&ado, "Tool1", NullGuid, "x", "Name");
    AddOrUpdateSetting(&ado, "", kLibrary, "y", "Name");
    EXPECT_EQ(
        server->Statements,
        QStringList({"update settings set value = N'x' where setting_name = N'Name' and subkey = N'Tool1'",
                     "insert into settings (setting_name, subkey, database_id, value) values "
                     "(N'Name',N'Tool1',NULL,N'x')",
                     "update settings set value = N'y' where setting_name = N'Name' and database_id = "
                     "N'{11111111-2222-3333-4444-555555555555}'",
                     "insert into settings (setting_name, subkey, database_id, value) values "
                     "(N'Name',NULL,N'{11111111-2222-3333-4444-555555555555}',N'y')"}));

    StatementTrace trace(Db.SQDB->Handle);
    AddOrUpdateSetting(&Db, "", NullGuid, "z", "Name");
    EXPECT_EQ(trace.Statements.first(), "update settings set value = 'z' where setting_name = 'Name'");
    EXPECT_EQ(trace.Statements.last(),
              "insert into settings (setting_name, subkey, database_id, value) values ('Name','','','z')");
}

TEST_F(StaticSaverTest, DatabaseIdSelectsItsOwnAndGlobalSettings) {
    AddRow("Size", "1");
    AddRow("Size", "2", "", "{11111111-2222-3333-4444-555555555555}");
    AddRow("Size", "3", "", "{99999999-2222-3333-4444-555555555555}");
    AddRow("Theme", "dark");
    // The id has to be set before loading, because it goes into the select. Of the four rows the
    // one of the other library stays out, which leaves three.
    Saver.DatabaseId = kLibrary;
    StatementTrace trace(Db.SQDB->Handle);
    Saver.LoadAllFromDb(&Db);
    EXPECT_EQ(trace.Statements,
              QStringList({"select * from settings where (database_id = '') or (database_id = "
                           "'{11111111-2222-3333-4444-555555555555}')"}));
    EXPECT_EQ(Saver.GetCount(), 3);
    // The id is part of the key, so both Size values are in the list side by side and the current
    // id picks 2 here and 1 further down.
    EXPECT_EQ(Saver.LoadInteger("Size", 0), 2);
    EXPECT_EQ(Saver.LocateValueInList("Size", "", kOtherLibrary), nullptr);
    EXPECT_EQ(Saver.LoadString("Theme", ""), ""); // a global value sits under the null id
    Saver.DatabaseId = NullGuid;
    EXPECT_EQ(Saver.LoadInteger("Size", 0), 1);
    EXPECT_EQ(Saver.LoadString("Theme", ""), "dark");
    // The key holds the name in upper case, which is how lookups ignore case.
    EXPECT_EQ(Saver.GetKey(0), StaticSettingKey(NullGuid, "", "SIZE"));
}

TEST(StaticSaverOnADO, GlobalSettingsStoredAsNullStillLoad) {
    TCvDB ado(dbADO);
    auto* server = dbtest::ConnectRecorder(ado);
    // Only selects get rows; other statements receive an empty result. The empty braces in the
    // rows are NULL columns.
    server->Reply = [](const QString& sql) {
        OdbcExecResult result;
        if (sql.startsWith("select")) {
            OdbcResultSet set;
            for (const char* column :
                 {"hostname", "login_id", "database_id", "setting_name", "subkey", "value"}) {
                set.Columns.push_back({column, -9});
            }
            set.Rows.push_back({{}, {}, {}, QString("Theme"), {}, QString("dark")});
            set.Rows.push_back({{},
                                {},
                                QString("{11111111-2222-3333-4444-555555555555}"),
                                QString("Size"),
                                {},
                                QString("2")});
            result.Sets.push_back(set);
        }
        return result;
    };
    TStaticSaver saver;
    saver.DatabaseId = kLibrary;
    saver.LoadAllFromDb(&ado);
    // SQL Server rows without an id hold NULL, which never equals '', so the select needs the
    // extra test for null or Theme would not be loaded.
    EXPECT_EQ(server->Statements,
              QStringList({"select * from settings where (database_id = '') or (database_id is null) or "
                           "(database_id = '{11111111-2222-3333-4444-555555555555}')"}));
    EXPECT_EQ(saver.LoadInteger("Size", 0), 2);
    saver.DatabaseId = NullGuid;
    EXPECT_EQ(saver.LoadString("Theme", ""), "dark");
}

TEST(StaticSaverOnADO, TextLongerThanItsColumnIsLoggedByColumn) {
    TCvDB ado(dbADO);
    dbtest::ConnectRecorder(ado);
    QStringList log;
    ado.OnLog = [&](const QString& line) { log << line; };
    TStaticSaver saver;
    saver.SaveString(&ado, "Filter", QString(150, 'x'));
    saver.SaveString(&ado, "Short", "fits");
    // Only the text of 150 characters passes the column size of 100; the short one adds no line.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("column settings.value (size 100)")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("150 characters"));
}

TEST_F(StaticSaverTest, SecretValuesNeverReachLogsOrErrors) {
    Db.SetDebugLevel(3);
    QStringList log;
    Db.OnLog = [&](const QString& line) { log << line; };
    Saver.SaveString(&Db, "DatabasePassword", "5A0F3C");
    Saver.SaveString(&Db, "Caption", "visible");
    // Two saves of new settings, each an update and an insert. The first two lines belong to the
    // password and the last two to the caption.
    ASSERT_EQ(log.size(), 4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(log[i].contains("5A0F3C")) << log[i].toStdString();
        EXPECT_TRUE(log[i].contains("'***'"));
    }
    EXPECT_TRUE(log[2].contains("'visible'"));
    // Masking applies to the logged text alone; the table receives the real value.
    EXPECT_EQ(Stored("DatabasePassword"), "5A0F3C");

    // Names can be added to the secret ones at run time and are matched without regard to case.
    RegisterSecretSettingName("MailLogin");
    EXPECT_TRUE(IsSecretSettingName("maillogin"));
    EXPECT_TRUE(IsSecretSettingName("OnlineSecurityCode"));
    EXPECT_FALSE(IsSecretSettingName("Caption"));
    // Without the table the next save must fail, and its error passes through every layer named
    // below. None of them may quote the value.
    Db.ExecSQL("drop table settings");
    try {
        Saver.SaveString(&Db, "MailLogin", "C0FFEE");
        FAIL() << "no error";
    } catch (const ECvException& e) {
        EXPECT_FALSE(e.Message().contains("C0FFEE")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith("StaticSaver.SaveString: StaticSaver.UpdateOrInsertValue: "
                                           "AddOrUpdateSetting: CvDB.ExecSQL: "));
    }
}

TEST(StaticSaverRegistry, TakesOverSettingsKeptInTheRegistry) {
    const QString key = "Software\\Corvane\\Ambrelis Pro\\Preferences";
    WriteRegistryString(HKEY_CURRENT_USER, key, "Title", "From registry");
    WriteRegistryInteger(HKEY_CURRENT_USER, key, "Width", 800);
    WriteRegistryString(HKEY_CURRENT_USER, key + "\\Tool1", "Name", "Gimp");
    WriteRegistryString(HKEY_CURRENT_USER, key, "WrongType", "text");

    TStaticSaver saver;
    // The same name gets a different value in the list, so the checks below can tell which source
    // answered.
    saver.UpdateValueInList("Title", "", "From list", NullGuid);
    saver.StartLoadFromRegistry(HKEY_CURRENT_USER, key);
    EXPECT_TRUE(saver.FromRegistry);
    EXPECT_EQ(saver.RegistryPath, "\\" + key);
    EXPECT_EQ(saver.LoadString("Title", ""), "From registry");
    EXPECT_EQ(saver.LoadInteger("Width", 0), 800);
    EXPECT_EQ(saver.LoadString("Missing", "default"), "default");
    // A registry value of the wrong type raises an error, unlike text from the table, which would
    // read as 0.
    EXPECT_THROW(saver.LoadInteger("WrongType", 0), ECvException);
    saver.StartSubKey("Tool1");
    EXPECT_EQ(saver.LoadString("Name", ""), "Gimp");
    saver.StartSubKey("NoSuchTool"); // stays on the key open before
    EXPECT_EQ(saver.LoadString("Name", ""), "Gimp");
    // One call leads back to the top key although StartSubKey ran twice, so sub keys do not nest
    // here.
    saver.FinishSubKey();
    EXPECT_EQ(saver.LoadString("Name", "none"), "none");
    EXPECT_EQ(saver.GetCount(), 1); // the registry mode leaves the list alone
    saver.FinishLoad();
    // Ending the registry mode makes the list the source again, with its value untouched.
    EXPECT_EQ(saver.LoadString("Title", ""), "From list");

    TStaticSaver missing;
    missing.StartLoadFromRegistry(HKEY_CURRENT_USER, "Software\\Corvane\\No Such Key");
    // When the key cannot be opened, the mode stays off and loads go on using the list and the
    // defaults.
    EXPECT_FALSE(missing.FromRegistry);
    EXPECT_EQ(missing.LoadString("Title", "from list"), "from list");
}
