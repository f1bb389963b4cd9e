/*
 * Turns texts, flags and dates into SQL literals and converts between calendar dates and day
 * numbers. A day number counts days from 30 December 1899 and holds the time of day as its
 * fraction; 0 stands for no date and becomes NULL or a plain 0. The text quoting functions go
 * through ConvertSafeString, and the functions that need calendar parts get them from
 * DbDateTimeToParts.
 */
#include "Library/Utils/LibDbUtils.h"

#include "Library/Utils/CvException.h"

#include <cmath>

namespace {
constexpr qint64 kJulianDayOfBase = 2415019; // 30 December 1899
constexpr double kMsPerDay = 86400000.0;
constexpr qint64 kMsPerDayInt = 86400000;
const QString kNull = QStringLiteral("NULL");

bool NeedsEscaping(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\'' || c == u'\0') {
            return true;
        }
    }
    return false;
}

// opening is ' or N', so three spare characters cover it and the closing quote.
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
            // Null characters are dropped and single quotes doubled: O'Neil becomes O''Neil.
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
    return PlainGuard("QuotedNullString Failed: ", [&] { return text.isEmpty() ? kNull : Quote(text, "N'"); });
}

QString DateForDbSQL(double dateTime) {
    return PlainGuard("DateForDbSQL: ", [&] {
        if (dateTime == 0.0) {
            return QStringLiteral("0");
        }
        // Locale-independent, 15 significant digits, no thousands separator.
        return QString::number(dateTime, 'g', 15);
    });
}

QString QuotedNullDateTime(double dateTime) {
    return PlainGuard("QuotedNullDateTime Failed: ", [&] {
        if (dateTime == 0.0) {
            return kNull;
        }
        QDate date;
        QTime time;
        DbDateTimeToParts(dateTime, date, time);
        // A value of 1.5 gives '1899-12-31T12:00:00.000'.
        return "'" + date.toString(u"yyyy-MM-dd") + "T" + time.toString(u"HH:mm:ss.zzz") + "'";
    });
}

QString BoolToDb(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

double QDateTimeToDbDateTime(const QDate& date, const QTime& time) {
    const double days = double(date.toJulianDay() - kJulianDayOfBase);
    const double fraction = double(time.isValid() ? time.msecsSinceStartOfDay() : 0) / kMsPerDay;
    // Before the base date the time still counts forwards within its day.
    return days < 0 ? days - fraction : days + fraction;
}

void DbDateTimeToParts(double dateTime, QDate& date, QTime& time) {
    double whole = std::trunc(dateTime);
    // The sign of the fraction is ignored, so -1.75 gives 18:00 on 29 December 1899. Rounding to
    // milliseconds can fill a whole day: 1.9999999999 becomes day 2 at midnight.
    qint64 ms = std::llround(std::fabs(dateTime - whole) * kMsPerDay);
    if (ms >= kMsPerDayInt) {
        ms -= kMsPerDayInt;
        whole += dateTime < 0 ? -1 : 1;
    }
    date = QDate::fromJulianDay(qint64(whole) + kJulianDayOfBase);
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
}

double RoundToSqlServerTicks(double dateTime) {
    if (dateTime == 0.0) {
        return 0.0;
    }
    QDate date;
    QTime time;
    DbDateTimeToParts(dateTime, date, time);
    // SQL Server's datetime counts 300 ticks a second: 5 ms is 1.5 ticks and rounds to 2.
    qint64 ticks = std::llround(double(time.msecsSinceStartOfDay()) * 300.0 / 1000.0);
    constexpr qint64 kTicksPerDay = 300LL * 86400;
    // 23:59:59.999 rounds up to a full day of ticks, which is midnight of the next day.
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        date = date.addDays(1);
    }
    // Counted from the date again, as the carry may have moved it.
    const double days = double(date.toJulianDay() - kJulianDayOfBase);
    const double fraction = double(ticks) / double(kTicksPerDay);
    return days < 0 ? days - fraction : days + fraction;
}
