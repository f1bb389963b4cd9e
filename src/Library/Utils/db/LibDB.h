#pragma once
// The database facade: TCvDB (one connection, SQLite file or SQL Server), TCvQuery (one query
// with its current row) and TCvField (one column of that row as a typed value). SQL is text
// built with the literal routines of LibDbUtils; only blobs are bound. The library model owns
// the connections of the open library; other code makes short-lived ones.
#include "Library/Utils/db/LibADO.h"
#include "Library/Utils/db/LibDbUtils.h"
#include "Library/Utils/db/LibSQLite.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>

#include <functional>
#include <memory>
#include <vector>

enum TDbType : quint8 { dbSQLite = 0, dbADO = 1 };

using TCvLogEvent = std::function<void(const QString& line)>;

class TCvDB {
public:
    explicit TCvDB(int databaseKind);
    ~TCvDB();
    TCvDB(const TCvDB&) = delete;
    TCvDB& operator=(const TCvDB&) = delete;

    bool GetConnected() const;
    void SetConnected(bool value);
    void StartTransaction();
    void Commit();
    // Commit, a SQLite file's outermost commit ending on a thread of its own (see TSQDB).
    void CommitLater(std::function<void(const QString& error)> failed);
    // Waits for a commit handed to its thread; a failed one is heard now.
    void Settle();
    void Rollback();
    bool InTransaction() const;
    void ExecSQL(const QString& sql);
    void ExecSQL(const QString& sql, QIODevice& blob);
    void UpdateBlob(const QString& sql, class TCvQuery& query, QIODevice& blob);
    void UpdateBlobSqlite(const QString& sql, QIODevice& blob);
    qint32 LastNumChanges() const;
    bool Vacuum(QString& errorText);
    bool CheckReadOnly(const QString& probeSql);
    void SetReadOnly(bool value) { ReadOnly = value; }
    void SetAnsiStrings(bool value);
    void SetDebugLevel(qint32 level);
    void AddToSaveLog(const QString& text) const;
    bool IsNetworkDatabase() const;
    std::unique_ptr<TCvDB> CreateTempCopy() const;
    QString GetFilename() const;
    void SetFilename(const QString& fileName);
    QString GetDatabaseName() const;
    QString GetServerName() const;
    void SetServerName(const QString& name);
    void ADOLogin(const QString& server, const QString& database, const QString& scrambledPassword,
                  const QString& userName);
    QString QuotedString(const QString& text) const;
    QString DateForDbSQL(TDateTime dateTime) const;

    // Warns in the log when a text is longer than the column it is written to: SQL Server
    // sessions run with ansi_warnings off and cut such texts silently.
    void CheckColumnSize(const QString& column, const QString& text, int size) const;

    // Literals that must not appear in log lines or error texts while a statement that holds
    // them runs (see TCvSecretScope).
    QString RedactSql(const QString& text) const;

    const TDbType DbType;
    std::unique_ptr<TADODB> ADODB;
    std::unique_ptr<TSQDB> SQDB;
    bool ReadOnly = false;
    TCvLogEvent OnLog;
    qint32 DebugLevel = 0;
    bool DeleteOnFree = false;
    // Time of day for log lines; tests fix it.
    std::function<QString()> LogClock;

private:
    friend class TCvSecretScope;
    void LogStatement(const QString& sql) const;
    void WriteBlobSqlite(const QString& sql, const QByteArray& bytes);
    std::vector<QString> FSecrets;
};

// While alive, the given literals (as written into SQL) are shown as '***' in the connection's
// log lines and in the errors it raises.
class TCvSecretScope {
public:
    TCvSecretScope(TCvDB& db, const QStringList& literals);
    ~TCvSecretScope();
    TCvSecretScope(const TCvSecretScope&) = delete;
    TCvSecretScope& operator=(const TCvSecretScope&) = delete;

private:
    TCvDB& FDb;
    std::size_t FCount;
};

class TCvField {
public:
    static std::unique_ptr<TCvField> CreateADO(TADOField* field);
    static std::unique_ptr<TCvField> CreateSqlite(TSQField* field);

    bool GetAsBoolean() const;
    qint64 GetAsCurrency() const; // ten-thousandths
    TDateTime GetAsDateTime() const;
    double GetAsFloat() const;
    qint64 GetAsInt64() const;
    qint32 GetAsInteger() const;
    QString GetAsString() const;
    // A new stream with the blob's bytes (SQLite: positioned at its end, none for a column that
    // is no blob; SQL Server: positioned at 0, none for NULL). The caller owns it.
    std::unique_ptr<QBuffer> GetBlobStream() const;
    // The blob's bytes, without a stream.
    QByteArray GetBlobBytes() const;
    bool IsNull() const;
    QString GetName() const;

    TDbType DbType = dbSQLite;
    TADOField* ADOField = nullptr;
    TSQField* SQField = nullptr;
};

class TCvQuery {
public:
    explicit TCvQuery(TCvDB* database);
    ~TCvQuery();
    TCvQuery(const TCvQuery&) = delete;
    TCvQuery& operator=(const TCvQuery&) = delete;

    QStringList& GetSQL();
    void Open();
    void ExecSQL();
    void Next();
    bool Eof() const;
    void Close();
    void ClearFields();
    void CopyFields();
    int FieldNdx(const QString& name);
    TCvField* FindField(const QString& name);
    TCvField* FieldByName(const QString& name);
    TCvField* GetCvField(int index);
    int FieldCount();
    qint32 GetRowsAffected() const;

    TDbType DbType;
    TCvDB* Database;
    std::unique_ptr<TADOQuery> ADOQuery;
    std::unique_ptr<TSQQuery> SQQuery;
    std::vector<std::unique_ptr<TCvField>> Fields;

private:
    int LookUp(const QString& name) const;
    QHash<QString, int> FIndex; // column name, as reported and upper-cased -> first field with it
};

// The first column of the first row as text; empty when there is no row.
QString GetStrValFromSQL(TCvDB* db, const QString& sql);
// Prepares one statement on the connection's SQLite handle; the caller binds, steps and finalizes it.
bool PrepareSqliteStatement(TCvDB* db, const QString& sql, sqlite3_stmt*& statement, int& resultCode);
// Release routine for blob buffers handed to sqlite3_bind_blob.
void FreeBlobBuffer(void* buffer);
