#pragma once
// Dates, GPS coordinates and rationals as XMP writes them: ISO 8601 dates with precision and
// zone (TXMPDateValue), "DDD,MM.mmmR" coordinates and "n/d" rationals. Every text here uses "."
// and ":" whatever the user's locale.
#include <QString>
#include <QTimeZone>

#include <cstdint>

class TXMPValue;

// One date of an XMP property. Owned by its TXMPDate or TXMPDateBag (the Owner), which it marks
// set and changed when it changes.
class TXMPDateValue {
public:
    explicit TXMPDateValue(TXMPValue* owner) : Owner(owner) {}

    void Clear();
    // Reads an ISO 8601 text; an impossible date (30 February) or a date part that is not a
    // number raises.
    void ParseDateString(const QString& text);
    QString GetValueString() const;
    // ParseDateString, then marks the owner.
    void SetValueString(const QString& text);

    // The date and time as written in the packet.
    double GetBaseDateTime() const { return DateTime; }
    void SetBaseDateTime(double dateTime);
    // The value moved into this computer's zone, by the offsets in force at that date.
    double GetLocalDateTime() const;
    void SetLocalDateTime(double dateTime);

    // Zone offset in whole hours east of UTC (+05:30 gives 5).
    int Bias() const { return BiasMinutes / 60; }

    TXMPValue* Owner;
    double DateTime = 0;
    // Zone offset in minutes east of UTC, so +05:30 is written back with its minutes.
    int BiasMinutes = 0;
    // 0 empty, 1 year, 2 month, 3 day, 4 minutes, 5 seconds, 6 milliseconds.
    uint8_t Precision = 0;
    QString Zone;

private:
    void MarkOwner();
};

// This computer's zone offset now, in whole hours east of UTC, truncated toward zero.
int TimeZoneBias();
// Offset in minutes east of UTC in force at a local date-time and at a UTC date-time.
int LocalOffsetMinutesAtLocal(double localDateTime);
int LocalOffsetMinutesAtUtc(double utcDateTime);
// The zone the conversions use: the system's unless a test set another.
QTimeZone XMPLocalTimeZone();
void SetXMPLocalTimeZone(const QTimeZone& zone); // an invalid zone restores the system's

void SplitDate(const QString& text, QChar separator, int& year, int& month, int& day);
void SplitTime(const QString& text, QString& hours, QString& minutes, QString& seconds, QString& fraction,
               QString& zone);

QString LatitudeToXMP(double degrees);
QString LongitudeToXMP(double degrees);
double XMPToLatitude(const QString& text);
double XMPToLongitude(const QString& text);
void SplitXMPCoordinate(const QString& text, int& degrees, int& minutes, double& seconds, QString& reference);
void SplitDegrees(double value, int& degrees, double& minutes);
void SplitReference(const QString& text, double& number, QString& reference);
QString PadLeftZeros(int64_t number, int width);

double RationalToFloat(const QString& text, int referenceFlag);
QString FloatToRational(double value, int& referenceFlag);

// Shared number texts of the XMP unit: "." decimals, shortest form up to 15 digits, no exponent.
QString XMPFloatToStr(double value);
// Whole text as a decimal number with "."; false when it is not one.
bool XMPStrToFloat(const QString& text, double& value);
// Whole text as an optionally signed decimal integer; false when it is not one.
bool XMPStrToInt(const QString& text, int& value);
int XMPStrToIntDef(const QString& text, int def);
