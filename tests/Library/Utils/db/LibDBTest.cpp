/*
 * Tests TCvDB, the facade that puts SQLite and ADO behind one interface, mostly on its SQLite
 * side, together with the queries and fields that read through it. The fixture opens a fresh file
 * with one thumbnails table and collects the log lines under a frozen clock, so they can be
 * compared letter by letter. Where it matters what reaches the database, a StatementTrace on the
 * SQLite handle records the statements that were run. Error texts are compared in full where
 * possible, because each layer adds its own prefix as a failure travels up.
 */
#include "Library/Utils/db/LibDB.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/system/LibRegistry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using dbtest::LockHolder;
using dbtest::Message;
using dbtest::StatementTrace;
using dbtest::TempFolder;

namespace {

class CvDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        Db.SetFilename(Folder.File("am_ndx.sq3"));
        Db.SetConnected(true);
        Db.ExecSQL("create table thumbnails (picture_id TEXT, thumbnail BLOB)");
        // The clock and the log receiver are set after the table is created, and Log starts empty
        // for each test.
        Db.LogClock = [] { return QStringLiteral("12:34:56 "); };
        Db.OnLog = [this](const QString& line) { Log << line; };
    }
    // The clock's text ends in one blank and the log adds two more, which makes the three blanks
    // after the time.
    QString Prefix() const { return "12:34:56   " + Db.GetFilename() + "  "; }

    TempFolder Folder;
    TCvDB Db{dbSQLite};
    QStringList Log;
};
} // namespace

// Only 1 selects ADO. Any other number falls back to SQLite without an error, and just the chosen
// engine is created.
TEST(CvDB, AnyKindButOneIsSQLite) {
    for (int kind : {0, 2, 7, -1}) {
        TCvDB db(kind);
        EXPECT_EQ(db.DbType, dbSQLite);
        EXPECT_TRUE(db.SQDB);
        EXPECT_FALSE(db.ADODB);
    }
    TCvDB ado(1);
    EXPECT_EQ(ado.DbType, dbADO);
    EXPECT_TRUE(ado.ADODB);
}

// The level is read once, in the constructor, and handed on to the SQLite engine. Deleting the
// value straight afterwards does not alter the existing object, and it lets the last line see the
// default of 0.
TEST(CvDB, SqlDebugLevelComesFromTheRegistry) {
    WriteRegistryInteger(HKEY_CURRENT_USER, GetProgramRegistryKey(), "SqliteDebugLevel", 3);
    TCvDB db(dbSQLite);
    DeleteRegistryValue(HKEY_CURRENT_USER, GetProgramRegistryKey(), "SqliteDebugLevel");
    EXPECT_EQ(db.DebugLevel, 3);
    EXPECT_EQ(db.SQDB->DebugLevel, 3);
    EXPECT_EQ(TCvDB(dbSQLite).DebugLevel, 0);
}

// Works on connections that were never opened, since the literals depend on the kind alone. An
// empty text is the case to watch: it stays '' for SQLite but turns into NULL for ADO.
TEST(CvDB, LiteralsFollowTheConnectionKind) {
    TCvDB sqlite(dbSQLite);
    TCvDB ado(dbADO);
    EXPECT_EQ(sqlite.QuotedString(""), "''");
    EXPECT_EQ(sqlite.QuotedString("it's"), "'it''s'");
    EXPECT_EQ(ado.QuotedString(""), "NULL");
    EXPECT_EQ(ado.QuotedString("it's"), "N'it''s'");
    EXPECT_EQ(sqlite.DateForDbSQL(1.5), "1.5");
    // Day 0 is 1899-12-30, so 1.5 is noon on the following day. SQLite gets the bare number
    // instead. Zero stands for no date and becomes NULL on ADO.
    EXPECT_EQ(ado.DateForDbSQL(1.5), "'1899-12-31T12:00:00.000'");
    EXPECT_EQ(ado.DateForDbSQL(0), "NULL");
}

// Only the outermost pair reaches SQLite. The inner StartTransaction and the first Commit merely
// change the nesting depth, so every start needs its own commit before anything is saved.
TEST_F(CvDBTest, NestedTransactionsThroughTheFacade) {
    // Needs the open handle, so the trace can be attached only once the database is connected.
    StatementTrace trace(Db.SQDB->Handle);
    Db.StartTransaction();
    Db.StartTransaction();
    EXPECT_TRUE(Db.InTransaction());
    Db.ExecSQL("insert into thumbnails (picture_id) values ('a')");
    Db.Commit();
    Db.Commit();
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(trace.Statements, QStringList({"BEGIN TRANSACTION;",
                                             "insert into thumbnails (picture_id) values ('a')", "COMMIT;"}));
}

