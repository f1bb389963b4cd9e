/*
 * Converts between day counts, Qt dates, file times and locale text. A TDateTime counts days from
 * 30 December 1899 with the time of day as its fraction, and DateTimeToQDateTime and
 * QDateTimeToDateTime are the pair most other conversions go through. Text is read and written by
 * the patterns in TFormatSettings, built from a locale. Many routines use 0 for "no date" and pass
 * it through untouched. The current time comes from a single replaceable clock, the one state
 * shared here, guarded by a mutex.
 */
#include "Library/Utils/core/LibUtilsDates.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

const QDate& DayZero() {
    static const QDate zero(1899, 12, 30);
    return zero;
}

// An integer, unlike the floating-point division done with MSecsPerDay, so that / and % split a
// millisecond count into whole days and a remainder.
constexpr qint64 kMSecsPerDay = 86400000;
// Days from 1 January 1601 (FILETIME's origin) to 30 December 1899.
constexpr double kFileTimeDayDelta = 109205;
constexpr qint64 kFileTimeUnitsPerDay = 864000000000LL;
// The 134774 days from 1 January 1601 to 1 January 1970, in milliseconds.
constexpr qint64 kUnixToFileTimeMSecs = 11644473600000LL;

// Qt's long time format ends in the zone ("t"); the program's long time has none.
QString WithoutZone(const QString& format) {
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == '\'') {
            quoted = !quoted;
        }
        // Only a "t" outside quotes is the zone; quoted literal text keeps its letters. "h:mm:ss
        // AP t" becomes "h:mm:ss AP", the blank left at the end being trimmed below.
        if (!quoted && c == 't') {
            continue;
        }
        result += c;
    }
    return result.trimmed();
}

// Finds the first character outside quotes that can separate two fields: "dd.MM.yyyy" gives the
// point. The fallback serves formats that hold nothing but letters, blanks and quoted text.
QChar FirstSeparator(const QString& format, QChar fallback) {
    bool quoted = false;
    for (const QChar c : format) {
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        // Direction marks (Arabic dates carry them around each "/") are not separators.
        if (!quoted && !c.isLetter() && !c.isSpace() && c.category() != QChar::Other_Format) {
            return c;
        }
    }
    return fallback;
}

// Short date formats show four-digit years, so a date shown and read back keeps its century
// (a 1920 date shown as "20" would come back as 2020).
QString WithFullYear(const QString& format) {
    // The lookarounds match a run of exactly two, so "M/d/yy" becomes "M/d/yyyy" and a year
    // already written with four letters is left alone.
    static const QRegularExpression twoDigitYear("(?<!y)yy(?!y)");
    QString result = format;
    return result.replace(twoDigitYear, "yyyy");
}

QStringList MonthNames(const QLocale& locale, QLocale::FormatType type) {
    QStringList names;
    for (int month = 1; month <= 12; ++month) {
        names << locale.monthName(month, type);
    }
    return names;
}

// Guards gClock, which may be replaced while other threads ask for the time. An empty gClock means
// the system clock.
std::mutex gClockMutex;
std::function<QDateTime()> gClock;

// StrToPartialDate uses the result to index three parts, so a format with further separators
// before the letter must not lead past the last one.
int PartIndexClamped(QChar letter, const TFormatSettings& settings) {
    return std::min(DateFormatPartIndex(letter, settings), 2);
}

// Names are tried first; 0 from MonthFromName means no name matched, and the part is then read as
// a number.
int MonthFromPart(const QString& part) {
    const int byName = MonthFromName(part);
    return byName != 0 ? byName : StrToInt(part);
}

// An implausible year gives 0, but a bad month or day in a plausible year makes EncodeDate throw.
TDateTime PlausibleDate(int year, int month, int day, int currentYear) {
    return IsPlausibleYear(year, currentYear) ? EncodeDate(year, month, day) : 0;
}

} // namespace

// The patterns and separators are fixed here so that they do not follow the user's locale; only
// the month names are asked of Qt.
TFormatSettings MakeUsaFormatSettings() {
    TFormatSettings s;
    s.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    s.DateSeparator = '/';
    s.TimeSeparator = ':';
    s.ShortDateFormat = "M/d/yyyy";
    s.LongDateFormat = "dddd, MMMM d, yyyy";
    s.ShortTimeFormat = "h:mm AP";
    s.LongTimeFormat = "h:mm:ss AP";
    s.TimeAMString = "AM";
    s.TimePMString = "PM";
    s.ShortMonthNames = MonthNames(s.Locale, QLocale::ShortFormat);
    s.LongMonthNames = MonthNames(s.Locale, QLocale::LongFormat);
    return s;
}

