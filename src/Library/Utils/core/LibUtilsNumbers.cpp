/*
 * Turns numbers into texts and back without relying on the locale set for the process. For output,
 * a double becomes a short run of decimal digits with an exponent, is rounded on those digits, and
 * is then laid out as fixed, grouped, general or exponent text. Separators come from a settings
 * argument: the wrappers for stored values and the size texts pass UsaFormatSettings, while
 * SafeStrToFloat and the speed texts take the user's locale. Bad input is handled differently from
 * one function to another: some return false, zero or a default, others raise. The size, speed,
 * distance and version helpers at the end build on these conversions or on plain arithmetic.
 */
#include "Library/Utils/core/LibUtilsNumbers.h"

#include "Library/Utils/core/errors/CvException.h"

#include <sys/statvfs.h>

#include <QFile>

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A value as significant decimal digits: value = 0.d1d2d3... x 10^Exponent.
struct DecimalDigits {
    QByteArray Digits; // no trailing zeros; empty for zero
    // The point stands before the first digit, so 1234.5 is "12345" with exponent 4 and 0.05 is
    // "5" with exponent -1.
    int Exponent = 0;
    bool Negative = false;
};

// Rounds half away from zero so that at most `decimals` digits follow the point.
void RoundToDecimals(DecimalDigits& d, int decimals) {
    const int keep = d.Exponent + decimals;
    if (keep >= d.Digits.size()) {
        return;
    }
    // The first digit lies at least one place beyond the rounding digit, so the value is below a
    // tenth of the last unit kept: 0.004 to one decimal is zero.
    if (keep < 0) {
        d.Digits.clear();
        return;
    }
    // keep may be 0 here: 0.06 to one decimal has exponent -1, its "6" rounds up, nothing is left
    // to increment, and the carry below yields "1" with exponent 0, which is 0.1.
    const bool up = d.Digits[keep] >= '5';
    d.Digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[i] == '9') {
            d.Digits[i] = '0';
            --i;
        }
        // Every kept digit was 9, so the number grows by one place: 9.96 to one decimal goes from
        // "99" to "100" and the exponent from 1 to 2, giving 10.
        if (i < 0) {
            d.Digits.prepend('1');
            ++d.Exponent;
        } else {
            d.Digits[i] = char(d.Digits[i] + 1);
        }
    }
    while (d.Digits.endsWith('0')) {
        d.Digits.chop(1);
    }
}

// Splits a finite value into sign and digits, at most precision of them. Infinity and NaN must be
// sorted out first, because their texts have no mantissa or exponent to split.
DecimalDigits ToDecimal(double value, int precision) {
    DecimalDigits result;
    result.Negative = std::signbit(value);
    value = std::fabs(value);
    if (value == 0) {
        return result;
    }
    // Seventeen digits hold the double exactly enough; the rounding to the precision is
    // then done on the decimal digits, half away from zero (12345 to four digits is 1235).
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 16);
    const QByteArray text(buf, int(res.ptr - buf)); // d.ddde+xx
    const int ePos = text.indexOf('e');
    QByteArray mantissa = text.left(ePos);
    mantissa.replace(".", "");
    // Scientific notation has one digit before the point and DecimalDigits has none, hence the
    // added 1: 1234.5 prints with e+03 and gets exponent 4.
    result.Exponent = text.mid(ePos + 1).toInt() + 1;
    result.Digits = mantissa;
    // Subtracting the exponent cancels the one RoundToDecimals adds, so exactly precision
    // significant digits are kept.
    RoundToDecimals(result, precision - result.Exponent);
    // Still needed at precision 17: the rounding then returns early and leaves the zeros in place.
    while (result.Digits.endsWith('0')) {
        result.Digits.chop(1);
    }
    return result;
}

// Expects digits only, since a sign would be counted as one. A separator goes in wherever the
// number of digits still to come is a multiple of three.
QString GroupThousands(const QString& digits, QChar separator) {
    QString result;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            result += separator;
        }
        result += digits[i];
    }
    return result;
}

QString ExponentText(int exponent, int minDigits, bool alwaysSign) {
    QString digits = QString::number(std::abs(exponent));
    while (digits.size() < minDigits) {
        digits.prepend('0');
    }
    const QString sign = exponent < 0 ? "-" : (alwaysSign ? "+" : "");
    return "E" + sign + digits;
}

