/*
 * Reads and writes the EXIF and IPTC fields of a picture through the imaging library's table of
 * entry points. Callers name a field by a small selector number, and constant tables turn that
 * number into the library's get and put functions. The block base class owns one library handle,
 * which comes from a session, from the caller or from NewHandle, and destroys it in Clear. Reading
 * without a handle gives an empty or zero value, whereas setting a field without one throws, so a
 * new block needs EnsureHandle or NewHandle before its first field is set. Dates and GPS positions
 * are put together here from the texts and numbers the library delivers.
 */
#include "imaging/CvExifMetaData.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "imaging/PipDLL.h"

#include <array>
#include <cmath>

namespace {

using ShortGet = PipInt (*TPipEntries::*)(PipInt, int16_t*);
using ShortPut = PipInt (*TPipEntries::*)(PipInt, PipInt);
using IntGet = PipInt (*TPipEntries::*)(PipInt, PipInt*);
using IntPut = PipInt (*TPipEntries::*)(PipInt, PipInt);
using TextGet = PipInt (*TPipEntries::*)(PipInt, PipWChar**);
using TextPut = PipInt (*TPipEntries::*)(PipInt, const PipWChar*);
using DoubleGet = PipInt (*TPipEntries::*)(PipInt, double*);

// Paste the field name into the member names of the entry table, so that a row cannot pair the
// getter of one field with the setter of another unless two names are typed.
#define G(T) &TPipEntries::_cEXIF_Get##T
#define P(T) &TPipEntries::_cEXIF_Put##T

// A null put marks a field that can be read but not set.
struct ShortSel {
    int sel;
    ShortGet get;
    ShortPut put;
};
// Rows are found by their sel number, not by position, so the gap between 23 and 30 is harmless
// and the order is free. The numbers themselves are what callers pass and must stay.
const ShortSel kShorts[] = {
    {0, G(YCbCrPositioning), P(YCbCrPositioning)},
    {1, G(MeteringMode), P(MeteringMode)},
    {2, G(LightSource), P(LightSource)},
    {3, G(Flash), P(Flash)},
    {4, G(ExposureProgram), P(ExposureProgram)},
    {5, G(ISOSpeed), P(ISOSpeed)},
    {6, G(SensingMethod), P(SensingMethod)},
    {7, G(FileSource), P(FileSource)},
    {8, G(SceneType), P(SceneType)},
    {9, G(Orientation), P(Orientation)},
    {10, G(CustomRendered), P(CustomRendered)},
    {11, G(ExposureMode), P(ExposureMode)},
    {12, G(WhiteBalance), P(WhiteBalance)},
    {13, G(ResolutionUnits), P(ResolutionUnits)},
    {14, G(FocalPlaneResolutionUnit), P(FocalPlaneResolutionUnit)},
    {15, G(FocalLengthIn35mmFilm), P(FocalLengthIn35mmFilm)},
    {16, G(SceneCaptureType), P(SceneCaptureType)},
    {17, G(GainControl), P(GainControl)},
    {18, G(Contrast), P(Contrast)},
    {19, G(Saturation), P(Saturation)},
    {20, G(Sharpness), P(Sharpness)},
    {21, G(SubjectDistanceRange), P(SubjectDistanceRange)},
    {22, G(GPSAltitudeRef), P(GPSAltitudeRef)},
    {23, G(GPSDifferential), P(GPSDifferential)},
    {30, G(SubjectAreaX), nullptr},
    {31, G(SubjectAreaY), nullptr},
    {32, G(SubjectAreaDiameter), nullptr},
    {33, G(SubjectAreaWidth), nullptr},
    {34, G(SubjectAreaHeight), nullptr},
    {35, G(ExtendedRecord_Count), nullptr},
};

// Kept apart from ShortSel because these getters write a PipInt through the pointer, where the
// short ones write an int16_t; a field in the wrong table would not match its getter's type.
struct IntSel {
    int sel;
    IntGet get;
    IntPut put;
};
const IntSel kIntegers[] = {
    {0, G(ColorSpace), P(ColorSpace)},
    {1, G(SubjectXLocation), P(SubjectXLocation)},
    {2, G(SubjectYLocation), P(SubjectYLocation)},
    {3, G(InteropWidth), P(InteropWidth)},
    {4, G(InteropHeight), P(InteropHeight)},
    {5, G(PixelXDimension), P(PixelXDimension)},
    {6, G(PixelYDimension), P(PixelYDimension)},
    {100, G(MakerNoteOffset), nullptr},
};

// Here the position is the selector, so a new field belongs at the end. Inserting or reordering
// rows would change the meaning of existing selectors and of positions 4, 5 and 6, which
// GetDateValue uses.
const std::array<std::pair<TextGet, TextPut>, 35> kTexts{{
    {G(ImageDescription), P(ImageDescription)},
    {G(EXIF_Version), P(EXIF_Version)},
    {G(ComponentConfiguration), P(ComponentConfiguration)},
    {G(RelatedSoundFile), P(RelatedSoundFile)},
    {G(DateTimeOriginal), P(DateTimeOriginal)},
    {G(DateTimeDigitized), P(DateTimeDigitized)},
    {G(DateTime), P(DateTime)},
    {G(SubsecTime), P(SubsecTime)},
    {G(SubsecTimeOriginal), P(SubsecTimeOriginal)},
    {G(SubsecTimeDigitized), P(SubsecTimeDigitized)},
    {G(SpectralSensitivity), P(SpectralSensitivity)},
    {G(CopyrightNotice), P(CopyrightNotice)},
    {G(Artist), P(Artist)},
    {G(Make), P(Make)},
    {G(Model), P(Model)},
    {G(Software), P(Software)},
    {G(ImageUniqueID), P(ImageUniqueID)},
    {G(InteropIndex), P(InteropIndex)},
    {G(InteropVersion), P(InteropVersion)},
    {G(InteropFileFormat), P(InteropFileFormat)},
    {G(GPSDestLatitudeRef), P(GPSDestLatitudeRef)},
    {G(GPSLongitudeRef), P(GPSLongitudeRef)},
    {G(GPSVersion), P(GPSVersion)},
    {G(GPSLatitudeRef), P(GPSLatitudeRef)},
    {G(GPSSatellites), P(GPSSatellites)},
    {G(GPSStatus), P(GPSStatus)},
    {G(GPSMeasureMode), P(GPSMeasureMode)},
    {G(GPSSpeedRef), P(GPSSpeedRef)},
    {G(GPSTrackRef), P(GPSTrackRef)},
    {G(GPSImgDirectionRef), P(GPSImgDirectionRef)},
    {G(GPSMapDatum), P(GPSMapDatum)},
    {G(GPSDestLongitudeRef), P(GPSDestLongitudeRef)},
    {G(GPSDestBearingRef), P(GPSDestBearingRef)},
    {G(GPSDestDistanceRef), P(GPSDestDistanceRef)},
    {G(GPSDateStamp), P(GPSDateStamp)},
}};

// Indexed by position and read only. GetDoubleValue uses selectors 25 to 27 for the GPS values and
// tests them first, so a 26th entry added here would never be reached unless those numbers move.
const std::array<DoubleGet, 25> kDoubles{
    G(CompressedBitsPerPixel),
    G(ExposureTime),
    G(ShutterSpeed),
    G(ApertureValue),
    G(BrightnessValue),
    G(ExposureBiasValue),
    G(MaxApertureValue),
    G(SubjectDistance),
    G(FocalLength),
    G(FNumber),
    G(FocalPlaneXResolution),
    G(FocalPlaneYResolution),
    G(FlashEnergy),
    G(ExposureIndex),
    G(XResolution),
    G(YResolution),
    G(SubjectDistanceMax),
    G(DigitalZoomRatio),
    G(GPSDOP),
    G(GPSSpeed),
    G(GPSTrack),
    G(GPSImgDirection),
    G(GPSDestBearing),
    G(GPSDestDistance),
    G(Gamma),
};
#undef G
#undef P

#define IG(T) &TPipEntries::_cIPTC_Get##T
#define IP(T) &TPipEntries::_cIPTC_Put##T
// The first six entries must stay date and time in turn, because GetDateValue computes their
// positions as twice its selector and the one after it.
const std::array<std::pair<TextGet, TextPut>, 9> kIptcTexts{{
    {IG(DateCreated), IP(DateCreated)},
    {IG(TimeCreated), IP(TimeCreated)},
    {IG(DigitalCreationDate), IP(DigitalCreationDate)},
    {IG(DigitalCreationTime), IP(DigitalCreationTime)},
    {IG(ReleaseDate), IP(ReleaseDate)},
    {IG(ReleaseTime), IP(ReleaseTime)},
    {IG(CopyrightNotice), IP(CopyrightNotice)},
    {IG(Caption_Abstract), IP(Caption_Abstract)},
    {IG(Urgency), IP(Urgency)},
}};
#undef IG
#undef IP

// The tables hold member pointers, which are constants; the function itself is fetched from the
// library's entry table at the time of the call.
template <class F> F Cell(F TPipEntries::*member) {
    return PipCell(PipEntryTable().*member, "selector entry");
}

// Gives for example "CvExifMetaData.GetShortValue (9): ". Callers pass constData() of the
// temporary straight to CvGuard, which is valid because the temporary lives until that whole call
// has ended.
QByteArray SelPrefix(const char* what, int selector) {
    return QByteArray(what) + " (" + QByteArray::number(selector) + "): ";
}

void CheckSession(qint32 session) {
    if (session == 0) {
        throw ECvException(QStringLiteral("Invalid PIP Session (=0)"));
    }
}

// The getter's status is not looked at. The pointer starts as null, so that is what TakePipText
// receives when the getter sets nothing.
QString WideText(const std::function<PipInt(PipWChar**)>& get) {
    PipWChar* text = nullptr;
    get(&text);
    return TakePipText(text);
}

// A text value as wide characters for the library (the texts stay alive during the call).
const PipWChar* Wide(const QString& text) {
    // utf16() gives zero-terminated 16-bit units, so the cast relies on PipWChar being a 16-bit
    // type.
    return reinterpret_cast<const PipWChar*>(text.utf16());
}

// Positions count from 1: Mid("2024:05", 6, 2) is "05". A start beyond the end gives an empty
// text, which later fails the integer test.
QString Mid(const QString& s, int from1, int count) {
    return s.mid(from1 - 1, count);
}

} // namespace

