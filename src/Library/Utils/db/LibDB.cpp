/*
 * Gives the rest of the program one interface to two engines, SQL Server through TADODB and SQLite
 * through TSQDB, chosen by DbType when a TCvDB is built. A TCvQuery wraps the query of the same
 * engine, and its TCvField objects only point at that engine's fields, so they last until the next
 * Open, ExecSQL or Close. The usual order is to connect, fill GetSQL, call Open, then read fields
 * and call Next until Eof. Errors caught by DbGuard and lines written to the log pass through
 * RedactSql, which hides the literals registered by a living TCvSecretScope.
 */
#include "Library/Utils/db/LibDB.h"

#include "Library/Utils/core/WebUtilsBase.h"
#include "Library/Utils/db/DbEnvironment.h"

#include <QFile>
#include <QTime>

#include <cstdlib>

namespace {
const QString kRedacted = QStringLiteral("'***'");

QString CurrentTimeOfDay() {
    return QTime::currentTime().toString(u"HH:mm:ss ");
}

// The whole stream from its start, whatever its position.
QByteArray ReadAll(QIODevice& stream) {
    // The stream is handed back open or closed as it came, but one that was open is left at its
    // end.
    const bool wasOpen = stream.isOpen();
    if (!wasOpen && !stream.open(QIODevice::ReadOnly)) {
        throw ECvPlainError("Unable to read the blob stream");
    }
    stream.seek(0);
    QByteArray bytes = stream.readAll();
    if (!wasOpen) {
        stream.close();
    }
    return bytes;
}
} // namespace

// Runs a routine of the facade: a failure is raised again as a plain error with the prefix,
// with the values of secret-bearing statements hidden.
template <class F> decltype(auto) DbGuard(const TCvDB& db, const char* prefix, F&& body) {
    // An ADOException carries its whole SQL in the message, so the hiding runs over the complete
    // text. Callers see only ECvPlainError, with the prefixes of nested guards lined up outermost
    // first.
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        throw ECvPlainError(db.RedactSql(QString::fromLatin1(prefix) + ExceptionMessage(e)));
    }
}

// ---------------------------------------------------------------------------------------------
// TCvDB

TCvDB::TCvDB(int databaseKind)
    : DbType(databaseKind == dbADO ? dbADO : dbSQLite), LogClock(CurrentTimeOfDay) {
    // The members, the list of secrets among them, are built before this body, so the guard can
    // already use *this. A kind other than dbADO becomes SQLite.
    DbGuard(*this, "CvDB.Create: ", [&] {
        if (DbType == dbADO) {
            ADODB = std::make_unique<TADODB>();
        } else {
            DebugLevel = ReadSqliteDebugLevel();
            SQDB = std::make_unique<TSQDB>();
            // Sends the engine's lines through AddToSaveLog, which adds time and file name. The
            // lambda keeps this, so the object must stay at one address.
            SQDB->OnLog = [this](const QString& line) { AddToSaveLog(line); };
            SQDB->DebugLevel = DebugLevel;
        }
    });
}

TCvDB::~TCvDB() {
    try {
        if (GetConnected()) {
            SetConnected(false);
        }
        // Comes after disconnecting, since some systems refuse to delete a file that is still
        // open.
        if (DeleteOnFree && SQDB && !SQDB->FileName.isEmpty()) {
            QFile::remove(SQDB->FileName);
        }
    } catch (...) {
        // Nothing sensible can be done with a failure while freeing.
    }
}

bool TCvDB::GetConnected() const {
    return DbType == dbADO ? ADODB->GetConnected() : SQDB->GetConnected();
}

void TCvDB::SetConnected(bool value) {
    DbGuard(*this, "CvDB.SetConnected: ", [&] {
        if (DbType == dbADO) {
            ADODB->SetConnected(value);
        } else {
            SQDB->SetConnected(value);
        }
    });
}