// Leaves the sign to the caller. padTo fills the mantissa with zeros to a fixed digit count; 0
// leaves it as short as it is.
QString FormatScientific(const DecimalDigits& d, int minDigits, bool alwaysSign, int padTo, QChar dec) {
    QString mantissa = QString::fromLatin1(d.Digits);
    while (mantissa.size() < padTo) {
        mantissa += '0';
    }
    QString text = mantissa.left(1);
    if (mantissa.size() > 1) {
        text += dec + mantissa.mid(1);
    }
    return text + ExponentText(d.Exponent - 1, minDigits, alwaysSign);
}

QString FormatGeneral(const DecimalDigits& d, int precision, int digits, QChar dec) {
    if (d.Digits.isEmpty()) {
        return "0";
    }
    QString text;
    // Plain notation covers exponents from -4 up to the precision: 0.00001 stays as it is,
    // 0.000001 becomes 1E-6, and at 15 digits 1E15 is the first power of ten in exponent form.
    if (d.Exponent > precision || d.Exponent < -4) {
        text = FormatScientific(d, digits, false, 0, dec);
    } else if (d.Exponent <= 0) {
        text = "0" + QString(dec) + QString(-d.Exponent, '0') + QString::fromLatin1(d.Digits);
    } else {
        QString all = QString::fromLatin1(d.Digits);
        while (all.size() < d.Exponent) {
            all += '0';
        }
        text = all.left(d.Exponent);
        if (all.size() > d.Exponent) {
            text += dec + all.mid(d.Exponent);
        }
    }
    return d.Negative ? "-" + text : text;
}

// Takes the digits by value because it rounds them again, this time to the decimals, after
// ToDecimal has already rounded to the precision.
QString FormatFixed(DecimalDigits d, int decimals, bool grouped, const TFormatSettings& s) {
    RoundToDecimals(d, decimals);
    const QString all = QString::fromLatin1(d.Digits);
    // Trailing zeros were stripped from the digits, so they are put back up to the point: "12"
    // with exponent 4 gives 1200.
    QString integral = d.Exponent <= 0 ? QString("0") : all.left(d.Exponent).leftJustified(d.Exponent, '0');
    if (grouped) {
        integral = GroupThousands(integral, s.ThousandSeparator);
    }
    QString text = integral;
    if (decimals > 0) {
        QString fraction =
            d.Exponent < 0 ? QString(-d.Exponent, '0') + all : all.mid(std::max(d.Exponent, 0));
        // The last argument also cuts: 0.001 to one decimal has no digits left but still two
        // leading zeros, and must show as 0.0.
        text += s.DecimalSeparator + fraction.leftJustified(decimals, '0', true);
    }
    // A negative value that rounds to zero loses its sign, so -0.04 to one decimal is 0.0.
    return (d.Negative && !d.Digits.isEmpty()) ? "-" + text : text;
}

QString NonFiniteText(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

// Runs the body with cleared floating-point flags and, if it throws, once more. A second failure
// is replaced by an ECvException carrying only the given text, so the body must be harmless to
// repeat.
template <class F> auto RetryOnce(const char* failure, F&& body) {
    for (int attempt = 0;; ++attempt) {
        try {
            ClearFloatExceptions();
            return body();
        } catch (const std::exception&) {
            if (attempt > 0) {
                throw ECvException(QString::fromLatin1(failure));
            }
        }
    }
}

// Seven significant digits are kept before the decimals are applied: 123456.78 with two decimals
// gives 123456.80, and from ten million on the text turns to exponent form.
QString FixedText(double value, int decimals) {
    return SafeFloatToStrF(ffFixed, 7, decimals, value);
}

} // namespace

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings) {
    if (!std::isfinite(value)) {
        return NonFiniteText(value);
    }
    // ToDecimal produces 17 digits, so a higher precision would have nothing to draw on.
    precision = std::clamp(precision, 1, 17);
    const DecimalDigits d = ToDecimal(value, precision);
    switch (format) {
    case ffExponent: {
        // Zero has no digits, so a single "0" with exponent 1 stands in for it; the exponent then
        // prints as 0 and the mantissa is still padded to the precision.
        const QString text =
            d.Digits.isEmpty()
                ? FormatScientific(DecimalDigits{"0", 1, false}, std::clamp(digits, 0, 4), true, precision,
                                   settings.DecimalSeparator)
                : FormatScientific(d, std::clamp(digits, 0, 4), true, precision, settings.DecimalSeparator);
        return d.Negative && !d.Digits.isEmpty() ? "-" + text : text;
    }
    case ffFixed:
    case ffNumber:
        // Tested after rounding: at precision 7, 9999999.6 rounds to 10000000, has exponent 8 and
        // comes out as 1E7.
        if (d.Exponent > precision) {
            return FormatGeneral(d, precision, 0, settings.DecimalSeparator);
        }
        return FormatFixed(d, std::clamp(digits, 0, 18), format == ffNumber, settings);
    case ffGeneral:
        break;
    }
    return FormatGeneral(d, precision, std::clamp(digits, 0, 4), settings.DecimalSeparator);
}

