/*
 * Turns the texts XMP uses for dates, zones, GPS coordinates, rationals and plain numbers into
 * numbers, and turns those numbers back into text. A date text is cut at the "T", its halves go
 * through SplitDate and SplitTime, and the result is kept as a day number, a zone offset in
 * minutes and a precision that later decides how much GetValueString writes. Conversions to the
 * local zone go through XMPLocalTimeZone, which reads one replaceable zone shared by the whole
 * process. The number helpers at the end serve the date, coordinate and rational code, so decimals
 * are read with a point.
 */
#include "imaging/xmp/XMPDate.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "imaging/xmp/XMPValues.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// Date-times here are doubles counted in days, so an offset in minutes is divided by this before
// it is added or subtracted.
constexpr double kMinutesPerDay = 1440.0;

// A day number with its time of day; before day 0 the time counts away from zero.
double AddTime(double date, int h, int n, int s, int ms) {
    // The fraction of a day: 06:00 is 21,600,000 ms and gives 0.25.
    const double time = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + ms) / MSecsPerDay;
    // Day -2 at 06:00 is therefore -2.25 and not -1.75, which would belong to day -1.
    return date < 0 ? date - time : date + time;
}

struct DateParts {
    int year, month, day, hour, minute, second, ms;
};

// The same double feeds both decoders, one for the calendar day and one for the time within it.
DateParts DecodeDateTime(double value) {
    DateParts p{};
    DecodeDate(value, p.year, p.month, p.day);
    DecodeTime(value, p.hour, p.minute, p.second, p.ms);
    return p;
}

// A default-constructed QTimeZone is invalid, and XMPLocalTimeZone takes that as "no zone set".
// The mutable reference is what SetXMPLocalTimeZone assigns through.
QTimeZone& OverrideZone() {
    static QTimeZone zone;
    return zone;
}

QString TwoDigits(int n) {
    return PadLeftZeros(n, 2);
}

} // namespace

// ---- the date record --------------------------------------------------------------------

void TXMPDateValue::Clear() {
    // Precision 0 is what makes the record empty for GetValueString; a DateTime of 0 alone is a
    // real day. The owner is not told, so ParseDateString can start here without marking a change.
    DateTime = 0;
    BiasMinutes = 0;
    Precision = 0;
    Zone.clear();
}

void TXMPDateValue::MarkOwner() {
    if (Owner) {
        Owner->MarkSet();
    }
}

namespace {
// "+05:30" → 330, "-05" → -300, "+0530" → 330; false when the hours are not a number.
bool ParseZoneMinutes(const QString& zone, int& minutes) {
    // The sign stays with the hours; the minutes are what follows the first colon, if there is
    // one.
    QString hoursText = zone.section(QLatin1Char(':'), 0, 0);
    QString minutesText = zone.contains(QLatin1Char(':')) ? zone.section(QLatin1Char(':'), 1, 1) : QString();
    // The compact form has no colon: "+0530" gives minutes "30" and leaves "+05" as hours.
    if (minutesText.isEmpty() && hoursText.size() == 5 && (hoursText[0] == '+' || hoursText[0] == '-')) {
        minutesText = hoursText.right(2);
        hoursText.chop(2);
    }
    int hours = 0;
    // On failure minutes keeps its old value and the caller picks the fallback.
    if (!XMPStrToInt(hoursText, hours)) {
        return false;
    }
    // Unreadable minutes count as 0, so "+05:xx" is 300.
    const int mins = std::abs(XMPStrToIntDef(minutesText, 0)) % 60;
    // The sign is read from the text because the number loses it at zero: "-00:30" has hours 0 and
    // must give -30.
    const bool negative = hoursText.startsWith(QLatin1Char('-'));
    minutes = hours * 60 + (negative ? -mins : mins);
    return true;
}
} // namespace

