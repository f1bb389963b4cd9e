/*
 * Runs SQL on one SQLite connection and reads rows back as typed values. A query prepares its text
 * on the connection's handle, steps it, and makes fields that read straight from the statement's
 * current row, so they are usable only while the query is open. Transactions nest by a counter,
 * and just the outermost level reaches SQLite. The last commit may run on its own thread;
 * statements, queries and disconnecting first go through Settle, which joins that thread and deals
 * with its failure. Library functions are called through a table of entry points, some of which
 * may be absent.
 */
#include "Library/Utils/db/LibSQLite.h"

#include "Library/Utils/db/LibDbUtils.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {
const QString kSqliteCrLf = QStringLiteral("\r\n");

// SQLite counts the earlier calls from 0, so the first wait is reported as try 1. Returning 1
// makes SQLite try the lock again; 0 makes the statement fail with SQLITE_BUSY.
int BusyHandler(void* data, int count) {
    return static_cast<TSQDB*>(data)->OnDbIsLocked(count + 1) ? 1 : 0;
}

// SQLite calls this in the middle of the statement that changes the row, so a listener must not
// run SQL on the same connection from here.
void UpdateHook(void* data, int /*kind*/, const char* database, const char* table, sqlite3_int64 /*rowId*/) {
    auto* db = static_cast<TSQDB*>(data);
    if (db->OnDatabaseChanged) {
        db->OnDatabaseChanged(db, QString::fromUtf8(database), QString::fromUtf8(table));
    }
}

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TSQDB

struct TSQDB::TLateCommit {
    // Must be joined before this object goes: destroying a std::thread that is still joinable ends
    // the process.
    std::thread Thread;
    // Result and Error are written by the commit's thread and read after the join, so they need no
    // lock of their own.
    int Result = SQLITE_OK;
    QString Error;
    std::function<void(const QString& error)> Failed;
};

TSQDB::TSQDB() : LockWait(SleepMilliseconds), FApi(&SQLite3Api()) {}

// Settle comes first because the commit's thread uses this object and its handle.
TSQDB::~TSQDB() {
    try {
        Settle();
    } catch (...) {
        // The failure was reported to the commit's caller; the connection closes below.
    }
    try {
        PlainGuard("SQDB.Destroy: ", [&] {
            if (GetConnected()) {
                SetConnected(false);
            }
        });
    } catch (...) {
        // A destructor must not throw; the handle is gone either way.
    }
}

void TSQDB::Log(const QString& line) const {
    if (OnLog) {
        OnLog(line);
    }
}

// Setting true on an open connection closes it and opens it anew, which also drops the transaction
// level to 0.
void TSQDB::SetConnected(bool value) {
    PlainGuard("SQDB.SetConnected: ", [&] {
        Disconnect();
        if (value) {
            Connect();
        }
    });
}