// Fifteen digits hide binary noise, so 0.1 + 0.2 reads 0.3, but reading the text back may not give
// the identical double.
QString FloatToStr(double value, const TFormatSettings& settings) {
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

// Rebuilds the text with "." as the point, because std::from_chars knows no other, and leaves
// value untouched on failure. With a comma as separator, "1.5" stops at the point and is refused.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings) {
    const QString t = text.trimmed();
    QByteArray plain;
    plain.reserve(t.size());
    int i = 0;
    const int n = int(t.size());
    bool negative = false;
    // The sign is kept out of the rebuilt text, as std::from_chars refuses a leading plus.
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    int mantissaDigits = 0;
    // isDigit also accepts digits of other scripts, so the ASCII test is needed before narrowing
    // to char.
    for (; i < n && t[i].isDigit() && t[i].unicode() < 128; ++i, ++mantissaDigits) {
        plain += char(t[i].unicode());
    }
    if (i < n && t[i] == settings.DecimalSeparator) {
        plain += '.';
        for (++i; i < n && t[i].unicode() < 128 && t[i].isDigit(); ++i, ++mantissaDigits) {
            plain += char(t[i].unicode());
        }
    }
    // At least one digit is required on either side of the point: ".5" and "5." pass, "." and "e5"
    // do not.
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            plain += char(t[i].unicode());
            ++i;
        }
        int expDigits = 0;
        for (; i < n && t[i].unicode() < 128 && t[i].isDigit(); ++i, ++expDigits) {
            plain += char(t[i].unicode());
        }
        if (expDigits == 0) {
            return false;
        }
    }
    if (i != n) {
        return false;
    }
    double parsed = 0;
    const auto res = std::from_chars(plain.constData(), plain.constData() + plain.size(), parsed);
    // Also refuses numbers a double cannot hold, such as 1e999.
    if (res.ec != std::errc() || res.ptr != plain.constData() + plain.size()) {
        return false;
    }
    value = negative ? -parsed : parsed;
    return true;
}

int StrToInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) {
        throw ECvPlainError("'" + text + "' is not a valid integer value");
    }
    return value;
}

// The default also covers numbers that do not fit an int.
int StrToIntDef(const QString& text, int defaultValue) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : defaultValue;
}

void ClearFloatExceptions() {
    std::feclearexcept(FE_ALL_EXCEPT);
}

// Drops the fraction towards zero. The upper bound, 2^63, is excluded because the largest qint64
// is one less, while -2^63 itself fits; values outside, and NaN, end as an ECvException after the
// retry.
qint64 SafeTrunc(double value) {
    return RetryOnce("Error in SafeTrunc !", [&] {
        // Outside the 64-bit range the processor would raise an invalid-operation fault.
        if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
            throw std::range_error("invalid operation");
        }
        return static_cast<qint64>(std::trunc(value));
    });
}

QString SafeFloatToStr(double value) {
    return RetryOnce("Error in SafeFloatToStr !", [&] { return FloatToStr(value, UsaFormatSettings); });
}

