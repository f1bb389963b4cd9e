#pragma once
// Conversions between numbers and texts. Stored numbers always use "." whatever the locale
// (neither LC_NUMERIC nor QLocale::setDefault changes them); texts for people follow the
// user's locale.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// Formats as the classic FloatToStrF: precision = significant digits, digits = decimals
// (ffFixed, ffNumber) or the least number of exponent digits (ffGeneral, ffExponent).
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings);
// General format with 15 significant digits.
QString FloatToStr(double value, const TFormatSettings& settings);
// Reads blanks, an optional sign, digits with the settings' decimal separator and an
// optional exponent; false for anything else (no thousands separators, no "inf").
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings);
// Integer conversion; raises ECvPlainError "'x' is not a valid integer value".
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int defaultValue);

void ClearFloatExceptions();
qint64 SafeTrunc(double value);
QString SafeFloatToStr(double value);
QString SafeFloatToStrF(TFloatFormat format, int precision, int digits, double value);
QString USAFloatToStr(double value);
double USAStrToFloatDef(const QString& text, double defaultValue);
double SafeStrToFloat(const QString& text);
float SafeStrToSingle(const QString& text);
int StrToIntDefTrim(const QString& text, int defaultValue);
bool IsIntegerText(const QString& text);

bool SinglesEqual(float a, float b);  // 1e-7
bool FloatsEqual(double a, double b); // 1e-8

QString AddThousandsSeparators(qint64 value);
QString FormattedSizeInt(bool spaced, qint64 bytes);
QString FormattedSizeFloat(double bytes);
QString FormattedSizeMB(double bytes);
// Free space of the file system that holds the path ("/" stands for the system drive).
QString GetDiskFreeText(const QString& path);
QString FormatTransferSpeed(int rateKBs, int baseRate);
QString FormatCDSpeed(int rateKBs);
QString FormatDVDSpeed(int rateKBs);
double GpsDistanceMiles(double longitude1, double latitude1, double longitude2, double latitude2);
std::array<int, 4> SplitVersionString(const QString& text);
int CompareVersionStrings(const QString& a, const QString& b, int n);

namespace LibUtils {
using ::ClearFloatExceptions;
using ::FormattedSizeInt;
using ::SafeFloatToStr;
using ::SafeFloatToStrF;
using ::StrToIntDefTrim;
} // namespace LibUtils
