/*
 * Wraps the ODBC C API so that a caller opens a connection, runs a parameterised batch and gets
 * plain Qt values back. Execute allocates a statement, has BindParam copy the parameters, runs the
 * text and walks the results, where ReadResultSet describes the columns and ReadValue converts
 * each cell by its SQL type. Calls that must succeed go through Check, which has RaiseDiagnostics
 * turn the handle's records into an OdbcError. The environment and connection handles live as long
 * as the object; Open and Close start and end a session on them.
 */
#include "platform/odbc/OdbcConnection.h"

#include <QDateTime>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>

// The casts between SQLWCHAR and char16_t, and the lengths passed with them, hold only for
// two-byte units; four-byte wide characters have to stop the build here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use UTF-16 wide characters");

namespace {
QString FromWide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

const SQLWCHAR* ToWide(const QString& text) {
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

bool Succeeded(SQLRETURN result) {
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO;
}

// Collects every diagnostic record of a handle into one message.
[[noreturn]] void RaiseDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const QString& context) {
    QString message;
    QString firstState;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLWCHAR text[1024] = {};
        SQLSMALLINT textLength = 0;
        const SQLRETURN result = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, text,
                                                SQLSMALLINT(std::size(text)), &textLength);
        if (!Succeeded(result)) {
            break;
        }
        if (firstState.isEmpty()) {
            firstState = FromWide(state, 5);
        }
        if (!message.isEmpty()) {
            message += "\r\n";
        }
        // A longer text is cut to the buffer while textLength still tells its full length: 1500
        // units give min(1500, 1023) = 1023, without the terminator.
        message += FromWide(text, qMin<qsizetype>(textLength, qsizetype(std::size(text)) - 1));
    }
    if (message.isEmpty()) {
        message = context + " failed";
    }
    throw OdbcError(message, firstState);
}

// SQL_NO_DATA passes as no error, because it reports an end or an empty result; callers that must
// tell it apart look at the code before they call this.
void Check(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char* context) {
    if (!Succeeded(result) && result != SQL_NO_DATA) {
        RaiseDiagnostics(handleType, handle, QString::fromLatin1(context));
    }
}

// Frees a statement handle on every path.
struct Statement {
    // Stays null when the allocation fails. Pass the object by reference, since a copy would free
    // the same handle again.
    SQLHSTMT Handle = SQL_NULL_HSTMT;
    ~Statement() {
        if (Handle != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, Handle);
        }
    }
    void Check(SQLRETURN result, const char* context) const {
        ::Check(result, SQL_HANDLE_STMT, Handle, context);
    }
};

// The bound copy of one parameter; lives until the statement ran.
struct BoundParam {
    QByteArray Bytes;
    std::u16string Text;
    SQLINTEGER Int = 0;
    SQLSMALLINT Small = 0;
    unsigned char Bit = 0;
    double Double = 0;
    SQL_TIMESTAMP_STRUCT Timestamp{};
    // Byte length of Text or Bytes, or SQL_NULL_DATA for a null. It stays 0 for the fixed-size
    // kinds, whose size follows from the C type.
    SQLLEN Indicator = 0;
};