void TXMPDateValue::ParseDateString(const QString& text) {
    Clear();
    // Without a "T" the whole text is a date; a text that starts with "T" has a time and an empty
    // date.
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    const QString datePart = t < 0 ? text : text.left(t);
    const QString timePart = t < 0 ? QString() : text.mid(t + 1);
    try {
        int year = 0, month = 0, day = 0;
        if (!datePart.isEmpty()) {
            SplitDate(datePart, QLatin1Char('-'), year, month, day);
            // Zero stands for an absent part, and each part found raises the precision: "2009-05"
            // ends at 2.
            if (year != 0) {
                Precision = 1;
            }
            if (month != 0) {
                Precision = 2;
            }
            if (day != 0) {
                Precision = 3;
            }
        }
        int hour = 0, minute = 0, second = 0, ms = 0;
        if (!timePart.isEmpty()) {
            QString h, n, s, f, z;
            SplitTime(timePart, h, n, s, f, z);
            if (!h.isEmpty()) {
                hour = XMPStrToIntDef(h, 0);
                // Hours alone already count as precision 4, so "T10" is written back as "T10:00".
                Precision = 4;
            }
            if (!n.isEmpty()) {
                minute = XMPStrToIntDef(n, 0);
                Precision = 4;
            }
            if (!s.isEmpty()) {
                second = XMPStrToIntDef(s, 0);
                Precision = 5;
            }
            if (!f.isEmpty()) {
                // The digits are read as a decimal fraction, so "5" means 500 ms and not 5. Digits
                // past the third are cut: "1239" gives 123.
                double fraction = 0;
                XMPStrToFloat(QStringLiteral("0.") + f, fraction);
                ms = static_cast<int>(std::trunc(fraction * 1000));
                Precision = 6;
            }
            if (!z.isEmpty()) {
                Zone = z;
                // "Z" leaves the offset at 0. A zone that cannot be read takes the local offset,
                // in whole hours.
                if (z != QLatin1String("Z") && !ParseZoneMinutes(z, BiasMinutes)) {
                    BiasMinutes = TimeZoneBias() * 60;
                }
            }
        }
        double value = 0;
        if (!datePart.isEmpty() && year >= 1 && year <= 9998 && month >= 0 && month <= 12 && day >= 0 &&
            day <= 31) {
            // A missing month or day is encoded as 1, so "2009" is stored as 1 January 2009 and
            // only Precision 1 tells that the rest was never given. 30 February passes the range
            // test above and is left to EncodeDate.
            value = EncodeDate(year, month == 0 ? 1 : month, day == 0 ? 1 : day);
        }
        if (!timePart.isEmpty() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
            second < 60 && ms >= 0 && ms < 1000) {
            // Without a date the value is still 0 here, and the time becomes a bare fraction of a
            // day.
            value = AddTime(value, hour, minute, second, ms);
        }
        // Assigned last, so an exception leaves the 0 that Clear put there.
        DateTime = value;
    } catch (const std::exception& e) {
        throw ECvPlainError("TXMPDateValue.ParseDateString failed (DatePart: " + datePart +
                            "  TimePart: " + timePart + ") : " + ExceptionMessage(e));
    }
}