void TSQDB::Connect() {
    PlainGuard("SQDB.Connect: ", [&] {
        if (!SQLite3Loaded || !FApi->sqlite3_open) {
            throw ESQLiteException("SQLite library not loaded: " + SQLite3LoadErrors);
        }
        // Kept local until the open has succeeded, so a failed open leaves Handle unset.
        sqlite3* handle = nullptr;
        QByteArray name = FileName.toUtf8();
        int flags = SQLITE_OPEN_READONLY;
        if (OpenReadOnly && OpenImmutable) {
            // Percent-encoding keeps characters such as ? and # in a file name from being read as
            // URI syntax: "/a b?.db" becomes "file:/a%20b%3F.db?mode=ro&immutable=1". With
            // immutable set, SQLite takes no locks and does not look for changes by others, so the
            // file must not change while it is open.
            name = "file:" + QUrl::toPercentEncoding(FileName, "/") + "?mode=ro&immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
        const int result = OpenReadOnly && FApi->sqlite3_open_v2
                               ? FApi->sqlite3_open_v2(name.constData(), &handle, flags, nullptr)
                               : FApi->sqlite3_open(name.constData(), &handle);
        if (result != SQLITE_OK) {
            QString detail = " : unknown error";
            // SQLite usually returns a handle even when opening fails. It holds the error text, so
            // it is read first and closed afterwards.
            if (handle) {
                detail = " : " + QString::fromUtf8(FApi->sqlite3_errmsg(handle));
                FApi->sqlite3_close(handle);
            }
            throw ESQLiteException("Failed to open database \"" + FileName + "\"" + detail);
        }
        Handle = handle;
        ExecSQL("PRAGMA SYNCHRONOUS=NORMAL;");
        ExecSQL("PRAGMA temp_store = MEMORY;");
        FApi->sqlite3_busy_handler(Handle, BusyHandler, this);
    });
}

void TSQDB::Disconnect() {
    PlainGuard("SQDB.Disconnect: ", [&] {
        // A failed late commit still needs Handle for its ROLLBACK, so it is settled before the
        // handle is given up.
        Settle();
        if (Handle) {
            sqlite3* handle = Handle;
            // Cleared before closing, so this object counts as disconnected even when the close
            // reports an error. The local copy is still needed for the error text.
            Handle = nullptr;
            TransactionLevel = 0;
            if (!FApi->sqlite3_close_v2 && !FApi->sqlite3_close) {
                // SQLite was unloaded at the process's end: its connections went with it.
                return;
            }
            // A statement a caller left open must not keep the connection alive for ever: the
            // newer close lets go as soon as that statement is finalized.
            const int result =
                FApi->sqlite3_close_v2 ? FApi->sqlite3_close_v2(handle) : FApi->sqlite3_close(handle);
            if (result != SQLITE_OK) {
                throw ESQLiteException("Unable to close database: " +
                                       QString::fromUtf8(FApi->sqlite3_errmsg(handle)));
            }
        }
        TransactionLevel = 0;
    });
}

void TSQDB::StartTransaction() {
    PlainGuard("SQDB.StartTransaction: ", [&] {
        if (TransactionLevel == 0) {
            ExecSQL("BEGIN TRANSACTION;");
        }
        // Counted after the BEGIN, so a BEGIN that throws leaves the level at 0.
        ++TransactionLevel;
    });
}

// Inner levels only count down: after two StartTransaction calls the first Commit goes from 2 to 1
// without SQL, and the second sends COMMIT. Without an open transaction nothing happens.
void TSQDB::Commit() {
    if (TransactionLevel <= 0) {
        return;
    }
    if (TransactionLevel > 1) {
        --TransactionLevel;
        return;
    }
    QString failure;
    try {
        ExecSQL("COMMIT;");
    } catch (const std::exception& e) {
        failure = ExceptionMessage(e);
    }
    // The level is 0 whether or not the COMMIT worked. After a failure the transaction is rolled
    // back as well, so a caller that catches the error must not call Rollback for it.
    TransactionLevel = 0;
    if (failure.isEmpty()) {
        return;
    }
    throw ECvPlainError(RollBackFailedCommit(failure));
}

// Shared by Commit, which throws the returned text, and Settle, which passes it to a callback. It
// sends ROLLBACK directly because both have already set the level to 0.
QString TSQDB::RollBackFailedCommit(QString failure) {
    if (DebugLevel > 0) {
        Log("Error committing transaction ... rolling back !");
    }
    // SQLite ends the transaction itself after some failures (a full disk, an I/O error); a
    // ROLLBACK then fails as well, and its error must not hide the one that says why.
    const bool active =
        Handle && (!FApi->sqlite3_get_autocommit || FApi->sqlite3_get_autocommit(Handle) == 0);
    // Autocommit is 0 while a transaction is open. If the entry point is missing, the transaction
    // is taken to be open and the ROLLBACK is tried.
    if (active) {
        try {
            ExecSQL("ROLLBACK;");
        } catch (const std::exception& e) {
            failure += " (the rollback failed too: " + ExceptionMessage(e) + ")";
        }
    }
    return "Error committing transaction (Rolled back): " + failure;
}

// Falls back to a plain Commit for an inner level or without a connection. In that case an error
// is thrown to the caller and the callback is not used.
void TSQDB::CommitLater(std::function<void(const QString& error)> failed) {
    if (TransactionLevel != 1 || !Handle) {
        Commit();
        return;
    }
    // The BEGIN waited for any commit before, so none is under way.
    TransactionLevel = 0;
    auto late = std::make_unique<TLateCommit>();
    late->Failed = std::move(failed);
    // The thread keeps this plain pointer. It stays valid when the owner moves to FLate, because
    // moving a unique_ptr does not move the object it holds.
    TLateCommit* commit = late.get();
    // The connection is SQLite's serialized kind: a statement of the waiting thread would only
    // wait on its lock, but none comes before Settle.
    late->Thread = std::thread([this, commit, handle = Handle] {
        char* error = nullptr;
        // Calls SQLite directly, since ExecSQL would go through Settle and wait for this very
        // thread. If the file is locked, BusyHandler runs here too, so OnLog and LockWait can be
        // called on this thread.
        commit->Result = FApi->sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, &error);
        if (error) {
            commit->Error = QString::fromUtf8(error);
            FApi->sqlite3_free(error);
        }
    });
    const std::lock_guard guard(FLateLock);
    FLate = std::move(late);
}