// SetReadOnly here is a flag of the facade; the file itself stays writable. Transaction calls and
// blob writes return silently, but ExecSQL does not look at the flag, so its row is stored and the
// count is 1.
TEST_F(CvDBTest, ReadOnlySkipsTransactionsAndBlobWritesButRunsPlainSql) {
    Db.SetReadOnly(true);
    StatementTrace trace(Db.SQDB->Handle);
    Db.StartTransaction();
    QBuffer blob;
    blob.setData("abc");
    Db.UpdateBlobSqlite("insert into thumbnails (picture_id, thumbnail) values ('a', ?)", blob);
    Db.ExecSQL("insert into thumbnails (picture_id) values ('b')");
    Db.Commit();
    Db.Rollback();
    EXPECT_EQ(trace.Statements, QStringList({"insert into thumbnails (picture_id) values ('b')"}));
    EXPECT_EQ(GetStrValFromSQL(&Db, "select count(*) from thumbnails"), "1");
}

TEST_F(CvDBTest, FailuresTravelUpAsAChainOfPrefixes) {
    // Each layer puts its name in front: the facade first, then the SQLite engine, then SQLite's
    // own reason and the statement on a new line.
    EXPECT_EQ(Message([&] { Db.ExecSQL("insert into nowhere values (1)"); }),
              "CvDB.ExecSQL: SQDB.ExecSQL: Unable to execute SQL  (no such table: nowhere)\r\n"
              "insert into nowhere values (1)");
    TCvQuery query(&Db);
    query.GetSQL() << "select picture_id from thumbnails";
    query.Open();
    // FieldByName raises where FindField returns a null pointer. Use FindField when a column may
    // be absent, and check its result.
    EXPECT_EQ(Message([&] { query.FieldByName("thumbnail"); }), "Unable to find DB column: thumbnail");
    EXPECT_EQ(query.FindField("picture_id"), nullptr); // no row, so no columns
    EXPECT_EQ(GetStrValFromSQL(&Db, "select picture_id from thumbnails"), "");
}