TFormatSettings LocaleFormatSettings(const QLocale& locale) {
    TFormatSettings s;
    s.Locale = locale;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // Qt returns these as strings, possibly empty, while the settings hold one character: the
    // first is taken, or a default.
    s.DecimalSeparator = decimal.isEmpty() ? QChar('.') : decimal[0];
    s.ThousandSeparator = group.isEmpty() ? QChar(',') : group[0];
    s.ShortDateFormat = WithFullYear(locale.dateFormat(QLocale::ShortFormat));
    s.LongDateFormat = locale.dateFormat(QLocale::LongFormat);
    s.ShortTimeFormat = WithoutZone(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = WithoutZone(locale.timeFormat(QLocale::LongFormat));
    // The separators are read out of the formats stored above, so those must be set first.
    s.DateSeparator = FirstSeparator(s.ShortDateFormat, '/');
    s.TimeSeparator = FirstSeparator(s.LongTimeFormat, ':');
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    s.ShortMonthNames = MonthNames(locale, QLocale::ShortFormat);
    s.LongMonthNames = MonthNames(locale, QLocale::LongFormat);
    return s;
}

// ---- Encoding and decoding ------------------------------------------------------------

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    // Leaves the output untouched when it refuses. QDate also accepts years outside 1 to 9999,
    // hence the separate range check.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) {
        return false;
    }
    // 1 January 1900 is day 2, and 30 December 1899 itself is 0, the value that elsewhere stands
    // for no date.
    date = double(DayZero().daysTo(QDate(year, month, day)));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date)) {
        throw ECvPlainError("Invalid argument to date encode");
    }
    return date;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
    // Hour 24 and second 60 are refused, so the result stays below 1 and cannot spill into the
    // next day.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999) {
        return false;
    }
    // 06:00 is 21600000 of 86400000 milliseconds, or 0.25.
    time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, msec, time)) {
        throw ECvPlainError("Invalid argument to time encode");
    }
    return time;
}

// UTC serves here as a zone without clock changes, so no time of day is skipped or shifted. An
// invalid date gives 0.
TDateTime EncodeDateTime(const QDate& date, const QTime& time) {
    return QDateTimeToDateTime(QDateTime(date, time, QTimeZone::utc()));
}

// The date of DateTimeToQDateTime, without the time and zone it builds: filters and the date
// bar decode the date of every picture.
static QDate DatePart(TDateTime value) {
    if (!std::isfinite(value)) {
        return QDate();
    }
    // Rounds to whole milliseconds before dividing, as DateTimeToQDateTime does, so that both name
    // the same day. A value a fraction of a millisecond short of midnight counts as the next day.
    return DayZero().addDays(std::llround(value * MSecsPerDay) / kMSecsPerDay);
}

// A value that is not finite has no date and decodes to 0, 0, 0.
void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    DatePart(value).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    const QTime t = DateTimeToQDateTime(value).time();
    hour = t.hour();
    minute = t.minute();
    second = t.second();
    msec = t.msec();
}

int YearOf(TDateTime value) {
    return DatePart(value).year();
}

// Cuts toward zero, which keeps the day of negative values too: -1.25 gives -1, and TimeOf gives
// 0.25.
TDateTime DateOf(TDateTime value) {
    return std::trunc(value);
}

TDateTime TimeOf(TDateTime value) {
    return std::fabs(value - std::trunc(value));
}

bool IsLeapYear(int year) {
    return QDate::isLeapYear(year);
}

// A day the target month lacks is pulled back to its last one: 31 January plus one month is 28 or
// 29 February. The time of day is kept.
TDateTime IncMonth(TDateTime value, int months) {
    const QDateTime dt = DateTimeToQDateTime(value);
    return QDateTimeToDateTime(QDateTime(dt.date().addMonths(months), dt.time(), QTimeZone::utc()));
}

