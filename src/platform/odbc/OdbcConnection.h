#pragma once
// One ODBC connection through the unixODBC driver manager, with statements run as text and
// parameters bound by position ("?"). Results are read whole into memory, like a client-side
// cursor: every value comes back as a QVariant of int, qlonglong, double, bool, QString,
// QDateTime or QByteArray, or a null QVariant for SQL NULL.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

// A failed ODBC call with the driver's diagnostics.
class OdbcError : public std::runtime_error {
public:
    OdbcError(const QString& message, const QString& sqlState);
    QString Message;
    QString SqlState; // five characters, empty when the driver gave none
    // The link to the server broke (SQLSTATE 08S01, "communication link failure").
    bool IsConnectionLost() const;
};

enum class OdbcParamKind { Null, Text, SmallInt, Integer, Boolean, Double, DateTime, Binary, Variant };

struct OdbcParam {
    OdbcParamKind Kind = OdbcParamKind::Null;
    QVariant Value;
};

struct OdbcColumn {
    QString Name;
    int SqlType = 0;
};

struct OdbcResultSet {
    std::vector<OdbcColumn> Columns;
    std::vector<std::vector<QVariant>> Rows;
};

struct OdbcExecResult {
    // The result sets of the batch that have columns, in order.
    std::vector<OdbcResultSet> Sets;
    // Rows affected by the first statement of the batch that reported a count; -1 when none did.
    qint64 RowsAffected = -1;
};

class OdbcConnection {
public:
    OdbcConnection();
    // Virtual so that a stand-in can record the statements of a dialect without a server.
    virtual ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects with a driver connection string ("DRIVER={...};SERVER=...;...").
    virtual void Open(const QString& connectionString, int loginTimeoutSeconds);
    virtual void Close();
    virtual bool IsOpen() const;

    virtual void BeginTransaction();
    virtual void EndTransaction(bool commit);

    // Runs a batch; wantRows keeps the rows of its result sets.
    virtual OdbcExecResult Execute(const QString& sql, const std::vector<OdbcParam>& params,
                                   int timeoutSeconds, bool wantRows);

    // One value of a connection string: as it is, or {value} with "}" doubled when it holds
    // characters that the syntax gives a meaning.
    static QString QuoteAttribute(const QString& value);

private:
    struct Handles;
    std::unique_ptr<Handles> FHandles;
};