void TCvDB::StartTransaction() {
    // On a read-only library start, commit and rollback do nothing, so callers can keep the same
    // sequence of calls without testing the flag.
    if (ReadOnly) {
        return;
    }
    DbGuard(*this, "Unable to StartTransaction: ", [&] {
        if (DbType == dbADO) {
            ADODB->BeginTrans();
        } else {
            SQDB->StartTransaction();
        }
    });
}

void TCvDB::Commit() {
    if (ReadOnly) {
        return;
    }
    DbGuard(*this, "CvDB.Commit: ", [&] {
        if (DbType == dbADO) {
            ADODB->CommitTrans();
        } else {
            SQDB->Commit();
        }
    });
}

void TCvDB::CommitLater(std::function<void(const QString& error)> failed) {
    if (ReadOnly) {
        return;
    }
    // SQL Server commits at once: a failure is raised from here and the callback is not called, so
    // callers must be ready for both ways.
    if (DbType == dbADO) {
        Commit();
        return;
    }
    DbGuard(*this, "CvDB.Commit: ", [&] { SQDB->CommitLater(std::move(failed)); });
}

void TCvDB::Settle() {
    // Nothing is left pending on SQL Server, where CommitLater has already committed.
    if (DbType != dbADO && SQDB) {
        SQDB->Settle();
    }
}

void TCvDB::Rollback() {
    if (ReadOnly) {
        return;
    }
    DbGuard(*this, "CvDB.Rollback: ", [&] {
        if (DbType == dbADO) {
            ADODB->RollbackTrans();
        } else {
            SQDB->Rollback();
        }
    });
}

bool TCvDB::InTransaction() const {
    return DbType == dbADO ? ADODB->InTrans : SQDB->InTransaction();
}

void TCvDB::LogStatement(const QString& sql) const {
    // Needs SQLite, as SQDB is read without a test. Level 2 logs only lock waits, level 3 and up
    // the statement too; at level 2 with 0 retries text stays empty and no line is written.
    if (DebugLevel <= 1) {
        return;
    }
    QString text;
    if (SQDB->LastLockRetries > 0) {
        text = "(DB LOCKED for " + QString::number(SQDB->LastLockRetries) + " retries) ";
    }
    if (DebugLevel > 2) {
        text += " SQL=\"" + sql + "\"";
    }
    if (!text.isEmpty()) {
        AddToSaveLog(text);
    }
}

void TCvDB::ExecSQL(const QString& sql) {
    DbGuard(*this, "CvDB.ExecSQL: ", [&] {
        if (DbType == dbADO) {
            ADODB->ExecSQL(sql);
        } else {
            SQDB->ExecSQL(sql);
            LogStatement(sql);
        }
    });
}

void TCvDB::ExecSQL(const QString& sql, QIODevice& blob) {
    DbGuard(*this, "CvDB.ExecSQL: ", [&] {
        if (DbType == dbADO) {
            TADOQuery query(ADODB.get());
            query.SQL << sql;
            query.Params.AddParam(QStringLiteral("metadata"), ReadAll(blob), 7);
            query.ExecSQL();
            // This query bypasses TADODB::ExecSQL, so the count is copied by hand; otherwise
            // LastNumChanges would return that of an earlier statement.
            ADODB->RowsAffected = query.RowsAffected;
        } else {
            UpdateBlobSqlite(sql, blob);
            LogStatement(sql);
        }
    });
}

void TCvDB::UpdateBlob(const QString& sql, TCvQuery& query, QIODevice& blob) {
    if (DbType != dbADO) {
        UpdateBlobSqlite(sql, blob);
        return;
    }
    // The text is appended, and ExecSQL drops the parameters if an earlier result is still held,
    // so on SQL Server the query passed in must be closed and its SQL empty. SQLite does not use
    // the query.
    query.GetSQL() << sql;
    query.ADOQuery->Params.AddParam(QStringLiteral("thumbnail"), ReadAll(blob), 7);
    query.ExecSQL();
}