// The zone only labels the clock reading and does not shift it. A value that is not finite gives
// an invalid QDateTime, which QDateTimeToDateTime turns into 0.
QDateTime DateTimeToQDateTime(TDateTime value, const QTimeZone& zone) {
    if (!std::isfinite(value)) {
        return QDateTime();
    }
    // As the classic time stamp: the time of a date before day 0 is the absolute fraction.
    const qint64 ms = std::llround(value * MSecsPerDay);
    // Division truncates toward zero: -1.25 is -108000000 ms, giving day -1 and a remainder of
    // 21600000 ms, so 29 December 1899 at 06:00.
    const qint64 days = ms / kMSecsPerDay;
    const qint64 timeMs = std::llabs(ms) % kMSecsPerDay;
    return QDateTime(DayZero().addDays(days), QTime::fromMSecsSinceStartOfDay(int(timeMs)), zone);
}

// Stores the date and clock reading in the value's own zone; the zone itself is lost, so callers
// convert to the wanted zone beforehand.
TDateTime QDateTimeToDateTime(const QDateTime& value) {
    if (!value.isValid()) {
        return 0;
    }
    const double days = double(DayZero().daysTo(value.date()));
    const double fraction = value.time().msecsSinceStartOfDay() / MSecsPerDay;
    // Before day 0 the fraction is subtracted, mirroring DateTimeToQDateTime: day -1 at 06:00 is
    // -1.25, not -0.75.
    return days >= 0 ? days + fraction : days - fraction;
}

// ---- Clock and time zones --------------------------------------------------------------

QDateTime CurrentDateTimeUtc() {
    {
        // The replacement clock runs with the mutex held, so it must not call CurrentDateTimeUtc
        // or SetClockForTesting, which would lock it again. The system clock is read after the
        // lock is released.
        std::lock_guard<std::mutex> lock(gClockMutex);
        if (gClock) {
            return gClock().toUTC();
        }
    }
    return QDateTime::currentDateTimeUtc();
}

// An empty function brings the system clock back.
void SetClockForTesting(std::function<QDateTime()> nowUtc) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(nowUtc);
}

TDateTime NowUtc() {
    return QDateTimeToDateTime(CurrentDateTimeUtc());
}

TDateTime NowLocal() {
    return QDateTimeToDateTime(CurrentDateTimeUtc().toTimeZone(QTimeZone::systemTimeZone()));
}

int CurrentYear() {
    return CurrentDateTimeUtc().toTimeZone(QTimeZone::systemTimeZone()).date().year();
}

TDateTime UtcToLocalDateTime(TDateTime utc, const QTimeZone& zone) {
    // No date stays no date; converted to a zone two hours ahead, 0 would become 0.083 and look
    // like a real value.
    if (utc == 0) {
        return 0;
    }
    return QDateTimeToDateTime(DateTimeToQDateTime(utc, QTimeZone::utc()).toTimeZone(zone));
}

TDateTime LocalToUtcDateTime(TDateTime local, const QTimeZone& zone) {
    if (local == 0) {
        return 0;
    }
    return QDateTimeToDateTime(DateTimeToQDateTime(local, zone).toUTC());
}

// Anything finer than a millisecond is cut off.
TDateTime FileTimeToDateTime(const struct timespec& fileTime) {
    const qint64 ms = qint64(fileTime.tv_sec) * 1000 + fileTime.tv_nsec / 1000000;
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
}

TDateTime FileTimeToDateTime(qint64 windowsFileTime) {
    if (windowsFileTime < 0) {
        return 0;
    }
    // File times count units of 100 ns, 10000 to the millisecond. 116444736000000000 comes out as
    // 0 ms, 1 January 1970, which is day 25569.
    const qint64 ms = windowsFileTime / 10000 - kUnixToFileTimeMSecs;
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
}

qint64 DateTimeToFileTime(TDateTime value) {
    const QDateTime dt = DateTimeToQDateTime(value);
    return (dt.toMSecsSinceEpoch() + kUnixToFileTimeMSecs) * 10000;
}

struct timespec DateTimeToTimespec(TDateTime utc) {
    const qint64 ms = DateTimeToQDateTime(utc).toMSecsSinceEpoch();
    struct timespec ts {};
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long((ms % 1000) * 1000000);
    // Before 1970 the remainder is negative, but tv_nsec must lie from 0 to 999999999, so a second
    // is borrowed: -1 ms becomes -1 s and 999000000 ns.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        ts.tv_sec -= 1;
    }
    return ts;
}

// ---- Texts -------------------------------------------------------------------------------

QString DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    QString text = DateToStr(value, settings);
    // Midnight is left out, so a value without a time of day reads as a bare date.
    // TryStrToDateTime accepts both forms.
    if (DateTimeToQDateTime(value).time().msecsSinceStartOfDay() != 0) {
        text += " " + TimeToStr(value, settings);
    }
    return text;
}