// ---- date texts

void LibImageBox::GetTimeParts(const QString& text, QString& hour, QString& minute, QString& second) {
    // The parts are cleared first, so a text without a time leaves them empty and not at the
    // values of an earlier attempt.
    hour.clear();
    minute.clear();
    second.clear();
    // p is the 1-based position of the first colon, or 0 without one. The second colon must follow
    // three places later, and the length test keeps at(p + 2) inside the text. In "Mon 10:22:33" p
    // is 7, which gives "10", "22" and "33"; in "9:05:30" the hour starts before the text and
    // shrinks to "9".
    const int p = static_cast<int>(text.indexOf(':')) + 1;
    if (p > 0 && p + 3 <= text.size() && text.at(p + 2) == ':') {
        hour = Mid(text, p - 2, 2);
        minute = Mid(text, p + 1, 2);
        second = Mid(text, p + 4, 2);
    }
}

void LibImageBox::GetDateParts(const QString& source, QString& year, QString& month, QString& day) {
    year.clear();
    month.clear();
    day.clear();
    // Upper case makes the search for the English month names independent of how the text is
    // written.
    const QString text = source.toUpper().trimmed();
    const int len = static_cast<int>(text.size());
    // The look at the fifth character from the end needs at least five characters.
    if (len < 5) {
        return;
    }
    // A blank before the last four characters means that the year ends the text, as in "Mon Jan 15
    // 10:22:33 2024". Otherwise the year is expected after a comma and a blank: in "Jan 15, 2024
    // 10:22:33" the comma is at position 7, so the year is read from position 9.
    if (text.at(len - 5) != ' ') {
        year = Mid(text, static_cast<int>(text.indexOf(',')) + 1 + 2, 4);
    } else {
        year = Mid(text, len - 3, 4);
    }
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 0; m < 12; ++m) {
        const qsizetype at = text.indexOf(QLatin1String(months[m]));
        if (at >= 0) {
            month = QStringLiteral("%1").arg(m + 1, 2, 10, QLatin1Char('0'));
            // The day is the two characters after the first blank that follows the month's name,
            // so "JAN 15" and "JANUARY 15" both give "15".
            const qsizetype blank = text.indexOf(' ', at);
            if (blank >= 0) {
                day = text.mid(blank + 1, 2);
            }
            break;
        }
    }
}

