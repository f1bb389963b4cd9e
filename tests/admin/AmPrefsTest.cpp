/*
 * Checks how preferences are loaded from a settings table, corrected, and saved back, and how a
 * smaller set lives in the registry. The fixture opens a SQLite file in a temporary folder,
 * creates the table and fixes the memory size and library id that some values depend on. Tests
 * then add rows, load, change fields, save, and compare the rows that result. Loading comes before
 * saving because SaveIfWritable writes nothing until a load has taken place.
 */
#include "admin/AmPrefs.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDbUtils.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "Library/Utils/system/LibRegistry.h"
#include "common/TestSupport.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

namespace {
// One id is given to the preferences as their own library; the other marks rows that belong to a
// different library.
const TGUID kLibrary = ParseGuid("{11111111-2222-3333-4444-555555555555}");
const TGUID kOther = ParseGuid("{99999999-2222-3333-4444-555555555555}");

class AmPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetFilename(Dir.path() + "/am_ndx.sq3");
        Db.SetConnected(true);
        TAmDB::CreateSettingsSchemaSqlite(&Db);
        // A fixed size keeps the expected numbers the same on every machine. It feeds both the
        // default for ThumbnailMaxMB and the upper bound in MaxThumbnailMemory.
        Prefs.PhysicalMemoryMB = [] { return 2049; };
        Prefs.DatabaseId = kLibrary;
    }
    // With the defaults this makes a shared row, one that belongs to no library. The argument
    // order differs from AddOrUpdateSetting, which takes subkey and id first and the name last.
    void AddRow(const QString& name, const QString& value, const TGUID& id = NullGuid,
                const QString& subkey = "") {
        AddOrUpdateSetting(&Db, subkey, id, value, name);
    }
    // Rows as "name|subkey|database id=value".
    QSet<QString> Rows() {
        // A set ignores order, which the query doesn't fix. It also folds identical rows into one,
        // and RowCount inherits that.
        QSet<QString> rows;
        TCvQuery query(&Db);
        query.GetSQL() << "select setting_name, subkey, database_id, value from settings";
        query.Open();
        for (; !query.Eof(); query.Next()) {
            rows.insert(query.FieldByName("setting_name")->GetAsString() + "|" +
                        query.FieldByName("subkey")->GetAsString() + "|" +
                        query.FieldByName("database_id")->GetAsString() + "=" +
                        query.FieldByName("value")->GetAsString());
        }
        return rows;
    }
    int RowCount() { return Rows().size(); }

    // Declared first so that it is destroyed last, after Db, whose file lies inside this folder.
    QTemporaryDir Dir;
    TPictureModule Module;
    TCvDB Db{dbSQLite};
    TAmPrefs Prefs;
};
} // namespace

TEST_F(AmPrefsTest, EmptyTableLoadsDefaultsAndSaveWritesOnlyTheDerivedValues) {
    Prefs.LoadFromDb(&Db);
    EXPECT_TRUE(Prefs.ShowStatusBar);
    EXPECT_EQ(Prefs.ThumbSize, 180);
    EXPECT_EQ(Prefs.QuickFlds, 21);
    EXPECT_EQ(Prefs.CopyMoveMode, 3);
    EXPECT_EQ(Prefs.ThumbnailMaxMB, 512); // 2049 / 4 rounded
    EXPECT_EQ(Prefs.BurningLibrary, 1);
    EXPECT_EQ(Prefs.FSBackgroundColor, clBlack);
    EXPECT_EQ(Prefs.SSFont.Name, "Verdana");
    EXPECT_EQ(Prefs.SSFont.Color, clWhite);
    EXPECT_EQ(Prefs.ADFont.Color, clBlack);
    EXPECT_EQ(Prefs.ScnSaveGroupId, NullGuid);

    Prefs.Save(&Db, Prefs.Store());
    // The picture settings write their date-field lists themselves (their own rule).
    QSet<QString> rows = Rows();
    rows.removeIf([](const QString& row) {
        return row.startsWith("psImportDateFlds") || row.startsWith("psExportDateFlds");
    });
    // Comparing the whole set also catches extra rows: a preference still at its default must stay
    // out of the table, while the two worked out at load time are written.
    EXPECT_EQ(rows, (QSet<QString>{"ThumbnailMaxMB||=512", "BurningLibrary||=1"}));
}

