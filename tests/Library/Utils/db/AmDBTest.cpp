/*
 * Checks how a TAmDB creates, opens, refuses and deletes a library folder, and where it keeps a
 * server login. The SQLite tests work on real files in a temporary folder: they connect, read the
 * tables back with SQL, and often connect a second TAmDB to see what reached the disk. Hooks such
 * as AfterOpen and FileIsReadOnly have to be set before ConnectToDatabases, because they act while
 * it runs. The SQL Server tests swap the ODBC connection for one that records or refuses, so they
 * compare statement texts and messages without a server.
 */
#include "Library/Utils/db/AmDB.h"

#include "Library/Utils/AmDBTestSupport.h"
#include "Library/Utils/RegistryFixture.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "Library/Utils/system/LibRegistry.h"
#include "platform/secrets/SecretStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace dbtest;
using namespace amdbtest;

namespace {

// Creates missing parent folders first, so a test may name a file in a folder that doesn't exist
// yet. A failed ASSERT_TRUE leaves this helper but not the calling test, which goes on without the
// file. The QFile destructor closes the file, so the data is written out on return.
void WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class AmDBTest : public ::testing::Test {
protected:
    // The folder is not made here; connecting for writing makes it. Its last part, "My Lib", is
    // what later turns up as the library's name.
    QString LibraryFolder() const { return Folder.File("My Lib"); }
    QString InLibrary(const QString& name) const { return LibraryFolder() + "/" + name; }
    // Closes the databases before returning, so that a test can rename, remove or reopen the files
    // with no connection left on them.
    void CreateLibrary() {
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(LibraryFolder(), false);
        db.CloseDatabases();
    }
    TempFolder Folder;
};

TEST_F(AmDBTest, NewLibraryHasBothFilesTheFullSchemaTheSearchRowsAndItsIdentity) {
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(LibraryFolder(), false);

    EXPECT_TRUE(QFileInfo::exists(InLibrary("am_ndx.sq3")));
    EXPECT_TRUE(QFileInfo::exists(InLibrary("Am_Thumbs.sq3")));
    EXPECT_TRUE(db.NdxIsNew);
    EXPECT_TRUE(db.ThumbsIsNew);
    EXPECT_FALSE(db.SettingsIsNew); // the settings live in the index, which exists by then
    EXPECT_TRUE(db.Connected);
    EXPECT_FALSE(db.IsReadOnly());

    EXPECT_EQ(SchemaOf(db.NdxDb.get()), GoldenIndexSchema());
    EXPECT_EQ(SchemaOf(db.ThumbsDb.get()), Sorted({"thumbnails(picture_id TEXT, thumbnail BLOB)",
                                                   "index thumbnailpk on thumbnails(picture_id)"}));

    // 81 + 27 + 224 gives 332 search rows, the count an upgraded library must reach as well. The
    // sum of 0 shows that the rows start with tag_sw cleared.
    EXPECT_EQ(Rows(db.NdxDb.get(),
                   "select metadata_type, count(*), sum(tag_sw) from metadata_search group by "
                   "metadata_type order by metadata_type"),
              QStringList({"fdcEXIF|81|0", "fdcIPTC|27|0", "fdcXMP|224|0"}));
    EXPECT_EQ(
        Rows(db.NdxDb.get(), "select search_type from metadata_search where name = 'MicrosoftPhoto:Rating'"),
        QStringList({"fdgNumeric"}));

    EXPECT_FALSE(IsNullGuid(db.DatabaseId));
    // The identity in memory and the row on disk must agree, and the library name comes from the
    // last part of the folder path.
    EXPECT_EQ(Rows(db.NdxDb.get(), "select database_id, schema_version, library_name from db_info"),
              QStringList({GuidToString(db.DatabaseId) + "|7.0.4.3|My Lib"}));
    EXPECT_EQ(db.SchemaVersion, "7.0.4.3");
    // Stays empty because a new library starts at the current version; an upgrade is what fills
    // it.
    EXPECT_TRUE(db.PrevSchemaVersion.isEmpty());
}

TEST_F(AmDBTest, TextColumnsOfNewLibrariesKeepLeadingZeros) {
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(LibraryFolder(), false);
    // SQLite gives a column declared STRING numeric affinity, which would store '01234' as 1234
    // and '0.50' as 0.5. The columns must therefore be declared TEXT, and typeof confirms how the
    // value was stored.
    db.NdxDb->ExecSQL("insert into shop_addresses (item_seq, zip, phone) values (1, '01234', '007')");
    db.NdxDb->ExecSQL("insert into filter_criteria (filter_id, operands) values ('f', '0.50')");
    EXPECT_EQ(Rows(db.NdxDb.get(), "select zip, phone, typeof(zip) from shop_addresses"),
              QStringList({"01234|007|text"}));
    EXPECT_EQ(Rows(db.NdxDb.get(), "select operands from filter_criteria"), QStringList({"0.50"}));
}

TEST_F(AmDBTest, ReopenedLibraryKeepsItsIdentityAndIsNotUpgraded) {
    TAmDB first(dbSQLite);
    first.ConnectToDatabases(LibraryFolder(), false);
    // Copied before closing, because CloseDatabases resets DatabaseId to the null GUID.
    const TGUID id = first.DatabaseId;
    first.CloseDatabases();
    EXPECT_TRUE(IsNullGuid(first.DatabaseId));

    TAmDB again(dbSQLite);
    again.ConnectToDatabases(LibraryFolder(), false);
    EXPECT_FALSE(again.NdxIsNew);
    EXPECT_FALSE(again.ThumbsIsNew);
    EXPECT_TRUE(GuidsEqual(again.DatabaseId, id));
    EXPECT_EQ(again.LibraryName, "My Lib");
    EXPECT_TRUE(again.PrevSchemaVersion.isEmpty());
    // An upgrade puts its backup in this folder, so its absence shows that none was started.
    EXPECT_FALSE(QFileInfo::exists(InLibrary("NdxBackups")));
}

// A requested read-only open succeeds and reports Connected, yet leaves DatabaseId null and
// SchemaVersion empty. Code that needs the identity can't rely on it in this mode.
TEST_F(AmDBTest, ReadOnlyRequestReadsNoIdentity) {
    CreateLibrary();
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(LibraryFolder(), true);
    EXPECT_TRUE(db.IsReadOnly());
    EXPECT_TRUE(db.ThumbsDb->ReadOnly);
    EXPECT_TRUE(IsNullGuid(db.DatabaseId));
    EXPECT_TRUE(db.SchemaVersion.isEmpty());
    EXPECT_TRUE(db.Connected);
}

// With nothing to read, the read-only open must fail rather than create an empty index, which a
// later open would take for a library.
TEST_F(AmDBTest, ReadOnlyRequestOnAFolderWithoutLibraryLeavesNoFileBehind) {
    TAmDB db(dbSQLite);
    const QString message = Message([&] { db.ConnectToDatabases(LibraryFolder(), true); });
    EXPECT_TRUE(message.startsWith("AMDB.ConnectToDatabases: No library database in "))
        << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(InLibrary("am_ndx.sq3")));
    EXPECT_FALSE(db.Connected);
}