// Tries the date alone, then the date and one blank followed by the long and then the short time.
// The output is written only on success.
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    const QString trimmed = text.trimmed();
    const QDate dateOnly = settings.Locale.toDate(trimmed, settings.ShortDateFormat);
    if (dateOnly.isValid()) {
        value = EncodeDateTime(dateOnly, QTime(0, 0));
        return true;
    }
    for (const QString& timeFormat : {settings.LongTimeFormat, settings.ShortTimeFormat}) {
        const QDateTime both =
            settings.Locale.toDateTime(trimmed, settings.ShortDateFormat + ' ' + timeFormat);
        if (both.isValid()) {
            value = EncodeDateTime(both.date(), both.time());
            return true;
        }
    }
    return false;
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings) {
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value, settings)) {
        throw ECvPlainError("'" + text + "' is not a valid date and time");
    }
    return value;
}

bool DateTimesEqual(TDateTime a, TDateTime b) {
    // About 0.86 milliseconds, so differences from floating-point rounding vanish while a whole
    // millisecond still counts.
    return std::fabs(a - b) <= 1e-8;
}

bool FileTimesEqual(TDateTime a, TDateTime b) {
    // About 2.07 seconds.
    return std::fabs(a - b) <= 2.4e-5;
}

bool DateTimesNearlyEqual(TDateTime a, TDateTime b) {
    // About 8.6 seconds.
    return std::fabs(a - b) <= 1e-4;
}

// ---- Partial dates and times of day ------------------------------------------------------

TDateTime StrToPartialDate(const QString& text, int& precision) {
    // Precision tells how much of the date was given: 0 a full date, 1 month and year, 2 a year
    // alone; missing parts become 1. A result of 0 means no date was recognised, and precision may
    // then be unchanged, so callers must set it beforehand. Other malformed texts throw.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        precision = 0;
        return 0;
    }
    if (t.size() < 4) {
        return 0;
    }
    // Read once and handed on, so that all year checks for this text use the same year.
    const int currentYear = CurrentYear();
    if (t.size() == 4) {
        const int year = StrToInt(t);
        if (!IsPlausibleYear(year, currentYear)) {
            return 0;
        }
        precision = 2;
        return EncodeDate(year, 1, 1);
    }
    const TFormatSettings settings = LocaleFormatSettings();
    // Empty parts are dropped, so a separator at the end does no harm: with "/" as separator,
    // "1998/" is a single part and is read as a year.
    QStringList parts = t.split(settings.DateSeparator, Qt::SkipEmptyParts);
    for (QString& part : parts) {
        part = part.trimmed();
    }
    // The order of the parts follows the short date format: "M/d/yyyy" puts the month at 0, the
    // day at 1 and the year at 2.
    const int yearIndex = PartIndexClamped('Y', settings);
    const int monthIndex = PartIndexClamped('M', settings);
    switch (parts.size()) {
    case 1: {
        const int year = StrToInt(parts[0]);
        if (!IsPlausibleYear(year, currentYear)) {
            return 0;
        }
        precision = 2;
        return EncodeDate(year, 1, 1);
    }
    case 2: {
        // Only the order of the two matters here, as the day is absent. With "M/d/yyyy", "5/1998"
        // is 1 May 1998.
        const bool yearFirst = yearIndex < monthIndex;
        const QString yearPart = yearFirst ? parts[0] : parts[1];
        const QString monthPart = yearFirst ? parts[1] : parts[0];
        // The year must be written in full, since "05/12" could as well be a day and a month.
        if (yearPart.size() != 4) {
            return 0;
        }
        const int month = MonthFromPart(monthPart);
        precision = 1;
        return PlausibleDate(ExpandYear(yearPart, currentYear), month, 1, currentYear);
    }
    case 3: {
        const int year = ExpandYear(parts[yearIndex], currentYear);
        const int month = MonthFromPart(parts[monthIndex]);
        const int day = StrToInt(parts[PartIndexClamped('D', settings)]);
        if (!IsPlausibleYear(year, currentYear)) {
            return 0;
        }
        // Encoded before precision is set, so a date that makes EncodeDate throw leaves precision
        // as it was. In 2024, "3/15/98" under "M/d/yyyy" gives 15 March 1998.
        const TDateTime date = EncodeDate(year, month, day);
        precision = 0;
        return date;
    }
    default:
        throw ECvException("Invalid partial date");
    }
}

