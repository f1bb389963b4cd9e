/*
 * Reads and writes single metadata values by caller-facing tag name, on top of Exiv2. Names are
 * mapped to Exiv2 keys through two tables, and an unknown name throws PipError, while a known tag
 * with no value makes a getter return false. Most EXIF setters erase the old entry before storing
 * the new one, so its type comes from the tag's definition. Text, short, double and triple setters
 * then tidy the GPS group, which makes the order of GPS writes matter. Two listing functions turn
 * a whole block into labelled text.
 */
#include "platform/imaging/PipMeta.h"

#include "platform/imaging/PipLabels.h"
#include "platform/imaging/PipMetaWrite.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <sstream>

namespace pip {

namespace {

// Built once, on the first call. Names that are computed or share one EXIF tag, such as BigEndian,
// SubjectAreaX or SubjectXLocation, are not in the table; the functions that support them must
// handle them before calling KeyOf.
const QHash<QByteArray, const char*>& ExifKeys() {
    static const QHash<QByteArray, const char*> keys{
        {"ImageDescription", "Exif.Image.ImageDescription"},
        {"EXIF_Version", "Exif.Photo.ExifVersion"},
        {"ComponentConfiguration", "Exif.Photo.ComponentsConfiguration"},
        {"RelatedSoundFile", "Exif.Photo.RelatedSoundFile"},
        {"DateTimeOriginal", "Exif.Photo.DateTimeOriginal"},
        {"DateTimeDigitized", "Exif.Photo.DateTimeDigitized"},
        {"DateTime", "Exif.Image.DateTime"},
        {"SubsecTime", "Exif.Photo.SubSecTime"},
        {"SubsecTimeOriginal", "Exif.Photo.SubSecTimeOriginal"},
        {"SubsecTimeDigitized", "Exif.Photo.SubSecTimeDigitized"},
        {"SpectralSensitivity", "Exif.Photo.SpectralSensitivity"},
        {"CopyrightNotice", "Exif.Image.Copyright"},
        {"Artist", "Exif.Image.Artist"},
        {"Make", "Exif.Image.Make"},
        {"Model", "Exif.Image.Model"},
        {"Software", "Exif.Image.Software"},
        {"ImageUniqueID", "Exif.Photo.ImageUniqueID"},
        {"InteropIndex", "Exif.Iop.InteroperabilityIndex"},
        {"InteropVersion", "Exif.Iop.InteroperabilityVersion"},
        {"InteropFileFormat", "Exif.Iop.RelatedImageFileFormat"},
        {"GPSDestLatitudeRef", "Exif.GPSInfo.GPSDestLatitudeRef"},
        {"GPSLongitudeRef", "Exif.GPSInfo.GPSLongitudeRef"},
        {"GPSVersion", "Exif.GPSInfo.GPSVersionID"},
        {"GPSLatitudeRef", "Exif.GPSInfo.GPSLatitudeRef"},
        {"GPSSatellites", "Exif.GPSInfo.GPSSatellites"},
        {"GPSStatus", "Exif.GPSInfo.GPSStatus"},
        {"GPSMeasureMode", "Exif.GPSInfo.GPSMeasureMode"},
        {"GPSSpeedRef", "Exif.GPSInfo.GPSSpeedRef"},
        {"GPSTrackRef", "Exif.GPSInfo.GPSTrackRef"},
        {"GPSImgDirectionRef", "Exif.GPSInfo.GPSImgDirectionRef"},
        {"GPSMapDatum", "Exif.GPSInfo.GPSMapDatum"},
        {"GPSDestLongitudeRef", "Exif.GPSInfo.GPSDestLongitudeRef"},
        {"GPSDestBearingRef", "Exif.GPSInfo.GPSDestBearingRef"},
        {"GPSDestDistanceRef", "Exif.GPSInfo.GPSDestDistanceRef"},
        {"GPSDateStamp", "Exif.GPSInfo.GPSDateStamp"},
        {"ColorSpace", "Exif.Photo.ColorSpace"},
        {"InteropWidth", "Exif.Iop.RelatedImageWidth"},
        {"InteropHeight", "Exif.Iop.RelatedImageLength"},
        {"PixelXDimension", "Exif.Photo.PixelXDimension"},
        {"PixelYDimension", "Exif.Photo.PixelYDimension"},
        {"YCbCrPositioning", "Exif.Image.YCbCrPositioning"},
        {"MeteringMode", "Exif.Photo.MeteringMode"},
        {"LightSource", "Exif.Photo.LightSource"},
        {"Flash", "Exif.Photo.Flash"},
        {"ExposureProgram", "Exif.Photo.ExposureProgram"},
        {"ISOSpeed", "Exif.Photo.ISOSpeedRatings"},
        {"SensingMethod", "Exif.Photo.SensingMethod"},
        {"FileSource", "Exif.Photo.FileSource"},
        {"SceneType", "Exif.Photo.SceneType"},
        {"Orientation", "Exif.Image.Orientation"},
        {"CustomRendered", "Exif.Photo.CustomRendered"},
        {"ExposureMode", "Exif.Photo.ExposureMode"},
        {"WhiteBalance", "Exif.Photo.WhiteBalance"},
        {"ResolutionUnits", "Exif.Image.ResolutionUnit"},
        {"FocalPlaneResolutionUnit", "Exif.Photo.FocalPlaneResolutionUnit"},
        {"FocalLengthIn35mmFilm", "Exif.Photo.FocalLengthIn35mmFilm"},
        {"SceneCaptureType", "Exif.Photo.SceneCaptureType"},
        {"GainControl", "Exif.Photo.GainControl"},
        {"Contrast", "Exif.Photo.Contrast"},
        {"Saturation", "Exif.Photo.Saturation"},
        {"Sharpness", "Exif.Photo.Sharpness"},
        {"SubjectDistanceRange", "Exif.Photo.SubjectDistanceRange"},
        {"GPSAltitudeRef", "Exif.GPSInfo.GPSAltitudeRef"},
        {"GPSDifferential", "Exif.GPSInfo.GPSDifferential"},
        {"CompressedBitsPerPixel", "Exif.Photo.CompressedBitsPerPixel"},
        {"ExposureTime", "Exif.Photo.ExposureTime"},
        {"ShutterSpeed", "Exif.Photo.ShutterSpeedValue"},
        {"ApertureValue", "Exif.Photo.ApertureValue"},
        {"BrightnessValue", "Exif.Photo.BrightnessValue"},
        {"ExposureBiasValue", "Exif.Photo.ExposureBiasValue"},
        {"MaxApertureValue", "Exif.Photo.MaxApertureValue"},
        {"SubjectDistance", "Exif.Photo.SubjectDistance"},
        // Cameras give one subject distance; the largest known distance is that one.
        {"SubjectDistanceMax", "Exif.Photo.SubjectDistance"},
        {"FocalLength", "Exif.Photo.FocalLength"},
        {"FNumber", "Exif.Photo.FNumber"},
        {"FocalPlaneXResolution", "Exif.Photo.FocalPlaneXResolution"},
        {"FocalPlaneYResolution", "Exif.Photo.FocalPlaneYResolution"},
        {"FlashEnergy", "Exif.Photo.FlashEnergy"},
        {"ExposureIndex", "Exif.Photo.ExposureIndex"},
        {"XResolution", "Exif.Image.XResolution"},
        {"YResolution", "Exif.Image.YResolution"},
        {"DigitalZoomRatio", "Exif.Photo.DigitalZoomRatio"},
        {"Gamma", "Exif.Photo.Gamma"},
        {"GPSDOP", "Exif.GPSInfo.GPSDOP"},
        {"GPSSpeed", "Exif.GPSInfo.GPSSpeed"},
        {"GPSTrack", "Exif.GPSInfo.GPSTrack"},
        {"GPSImgDirection", "Exif.GPSInfo.GPSImgDirection"},
        {"GPSDestBearing", "Exif.GPSInfo.GPSDestBearing"},
        {"GPSDestDistance", "Exif.GPSInfo.GPSDestDistance"},
        {"GPSAltitude", "Exif.GPSInfo.GPSAltitude"},
        {"GPSLatitude", "Exif.GPSInfo.GPSLatitude"},
        {"GPSLongitude", "Exif.GPSInfo.GPSLongitude"},
        {"GPSTimeStamp", "Exif.GPSInfo.GPSTimeStamp"},
        {"GPSDestLatitude", "Exif.GPSInfo.GPSDestLatitude"},
        {"GPSDestLongitude", "Exif.GPSInfo.GPSDestLongitude"},
    };
    return keys;
}

const QHash<QByteArray, const char*>& IptcKeys() {
    static const QHash<QByteArray, const char*> keys{
        {"DateCreated", "Iptc.Application2.DateCreated"},
        {"TimeCreated", "Iptc.Application2.TimeCreated"},
        {"DigitalCreationDate", "Iptc.Application2.DigitizationDate"},
        {"DigitalCreationTime", "Iptc.Application2.DigitizationTime"},
        {"ReleaseDate", "Iptc.Application2.ReleaseDate"},
        {"ReleaseTime", "Iptc.Application2.ReleaseTime"},
        {"CopyrightNotice", "Iptc.Application2.Copyright"},
        {"Caption_Abstract", "Iptc.Application2.Caption"},
        {"Urgency", "Iptc.Application2.Urgency"},
    };
    return keys;
}

// The result points to a string literal in the table, so callers may keep it. Throwing keeps a
// misspelt name apart from a tag that is merely absent.
const char* KeyOf(const QHash<QByteArray, const char*>& keys, const char* tag) {
    const char* key = keys.value(QByteArray(tag), nullptr);
    if (!key) {
        throw PipError(QStringLiteral("Unknown tag: %1").arg(QString::fromLatin1(tag)));
    }
    return key;
}

Exiv2::ExifData::iterator FindExif(ExifBlock& b, const char* key) {
    return b.data.findKey(Exiv2::ExifKey(key));
}

// An entry with no components counts as absent. The iterator is assigned even when the result is
// false and may then be end(), so use it only after true.
bool Present(ExifBlock& b, const char* key, Exiv2::ExifData::iterator& it) {
    it = FindExif(b, key);
    return it != b.data.end() && it->count() > 0;
}

// A zero denominator reads as 0.0 instead of dividing, so a 0/0 coordinate also counts as zero in
// NormaliseGps. Types other than rationals go through toFloat.
double RationalAt(const Exiv2::Exifdatum& d, long i) {
    if (d.typeId() == Exiv2::unsignedRational || d.typeId() == Exiv2::signedRational) {
        const Exiv2::Rational r = d.toRational(i);
        return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
    }
    return d.toFloat(i);
}

// A rational text for a value: exact for whole numbers, else to 1/10000.
std::string RationalText(double v, bool isSigned) {
    // An unsigned rational can't hold a minus sign, so the sign is dropped: -3 becomes "3/1".
    if (!isSigned) {
        v = std::abs(v);
    }
    // The 2e9 bound keeps the numerator within 32 bits, the size of an EXIF rational's parts. 50.0
    // gives "50/1", while 2.8 falls through and gives "28000/10000".
    if (std::abs(v - std::round(v)) < 1e-9 && std::abs(v) < 2e9) {
        return std::to_string(std::llround(v)) + "/1";
    }
    return std::to_string(std::llround(v * 10000.0)) + "/10000";
}

// Asks for the type the tag is defined with, not the one stored, so the answer is the same after
// the entry has been erased.
bool IsSignedRationalTag(const char* key) {
    const Exiv2::ExifKey k(key);
    return k.defaultTypeId() == Exiv2::signedRational;
}

// Removes the first entry with this key and does nothing if there is none, so setters can call it
// unconditionally.
void Erase(ExifBlock& b, const char* key) {
    auto it = FindExif(b, key);
    if (it != b.data.end()) {
        b.data.erase(it);
    }
}

// Bytes of an undefined-type tag written as text ("0220") or dotted numbers ("2.2.0.0").
std::string ByteListOfText(const QString& text, bool digitsAsChars) {
    std::string out;
    if (digitsAsChars) {
        for (QChar c : text) {
            out += std::to_string(c.unicode()) + " ";
        }
    } else {
        for (const QString& part : text.split(QRegularExpression("[.\\s]+"), Qt::SkipEmptyParts)) {
            out += std::to_string(part.toInt()) + " ";
        }
    }
    // Each number was followed by a space, so the last one is cut off. The check matters because
    // pop_back on an empty string is undefined.
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

// A picture position is removed by writing an empty reference with zero coordinates (and a
// zero altitude with reference 0), so a cleared position leaves no GPS tags behind.
void NormaliseGps(ExifBlock& b) {
    // A missing value counts as zero, and a value with several components is zero only if each of
    // them is: 0, 0, 12.5 is not.
    auto isZero = [&](const char* key) {
        Exiv2::ExifData::iterator it;
        if (!Present(b, key, it)) {
            return true;
        }
        for (long i = 0; i < it->count(); ++i) {
            if (RationalAt(*it, i) != 0.0) {
                return false;
            }
        }
        return true;
    };
    auto emptyText = [&](const char* key) {
        Exiv2::ExifData::iterator it;
        return !Present(b, key, it) || QString::fromStdString(it->toString()).trimmed().isEmpty();
    };
    static const std::pair<const char*, const char*> pairs[] = {
        {"Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude"},
        {"Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude"},
        {"Exif.GPSInfo.GPSDestLatitudeRef", "Exif.GPSInfo.GPSDestLatitude"},
        {"Exif.GPSInfo.GPSDestLongitudeRef", "Exif.GPSInfo.GPSDestLongitude"},
    };
    // Counted before any removal, so the version step below can tell whether this call dropped
    // something.
    const long before = b.data.count();
    for (const auto& [ref, coord] : pairs) {
        // A non-zero coordinate survives without its reference, so it may be written first. A
        // coordinate of exactly zero is kept only while its reference has text, so for a point on
        // the equator the reference must be put before the latitude.
        if (emptyText(ref)) {
            Erase(b, ref);
            if (isZero(coord)) {
                Erase(b, coord);
            }
        }
    }
    Exiv2::ExifData::iterator it;
    // A missing altitude reference is treated like 0, and a missing altitude like zero. Reference
    // 1 stops the removal, even at zero altitude. The iterator is read only after Present has
    // returned true.
    const bool refZero = !Present(b, "Exif.GPSInfo.GPSAltitudeRef", it) || it->toLong() == 0;
    if (refZero && isZero("Exif.GPSInfo.GPSAltitude")) {
        Erase(b, "Exif.GPSInfo.GPSAltitude");
        Erase(b, "Exif.GPSInfo.GPSAltitudeRef");
    }
    // Tag 0x0000 is the GPS version itself. It is left out because a version alone doesn't make a
    // position.
    bool anyGps = false;
    for (const auto& d : b.data) {
        anyGps = anyGps || (d.groupName() == "GPSInfo" && d.tag() != 0x0000);
    }
    if (!anyGps && b.data.count() < before) {
        // The position was just removed: its version tag goes with it.
        Erase(b, "Exif.GPSInfo.GPSVersionID");
    } else if (anyGps && !Present(b, "Exif.GPSInfo.GPSVersionID", it)) {
        b.data["Exif.GPSInfo.GPSVersionID"].setValue("2 2 0 0");
    }
}

// 13 is the length of "Exif.GPSInfo." with its final dot; change both together.
bool IsGpsKey(const char* key) {
    return std::strncmp(key, "Exif.GPSInfo.", 13) == 0;
}

// operator[] creates the entry if it is missing, and a new entry takes the tag's default type when
// the text is parsed. An existing entry keeps its stored type, which is why most callers erase
// first.
void SetFromText(ExifBlock& b, const char* key, const std::string& text) {
    Exiv2::Exifdatum& d = b.data[key];
    // Without the erase, a rejected text could leave an entry with no usable value behind. The tag
    // is therefore gone after a failure, whatever it held before.
    if (d.setValue(text) != 0) {
        Erase(b, key);
        throw PipError(QStringLiteral("Invalid value for %1: %2")
                           .arg(QString::fromLatin1(key), QString::fromStdString(text)));
    }
}

// Setters that may touch GPS tags call this last, when the new value is already in the block; for
// other groups it does nothing.
void AfterPut(ExifBlock& b, const char* key) {
    if (IsGpsKey(key)) {
        NormaliseGps(b);
    }
}

// Subject area (0x9214): x, y, then a diameter (3 values) or width and height (4 values).
bool SubjectArea(ExifBlock& b, const char* tag, int& value) {
    Exiv2::ExifData::iterator it;
    if (!Present(b, "Exif.Photo.SubjectArea", it)) {
        return false;
    }
    const long n = it->count();
    const QByteArray t(tag);
    // -1 stands for a name that doesn't fit the number of values. With 100, 80, 40, 30 the width
    // is 40 and the height 30, while asking for the diameter returns false.
    long index = -1;
    if (t == "SubjectAreaX") {
        index = 0;
    } else if (t == "SubjectAreaY") {
        index = 1;
    } else if (t == "SubjectAreaDiameter" && n == 3) {
        index = 2;
    } else if (t == "SubjectAreaWidth" && n == 4) {
        index = 2;
    } else if (t == "SubjectAreaHeight" && n == 4) {
        index = 3;
    }
    // Also covers short data: with a single value stored, SubjectAreaY has index 1 and is reported
    // as absent.
    if (index < 0 || index >= n) {
        return false;
    }
    value = static_cast<int>(it->toLong(index));
    return true;
}

// NULs become spaces first, so trailing ones are trimmed away with the other blanks. Longer text
// keeps its first 256 characters and gains "...".
QString Limited(QString text) {
    text.replace('\0', ' ');
    if (text.size() > 256) {
        text = text.left(256) + QStringLiteral("...");
    }
    return text.trimmed();
}

// Exiv2 gives dates as 2024-03-15; callers get 20240315.
QString IptcDateToCompact(const std::string& s) {
    return QString::fromStdString(s).remove('-');
}

// Exiv2 writes times as HH:MM:SS+HH:MM; IPTC's own form is HHMMSS+HHMM.
QString IptcTimeToCompact(const std::string& s) {
    // Only colons are removed, so the zone keeps its sign: 14:30:05+01:00 becomes 143005+0100.
    return QString::fromStdString(s).remove(':');
}

std::string IptcTimeFromCompact(const QString& t) {
    // Takes the compact form and the one with colons, with an optional zone. Only the digit
    // pattern is checked here; ranges such as hours above 23 are left to setValue in IptcPutText.
    static const QRegularExpression re("^(\\d{2}):?(\\d{2}):?(\\d{2})(?:([+-])(\\d{2}):?(\\d{2}))?$");
    const auto m = re.match(t.trimmed());
    if (!m.hasMatch()) {
        throw PipError(QStringLiteral("Invalid IPTC time: %1").arg(t));
    }
    QString out = m.captured(1) + ":" + m.captured(2) + ":" + m.captured(3);
    // A time without a zone is stored as UTC: "143005" becomes "14:30:05+00:00".
    out += m.captured(4).isEmpty() ? QStringLiteral("+00:00")
                                   : m.captured(4) + m.captured(5) + ":" + m.captured(6);
    return out.toStdString();
}

std::string IptcDateFromCompact(const QString& t) {
    // Each hyphen is optional, so "20240315" and "2024-03-15" both give "2024-03-15". Month and
    // day ranges are not checked here.
    static const QRegularExpression re("^(\\d{4})-?(\\d{2})-?(\\d{2})$");
    const auto m = re.match(t.trimmed());
    if (!m.hasMatch()) {
        throw PipError(QStringLiteral("Invalid IPTC date: %1").arg(t));
    }
    return (m.captured(1) + "-" + m.captured(2) + "-" + m.captured(3)).toStdString();
}

} // namespace

// When the tag is absent, value is left as the caller set it.
bool ExifGetText(ExifBlock& b, const char* tag, QString& value) {
    const char* key = KeyOf(ExifKeys(), tag);
    Exiv2::ExifData::iterator it;
    if (!Present(b, key, it)) {
        return false;
    }
    const QByteArray t(tag);
    // These tags hold character codes as bytes, which Exiv2 would print as numbers: 48 50 50 48 is
    // turned back into "0220". GPSVersion holds plain numbers instead and is joined with dots.
    if (t == "EXIF_Version" || t == "InteropVersion") {
        std::string chars;
        for (long i = 0; i < it->count(); ++i) {
            chars += static_cast<char>(it->toLong(i));
        }
        value = QString::fromLatin1(chars.c_str());
    } else if (t == "GPSVersion") {
        QStringList parts;
        for (long i = 0; i < it->count(); ++i) {
            parts << QString::number(it->toLong(i));
        }
        value = parts.join('.');
    } else if (it->typeId() == Exiv2::asciiString) {
        value = FromExifText(it->toString());
    } else {
        value = QString::fromStdString(it->toString());
    }
    return true;
}

// An empty value removes the tag. The GPS tidying still runs then, so clearing a latitude
// reference also takes away a zero latitude.
void ExifPutText(ExifBlock& b, const char* tag, const QString& value) {
    const char* key = KeyOf(ExifKeys(), tag);
    if (value.isEmpty()) {
        Erase(b, key);
    } else {
        const QByteArray t(tag);
        if (t == "EXIF_Version" || t == "InteropVersion") {
            SetFromText(b, key, ByteListOfText(value, true));
        } else if (t == "GPSVersion") {
            SetFromText(b, key, ByteListOfText(value, false));
        } else {
            // Erasing first makes the tag's default type decide the branch and the storage, not
            // the type found in the file.
            Erase(b, key);
            Exiv2::ExifKey k(key);
            if (k.defaultTypeId() == Exiv2::asciiString) {
                // Text tags receive the string as UTF-8 bytes. The block stores its own copy of
                // the value, so a local one is enough.
                Exiv2::AsciiValue v(value.toStdString());
                b.data.add(k, &v);
            } else {
                SetFromText(b, key, value.toStdString());
            }
        }
    }
    AfterPut(b, key);
}

bool ExifGetShort(ExifBlock& b, const char* tag, int& value) {
    const QByteArray t(tag);
    // These names have no entry in the key table, so they must be answered before KeyOf, which
    // would throw. True is reported as -1, while ExifPutShort accepts any non-zero value.
    if (t == "BigEndian") {
        value = b.bigEndian ? -1 : 0;
        return true;
    }
    if (t == "ExtendedRecord_Count") {
        value = static_cast<int>(b.data.count());
        return true;
    }
    // The prefix catches every SubjectArea name, so an unknown one returns false here instead of
    // throwing.
    if (t.startsWith("SubjectArea")) {
        return SubjectArea(b, tag, value);
    }
    Exiv2::ExifData::iterator it;
    if (!Present(b, KeyOf(ExifKeys(), tag), it)) {
        return false;
    }
    value = static_cast<int>(it->toLong(0));
    return true;
}

void ExifPutShort(ExifBlock& b, const char* tag, int value) {
    // Only the block's flag changes; no tag is written. The record count and the SubjectArea names
    // have no such branch, so putting them throws.
    if (QByteArray(tag) == "BigEndian") {
        b.bigEndian = value != 0;
        return;
    }
    const char* key = KeyOf(ExifKeys(), tag);
    Erase(b, key);
    SetFromText(b, key, std::to_string(value));
    AfterPut(b, key);
}

bool ExifGetInteger(ExifBlock& b, const char* tag, int& value) {
    const QByteArray t(tag);
    Exiv2::ExifData::iterator it;
    // X and Y are the two components of a single tag, so they are picked by index. A stored value
    // with one component has an X but no Y.
    if (t == "SubjectXLocation" || t == "SubjectYLocation") {
        if (!Present(b, "Exif.Photo.SubjectLocation", it)) {
            return false;
        }
        const long i = t == "SubjectXLocation" ? 0 : 1;
        if (i >= it->count()) {
            return false;
        }
        value = static_cast<int>(it->toLong(i));
        return true;
    }
    if (!Present(b, KeyOf(ExifKeys(), tag), it)) {
        return false;
    }
    value = static_cast<int>(it->toLong(0));
    return true;
}

void ExifPutInteger(ExifBlock& b, const char* tag, int value) {
    const QByteArray t(tag);
    if (t == "SubjectXLocation" || t == "SubjectYLocation") {
        // Both coordinates are read before the tag is erased, so the one not being set survives:
        // with 120 80 stored, putting X = 50 gives "50 80". If nothing was stored, the other one
        // becomes 0.
        int x = 0, y = 0;
        ExifGetInteger(b, "SubjectXLocation", x);
        ExifGetInteger(b, "SubjectYLocation", y);
        (t == "SubjectXLocation" ? x : y) = value;
        Erase(b, "Exif.Photo.SubjectLocation");
        SetFromText(b, "Exif.Photo.SubjectLocation", std::to_string(x) + " " + std::to_string(y));
        return;
    }
    const char* key = KeyOf(ExifKeys(), tag);
    Erase(b, key);
    SetFromText(b, key, std::to_string(value));
}

bool ExifGetDouble(ExifBlock& b, const char* tag, double& value) {
    Exiv2::ExifData::iterator it;
    if (!Present(b, KeyOf(ExifKeys(), tag), it)) {
        return false;
    }
    // Only the first component is returned; coordinates and time stamps need ExifGetTriple.
    value = RationalAt(*it, 0);
    return true;
}

void ExifPutDouble(ExifBlock& b, const char* tag, double value) {
    const char* key = KeyOf(ExifKeys(), tag);
    Erase(b, key);
    // The sign survives only for tags defined as signed, such as the exposure bias; for others the
    // absolute value is stored.
    SetFromText(b, key, RationalText(value, IsSignedRationalTag(key)));
    AfterPut(b, key);
}

bool ExifGetTriple(ExifBlock& b, const char* tag, double& a, double& m, double& s) {
    Exiv2::ExifData::iterator it;
    // Fewer than three components counts as absent, so the outputs are either all set or all
    // untouched.
    if (!Present(b, KeyOf(ExifKeys(), tag), it) || it->count() < 3) {
        return false;
    }
    a = RationalAt(*it, 0);
    m = RationalAt(*it, 1);
    s = RationalAt(*it, 2);
    return true;
}

void ExifPutTriple(ExifBlock& b, const char* tag, double a, double m, double s) {
    const char* key = KeyOf(ExifKeys(), tag);
    Erase(b, key);
    // 48, 51, 29.6 is stored as "48/1 51/1 296000/10000". Signs are dropped, so south or west must
    // be given through the reference tag.
    SetFromText(b, key, RationalText(a, false) + " " + RationalText(m, false) + " " + RationalText(s, false));
    AfterPut(b, key);
}

// Exiv2 supplies this key itself when it decodes a maker note, so it is not in the table and has
// no setter here.
bool ExifGetMakerNoteOffset(ExifBlock& b, int& value) {
    Exiv2::ExifData::iterator it;
    if (!Present(b, "Exif.MakerNote.Offset", it)) {
        return false;
    }
    value = static_cast<int>(it->toLong(0));
    return true;
}

bool ExifGetUserComment(ExifBlock& b, std::string& bytes) {
    Exiv2::ExifData::iterator it;
    if (!Present(b, "Exif.Photo.UserComment", it)) {
        return false;
    }
    // copy writes size() bytes without checking the target, so the string must have its full
    // length beforehand. The result is the raw value, including the character code that EXIF puts
    // in front of the comment.
    bytes.assign(static_cast<size_t>(it->size()), '\0');
    it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
    return true;
}

void ExifPutUserComment(ExifBlock& b, const uint8_t* bytes, int count) {
    Erase(b, "Exif.Photo.UserComment");
    // Null or a count of zero or less just removes the comment, since the old one is already
    // erased.
    if (!bytes || count <= 0) {
        return;
    }
    Exiv2::CommentValue v;
    // Little endian matches ExifGetUserComment, so Unicode text makes the round trip unchanged.
    // The bytes must already begin with the 8-byte character code.
    v.read(reinterpret_cast<const Exiv2::byte*>(bytes), count, Exiv2::littleEndian);
    b.data.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &v);
}

QString ExifAsString(const ExifBlock& b, const QString& separator, const QString& lineBreak) {
    QString out;
    // The list comes from what ExifForWriting returns, not from b.data directly. It is kept in a
    // local because write below uses the whole set to interpret a tag that depends on others.
    const Exiv2::ExifData data = ExifForWriting(b);
    for (const auto& d : data) {
        // rfind with position 0 is a prefix test, so it matches each group whose name starts with
        // "Sub". A value of exactly 1024 bytes is still listed.
        if (d.tag() == 0x927c || d.groupName().rfind("Sub", 0) == 0 || d.size() > 1024) {
            continue; // maker notes and thumbnails are binary
        }
        QString label = ItemLabel(d.key(), d.tagLabel());
        // With no label available, the Exiv2 tag name is shown so that the line isn't left without
        // a heading.
        if (label.isEmpty()) {
            label = QString::fromStdString(d.tagName());
        }
        std::ostringstream os;
        d.write(os, &data);
        out += label + separator + Limited(FromExifText(os.str())) + lineBreak;
    }
    return out;
}

bool IptcGetText(IptcBlock& b, const char* tag, QString& value) {
    const char* key = KeyOf(IptcKeys(), tag);
    // If the dataset is repeated, only the first entry is returned.
    auto it = b.data.findKey(Exiv2::IptcKey(key));
    if (it == b.data.end()) {
        return false;
    }
    const QByteArray t(tag);
    if (t.contains("Date")) {
        value = IptcDateToCompact(it->toString());
    } else if (t.contains("Time")) {
        value = IptcTimeToCompact(it->toString());
    } else {
        value = FromExifText(it->toString());
    }
    return true;
}

void IptcPutText(IptcBlock& b, const char* tag, const QString& value) {
    const char* key = KeyOf(IptcKeys(), tag);
    const Exiv2::IptcKey k(key);
    // IPTC allows a dataset to occur several times, so all entries go. The search restarts after
    // each erase because erasing invalidates the iterator.
    for (auto it = b.data.findKey(k); it != b.data.end(); it = b.data.findKey(k)) {
        b.data.erase(it);
    }
    if (value.isEmpty()) {
        return;
    }
    const QByteArray t(tag);
    std::string text = value.toStdString();
    // A malformed date or time throws here, after the old entries have been removed.
    if (t.contains("Date")) {
        text = IptcDateFromCompact(value);
    } else if (t.contains("Time")) {
        text = IptcTimeFromCompact(value);
    }
    // The entry is filled on its own and added only once its value has been accepted, so a
    // rejected one never reaches the block.
    Exiv2::Iptcdatum d(k);
    if (d.setValue(text) != 0) {
        throw PipError(QStringLiteral("Invalid value for %1: %2").arg(QString::fromLatin1(key), value));
    }
    b.data.add(d);
}

QString IptcAsString(const IptcBlock& b, const QString& separator, const QString& lineBreak) {
    QString out;
    const Exiv2::IptcData data = IptcForWriting(b);
    for (const auto& d : data) {
        // The envelope record describes the transmission of the data, not the picture, so it is
        // left out of the list.
        if (d.record() == Exiv2::IptcDataSets::envelope) {
            continue;
        }
        QString label = ItemLabel(d.key(), d.tagLabel());
        if (label.isEmpty()) {
            label = QString::fromStdString(d.tagName());
        }
        out += label + separator + Limited(FromExifText(d.toString())) + lineBreak;
    }
    return out;
}

} // namespace pip
