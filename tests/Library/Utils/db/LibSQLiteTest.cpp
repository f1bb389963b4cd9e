/*
 * Runs the SQLite connection and query classes against a real database file in a temporary folder.
 * Statements go through the connection, which counts nested transactions, retries while the file
 * is locked and wraps SQLite's errors in messages that name the failing call. Queries step through
 * rows on that connection, and their fields convert the current row's value on request.
 * Transactions, locks and late commits are checked from outside as well, with a statement trace, a
 * second connection or a lock holder. Many messages are compared whole, so a change of wording or
 * line ending breaks these tests.
 */
#include "Library/Utils/db/LibSQLite.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/db/LibDbUtils.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>

#include <csignal>
#include <sys/resource.h>

using dbtest::LockHolder;
using dbtest::Message;
using dbtest::StatementTrace;
using dbtest::TempFolder;

namespace {
// Every test starts with a new file and one empty table. Folder is declared before Db, so Db is
// destroyed first, while the folder still exists.
class SQDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        Db.FileName = Folder.File("test.sq3");
        Db.SetConnected(true);
        Db.ExecSQL("create table t (a INTEGER, b TEXT, c FLOAT, d BLOB)");
    }
    // Counts through the same connection, so it also sees uncommitted rows and, after CommitLater,
    // is itself the next use that waits for the commit.
    int Count(const QString& table = "t") {
        TSQQuery query(&Db);
        query.SQL << "select count(*) as n from " + table;
        query.Open();
        return query.FindField("n")->GetAsInteger();
    }
    TempFolder Folder;
    TSQDB Db;
};

} // namespace

TEST_F(SQDBTest, ConnectRunsPragmasAndDisconnectResetsLevel) {
    EXPECT_TRUE(Db.GetConnected());
    // The transaction is left open on purpose: disconnecting has to bring the level back to 0, or
    // a later StartTransaction would count as nested and send no BEGIN.
    Db.StartTransaction();
    Db.Disconnect();
    EXPECT_FALSE(Db.GetConnected());
    EXPECT_EQ(Db.TransactionLevel, 0);
    EXPECT_EQ(Db.LastNumChanges(), 0);
}

TEST_F(SQDBTest, FailedOpenNamesFileAndSQLiteMessage) {
    TSQDB other;
    other.FileName = Folder.File("missing/folder/x.sq3");
    const QString message = Message([&] { other.SetConnected(true); });
    // Each layer puts its own name in front, so the outer SetConnected comes before the inner
    // Connect that met the error.
    EXPECT_EQ(message, "SQDB.SetConnected: SQDB.Connect: Failed to open database \"" + other.FileName +
                           "\" : unable to open database file");
    EXPECT_FALSE(other.GetConnected());
}

TEST_F(SQDBTest, NestedTransactionsReachSQLiteOnlyAtTheOutermostLevel) {
    struct Case {
        const char* name;
        std::vector<char> calls; // B begin, C commit, R rollback
        QStringList sent;
        int rowsAfter;
    };
    // Only the call that leaves level 1 decides the outcome. In B B R C the inner rollback just
    // counts 2 down to 1, and the final commit keeps the row; in B B C R the final rollback also
    // discards what the inner commit seemed to keep. Calls at level 0 send nothing.
    const std::vector<Case> cases = {
        {"begin begin commit commit", {'B', 'B', 'C', 'C'}, {"BEGIN TRANSACTION;", "COMMIT;"}, 1},
        {"inner rollback keeps work", {'B', 'B', 'R', 'C'}, {"BEGIN TRANSACTION;", "COMMIT;"}, 1},
        {"outer rollback", {'B', 'B', 'C', 'R'}, {"BEGIN TRANSACTION;", "ROLLBACK;"}, 0},
        {"commit at level 0", {'C'}, {}, 1},
        {"rollback at level 0", {'R'}, {}, 1},
    };
    for (const Case& c : cases) {
        // Emptied before the trace starts, so that the delete is not among the recorded
        // statements.
        Db.ExecSQL("delete from t");
        StatementTrace trace(Db.Handle);
        bool inserted = false;
        for (char call : c.calls) {
            if (call == 'B') {
                Db.StartTransaction();
            } else if (call == 'C') {
                Db.Commit();
            } else {
                Db.Rollback();
            }
            // The row goes in at the deepest level, where both the inner and the outer call could
            // affect it. The cases that never reach level 2 insert it after their calls, outside
            // any transaction.
            if (!inserted && Db.TransactionLevel == 2) {
                Db.ExecSQL("insert into t (a) values (1)");
                inserted = true;
            }
        }
        if (!inserted) {
            Db.ExecSQL("insert into t (a) values (1)");
        }
        // With the insert taken out, what remains is the transaction statements alone. The
        // comparison has to come before Count, whose select would be traced too.
        trace.Statements.removeAll("insert into t (a) values (1)");
        EXPECT_EQ(trace.Statements, c.sent) << c.name;
        EXPECT_EQ(Db.TransactionLevel, 0) << c.name;
        EXPECT_EQ(Count(), c.rowsAfter) << c.name;
    }
}