// Returns at once when no commit is pending. A failure is not thrown from here but handed to the
// commit's callback, so the statement that happened to come next still runs.
void TSQDB::Settle() {
    std::unique_ptr<TLateCommit> late;
    {
        // Held while the commit ends: a second thread that uses the connection waits as well.
        const std::lock_guard guard(FLateLock);
        if (!FLate) {
            return;
        }
        FLate->Thread.join();
        // Taken out of FLate, and the lock released, before any rollback: the ROLLBACK goes
        // through ExecSQL and so enters Settle again, where it must find nothing pending.
        late = std::move(FLate);
    }
    if (late->Result == SQLITE_OK) {
        return;
    }
    const QString failure = RollBackFailedCommit(late->Error);
    if (late->Failed) {
        late->Failed(failure);
    }
}

// Gives the raw handle to code that calls SQLite itself, after any late commit has ended. It is
// null when not connected.
sqlite3* TSQDB::Connection() {
    Settle();
    return Handle;
}

// An inner rollback undoes nothing by itself: at level 2 it only goes down to 1, and the changes
// stand or fall with the outermost call.
void TSQDB::Rollback() {
    PlainGuard("SQDB.Rollback: ", [&] {
        if (TransactionLevel <= 0) {
            return;
        }
        const bool outermost = TransactionLevel == 1;
        // Lowered before the SQL runs, so a ROLLBACK that throws still leaves the level at 0.
        --TransactionLevel;
        if (outermost) {
            ExecSQL("ROLLBACK;");
        }
    });
}

void TSQDB::ExecSQL(const QString& sql) {
    PlainGuard("SQDB.ExecSQL: ", [&] { ExecRaw(sql); });
}