TEST_F(AmPrefsTest, LoadRulesClampAndConvertStoredValues) {
    struct Case {
        const char* name;
        const char* stored;
        // Each field is widened to qint64 so that one table can compare bytes, flags, colours and
        // signed numbers.
        std::function<qint64(const TAmPrefs&)> field;
        qint64 expected;
    };
    // Values out of range go back to a default and not to the nearest bound: FixCompress accepts 5
    // to 95, so 4 and 96 both give 85. FSStartupSize takes -1 and 10 but turns 1 and 9 into 0.
    // ThumbnailMaxMB below 25 falls back to the 512 worked out from memory. Byte fields keep the
    // low byte, so 258, which is 256 + 2, loads as 2. The last row expects a system colour to be
    // resolved, leaving its high marker bit clear.
    const std::vector<Case> cases = {
        {"FixCompress", "4", [](auto& p) { return p.FixCompress; }, 85},
        {"FixCompress", "96", [](auto& p) { return p.FixCompress; }, 85},
        {"FixCompress", "5", [](auto& p) { return p.FixCompress; }, 5},
        {"FixCompress", "95", [](auto& p) { return p.FixCompress; }, 95},
        {"FSStartupSize", "9", [](auto& p) { return p.FSStartupSize; }, 0},
        {"FSStartupSize", "1", [](auto& p) { return p.FSStartupSize; }, 0},
        {"FSStartupSize", "10", [](auto& p) { return p.FSStartupSize; }, 10},
        {"FSStartupSize", "-1", [](auto& p) { return p.FSStartupSize; }, -1},
        {"ThumbnailMaxMB", "24", [](auto& p) { return p.ThumbnailMaxMB; }, 512},
        {"ThumbnailMaxMB", "25", [](auto& p) { return p.ThumbnailMaxMB; }, 25},
        {"BurningLibrary", "0", [](auto& p) { return p.BurningLibrary; }, 1},   // not supported here
        {"BurningLibrary", "257", [](auto& p) { return p.BurningLibrary; }, 1}, // low byte 1
        {"CopyMoveMode", "258", [](auto& p) { return p.CopyMoveMode; }, 2},     // low byte kept
        {"fixcompress", "60", [](auto& p) { return p.FixCompress; }, 60},       // names compare without case
        {"ScnSaveGroupId", "junk", [](auto& p) { return IsNullGuid(p.ScnSaveGroupId) ? 0 : 1; }, 0},
        {"SSFontBold", "TRUE", [](auto& p) { return p.SSFont.Bold; }, 1},
        {"ADFontColor", "255", [](auto& p) { return p.ADFont.Color; }, 255},
        {"FSBackgroundColor", "", [](auto& p) { return p.FSBackgroundColor; }, clBlack},
        {"FSBackgroundColor", "clRed", [](auto& p) { return p.FSBackgroundColor; }, 0xFF},
        {"FSBackgroundColor", "$00102030", [](auto& p) { return p.FSBackgroundColor; }, 0x102030},
        {"FSBackgroundColor", "clBtnFace", [](auto& p) { return p.FSBackgroundColor & 0x80000000u; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.stored);
        // One database serves all the cases, so the row of the case before has to go, or two rows
        // could name the same preference.
        Db.ExecSQL("delete from settings");
        AddRow(c.name, c.stored);
        Prefs.LoadFromDb(&Db);
        EXPECT_EQ(c.field(Prefs), c.expected);
    }
}

TEST_F(AmPrefsTest, LibraryKeysComeFromTheLibrarysOwnSection) {
    AddRow("ScnSaveDelay", "9", kOther);
    AddRow("ThumbSize", "120"); // a shared row of the same name is not the library's
    AddRow("ThumbSize", "240", kLibrary);
    Prefs.LoadFromDb(&Db);
    // The other library's 9 is passed over and the default of 5 stands, though no row of this
    // library names the delay.
    EXPECT_EQ(Prefs.ScnSaveDelay, 5);
    EXPECT_EQ(Prefs.ThumbSize, 240);

    Prefs.QuickFilter = "beach";
    Prefs.ScnSaveGroupId = kOther;
    // This call takes no database, so it relies on the one given to LoadFromDb above.
    Prefs.SaveIfWritable();
    const QSet<QString> rows = Rows();
    EXPECT_TRUE(rows.contains("QuickFilter||" + GuidToString(kLibrary) + "=beach"));
    EXPECT_TRUE(rows.contains("ScnSaveGroupId||" + GuidToString(kLibrary) + "=" + GuidToString(kOther)));
}

TEST_F(AmPrefsTest, SaveIntoACopyPutsLibraryKeysInTheSharedSection) {
    Prefs.LoadFromDb(&Db);
    Prefs.ThumbSize = 200;
    TCvDB copy{dbSQLite};
    copy.SetFilename(Dir.path() + "/copy.sq3");
    copy.SetConnected(true);
    TAmDB::CreateSettingsSchemaSqlite(&copy);
    // The copy gets a saver of its own, in place of the Prefs.Store() that goes with the loaded
    // library.
    TStaticSaver fresh;
    Prefs.Save(&copy, fresh);
    // An empty database_id marks the shared section. ThumbSize normally goes under the library's
    // id, as the test above shows, so finding it here means the section was switched for the copy.
    EXPECT_EQ(GetStrValFromSQL(&copy, "select value from settings where setting_name = 'ThumbSize' and "
                                      "database_id = ''"),
              "200");
    // The count covers the whole table, so a library key other than ThumbSize that kept its id
    // would be caught as well.
    EXPECT_EQ(GetStrValFromSQL(&copy, "select count(*) from settings where database_id <> ''"), "0");
}

TEST_F(AmPrefsTest, ASaveThatFailsPartWaySaysSoInTheLog) {
    // The log name is a global, so it is put back at the end for the tests that follow.
    const QString savedLog = LogFileName;
    LogFileName = Dir.path() + "/test.log";
    Prefs.LoadFromDb(&Db);
    Prefs.ThumbSize = 200;
    // Dropping the table after the load makes the write of the changed ThumbSize fail. Save is
    // expected to return normally, with the log line as the sign of trouble.
    Db.ExecSQL("drop table settings");
    Prefs.Save(&Db, Prefs.Store());
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(LogFileName))
                    .contains("AMPrefs.Save: not every preference was saved: "));
    LogFileName = savedLog;
}