TEST_F(CvDBTest, FailedCommitIsRolledBackAndReported) {
    // SQLite ignores this setting inside a transaction, so it has to come before StartTransaction.
    Db.ExecSQL("PRAGMA foreign_keys = ON");
    Db.ExecSQL("create table parent (id INTEGER PRIMARY KEY)");
    // A deferred reference is checked at commit. The insert of a child without a parent therefore
    // succeeds, and the failure arises in Commit, where the test needs it.
    Db.ExecSQL("create table child (pid INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    Db.StartTransaction();
    Db.ExecSQL("insert into child (pid) values (1)");
    const QString message = Message([&] { Db.Commit(); });
    EXPECT_TRUE(message.startsWith("CvDB.Commit: Error committing transaction (Rolled back): "))
        << message.toStdString();
    // SQLite keeps the transaction open when such a commit fails. The facade rolls it back itself,
    // so the caller must not expect to retry the commit, and the child row is gone.
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(GetStrValFromSQL(&Db, "select count(*) from child"), "0");
}

// For a statement that meets no lock, levels 0 to 2 log nothing and level 3 logs the full text.
TEST_F(CvDBTest, LogLinesFollowTheDebugLevel) {
    struct Case {
        int level;
        QStringList expected;
    };
    const QString sql = "update thumbnails set picture_id = picture_id";
    const std::vector<Case> cases = {
        {0, {}},
        {1, {}},
        {2, {}},
        {3, {Prefix() + " SQL=\"" + sql + "\""}},
    };
    for (const Case& c : cases) {
        Log.clear();
        Db.SetDebugLevel(c.level);
        Db.ExecSQL(sql);
        EXPECT_EQ(Log, c.expected) << c.level;
    }
}

TEST_F(CvDBTest, StatementThatWaitedForALockIsLoggedAtLevelTwo) {
    Db.SetDebugLevel(2);
    LockHolder holder(Db.GetFilename());
    int waits = 0;
    // Called at each wait for the lock. The third call frees it, so the next attempt succeeds and
    // the log holds exactly three waiting lines and one summary.
    Db.SQDB->LockWait = [&](int) {
        if (++waits == 3) {
            holder.Release();
        }
    };
    Db.ExecSQL("insert into thumbnails (picture_id) values ('x')");
    EXPECT_GT(Db.SQDB->LastLockRetries, 0);
    EXPECT_EQ(Log,
              QStringList({Prefix() + "DB Is locked (1 times).", Prefix() + "DB Is locked (2 times).",
                           Prefix() + "DB Is locked (3 times).", Prefix() + "(DB LOCKED for 3 retries) "}));
}

// The three contents cover zero bytes, a large value and an empty one. The empty blob must come
// back as an empty stream and not as a null pointer, which is what a NULL column gives.
TEST_F(CvDBTest, BlobsRoundTripExactly) {
    const std::vector<QByteArray> blobs = {QByteArray("\x00\x01\xfe\xff", 4), QByteArray(100000, 'z'),
                                           QByteArray()};
    for (const QByteArray& bytes : blobs) {
        Db.ExecSQL("delete from thumbnails");
        QBuffer stream;
        stream.setData(bytes);
        stream.open(QIODevice::ReadWrite);
        stream.seek(stream.size()); // the writer reads from the start whatever the position
        Db.ExecSQL("insert into thumbnails (picture_id, thumbnail) values ('p', ?)", stream);
        TCvQuery query(&Db);
        query.GetSQL() << "select thumbnail, length(thumbnail) as n, typeof(thumbnail) as t from thumbnails";
        query.Open();
        auto read = query.FieldByName("thumbnail")->GetBlobStream();
        ASSERT_TRUE(read) << bytes.size();
        EXPECT_EQ(read->data(), bytes);
        // On SQLite the stream arrives positioned at its end. Code that reads on from the current
        // position must seek to 0 first or it gets nothing.
        EXPECT_EQ(read->pos(), bytes.size());
        EXPECT_EQ(query.FieldByName("N")->GetAsInteger(), bytes.size());
        // Guards the storage type: an empty stream must be stored as a blob of length 0, for which
        // typeof would say "null" had it been bound as NULL.
        EXPECT_EQ(query.FieldByName("t")->GetAsString(), "blob");
    }
}

// The two ways a blob write can fail before storing anything: no question mark to bind the stream
// to, and a statement SQLite cannot prepare. The 1 in the second text is SQLite's general error
// code.
TEST_F(CvDBTest, BlobWriterNeedsAParameterAndAWorkingStatement) {
    QBuffer stream;
    stream.setData("x");
    // The x'00' literal makes this valid SQL that would run, so the refusal can come only from the
    // missing parameter.
    EXPECT_EQ(Message([&] { Db.UpdateBlobSqlite("update thumbnails set thumbnail = x'00'", stream); }),
              "CvDB.UpdateBlob: SQL must include a ? parameterupdate thumbnails set thumbnail = x'00'");
    EXPECT_EQ(Message([&] { Db.UpdateBlobSqlite("update nowhere set thumbnail = ?", stream); }),
              "CvDB.UpdateBlob: Could not prepare SQL statement: 1  :update nowhere set thumbnail = ?");
    TCvQuery query(&Db);
    Db.UpdateBlob("insert into thumbnails (picture_id, thumbnail) values ('q', ?)", query, stream);
    // 78 is the hexadecimal code of the letter x, the stream's single byte.
    EXPECT_EQ(GetStrValFromSQL(&Db, "select hex(thumbnail) from thumbnails where picture_id = 'q'"), "78");
}

TEST_F(CvDBTest, FieldsByNameAnyCaseAndByIndex) {
    Db.ExecSQL("insert into thumbnails (picture_id, thumbnail) values ('one', NULL)");
    Db.ExecSQL("insert into thumbnails (picture_id, thumbnail) values ('two', NULL)");
    TCvQuery query(&Db);
    query.GetSQL() << "select picture_id, thumbnail, 5000000000 as big, 2.25 as f from thumbnails";
    query.Open();
    EXPECT_EQ(query.FieldNdx("PICTURE_ID"), 0);
    EXPECT_EQ(query.FieldNdx("Thumbnail"), 1);
    EXPECT_EQ(query.FieldNdx("none"), -1);
    // Four columns have the indexes 0 to 3, so 4 is the first one outside.
    EXPECT_EQ(query.GetCvField(4), nullptr);
    TCvField* id = query.FieldByName("Picture_Id");
    EXPECT_EQ(id->GetAsString(), "one");
    EXPECT_EQ(query.FieldByName("big")->GetAsInt64(), 5000000000LL);
    // Currency counts ten-thousandths: 2.25 times 10000 is 22500.
    EXPECT_EQ(query.FieldByName("f")->GetAsCurrency(), 22500);
    EXPECT_EQ(query.FieldByName("thumbnail")->GetBlobStream(), nullptr);
    query.Next();
    EXPECT_EQ(id->GetAsString(), "two"); // a field follows its query's row
    query.Next();
    EXPECT_TRUE(query.Eof());
    query.Close();
    EXPECT_TRUE(query.Fields.empty());
}

TEST_F(CvDBTest, CheckReadOnlyFindsOnlySQLitesReadOnlyError) {
    // The where clause matches no row, so the trial write changes nothing on a writable database.
    const QString probe = "update thumbnails set picture_id = picture_id where picture_id = 'probe'";
    EXPECT_FALSE(Db.CheckReadOnly(probe));
    EXPECT_FALSE(Db.ReadOnly);
    EXPECT_FALSE(Db.CheckReadOnly("update nowhere set a = 1")); // other failures are swallowed
    EXPECT_FALSE(Db.ReadOnly);

    // Opened read-only: mode bits would not stop root, so the file is opened that way.
    TCvDB reader(dbSQLite);
    reader.SetFilename(Db.GetFilename());
    // Takes effect when the file is opened, so it must precede SetConnected.
    reader.SQDB->OpenReadOnly = true;
    reader.SetConnected(true);
    EXPECT_TRUE(reader.CheckReadOnly(probe));
    // CheckReadOnly does more than answer: on finding the error it also sets the connection's
    // ReadOnly flag, after which transactions and blob writes are skipped.
    EXPECT_TRUE(reader.ReadOnly);
}

TEST_F(CvDBTest, VacuumReportsFailureInsteadOfRaising) {
    QString error;
    EXPECT_TRUE(Db.Vacuum(error));
    // SQLite refuses VACUUM inside a transaction, which makes an open one a dependable way to
    // cause a failure.
    Db.StartTransaction();
    EXPECT_FALSE(Db.Vacuum(error));
    EXPECT_TRUE(error.contains("cannot VACUUM from within a transaction")) << error.toStdString();
    Db.Rollback();
}

TEST_F(CvDBTest, TempCopyIsPrivateAndDeletedWithItsConnection) {
    Db.ExecSQL("insert into thumbnails (picture_id) values ('kept')");
    QString copyName;
    {
        // The inner block ends the copy's life. Its destructor closes the connection and, because
        // DeleteOnFree is set, removes the file, so only the name is kept for the check after the
        // block.
        std::unique_ptr<TCvDB> copy = Db.CreateTempCopy();
        ASSERT_TRUE(copy);
        copyName = copy->GetFilename();
        EXPECT_TRUE(copy->DeleteOnFree);
        EXPECT_TRUE(copy->GetConnected());
        EXPECT_NE(copyName, Db.GetFilename());
        EXPECT_TRUE(QFileInfo(copyName).fileName().startsWith("am_"));
        struct stat file {
        }, folder{};
        ASSERT_EQ(::stat(QFile::encodeName(copyName).constData(), &file), 0);
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(copyName).path()).constData(), &folder), 0);
        // st_mode also holds the file type; the mask keeps the permission bits. Only the owner may
        // read or write the copy, and only the owner may enter its folder.
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        // A folder of the user's own, not the shared system temp folder itself.
        EXPECT_EQ(QFileInfo(copyName).path() + "/", GetTempDirectory());
        EXPECT_EQ(GetStrValFromSQL(copy.get(), "select picture_id from thumbnails"), "kept");
    }
    EXPECT_FALSE(QFile::exists(copyName));

    TCvDB missing(dbSQLite);
    missing.SetFilename(Folder.File("no-such.sq3"));
    // With no source file to copy the result is a null pointer, not an exception, so callers must
    // test it.
    EXPECT_EQ(missing.CreateTempCopy(), nullptr);
    EXPECT_FALSE(Db.IsNetworkDatabase());
}

