/*
 * Exercises the bookkeeping that lets computers sharing one library notice each other's changes:
 * ChangeWasMade stamps a kind of data with time and host in last_mods, LoadCurTimes reads the
 * stamps back, and WasTypeChanged compares them with what the same object saw before. Two
 * connections to one SQLite file play the two computers, each with its own TLastMods. Both write
 * the same ComputerName, so what tells them apart here is the remembered stamp. The last test
 * replaces the database with a recorder to check the SQL Server texts and time rounding.
 */
#include "Library/Utils/db/LastMods.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/core/LibUtilsSystem.h"

#include <gtest/gtest.h>

using dbtest::TempFolder;

namespace {
class LastModsTest : public ::testing::Test {
protected:
    // Mine creates the tables before Theirs opens the same file, so both connections see one
    // last_mods.
    void SetUp() override {
        Mine.SetFilename(Folder.File("am_ndx.sq3"));
        Mine.SetConnected(true);
        dbtest::CreateSettingsTables(Mine);
        Theirs.SetFilename(Mine.GetFilename());
        Theirs.SetConnected(true);
    }
    int Rows(const QString& kind) {
        return GetStrValFromSQL(&Mine,
                                "select count(*) from last_mods where mod_type = " + QuotedString(kind))
            .toInt();
    }
    // Declared first and so destroyed last: the folder outlives both connections to the file in
    // it.
    TempFolder Folder;
    TCvDB Mine{dbSQLite};
    TCvDB Theirs{dbSQLite}; // another computer sharing the library
};
} // namespace

TEST_F(LastModsTest, FirstChangeInsertsTheRowLaterOnesUpdateIt) {
    TLastMods mods;
    mods.ChangeWasMade(&Mine, "Pictures");
    mods.ChangeWasMade(&Mine, "Pictures");
    EXPECT_EQ(Rows("Pictures"), 1);
    EXPECT_EQ(GetStrValFromSQL(&Mine, "select hostname from last_mods"), ComputerName);
}

TEST_F(LastModsTest, AnotherComputersChangeIsReportedExactlyOnce) {
    TLastMods mine;
    TLastMods theirs;
    theirs.ChangeWasMade(&Theirs, "Albums");
    mine.LoadCurTimes(&Mine);
    EXPECT_FALSE(mine.WasTypeChanged("Albums")); // first load: nothing is new

    // Times count in days, so 0.001 is about 86 seconds. The push makes the second stamp clearly
    // later than the first, however fast the test runs.
    TDateTime clock = NowLocal() + 0.001;
    theirs.Clock = [&] { return clock; };
    theirs.ChangeWasMade(&Theirs, "Albums");
    mine.LoadCurTimes(&Mine);
    EXPECT_TRUE(mine.WasTypeChanged("Albums"));
    EXPECT_FALSE(mine.WasTypeChanged("Pictures"));
    // Nothing was written since the previous load, so this one finds equal stamps and clears the
    // report.
    mine.LoadCurTimes(&Mine);
    EXPECT_FALSE(mine.WasTypeChanged("Albums"));
}

TEST_F(LastModsTest, OwnChangeIsNotReportedAsAnothers) {
    TLastMods mods;
    mods.ChangeWasMade(&Mine, "SavedLocs");
    mods.LoadCurTimes(&Mine);
    mods.ChangeWasMade(&Mine, "SavedLocs");
    mods.LoadCurTimes(&Mine);
    EXPECT_FALSE(mods.WasTypeChanged("SavedLocs"));
    EXPECT_EQ(mods.LocateMod("SavedLocs")->HostName, ComputerName);
}

TEST_F(LastModsTest, KindsAreExactAndForgottenOnReset) {
    TLastMods mods;
    TLastMods other;
    other.ChangeWasMade(&Theirs, "Albums");
    mods.LoadCurTimes(&Mine);
    EXPECT_NE(mods.LocateMod("Albums"), nullptr);
    EXPECT_EQ(mods.LocateMod("albums"), nullptr);
    EXPECT_FALSE(mods.WasTypeChanged("Never"));

    other.Clock = [] { return NowLocal() + 0.01; };
    other.ChangeWasMade(&Theirs, "Albums");
    // Without the reset, the stamp 0.01 days (about 14 minutes) ahead would count as a change.
    // After it there is no earlier stamp to compare with.
    mods.ResetAllMods();
    mods.LoadCurTimes(&Mine);
    EXPECT_FALSE(mods.WasTypeChanged("Albums")); // seen for the first time again
}

TEST_F(LastModsTest, MissingColumnFailsTheLoadWithPrefix) {
    Mine.ExecSQL("drop table last_mods");
    Mine.ExecSQL("create table last_mods (mod_type TEXT, hostname TEXT)");
    Mine.ExecSQL("insert into last_mods values ('Albums', 'pc')");
    TLastMods mods;
    try {
        mods.LoadCurTimes(&Mine);
        FAIL() << "no error";
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "TLastMods.LoadCurTimes failed: Unable to find DB column: mod_dt");
    }
}

TEST(LastModsOnADO, StampsKeepThePrecisionTheServerKeeps) {
    TCvDB ado(dbADO);
    auto* server = dbtest::ConnectRecorder(ado);
    TLastMods mods;
    // SQL Server's datetime keeps steps of 1/300 second, so 2 ms becomes 3 ms. The statements
    // below must already carry .003.
    const TDateTime when = EncodeDateTime(QDate(2024, 3, 9), QTime(10, 0, 0, 2));
    mods.Clock = [&] { return when; };
    mods.ChangeWasMade(&ado, "Pictures");
    const QString host = QuotedNullNString(ComputerName);
    EXPECT_EQ(server->Statements,
              QStringList({"update last_mods set mod_dt = '2024-03-09T10:00:00.003', hostname=" + host +
                               " where mod_type = 'Pictures'",
                           "insert into last_mods (mod_type, mod_dt, hostname) values (N'Pictures',"
                           "'2024-03-09T10:00:00.003'," +
                               host + ")"}));

    // The server hands the stamp back as it stored it (3 ms); this computer's own change
    // must not look like another's.
    server->Reply = [&](const QString& sql) {
        OdbcExecResult result;
        if (sql.startsWith("select")) {
            OdbcResultSet set;
            set.Columns = {{"mod_type", -9}, {"mod_dt", 93}, {"hostname", -9}};
            set.Rows.push_back(
                {QString("Pictures"), QDateTime(QDate(2024, 3, 9), QTime(10, 0, 0, 3)), ComputerName});
            result.Sets.push_back(set);
        } else {
            result.RowsAffected = 1;
        }
        return result;
    };
    // The clock stands still at 2 ms while the server answers 3 ms. Had the object remembered the
    // unrounded 2 ms, the final load would see a later stamp and report its own change.
    mods.LoadCurTimes(&ado);
    mods.ChangeWasMade(&ado, "Pictures");
    mods.LoadCurTimes(&ado);
    EXPECT_FALSE(mods.WasTypeChanged("Pictures"));
}