// SQLBindParameter only notes the addresses of value and indicator; the driver reads them when the
// statement executes. Whatever is bound therefore lives in bound, which must not move or go away
// before then.
void BindParam(const Statement& stmt, SQLUSMALLINT number, const OdbcParam& param, BoundParam& bound) {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    SQLPOINTER value = nullptr;
    SQLLEN bufferLength = 0;
    OdbcParamKind kind = param.Kind;
    // A null value is sent as SQL NULL whatever its kind, except for Binary, where it is sent as
    // zero bytes.
    if (param.Value.isNull() && kind != OdbcParamKind::Binary) {
        kind = OdbcParamKind::Null;
    }
    // An untyped value is bound by what it holds: a byte array as Binary, anything else as text,
    // so 42 goes out as "42".
    if (kind == OdbcParamKind::Variant) {
        kind = param.Value.typeId() == QMetaType::QByteArray ? OdbcParamKind::Binary : OdbcParamKind::Text;
    }
    switch (kind) {
    case OdbcParamKind::Null:
        // The indicator alone carries the NULL, which is why value stays a null pointer.
        bound.Indicator = SQL_NULL_DATA;
        columnSize = 1;
        break;
    case OdbcParamKind::Text:
    case OdbcParamKind::Variant: {
        const QString text = param.Value.toString();
        bound.Text.assign(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
        cType = SQL_C_WCHAR;
        // columnSize counts UTF-16 units while bufferLength and the indicator count bytes: a text
        // of 5 units gives 5, 10 and 10. An empty text declares size 1 but keeps an indicator of
        // 0, so it is sent as an empty string and not as NULL.
        sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        columnSize = SQLULEN(qMax<qsizetype>(1, text.size()));
        value = bound.Text.data();
        bufferLength = SQLLEN(bound.Text.size() * sizeof(char16_t));
        bound.Indicator = bufferLength;
        break;
    }
    case OdbcParamKind::SmallInt:
        bound.Small = SQLSMALLINT(param.Value.toInt());
        cType = SQL_C_SSHORT;
        sqlType = SQL_SMALLINT;
        value = &bound.Small;
        break;
    case OdbcParamKind::Integer:
        bound.Int = SQLINTEGER(param.Value.toInt());
        cType = SQL_C_SLONG;
        sqlType = SQL_INTEGER;
        value = &bound.Int;
        break;
    case OdbcParamKind::Boolean:
        bound.Bit = param.Value.toBool() ? 1 : 0;
        cType = SQL_C_BIT;
        sqlType = SQL_BIT;
        value = &bound.Bit;
        break;
    case OdbcParamKind::Double:
        bound.Double = param.Value.toDouble();
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        value = &bound.Double;
        break;
    case OdbcParamKind::DateTime: {
        const QDateTime when = param.Value.toDateTime();
        bound.Timestamp.year = SQLSMALLINT(when.date().year());
        bound.Timestamp.month = SQLUSMALLINT(when.date().month());
        bound.Timestamp.day = SQLUSMALLINT(when.date().day());
        bound.Timestamp.hour = SQLUSMALLINT(when.time().hour());
        bound.Timestamp.minute = SQLUSMALLINT(when.time().minute());
        bound.Timestamp.second = SQLUSMALLINT(when.time().second());
        // ODBC counts the fraction in nanoseconds, so 123 ms becomes 123000000.
        bound.Timestamp.fraction = SQLUINTEGER(when.time().msec()) * 1000000u;
        cType = SQL_C_TYPE_TIMESTAMP;
        sqlType = SQL_TYPE_TIMESTAMP;
        // 23 characters is the length of "yyyy-mm-dd hh:mm:ss.fff", and digits gives its three
        // decimals; both have to agree with the millisecond fraction above.
        columnSize = 23;
        digits = 3;
        value = &bound.Timestamp;
        break;
    }
    case OdbcParamKind::Binary:
        bound.Bytes = param.Value.toByteArray();
        cType = SQL_C_BINARY;
        sqlType = SQL_LONGVARBINARY;
        columnSize = SQLULEN(qMax<qsizetype>(1, bound.Bytes.size()));
        value = bound.Bytes.data();
        bufferLength = SQLLEN(bound.Bytes.size());
        bound.Indicator = bufferLength;
        break;
    }
    stmt.Check(SQLBindParameter(stmt.Handle, number, SQL_PARAM_INPUT, cType, sqlType, columnSize, digits,
                                value, bufferLength, &bound.Indicator),
               "SQLBindParameter");
}

// Reads a variable-length value in pieces; returns false for NULL.
template <class Unit>
bool ReadLong(const Statement& stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::basic_string<Unit>& out) {
    // Each SQLGetData call continues where the last one stopped, and its indicator tells the bytes
    // left before the call. A text of 5000 units first reports 10000 bytes: 5000 exceeds the
    // capacity of 4095, so 4095 units are taken. The next call reports 1810 bytes, gives 905 units
    // and returns SQL_SUCCESS, which ends the loop.
    out.clear();
    Unit buffer[4096];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN result = SQLGetData(stmt.Handle, column, cType, buffer, sizeof(buffer), &indicator);
        if (result == SQL_NO_DATA) {
            return true;
        }
        stmt.Check(result, "SQLGetData");
        if (indicator == SQL_NULL_DATA) {
            return false;
        }
        // Character data is terminated in the buffer; binary data is not.
        const std::size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
        const std::size_t capacity = std::size(buffer) - terminator;
        std::size_t units = capacity;
        if (indicator != SQL_NO_TOTAL && std::size_t(indicator) / sizeof(Unit) <= capacity) {
            units = std::size_t(indicator) / sizeof(Unit);
        }
        out.append(buffer, units);
        if (result == SQL_SUCCESS) {
            return true;
        }
    }
}

template <class T> QVariant ReadFixed(const Statement& stmt, SQLUSMALLINT column, SQLSMALLINT cType) {
    T value{};
    SQLLEN indicator = 0;
    stmt.Check(SQLGetData(stmt.Handle, column, cType, &value, sizeof(value), &indicator), "SQLGetData");
    if (indicator == SQL_NULL_DATA) {
        return {};
    }
    return QVariant::fromValue(value);
}