TEST_F(SQDBTest, FailedCommitRollsBackTheWholeTransaction) {
    Db.ExecSQL("PRAGMA foreign_keys = ON");
    Db.ExecSQL("create table parent (id INTEGER PRIMARY KEY)");
    // A deferred key is checked at COMMIT and not at the insert. The child row with pid 42 is
    // therefore accepted although parent is empty, and the error comes from Commit.
    Db.ExecSQL("create table child (pid INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    std::vector<QString> log;
    Db.DebugLevel = 1;
    Db.OnLog = [&](const QString& line) { log.push_back(line); };
    Db.StartTransaction();
    Db.ExecSQL("insert into t (a) values (1)");
    Db.ExecSQL("insert into child (pid) values (42)");
    const QString message = Message([&] { Db.Commit(); });
    EXPECT_TRUE(message.startsWith(
        "Error committing transaction (Rolled back): SQDB.ExecSQL: Unable to execute SQL "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("FOREIGN KEY constraint failed"));
    // SQLite keeps the transaction open after such a failed COMMIT, so Commit has to send a
    // ROLLBACK itself. The valid row in t is lost together with the bad child row.
    EXPECT_EQ(Db.TransactionLevel, 0);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Count("child"), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Error committing transaction ... rolling back !");
}

// A commit handed to a thread of its own: the connection's next use waits for it, another
// connection then sees its rows, and one that fails is rolled back and reported to its caller's
// callback on the thread that used the connection next.
TEST_F(SQDBTest, ALateCommitIsWaitedForByTheNextUseAndAFailedOneIsRolledBackAndReported) {
    Db.ExecSQL("PRAGMA foreign_keys = ON");
    Db.ExecSQL("create table parent (id INTEGER PRIMARY KEY)");
    Db.ExecSQL("create table child (pid INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    QStringList failures;
    const auto failed = [&](const QString& error) { failures << error; };

    Db.StartTransaction();
    Db.StartTransaction();
    Db.ExecSQL("insert into t (a) values (1)");
    // Called at level 2, so no commit starts yet; the second call takes level 1 to 0 and hands the
    // work over.
    Db.CommitLater(failed);
    EXPECT_EQ(Db.TransactionLevel, 1) << "an inner level only counts down";
    Db.CommitLater(failed);
    EXPECT_EQ(Db.TransactionLevel, 0);
    // This select is the next use. Once it returns the commit has finished, which is why the
    // second connection can be opened and must find the row.
    EXPECT_EQ(Count(), 1);
    TSQDB other;
    other.FileName = Db.FileName;
    other.SetConnected(true);
    TSQQuery seen(&other);
    seen.SQL << "select count(*) as n from t";
    seen.Open();
    EXPECT_EQ(seen.FindField("n")->GetAsInteger(), 1);
    seen.Close();
    other.SetConnected(false);

    Db.StartTransaction();
    Db.ExecSQL("insert into t (a) values (2)");
    Db.ExecSQL("insert into child (pid) values (42)");
    Db.CommitLater(failed);
    // The failed commit comes to light here: Count waits, the rollback removes row 2, and the
    // callback fills failures before the checks below read it. Row 1 stays from the earlier
    // commit.
    EXPECT_EQ(Count(), 1) << "rolled back";
    EXPECT_EQ(Count("child"), 0);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("Error committing transaction (Rolled back): "))
        << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains("FOREIGN KEY constraint failed")) << failures[0].toStdString();
    Db.ExecSQL("insert into t (a) values (3)"); // the connection goes on working
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(failures.size(), 1);
}

// A file that may not grow fails the COMMIT itself; SQLite has then ended the transaction, and
// the message keeps its first error instead of the failed ROLLBACK's.
TEST_F(SQDBTest, CommitOnAFullDiskKeepsTheErrorThatSaysSo) {
    Db.ExecSQL("PRAGMA cache_size = -65536"); // nothing reaches the file before the COMMIT
    Db.ExecSQL("insert into t (a) values (1)");
    Db.StartTransaction();
    // The hex text has 4,000,000 characters, far more than the 64 KiB the file may still grow, yet
    // it fits the 64 MiB page cache, so the insert itself succeeds.
    Db.ExecSQL("insert into t (a, b) values (2, hex(randomblob(2000000)))");
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that SQLite can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    rlimit cut = old;
    cut.rlim_cur = rlim_t(QFileInfo(Db.FileName).size() + 64 * 1024);
    ::setrlimit(RLIMIT_FSIZE, &cut);
    // The limit holds for the whole process, so it covers just the commit and is lifted before
    // anything else has to write.
    const QString message = Message([&] { Db.Commit(); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // Which of the two texts appears depends on the error code the failed write returned, so both
    // count as the first error.
    EXPECT_TRUE(message.contains("database or disk is full") || message.contains("disk I/O error"))
        << message.toStdString();
    EXPECT_FALSE(message.contains("no transaction is active")) << message.toStdString();
    EXPECT_EQ(Db.TransactionLevel, 0);
    // The row committed before the transaction is still there and row 2 is gone.
    EXPECT_EQ(Count(), 1);
    Db.ExecSQL("insert into t (a) values (3)"); // the connection goes on working
    EXPECT_EQ(Count(), 2);
}

TEST_F(SQDBTest, StatementSucceedsAfterAnotherProcessReleasesItsLock) {
    LockHolder holder(Db.FileName);
    std::vector<QString> log;
    std::vector<int> waits;
    Db.DebugLevel = 2;
    Db.OnLog = [&](const QString& line) { log.push_back(line); };
    // The lock is released during the third wait, so the attempt after it succeeds. That gives
    // three retries, three waits of 500 ms and three log lines.
    Db.LockWait = [&](int ms) {
        waits.push_back(ms);
        if (waits.size() == 3) {
            holder.Release();
        }
    };
    Db.ExecSQL("insert into t (a) values (7)");
    EXPECT_EQ(Db.LastLockRetries, 3);
    EXPECT_EQ(waits, (std::vector<int>{500, 500, 500}));
    EXPECT_EQ(log, (std::vector<QString>{"DB Is locked (1 times).", "DB Is locked (2 times).",
                                         "DB Is locked (3 times)."}));
    EXPECT_EQ(Count(), 1);
}

TEST_F(SQDBTest, LockHeldPastTheRetriesFailsWithLockedMessage) {
    LockHolder holder(Db.FileName);
    int waits = 0;
    // The lock is never released, so the statement gives up after 20 waits, and the message then
    // says that the database was locked.
    Db.LockWait = [&](int) { ++waits; };
    const QString sql = "insert into t (a) values (7)";
    const QString message = Message([&] { Db.ExecSQL(sql); });
    EXPECT_EQ(
        message,
        "SQDB.ExecSQL: Unable to execute SQL (DB was locked): database is locked (database is locked)\r\n" +
            sql);
    EXPECT_EQ(waits, 20);
    EXPECT_EQ(Db.LastLockRetries, 20);
}

TEST_F(SQDBTest, FailedStatementCarriesSQLiteMessageAndSql) {
    const QString message = Message([&] { Db.ExecSQL("insert into nowhere values (1)"); });
    EXPECT_EQ(
        message,
        "SQDB.ExecSQL: Unable to execute SQL  (no such table: nowhere)\r\ninsert into nowhere values (1)");
}

TEST_F(SQDBTest, OpenOfEmptyResultIsEofWithoutFields) {
    TSQQuery query(&Db);
    query.SQL << "select * from t";
    query.Open();
    // Fields exist only once a row has been read. On an empty result even column 0 yields a null
    // pointer, so callers have to test Eof before they touch a field.
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldCount(), 0);
    EXPECT_EQ(query.GetSQField(0), nullptr);
}

TEST_F(SQDBTest, TypedFieldsReadEveryColumnType) {
    Db.ExecSQL("insert into t (a, b, c, d) values (5000000000, 'Grüße', 1.5, x'00ff10')");
    Db.ExecSQL("insert into t (a, b, c, d) values (NULL, NULL, NULL, NULL)");
    TSQQuery query(&Db);
    // The empty second line shows that lines are joined with CR LF. It is removed again before the
    // query is opened.
    query.SQL << "select a, b, c, d from t"
              << "";
    EXPECT_EQ(query.GetSafeSQL(), "select a, b, c, d from t\r\n");
    query.SQL.removeLast();
    query.Open();
    ASSERT_EQ(query.FieldCount(), 4);
    // Names are found without regard to case. The pointers stay usable after Next and then read
    // the new row, which the NULL checks below rely on.
    const TSQField* a = query.FindField("A");
    const TSQField* b = query.FindField("b");
    const TSQField* c = query.FindField("c");
    const TSQField* d = query.FindField("d");
    // 5000000000 does not fit 32 bits, so only the 64-bit getter can return it whole.
    EXPECT_EQ(a->GetAsInt64(), 5000000000LL);
    EXPECT_EQ(a->GetAsString(), "5000000000");
    EXPECT_EQ(b->GetAsString(), "Grüße");
    EXPECT_DOUBLE_EQ(c->GetAsFloat(), 1.5);
    EXPECT_EQ(c->GetAsInteger(), 1);
    // Currency is an integer in units of 1/10000, so 1.5 becomes 15000, while GetAsInteger drops
    // the fraction and gives 1.
    EXPECT_EQ(c->GetAsCurrency(), 15000);
    EXPECT_EQ(d->BlobSize(), 3);
    EXPECT_EQ(b->BlobSize(), 0);
    auto stream = d->GetBlobStream();
    ASSERT_TRUE(stream);
    // The length is passed because the first byte is zero and would otherwise end the literal. The
    // stream is handed over positioned at its end, so a reader has to go back to 0 first.
    EXPECT_EQ(stream->data(), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(stream->pos(), 3);
    EXPECT_EQ(b->GetBlobStream(), nullptr);
    query.Next();
    ASSERT_FALSE(query.Eof());
    for (const TSQField* field : {a, b, c, d}) {
        EXPECT_TRUE(field->IsNull());
        EXPECT_EQ(field->GetAsString(), "");
        EXPECT_EQ(field->GetAsInteger(), 0);
        EXPECT_EQ(field->GetAsDateTime(), 0.0);
        EXPECT_FALSE(field->GetAsBoolean());
    }
    query.Next();
    EXPECT_TRUE(query.Eof());
}

TEST_F(SQDBTest, BooleanAndDateConversionsFollowTheColumnType) {
    QLocale::setDefault(QLocale(QLocale::German));
    struct Case {
        const char* literal;
        bool boolean;
        double date;
    };
    const double noon2005 = EncodeDateTime(QDate(2005, 12, 3), QTime(12, 30, 15));
    // Column d is declared BLOB, so SQLite stores each literal in its own type, and the getter has
    // to choose by the stored type. Text is true for 'true' in any case and for '1x', but not for
    // 'yes'; a number is true when it is not 0 and serves directly as the day count. A date of -1
    // skips the date check.
    const std::vector<Case> cases = {
        {"'true'", true, -1},
        {"'TRUE'", true, -1},
        {"'yes'", false, -1},
        {"''", false, -1},
        {"'1x'", true, -1},
        {"2", true, 2.0},
        {"0", false, 0.0},
        {"0.0", false, 0.0},
        {"1.5", true, 1.5},
        {"x'01'", false, 0.0},
        {"'2005-12-03 12:30:15'", false, noon2005},
        {"'2005-12-03T12:30:15.000'", false, noon2005},
    };
    for (const Case& c : cases) {
        Db.ExecSQL("delete from t");
        Db.ExecSQL(QString("insert into t (d) values (%1)").arg(c.literal));
        TSQQuery query(&Db);
        query.SQL << "select d from t";
        query.Open();
        EXPECT_EQ(query.GetSQField(0)->GetAsBoolean(), c.boolean) << c.literal;
        if (c.date >= 0) {
            // The tolerance of 1e-9 day is about 0.09 ms, well under the second that the texts
            // resolve.
            EXPECT_NEAR(query.GetSQField(0)->GetAsDateTime(), c.date, 1e-9) << c.literal;
        }
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(SQDBTest, TextThatIsNoDateRaisesConversionError) {
    Db.ExecSQL("insert into t (b) values ('not a date')");
    TSQQuery query(&Db);
    query.SQL << "select b from t";
    query.Open();
    const QString message = Message([&] { query.GetSQField(0)->GetAsDateTime(); });
    EXPECT_EQ(message, "SQField.GetAsDateTime: 'not a date' is not a valid date and time");
}

TEST_F(SQDBTest, AnsiStringsReturnUtf8BytesUndecoded) {
    Db.ExecSQL("insert into t (b) values ('é')");
    TSQQuery query(&Db);
    query.SQL << "select b from t";
    query.Open();
    EXPECT_EQ(query.GetSQField(0)->GetAsString(), "é");
    // The setting also acts on a query that is already open. The letter is two bytes in UTF-8, and
    // each byte becomes one character, hence size 2.
    Db.AnsiStrings = true;
    EXPECT_EQ(query.GetSQField(0)->GetAsString().size(), 2);
}

TEST_F(SQDBTest, FailingStepInARowLoopRaisesInsteadOfLoopingOn) {
    Db.ExecSQL("insert into t (a) values (1)");
    Db.ExecSQL("insert into t (a) values (2)");
    TSQQuery query(&Db);
    // The subtraction gives the smallest 64-bit integer, whose absolute value does not fit 64
    // bits. SQLite computes a row when it is stepped to, so row 1 reads well and the error comes
    // from Next.
    query.SQL << "select case when a = 2 then abs(-9223372036854775807 - 1) else a end as v from t";
    query.Open();
    EXPECT_EQ(query.FindField("v")->GetAsInteger(), 1);
    const QString message = Message([&] { query.Next(); });
    EXPECT_TRUE(message.startsWith("SQQuery.Next: Unable to read next row.  Result=1 (integer overflow)"))
        << message.toStdString();
    // Eof is set even though Next raised, so a loop that catches the error still ends.
    EXPECT_TRUE(query.Eof());
}

TEST_F(SQDBTest, PrepareFailureAndClosedConnectionAreReported) {
    TSQQuery query(&Db);
    query.SQL << "select * from nowhere";
    EXPECT_EQ(Message([&] { query.Open(); }),
              "SQQuery.Open: Error executing SQL (no such table: nowhere)\r\nselect * from nowhere");
    // The same query object is used again after its failed Open. This time the missing connection
    // is reported, and the unknown table is never reached.
    query.Close();
    Db.Disconnect();
    EXPECT_EQ(Message([&] { query.Open(); }),
              "SQQuery.Open: DB not connected (unable to open query: select * from nowhere)");
}

TEST_F(SQDBTest, UpdateHookReportsChangedTables) {
    QStringList tables;
    Db.OnDatabaseChanged = [&](TSQDB* sender, const QString& database, const QString& table) {
        EXPECT_EQ(sender, &Db);
        tables << database + "." + table;
    };
    Db.ExecSQL("insert into t (a) values (1)");
    // Assigning the callback is not enough; changes are reported from
    // StartMonitoringDatabaseChanges on.
    EXPECT_TRUE(tables.isEmpty());
    Db.StartMonitoringDatabaseChanges();
    Db.ExecSQL("insert into t (a) values (2)");
    // The hook fires once per row: one insert and two deleted rows make three entries. The
    // condition matters, because SQLite empties a table without calling the hook when a delete has
    // no WHERE.
    Db.ExecSQL("delete from t where a > 0");
    EXPECT_EQ(tables, QStringList({"main.t", "main.t", "main.t"}));
}

TEST_F(SQDBTest, WritingAFileOpenedReadOnlyFailsWithReadOnlyError) {
    TSQDB reader;
    reader.FileName = Db.FileName;
    reader.OpenReadOnly = true;
    reader.SetConnected(true);
    const QString message = Message([&] { reader.ExecSQL("insert into t (a) values (1)"); });
    EXPECT_TRUE(message.contains("attempt to write a readonly database")) << message.toStdString();
}

TEST_F(SQDBTest, DisconnectWithAQueryStillOpenSucceeds) {
    Db.ExecSQL("insert into t (a) values (1)");
    TSQQuery query(&Db);
    query.SQL << "select a from t";
    query.Open();
    // An empty message means nothing was raised. The query outlives the connection here, and its
    // Close has to work after the disconnect.
    EXPECT_EQ(Message([&] { Db.Disconnect(); }), "");
    EXPECT_FALSE(Db.GetConnected());
    query.Close();
    Db.SetConnected(true);
    // The insert above changed one row, but the count belongs to the connection and starts at 0 on
    // the new one.
    EXPECT_EQ(Db.LastNumChanges(), 0);
}
