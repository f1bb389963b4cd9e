/*
 * Sends SQL text to SQL Server and serves the answer from memory. Open and ExecSQL first close the
 * old result, then Run hands the joined text and the parameters to the database's OdbcConnection;
 * Open keeps the first result set and makes one field per column. The fields share that result and
 * read the row through a pointer to the query's FRow, so Next moves them all together and they
 * must not outlive the query. Failures while running go through AdoGuard to RaiseAdoFailure, which
 * settles the type callers see. The database must be connected before a query runs.
 */
#include "Library/Utils/db/LibADO.h"

#include "Library/Utils/db/LibDbUtils.h"
#include "Library/Utils/db/LibSQLite.h"
#include "platform/odbc/OdbcConnection.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// The codes are those listed at TParam::DataType; a number outside 0 to 7 is sent as Variant
// rather than refused.
OdbcParamKind KindOfCode(int code) {
    switch (code) {
    case 0:
        return OdbcParamKind::Null;
    case 1:
        return OdbcParamKind::Text;
    case 2:
        return OdbcParamKind::SmallInt;
    case 3:
        return OdbcParamKind::Integer;
    case 4:
        return OdbcParamKind::Boolean;
    case 5:
        return OdbcParamKind::Double;
    case 6:
        return OdbcParamKind::DateTime;
    case 7:
        return OdbcParamKind::Binary;
    default:
        return OdbcParamKind::Variant;
    }
}

template <class F> decltype(auto) AdoGuard(const QString& sqlOrOperation, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        RaiseAdoFailure(e, sqlOrOperation);
    }
}

bool IsIntegerType(const QVariant& v) {
    const int type = v.typeId();
    return type == QMetaType::Int || type == QMetaType::Short || type == QMetaType::UChar ||
           type == QMetaType::SChar || type == QMetaType::UShort || type == QMetaType::UInt;
}

// Dates count as numbers here because FloatOf turns them into a TDateTime, so a date column can
// also be read as a float or an integer.
bool IsFloatType(const QVariant& v) {
    const int type = v.typeId();
    return type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::QDateTime;
}

bool IsTextType(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

double FloatOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime when = v.toDateTime();
        return EncodeDateTime(when.date(), when.time());
    }
    return v.toDouble();
}

// Cuts only plain spaces at the end, since fixed-length char columns come padded: for "ab  " end
// goes from 4 to 2 and leaves "ab". Tabs and leading spaces stay.
QString TrimRight(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ') {
        --end;
    }
    text.truncate(end);
    return text;
}

qint32 ParseInt32(const QString& text) {
    // Blanks around the number are accepted, but empty text, "12.5" or a value beyond 32 bits
    // clears ok and raises.
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    if (!ok) {
        throw ECvPlainError("'" + text + "' is not a valid integer value");
    }
    return value;
}
} // namespace

void RaiseAdoFailure(const std::exception& e, const QString& sqlOrOperation) {
    const QString message = ExceptionMessage(e);
    const auto* odbc = dynamic_cast<const OdbcError*>(&e);
    // A lost link is tested first, so it wins even when the failure is already an ADOException.
    // Any other ADOException is passed on unchanged, so with nested guards the innermost SQL or
    // operation name is the one reported.
    if (message.contains("Connection failure") || message.contains("General network error") ||
        (odbc && odbc->IsConnectionLost())) {
        throw ECvPlainError(QStringLiteral("Database ") + QStringLiteral(" connection unavailable."));
    }
    if (const auto* ado = dynamic_cast<const ADOException*>(&e)) {
        throw *ado;
    }
    throw ADOException(message, sqlOrOperation);
}

ADOException::ADOException(const QString& message, const QString& sql)
    : ECvPlainError(message + kCrLf + "<BR><BR><startsql>" + sql + "<endsql>"), SQL(sql) {}

// The returned pointer stays valid while more parameters are added, since the list holds pointers,
// but it dies with the Clear that follows each run.
TParam* TParams::AddParam(const QString& name, const QVariant& value, int dataType) {
    auto param = std::make_unique<TParam>();
    param->Name = name;
    param->Value = value;
    param->DataType = dataType;
    Items.push_back(std::move(param));
    return Items.back().get();
}

