// The SQL Server connection. No SQL Server runs here: the ODBC path itself is exercised against
// a real ODBC data source, Debian's SQLite ODBC driver; the T-SQL texts are checked as text.
#include "Library/Utils/db/LibADO.h"

#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "platform/odbc/OdbcConnection.h"

#include <gtest/gtest.h>

#include <QBuffer>

using dbtest::Message;
using dbtest::TempFolder;

namespace {
// Points a connection at the SQLite ODBC driver, which knows none of the T-SQL session options.
void UseSQLiteDriver(TADODB& db, const QString& file) {
    // ServerName has to be filled although the database is a local file, because connecting
    // without one is refused. The file's path travels as DatabaseName.
    db.OdbcDriver = QStringLiteral("SQLite3");
    db.ServerName = QStringLiteral("localhost");
    db.DatabaseName = file;
    db.SessionOptions.clear();
}

// Gives each test its own database file with one empty table, whose columns cover the types that
// the field getters convert.
class ADOTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseSQLiteDriver(Db, Folder.File("library.db"));
        Db.SetConnected(true);
        Db.ExecSQL("create table pictures (id INTEGER, big BIGINT, f FLOAT, name VARCHAR(50), "
                   "flag VARCHAR(5), data BLOB, stamp TIMESTAMP)");
    }
    TempFolder Folder;
    TADODB Db;
};

} // namespace

// The check comes before any driver is involved, so the exception has no real statement to carry
// and names "connect" in its place. The connection must stay closed afterwards.
TEST(ADODB, ConnectingWithoutServerNameFailsBeforeOpening) {
    TADODB db;
    try {
        db.SetConnected(true);
        FAIL() << "no error";
    } catch (const ADOException& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            "ServerName must be supplied to connect when using SQLOLEDB."));
        EXPECT_EQ(e.SQL, "connect");
    }
    EXPECT_FALSE(db.GetConnected());
}

// Parts that are not filled in are left out, as the first string with only a server shows. The
// ODBC form is built separately and adds the driver and the client character set.
TEST(ADODB, ConnectionStrings) {
    TADODB db;
    db.ServerName = "srv";
    EXPECT_EQ(db.GetConnectionString(), "Server=srv");
    db.DatabaseName = "Photos";
    db.IntegratedSecurity = true;
    EXPECT_EQ(db.GetConnectionString(), "Server=srv;Database=Photos;Integrated Security=SSPI");
    EXPECT_EQ(db.GetOdbcConnectionString(),
              "DRIVER=FreeTDS;SERVER=srv;DATABASE=Photos;Trusted_Connection=Yes;ClientCharset=UTF-8;");
    // Switching this off replaces Trusted_Connection with UID and PWD in the ODBC string.
    db.IntegratedSecurity = false;
    db.UserName = "ann";
    // A semicolon would end the value and a closing brace would end its quoting. The password is
    // therefore put in braces with its own brace doubled: p;w}d becomes {p;w}}d}.
    db.Password = "p;w}d";
    EXPECT_EQ(db.GetOdbcConnectionString(),
              "DRIVER=FreeTDS;SERVER=srv;DATABASE=Photos;UID=ann;PWD={p;w}}d};ClientCharset=UTF-8;");
    EXPECT_EQ(db.SessionOptions, QStringList({"set ansi_warnings off", "set ansi_nulls off"}));
    EXPECT_EQ(db.CommandTimeout, 100);
    EXPECT_EQ(db.ConnectionTimeout, 30);
}

// A lost connection reaches the user as one fixed text without the SQL. The first case has an ODBC
// state beside its text; the next two are recognised by text alone, the last of them in the middle
// of a message.
TEST(ADODB, NetworkFailuresBecomeConnectionUnavailable) {
    const QString unavailable = "Database  connection unavailable.";
    EXPECT_EQ(Message([] { RaiseAdoFailure(OdbcError("Communication link failure", "08S01"), "select 1"); }),
              unavailable);
    EXPECT_EQ(Message([] { RaiseAdoFailure(ECvPlainError("[DBNETLIB]General network error."), "select 1"); }),
              unavailable);
    EXPECT_EQ(Message([] { RaiseAdoFailure(ECvPlainError("x Connection failure y"), "select 1"); }),
              unavailable);
    // An ordinary SQL error keeps the driver's text and gets the statement appended between the
    // startsql and endsql marks.
    EXPECT_EQ(
        Message([] { RaiseAdoFailure(OdbcError("Invalid object name 'nowhere'.", "42S02"), "select 1"); }),
        "Invalid object name 'nowhere'.\r\n<BR><BR><startsql>select 1<endsql>");
}