// The reverse of ParseDateString, writing just the parts that Precision vouches for. Precision 5
// with an offset of 330 gives a text like "2009-05-17T14:30:05+05:30". The time is the one in the
// packet's own zone; nothing is shifted.
QString TXMPDateValue::GetValueString() const {
    if (Precision == 0) {
        return QString();
    }
    const DateParts p = DecodeDateTime(DateTime);
    QString out = PadLeftZeros(p.year, 4);
    if (Precision >= 2) {
        out += QLatin1Char('-') + TwoDigits(p.month);
    }
    if (Precision >= 3) {
        out += QLatin1Char('-') + TwoDigits(p.day);
    }
    if (Precision >= 4) {
        out += QLatin1Char('T') + TwoDigits(p.hour) + QLatin1Char(':') + TwoDigits(p.minute);
    }
    if (Precision >= 5) {
        out += QLatin1Char(':') + TwoDigits(p.second);
    }
    if (Precision >= 6) {
        out += QLatin1Char('.') + PadLeftZeros(p.ms, 3);
    }
    // A zone goes with a time only. Sign and digits are made apart, so -330 becomes "-05:30".
    if (Precision >= 4) {
        if (Zone == QLatin1String("Z")) {
            out += QLatin1Char('Z');
        } else {
            const int a = std::abs(BiasMinutes);
            out += (BiasMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+')) + TwoDigits(a / 60) +
                   QLatin1Char(':') + TwoDigits(a % 60);
        }
    }
    return out;
}

void TXMPDateValue::SetValueString(const QString& text) {
    // When parsing raises, the next line is not reached and the owner is not marked.
    ParseDateString(text);
    MarkOwner();
}

void TXMPDateValue::SetBaseDateTime(double dateTime) {
    DateTime = dateTime;
    // A known offset is kept. A zero offset that was not written as "Z" is taken as unknown and
    // gets the local one for that date. Precision stays as it was, so the text keeps its level of
    // detail.
    if (Zone != QLatin1String("Z") && BiasMinutes == 0) {
        BiasMinutes = LocalOffsetMinutesAtLocal(dateTime);
    }
    MarkOwner();
}

double TXMPDateValue::GetLocalDateTime() const {
    // 10:00 with an offset of 330 is 04:30 UTC; with a local offset of 120 the next line gives
    // 06:30. The local offset is looked up by the UTC time because a local time can occur twice
    // when clocks go back.
    const double utc = DateTime - BiasMinutes / kMinutesPerDay;
    return utc + LocalOffsetMinutesAtUtc(utc) / kMinutesPerDay;
}

void TXMPDateValue::SetLocalDateTime(double dateTime) {
    // A value without a time of day is written as a date only, which includes exact midnight.
    // Otherwise seconds are the finest part written and milliseconds stay out of the text.
    Precision = dateTime == std::trunc(dateTime) ? 3 : 5;
    BiasMinutes = LocalOffsetMinutesAtLocal(dateTime);
    DateTime = dateTime;
    // A "Z" left from an earlier value would make GetValueString hide the new offset.
    Zone.clear();
    MarkOwner();
}

// ---- zones ------------------------------------------------------------------------------

QTimeZone XMPLocalTimeZone() {
    const QTimeZone& z = OverrideZone();
    return z.isValid() ? z : QTimeZone::systemTimeZone();
}

void SetXMPLocalTimeZone(const QTimeZone& zone) {
    OverrideZone() = zone;
}

int TimeZoneBias() {
    try {
        const QTimeZone zone = XMPLocalTimeZone();
        // Integer division drops the part of an hour: 19800 seconds (+05:30) gives 5, and -12600
        // (-03:30) gives -3.
        return zone.offsetFromUtc(CurrentDateTimeUtc()) / 3600;
    } catch (const std::exception& e) {
        throw ECvPlainError("LibXMP.TimeZoneBias failed: " + ExceptionMessage(e));
    }
}

int LocalOffsetMinutesAtLocal(double localDateTime) {
    // The offset is the one in force at that date and not today's, so a summer date can give 120
    // where a winter date gives 60. A date Qt cannot represent falls back to the current offset.
    const QDateTime local = DateTimeToQDateTime(localDateTime, XMPLocalTimeZone());
    return local.isValid() ? local.offsetFromUtc() / 60 : TimeZoneBias() * 60;
}

int LocalOffsetMinutesAtUtc(double utcDateTime) {
    const QDateTime utc = DateTimeToQDateTime(utcDateTime, QTimeZone::utc());
    return utc.isValid() ? XMPLocalTimeZone().offsetFromUtc(utc) / 60 : TimeZoneBias() * 60;
}

// ---- splitting dates and times ----------------------------------------------------------

void SplitDate(const QString& text, QChar separator, int& year, int& month, int& day) {
    try {
        QString commas = text;
        // The separators become commas so that the comma-text splitter can do the cutting.
        commas.replace(separator, QLatin1Char(','));
        const QStringList items = SplitCommaText(commas);
        int* const parts[] = {&year, &month, &day};
        // Missing parts stay 0, which ParseDateString reads as absent: "2009-05" leaves the day at
        // 0.
        for (int i = 0; i < 3; ++i) {
            *parts[i] = 0;
            // A part that is no number makes the whole date unreadable: a made-up date would
            // otherwise reach the library and be written back into the file.
            if (i < items.size() && !XMPStrToInt(items.at(i), *parts[i])) {
                throw ECvPlainError("'" + items.at(i) + "' is not a valid integer value");
            }
        }
    } catch (const std::exception& e) {
        throw ECvPlainError("LibXMP.SplitDate failed: " + ExceptionMessage(e));
    }
}

void SplitTime(const QString& text, QString& hours, QString& minutes, QString& seconds, QString& fraction,
               QString& zone) {
    hours.clear();
    minutes.clear();
    seconds.clear();
    fraction.clear();
    zone.clear();
    // Each token keeps the separator in front of it, and that tells the parts apart later.
    // "14:30:05.25+02:00" becomes "14", ":30", ":05", ".25" and "+02:00".
    QStringList tokens;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '+' || c == '-' || c == 'Z') {
            // The zone is taken whole up to the end, since its own colon must not start another
            // token.
            tokens << current << text.mid(i);
            current.clear();
            break;
        }
        if (c == '.' || c == ':') {
            tokens << current;
            current = c;
        } else {
            current += c;
        }
    }
    if (!current.isEmpty()) {
        tokens << current;
    }
    auto at = [&](qsizetype i) { return i < tokens.size() ? tokens.at(i) : QString(); };
    hours = at(0);
    minutes = at(1);
    minutes.remove(QLatin1Char(':'));
    const QString third = at(2);
    // With seconds present the third token starts with a colon; in "14:30Z" it is already the
    // zone.
    if (third.startsWith(QLatin1Char(':'))) {
        seconds = third.mid(1);
    } else {
        zone = third;
    }
    const QString fourth = at(3);
    // The same choice one place later: ".25" is a fraction, while the "Z" of "14:30:05Z" is the
    // zone.
    if (fourth.startsWith(QLatin1Char('.'))) {
        fraction = fourth.mid(1);
    } else if (!fourth.isEmpty()) {
        zone = fourth;
    }
    if (!at(4).isEmpty()) {
        zone = at(4);
    }
}

