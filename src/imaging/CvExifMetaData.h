#pragma once
// Typed access to one EXIF block and one IPTC block of the imaging library, by small-integer
// selectors. Each object owns its block handle and destroys it when cleared or destroyed.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QByteArray>
#include <QString>

#include <optional>

using TGpsValue = std::optional<double>;

struct TPipEntries;

// One owned metadata block handle of the imaging library (0 = empty); the EXIF and IPTC
// classes differ only in the entries behind it and the texts of their errors.
class TCvMetaDataBlock {
public:
    struct TKind {
        const char* ClassName;   // prefix of errors, "CvExifMetaData"
        const char* InvalidText; // "Invalid EXIF Handle"
        qint32 (*TPipEntries::*Destroy)(qint32);
        qint32 (*TPipEntries::*Create)();
        qint32 (*TPipEntries::*FromSession)(qint32, qint32*);
        qint32 (*TPipEntries::*AsString)(qint32, const char16_t*, const char16_t*, char16_t**);
    };

    TCvMetaDataBlock(const TCvMetaDataBlock&) = delete;
    TCvMetaDataBlock& operator=(const TCvMetaDataBlock&) = delete;

    qint32 Handle() const { return FHandle; }
    void LoadFromSession(qint32 session);
    void SetHandle(qint32 handle);
    void Clear();
    bool IsValid() const { return FHandle != 0; }
    void CheckHandle() const;
    void NewHandle();
    void EnsureHandle();
    QString GetAsString(const QString& separator, const QString& lineBreak);

protected:
    explicit TCvMetaDataBlock(const TKind& kind) : FKind(kind) {}
    ~TCvMetaDataBlock();
    QByteArray Prefix(const char* operation) const;
    qint32 FHandle = 0;

private:
    const TKind& FKind;
};

class TCvExifMetaData : public TCvMetaDataBlock {
public:
    TCvExifMetaData();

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
};

class TCvIPTCMetaData : public TCvMetaDataBlock {
public:
    TCvIPTCMetaData();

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
};

namespace LibImageBox {
// Splits the hour, minute and second out of a text holding "hh:mm:ss".
void GetTimeParts(const QString& text, QString& hour, QString& minute, QString& second);
// Splits year, month and day out of texts like "Mon Jan 14 10:20:30 2008" or "Jan 14, 2008".
void GetDateParts(const QString& text, QString& year, QString& month, QString& day);
} // namespace LibImageBox