void TCvDB::UpdateBlobSqlite(const QString& sql, QIODevice& blob) {
    if (ReadOnly) {
        return;
    }
    DbGuard(*this, "CvDB.UpdateBlob: ", [&] {
        if (DbType == dbADO) {
            throw ECvPlainError("UpdateBlobSqlite only works with Sqlite databases.");
        }
        if (!sql.contains(u'?')) {
            throw ECvPlainError("SQL must include a ? parameter" + sql);
        }
        WriteBlobSqlite(sql, ReadAll(blob));
    });
}

void TCvDB::WriteBlobSqlite(const QString& sql, const QByteArray& bytes) {
    const TSQLite3EntryPoints& api = SQDB->Api();
    sqlite3* connection = SQDB->Connection();
    // Cleared so that LogStatement, called afterwards, does not report the waits of an earlier
    // statement.
    SQDB->LastLockRetries = 0;
    if (!connection) {
        throw ESQLiteException("DB not connected (unable to execute SQL: " + sql + ")");
    }
    sqlite3_stmt* statement = nullptr;
    const int prepared = api.Prepare(connection, sql.toUtf8().constData(), -1, &statement, nullptr);
    // Frees the statement on each way out, including the throws below; a statement left over would
    // keep SQLite from closing the connection.
    struct Finalize {
        const TSQLite3EntryPoints& Api;
        sqlite3_stmt*& Statement;
        ~Finalize() {
            if (Statement) {
                Api.sqlite3_finalize(Statement);
            }
        }
    } finalize{api, statement};
    if (prepared != SQLITE_OK) {
        throw ECvPlainError("Could not prepare SQL statement: " + QString::number(prepared) + "  :" + sql);
    }
    // SQLite reports success without a statement when the text is empty or holds only a comment.
    if (!statement) {
        throw ECvPlainError("Could not prepare SQL statement" + sql);
    }
    // The bytes outlive the step, so SQLite reads them in place; an empty blob is stored as such.
    static const char kEmpty = 0;
    // SQLite binds a null pointer as NULL, so even a blob of length 0 needs an address to point
    // at.
    const char* data = bytes.isEmpty() ? &kEmpty : bytes.constData();
    // Parameters count from 1, so the blob goes to the first ?; a further one would stay unbound
    // and be read as NULL.
    if (api.sqlite3_bind_blob(statement, 1, data, int(bytes.size()), SQLITE_STATIC) != SQLITE_OK) {
        throw ECvPlainError("Error binding blob to database: " + sql);
    }
    // Only a finished statement counts: one that returns a row gives SQLITE_ROW and is raised as
    // an error.
    if (api.sqlite3_step(statement) != SQLITE_DONE) {
        throw ECvPlainError("Error executing SQL statement: " + sql);
    }
}

qint32 TCvDB::LastNumChanges() const {
    return DbGuard(*this, "CvDB.LastNumChanges: ", [&] {
        // Read this right after the write. On SQL Server it covers statements run by
        // TCvDB::ExecSQL; one run through a TCvQuery leaves it unchanged.
        return DbType == dbADO ? ADODB->RowsAffected : SQDB->LastNumChanges();
    });
}

bool TCvDB::Vacuum(QString& errorText) {
    // Nothing is done for SQL Server, and that counts as success. The text in errorText is set
    // only when false is returned.
    if (DbType == dbADO) {
        return true;
    }
    try {
        SQDB->ExecSQL("vacuum");
        return true;
    } catch (const std::exception& e) {
        errorText = ExceptionMessage(e);
        return false;
    }
}

bool TCvDB::CheckReadOnly(const QString& probeSql) {
    if (DbType == dbADO) {
        return false;
    }
    try {
        // The probe is really run, so it must be a write that does no harm when it succeeds.
        // SQLite's "attempt to write a readonly database" contains the word looked for; a
        // different failure, such as a lock, returns false and leaves ReadOnly as it was.
        SQDB->ExecSQL(probeSql);
        return false;
    } catch (const std::exception& e) {
        if (ExceptionMessage(e).toUpper().contains(QLatin1String("READONLY"))) {
            ReadOnly = true;
            return true;
        }
        return false;
    }
}