TEST_F(AmDBTest, LibraryThatCannotBeWrittenOpensReadOnlyAndSaysSo) {
    CreateLibrary();
    TAmDB db(dbSQLite);
    // Root may write any file, so the files refuse writes the way read-only media do.
    db.AfterOpen = [](TCvDB& connection) { connection.ExecSQL("PRAGMA query_only = ON"); };
    db.ConnectToDatabases(LibraryFolder(), false);
    EXPECT_TRUE(db.IsReadOnly());
    EXPECT_FALSE(db.ThumbsDb->ReadOnly); // the probe decides for the index only
    // Unlike a read-only open that was asked for, this one has read the identity and version.
    EXPECT_FALSE(IsNullGuid(db.DatabaseId));
    EXPECT_EQ(db.SchemaVersion, "7.0.4.3");
}

TEST_F(AmDBTest, ReadOnlyFileMakesTheLibraryReadOnlyWithoutTheRequest) {
    CreateLibrary();
    TAmDB db(dbSQLite);
    // The hook reports just the index file as read-only, yet the thumbnail database is opened
    // read-only too and the identity stays unread, as if the caller had asked for it.
    db.FileIsReadOnly = [&](const QString& path) { return path == InLibrary("am_ndx.sq3"); };
    db.ConnectToDatabases(LibraryFolder(), false);
    EXPECT_TRUE(db.IsReadOnly());
    EXPECT_TRUE(db.ThumbsDb->ReadOnly);
    EXPECT_TRUE(IsNullGuid(db.DatabaseId));
}

TEST_F(AmDBTest, MissingThumbnailDatabaseIsMadeAgain) {
    CreateLibrary();
    ASSERT_TRUE(QFile::remove(InLibrary("Am_Thumbs.sq3")));
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(LibraryFolder(), false);
    EXPECT_TRUE(db.ThumbsIsNew);
    EXPECT_FALSE(db.NdxIsNew);
    // The count of 0 shows that the table was made again along with the file, and that the lost
    // thumbnails are not restored.
    EXPECT_EQ(Rows(db.ThumbsDb.get(), "select count(*) from thumbnails"), QStringList({"0"}));
}