TDateTime TCvExifMetaData::ExifStrToDate(const QString& text, TDateTime defaultValue) {
    if (text.isEmpty()) {
        return defaultValue;
    }
    // The fixed EXIF layout is tried first: "2024:05:17 10:22:33" splits at these positions into
    // 2024, 05, 17, 10, 22 and 33. The separators are not checked, only the parts.
    QString year = Mid(text, 1, 4), month = Mid(text, 6, 2), day = Mid(text, 9, 2);
    QString hour = Mid(text, 12, 2), minute = Mid(text, 15, 2), second = Mid(text, 18, 2);
    // A text that ends after the minutes is still accepted in the fixed layout, with 0 seconds.
    if (second.isEmpty()) {
        second = QStringLiteral("0");
    }
    // A single part that is not a number means another layout, so both free-form parsers run and
    // overwrite all six parts; parts of the two layouts are never mixed.
    for (const QString* part : {&year, &month, &day, &hour, &minute, &second}) {
        if (!IsIntegerText(*part)) {
            LibImageBox::GetTimeParts(text, hour, minute, second);
            LibImageBox::GetDateParts(text, year, month, day);
            break;
        }
    }
    TDateTime result = defaultValue;
    // A blank date such as "0000:00:00 00:00:00" counts as no date and gives 0, not the caller's
    // default.
    if (day == QLatin1String("00")) {
        result = 0;
    } else if (IsIntegerText(year) && IsIntegerText(month) && IsIntegerText(day)) {
        TDateTime date = 0;
        // Numbers that form no real date, such as month 13, leave the default in place.
        if (TryEncodeDate(StrToIntDefTrim(year, 0), StrToIntDefTrim(month, 0), StrToIntDefTrim(day, 0),
                          date)) {
            result = date;
        }
    }
    // A TDateTime counts days and keeps the time of day as the fraction, so adding joins the two.
    if (IsIntegerText(hour) && IsIntegerText(minute) && IsIntegerText(second)) {
        TDateTime time = 0;
        if (TryEncodeTime(StrToIntDefTrim(hour, 0), StrToIntDefTrim(minute, 0), StrToIntDefTrim(second, 0), 0,
                          time)) {
            result += time;
        }
    }
    return result;
}