void TCvDB::SetAnsiStrings(bool value) {
    if (SQDB) {
        SQDB->AnsiStrings = value;
    }
}

void TCvDB::SetDebugLevel(qint32 level) {
    DebugLevel = level;
    if (SQDB) {
        SQDB->DebugLevel = level;
    }
}

void TCvDB::AddToSaveLog(const QString& text) const {
    if (!OnLog) {
        return;
    }
    DbGuard(*this, "CvDB.AddToSaveLog: ", [&] {
        const QString name = DbType == dbADO ? ADODB->ServerName : SQDB->FileName;
        // Hiding runs last, over the finished line, so it covers the name as well as the text.
        OnLog(RedactSql(LogClock() + "  " + name + "  " + text));
    });
}

bool TCvDB::IsNetworkDatabase() const {
    return DbType != dbADO && IsNetworkPath(SQDB->FileName);
}

std::unique_ptr<TCvDB> TCvDB::CreateTempCopy() const {
    // Callers must expect null, both for SQL Server and when no copy of the file could be made.
    if (DbType == dbADO) {
        return nullptr;
    }
    const QString copy = CopyToPrivateTempFile(SQDB->FileName, QStringLiteral("am_ndx"));
    if (copy.isEmpty()) {
        return nullptr;
    }
    auto db = std::make_unique<TCvDB>(dbSQLite);
    // Marked before connecting, so that the destructor deletes the copy even if SetConnected
    // throws.
    db->DeleteOnFree = true;
    db->SetFilename(copy);
    db->SetConnected(true);
    return db;
}

QString TCvDB::GetFilename() const {
    return DbType == dbADO ? QString() : SQDB->FileName;
}

void TCvDB::SetFilename(const QString& fileName) {
    if (SQDB) {
        SQDB->FileName = fileName;
    }
}

QString TCvDB::GetDatabaseName() const {
    return DbType == dbADO ? ADODB->DatabaseName : QString();
}

QString TCvDB::GetServerName() const {
    return DbType == dbADO ? ADODB->ServerName : QString();
}

void TCvDB::SetServerName(const QString& name) {
    if (ADODB) {
        ADODB->ServerName = name;
    }
}

void TCvDB::ADOLogin(const QString& server, const QString& database, const QString& scrambledPassword,
                     const QString& userName) {
    if (DbType != dbADO) {
        throw ECvPlainError("Cannot call ADOLogin with a database type that is not dbADO");
    }
    ADODB->ServerName = server;
    ADODB->DatabaseName = database;
    if (!userName.isEmpty()) {
        ADODB->UserName = userName;
        // The secret store holds the password; a value scrambled by an older release still serves.
        ADODB->Password = scrambledPassword.isEmpty() ? ReadSqlServerPassword(server, database, userName)
                                                      : UnscrambleDbPassword(scrambledPassword);
        ADODB->IntegratedSecurity = false;
    } else {
        ADODB->IntegratedSecurity = true;
    }
    // Does nothing when the connection is already open, so disconnect before logging in to another
    // server or database.
    ADODB->SetConnected(true);
}

QString TCvDB::QuotedString(const QString& text) const {
    // The :: picks the free function; without it the name would find this method, which would call
    // itself without end. DateForDbSQL needs it for the same reason.
    return DbType == dbADO ? QuotedNullNString(text) : ::QuotedString(text);
}

QString TCvDB::DateForDbSQL(TDateTime dateTime) const {
    return DbType == dbADO ? QuotedNullDateTime(dateTime) : ::DateForDbSQL(dateTime);
}

