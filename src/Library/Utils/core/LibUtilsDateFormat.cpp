// FormatDateTime: dates as text by a format of specifiers, the language the program's own
// patterns, the file-name templates and the stored formats are written in. Specifiers ignore
// case: yy yyyy, m mm mmm mmmm (the minute right after an hour), d dd ddd dddd, ddddd (short
// date) dddddd (long date), h hh, n nn, s ss, z zzz, c (date and time), t tt (short and long
// time), am/pm a/p ampm, "/" and ":" (the locale's separators), and text in quotes as it stands.
// The locale formats Qt reports read the same way; their "AP" and "ap" are the AM/PM texts.
#include "Library/Utils/core/LibUtilsDates.h"

namespace {

QChar UpperAsciiLetter(QChar c) {
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c;
}

bool IsAsciiLetter(QChar c) {
    const QChar u = UpperAsciiLetter(c);
    return u >= u'A' && u <= u'Z';
}

// How many times the letter at i repeats, case ignored.
int RunAt(QStringView format, qsizetype i) {
    const QChar c = UpperAsciiLetter(format[i]);
    int n = 1;
    while (i + n < format.size() && UpperAsciiLetter(format[i + n]) == c) {
        ++n;
    }
    return n;
}

bool WordAt(QStringView format, qsizetype i, QLatin1StringView word) {
    return format.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The AM/PM specifier at i and its length: "am/pm", "a/p", "ampm", or the locale formats' "ap".
int AmPmAt(QStringView format, qsizetype i) {
    for (const QLatin1StringView word : {QLatin1StringView("AM/PM"), QLatin1StringView("AMPM"),
                                         QLatin1StringView("A/P"), QLatin1StringView("AP")}) {
        if (WordAt(format, i, word)) {
            return int(word.size());
        }
    }
    return 0;
}

// The end of the quoted text that starts at i (the closing quote, or the end of the format).
qsizetype QuoteEnd(QStringView format, qsizetype i) {
    const qsizetype close = format.indexOf(format[i], i + 1);
    return close < 0 ? format.size() : close;
}

// Hours count on a 12-hour clock when the format holds an AM/PM specifier outside quotes.
bool UsesTwelveHourClock(QStringView format) {
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'"' || format[i] == u'\'') {
            i = QuoteEnd(format, i);
        } else if (AmPmAt(format, i) > 0) {
            return true;
        }
    }
    return false;
}

QString Padded(int value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

class TDateFormatter {
public:
    TDateFormatter(const QDateTime& when, const TFormatSettings& settings)
        : FWhen(when), FSettings(settings) {}

    void Append(QString& out, QStringView format, int depth) const {
        const bool twelveHour = UsesTwelveHourClock(format);
        QChar last; // the last letter met: "m" right after an hour is the minute
        for (qsizetype i = 0; i < format.size();) {
            const QChar c = format[i];
            if (c == u'"' || c == u'\'') {
                const qsizetype end = QuoteEnd(format, i);
                // Two quotes in a row are one quote, as in Qt's formats.
                out += end == i + 1 ? QStringView(format.mid(i, 1)) : format.mid(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            if (const int length = AmPmAt(format, i)) {
                AppendAmPm(out, format.mid(i, length));
                last = u'A';
                i += length;
                continue;
            }
            if (!IsAsciiLetter(c)) {
                out += c == u'/' ? FSettings.DateSeparator : c == u':' ? FSettings.TimeSeparator : c;
                ++i;
                continue;
            }
            const int run = RunAt(format, i);
            QChar token = UpperAsciiLetter(c);
            if (token == u'M' && last == u'H') {
                token = u'N';
            }
            AppendToken(out, token, run, format.mid(i, run), twelveHour, depth);
            last = token;
            i += run;
        }
    }

private:
    void AppendToken(QString& out, QChar token, int run, QStringView text, bool twelveHour, int depth) const {
        const QDate date = FWhen.date();
        const QTime time = FWhen.time();
        switch (token.unicode()) {
        case u'Y':
            out += run <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            return;
        case u'M':
            out += run >= 4   ? FSettings.LongMonthNames.value(date.month() - 1)
                   : run == 3 ? FSettings.ShortMonthNames.value(date.month() - 1)
                              : Padded(date.month(), run);
            return;
        case u'D':
            if (run >= 5) {
                AppendNested(out, run == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, depth);
            } else if (run >= 3) {
                out += FSettings.Locale.dayName(date.dayOfWeek(),
                                                run == 4 ? QLocale::LongFormat : QLocale::ShortFormat);
            } else {
                out += Padded(date.day(), run);
            }
            return;
        case u'H': {
            const int hour = twelveHour ? (time.hour() % 12 == 0 ? 12 : time.hour() % 12) : time.hour();
            out += Padded(hour, std::min(run, 2));
            return;
        }
        case u'N':
            out += Padded(time.minute(), std::min(run, 2));
            return;
        case u'S':
            out += Padded(time.second(), std::min(run, 2));
            return;
        case u'Z':
            out += run >= 3 ? Padded(time.msec(), 3) : QString::number(time.msec());
            return;
        case u'C':
            AppendNested(out, FSettings.ShortDateFormat, depth);
            if (time.msecsSinceStartOfDay() != 0) {
                out += u' ';
                AppendNested(out, FSettings.LongTimeFormat, depth);
            }
            return;
        case u'T':
            AppendNested(out, run == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, depth);
            return;
        default:
            out += text;
            return;
        }
    }

    // "am/pm" and "a/p" keep the letters as written; "ampm" and "ap" give the locale's texts, the
    // latter in the case of its first letter.
    void AppendAmPm(QString& out, QStringView marker) const {
        const bool pm = FWhen.time().hour() >= 12;
        if (marker.size() == 5) {
            out += marker.mid(pm ? 3 : 0, 2);
        } else if (marker.size() == 3) {
            out += marker[pm ? 2 : 0];
        } else {
            const QString text = pm ? FSettings.TimePMString : FSettings.TimeAMString;
            out += marker.size() == 4 ? text : marker[0].isUpper() ? text.toUpper() : text.toLower();
        }
    }

    // The settings' own formats may not name themselves: one level of nesting is enough.
    void AppendNested(QString& out, const QString& format, int depth) const {
        if (depth < 2) {
            Append(out, format, depth + 1);
        }
    }

    QDateTime FWhen;
    const TFormatSettings& FSettings;
};

} // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings) {
    QString out;
    TDateFormatter(DateTimeToQDateTime(value), settings).Append(out, format, 0);
    return out;
}