TEST_F(ADOTest, ExecSQLCountsRowsAndLeavesNoRecordset) {
    Db.ExecSQL("insert into pictures (id, name) values (1, 'a')");
    EXPECT_EQ(Db.RowsAffected, 1);
    Db.ExecSQL("insert into pictures (id, name) values (2, 'b')");
    // There is no where clause, so both rows inserted above are changed and the count becomes 2.
    // RowsAffected speaks of the latest statement and is not a running total.
    Db.ExecSQL("update pictures set name = 'c'");
    EXPECT_EQ(Db.RowsAffected, 2);
    TADOQuery query(&Db);
    query.SQL << "delete from pictures where id = 1";
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected, 1);
    // A statement without a result set leaves the query at its end with no fields, so a loop that
    // reads until Eof does nothing.
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.GetFieldCount(), 0);
}

// Writes one row through parameters and a second with nothing but an id, then reads both back
// through the typed getters. The second row shows what each getter makes of NULL.
TEST_F(ADOTest, TypedFieldsAndBoundParameters) {
    TADOQuery insert(&Db);
    // The question marks carry no names, so the AddParam calls below must follow the order of this
    // column list.
    insert.SQL << "insert into pictures (id, big, f, name, flag, data) values (?, ?, ?, ?, ?, ?)";
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    const QByteArray blob("\x00\x01\x02\xff", 4);
    insert.Params.AddParam("id", 7, 3);
    // Larger than 2147483647, the limit of a 32-bit integer, so a value cut to 32 bits on the way
    // in or out would show.
    insert.Params.AddParam("big", 5000000000LL, 99);
    insert.Params.AddParam("f", 2.5, 5);
    insert.Params.AddParam("name", QString("Łódź   "), 1);
    insert.Params.AddParam("flag", QString("yes"), 1);
    insert.Params.AddParam("data", blob, 7);
    insert.ExecSQL();
    EXPECT_EQ(insert.Params.Count(), 0); // parameters are removed after every run
    Db.ExecSQL("insert into pictures (id) values (8)");

    TADOQuery query(&Db);
    // The order puts 7, the filled row, before 8, so the single Next further down lands on the row
    // of NULLs.
    query.SQL << "select id, big, f, name, flag, data, stamp from pictures order by id";
    query.Open();
    EXPECT_EQ(query.GetRecordCount(), 2);
    EXPECT_EQ(query.GetFieldCount(), 7);
    // Seven columns have the indexes 0 to 6. One past the end gives a null pointer, not an
    // exception.
    EXPECT_EQ(query.GetADOField(7), nullptr);
    EXPECT_EQ(query.FindField("ID"), query.GetADOField(0));
    EXPECT_EQ(query.FindField("Name")->GetName(), "name");
    EXPECT_EQ(query.FindField("id")->GetAsInteger(), 7);
    EXPECT_EQ(query.FindField("id")->GetAsFloat(), 7.0);
    EXPECT_EQ(query.FindField("big")->GetAsInt64(), 5000000000LL);
    EXPECT_DOUBLE_EQ(query.FindField("f")->GetAsFloat(), 2.5);
    // Rounding halves up would give 3; the conversion must give 2.
    EXPECT_EQ(query.FindField("f")->GetAsInteger(), 2);
    // Currency is an integer counting ten-thousandths: 2.5 times 10000 is 25000.
    EXPECT_EQ(query.FindField("f")->GetAsCurrency(), 25000);
    EXPECT_EQ(query.FindField("name")->GetAsString(), "Łódź"); // trailing blanks dropped
    EXPECT_TRUE(query.FindField("flag")->GetAsBoolean());
    EXPECT_EQ(query.FindField("data")->GetAsVariant().toByteArray(), blob);
    // The insert left stamp out, so it is NULL, which reads as time zero.
    EXPECT_EQ(query.FindField("stamp")->GetAsDateTime(), 0.0);
    query.Next();
    EXPECT_FALSE(query.Eof());
    // IsNull is the way to tell NULL from a real empty text, zero or false, since the getters
    // return just those values for it.
    EXPECT_TRUE(query.FindField("name")->IsNull());
    EXPECT_EQ(query.FindField("name")->GetAsString(), "");
    EXPECT_EQ(query.FindField("f")->GetAsInteger(), 0);
    EXPECT_FALSE(query.FindField("flag")->GetAsBoolean());
    query.Next();
    EXPECT_TRUE(query.Eof());
    query.Close();
    EXPECT_EQ(query.GetFieldCount(), 0);
}