TEST_F(AmDBTest, ThumbnailDatabaseWrittenByWindowsIsFoundWithoutRegardToCase) {
    CreateLibrary();
    ASSERT_TRUE(QFile::rename(InLibrary("Am_Thumbs.sq3"), InLibrary("am_thumbs.sq3")));
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(LibraryFolder(), false);
    EXPECT_FALSE(db.ThumbsIsNew);
    EXPECT_EQ(db.GetThumbsFilename(), InLibrary("am_thumbs.sq3"));
    // Had the lookup missed the lower-case name, a second, empty thumbnail database would now
    // stand beside the old one.
    EXPECT_FALSE(QFileInfo::exists(InLibrary("Am_Thumbs.sq3")));
}

TEST_F(AmDBTest, FailedCreationLeavesNoHalfMadeLibraryBehind) {
    TAmDB db(dbSQLite);
    // The disk fills up in the middle of the schema.
    db.AfterOpen = [&](TCvDB& connection) {
        // Limits the index alone. Six pages are too few for its schema, so SQLite reports a full
        // database part way through the create statements.
        if (&connection == db.NdxDb.get()) {
            connection.ExecSQL("PRAGMA max_page_count = 6");
        }
    };
    const QString message = Message([&] { db.ConnectToDatabases(LibraryFolder(), false); });
    // The prefixes nest: CreateNdxSchema adds its name to the error first, then ConnectToDatabases
    // adds its own in front.
    EXPECT_TRUE(message.startsWith("AMDB.ConnectToDatabases: AMDB.CreateNdxSchema: "))
        << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(InLibrary("am_ndx.sq3")));
    EXPECT_FALSE(QFileInfo::exists(InLibrary("am_ndx.sq3-journal")));
    EXPECT_FALSE(db.Connected);

    TAmDB again(dbSQLite);
    again.ConnectToDatabases(LibraryFolder(), false);
    // NdxIsNew proves that the retry began from nothing. A leftover file would have been opened as
    // an existing library with part of its tables.
    EXPECT_TRUE(again.NdxIsNew);
    EXPECT_EQ(SchemaOf(again.NdxDb.get()), GoldenIndexSchema());
}

TEST_F(AmDBTest, EmptyFolderIsRefused) {
    TAmDB db(dbSQLite);
    EXPECT_EQ(Message([&] { db.ConnectToDatabases("", false); }),
              "AMDB.ConnectToDatabases: Unable to open DB (Path Not set)");
}

TEST_F(AmDBTest, SeparateSettingsFileIsPrivateAndHoldsTheSettingsTables) {
    TAmDB db(dbSQLite);
    // Has to be set before connecting. It moves the settings out of the index into a file of their
    // own, which is why SettingsIsNew is true here and false for a plain new library.
    db.SettingsDbName = "my_settings.sq3";
    db.ConnectToDatabases(LibraryFolder(), false);
    EXPECT_TRUE(db.SettingsIsNew);
    const QString file = InLibrary("my_settings.sq3");
    EXPECT_EQ(db.GetSettingsFilename(), file);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Rows(db.SettingsDb.get(), "select name from sqlite_master where type = 'table' order by name"),
              QStringList({"ext_tools", "settings"}));
}

TEST_F(AmDBTest, LibraryNameAndProductRefreshDateAreWritten) {
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(LibraryFolder(), false);
    db.UpdateLibraryName("Holiday's");
    db.UpdateLastProductRefreshDt();
    // Opened while the first connection is still open, so it sees the new values just if they were
    // committed. The name also checks that an apostrophe survives the SQL text.
    TAmDB again(dbSQLite);
    again.ConnectToDatabases(LibraryFolder(), false);
    EXPECT_EQ(again.LibraryName, "Holiday's");
    // The value is a count of days, so 1e-8 allows a difference of a little under a millisecond.
    EXPECT_NEAR(again.LastProductRefreshDt, db.LastProductRefreshDt, 1e-8);
}

TEST(AmDBVersions, SchemaVersionsCompareAsFourNumbers) {
    struct Case {
        const char* A;
        const char* B;
        bool Older;
    };
    const Case cases[] = {
        {"7.0.4.2", "7.0.4.3", true},  {"4.0", "7.0.4.3", true},       {"6.9.9.9", "7.0.4.3", true},
        {"7.0.4.3", "7.0.4.3", false}, {"7.0.4.10", "7.0.4.3", false}, {"7.0.5.0", "7.0.4.3", false},
        {"8.0.0.0", "7.0.4.3", false}, {"", "7.0.4.3", true},          {"x.y", "7.0.4.3", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOlderSchemaVersion(c.A, c.B), c.Older) << c.A << " / " << c.B;
    }
}