// Expects digits without separators: "20240517" and "102233+0200" give 17 May 2024, 10:22:33,
// since what follows the sixth character of the time is ignored. An empty time reads as midnight.
// If either part is not valid the whole result is 0.
TDateTime TCvIPTCMetaData::IptcStrToDate(const QString& date, const QString& time) {
    if (date.isEmpty()) {
        return 0;
    }
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(StrToIntDefTrim(Mid(date, 1, 4), 0), StrToIntDefTrim(Mid(date, 5, 2), 0),
                       StrToIntDefTrim(Mid(date, 7, 2), 0), d) ||
        !TryEncodeTime(StrToIntDefTrim(Mid(time, 1, 2), 0), StrToIntDefTrim(Mid(time, 3, 2), 0),
                       StrToIntDefTrim(Mid(time, 5, 2), 0), 0, t)) {
        return 0;
    }
    return d + t;
}

// ---- blocks

TCvMetaDataBlock::~TCvMetaDataBlock() {
    // An exception that leaves a destructor ends the program, so a failing Clear is logged and
    // goes no further.
    try {
        Clear();
    } catch (...) {
        AddCaughtToLog(QStringLiteral("CvMetaDataBlock.Destroy: "));
    }
}

// The class name comes from the kind, so the shared code reports itself as the EXIF or the IPTC
// class, for example "CvExifMetaData.Clear: ".
QByteArray TCvMetaDataBlock::Prefix(const char* operation) const {
    return QByteArray(FKind.ClassName) + "." + operation + ": ";
}

// A session whose picture has no such block is not an error: when the library answers 0 the handle
// becomes 0 and the getters give empty values. Only a session number of 0 throws.
void TCvMetaDataBlock::LoadFromSession(qint32 session) {
    CvGuard(Prefix("LoadFromSession").constData(), [&] {
        CheckSession(session);
        PipInt handle = 0;
        FHandle = PipCell(PipEntryTable().*FKind.FromSession, "block of a session")(session, &handle) != 0
                      ? handle
                      : 0;
    });
}

// The block takes over the handle and will destroy it. It must not be the handle already held,
// since Clear destroys that one first.
void TCvMetaDataBlock::SetHandle(qint32 handle) {
    Clear();
    FHandle = handle;
}

void TCvMetaDataBlock::Clear() {
    CvGuard(Prefix("Clear").constData(), [&] {
        if (FHandle != 0) {
            // The member is zeroed before the library call, so if destroying throws, a later Clear
            // or the destructor does not destroy the same handle again.
            const qint32 handle = FHandle;
            FHandle = 0;
            PipCell(PipEntryTable().*FKind.Destroy, "destroy block")(handle);
        }
    });
}

// Called by the setters before they reach the library; the message names the kind of block that is
// missing.
void TCvMetaDataBlock::CheckHandle() const {
    if (FHandle == 0) {
        throw ECvException(QString::fromLatin1(FKind.InvalidText));
    }
}

// The fields of a block already held are lost, because it is destroyed first. If the library call
// throws, the object is left without a handle.
void TCvMetaDataBlock::NewHandle() {
    Clear();
    FHandle = PipCell(PipEntryTable().*FKind.Create, "new block")();
}

