// The T-SQL of SQL Server libraries as golden text through a recording connection, and the
// database list through a real ODBC data source (Debian's SQLite ODBC driver).
#include "admin/SqlServerLibrary.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/db/LibADO.h"
#include "Library/Utils/db/LibDB.h"

#include <gtest/gtest.h>

namespace {

// Checks the statements sent to SQL Server without needing a server: a recording connection keeps
// each statement and answers through its Reply function, with one-column results built here. Tests
// set Reply first, call the library function, then compare the recorded statements in order. The
// last test instead runs a real query through the SQLite ODBC driver.
OdbcExecResult Rows(const QString& column, const QStringList& values) {
    OdbcExecResult result;
    OdbcResultSet set;
    set.Columns.push_back({column, 0});
    for (const QString& value : values) {
        set.Rows.push_back({QVariant(value)});
    }
    result.Sets.push_back(set);
    return result;
}

TEST(SqlServerLibraryTest, NamesAreBracketQuotedAndControlCharactersRefused) {
    // Only a closing bracket is doubled, because it would end the quoted name: a]b becomes [a]]b].
    // An opening one stays single, as in [[z].
    const std::vector<std::pair<QString, QString>> cases = {{"Photos", "[Photos]"},
                                                            {"My Photos", "[My Photos]"},
                                                            {"x-y", "[x-y]"},
                                                            {"a]b", "[a]]b]"},
                                                            {"[z", "[[z]"}};
    for (const auto& [name, quoted] : cases) {
        EXPECT_EQ(QuoteSqlIdentifier(name), quoted);
    }
    EXPECT_FALSE(dbtest::Message([] { QuoteSqlIdentifier(""); }).isEmpty());
    EXPECT_FALSE(dbtest::Message([] { QuoteSqlIdentifier("a\nb"); }).isEmpty());
    // The NUL is appended as a QChar, because inside a C string literal it would end the text and
    // only "a" would be tested.
    EXPECT_FALSE(dbtest::Message([] { QuoteSqlIdentifier(QString("a") + QChar(0) + "b"); }).isEmpty());
    EXPECT_EQ(SqlServerLibraryName("Photos"), "Microsoft Sql Server Library Photos");
    EXPECT_EQ(SqlServerLibraryFileName("Photos"), "Photos.mdf");
}

TEST(SqlServerLibraryTest, CreatingADatabaseRunsTheStatementsInOrder) {
    TCvDB db(dbADO);
    dbtest::RecordingOdbcConnection* server = dbtest::ConnectRecorder(db);
    // The file name comes back padded with blanks. The function returns the folder part up to and
    // including the last backslash, here C:\Data\.
    server->Reply = [](const QString& sql) {
        return sql.startsWith("select") ? Rows("filename", {"C:\\Data\\My Photos.mdf   "}) : OdbcExecResult{};
    };
    EXPECT_EQ(CreateSqlServerDatabase(db, "My Photos"), "C:\\Data\\");
    QStringList expected = {"use master", " CREATE DATABASE [My Photos]"};
    // Each option begins with a space of its own, so it can be joined to the bracketed name
    // directly.
    for (const QString& option : SqlServerDatabaseOptions()) {
        expected << "ALTER DATABASE [My Photos]" + option;
    }
    // The file's place is looked up from master, and the connection then ends up in the new
    // database.
    expected << "use master"
             << "select * from sysdatabases where name = N'My Photos'"
             << "use [My Photos]";
    EXPECT_EQ(server->Statements, expected);
    // Stops the test on a different count, since index 11 is read below.
    ASSERT_EQ(SqlServerDatabaseOptions().size(), 24);
    EXPECT_EQ(SqlServerDatabaseOptions().front(), " SET COMPATIBILITY_LEVEL = 100");
    EXPECT_EQ(SqlServerDatabaseOptions()[11], " SET CURSOR_DEFAULT  GLOBAL");
    EXPECT_EQ(SqlServerDatabaseOptions().back(), " SET PAGE_VERIFY CHECKSUM");
}

TEST(SqlServerLibraryTest, ExistenceAndSizeTakeTheNameAsALiteral) {
    TCvDB db(dbADO);
    dbtest::RecordingOdbcConnection* server = dbtest::ConnectRecorder(db);
    server->Reply = [](const QString& sql) {
        // Has to be tested first: the sp_helpdb statement also contains O''Brien and would
        // otherwise get the answer meant for the name query.
        if (sql.startsWith("sp_helpdb")) {
            return Rows("db_size", {"   12.50 MB   "});
        }
        // Only a name whose quote was doubled gets a row, so SqlDatabaseExists finds O'Brien only
        // if it escaped the literal.
        return sql.contains("O''Brien") ? Rows("name", {"O'Brien"}) : OdbcExecResult{};
    };
    EXPECT_TRUE(SqlDatabaseExists(db, "O'Brien"));
    EXPECT_FALSE(SqlDatabaseExists(db, "Other"));
    EXPECT_EQ(SqlServerDbSize(db, "O'Brien"), "12.50 MB");
    EXPECT_EQ(server->Statements,
              QStringList({"use master", "select * from sysdatabases where name = N'O''Brien'", "use master",
                           "select * from sysdatabases where name = N'Other'", "sp_helpdb N'O''Brien'"}));
    // No row for the name gives an empty location, not an error. A database of another type, as
    // below, does raise one.
    EXPECT_EQ(GetDatabaseLocation(db, "Other"), "");
    TCvDB folder(dbSQLite);
    EXPECT_EQ(dbtest::Message([&] { GetDatabaseLocation(folder, "x"); }),
              "TFormAddLibrary.GetDatabaseLocation can only be called with a database type of ADO");
}

TEST(SqlServerLibraryTest, TheListLeavesOutTheSystemDatabasesOverARealOdbcSource) {
    dbtest::TempFolder folder;
    TCvDB db(dbADO);
    // Driver and session options must be set before ADOLogin, which opens the connection with
    // them.
    db.ADODB->OdbcDriver = "SQLite3";
    db.ADODB->SessionOptions.clear();
    db.ADOLogin("localhost", folder.File("server.db"), "", "");
    // An ordinary table under the name of the server's system table, so that the query for the
    // list finds something to read.
    db.ExecSQL("create table sysdatabases (name TEXT, filename TEXT)");
    for (const char* name : {"master", "tempdb", "My Photos", "model", "msdb", "family-2024"}) {
        db.ExecSQL(QString("insert into sysdatabases values ('%1', 'C:\\Data\\%1.mdf')").arg(name));
    }
    // The four system databases are dropped and the others keep the order in which they were
    // inserted.
    EXPECT_EQ(ListUserDatabases(db), QStringList({"My Photos", "family-2024"}));
}

} // namespace