void TCvDB::CheckColumnSize(const QString& column, const QString& text, int size) const {
    // Only warns and leaves the text as it is. The session option "set ansi_warnings off" makes
    // SQL Server cut long text without an error, so 300 characters for a column of 255 would
    // otherwise go unnoticed.
    if (DbType == dbADO && text.size() > size) {
        AddToSaveLog("Warning: text of " + QString::number(text.size()) + " characters for column " + column +
                     " (size " + QString::number(size) + ") will be cut");
    }
}

QString TCvDB::RedactSql(const QString& text) const {
    if (FSecrets.empty()) {
        return text;
    }
    QString result = text;
    // Secrets are matched as the literals written in the SQL, quotes included, so they must be
    // registered in exactly that form.
    for (const QString& secret : FSecrets) {
        result.replace(secret, kRedacted);
    }
    return result;
}

TCvSecretScope::TCvSecretScope(TCvDB& db, const QStringList& literals) : FDb(db), FCount(db.FSecrets.size()) {
    for (const QString& literal : literals) {
        // NULL and '' turn up all over ordinary statements and would be blanked out in each, so
        // they are not registered.
        if (!literal.isEmpty() && literal != QLatin1String("NULL") && literal != QLatin1String("''")) {
            FDb.FSecrets.push_back(literal);
        }
    }
}

TCvSecretScope::~TCvSecretScope() {
    // Cuts the list back to its length at construction: with 1 secret before and 2 added, 3 goes
    // back to 1. Scopes must therefore end in reverse order, as nested blocks do.
    FDb.FSecrets.resize(FCount);
}

// ---------------------------------------------------------------------------------------------
// TCvField

std::unique_ptr<TCvField> TCvField::CreateADO(TADOField* field) {
    // The wrapper does not own the field; the engine's query does, and frees it when its result is
    // closed.
    auto result = std::make_unique<TCvField>();
    result->DbType = dbADO;
    result->ADOField = field;
    return result;
}

std::unique_ptr<TCvField> TCvField::CreateSqlite(TSQField* field) {
    auto result = std::make_unique<TCvField>();
    result->DbType = dbSQLite;
    result->SQField = field;
    return result;
}

// Expands to the whole body of a getter, which works because the fields of both engines give their
// getters the same names.
#define CV_FIELD_GET(prefix, call)                                                                           \
    return PlainGuard(prefix, [&] { return DbType == dbADO ? ADOField->call() : SQField->call(); })

bool TCvField::GetAsBoolean() const {
    CV_FIELD_GET("CvField.GetAsBoolean: ", GetAsBoolean);
}

qint64 TCvField::GetAsCurrency() const {
    CV_FIELD_GET("CvField.GetAsCurrency: ", GetAsCurrency);
}

TDateTime TCvField::GetAsDateTime() const {
    CV_FIELD_GET("CvField.GetAsDateTime: ", GetAsDateTime);
}

double TCvField::GetAsFloat() const {
    CV_FIELD_GET("CvField.GetAsFloat: ", GetAsFloat);
}

qint64 TCvField::GetAsInt64() const {
    CV_FIELD_GET("CvField.GetAsInt64;: ", GetAsInt64);
}

qint32 TCvField::GetAsInteger() const {
    CV_FIELD_GET("CvField.GetAsInteger: ", GetAsInteger);
}

QString TCvField::GetAsString() const {
    CV_FIELD_GET("CvField.GetAsString: ", GetAsString);
}

bool TCvField::IsNull() const {
    return DbType == dbADO ? ADOField->IsNull() : SQField->IsNull();
}

QString TCvField::GetName() const {
    return DbType == dbADO ? ADOField->GetName() : SQField->GetName();
}

#undef CV_FIELD_GET

QByteArray TCvField::GetBlobBytes() const {
    return PlainGuard("CvField.GetBlobStream: ", [&] {
        if (DbType != dbADO) {
            return SQField->GetBlobBytes();
        }
        // On SQL Server a null and a value that is not binary both give empty bytes, so use IsNull
        // to tell a null from an empty blob.
        const QVariant value = ADOField->GetAsVariant();
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
    });
}