// Keeps an existing block with its fields, unlike NewHandle, so it suits a change to metadata that
// may or may not be there.
void TCvMetaDataBlock::EnsureHandle() {
    if (FHandle == 0) {
        NewHandle();
    }
}

// The separator and line break go to the library, which builds the whole text; without a handle
// the result is empty.
QString TCvMetaDataBlock::GetAsString(const QString& separator, const QString& lineBreak) {
    return CvGuard(Prefix("GetAsString").constData(), [&] {
        if (FHandle == 0) {
            return QString();
        }
        return WideText([&](PipWChar** t) {
            return PipCell(PipEntryTable().*FKind.AsString, "block text")(FHandle, Wide(separator),
                                                                          Wide(lineBreak), t);
        });
    });
}

namespace {
// A kind carries everything in which the two blocks differ for the base class: names for messages
// and the library functions to destroy, create, fetch and print. The entries must follow the
// member order of TKind.
const TCvMetaDataBlock::TKind kExifKind{"CvExifMetaData",
                                        "Invalid EXIF Handle",
                                        &TPipEntries::_cDestroyEXIF,
                                        &TPipEntries::_cNewEXIF,
                                        &TPipEntries::_cGetImageEXIF_Info,
                                        &TPipEntries::_cEXIF_GetAsString};
const TCvMetaDataBlock::TKind kIptcKind{"CvIPTCMetaData",
                                        "Invalid IPTC Handle",
                                        &TPipEntries::_cDestroyIPTC,
                                        &TPipEntries::_cNewIPTC,
                                        &TPipEntries::_cGetImageIPTC_Info,
                                        &TPipEntries::_cIPTC_GetAsString};
} // namespace

TCvExifMetaData::TCvExifMetaData() : TCvMetaDataBlock(kExifKind) {}
TCvIPTCMetaData::TCvIPTCMetaData() : TCvMetaDataBlock(kIptcKind) {}

// ---- EXIF selectors

qint32 TCvExifMetaData::GetShortValue(int selector) {
    // An unknown selector, a missing handle and a read that sets nothing all give 0, so 0 does not
    // prove that the field is stored.
    return CvGuard(SelPrefix("CvExifMetaData.GetShortValue", selector).constData(), [&]() -> qint32 {
        for (const auto& s : kShorts) {
            if (s.sel == selector && FHandle != 0) {
                int16_t v = 0;
                Cell(s.get)(FHandle, &v);
                return v;
            }
        }
        return 0;
    });
}

// A missing handle throws, but an unknown selector or a row without a put function is passed over
// silently.
void TCvExifMetaData::SetShortValue(int selector, qint32 value) {
    CvGuard(SelPrefix("CvExifMetaData.SetShortValue", selector).constData(), [&] {
        CheckHandle();
        for (const auto& s : kShorts) {
            if (s.sel == selector && s.put) {
                Cell(s.put)(FHandle, value);
            }
        }
    });
}

// Works like GetShortValue on the table of wider values, so selector 1 means another field here
// than it does there.
qint32 TCvExifMetaData::GetIntegerValue(int selector) {
    return CvGuard(SelPrefix("CvExifMetaData.GetIntegerValue", selector).constData(), [&]() -> qint32 {
        for (const auto& s : kIntegers) {
            if (s.sel == selector && FHandle != 0) {
                PipInt v = 0;
                Cell(s.get)(FHandle, &v);
                return v;
            }
        }
        return 0;
    });
}

// Selector 100 can be read but has no put function, so setting it does nothing.
void TCvExifMetaData::SetIntegerValue(int selector, qint32 value) {
    CvGuard(SelPrefix("CvExifMetaData.SetIntegerValue", selector).constData(), [&] {
        CheckHandle();
        for (const auto& s : kIntegers) {
            if (s.sel == selector && s.put) {
                Cell(s.put)(FHandle, value);
            }
        }
    });
}

QString TCvExifMetaData::GetStringValue(int selector) {
    return CvGuard(SelPrefix("CvExifMetaData.GetStringValue", selector).constData(), [&] {
        // The position in kTexts is the selector, so the range test must come before the array is
        // indexed.
        if (FHandle == 0 || selector < 0 || selector >= static_cast<int>(kTexts.size())) {
            return QString();
        }
        return WideText([&](PipWChar** t) { return Cell(kTexts[selector].first)(FHandle, t); });
    });
}