// Takes the value last, unlike FloatToStrF.
QString SafeFloatToStrF(TFloatFormat format, int precision, int digits, double value) {
    return RetryOnce("Error in SafeFloatToStrF !",
                     [&] { return FloatToStrF(value, format, precision, digits, UsaFormatSettings); });
}

QString USAFloatToStr(double value) {
    return CvGuard("USAFloatToStr: ", [&] { return FloatToStr(value, UsaFormatSettings); });
}

double USAStrToFloatDef(const QString& text, double defaultValue) {
    return CvGuard("USAStrToFloatDef: ", [&] {
        double value = 0;
        return TryStrToFloat(text, value, UsaFormatSettings) ? value : defaultValue;
    });
}

// Accepts both "." and the user's own separator by turning the first into the second. Unreadable
// text gives 0, which callers cannot tell from a real zero.
double SafeStrToFloat(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    const TFormatSettings settings = LocaleFormatSettings();
    QString t = text;
    if (t.startsWith(settings.DecimalSeparator)) {
        t.prepend('0');
    }
    t.replace('.', settings.DecimalSeparator);
    double value = 0;
    return TryStrToFloat(t, value, settings) ? value : 0;
}

float SafeStrToSingle(const QString& text) {
    const double value = SafeStrToFloat(text);
    // Converting a double beyond the float range is undefined in C++, so such values become 0
    // before the cast.
    if (std::fabs(value) > double(std::numeric_limits<float>::max())) {
        return 0;
    }
    return static_cast<float>(value);
}

int StrToIntDefTrim(const QString& text, int defaultValue) {
    const QString t = text.trimmed();
    return t.isEmpty() ? defaultValue : StrToIntDef(t, defaultValue);
}

// Checks the form only: "99999999999" passes although StrToInt raises on it, and "+5" is refused.
bool IsIntegerText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return false;
    }
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(i == 0 && c == '-')) {
            return false;
        }
    }
    return t != "-";
}

// The tolerance is absolute. From 1 upwards neighbouring floats are more than 1e-7 apart, so there
// only identical values match.
bool SinglesEqual(float a, float b) {
    return std::fabs(double(a) - double(b)) <= 1e-7;
}

bool FloatsEqual(double a, double b) {
    return std::fabs(a - b) <= 1e-8;
}

// Groups numbers of four to nine digits: 1234567 becomes 1,234,567, while ten digits or more stay
// ungrouped. Removing the minus from the text also works for the lowest qint64, which has no
// positive counterpart.
QString AddThousandsSeparators(qint64 value) {
    // The sign is kept apart so that a negative number is grouped like its absolute value.
    const QString digits = QString::number(value).remove('-');
    const QString sign = value < 0 ? "-" : "";
    const int n = int(digits.size());
    if (n <= 3 || n >= 10) {
        return sign + digits;
    }
    return sign + GroupThousands(digits, ',');
}

// The spaced flag affects only KB and larger units: 1536 gives "1.5KB" or "1.5 KB". Exactly 1024
// still counts as bytes, and one byte below a megabyte rounds to 1024.0 KB.
QString FormattedSizeInt(bool spaced, qint64 bytes) {
    return PlainGuard("Error Formatting Int : ", [&]() -> QString {
        const QString sep = spaced ? " " : "";
        constexpr qint64 KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024, PB = TB * 1024;
        if (bytes == 0) {
            return "0 bytes";
        }
        if (bytes <= KB) {
            return QString::number(bytes) + " bytes";
        }
        if (bytes < MB) {
            return CvGuard(" FormattedSizeInt(a) : ",
                           [&] { return FixedText(double(bytes) / KB, 1) + sep + "KB"; });
        }
        if (bytes < GB) {
            return CvGuard(" FormattedSizeInt(b) : ",
                           [&] { return FixedText(double(bytes) / MB, 1) + sep + "MB"; });
        }
        if (bytes < TB) {
            return CvGuard(" FormattedSizeInt(c) : ",
                           [&] { return FixedText(double(bytes) / GB, 1) + sep + "GB"; });
        }
        if (bytes < PB) {
            try {
                return FixedText(double(bytes) / TB, 1) + sep + "TB";
            } catch (const std::exception&) {
                // Display text only: a size that cannot be formatted shows blank.
                return QString();
            }
        }
        return CvGuard(" FormattedSizeInt(d) : ", [&] { return QString::number(bytes); });
    });
}