// ---- GPS coordinates --------------------------------------------------------------------

QString PadLeftZeros(int64_t number, int width) {
    // The width is a minimum and longer numbers are not cut. A negative number would get its zeros
    // before the minus sign, so the coordinate and zone code pass magnitudes.
    return QString::number(number).rightJustified(width, QLatin1Char('0'));
}

void SplitDegrees(double value, int& degrees, double& minutes) {
    degrees = static_cast<int>(std::trunc(value));
    minutes = (value - degrees) * 60.0;
}

namespace {
// The sign moves into the letter: -47.5 gives 47 degrees and 30 minutes and becomes "047,30S".
// Zero takes the positive letter.
QString CoordinateToXMP(double value, QChar positive, QChar negative) {
    int degrees = 0;
    double minutes = 0;
    SplitDegrees(std::fabs(value), degrees, minutes);
    return PadLeftZeros(degrees, 3) + QLatin1Char(',') + XMPFloatToStr(minutes) +
           (value >= 0 ? positive : negative);
}

double XMPToCoordinate(const QString& text, QChar negative) {
    int degrees = 0, minutes = 0;
    double seconds = 0;
    QString reference;
    SplitXMPCoordinate(text, degrees, minutes, seconds, reference);
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    // Only the negative letter matters, so a coordinate without a letter counts as north or east.
    return reference.toUpper() == QString(negative) ? -value : value;
}
} // namespace

QString LatitudeToXMP(double degrees) {
    return CoordinateToXMP(degrees, QLatin1Char('N'), QLatin1Char('S'));
}

QString LongitudeToXMP(double degrees) {
    return CoordinateToXMP(degrees, QLatin1Char('E'), QLatin1Char('W'));
}

double XMPToLatitude(const QString& text) {
    return XMPToCoordinate(text, QLatin1Char('S'));
}

double XMPToLongitude(const QString& text) {
    return XMPToCoordinate(text, QLatin1Char('W'));
}

void SplitReference(const QString& text, double& number, QString& reference) {
    QString rest = text;
    reference.clear();
    // A last character that is not a digit is the direction letter: "30.75N" gives 30.75 and "N".
    if (!rest.isEmpty() && !(rest.back() >= '0' && rest.back() <= '9')) {
        reference = rest.back();
        rest.chop(1);
    }
    number = 0;
    XMPStrToFloat(rest, number);
}

void SplitXMPCoordinate(const QString& text, int& degrees, int& minutes, double& seconds,
                        QString& reference) {
    degrees = 0;
    minutes = 0;
    seconds = 0;
    reference.clear();
    if (text.isEmpty()) {
        return;
    }
    const QString upper = text.toUpper();
    const QStringList items = SplitCommaText(upper);
    // "DDD,MM.mmk" and also "DDD,MMk": whole minutes are what LatitudeToXMP writes for them.
    const bool decimalMinutes = upper.contains(QLatin1Char('.')) || items.size() == 2;
    degrees = items.isEmpty() ? 0 : XMPStrToIntDef(items.at(0), 0);
    if (decimalMinutes) {
        if (items.size() > 1) {
            double m = 0;
            // For "047,30.75N" m is 30.75, which splits into 30 minutes and 45 seconds.
            SplitReference(items.at(1), m, reference);
            minutes = static_cast<int>(std::trunc(m));
            seconds = (m - minutes) * 60.0;
        }
        return;
    }
    if (items.size() > 1) {
        minutes = XMPStrToIntDef(items.at(1), 1);
    }
    if (items.size() > 2) {
        double s = 0;
        SplitReference(items.at(2), s, reference);
        // Up to 60 the third part is seconds; a larger number cannot be.
        if (s <= 60) {
            seconds = std::trunc(s);
        } else {
            // "047,30,3075N": the digits are a fraction of a minute.
            QString digits = items.at(2);
            if (!reference.isEmpty()) {
                digits.chop(1);
            }
            double f = 0;
            // "3075" is read as .3075 of a minute, which is 18.45 seconds.
            XMPStrToFloat(QLatin1Char('.') + digits, f);
            seconds = f * 60.0;
        }
    }
}

