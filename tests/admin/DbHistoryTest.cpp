// The history of libraries and the list of imported former-version folders, in a private
// registry store.
#include "admin/DbHistory.h"

#include "AdminFixtures.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "Library/Utils/system/LibRegistry.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh fixture and so a fresh store. The tests write through the history
// functions, then read back either through LoadDbHistory() or as raw registry values. The raw view
// matters because the two kinds of library are kept differently: folders as values directly under
// DbHistoryKey(), SQL Server entries as subkeys of it.
class DbHistoryTest : public ::testing::Test {
protected:
    // Has no trailing slash, while the stored form does, so expected values add one.
    QString Folder(int n) const { return "/photos/lib" + QString::number(n); }
    // value name -> folder, as stored.
    QMap<QString, QString> FolderValues() const {
        QMap<QString, QString> values;
        // The names arrive as one comma-separated string. Splitting an empty string still yields
        // one empty piece, which the check below drops, so an empty key gives an empty map.
        for (const QString& name : GetRegistryValueNames(HKEY_CURRENT_USER, DbHistoryKey()).split(',')) {
            if (!name.isEmpty()) {
                values[name] = ReadRegistryString(HKEY_CURRENT_USER, DbHistoryKey(), name);
            }
        }
        return values;
    }
    QString Sub(const QString& name, const QString& value) const {
        return ReadRegistryString(HKEY_CURRENT_USER, DbHistoryKey() + "\\" + name, value);
    }
    adminfixtures::PrivateRegistry Registry;
};

TEST_F(DbHistoryTest, FoldersAreAppendedAndNumberedFromDB01) {
    EXPECT_TRUE(LoadDbHistory().empty());
    // Eleven entries cross from one digit to two: DB09 is followed by DB10, not DB010.
    for (int n = 1; n <= 11; ++n) {
        AddToDbHistory(Folder(n), "am_ndx", dbkFolder, "", "", "");
    }
    const QMap<QString, QString> values = FolderValues();
    ASSERT_EQ(values.size(), 11);
    EXPECT_EQ(values["DB01"], "/photos/lib1/");
    EXPECT_EQ(values["DB09"], "/photos/lib9/");
    EXPECT_EQ(values["DB10"], "/photos/lib10/");
    EXPECT_EQ(values["DB11"], "/photos/lib11/");
    const std::vector<TDbHistoryEntry> entries = LoadDbHistory();
    EXPECT_EQ(entries.front().Folder, "/photos/lib1/");
    EXPECT_EQ(entries.back().Folder, "/photos/lib11/");
}

TEST_F(DbHistoryTest, ReAddingAFolderChangesNothingButAnotherLetterCaseIsAnotherFolder) {
    AddToDbHistory("/photos/Trips", "am_ndx", dbkFolder, "", "", "");
    struct Case {
        QString folder;
        int count;
    };
    // The rows build on each other, and count is the total after that row. The first three all
    // come down to /photos/Trips/ and add nothing; the last differs in case and becomes DB02.
    const std::vector<Case> cases = {
        {"/photos/Trips", 1}, {"/photos/Trips/", 1}, {"/photos/./Trips", 1}, {"/photos/trips", 2}};
    for (const Case& c : cases) {
        AddToDbHistory(c.folder, "am_ndx", dbkFolder, "", "", "");
        EXPECT_EQ(FolderValues().size(), c.count) << c.folder.toStdString();
    }
    EXPECT_EQ(FolderValues()["DB02"], "/photos/trips/");
}

TEST_F(DbHistoryTest, RemovingTheSecondOfThreeRenumbersTheRest) {
    for (int n = 1; n <= 3; ++n) {
        AddToDbHistory(Folder(n), "am_ndx", dbkFolder, "", "", "");
    }
    // Added without the slash and removed with it, so both spellings must meet in the same stored
    // form. lib3 then moves from DB03 to DB02.
    RemoveFromDbHistory(Folder(2) + "/");
    const QMap<QString, QString> values = FolderValues();
    // QMap returns its keys sorted, so this also shows that no DB03 is left behind.
    EXPECT_EQ(values.keys(), QStringList({"DB01", "DB02"}));
    EXPECT_EQ(values["DB01"], "/photos/lib1/");
    EXPECT_EQ(values["DB02"], "/photos/lib3/");
}