TEST(AmDBVerifySQLite3, MissingLibraryEndsTheProgramAndOldOnesAskTheUser) {
    struct Case {
        bool Loaded;
        const char* Version;
        bool Answer;
        bool Result;
        const char* Title; // of the question asked, empty for none
    };
    const Case cases[] = {
        {false, "", true, false, "Error"},        {true, "3.5.1", true, true, "Warning"},
        {true, "3.5.1", false, false, "Warning"}, {true, "3.5.2", false, true, ""},
        {true, "3.40.1", false, true, ""},
    };
    for (const Case& c : cases) {
        // Starts empty on each pass, so an empty title afterwards means that no question was
        // asked.
        QString title;
        QString text;
        SetAmDBQuestion([&](const QString& t, const QString& body, bool) {
            title = t;
            text = body;
            return c.Answer;
        });
        EXPECT_EQ(VerifySQLite3(c.Loaded, c.Version, "/usr/lib/libsqlite3.so.0"), c.Result) << c.Version;
        EXPECT_EQ(title, QString(c.Title)) << c.Version;
        if (title == "Warning") {
            EXPECT_EQ(text,
                      "Your SQLite DLL is incorrect (your version is: 3.5.1)\n/usr/lib/libsqlite3.so.0\n"
                      "You should use version: 3.5.2.0 or newer.\n\nDo you wish to run Ambrelis anyway (at "
                      "some risk of database corruption) ? \n");
        }
    }
    // The last handler refers to variables of a loop pass that has ended, so it must be removed
    // before VerifySQLite3 can ask again.
    SetAmDBQuestion({});
    EXPECT_FALSE(VerifySQLite3(true, "3.5.1", "x")); // no one to ask: Cancel
    EXPECT_TRUE(VerifySQLite3());                    // the library this program loaded
}

TEST_F(AmDBTest, DeletingALibraryRemovesTheFilesItMadeAndWindowsSpellings) {
    CreateLibrary();
    // A journal left behind matters: SQLite could take it for the unfinished transaction of a new
    // index with the same name.
    WriteFile(InLibrary("am_ndx.sq3-journal"), "stale");
    WriteFile(InLibrary("keep.txt"), "x");
    DeleteLibraryDbFiles(LibraryFolder());
    EXPECT_EQ(QDir(LibraryFolder()).entryList(QDir::Files), QStringList({"keep.txt"}));

    const QString windows = Folder.File("windows");
    // The first two differ from the fixed names just in case and must go. AmPicDir.fif is not a
    // database of the library and must stay.
    for (const char* name : {"AM_NDX.SQ3", "am_thumbs.sq3", "AmPicDir.fif"}) {
        WriteFile(windows + "/" + name, "x");
    }
    DeleteLibraryDbFiles(windows);
    EXPECT_EQ(QDir(windows).entryList(QDir::Files), QStringList({"AmPicDir.fif"}));
    DeleteLibraryDbFiles(Folder.File("missing")); // nothing there: no failure
}

// Goes through three states: no such file gives the spelling asked for, a file in other letters
// gives its real name, and with both present the exact spelling wins. The second call also shows
// that a slash at the end of the folder isn't doubled.
TEST_F(AmDBTest, FixedNamesPreferTheExactSpelling) {
    const QString folder = Folder.Path();
    EXPECT_EQ(FindFixedFileName(folder, "Am_settings.sq3"), folder + "/Am_settings.sq3");
    WriteFile(folder + "/AM_SETTINGS.SQ3", "x");
    EXPECT_EQ(FindFixedFileName(folder + "/", "Am_settings.sq3"), folder + "/AM_SETTINGS.SQ3");
    WriteFile(folder + "/Am_settings.sq3", "x");
    EXPECT_EQ(FindFixedFileName(folder, "Am_settings.sq3"), folder + "/Am_settings.sq3");
}

// ---- Registry and the SQL Server login ------------------------------------------------------

class AmDBRegistryTest : public RegistryFixture {};