bool IsValidPartialDate(const QString& text) {
    // An empty text means no date and is allowed; blanks alone go to the parser, yield 0 and are
    // refused.
    if (text.isEmpty()) {
        return true;
    }
    try {
        int precision = 0;
        return StrToPartialDate(text, precision) != 0;
    } catch (const std::exception&) {
        // The error is the answer: the text is no valid partial date.
        return false;
    }
}

// The counterpart of StrToPartialDate, with the same precision codes. Only a full date can show a
// time, and midnight is not shown.
QString PartialDateToStr(int precision, bool withTime, TDateTime date) {
    if (date == 0) {
        return QString();
    }
    try {
        const TFormatSettings settings = LocaleFormatSettings();
        switch (precision) {
        case 0: {
            QString text = DateToStr(date, settings);
            if (withTime && DateTimeToQDateTime(date).time().msecsSinceStartOfDay() != 0) {
                text += " " + TimeToStr(date, settings);
            }
            return text;
        }
        case 1: {
            const QString sep(settings.DateSeparator);
            // Month and year keep the order of the short date format, "05/1998" or "1998-05",
            // which StrToPartialDate reads back in the same order.
            const bool monthFirst = DateFormatPartIndex('M', settings) < DateFormatPartIndex('Y', settings);
            return FormatDateTime(monthFirst ? "MM" + sep + "yyyy" : "yyyy" + sep + "MM", date, settings);
        }
        case 2:
            return FormatDateTime("yyyy", date, settings);
        default:
            return QString();
        }
    } catch (const std::exception&) {
        // Display text only: a date that cannot be shown reads "?".
        return "?";
    }
}

// Gives the time as a fraction of a day, 0 for an empty text and -1 for one that does not look
// like a time. "2:05 PM" becomes 14:05, or 0.5868.
TDateTime GetTimeValue(const QString& text) {
    return CvGuard("GetTimeValue: ", [&]() -> TDateTime {
        const QString t = text.trimmed();
        if (t.isEmpty()) {
            return 0;
        }
        const TFormatSettings settings = LocaleFormatSettings();
        const qsizetype sep = t.indexOf(settings.TimeSeparator);
        if (sep < 0) {
            return -1;
        }
        const QString hoursText = t.left(sep);
        const QString rest = t.mid(sep + 1);
        // Two characters are enough for the minutes and cut off a marker behind them: "05 PM"
        // gives "05". Seconds are cut the same way and are 0 when there is no second separator.
        const QString minutesText = rest.left(2);
        const qsizetype sep2 = rest.indexOf(settings.TimeSeparator);
        const QString secondsText = sep2 >= 0 ? rest.mid(sep2 + 1, 2) : QString("00");
        if (!IsIntegerText(hoursText) || !IsIntegerText(minutesText) || !IsIntegerText(secondsText)) {
            return -1;
        }
        int hours = StrToInt(hoursText.trimmed());
        const int minutes = StrToInt(minutesText.trimmed());
        const int seconds = StrToInt(secondsText.trimmed());
        const QString upper = t.toUpper();
        const QString am = settings.TimeAMString.toUpper();
        const QString pm = settings.TimePMString.toUpper();
        // A locale may have no AM or PM text, and every string contains the empty one, hence the
        // check for empty first.
        const bool isPm = !pm.isEmpty() && upper.contains(pm);
        const bool isAm = !am.isEmpty() && upper.contains(am);
        if (isPm || isAm) {
            if (hours < 0 || hours > 12) {
                return -1;
            }
            // 12 PM is noon and stays 12; 1 to 11 PM move up by 12.
            if (isPm && hours < 12) {
                hours += 12;
            } else if (!isPm && hours == 12) {
                hours = 0; // 12 AM is midnight
            }
        } else if (hours < 0 || hours > 24) {
            return -1;
        }
        // Minutes or seconds above 59, and an hour of 24, get past the checks above; EncodeTime
        // throws for them.
        return EncodeTime(hours, minutes, seconds, 0);
    });
}

// An empty text counts as valid, since GetTimeValue gives 0 for it.
bool IsValidTimeText(const QString& text) {
    try {
        return GetTimeValue(text) >= 0;
    } catch (const std::exception&) {
        // The error is the answer: the text is no valid time.
        return false;
    }
}

QString TimeOfDayText(TDateTime value) {
    if (value == 0) {
        return QString();
    }
    const QTime t = DateTimeToQDateTime(value).time();
    // Milliseconds are ignored: half a second past midnight still gives an empty text.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) {
        return QString();
    }
    return TimeToStr(value);
}