TEST_F(DbHistoryTest, AFolderWithACommaKeepsItsPath) {
    AddToDbHistory("/photos/Trips, 2024", "am_ndx", dbkFolder, "", "", "");
    ASSERT_EQ(LoadDbHistory().size(), 1u);
    EXPECT_EQ(LoadDbHistory()[0].Folder, "/photos/Trips, 2024/");
    LoadImported50PDirs();
    AddImported50PDir("/old/Pictures, 5.x");
    AddImported50PDir("/old/Pictures, 5.x/");
    // Emptied so that the reload has to bring the folder back from the store. Two adds, with and
    // without the slash, leave one entry.
    Imported50PDirs().clear();
    LoadImported50PDirs();
    EXPECT_EQ(Imported50PDirs(), QStringList({"/old/Pictures, 5.x/"}));
}

TEST_F(DbHistoryTest, SqlServerEntriesTakeTheLowestFreeNameAndKeepOnlyAReferenceToThePassword) {
    // Numbering starts at DB00 here, not at DB01 as for folders.
    AddToDbHistory("C:\\Data\\", "Photos", dbkSqlServer, "s3cret", "ann", "srv");
    AddToDbHistory("C:\\Data\\", "Family", dbkSqlServer, "", "", "srv");
    AddToDbHistory("C:\\Data\\", "Photos", dbkSqlServer, "other", "ann", "srv"); // already there
    EXPECT_EQ(Sub("DB00", "DatabaseName"), "Photos");
    EXPECT_EQ(Sub("DB01", "DatabaseName"), "Family");
    EXPECT_EQ(Sub("DB00", "DatabaseType"), "MsSqlServer");
    EXPECT_FALSE(testsupport::readFile(Registry.Path() + "/user.ini").contains("s3cret"));
    EXPECT_TRUE(Sub("DB00", "DatabasePassword").startsWith("secret:"));

    // Frees DB00 without renumbering: Family stays DB01 and Work fills the gap. More then gets
    // DB02, which also proves that the repeated Photos above took no name.
    RemoveFromDbHistory("Photos", "srv");
    AddToDbHistory("C:\\Data\\", "Work", dbkSqlServer, "", "", "srv");
    EXPECT_EQ(Sub("DB00", "DatabaseName"), "Work");
    EXPECT_EQ(Sub("DB01", "DatabaseName"), "Family"); // never overwritten
    AddToDbHistory("C:\\Data\\", "More", dbkSqlServer, "", "", "srv");
    EXPECT_EQ(Sub("DB02", "DatabaseName"), "More");
}

TEST_F(DbHistoryTest, PasswordsComeFromTheSecretStoreOrAnOlderReleasesScrambledValue) {
    AddToDbHistory("C:\\Data\\", "Photos", dbkSqlServer, "s3cret", "ann", "srv");
    // DB00 was taken by the add above, so this hand-written entry is the second one loaded. Its
    // password is the scrambled text itself, not a "secret:" reference.
    const QString sub = DbHistoryKey() + "\\DB01";
    WriteRegistryString(HKEY_CURRENT_USER, sub, "DatabaseName", "Old");
    WriteRegistryString(HKEY_CURRENT_USER, sub, "ServerName", "srv");
    WriteRegistryString(HKEY_CURRENT_USER, sub, "DatabaseUser", "bob");
    WriteRegistryString(HKEY_CURRENT_USER, sub, "DatabaseType", "MsSqlServer");
    WriteRegistryString(HKEY_CURRENT_USER, sub, "DatabasePassword", ScrambleTextWithDefaultKey("legacy"));
    const std::vector<TDbHistoryEntry> entries = LoadDbHistory();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Kind, dbkSqlServer);
    // The caller need not know which form is stored: the same call resolves the reference and the
    // scrambled text.
    EXPECT_EQ(DbHistoryPassword(entries[0]), "s3cret");
    EXPECT_EQ(DbHistoryPassword(entries[1]), "legacy");
}

} // namespace
