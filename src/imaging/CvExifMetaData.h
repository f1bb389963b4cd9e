#pragma once
// Typed access to one EXIF block and one IPTC block of the imaging library, by small-integer
// selectors. Each object owns its block handle and destroys it when cleared or destroyed.
#include "Library/Utils/LibUtilsDates.h"

#include <QString>

#include <optional>

using TGpsValue = std::optional<double>;

class TCvExifMetaData {
public:
    TCvExifMetaData() = default;
    ~TCvExifMetaData();
    TCvExifMetaData(const TCvExifMetaData&) = delete;
    TCvExifMetaData& operator=(const TCvExifMetaData&) = delete;

    qint32 Handle() const { return FHandle; }
    void LoadFromSession(qint32 session);
    void SetHandle(qint32 handle);
    void Clear();
    bool IsValid() const { return FHandle != 0; }
    void CheckHandle() const;
    void NewHandle();
    void EnsureHandle();
    QString GetAsString(const QString& separator, const QString& lineBreak);

    qint32 GetShortValue(int selector);
    void SetShortValue(int selector, qint32 value);
    qint32 GetIntegerValue(int selector);
    void SetIntegerValue(int selector, qint32 value);
    QString GetStringValue(int selector);
    void SetStringValue(int selector, const QString& value);
    double GetDoubleValue(int selector);
    TDateTime GetDateValue(int selector);

    TGpsValue GetVariantValue(int selector);
    void SetVariantValue(int selector, const TGpsValue& value);
    TGpsValue GetAltitude();
    void SetAltitude(const TGpsValue& value);
    TGpsValue GetLongitude();
    void SetLongitude(const TGpsValue& value);
    TGpsValue GetLatitude();
    void SetLatitude(const TGpsValue& value);
    void ClearGPS();
    bool HasGPS();

    QString GetUserComment();
    void SetUserComment(const QString& text);
    void SetGPSSaveEnabled(bool enabled);

    // "YYYY:MM:DD HH:MM:SS" (and the forms of GetDateParts) to a date-time; default when empty.
    static TDateTime ExifStrToDate(const QString& text, TDateTime defaultValue);

private:
    TGpsValue GetCoordinate(bool longitude);
    void SetCoordinate(bool longitude, const TGpsValue& value);
    qint32 FHandle = 0;
};

class TCvIPTCMetaData {
public:
    TCvIPTCMetaData() = default;
    ~TCvIPTCMetaData();
    TCvIPTCMetaData(const TCvIPTCMetaData&) = delete;
    TCvIPTCMetaData& operator=(const TCvIPTCMetaData&) = delete;

    qint32 Handle() const { return FHandle; }
    void LoadFromSession(qint32 session);
    void SetHandle(qint32 handle);
    void Clear();
    bool IsValid() const { return FHandle != 0; }
    void CheckHandle() const;
    void NewHandle();
    void EnsureHandle();
    QString GetAsString(const QString& separator, const QString& lineBreak);

    QString GetStringValue(int selector);
    void SetStringValue(int selector, const QString& value);
    qint32 GetShortValue(int selector);
    TDateTime GetDateValue(int selector);
    QString GetByLine(int index);
    void SetByLine(int index, const QString& text);
    QString GetKeyword(int index);
    void SetKeyword(int index, const QString& text);

    // "YYYYMMDD" and "HHMMSS" to a date-time; 0 when the date is empty or impossible.
    static TDateTime IptcStrToDate(const QString& date, const QString& time);

private:
    qint32 FHandle = 0;
};

namespace LibImageBox {
// Splits the hour, minute and second out of a text holding "hh:mm:ss".
void GetTimeParts(const QString& text, QString& hour, QString& minute, QString& second);
// Splits year, month and day out of texts like "Mon Jan 14 10:20:30 2008" or "Jan 14, 2008".
void GetDateParts(const QString& text, QString& year, QString& month, QString& day);
} // namespace LibImageBox