// ---------------------------------------------------------------------------------------------
// TADOField

TADOField::TADOField(std::shared_ptr<const OdbcResultSet> recordset, const int* currentRow, int column)
    : Field(column), Recordset(std::move(recordset)), FCurrentRow(currentRow) {}

const QVariant& TADOField::Value() const {
    static const QVariant kEmpty;
    // Past the last row, or with no rows, the field reads as an empty value instead of failing,
    // and the getters then give 0, false or an empty string.
    const int row = *FCurrentRow;
    if (row < 0 || std::size_t(row) >= Recordset->Rows.size()) {
        return kEmpty;
    }
    return Recordset->Rows[std::size_t(row)][std::size_t(Field)];
}

QString TADOField::GetName() const {
    return Recordset->Columns[std::size_t(Field)].Name;
}

bool TADOField::IsNull() const {
    return Value().isNull();
}

qint32 TADOField::GetAsInteger() const {
    const QVariant& v = Value();
    if (IsIntegerType(v)) {
        return v.toInt();
    }
    if (IsFloatType(v)) {
        // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
        return qint32(std::trunc(FloatOf(v)));
    }
    if (IsTextType(v)) {
        return ParseInt32(v.toString());
    }
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool() ? 1 : 0;
    }
    return 0;
}

qint64 TADOField::GetAsInt64() const {
    const QVariant& v = Value();
    if (v.typeId() == QMetaType::LongLong) {
        return v.toLongLong();
    }
    if (IsTextType(v)) {
        bool ok = false;
        const qint64 value = v.toString().trimmed().toLongLong(&ok);
        if (!ok) {
            throw ECvPlainError("'" + v.toString() + "' is not a valid integer value");
        }
        return value;
    }
    return GetAsInteger();
}

double TADOField::GetAsFloat() const {
    const QVariant& v = Value();
    if (IsIntegerType(v) || IsFloatType(v)) {
        return FloatOf(v);
    }
    if (IsTextType(v)) {
        bool ok = false;
        // Text is read with the decimal mark of the system locale, so "1,5" is 1.5 only where the
        // comma is that mark.
        const double value = QLocale::system().toDouble(v.toString().trimmed(), &ok);
        if (!ok) {
            throw ECvPlainError("'" + v.toString() + "' is not a valid floating point value");
        }
        return value;
    }
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool() ? 1.0 : 0.0;
    }
    return 0.0;
}

qint64 TADOField::GetAsCurrency() const {
    // Rounds to the nearest ten-thousandth instead of cutting, as binary fractions can land just
    // below it: 12.34567 becomes 123456.7 and then 123457.
    return qint64(std::nearbyint(GetAsFloat() * 10000.0));
}

bool TADOField::GetAsBoolean() const {
    const QVariant& v = Value();
    if (IsIntegerType(v) || IsFloatType(v)) {
        return FloatOf(v) != 0.0;
    }
    if (IsTextType(v)) {
        const QString text = v.toString();
        if (text.isEmpty()) {
            return false;
        }
        // Only the first character counts: "yes", "True" and "10" are true; "no", "0" and "2" are
        // false.
        const QChar first = text.at(0).toUpper();
        return first == u'1' || first == u'T' || first == u'Y';
    }
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    return false;
}

TDateTime TADOField::GetAsDateTime() const {
    const QVariant& v = Value();
    // Null becomes 0, which TLastMods, for one, takes as no earlier time.
    if (v.isNull()) {
        return 0.0;
    }
    if (IsTextType(v)) {
        return SQTextToDateTime(v.toString());
    }
    if (v.typeId() == QMetaType::LongLong) {
        return double(v.toLongLong());
    }
    return FloatOf(v);
}

QString TADOField::GetAsString() const {
    const QVariant& v = Value();
    if (v.isNull()) {
        return {};
    }
    switch (v.typeId()) {
    case QMetaType::Double:
        // Fifteen digits hide binary rounding noise: the sum of 0.1 and 0.2 comes out as 0.3, not
        // 0.30000000000000004.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss");
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray());
    default:
        return TrimRight(v.toString());
    }
}

