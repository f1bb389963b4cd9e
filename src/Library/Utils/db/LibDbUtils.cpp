/*
 * Turns values into the text of SQL literals. The text routines share one path: a routine picks
 * the opening quote or NULL, Quote adds the delimiters, and ConvertSafeString escapes what lies
 * between them. Dates become either a plain number or ISO text. No state is kept between calls
 * apart from one constant.
 */
#include "Library/Utils/db/LibDbUtils.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"

#include <cmath>

namespace {
const QString kNull = QStringLiteral("NULL");

// Lets ConvertSafeString hand back the common text unchanged, without building a second string.
bool NeedsEscaping(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\'' || c == u'\0') {
            return true;
        }
    }
    return false;
}

// The opening carries the quote and, for SQL Server, its prefix: O'Brien with N' becomes
// N'O''Brien'. The 3 reserved characters cover that prefix and both quotes.
QString Quote(const QString& text, const char* opening) {
    const QString safe = ConvertSafeString(text);
    QString result;
    result.reserve(safe.size() + 3);
    result += QLatin1String(opening);
    result += safe;
    result += u'\'';
    return result;
}
} // namespace

QString ConvertSafeString(const QString& text) {
    return PlainGuard("ConvertSafeString Failed: ", [&] {
        if (!NeedsEscaping(text)) {
            return text;
        }
        QString result;
        result.reserve(text.size() + 8);
        for (const QChar c : text) {
            // A NUL would end the statement early wherever the SQL is passed on as a C string.
            if (c == u'\0') {
                continue;
            }
            result += c;
            if (c == u'\'') {
                result += c;
            }
        }
        return result;
    });
}

QString QuotedString(const QString& text) {
    return PlainGuard("QuotedString Failed: ", [&] { return Quote(text, "'"); });
}

QString QuotedNullString(const QString& text) {
    return PlainGuard("QuotedNullString Failed: ", [&] { return text.isEmpty() ? kNull : Quote(text, "'"); });
}

QString QuotedNullNString(const QString& text) {
    return PlainGuard("QuotedNullString Failed: ",
                      [&] { return text.isEmpty() ? kNull : Quote(text, "N'"); });
}

QString DateForDbSQL(TDateTime dateTime) {
    return PlainGuard("DateForDbSQL: ",
                      [&] { return dateTime == 0.0 ? QStringLiteral("0") : SafeFloatToStr(dateTime); });
}

QString QuotedNullDateTime(TDateTime dateTime) {
    return PlainGuard("QuotedNullDateTime Failed: ", [&] {
        if (dateTime == 0.0) {
            return kNull;
        }
        const QDateTime when = DateTimeToQDateTime(dateTime);
        return "'" + when.date().toString(u"yyyy-MM-dd") + "T" + when.time().toString(u"HH:mm:ss.zzz") + "'";
    });
}

QString BoolToDb(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

TDateTime RoundToSqlServerTicks(TDateTime dateTime) {
    if (dateTime == 0.0) {
        return 0.0;
    }
    const QDateTime when = DateTimeToQDateTime(dateTime);
    constexpr qint64 kTicksPerDay = 300LL * 86400;
    // Halves round up: 12:00:00.005 is 12960001.5 ticks and becomes 12960002, about 6.7 ms past
    // noon.
    const qint64 ticks = std::llround(double(when.time().msecsSinceStartOfDay()) * 300.0 / 1000.0);
    const TDateTime day = EncodeDateTime(when.date(), QTime(0, 0));
    // Before day zero the time of day counts away from zero, so the fraction is subtracted there.
    const double fraction = double(ticks) / double(kTicksPerDay);
    // A time past the last tick of the day carries into the next day.
    return day < 0 ? day - fraction : day + fraction;
}