TEST_F(CvDBTest, SecretValuesAreHiddenInLogsAndErrors) {
    Db.SetDebugLevel(3);
    // The literal is registered as it appears in the SQL, quotes included, and is replaced by
    // '***' wherever text leaves the database.
    const QString secret = Db.QuotedString("0A1B2C3D");
    QString message;
    {
        // Masking lasts as long as this object. The error text must therefore be produced inside
        // the block, before the scope ends.
        TCvSecretScope scope(Db, {secret});
        Db.ExecSQL("update thumbnails set picture_id = " + secret + " where picture_id = 'x'");
        message = Message([&] { Db.ExecSQL("update nowhere set value = " + secret); });
    }
    // Two statements ran, but the failed one adds no log line; its text appears only in the
    // exception.
    ASSERT_EQ(Log.size(), 1);
    EXPECT_EQ(Log[0], Prefix() + " SQL=\"update thumbnails set picture_id = '***' where picture_id = 'x'\"");
    EXPECT_EQ(message, "CvDB.ExecSQL: SQDB.ExecSQL: Unable to execute SQL  (no such table: nowhere)\r\n"
                       "update nowhere set value = '***'");
    Log.clear();
    Db.ExecSQL("update thumbnails set picture_id = " + secret + " where picture_id = 'x'");
    EXPECT_TRUE(Log[0].contains(secret)); // the scope has ended
}

// The kind is checked first, so a SQLite connection refuses the login instead of reaching for an
// ADO engine it does not have.
TEST(CvDB, ADOLoginNeedsAnADOConnection) {
    TCvDB db(dbSQLite);
    EXPECT_EQ(Message([&] { db.ADOLogin("server", "db", "", "user"); }),
              "Cannot call ADOLogin with a database type that is not dbADO");
}
