/*
 * Turns a day number, whose fraction is the time of day, into display text and reads the system
 * clock as such a number. FormatTrackingTime first breaks the value into calendar fields with
 * Split, then walks the pattern and replaces the tokens it recognises. No state is kept between
 * calls.
 */
#include "Library/Utils/TrackingTime.h"

#include <QDate>

#include <cmath>
#include <ctime>

namespace {
constexpr double kUnixEpochDay = 25569.0; // 1970-01-01 as a day number
constexpr qint64 kMsPerDay = 86400000;

struct TParts {
    int Year, Month, Day, Hour, Minute, Second;
};

TParts Split(TDateTime value) {
    // Rounding down instead of truncating keeps the time part non-negative: -0.25 gives day -1 and
    // 18:00.
    qint64 days = qint64(std::floor(value));
    qint64 ms = std::llround((value - double(days)) * double(kMsPerDay));
    // Rounding to milliseconds can fill the whole day: 0.999999999999 gives 86400000, which has to
    // become 00:00:00 of the next day instead of hour 24.
    if (ms >= kMsPerDay) {
        ++days;
        ms -= kMsPerDay;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    return {date.year(), date.month(), date.day(), int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60)};
}

QString Two(int n) {
    return QString::number(n).rightJustified(2, '0');
}
} // namespace

TDateTime NowLocalDateTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const double seconds = double(now.tv_sec + local.tm_gmtoff) + double(now.tv_nsec) / 1e9;
    return kUnixEpochDay + seconds / 86400.0;
}

QString FormatTrackingTime(TDateTime value, const QString& pattern) {
    const TParts t = Split(value);
    const bool twelveHour = pattern.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    // In 12-hour form hours 0 and 12 both read 12, and 13 reads 1.
    const int hour = twelveHour ? (t.Hour % 12 == 0 ? 12 : t.Hour % 12) : t.Hour;
    // The first match wins, so a longer token must stand before its own prefix: with "m" ahead of
    // "mm", March would print as "33" instead of "03".
    const struct {
        const char* token;
        QString text;
    } tokens[] = {{"ampm", t.Hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM")},
                  {"yyyy", QString::number(t.Year).rightJustified(4, '0')},
                  {"yy", Two(t.Year % 100)},
                  {"mm", Two(t.Month)},
                  {"m", QString::number(t.Month)},
                  {"dd", Two(t.Day)},
                  {"d", QString::number(t.Day)},
                  {"hh", Two(hour)},
                  {"h", QString::number(hour)},
                  {"nn", Two(t.Minute)},
                  {"n", QString::number(t.Minute)},
                  {"ss", Two(t.Second)},
                  {"s", QString::number(t.Second)}};
    QString result;
    for (qsizetype i = 0; i < pattern.size();) {
        bool matched = false;
        for (const auto& token : tokens) {
            const QLatin1String name(token.token);
            if (pattern.mid(i, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                result += token.text;
                i += name.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            result += pattern[i++];
        }
    }
    return result;
}
