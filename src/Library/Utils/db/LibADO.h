#pragma once
// The connection to libraries kept on SQL Server. TADODB holds one connection, TADOQuery runs
// one SQL text through it and keeps the whole result in memory (like a client-side cursor),
// TADOField reads one column of the current row, TParams carries the bound parameters.
// Underneath is ODBC (unixODBC with the FreeTDS driver by default).
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/CvException.h"

#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class OdbcConnection;
struct OdbcResultSet;

// A failed statement with its SQL (or the short name of the operation that failed).
class ADOException : public ECvPlainError {
public:
    ADOException(const QString& message, const QString& sql);
    QString SQL;
};

class TParam {
public:
    QString Name;
    QVariant Value;
    int DataType =
        1; // 0 empty, 1 text, 2 small integer, 3 integer, 4 boolean, 5 double, 6 date, 7 long binary
};

class TParams {
public:
    TParam* AddParam(const QString& name, const QVariant& value, int dataType);
    void Clear() { Items.clear(); }
    int Count() const { return int(Items.size()); }
    std::vector<std::unique_ptr<TParam>> Items;
};

class TADODB;

class TADOField {
public:
    TADOField(std::shared_ptr<const OdbcResultSet> recordset, const int* currentRow, int column);

    qint32 GetAsInteger() const;
    qint64 GetAsInt64() const;
    double GetAsFloat() const;
    qint64 GetAsCurrency() const; // ten-thousandths
    bool GetAsBoolean() const;
    TDateTime GetAsDateTime() const;
    QString GetAsString() const;
    QVariant GetAsVariant() const;
    QString GetName() const;
    bool IsNull() const;

    int Field;
    std::shared_ptr<const OdbcResultSet> Recordset;

private:
    const QVariant& Value() const;
    const int* FCurrentRow;
};

class TADOQuery {
public:
    explicit TADOQuery(TADODB* database);
    ~TADOQuery();
    TADOQuery(const TADOQuery&) = delete;
    TADOQuery& operator=(const TADOQuery&) = delete;

    QString GetSQLText() const;
    void Open();
    void ExecSQL();
    void Next();
    bool Eof() const;
    void Close();
    TADOField* FindField(const QString& name) const;
    int GetRecordCount() const;
    TADOField* GetADOField(int index) const;
    int GetFieldCount() const { return int(Fields.size()); }

    TADODB* Database;
    std::shared_ptr<const OdbcResultSet> Recordset;
    qint32 RowsAffected = 0;
    std::vector<std::unique_ptr<TADOField>> Fields;
    QStringList SQL;
    TParams Params;

private:
    void Run(bool keepRows);
    void CleanupParams();
    int FRow = 0;
};

class TADODB {
public:
    TADODB();
    ~TADODB();
    TADODB(const TADODB&) = delete;
    TADODB& operator=(const TADODB&) = delete;

    bool GetConnected() const { return Connected; }
    void SetConnected(bool value);
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    void SetCommandTimeout(qint32 seconds);
    void SetConnectionTimeout(qint32 seconds) { ConnectionTimeout = seconds; }
    void ExecSQL(const QString& sql);

    // "Server=...;Database=...;Integrated Security=SSPI", as it names the database in logs.
    QString GetConnectionString() const;
    // The ODBC form of it, with the driver and the credentials.
    QString GetOdbcConnectionString() const;

    std::unique_ptr<OdbcConnection> FConnection;
    bool Connected = false;
    QString UserName;
    QString Password;
    QString DatabaseName;
    QString ServerName;
    bool InTrans = false;
    qint32 CommandTimeout = 100;
    bool IntegratedSecurity = false;
    qint32 RowsAffected = 0;
    qint32 ConnectionTimeout = 30;
    // The ODBC driver that reaches the server.
    QString OdbcDriver = QStringLiteral("FreeTDS");
    // Extra "key=value;" pairs for the driver.
    QString OdbcOptions = QStringLiteral("ClientCharset=UTF-8;");
    // Run once after connecting; other programs sharing the database set the same options.
    QStringList SessionOptions = {QStringLiteral("set ansi_warnings off"),
                                  QStringLiteral("set ansi_nulls off")};
};

// Runs body; any failure is raised as "Database  connection unavailable." when the link to the
// server broke, else as an ADOException naming the SQL or operation.
[[noreturn]] void RaiseAdoFailure(const std::exception& e, const QString& sqlOrOperation);