// Letter case does not matter, as "True" shows, and an empty text counts as false like "no" and
// "false". The table is emptied for each case so that the query finds only the row under test.
TEST_F(ADOTest, BooleansOfTexts) {
    struct Case {
        const char* text;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{
             {"yes", true}, {"no", false}, {"", false}, {"True", true}, {"1", true}, {"false", false}}) {
        Db.ExecSQL("delete from pictures");
        Db.ExecSQL(QString("insert into pictures (flag) values ('%1')").arg(c.text));
        TADOQuery query(&Db);
        query.SQL << "select flag from pictures";
        query.Open();
        EXPECT_EQ(query.FindField("flag")->GetAsBoolean(), c.expected) << c.text;
    }
}

// Row 1 is rolled back and row 2 committed. Finding exactly one row with id 2 proves both, where a
// count alone would not say which one survived.
TEST_F(ADOTest, TransactionsCommitAndRollBack) {
    Db.BeginTrans();
    EXPECT_TRUE(Db.InTrans);
    Db.ExecSQL("insert into pictures (id) values (1)");
    Db.RollbackTrans();
    EXPECT_FALSE(Db.InTrans);
    Db.BeginTrans();
    Db.ExecSQL("insert into pictures (id) values (2)");
    Db.CommitTrans();
    TADOQuery query(&Db);
    query.SQL << "select id from pictures";
    query.Open();
    // An assertion that stops the test, because the field read on the next line needs a row.
    ASSERT_EQ(query.GetRecordCount(), 1);
    EXPECT_EQ(query.GetADOField(0)->GetAsInteger(), 2);
}

// The failing statement can be had in two ways: bare in the exception's SQL member, and as the
// marked tail of the message. The driver's own text is only searched for, since the driver may put
// words around it.
TEST_F(ADOTest, FailedStatementCarriesItsSql) {
    TADOQuery query(&Db);
    query.SQL << "select * from nowhere";
    try {
        query.Open();
        FAIL() << "no error";
    } catch (const ADOException& e) {
        EXPECT_EQ(e.SQL, "select * from nowhere");
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("no such table: nowhere"));
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).endsWith("\r\n<BR><BR><startsql>select * from nowhere<endsql>"));
    }
    // A failed Open leaves the query at its end, not on a half-opened row.
    EXPECT_TRUE(query.Eof());
}

TEST_F(ADOTest, SessionOptionsRunAfterConnecting) {
    TADODB other;
    UseSQLiteDriver(other, Db.DatabaseName);
    // Must be set before connecting, which is when the options are run. A table is used as the
    // option because its effect can be seen from another connection.
    other.SessionOptions = {"create table session_marker (a INTEGER)"};
    other.SetConnected(true);
    TADOQuery query(&Db);
    // Db uses the same file. If the option had not run, this query would fail for want of the
    // table instead of counting 0 rows.
    query.SQL << "select count(*) as n from session_marker";
    query.Open();
    EXPECT_EQ(query.FindField("n")->GetAsInteger(), 0);
    other.SetConnected(false);
    EXPECT_FALSE(other.GetConnected());
}

