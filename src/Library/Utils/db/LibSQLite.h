#pragma once
// SQLite connection classes on the bound entry points: TSQDB (one database file with nested
// transactions and a busy handler that waits and retries), TSQQuery (one prepared statement
// and its current row) and TSQField (typed access to one column of that row).
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/SQLite3.h"

#include <QBuffer>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TSQDB;

// Raised inside this layer only; every operation re-raises it as a prefixed plain error.
class ESQLiteException : public ECvPlainError {
public:
    using ECvPlainError::ECvPlainError;
};

using TSQLogEvent = std::function<void(const QString& line)>;
using TSQDatabaseChangedEvent =
    std::function<void(TSQDB* sender, const QString& database, const QString& table)>;

class TSQDB {
public:
    TSQDB();
    ~TSQDB();
    TSQDB(const TSQDB&) = delete;
    TSQDB& operator=(const TSQDB&) = delete;

    bool GetConnected() const { return Handle != nullptr; }
    void SetConnected(bool value);
    void Connect();
    void Disconnect();

    void StartTransaction();
    void Commit();
    // Commit, the outermost one ending on a thread of its own: its syncs wait for the disk, and
    // the caller's thread (the window's) goes on. Every later use of the connection waits for it
    // first (Settle); a commit that failed is rolled back there, and failed hears why.
    void CommitLater(std::function<void(const QString& error)> failed);
    // Waits for a commit handed to its thread; a failed one is rolled back and reported.
    void Settle();
    void Rollback();
    bool InTransaction() const { return TransactionLevel > 0; }
    // The open connection (null when closed), once a commit under way ended.
    sqlite3* Connection();

    void ExecSQL(const QString& sql);
    qint32 LastNumChanges() const;
    bool OnDbIsLocked(int tryNumber);
    [[noreturn]] void RaiseError(const QString& message, const QString& sql);
    void StartMonitoringDatabaseChanges();

    TSQLogEvent OnLog;
    bool AnsiStrings = false;
    qint32 TransactionLevel = 0;
    qint32 LockRetries = 20;
    qint32 LockSleep = 500;
    qint32 DebugLevel = 0;
    QString FileName;
    // Opens the file read-only (writes then fail with SQLite's read-only error).
    bool OpenReadOnly = false;
    // With OpenReadOnly: opened as immutable (URI immutable=1), for files on read-only media,
    // where SQLite may create no lock or journal file.
    bool OpenImmutable = false;
    qint32 LastLockRetries = 0;
    TSQDatabaseChangedEvent OnDatabaseChanged;
    sqlite3* Handle = nullptr;
    // One busy wait of the given milliseconds; tests replace the sleep.
    std::function<void(int milliseconds)> LockWait;

    const TSQLite3EntryPoints& Api() const { return *FApi; }
    void Log(const QString& line) const;

private:
    struct TLateCommit;
    void ExecRaw(const QString& sql);
    // Rolls back what a failed COMMIT left open; the message that says why, for the caller.
    QString RollBackFailedCommit(QString failure);
    const TSQLite3EntryPoints* FApi;
    // Guards FLate, which the thread that waits takes over.
    std::mutex FLateLock;
    std::unique_ptr<TLateCommit> FLate;
};

class TSQQuery;

class TSQField {
public:
    TSQField(TSQQuery* query, sqlite3_stmt* statement, int columnIndex, const QString& name);

    bool GetAsBoolean() const;
    qint64 GetAsCurrency() const; // ten-thousandths
    TDateTime GetAsDateTime() const;
    double GetAsFloat() const;
    qint64 GetAsInt64() const;
    qint32 GetAsInteger() const;
    QString GetAsString() const;
    qint32 BlobSize() const;
    // A new stream holding the blob, positioned at its end; none for a column that is no blob.
    std::unique_ptr<QBuffer> GetBlobStream() const;
    // The blob's bytes (empty for a column that is no blob).
    QByteArray GetBlobBytes() const;
    const QString& GetName() const { return Name; }
    bool IsNull() const;

    TSQQuery* Query;
    sqlite3_stmt* Statement;
    int ColumnIndex;
    QString Name;

private:
    int ColumnType() const;
    const TSQLite3EntryPoints& Api() const;
};

class TSQQuery {
public:
    explicit TSQQuery(TSQDB* database);
    ~TSQQuery();
    TSQQuery(const TSQQuery&) = delete;
    TSQQuery& operator=(const TSQQuery&) = delete;

    void Open();
    void Next();
    bool Eof() const { return LastStepResult == SQLITE_DONE; }
    void Close();
    void ExecSQL();
    TSQField* FindField(const QString& name) const;
    int FieldCount() const { return int(Fields.size()); }
    TSQField* GetSQField(int index) const;
    QString GetSafeSQL() const;

    TSQDB* Database;
    sqlite3_stmt* Statement = nullptr;
    std::vector<std::unique_ptr<TSQField>> Fields;
    QStringList SQL;
    qint32 LastStepResult = 0;

private:
    void MakeFields();
};

// Parses a date stored as text: year-month-day with "-" and an optional time with ":", then
// the user's locale; raises a conversion error for anything else.
TDateTime SQTextToDateTime(const QString& text);