TEST_F(AmPrefsTest, SaveIfWritableWritesNothingWhenItMayNot) {
    struct Case {
        const char* name;
        bool load;
        bool viewing;
        bool readOnly;
    };
    // Each case is blocked for one reason only: the first may write in both other respects but has
    // not been loaded, and the other two are loaded but refused by one callback each.
    for (const Case& c :
         {Case{"before any load", false, false, false}, Case{"viewing mode", true, true, false},
          Case{"read-only library", true, false, true}}) {
        SCOPED_TRACE(c.name);
        Db.ExecSQL("delete from settings");
        // A separate object per case, because a first load can't be undone and the first case
        // needs one that has had none.
        TAmPrefs prefs;
        prefs.PhysicalMemoryMB = [] { return 4096; };
        if (c.load) {
            prefs.LoadFromDb(&Db);
        }
        prefs.IsViewingMode = [&] { return c.viewing; };
        prefs.IsLibraryReadOnly = [&] { return c.readOnly; };
        // A changed preference gives the save something to write, so zero rows means it was held
        // back and not that there was nothing to do.
        prefs.ShowTree = false;
        prefs.SaveIfWritable();
        EXPECT_EQ(RowCount(), 0);
    }
}

TEST_F(AmPrefsTest, ModeFiveIsReadButNeverWritten) {
    AddRow("tWidth", "333", NullGuid, "Thumb5");
    Prefs.LoadFromDb(&Db);
    EXPECT_EQ(ThumbnailDisplays[5]->tWidth, 333);
    ThumbnailDisplays[5]->tWidth = 444;
    // Mode 0 is changed in the same save as a contrast: its 222 reaching the table shows that
    // displays were written, so the 333 kept for mode 5 is a deliberate skip.
    ThumbnailDisplays[0]->tWidth = 222;
    Prefs.Save(&Db, Prefs.Store());
    EXPECT_EQ(GetStrValFromSQL(
                  &Db, "select value from settings where subkey = 'Thumb5' and setting_name = 'tWidth'"),
              "333");
    EXPECT_EQ(GetStrValFromSQL(
                  &Db, "select value from settings where subkey = 'Thumb0' and setting_name = 'tWidth'"),
              "222");
}