// The handle is checked before the selector, so a missing block throws even for a selector that
// would be ignored.
void TCvExifMetaData::SetStringValue(int selector, const QString& value) {
    CvGuard(SelPrefix("CvExifMetaData.SetStringValue", selector).constData(), [&] {
        CheckHandle();
        if (selector >= 0 && selector < static_cast<int>(kTexts.size())) {
            Cell(kTexts[selector].second)(FHandle, Wide(value));
        }
    });
}

// Selectors 25, 26 and 27 become 0, 1 and 2 of GetVariantValue: altitude, longitude and latitude.
// A missing position turns into 0.0 here; a caller who must tell it from a real zero should use
// GetVariantValue.
double TCvExifMetaData::GetDoubleValue(int selector) {
    return CvGuard(SelPrefix("CvExifMetaData.GetDoubleValue", selector).constData(), [&]() -> double {
        if (selector >= 25 && selector <= 27) {
            return GetVariantValue(selector - 25).value_or(0.0);
        }
        if (FHandle == 0 || selector < 0 || selector >= static_cast<int>(kDoubles.size())) {
            return 0.0;
        }
        double v = 0;
        Cell(kDoubles[selector])(FHandle, &v);
        return v;
    });
}

TDateTime TCvExifMetaData::GetDateValue(int selector) {
    return CvGuard(SelPrefix("CvExifMetaData.GetDateValue", selector).constData(), [&]() -> TDateTime {
        // Maps the date selectors to positions in kTexts: 0 is DateTime, 1 is DateTimeOriginal and
        // 2 is DateTimeDigitized.
        static const int texts[] = {6, 4, 5};
        if (selector < 0 || selector > 2) {
            return 0;
        }
        return ExifStrToDate(GetStringValue(texts[selector]), 0);
    });
}

// ---- GPS

TGpsValue TCvExifMetaData::GetAltitude() {
    return CvGuard("TCvExifMetaData.GetAltitude failed: ", [&]() -> TGpsValue {
        if (FHandle == 0) {
            return std::nullopt;
        }
        double altitude = 0;
        int16_t ref = 0;
        // Height and reference must both be readable, as the height alone does not tell its sign.
        if (PIP_CALL(EXIF_GetGPSAltitude)(FHandle, &altitude) == 0 ||
            PIP_CALL(EXIF_GetGPSAltitudeRef)(FHandle, &ref) == 0) {
            return std::nullopt;
        }
        // EXIF stores the height without a sign, and reference 1 means below sea level, so 12.5
        // with reference 1 is returned as -12.5.
        return ref == 1 ? -altitude : altitude;
    });
}

void TCvExifMetaData::SetAltitude(const TGpsValue& value) {
    CvGuard("TCvExifMetaData.SetAltitude failed: ", [&] {
        CheckHandle();
        // No value is written as height 0 with reference 0; the fields are overwritten, not
        // removed.
        if (!value) {
            PIP_CALL(EXIF_PutGPSAltitude)(FHandle, 0.0);
            PIP_CALL(EXIF_PutGPSAltitudeRef)(FHandle, 0);
            return;
        }
        // Splits the number the way GetAltitude joins it: -12.5 is stored as 12.5 with reference
        // 1.
        PIP_CALL(EXIF_PutGPSAltitude)(FHandle, std::abs(*value));
        PIP_CALL(EXIF_PutGPSAltitudeRef)(FHandle, *value < 0 ? 1 : 0);
    });
}

// Shared by both axes and without a guard of its own; GetLongitude and GetLatitude add the prefix
// that tells which one failed.
TGpsValue TCvExifMetaData::GetCoordinate(bool longitude) {
    if (FHandle == 0) {
        return std::nullopt;
    }
    double d = 0, m = 0, s = 0;
    PipWChar* refText = nullptr;
    const PipInt okValue = longitude ? PIP_CALL(EXIF_GetGPSLongitude)(FHandle, &d, &m, &s)
                                     : PIP_CALL(EXIF_GetGPSLatitude)(FHandle, &d, &m, &s);
    const PipInt okRef = longitude ? PIP_CALL(EXIF_GetGPSLongitudeRef)(FHandle, &refText)
                                   : PIP_CALL(EXIF_GetGPSLatitudeRef)(FHandle, &refText);
    // The text is taken over before the status test, so it is also dealt with when the numbers
    // could not be read. Upper case lets "s" and "w" count as well.
    const QString ref = TakePipText(refText).toUpper();
    if (okValue == 0 || okRef == 0) {
        return std::nullopt;
    }
    // 52 degrees, 30 minutes and 36 seconds are 52 + 0.5 + 0.01 = 52.51; with the reference "S"
    // the result is -52.51.
    const double v = d + m / 60.0 + s / 3600.0;
    return ref == (longitude ? QLatin1String("W") : QLatin1String("S")) ? -v : v;
}