// ---- rationals --------------------------------------------------------------------------

double RationalToFloat(const QString& text, int referenceFlag) {
    double result = 0;
    if (text.isEmpty()) {
        return 0;
    }
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        bool okN = false, okD = false;
        const qint64 n = text.left(slash).toLongLong(&okN);
        const qint64 d = text.mid(slash + 1).toLongLong(&okD);
        const qint64 num = okN ? n : 0;
        const qint64 den = okD ? d : 0;
        // "28/10" gives 2.8. A zero or unreadable denominator gives 0 instead of a division by
        // zero.
        result = den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den);
    } else {
        XMPStrToFloat(text, result);
    }
    return referenceFlag == 1 ? -result : result;
}

QString FloatToRational(double value, int& referenceFlag) {
    // The sign goes into the flag and the text stays unsigned: -3 gives "3" and flag 1, which
    // RationalToFloat turns back into -3.
    referenceFlag = value < 0 ? 1 : 0;
    const double a = std::fabs(value);
    if (a == std::trunc(a) && a < 9.2e18) {
        return QString::number(static_cast<qint64>(a));
    }
    // Four decimals are kept and the rest is cut, without reducing the fraction: 0.5 is
    // "5000/10000". The limit stays below the largest qint64, since converting a larger double is
    // undefined.
    return QString::number(static_cast<qint64>(std::trunc(std::fmin(a * 10000.0, 9.2e18)))) +
           QStringLiteral("/10000");
}

// ---- number texts -----------------------------------------------------------------------

QString XMPFloatToStr(double value) {
    QString text = USAFloatToStr(value);
    const qsizetype e = text.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
    if (e < 0) {
        return text;
    }
    // Exponents have no place in XMP numbers: move the point instead ("6E-5" is "0.00006").
    const int exponent = text.mid(e + 1).toInt();
    QString mantissa = text.left(e);
    const bool negative = mantissa.startsWith(QLatin1Char('-'));
    if (negative) {
        mantissa.remove(0, 1);
    }
    const qsizetype dot = mantissa.indexOf(QLatin1Char('.'));
    QString digits = mantissa;
    digits.remove(QLatin1Char('.'));
    // "6E-5" has one digit before the point, so point is -4 and four zeros go in front. "1.5E20"
    // gives 21, and its two digits get 19 zeros behind them.
    const int point = int(dot < 0 ? mantissa.size() : dot) + exponent; // digits before the point
    QString out;
    if (point <= 0) {
        out = QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        out = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        out = digits.left(point) + QLatin1Char('.') + digits.mid(point);
    }
    // Zeros are trimmed behind a decimal point only; those of a whole number carry its size.
    if (out.contains(QLatin1Char('.'))) {
        while (out.endsWith(QLatin1Char('0'))) {
            out.chop(1);
        }
        if (out.endsWith(QLatin1Char('.'))) {
            out.chop(1);
        }
    }
    return negative ? QLatin1Char('-') + out : out;
}

bool XMPStrToFloat(const QString& text, double& value) {
    return TryStrToFloat(text, value, UsaFormatSettings);
}

bool XMPStrToInt(const QString& text, int& value) {
    if (text.isEmpty()) {
        return false;
    }
    // toInt would ignore blanks around the number, so the characters are checked first. One
    // leading sign is allowed, and not on its own.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c >= '0' && c <= '9') && !(i == 0 && (c == '-' || c == '+') && text.size() > 1)) {
            return false;
        }
    }
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok) {
        return false;
    }
    // Reached only on success: an overflow leaves the caller's value as it was.
    value = v;
    return true;
}

int XMPStrToIntDef(const QString& text, int def) {
    int v = def;
    return XMPStrToInt(text, v) ? v : def;
}