TEST_F(AmPrefsTest, ChangesAreSavedButALetterCaseChangeOnlyForPaths) {
    AddRow("ProxyHost", "proxy.example");
    AddRow("ExportDestDir", "/home/u/Export");
    Prefs.LoadFromDb(&Db);
    // Both texts change in letter case alone. The host name counts as unchanged and keeps its old
    // row, while the path is written, since case can tell two folders apart on disk.
    Prefs.ProxyHost = "PROXY.example";
    Prefs.ExportDestDir = "/home/u/export";
    Prefs.FSBackgroundColor = 0x102030;
    Prefs.SSFont.Italic = true;
    Prefs.Save(&Db, Prefs.Store());
    const QSet<QString> rows = Rows();
    EXPECT_TRUE(rows.contains("ProxyHost||=proxy.example"));
    EXPECT_TRUE(rows.contains("ExportDestDir||=/home/u/export"));
    // A colour without a name is stored as a dollar sign and eight hexadecimal digits, and a flag
    // as "True" with a capital.
    EXPECT_TRUE(rows.contains("FSBackgroundColor||=$00102030"));
    EXPECT_TRUE(rows.contains("SSFontItalic||=True"));
}

TEST_F(AmPrefsTest, DerivedValues) {
    // The delay is held between 0 and 999 when it is read: -3 gives 0 and 1500 gives 999, while
    // SSDelay itself is left as set.
    for (auto [delay, expected] : {std::pair{-3, 0}, {0, 0}, {5, 5}, {1500, 999}}) {
        Prefs.SSDelay = delay;
        EXPECT_EQ(Prefs.GetSSDelay(), expected) << delay;
    }
    Prefs.ThumbnailMaxMB = 8;
    // The result is in bytes with a floor of 16 MB: 8 is raised to 16, and 16 * 1048576 is
    // 16777216.
    EXPECT_EQ(Prefs.MaxThumbnailMemory(), 16777216);
    Prefs.ThumbnailMaxMB = 100000;
    // The request is capped at the machine's memory. The LL suffix is needed because 2049 *
    // 1048576 is 2148532224, just past the largest 32-bit int.
    EXPECT_EQ(Prefs.MaxThumbnailMemory(), 2049LL * 1048576);
    for (quint8 burner : {0, 1, 2}) {
        Prefs.BurningLibrary = burner;
        // The extension is the same for each burner value tried, including 0 and 2.
        EXPECT_EQ(Prefs.GetBurnImageExt(), ".iso") << burner;
    }
    EXPECT_EQ(ColorToString(clBlack), "clBlack");
    EXPECT_EQ(StringToColor(ColorToString(0x123456)), 0x123456);
}

TEST(RegSettingsTest, LoadsDefaultsAndSavesOnlyWarnReadOnly) {
    QTemporaryDir dir;
    // The store is pointed at private files before the first Load, so the defaults checked next
    // can't be upset by settings already on the machine.
    RegistryStore::SetDefaultFiles(dir.path() + "/user.ini", dir.path() + "/machine.ini");
    TRegSettings settings;
    settings.Load();
    EXPECT_TRUE(settings.WarnReadOnly);
    EXPECT_FALSE(settings.Debug);
    // Lower-case "true" is accepted on reading, while Save writes "False" with a capital.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "Debug", "true");
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer", "host.example");
    settings.Load();
    EXPECT_TRUE(settings.Debug);
    EXPECT_EQ(settings.WebServer, "host.example");
    settings.WarnReadOnly = false;
    // WebServer is changed in memory just to show that Save leaves its stored value alone.
    settings.WebServer = "changed";
    settings.Save();
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WarnReadOnly"), "False");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "WebServer"), "host.example");
    RegistryStore::SetDefaultFiles({}, {});
}