QVariant ReadValue(const Statement& stmt, SQLUSMALLINT column, int sqlType) {
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return ReadFixed<qint32>(stmt, column, SQL_C_SLONG);
    case SQL_BIGINT:
        return ReadFixed<qint64>(stmt, column, SQL_C_SBIGINT);
    case SQL_BIT: {
        const QVariant bit = ReadFixed<unsigned char>(stmt, column, SQL_C_BIT);
        // The null test comes first because toInt on a null QVariant gives 0, which would turn
        // NULL into false.
        return bit.isNull() ? QVariant() : QVariant(bit.toInt() != 0);
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return ReadFixed<double>(stmt, column, SQL_C_DOUBLE);
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME: {
        SQL_TIMESTAMP_STRUCT ts{};
        SQLLEN indicator = 0;
        stmt.Check(SQLGetData(stmt.Handle, column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof(ts), &indicator),
                   "SQLGetData");
        if (indicator == SQL_NULL_DATA) {
            return {};
        }
        // Nanoseconds are cut down to whole milliseconds: a fraction of 123456700 gives 123.
        return QDateTime(QDate(ts.year, ts.month, ts.day),
                         QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000u)));
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        std::basic_string<char> bytes;
        if (!ReadLong(stmt, column, SQL_C_BINARY, bytes)) {
            return {};
        }
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    case SQL_GUID: {
        std::u16string text;
        if (!ReadLong(stmt, column, SQL_C_WCHAR, text)) {
            return {};
        }
        // ADO gives a uniqueidentifier as braced, upper-case text.
        QString guid = QString::fromStdU16String(text).toUpper();
        if (!guid.startsWith(u'{')) {
            guid = "{" + guid + "}";
        }
        return guid;
    }
    default: {
        std::u16string text;
        if (!ReadLong(stmt, column, SQL_C_WCHAR, text)) {
            return {};
        }
        return QString::fromStdU16String(text);
    }
    }
}

// The columns are described first, because their types steer ReadValue. Without wantRows no row is
// fetched, and SQLMoreResults in Execute discards what is pending.
OdbcResultSet ReadResultSet(const Statement& stmt, SQLSMALLINT columnCount, bool wantRows) {
    OdbcResultSet set;
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(columnCount); ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, dataType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        stmt.Check(SQLDescribeColW(stmt.Handle, i, name, SQLSMALLINT(std::size(name)), &nameLength, &dataType,
                                   &size, &digits, &nullable),
                   "SQLDescribeCol");
        set.Columns.push_back({FromWide(name, qMin<qsizetype>(nameLength, 255)), dataType});
    }
    while (wantRows) {
        const SQLRETURN result = SQLFetch(stmt.Handle);
        if (result == SQL_NO_DATA) {
            break;
        }
        stmt.Check(result, "SQLFetch");
        std::vector<QVariant> row;
        row.reserve(set.Columns.size());
        // Cells are read from left to right, since many drivers let SQLGetData go forward only.
        for (std::size_t i = 0; i < set.Columns.size(); ++i) {
            row.push_back(ReadValue(stmt, SQLUSMALLINT(i + 1), set.Columns[i].SqlType));
        }
        set.Rows.push_back(std::move(row));
    }
    return set;
}
} // namespace

OdbcError::OdbcError(const QString& message, const QString& sqlState)
    : std::runtime_error(message.toUtf8().toStdString()), Message(message), SqlState(sqlState) {}

bool OdbcError::IsConnectionLost() const {
    return SqlState == QLatin1String("08S01");
}

// Env is the parent of Dbc, so it is allocated first and freed last. Connected means that Open
// succeeded and Close has not run since; a link that breaks in between does not clear it.
struct OdbcConnection::Handles {
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;
    bool Connected = false;
};

OdbcConnection::OdbcConnection() : FHandles(std::make_unique<Handles>()) {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &FHandles->Env))) {
        throw OdbcError("Unable to allocate the ODBC environment", {});
    }
    // The ODBC version must be declared before a connection handle can be allocated. It also
    // selects the ODBC 3 behaviour that Execute relies on for SQL_NO_DATA.
    Check(SQLSetEnvAttr(FHandles->Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, FHandles->Env, "SQLSetEnvAttr");
    Check(SQLAllocHandle(SQL_HANDLE_DBC, FHandles->Env, &FHandles->Dbc), SQL_HANDLE_ENV, FHandles->Env,
          "SQLAllocHandle");
}

OdbcConnection::~OdbcConnection() {
    OdbcConnection::Close();
    if (FHandles->Dbc != SQL_NULL_HDBC) {
        SQLFreeHandle(SQL_HANDLE_DBC, FHandles->Dbc);
    }
    if (FHandles->Env != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, FHandles->Env);
    }
}