std::unique_ptr<QBuffer> TCvField::GetBlobStream() const {
    return PlainGuard("CvField.GetBlobStream: ", [&]() -> std::unique_ptr<QBuffer> {
        if (DbType != dbADO) {
            return SQField->GetBlobStream();
        }
        // A null field gives no stream at all, an empty blob a stream of size 0, so callers must
        // test the pointer.
        if (ADOField->IsNull()) {
            return nullptr;
        }
        // Exactly the stored bytes, so that a blob read and written back keeps its size.
        auto stream = std::make_unique<QBuffer>();
        // Must come before open, because QBuffer ignores setData while it is open.
        stream->setData(GetBlobBytes());
        stream->open(QIODevice::ReadWrite);
        return stream;
    });
}

// ---------------------------------------------------------------------------------------------
// TCvQuery

TCvQuery::TCvQuery(TCvDB* database) : DbType(database->DbType), Database(database) {
    // The database is read before this guard starts, so it must not be null. It must also outlive
    // the query, which keeps plain pointers to it and to its engine.
    DbGuard(*Database, "CvQuery.Create: ", [&] {
        if (DbType == dbADO) {
            ADOQuery = std::make_unique<TADOQuery>(database->ADODB.get());
        } else {
            SQQuery = std::make_unique<TSQQuery>(database->SQDB.get());
        }
    });
}

TCvQuery::~TCvQuery() {
    try {
        Close();
    } catch (...) {
        // The engine query frees its statement in its own destructor.
    }
}

// The caller edits the engine query's own list. On SQL Server the lines stay after a run, so clear
// them before using the query again.
QStringList& TCvQuery::GetSQL() {
    return DbType == dbADO ? ADOQuery->SQL : SQQuery->SQL;
}

void TCvQuery::Open() {
    DbGuard(*Database, "CvQuery.Open: ", [&] {
        // The wrappers point at engine fields that belong to the old result, so they go before it
        // does; a TCvField fetched earlier must not be used after this.
        ClearFields();
        if (DbType == dbADO) {
            ADOQuery->Open();
        } else {
            SQQuery->Open();
        }
    });
}

void TCvQuery::ExecSQL() {
    DbGuard(*Database, "CvQuery.ExecSQL: ", [&] {
        ClearFields();
        if (DbType == dbADO) {
            ADOQuery->ExecSQL();
        } else {
            SQQuery->ExecSQL();
        }
    });
}

void TCvQuery::Next() {
    DbGuard(*Database, "CvQuery.Next: ", [&] {
        if (DbType == dbADO) {
            ADOQuery->Next();
        } else {
            SQQuery->Next();
        }
    });
}

bool TCvQuery::Eof() const {
    return DbType == dbADO ? ADOQuery->Eof() : SQQuery->Eof();
}

void TCvQuery::Close() {
    DbGuard(*Database, "CvQuery.Close: ", [&] {
        if (DbType == dbADO) {
            ADOQuery->Close();
        } else {
            SQQuery->Close();
        }
        ClearFields();
    });
}

void TCvQuery::ClearFields() {
    // FIndex holds positions in Fields, so the two must be emptied together.
    Fields.clear();
    FIndex.clear();
}

void TCvQuery::CopyFields() {
    // The wrappers are made on first use and kept until ClearFields, so a loop over many rows pays
    // for them once. While there are no columns Fields stays empty and the next call tries again.
    if (!Fields.empty()) {
        return;
    }
    DbGuard(*Database, "CvQuery.CopyFields: ", [&] {
        const int count = DbType == dbADO ? ADOQuery->GetFieldCount() : SQQuery->FieldCount();
        Fields.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            auto field = DbType == dbADO ? TCvField::CreateADO(ADOQuery->GetADOField(i))
                                         : TCvField::CreateSqlite(SQQuery->GetSQField(i));
            Fields.push_back(std::move(field));
        }
        // Keyed by the name as reported and upper-cased; the first field of a name wins, as a
        // search from the front would find it.
        for (int i = count - 1; i >= 0; --i) {
            // For columns "id", "Name", "ID" the loop first stores "ID" as 2, then "Name" and
            // "NAME" as 1, and last "id" and "ID" as 0, replacing the 2.
            const QString name = Fields[std::size_t(i)]->GetName();
            FIndex.insert(name, i);
            FIndex.insert(name.toUpper(), i);
        }
    });
}

