/*
 * Covers the picture settings from their defaults to storage: the query flags and date tests
 * worked out from the fields, the reading of number lists, copying, and the round trip through a
 * database. The plain tests work on an object alone. The fixture's tests use a temporary SQLite
 * database, and loading passes through a TStaticSaver that is filled from the database before the
 * settings read from it.
 */
#include "Library/Utils/pict/PicSettings.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/db/StaticSaver.h"

#include <gtest/gtest.h>

using dbtest::TempFolder;

namespace {

class PicSettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The file name has to be known before connecting, and the tables are created over the
        // open connection.
        Db.SetFilename(Folder.File("am_ndx.sq3"));
        Db.SetConnected(true);
        dbtest::CreateSettingsTables(Db);
    }
    void Store(const QString& name, const QString& value) {
        AddOrUpdateSetting(&Db, "", NullGuid, value, name);
    }
    QString Stored(const QString& name) {
        return GetStrValFromSQL(&Db, "select value from settings where setting_name = " + QuotedString(name));
    }
    // Fills a new saver on each call, so the result comes from the rows now in the database and
    // not from values held by a saver used earlier.
    TPicSettings Loaded() {
        TStaticSaver saver;
        saver.LoadAllFromDb(&Db);
        TPicSettings settings;
        settings.LoadFromRegistry(saver);
        return settings;
    }

    // Members are destroyed in reverse order, so declaring Folder before Db lets the database
    // object go while its folder still exists.
    TempFolder Folder;
    TCvDB Db{dbSQLite};
};

} // namespace

TEST(PicSettings, NewObjectHasTheDocumentedDefaults) {
    const TPicSettings s;
    EXPECT_FALSE(s.WICEnabled);
    EXPECT_EQ(s.WICExtensions, "crw,cr2,nef,nrf,dng");
    EXPECT_TRUE(s.CanonUsingJpeg);
    EXPECT_TRUE(s.psImportMethod3);
    EXPECT_FALSE(s.psImportAlbums);
    EXPECT_EQ(s.psIgnoreCaptionsVal,
              QStringList({"Olympus Digital Camera", "%[#Beginning of Shooting Data Section]"}));
    EXPECT_EQ(s.psImportDateFlds, TIntegerList({4, 8, 12, 5, 3, 9, 10}));
    EXPECT_EQ(s.psExportDateFlds, TIntegerList({4, 5, 3}));
    EXPECT_EQ(s.GetQueryFlags(),
              "&ae=y&eca=y&eco=y&eau=y&ed=y&eal=y&ek=y&er=y&ec=y&ux=y&ui=y&pd=y&pdo=y&pdd=y");
}

// The order of the list does not matter, but repeats do: 12 stands first and fourth, and its flag
// &ped=y still comes last, twice. Six entries yield five date flags, so an entry can also add
// nothing.
TEST(PicSettings, QueryFlagsFollowTheDateNumbersInRisingOrderOncePerEntry) {
    TPicSettings s;
    for (bool TPicSettings::*m :
         {&TPicSettings::psAutoUpdateMetadata, &TPicSettings::psExportCaptions,
          &TPicSettings::psExportComments, &TPicSettings::psExportAuthor, &TPicSettings::psExportDates,
          &TPicSettings::psExportAlbums, &TPicSettings::psExportKeywords, &TPicSettings::psExportRatings,
          &TPicSettings::psExportCopyright, &TPicSettings::UpdateXMP}) {
        s.*m = false;
    }
    s.psSetEXIFModifiedDate = true;
    s.psExportDateFlds = {12, 8, 0, 12, 2, 1};
    EXPECT_EQ(s.GetQueryFlags(), "&se=y&ui=y&pn=y&pi=y&pu=y&ped=y&ped=y");
}

TEST(PicSettings, DateFieldTestsReadTheExportList) {
    TPicSettings s;
    s.psExportDateFlds = {3, 8, 10};
    EXPECT_TRUE(s.UpdateExifDateTime());
    EXPECT_FALSE(s.UpdateExifDateTimeOriginal());
    EXPECT_FALSE(s.UpdateExifDateTimeDigitized());
    EXPECT_TRUE(s.UpdateIPTCDateCreated());
    EXPECT_FALSE(s.UpdateIPTCDigitalCreationDate());
    EXPECT_TRUE(s.UpdateIPTCReleaseDate());
}

// Items are split at commas and trimmed, and a bad item is dropped without ending the read:
// "-1,2,1.5," leaves only 2. 99999999999 is too large for a 32-bit int and is skipped, while the 7
// after it is kept.
TEST(PicSettings, ValueListsSkipItemsThatAreNotNonNegativeIntegers) {
    struct Case {
        QString text;
        TIntegerList expected;
    };
    const std::vector<Case> cases = {
        {"3,word,9", {3, 9}}, {"4, 5 ,3", {4, 5, 3}}, {"-1,2,1.5,", {2}}, {"", {}}, {"99999999999,7", {7}},
    };
    for (const Case& c : cases) {
        // The list starts with 42 so that a load which appended instead of replacing would show;
        // even an empty text has to clear it.
        TIntegerList list{42};
        LoadValList(list, c.text);
        EXPECT_EQ(list, c.expected) << c.text.toStdString();
    }
    EXPECT_EQ(ListValStr({4, 8, 12}), "4,8,12");
    EXPECT_EQ(ListValStr({}), "");
}