QString OdbcConnection::QuoteAttribute(const QString& value) {
    // Plain values go as they are: not every driver takes the braced form apart.
    static const QString kSpecial = QStringLiteral(";{}=[](),?*!@ ");
    if (std::none_of(value.begin(), value.end(), [](QChar c) { return kSpecial.contains(c); })) {
        return value;
    }
    // For p;w}d the semicolon calls for braces: the closing brace is doubled to p;w}}d and the
    // result is {p;w}}d}.
    QString escaped = value;
    escaped.replace(u'}', QStringLiteral("}}"));
    return "{" + escaped + "}";
}

// An open session is ended first, because a connection handle holds one at a time. The login
// timeout has to be set before connecting. Connected is set last, so a failed connect throws and
// leaves the object closed.
void OdbcConnection::Open(const QString& connectionString, int loginTimeoutSeconds) {
    Close();
    SQLSetConnectAttr(FHandles->Dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
    SQLWCHAR out[1024] = {};
    SQLSMALLINT outLength = 0;
    const QString text = connectionString;
    Check(SQLDriverConnectW(FHandles->Dbc, nullptr, const_cast<SQLWCHAR*>(ToWide(text)),
                            SQLSMALLINT(text.size()), out, SQLSMALLINT(std::size(out)), &outLength,
                            SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, FHandles->Dbc, "SQLDriverConnect");
    FHandles->Connected = true;
}

void OdbcConnection::Close() {
    if (FHandles->Connected) {
        FHandles->Connected = false;
        SQLDisconnect(FHandles->Dbc);
    }
}

bool OdbcConnection::IsOpen() const {
    return FHandles->Connected;
}

// ODBC has no call to begin a transaction: with auto-commit off, the next statement starts one,
// and it lasts until EndTransaction.
void OdbcConnection::BeginTransaction() {
    Check(SQLSetConnectAttr(FHandles->Dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, FHandles->Dbc, "BeginTrans");
}

void OdbcConnection::EndTransaction(bool commit) {
    const SQLRETURN result = SQLEndTran(SQL_HANDLE_DBC, FHandles->Dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (Succeeded(result)) {
        SQLSetConnectAttr(FHandles->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                          0);
        return;
    }
    // Keep the diagnostics of the failure, then roll back: switching back to auto-commit would
    // commit whatever the failed call left open.
    try {
        // The records must be read before the next call on this handle, which would replace them.
        RaiseDiagnostics(SQL_HANDLE_DBC, FHandles->Dbc,
                         QString::fromLatin1(commit ? "CommitTrans" : "RollbackTrans"));
    } catch (const OdbcError&) {
        SQLEndTran(SQL_HANDLE_DBC, FHandles->Dbc, SQL_ROLLBACK);
        SQLSetConnectAttr(FHandles->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                          0);
        throw;
    }
}

OdbcExecResult OdbcConnection::Execute(const QString& sql, const std::vector<OdbcParam>& params,
                                       int timeoutSeconds, bool wantRows) {
    if (!FHandles->Connected) {
        throw OdbcError("Not connected", "08003");
    }
    Statement stmt;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, FHandles->Dbc, &stmt.Handle), SQL_HANDLE_DBC, FHandles->Dbc,
          "SQLAllocHandle");
    SQLSetStmtAttr(stmt.Handle, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
    // Sized once up front: growing the vector later would move the elements and leave the driver
    // with stale addresses.
    std::vector<BoundParam> bound(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        BindParam(stmt, SQLUSMALLINT(i + 1), params[i], bound[i]);
    }
    OdbcExecResult result;
    SQLRETURN status =
        SQLExecDirectW(stmt.Handle, const_cast<SQLWCHAR*>(ToWide(sql)), SQLINTEGER(sql.size()));
    // With ODBC 3 this code comes from a searched UPDATE or DELETE that touched no row, so the
    // answer is 0 and not the initial -1.
    if (status == SQL_NO_DATA) {
        result.RowsAffected = 0;
        return result;
    }
    stmt.Check(status, "SQLExecDirect");
    // Each turn handles one result: a set when it has columns, otherwise a row count. An INSERT of
    // 3 rows, an UPDATE of 5 and a SELECT give RowsAffected 3 and one set, because a count is
    // taken only while RowsAffected is negative.
    for (;;) {
        SQLSMALLINT columns = 0;
        stmt.Check(SQLNumResultCols(stmt.Handle, &columns), "SQLNumResultCols");
        if (columns > 0) {
            result.Sets.push_back(ReadResultSet(stmt, columns, wantRows));
        } else if (result.RowsAffected < 0) {
            SQLLEN count = -1;
            if (Succeeded(SQLRowCount(stmt.Handle, &count)) && count >= 0) {
                result.RowsAffected = count;
            }
        }
        status = SQLMoreResults(stmt.Handle);
        if (status == SQL_NO_DATA) {
            break;
        }
        stmt.Check(status, "SQLMoreResults");
    }
    return result;
}