void TSQDB::ExecRaw(const QString& sql) {
    Settle();
    // Reset so that afterwards it tells how often this one statement had to wait for a lock.
    LastLockRetries = 0;
    if (!Handle) {
        throw ESQLiteException("DB not connected (unable to execute SQL: " + sql + ")");
    }
    char* error = nullptr;
    const int result = FApi->sqlite3_exec(Handle, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The message belongs to SQLite. It is copied and freed before RaiseError, which leaves by an
    // exception.
    const QString errorText = error ? QString::fromUtf8(error) : QString();
    if (error) {
        FApi->sqlite3_free(error);
    }
    if (result == SQLITE_OK) {
        return;
    }
    // Reached when SQLite gives up on the lock, for example after OnDbIsLocked has returned false.
    if (result == SQLITE_BUSY) {
        if (DebugLevel > 0) {
            Log("Unable to execute SQL (DB was locked): " + sql);
        }
        RaiseError("Unable to execute SQL (DB was locked): " + errorText, sql);
    }
    RaiseError("Unable to execute SQL ", sql);
}

// SQLite counts the rows of the last INSERT, UPDATE or DELETE, so a COMMIT or SELECT run in
// between leaves the number as it was.
qint32 TSQDB::LastNumChanges() const {
    return Handle ? FApi->sqlite3_changes(Handle) : 0;
}

// Waits first and decides afterwards. With LockRetries at 3, tries 1 and 2 wait and go on, while
// try 3 waits once more and then gives up.
bool TSQDB::OnDbIsLocked(int tryNumber) {
    if (DebugLevel > 1) {
        Log("DB Is locked (" + QString::number(tryNumber) + " times).");
    }
    if (LockWait) {
        LockWait(LockSleep);
    }
    LastLockRetries = tryNumber;
    return tryNumber < LockRetries;
}

// Does not return. SQLite's own message is the one of its latest call, so raise the error before
// calling the library again on this connection.
void TSQDB::RaiseError(const QString& message, const QString& sql) {
    QString text = message;
    try {
        if (Handle && FApi->sqlite3_errcode(Handle) != SQLITE_OK) {
            text += " (" + QString::fromUtf8(FApi->sqlite3_errmsg(Handle)) + ")";
        }
    } catch (const std::exception& e) {
        throw ECvPlainError("SQDB.RaiseError: " + ExceptionMessage(e));
    }
    throw ESQLiteException(text + kSqliteCrLf + sql);
}

// The hook belongs to the handle: call this after connecting, and again after each reconnect.
// Without a connection it does nothing.
void TSQDB::StartMonitoringDatabaseChanges() {
    if (Handle && FApi->sqlite3_update_hook) {
        FApi->sqlite3_update_hook(Handle, UpdateHook, this);
    }
}

// ---------------------------------------------------------------------------------------------
// TSQQuery

TSQQuery::TSQQuery(TSQDB* database) : Database(database) {}

TSQQuery::~TSQQuery() {
    try {
        PlainGuard("SQQuery.Destroy: ", [&] { Close(); });
    } catch (...) {
        // Finalizing cannot be retried from a destructor.
    }
}

// Joins the lines with CR LF and drops the last break: "a" and "b" give "a", a break and "b". A
// single empty line stays as its bare break.
QString TSQQuery::GetSafeSQL() const {
    return PlainGuard("SQQuery.GetSafeSQL: ", [&] {
        QString text;
        for (const QString& line : SQL) {
            text += line;
            text += kSqliteCrLf;
        }
        if (text.size() > 2 && text.endsWith(kSqliteCrLf)) {
            text.chop(2);
        }
        return text;
    });
}

// Also fetches the first row, so a caller reads the fields before its first Next. The query must
// be closed beforehand, because MakeFields appends to Fields.
void TSQQuery::Open() {
    PlainGuard("SQQuery.Open: ", [&] {
        const QString sql = GetSafeSQL();
        sqlite3* connection = Database->Connection();
        if (!connection) {
            throw ESQLiteException("DB not connected (unable to open query: " + sql + ")");
        }
        const TSQLite3EntryPoints& api = Database->Api();
        const QByteArray utf8 = sql.toUtf8();
        // Just the first statement of the text is prepared; the null last argument discards where
        // the rest begins. Use ExecSQL for several statements.
        if (api.Prepare(connection, utf8.constData(), -1, &Statement, nullptr) != SQLITE_OK) {
            Database->RaiseError("Error executing SQL", SQL.join(kSqliteCrLf));
        }
        if (!Statement) {
            // A text without any statement (blank or a comment) yields no rows.
            LastStepResult = SQLITE_DONE;
            return;
        }
        Database->LastLockRetries = 0;
        LastStepResult = api.sqlite3_step(Statement);
        if (LastStepResult == SQLITE_ROW) {
            // Fields exist only when there is a row. After an empty result FindField returns null,
            // even for a column named in the SQL.
            MakeFields();
        } else if (LastStepResult != SQLITE_DONE) {
            throw ESQLiteException("Unable to open query.  Result=" + QString::number(LastStepResult));
        }
    });
}

// Made once per Open. A field holds the statement and its column number instead of a value, so
// after Next the same objects read the new row.
void TSQQuery::MakeFields() {
    const TSQLite3EntryPoints& api = Database->Api();
    const int count = api.sqlite3_column_count(Statement);
    Fields.reserve(count);
    for (int i = 0; i < count; ++i) {
        Fields.push_back(std::make_unique<TSQField>(
            this, Statement, i, QString::fromUtf8(api.sqlite3_column_name(Statement, i))));
    }
}

// Stop calling this once the rows have ended: SQLite starts a finished statement over when it is
// stepped again.
void TSQQuery::Next() {
    PlainGuard("SQQuery.Next: ", [&] {
        if (!Statement) {
            LastStepResult = SQLITE_DONE;
            return;
        }
        LastStepResult = Database->Api().sqlite3_step(Statement);
        if (LastStepResult != SQLITE_ROW && LastStepResult != SQLITE_DONE) {
            // Reported, so that a row loop cannot run on past a failed step.
            const int failed = LastStepResult;
            // Set before the error is raised, so the query stands at its end for a caller that
            // catches it.
            LastStepResult = SQLITE_DONE;
            Database->RaiseError("Unable to read next row.  Result=" + QString::number(failed), GetSafeSQL());
        }
    });
}

// May be called repeatedly. It destroys the fields, so pointers from FindField or GetSQField must
// not be used afterwards.
void TSQQuery::Close() {
    PlainGuard("SQQuery.Close: ", [&] {
        if (Statement) {
            sqlite3_stmt* statement = Statement;
            Statement = nullptr;
            Database->Api().sqlite3_finalize(statement);
        }
        Fields.clear();
    });
}

// Runs the whole text on the connection, with all its statements, and leaves Statement and Fields
// alone. Result rows are dropped.
void TSQQuery::ExecSQL() {
    PlainGuard("SQQuery.ExecSQL: ", [&] {
        QString text;
        for (const QString& line : SQL) {
            text += line;
            text += kSqliteCrLf;
        }
        Database->ExecSQL(text);
    });
}

// Ignores case and returns the first match when two columns share a name, or null when there is
// none. The query keeps ownership.
TSQField* TSQQuery::FindField(const QString& name) const {
    return PlainGuard("SQQuery.FindField: ", [&]() -> TSQField* {
        for (const auto& field : Fields) {
            if (field->Name.compare(name, Qt::CaseInsensitive) == 0) {
                return field.get();
            }
        }
        return nullptr;
    });
}

TSQField* TSQQuery::GetSQField(int index) const {
    return PlainGuard("SQQuery.GetSQField: ", [&]() -> TSQField* {
        if (index < 0 || index >= FieldCount()) {
            return nullptr;
        }
        return Fields[index].get();
    });
}

// ---------------------------------------------------------------------------------------------
// TSQField

TSQField::TSQField(TSQQuery* query, sqlite3_stmt* statement, int columnIndex, const QString& name)
    : Query(query), Statement(statement), ColumnIndex(columnIndex), Name(name) {}

const TSQLite3EntryPoints& TSQField::Api() const {
    return Query->Database->Api();
}

// The type of the value in the current row, not the column's declared type, so it can differ from
// row to row. Ask before reading the value as another type, since a conversion makes SQLite's
// answer undefined.
int TSQField::ColumnType() const {
    return Api().sqlite3_column_type(Statement, ColumnIndex);
}

bool TSQField::IsNull() const {
    return ColumnType() == SQLITE_NULL;
}

bool TSQField::GetAsBoolean() const {
    return PlainGuard("SQField.GetAsBoolean: ", [&] {
        switch (ColumnType()) {
        case SQLITE_INTEGER:
            return Api().sqlite3_column_int64(Statement, ColumnIndex) != 0;
        case SQLITE_FLOAT:
            return Api().sqlite3_column_double(Statement, ColumnIndex) != 0.0;
        case SQLITE_TEXT: {
            // Text is judged by its first character: "true", "T" and "1" are true, while "yes",
            // "0", " 1" and an empty text are false.
            const auto* text = Api().sqlite3_column_text(Statement, ColumnIndex);
            const char first = text ? char(text[0]) : '\0';
            return first == 'T' || first == 't' || first == '1';
        }
        default:
            return false;
        }
    });
}

qint64 TSQField::GetAsCurrency() const {
    return PlainGuard("SQField.GetAsCurrency: ", [&] {
        // Rounds instead of cutting, so 12.34 gives 123400 even if the product lands just below
        // it. NULL gives 0.
        return qint64(std::nearbyint(Api().sqlite3_column_double(Statement, ColumnIndex) * 10000.0));
    });
}

// Numbers are taken as day numbers, with the time as the fraction. Text is parsed and throws when
// it is no date, an empty text included; NULL and blobs give 0.
TDateTime TSQField::GetAsDateTime() const {
    return PlainGuard("SQField.GetAsDateTime: ", [&] {
        switch (ColumnType()) {
        case SQLITE_INTEGER:
            return double(Api().sqlite3_column_int64(Statement, ColumnIndex));
        case SQLITE_FLOAT:
            return Api().sqlite3_column_double(Statement, ColumnIndex);
        case SQLITE_TEXT:
            return SQTextToDateTime(GetAsString());
        default:
            return 0.0;
        }
    });
}

double TSQField::GetAsFloat() const {
    return PlainGuard("SQField.GetAsFloat: ",
                      [&] { return Api().sqlite3_column_double(Statement, ColumnIndex); });
}

qint64 TSQField::GetAsInt64() const {
    return PlainGuard("SQField.GetAsInt64: ",
                      [&] { return qint64(Api().sqlite3_column_int64(Statement, ColumnIndex)); });
}

// Larger values lose their upper half: SQLite hands back the low 32 bits, so 4294967297 reads as
// 1. Use GetAsInt64 for such columns.
qint32 TSQField::GetAsInteger() const {
    return PlainGuard("SQField.GetAsInteger: ",
                      [&] { return qint32(Api().sqlite3_column_int(Statement, ColumnIndex)); });
}

QString TSQField::GetAsString() const {
    return PlainGuard("SQField.GetAsString: ", [&] {
        const auto* text = reinterpret_cast<const char*>(Api().sqlite3_column_text(Statement, ColumnIndex));
        if (!text) {
            return QString();
        }
        // Asked after the text, because fetching the text may convert the value and the size must
        // be that of the converted bytes.
        const int bytes = Api().sqlite3_column_bytes(Statement, ColumnIndex);
        // The text ends at its first NUL: five bytes "ab", NUL, "cd" give "ab".
        const auto* zero = static_cast<const char*>(std::memchr(text, 0, std::size_t(bytes)));
        const qsizetype length = zero ? qsizetype(zero - text) : qsizetype(bytes);
        // With AnsiStrings each byte becomes one character, so bytes that are not valid UTF-8
        // survive.
        return Query->Database->AnsiStrings ? QString::fromLatin1(text, length)
                                            : QString::fromUtf8(text, length);
    });
}

// Gives 0 for anything but a blob, text included.
qint32 TSQField::BlobSize() const {
    return PlainGuard("SQField.BlobSize: ", [&] {
        return ColumnType() == SQLITE_BLOB ? qint32(Api().sqlite3_column_bytes(Statement, ColumnIndex)) : 0;
    });
}

QByteArray TSQField::GetBlobBytes() const {
    if (ColumnType() != SQLITE_BLOB) {
        return {};
    }
    const void* data = Api().sqlite3_column_blob(Statement, ColumnIndex);
    const int size = Api().sqlite3_column_bytes(Statement, ColumnIndex);
    // Copies the bytes, since SQLite's pointer holds only until the next step or finalize. An
    // empty blob comes as a null pointer with size 0 and gives an empty array.
    return QByteArray(static_cast<const char*>(data), size);
}

std::unique_ptr<QBuffer> TSQField::GetBlobStream() const {
    return PlainGuard("SQField.GetBlobStream: ", [&]() -> std::unique_ptr<QBuffer> {
        if (ColumnType() != SQLITE_BLOB) {
            return nullptr;
        }
        auto stream = std::make_unique<QBuffer>();
        // Set before opening, as QBuffer ignores setData while it is open.
        stream->setData(GetBlobBytes());
        stream->open(QIODevice::ReadWrite);
        // A reader has to seek back to 0 first.
        stream->seek(stream->size());
        return stream;
    });
}

// ---------------------------------------------------------------------------------------------

TDateTime SQTextToDateTime(const QString& text) {
    static const QRegularExpression fixed(QStringLiteral(
        R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)"));
    const QRegularExpressionMatch match = fixed.match(text);
    if (match.hasMatch()) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        // Parts left out count as 0, so a bare date means midnight. The fraction is padded on the
        // right: ".5" becomes "500" milliseconds, not 5.
        const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                         match.captured(7).leftJustified(3, '0').toInt());
        // A text of the right shape but with an impossible date, such as 2023-02-30, goes on to
        // the locale formats below.
        if (date.isValid() && time.isValid()) {
            return EncodeDateTime(date, time);
        }
    }
    // These formats follow the program's default locale, so the same text can be read differently
    // on another machine. The short forms are tried before the long ones, and a date with a time
    // before a date alone.
    const QLocale locale;
    for (const auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime both = locale.toDateTime(text.trimmed(), format);
        if (both.isValid()) {
            return EncodeDateTime(both.date(), both.time());
        }
        const QDate date = locale.toDate(text.trimmed(), format);
        if (date.isValid()) {
            return EncodeDateTime(date, QTime(0, 0));
        }
    }
    throw ECvPlainError("'" + text + "' is not a valid date and time");
}