QVariant TADOField::GetAsVariant() const {
    const QVariant& v = Value();
    return IsTextType(v) ? QVariant(TrimRight(v.toString())) : v;
}

// ---------------------------------------------------------------------------------------------
// TADOQuery

TADOQuery::TADOQuery(TADODB* database) : Database(database) {}

TADOQuery::~TADOQuery() {
    try {
        Close();
    } catch (...) {
        // Nothing to release beyond memory.
    }
}

QString TADOQuery::GetSQLText() const {
    // The lines stay in SQL after a run, so a query used again must have them cleared, or new text
    // is added to the old.
    return SQL.join(kCrLf);
}

void TADOQuery::Run(bool keepRows) {
    const QString sql = GetSQLText();
    // Declared before the guarded call so that it runs on success and on failure alike. Parameters
    // serve one run and must be added again for the next.
    struct Cleanup {
        TADOQuery* Query;
        ~Cleanup() {
            try {
                Query->CleanupParams();
            } catch (...) {
                // Clearing the parameters frees only memory.
            }
        }
    } cleanup{this};
    AdoGuard(sql, [&] {
        if (!Database->FConnection || !Database->Connected) {
            throw ECvPlainError("Connection is closed");
        }
        std::vector<OdbcParam> params;
        AdoGuard(QStringLiteral("build params"), [&] {
            // Only kind and value are passed on, not the name, so the order of the AddParam calls
            // must match the order of the markers in the SQL.
            for (const auto& param : Params.Items) {
                params.push_back({KindOfCode(param->DataType), param->Value});
            }
        });
        OdbcExecResult result =
            Database->FConnection->Execute(sql, params, Database->CommandTimeout, keepRows);
        RowsAffected = qint32(result.RowsAffected);
        // Of a batch only the first set is kept. A statement that returns none leaves Recordset
        // null after Open; Eof is then true at once and there are no fields.
        if (keepRows && !result.Sets.empty()) {
            Recordset = std::make_shared<const OdbcResultSet>(std::move(result.Sets.front()));
        }
    });
}

void TADOQuery::Open() {
    Close();
    Run(true);
    FRow = 0;
    if (Recordset) {
        for (int i = 0; i < int(Recordset->Columns.size()); ++i) {
            Fields.push_back(std::make_unique<TADOField>(Recordset, &FRow, i));
        }
    }
}

void TADOQuery::ExecSQL() {
    Close();
    Run(false);
}

void TADOQuery::CleanupParams() {
    AdoGuard(QStringLiteral("CleanupParams"), [&] { Params.Clear(); });
}

void TADOQuery::Next() {
    // Stops one past the last row: with two rows FRow goes 0, 1, 2 and stays there, which is what
    // Eof tests.
    if (Recordset && std::size_t(FRow) < Recordset->Rows.size()) {
        ++FRow;
    }
}

bool TADOQuery::Eof() const {
    return AdoGuard(QStringLiteral("eof?"),
                    [&] { return !Recordset || std::size_t(FRow) >= Recordset->Rows.size(); });
}

void TADOQuery::Close() {
    AdoGuard(QStringLiteral("closequery"), [&] {
        // Parameters are cleared only when a result is held, so those added to a fresh query
        // survive the Close that Open and ExecSQL begin with. On a query still holding a result
        // they would be dropped before the run, so close it first and add them afterwards.
        if (Recordset) {
            Fields.clear();
            Params.Clear();
        }
        Recordset.reset();
        FRow = 0;
        RowsAffected = 0;
    });
}

TADOField* TADOQuery::FindField(const QString& name) const {
    const QString upper = name.toUpper();
    for (const auto& field : Fields) {
        if (field->GetName().toUpper() == upper) {
            return field.get();
        }
    }
    return nullptr;
}

int TADOQuery::GetRecordCount() const {
    return AdoGuard(QStringLiteral("GetRecordCount"),
                    [&] { return Recordset ? int(Recordset->Rows.size()) : 0; });
}