TEST(PicSettings, AssignCopiesEverySettingAndTheLists) {
    TPicSettings source;
    source.psExportDates = false;
    source.psImportRatings = false;
    source.psExportRatings = false;
    // These values differ from the defaults of a new object, so finding them in the copy proves
    // that Assign carried them over.
    source.WICExtensions = "nef";
    source.psIgnoreCaptionsVal = {"one"};
    source.psExportDateFlds = {12};
    TPicSettings copy;
    copy.Assign(source);
    EXPECT_EQ(copy.psExportDates, source.psExportDates);
    EXPECT_EQ(copy.psImportRatings, source.psImportRatings);
    EXPECT_EQ(copy.psExportRatings, source.psExportRatings);
    EXPECT_EQ(copy.WICExtensions, "nef");
    EXPECT_EQ(copy.psIgnoreCaptionsVal, QStringList({"one"}));
    EXPECT_EQ(copy.psExportDateFlds, TIntegerList({12}));
    EXPECT_EQ(copy.psImportDateFlds, source.psImportDateFlds);
}

// WICEnabled is false in a new object but true after loading a store with no row for it, so the
// expected object is adjusted before comparing.
TEST_F(PicSettingsStore, EmptyStoreTurnsWicOnAndKeepsTheOtherDefaults) {
    const TPicSettings loaded = Loaded();
    TPicSettings expected;
    expected.WICEnabled = true;
    EXPECT_TRUE(loaded.WICEnabled);
    EXPECT_EQ(loaded.GetQueryFlags(), expected.GetQueryFlags());
    EXPECT_EQ(loaded.psImportDateFlds, expected.psImportDateFlds);
    EXPECT_EQ(loaded.psIgnoreCaptionsVal, expected.psIgnoreCaptionsVal);
    EXPECT_TRUE(loaded.psImportMethod3);
}

TEST_F(PicSettingsStore, SavedSettingsLoadBackUnchanged) {
    TPicSettings saved;
    saved.psImportMethod3 = false;
    saved.NikonUseDLLs = true;
    saved.psExportAlbums = false;
    saved.psIgnoreCaptionsVal = {"SONY DSC", "Camera caption"};
    saved.psImportDateFlds = {12, 3};
    {
        TStaticSaver saver;
        saver.LoadAllFromDb(&Db);
        saved.SaveToRegistry(&Db, saver);
    }
    // The stored form depends on the setting: psImportMethod3 is written as a number,
    // psExportAlbums as the word False, date lists as comma-joined numbers in their own order, and
    // captions as lines joined by CR LF.
    EXPECT_EQ(Stored("psImportMethod3"), "0");
    EXPECT_EQ(Stored("psExportAlbums"), "False");
    EXPECT_EQ(Stored("psImportDateFlds"), "12,3");
    EXPECT_EQ(Stored("psIgnoreCaptionsVal"), "SONY DSC\r\nCamera caption");

    const TPicSettings loaded = Loaded();
    EXPECT_FALSE(loaded.psImportMethod3);
    EXPECT_TRUE(loaded.NikonUseDLLs);
    EXPECT_FALSE(loaded.WICEnabled); // stored false wins over the load default
    EXPECT_EQ(loaded.GetQueryFlags(), saved.GetQueryFlags());
    EXPECT_EQ(loaded.psIgnoreCaptionsVal, saved.psIgnoreCaptionsVal);
    EXPECT_EQ(loaded.psImportDateFlds, saved.psImportDateFlds);
    EXPECT_EQ(loaded.psExportDateFlds, saved.psExportDateFlds);
}

// Captions may be separated by LF or CR LF, and the line end after B adds no empty caption. A
// nonzero integer such as 7 reads as true.
TEST_F(PicSettingsStore, StoredListsAndIntegersReadTolerantly) {
    Store("psImportDateFlds", "3,word,9");
    Store("psExportDateFlds", "");
    Store("psImportMethod3", "7");
    Store("psIgnoreCaptionsVal", "A\nB\r\n");
    const TPicSettings loaded = Loaded();
    EXPECT_EQ(loaded.psImportDateFlds, TIntegerList({3, 9}));
    EXPECT_EQ(loaded.psExportDateFlds, TIntegerList({4, 5, 3})); // an empty text keeps the list
    EXPECT_TRUE(loaded.psImportMethod3);
    EXPECT_EQ(loaded.psIgnoreCaptionsVal, QStringList({"A", "B"}));
}