// Without a value the reference is written as an empty text and the three numbers as 0. Throws
// when there is no handle.
void TCvExifMetaData::SetCoordinate(bool longitude, const TGpsValue& value) {
    CheckHandle();
    QString ref;
    double d = 0, m = 0, s = 0;
    // Zero has no sign to choose a letter by, so it gets a fixed one; the test keeps it apart from
    // a missing value, whose reference stays empty.
    if (value && *value == 0.0) {
        ref = longitude ? QStringLiteral("W") : QStringLiteral("N");
    } else if (value) {
        // The numbers are stored without a sign, so the letter has to carry it: -52.51 as a
        // latitude becomes "S" with positive parts.
        ref = *value > 0 ? (longitude ? QStringLiteral("E") : QStringLiteral("N"))
                         : (longitude ? QStringLiteral("W") : QStringLiteral("S"));
        const double v = std::abs(*value);
        // For 52.51 this gives 52 degrees, 30 minutes from 0.51 * 60 = 30.6, and about 36 seconds
        // from the 0.01 degree left over. Degrees and minutes are whole numbers, and the seconds
        // keep the fraction.
        d = std::trunc(v);
        m = std::trunc((v - d) * 60.0);
        s = (v - d - m / 60.0) * 3600.0;
    }
    if (longitude) {
        PIP_CALL(EXIF_PutGPSLongitudeRef)(FHandle, Wide(ref));
        PIP_CALL(EXIF_PutGPSLongitude)(FHandle, d, m, s);
    } else {
        PIP_CALL(EXIF_PutGPSLatitudeRef)(FHandle, Wide(ref));
        PIP_CALL(EXIF_PutGPSLatitude)(FHandle, d, m, s);
    }
}

TGpsValue TCvExifMetaData::GetLongitude() {
    return CvGuard("TCvExifMetaData.GetLongitude failed: ", [&] { return GetCoordinate(true); });
}

void TCvExifMetaData::SetLongitude(const TGpsValue& value) {
    CvGuard("TCvExifMetaData.SetLongitude failed: ", [&] { SetCoordinate(true, value); });
}

TGpsValue TCvExifMetaData::GetLatitude() {
    return CvGuard("TCvExifMetaData.GetLatitude failed: ", [&] { return GetCoordinate(false); });
}

void TCvExifMetaData::SetLatitude(const TGpsValue& value) {
    CvGuard("TCvExifMetaData.SetLatitude failed: ", [&] { SetCoordinate(false, value); });
}

// The order is altitude, longitude, latitude, and SetVariantValue and GetDoubleValue rely on the
// same one. An unknown selector gives no value. Errors carry two prefixes, the inner getter's and
// this one's.
TGpsValue TCvExifMetaData::GetVariantValue(int selector) {
    return CvGuard("TCvExifMetaData.GetVariantValue failed: ", [&]() -> TGpsValue {
        switch (selector) {
        case 0:
            return GetAltitude();
        case 1:
            return GetLongitude();
        case 2:
            return GetLatitude();
        default:
            return std::nullopt;
        }
    });
}

// An empty value is handed on, so it resets the field as the single setters do; an unknown
// selector changes nothing.
void TCvExifMetaData::SetVariantValue(int selector, const TGpsValue& value) {
    CvGuard("TCvExifMetaData.SetVariantValue failed: ", [&] {
        switch (selector) {
        case 0:
            SetAltitude(value);
            break;
        case 1:
            SetLongitude(value);
            break;
        case 2:
            SetLatitude(value);
            break;
        default:
            break;
        }
    });
}

// The tests ask whether a value is present, not whether it differs from 0. Fields that are absent
// are left alone, so a picture without a position does not gain zero entries, and without a handle
// the setters, which would throw, are not reached.
void TCvExifMetaData::ClearGPS() {
    if (GetLongitude()) {
        SetLongitude(std::nullopt);
    }
    if (GetLatitude()) {
        SetLatitude(std::nullopt);
    }
    if (GetAltitude()) {
        SetAltitude(std::nullopt);
    }
}

// One of the three is enough, and a stored 0.0 counts as present.
bool TCvExifMetaData::HasGPS() {
    return GetLongitude().has_value() || GetLatitude().has_value() || GetAltitude().has_value();
}