// Values up to 1024 are shown without a unit. GB is the largest unit here, so bigger sizes just
// get a longer number.
QString FormattedSizeFloat(double bytes) {
    return PlainGuard("Error Formatting Dbl: ", [&]() -> QString {
        constexpr double KB = 1024, MB = KB * 1024, GB = MB * 1024;
        if (bytes <= KB) {
            return FixedText(bytes, 0);
        }
        if (bytes < MB) {
            return FixedText(bytes / KB, 2) + " KB";
        }
        if (bytes >= GB) {
            return FixedText(bytes / GB, 2) + " GB";
        }
        return FixedText(bytes / MB, 2) + " MB";
    });
}

QString FormattedSizeMB(double bytes) {
    return PlainGuard("Error Formatting Dbl: ", [&]() -> QString {
        constexpr double KB = 1024, MB = KB * 1024;
        if (bytes == 0) {
            return "0 MB";
        }
        if (bytes <= KB) {
            return FixedText(bytes, 0);
        }
        if (bytes >= MB) {
            return FixedText(bytes / MB, 2) + " MB";
        }
        return FixedText(bytes / KB, 2) + " KB";
    });
}

QString GetDiskFreeText(const QString& path) {
    try {
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0) {
            return QString();
        }
        // f_bavail is what an ordinary user may still fill, without the blocks reserved for root,
        // and is counted in units of f_frsize. Both are widened first so that the product is
        // computed in 64 bits.
        return FormattedSizeInt(true, qint64(fs.f_bavail) * qint64(fs.f_frsize));
    } catch (const std::exception&) {
        // Display text only: free space that cannot be read shows blank.
        return QString();
    }
}

QString FormatTransferSpeed(int rateKBs, int baseRate) {
    const double m = double(rateKBs) / baseRate;
    const TFormatSettings settings = LocaleFormatSettings();
    // "#" when the fraction is below 0.1, else "#.#" (which drops a trailing zero).
    const int decimals = (m - std::trunc(m) < 0.1) ? 0 : 1;
    QString text = FloatToStrF(m, ffFixed, 15, decimals, settings);
    // Rounding can reach the next whole number: 299 KB/s at base 150 is 1.99, formats as 2.0 and
    // is shown as 2x.
    if (decimals == 1 && text.endsWith(QString(settings.DecimalSeparator) + "0")) {
        text.chop(2);
    }
    return text + "x (" + QString::number(rateKBs) + " KB/s)";
}

QString FormatCDSpeed(int rateKBs) {
    return FormatTransferSpeed(rateKBs, 150);
}

QString FormatDVDSpeed(int rateKBs) {
    return FormatTransferSpeed(rateKBs, 1385);
}

double GpsDistanceMiles(double longitude1, double latitude1, double longitude2, double latitude2) {
    const volatile double dy = (latitude1 - latitude2) * 69.1;
    const volatile double dx = std::cos(latitude2 / 57.3) * (longitude1 - longitude2) * 69.1;
    return std::sqrt(dx * dx + dy * dy);
}

// Accepts points and commas alike. Missing or non-numeric parts count as 0 and those after the
// fourth are ignored, so "1.2b" gives 1, 0, 0, 0.
std::array<int, 4> SplitVersionString(const QString& text) {
    QString t = text;
    t.replace('.', ',');
    const QStringList parts = t.split(',');
    std::array<int, 4> result{0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        result[i] = StrToIntDefTrim(parts[i], 0);
    }
    return result;
}

// Compares the first n parts, four at most, as numbers: "1.10" is above "1.9", and "1.2" equals
// "1.2.0". Returns 1, -1 or 0.
int CompareVersionStrings(const QString& a, const QString& b, int n) {
    if (a == b) {
        return 0;
    }
    const auto pa = SplitVersionString(a);
    const auto pb = SplitVersionString(b);
    for (int i = 0; i < 4 && i < n; ++i) {
        if (pa[i] != pb[i]) {
            return pa[i] > pb[i] ? 1 : -1;
        }
    }
    return 0;
}