// Takes the common TCvDB interface through the ODBC engine, from login to blobs, so that code
// written against the facade can rely on the same calls with either kind of database.
TEST(CvDBOnADO, FacadeRunsStatementsBlobsAndTransactionsThroughODBC) {
    TempFolder folder;
    TCvDB db(dbADO);
    // The driver has to be chosen before ADOLogin, because the login connects at once. The empty
    // user name passed there selects integrated security.
    UseSQLiteDriver(*db.ADODB, folder.File("server.db"));
    db.ADOLogin("localhost", folder.File("server.db"), "", "");
    EXPECT_TRUE(db.GetConnected());
    EXPECT_TRUE(db.ADODB->IntegratedSecurity);
    EXPECT_EQ(db.GetServerName(), "localhost");
    EXPECT_EQ(db.GetFilename(), "");
    db.ExecSQL("create table thumbnails (picture_id VARCHAR(38), thumbnail BLOB)");

    // The length is explicit because the middle byte is zero. Otherwise only the first byte would
    // be stored.
    const QByteArray bytes("\x10\x00\x20", 3);
    QBuffer stream;
    stream.setData(bytes);
    db.ExecSQL("insert into thumbnails (picture_id, thumbnail) values ('{A}', ?)", stream);
    EXPECT_EQ(db.LastNumChanges(), 1);
    TCvQuery update(&db);
    // Writes the same stream a second time, so the later comparison also fails if the first write
    // left it in a state from which the second stores less.
    db.UpdateBlob("update thumbnails set thumbnail = ? where picture_id = '{A}'", update, stream);

    db.StartTransaction();
    EXPECT_TRUE(db.InTransaction());
    db.ExecSQL("insert into thumbnails (picture_id) values ('{B}')");
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());

    TCvQuery query(&db);
    query.GetSQL() << "select picture_id, thumbnail from thumbnails";
    query.Open();
    // For a select this is the number of rows found: {A} alone, as {B} was rolled back.
    EXPECT_EQ(query.GetRowsAffected(), 1);
    EXPECT_EQ(query.FieldByName("PICTURE_ID")->GetAsString(), "{A}");
    // A blob read and written back keeps its size: exactly the stored bytes, from position 0.
    auto read = query.FieldByName("thumbnail")->GetBlobStream();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data(), bytes);
    EXPECT_EQ(read->pos(), 0);
    query.Close();
    EXPECT_EQ(GetStrValFromSQL(&db, "select count(*) from thumbnails"), "1");
    QString error;
    EXPECT_TRUE(db.Vacuum(error));
    // The text passed in is really executed as a trial write, hence an update that sets a column
    // to itself and changes no data.
    EXPECT_FALSE(db.CheckReadOnly("update thumbnails set picture_id = picture_id"));
    EXPECT_EQ(Message([&] { db.UpdateBlobSqlite("update thumbnails set thumbnail = ?", stream); }),
              "CvDB.UpdateBlob: UpdateBlobSqlite only works with Sqlite databases.");
}

TEST(CvDBOnADO, LoginPasswordComesFromTheSecretStoreOrTheLegacyScrambledValue) {
    TempFolder folder;
    // Stored under server, database and user together. ADOLogin below has to name the same three
    // to find it, and its empty password argument leaves the store as the source.
    StoreSqlServerPassword("localhost", folder.File("server.db"), "ann", "from the keyring");
    TCvDB db(dbADO);
    UseSQLiteDriver(*db.ADODB, folder.File("server.db"));
    db.ADOLogin("localhost", folder.File("server.db"), "", "ann");
    EXPECT_FALSE(db.ADODB->IntegratedSecurity);
    EXPECT_EQ(db.ADODB->UserName, "ann");
    EXPECT_EQ(db.ADODB->Password, "from the keyring");

    TCvDB legacy(dbADO);
    UseSQLiteDriver(*legacy.ADODB, folder.File("server.db"));
    // Nothing was stored for this user, so the password comes from the argument, which ADOLogin
    // unscrambles before handing it to the connection.
    legacy.ADOLogin("localhost", folder.File("server.db"), ScrambleTextWithDefaultKey("older release"),
                    "bob");
    EXPECT_EQ(legacy.ADODB->Password, "older release");
}