// Goes through a helper outside the selector tables; without a handle the text stays empty.
QString TCvExifMetaData::GetUserComment() {
    QString text;
    if (FHandle != 0) {
        GetExifUserComment(FHandle, text);
    }
    return text;
}

// Has no guard, so an error arrives without a prefix of this class.
void TCvExifMetaData::SetUserComment(const QString& text) {
    CheckHandle();
    UpdateExifUserComment(FHandle, text);
}

// Unlike the field setters it does nothing without a handle and logs a failure instead of raising
// it, so a caller does not learn that the switch was not made.
void TCvExifMetaData::SetGPSSaveEnabled(bool enabled) {
    try {
        if (FHandle != 0) {
            // The library is given -1, with all bits set, for true.
            PIP_CALL(EXIF_PutGPS_SaveEnabled)(FHandle, enabled ? -1 : 0);
        }
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("CvExifMetaData.SetGPSSaveEnabled: ") + ExceptionMessage(e));
    }
}

// ---- IPTC selectors

QString TCvIPTCMetaData::GetStringValue(int selector) {
    return CvGuard(SelPrefix("CvIPTCMetaData.GetSTringValue", selector).constData(), [&] {
        if (FHandle == 0 || selector < 0 || selector >= static_cast<int>(kIptcTexts.size())) {
            return QString();
        }
        return WideText([&](PipWChar** t) { return Cell(kIptcTexts[selector].first)(FHandle, t); });
    });
}

// An unknown selector is ignored once the handle has been found present.
void TCvIPTCMetaData::SetStringValue(int selector, const QString& value) {
    CvGuard(SelPrefix("CvIPTCMetaData.SetStringValue", selector).constData(), [&] {
        CheckHandle();
        if (selector >= 0 && selector < static_cast<int>(kIptcTexts.size())) {
            Cell(kIptcTexts[selector].second)(FHandle, Wide(value));
        }
    });
}

// Gives the number of by-lines for 0 and of keywords for 1, which a caller needs before going
// through GetByLine or GetKeyword.
qint32 TCvIPTCMetaData::GetShortValue(int selector) {
    return CvGuard(SelPrefix("CvIPTCMetaData.GetShortValue", selector).constData(), [&]() -> qint32 {
        if (FHandle == 0 || selector < 0 || selector > 1) {
            return 0;
        }
        int16_t count = 0;
        (selector == 0 ? PIP_CALL(IPTC_GetByLine_Count) : PIP_CALL(IPTC_GetKeyword_Count))(FHandle, &count);
        return count;
    });
}

TDateTime TCvIPTCMetaData::GetDateValue(int selector) {
    return CvGuard(SelPrefix("CvIPTCMetaData.GetDAteValue", selector).constData(), [&]() -> TDateTime {
        if (selector < 0 || selector > 2) {
            return 0;
        }
        // Selector 2 reads texts 4 and 5, the release date and time; 0 and 1 do the same for the
        // creation and the digital creation pair.
        return IptcStrToDate(GetStringValue(selector * 2), GetStringValue(selector * 2 + 1));
    });
}

// The index goes to the library unchecked; GetShortValue(0) tells how many by-lines there are.
QString TCvIPTCMetaData::GetByLine(int index) {
    return CvGuard("CvIPTCMetaData.GetByLine: ", [&] {
        if (FHandle == 0) {
            return QString();
        }
        return WideText([&](PipWChar** t) { return PIP_CALL(IPTC_GetByLine)(FHandle, index, t); });
    });
}

// Needs a handle and throws without one, while the matching getter just returns an empty text.
void TCvIPTCMetaData::SetByLine(int index, const QString& text) {
    CvGuard("CvIPTCMetaData.SetByLine: ", [&] {
        CheckHandle();
        PIP_CALL(IPTC_SetByLine)(FHandle, index, Wide(text));
    });
}

// Handled like a by-line, with the number of entries coming from GetShortValue(1).
QString TCvIPTCMetaData::GetKeyword(int index) {
    return CvGuard("CvIPTCMetaData.GetKeyword: ", [&] {
        if (FHandle == 0) {
            return QString();
        }
        return WideText([&](PipWChar** t) { return PIP_CALL(IPTC_GetKeyword)(FHandle, index, t); });
    });
}

// Writes one entry per call, so a list of keywords is stored by calling it for each index.
void TCvIPTCMetaData::SetKeyword(int index, const QString& text) {
    CvGuard("CvIPTCMetaData.SetKeyword: ", [&] {
        CheckHandle();
        PIP_CALL(IPTC_SetKeyword)(FHandle, index, Wide(text));
    });
}