TEST_F(AmDBRegistryTest, KindAndLoginComeFromTheRegistry) {
    // The default constructor reads the registry, so each temporary TAmDB sees what has been
    // written up to that point. With nothing written it falls back to SQLite and "am_ndx".
    EXPECT_EQ(TAmDB().DbType, dbSQLite);
    EXPECT_EQ(TAmDB().DatabaseName, "am_ndx");
    const QString key = GetAppRegistryKey();
    WriteRegistryString(HKEY_CURRENT_USER, key, "DatabaseType", "mssqlserver");
    EXPECT_EQ(TAmDB().DbType, dbSQLite); // compared with case
    WriteRegistryString(HKEY_CURRENT_USER, key, "DatabaseType", "MsSqlServer");
    WriteRegistryString(HKEY_CURRENT_USER, key, "ServerName", "srv");
    WriteRegistryString(HKEY_CURRENT_USER, key, "DatabaseName", "lib");
    WriteRegistryString(HKEY_CURRENT_USER, key, "DatabaseUser", "ann");
    WriteRegistryString(HKEY_CURRENT_USER, key, "DatabasePassword", ScrambleTextWithDefaultKey("old one"));
    TAmDB db;
    EXPECT_EQ(db.DbType, dbADO);
    EXPECT_EQ(db.ServerName, "srv");
    EXPECT_EQ(db.DatabaseName, "lib");
    EXPECT_EQ(db.DatabaseUser, "ann");
    EXPECT_EQ(UnscrambleTextWithDefaultKey(db.DatabasePassword),
              "old one"); // older releases' value still serves
    // On a server the settings share the index connection, so there is no separate settings
    // connection to open or close.
    EXPECT_EQ(db.GetSettingsDb(), db.NdxDb.get());
    EXPECT_FALSE(db.SettingsDb);
}

TEST_F(AmDBRegistryTest, SavedLoginKeepsThePasswordInTheSecretStoreOnly) {
    const QString key = GetAppRegistryKey();
    WriteRegistryString(HKEY_CURRENT_USER, key, "DatabasePassword", ScrambleTextWithDefaultKey("old one"));
    TAmDB db(dbADO, "srv", "lib", "ann", "s3cret");
    // The constructor takes the plain password but doesn't keep it in that form.
    EXPECT_NE(db.DatabasePassword, "s3cret");
    db.SaveLoginToRegistry();
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DatabaseType"), "MsSqlServer");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "DatabaseUser"), "ann");
    // Saving must also remove the scrambled value an earlier release left, or the old password
    // would stay in the registry.
    EXPECT_FALSE(RegistryValueExists(HKEY_CURRENT_USER, key, "DatabasePassword"));
    // The secret is filed under server, database and user together; another combination is another
    // entry.
    EXPECT_EQ(ReadSqlServerPassword("srv", "lib", "ann"), "s3cret");

    TAmDB next; // the next start logs in through the secret store
    EXPECT_TRUE(next.DatabasePassword.isEmpty());
    EXPECT_EQ(next.DatabaseUser, "ann");
}

TEST(AmDBOnSqlServer, LoginFailureNamesTheDatabaseAndServer) {
    struct Refusing : RecordingOdbcConnection {
        // The driver's own text must not reach the user; the message is replaced by one that names
        // the database and the server.
        void Open(const QString&, int) override { throw ECvPlainError("Login failed for user 'ann'"); }
    };
    TAmDB db(dbADO, "srv", "lib", "ann", "pw");
    db.NdxDb->ADODB->FConnection = std::make_unique<Refusing>();
    EXPECT_EQ(Message([&] { db.ConnectToDatabases("/tmp/lib", false); }),
              "AMDB.ConnectToDatabases: Unable to login to database lib on database server srv");
}

TEST(AmDBOnSqlServer, DatabaseExistsAsksMasterAndReturnsToTheLibrary) {
    TAmDB db(dbADO, "srv", "lib]x", "", "");
    RecordingOdbcConnection* server = ConnectRecorder(*db.NdxDb);
    // False because the recorder returns no row for the name. The final "use" is sent even so,
    // which puts the connection back on the library. The bracket in the name is doubled inside [ ]
    // but left alone inside the N'' text.
    EXPECT_FALSE(db.DatabaseExists());
    EXPECT_EQ(
        server->Statements,
        QStringList({"use master", "select * from sysdatabases where name = N'lib]x'", "use [lib]]x]"}));
}

TEST(AmDBOnSqlServer, IdentityRowTextsAndDatesUseTheServerForms) {
    TAmDB db(dbADO, "srv", "lib", "", "");
    RecordingOdbcConnection* server = ConnectRecorder(*db.NdxDb);
    db.UpdateLibraryName("Ann's");
    db.UpdateLastProductRefreshDt();
    // A plain number would be read as days since 1900 by the server, two days off.
    EXPECT_EQ(server->Statements, QStringList({"update db_info set library_name = N'Ann''s'",
                                               "update db_info set last_product_refresh_dt = " +
                                                   QuotedNullDateTime(db.LastProductRefreshDt)}));
}

} // namespace