TADOField* TADOQuery::GetADOField(int index) const {
    return AdoGuard(QStringLiteral("GetADOField"), [&]() -> TADOField* {
        return index >= 0 && index < GetFieldCount() ? Fields[std::size_t(index)].get() : nullptr;
    });
}

// ---------------------------------------------------------------------------------------------
// TADODB

TADODB::TADODB() {
    try {
        try {
            FConnection = std::make_unique<OdbcConnection>();
        } catch (const std::exception& e) {
            throw ECvPlainError("Error creating FConnection to database: " + ExceptionMessage(e));
        }
    } catch (const std::exception& e) {
        throw ECvPlainError("TADODB.Create failed: " + ExceptionMessage(e));
    }
}

TADODB::~TADODB() {
    try {
        SetConnected(false);
    } catch (...) {
        // The driver releases the link with the handles.
    }
}

QString TADODB::GetConnectionString() const {
    // User name and password are left out, so this form belongs in logs and the ODBC form, which
    // can hold both, does not.
    QString text = "Server=" + ServerName;
    if (!DatabaseName.isEmpty()) {
        text += ";Database=" + DatabaseName;
    }
    if (IntegratedSecurity) {
        text += ";Integrated Security=SSPI";
    }
    return text;
}

QString TADODB::GetOdbcConnectionString() const {
    QString text = "DRIVER=" + OdbcConnection::QuoteAttribute(OdbcDriver) +
                   ";SERVER=" + OdbcConnection::QuoteAttribute(ServerName) + ";";
    if (!DatabaseName.isEmpty()) {
        text += "DATABASE=" + OdbcConnection::QuoteAttribute(DatabaseName) + ";";
    }
    // Integrated security wins over a user name; with neither set, no credentials are put in.
    if (IntegratedSecurity) {
        text += "Trusted_Connection=Yes;";
    } else if (!UserName.isEmpty()) {
        text += "UID=" + OdbcConnection::QuoteAttribute(UserName) +
                ";PWD=" + OdbcConnection::QuoteAttribute(Password) + ";";
    }
    // OdbcOptions is joined on as it stands, so its values must already be quoted where needed.
    return text + OdbcOptions;
}

void TADODB::SetConnected(bool value) {
    if (Connected == value) {
        return;
    }
    if (value) {
        AdoGuard(QStringLiteral("connect"), [&] {
            if (ServerName.isEmpty()) {
                throw ECvPlainError("ServerName must be supplied to connect when using SQLOLEDB.");
            }
            FConnection->Open(GetOdbcConnectionString(), ConnectionTimeout);
        });
        // Set before the options run, because TADOQuery::Run refuses to work while Connected is
        // false.
        Connected = true;
        for (const QString& option : SessionOptions) {
            TADOQuery query(this);
            query.SQL << option;
            query.ExecSQL();
        }
    } else {
        FConnection->Close();
        Connected = false;
        // The server undoes an open transaction when the link ends, so the flag must not survive
        // it.
        InTrans = false;
    }
}

void TADODB::BeginTrans() {
    AdoGuard(QStringLiteral("BeginTrans"), [&] { FConnection->BeginTransaction(); });
    // Set only once the call has succeeded, whereas commit and rollback drop the flag first and so
    // leave it down even if they fail.
    InTrans = true;
}

void TADODB::CommitTrans() {
    InTrans = false;
    AdoGuard(QStringLiteral("CommitTrans"), [&] { FConnection->EndTransaction(true); });
}

void TADODB::RollbackTrans() {
    InTrans = false;
    AdoGuard(QStringLiteral("RollbackTrans"), [&] { FConnection->EndTransaction(false); });
}

void TADODB::SetCommandTimeout(qint32 seconds) {
    CommandTimeout = seconds;
}

void TADODB::ExecSQL(const QString& sql) {
    TADOQuery query(this);
    query.SQL << sql;
    query.ExecSQL();
    // Copied out before the local query goes, for TCvDB::LastNumChanges to read.
    RowsAffected = query.RowsAffected;
}