int TCvQuery::LookUp(const QString& name) const {
    // The exact name is tried first, which spares the upper-casing; "Id" for a column "id" is then
    // found as "ID". An unknown name gives -1.
    const auto exact = FIndex.constFind(name);
    if (exact != FIndex.constEnd()) {
        return exact.value();
    }
    return FIndex.value(name.toUpper(), -1);
}

int TCvQuery::FieldNdx(const QString& name) {
    return DbGuard(*Database, "CvQuery.FieldNdx: ", [&] {
        CopyFields();
        return LookUp(name);
    });
}

TCvField* TCvQuery::FindField(const QString& name) {
    try {
        CopyFields();
        const int index = LookUp(name);
        return index < 0 ? nullptr : Fields[std::size_t(index)].get();
    } catch (const std::exception& e) {
        throw ECvPlainError("CvQuery.FindField (Error finding: " + name + "): " + ExceptionMessage(e));
    }
}

TCvField* TCvQuery::FieldByName(const QString& name) {
    TCvField* field = FindField(name);
    // FindField answers null for a missing column; raising here lets callers use the result
    // without a test, as TLastMods::LoadCurTimes does.
    if (!field) {
        throw ECvPlainError("Unable to find DB column: " + name);
    }
    return field;
}

TCvField* TCvQuery::GetCvField(int index) {
    return DbGuard(*Database, "CvQuery.GetCvField: ", [&]() -> TCvField* {
        CopyFields();
        return index >= 0 && index < int(Fields.size()) ? Fields[std::size_t(index)].get() : nullptr;
    });
}

int TCvQuery::FieldCount() {
    CopyFields();
    return int(Fields.size());
}

qint32 TCvQuery::GetRowsAffected() const {
    // Counts the rows a SQL Server query holds in memory, and is 0 for SQLite. For the rows
    // changed by a write, use TCvDB::LastNumChanges.
    return DbType == dbADO ? ADOQuery->GetRecordCount() : 0;
}

// ---------------------------------------------------------------------------------------------

QString GetStrValFromSQL(TCvDB* db, const QString& sql) {
    return PlainGuard("GetStrValFromSQL: ", [&] {
        TCvQuery query(db);
        query.GetSQL() << sql;
        query.Open();
        // No row gives an empty string. On SQL Server a null value reads the same, so the caller
        // cannot tell the two apart.
        if (query.Eof() || query.FieldCount() == 0) {
            return QString();
        }
        return query.GetCvField(0)->GetAsString();
    });
}

bool PrepareSqliteStatement(TCvDB* db, const QString& sql, sqlite3_stmt*& statement, int& resultCode) {
    // Both outputs are set first, so without a connection the caller gets null and SQLITE_MISUSE.
    // On success the caller owns the statement and must finalize it.
    statement = nullptr;
    resultCode = SQLITE_MISUSE;
    sqlite3* connection = db && db->SQDB ? db->SQDB->Connection() : nullptr;
    if (!connection) {
        return false;
    }
    resultCode = db->SQDB->Api().Prepare(connection, sql.toUtf8().constData(), -1, &statement, nullptr);
    // SQL that holds only a comment prepares with SQLITE_OK but no statement, so false can come
    // with a success code.
    return resultCode == SQLITE_OK && statement;
}

void FreeBlobBuffer(void* buffer) {
    // The buffer must come from malloc or its kin, not from new.
    if (buffer) {
        std::free(buffer);
    }
}
