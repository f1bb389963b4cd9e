#pragma once
// Date-times as day numbers (whole days since 30 December 1899, the fraction is the time of
// day), the format settings the program writes and reads texts with, partial dates and
// time-of-day texts. Stored texts use UsaFormatSettings; texts for people follow the user's
// locale (QLocale(), which QLocale::setDefault changes).
#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <ctime>
#include <functional>

using TDateTime = double;

// Days between 30 December 1899 and 1 January 1970.
constexpr int UnixDateDelta = 25569;
constexpr double HoursPerDay = 24;
constexpr double MinsPerDay = 24 * 60;
constexpr double SecsPerDay = 24 * 60 * 60;
constexpr double MSecsPerDay = 24 * 60 * 60 * 1000.0;

// Number and date settings of one locale. Date and time formats use Qt's notation
// (d, dd, M, MM, yy, yyyy, h, hh, H, HH, m, mm, s, ss, AP).
struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    QStringList ShortMonthNames; // twelve, January first
    QStringList LongMonthNames;
    QLocale Locale;
};

// US English with "." as decimal separator, as Windows gives it (short date M/d/yyyy).
TFormatSettings MakeUsaFormatSettings();
// The settings of a locale; by default the user's (QLocale()).
TFormatSettings LocaleFormatSettings(const QLocale& locale = QLocale());

// Written once when the program starts, only read afterwards; every text stored for the
// program's own reading uses it.
inline const TFormatSettings UsaFormatSettings = MakeUsaFormatSettings();

// ---- Encoding and decoding ------------------------------------------------------------
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// Raises ECvPlainError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
// Raises ECvPlainError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(const QDate& date, const QTime& time);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
int YearOf(TDateTime value);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
bool IsLeapYear(int year);
// Calendar arithmetic: 31 January plus one month gives the last day of February.
TDateTime IncMonth(TDateTime value, int months);

// The wall-clock fields of a day number as a QDateTime in the zone given (no shift), and back.
QDateTime DateTimeToQDateTime(TDateTime value, const QTimeZone& zone = QTimeZone::utc());
TDateTime QDateTimeToDateTime(const QDateTime& value);

// ---- Clock and time zones --------------------------------------------------------------
// The current time; tests may replace the clock (an empty function restores the system's).
QDateTime CurrentDateTimeUtc();
void SetClockForTesting(std::function<QDateTime()> nowUtc);
TDateTime NowUtc();
TDateTime NowLocal();
int CurrentYear();

// Conversion with the offset in force at that date in the zone (daylight saving included),
// never today's offset. 0 (no date) stays 0.
TDateTime UtcToLocalDateTime(TDateTime utc, const QTimeZone& zone = QTimeZone::systemTimeZone());
TDateTime LocalToUtcDateTime(TDateTime local, const QTimeZone& zone = QTimeZone::systemTimeZone());

// A file system time stamp (UTC) as a day number, no time-zone shift.
TDateTime FileTimeToDateTime(const struct timespec& fileTime);
// A Windows FILETIME (100 ns units since 1 January 1601, as stored in files) as a day number;
// 0 when it cannot be converted.
TDateTime FileTimeToDateTime(qint64 windowsFileTime);
qint64 DateTimeToFileTime(TDateTime value);
struct timespec DateTimeToTimespec(TDateTime utc);

// ---- Texts -------------------------------------------------------------------------------
// The date as text by a format of specifiers (yyyy, mm, dd, hh, nn, ss, am/pm, "/", ":" ...; see
// LibUtilsDateFormat.cpp). Qt's locale formats read the same way.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);
QString DateToStr(TDateTime value, const TFormatSettings& settings = LocaleFormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& settings = LocaleFormatSettings());
// The short date, followed by a blank and the long time unless the time is midnight.
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings = LocaleFormatSettings());
// Reads what DateTimeToStr writes: the short date, optionally followed by a blank and the long
// or short time. False (value unchanged) for any other text.
bool TryStrToDateTime(const QString& text, TDateTime& value,
                      const TFormatSettings& settings = LocaleFormatSettings());
// The same; raises ECvPlainError "'x' is not a valid date and time".
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings = LocaleFormatSettings());

// ---- Tolerant comparisons (absolute difference, inclusive) -------------------------------
bool DateTimesEqual(TDateTime a, TDateTime b);       // 1e-8 day
bool FileTimesEqual(TDateTime a, TDateTime b);       // 2.4e-5 day, about two seconds
bool DateTimesNearlyEqual(TDateTime a, TDateTime b); // 1e-4 day, about 8.6 seconds

// ---- Partial dates and times of day ------------------------------------------------------
// Precision of a partial date: 0 full date, 1 month and year, 2 year only.
TDateTime StrToPartialDate(const QString& text, int& precision);
bool IsValidPartialDate(const QString& text);
QString PartialDateToStr(int precision, bool withTime, TDateTime date);
// Time of day as a fraction of a day: 0 for an empty text, -1 for an invalid one.
TDateTime GetTimeValue(const QString& text);
bool IsValidTimeText(const QString& text);
QString TimeOfDayText(TDateTime value);
TDateTime ParsePartialDateTime(const QString& text);
TDateTime ComputeDateOffset(bool add, int years, int months, int days, int hours, int minutes, int seconds,
                            TDateTime date);

// 1..12 for a short or long month name of the user's locale (any case), else 0.
int MonthFromName(const QString& text);
bool IsPlausibleYear(int year);
bool IsPlausibleYear(int year, int currentYear);
// Index (0..2) of the part holding the letter Y, M or D in the short date format.
int DateFormatPartIndex(QChar letter, const TFormatSettings& settings = LocaleFormatSettings());
// "2005" gives 2005; "05" the current century plus 5, less 100 when that lies after the
// current year; any other length 0.
int ExpandYear(const QString& text);
int ExpandYear(const QString& text, int currentYear);