TDateTime ParsePartialDateTime(const QString& text) {
    return CvGuard("ParsePartialDateTime: ", [&]() -> TDateTime {
        if (text.isEmpty()) {
            return 0;
        }
        // The first blank divides date from time, and both parsers trim their part. Without a
        // blank the time part is empty and counts as 0, midnight. "3/15/1998 2:05 PM" under
        // "M/d/yyyy" gives 35869.5868.
        const qsizetype blank = text.indexOf(' ');
        const QString datePart = blank >= 0 ? text.left(blank + 1) : text;
        const QString timePart = blank >= 0 ? text.mid(blank) : QString();
        int precision = 0;
        const TDateTime date = StrToPartialDate(datePart, precision);
        const TDateTime time = GetTimeValue(timePart);
        // The -1 must not reach the sum below, where it would move the date by a day.
        if (time < 0) {
            throw ECvException("Invalid time: " + timePart.trimmed());
        }
        // Before day 0 the time of day counts away from zero.
        return date < 0 ? date - time : date + time;
    });
}

TDateTime ComputeDateOffset(bool add, int years, int months, int days, int hours, int minutes, int seconds,
                            TDateTime date) {
    return CvGuard("FormObjectPropMultiPics.ComputeDateOffset: ", [&]() -> TDateTime {
        if (date == 0) {
            return 0;
        }
        const int sign = add ? 1 : -1;
        QDateTime dt = DateTimeToQDateTime(date);
        // Years, then months, then days, each step starting from the last one's result, so the
        // order matters at the end of a month: 29 February 2024 plus a year and a month passes
        // through 28 February 2025 and ends on 28 March.
        dt = dt.addYears(sign * years).addMonths(sign * months).addDays(sign * qint64(days));
        // Widened to 64 bits before multiplying, as an int would overflow above 596523 hours.
        dt = dt.addSecs(sign * (qint64(hours) * 3600 + qint64(minutes) * 60 + seconds));
        if (!dt.isValid()) {
            throw ECvPlainError("Invalid date");
        }
        return QDateTimeToDateTime(dt);
    });
}

// Gives 1 to 12, or 0 when nothing matches. Case is ignored, but the whole name must be there, in
// its short or long form.
int MonthFromName(const QString& text) {
    const TFormatSettings settings = LocaleFormatSettings();
    const QString upper = text.trimmed().toUpper();
    if (upper.isEmpty()) {
        return 0;
    }
    for (const QStringList* names : {&settings.ShortMonthNames, &settings.LongMonthNames}) {
        for (int i = 0; i < names->size(); ++i) {
            QString name = names->at(i).toUpper();
            // Some locales end abbreviations with a point ("Jan."): the bare form matches too.
            if (upper == name || (name.endsWith('.') && upper == name.chopped(1))) {
                return i + 1;
            }
        }
    }
    return 0;
}

bool IsPlausibleYear(int year) {
    return IsPlausibleYear(year, CurrentYear());
}

// Taking the current year as an argument lets a caller check several values against one clock
// reading. In 2024 the range is 0 to 2124.
bool IsPlausibleYear(int year, int currentYear) {
    return year >= 0 && year <= currentYear + 100;
}

// Counts the separators before the letter's first place in the short date format, which is the
// index of that part after splitting. A letter the format lacks gives 0, the same as one in the
// first part.
int DateFormatPartIndex(QChar letter, const TFormatSettings& settings) {
    const QString format = settings.ShortDateFormat.toUpper();
    const qsizetype pos = format.indexOf(letter.toUpper());
    if (pos < 0) {
        return 0;
    }
    return int(format.left(pos).count(settings.DateSeparator));
}

int ExpandYear(const QString& text) {
    return ExpandYear(text, CurrentYear());
}

int ExpandYear(const QString& text, int currentYear) {
    if (text.size() == 4) {
        return StrToInt(text);
    }
    if (text.size() == 2) {
        // Two digits mean the latest such year that is not in the future: in 2024, "24" is 2024,
        // while "25" becomes 2025 and then 1925.
        int year = (currentYear / 100) * 100 + StrToInt(text);
        if (year > currentYear) {
            year -= 100;
        }
        return year;
    }
    // Other lengths give 0, a year IsPlausibleYear lets through but EncodeDate refuses with an
    // exception.
    return 0;
}
