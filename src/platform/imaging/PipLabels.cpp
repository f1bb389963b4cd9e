/*
 * Chooses the name under which a metadata item is shown, given its Exiv2 key and Exiv2's own
 * label. A fixed table is searched for the key, and the given label is used when the key is not
 * listed. There is no changing state, so calls may come from several threads at once.
 */
#include "platform/imaging/PipLabels.h"

#include <cstring>
#include <iterator>

namespace pip {

namespace {

// Pairs a full Exiv2 key with the name reported for it. Both pointers refer to string literals, so
// an entry owns nothing and the table can be built at compile time.
struct TLabel {
    const char* Key;
    const char* Name;
};

// Only items whose Exiv2 label differs; the rest keep Exiv2's label, which already agrees.
constexpr TLabel kLabels[] = {
    {"Exif.Image.Make", "Make"},
    {"Exif.Image.ImageDescription", "Description"},
    {"Exif.Image.Copyright", "Photographer Copyright"},
    {"Exif.Image.ResolutionUnit", "Resolution Units"},
    {"Exif.Image.XResolution", "X Resolution"},
    {"Exif.Image.YResolution", "Y Resolution"},
    {"Exif.Image.DateTime", "Date Time"},
    {"Exif.Photo.DateTimeOriginal", "Date Time Original"},
    {"Exif.Photo.DateTimeDigitized", "Date Time Digitized"},
    {"Exif.Photo.MaxApertureValue", "Max Aperture"},
    {"Exif.Photo.ShutterSpeedValue", "Shutter Speed"},
    {"Exif.Photo.ExposureBiasValue", "Exposure Bias"},
    {"Exif.Photo.BrightnessValue", "Brightness Value"},
    {"Exif.Photo.CompressedBitsPerPixel", "Compressed Bits Per Pixel"},
    {"Exif.Photo.ComponentsConfiguration", "Component Configuration"},
    {"Exif.Photo.ExifVersion", "EXIF Version"},
    {"Exif.Photo.FNumber", "F Number"},
    {"Exif.Photo.FocalLength", "Focal Length (mm)"},
    {"Exif.Photo.FocalLengthIn35mmFilm", "Focal Length 35mm"},
    {"Exif.Photo.FocalPlaneResolutionUnit", "Focal Plane Units"},
    {"Exif.Photo.FocalPlaneXResolution", "Focal Plane X Resolution"},
    {"Exif.Photo.FocalPlaneYResolution", "Focal Plane Y Resolution"},
    {"Exif.Photo.ISOSpeedRatings", "ISO Speed"},
    {"Exif.Photo.PixelXDimension", "Pixel Columns"},
    {"Exif.Photo.PixelYDimension", "Pixel Rows"},
    {"Exif.Photo.RecommendedExposureIndex", "Recommended Exposure Index"},
    {"Exif.Photo.SubjectDistance", "Subject Distance (M)"},
    {"Exif.Photo.SubSecTime", "Subsec Time"},
    {"Exif.Photo.SubSecTimeOriginal", "Subsec Time Original"},
    {"Exif.Photo.SubSecTimeDigitized", "Subsec Time Digitized"},
    {"Exif.Iop.InteroperabilityIndex", "InteropIndex"},
    {"Exif.Iop.InteroperabilityVersion", "InteropVersion"},
    {"Exif.Iop.RelatedImageWidth", "InteropWidth"},
    {"Exif.Iop.RelatedImageLength", "InteropHeight"},
    {"Exif.GPSInfo.GPSLatitudeRef", "GPS Latitude Ref"},
    {"Exif.GPSInfo.GPSLongitudeRef", "GPS Longitude Ref"},
    {"Exif.GPSInfo.GPSVersionID", "GPS Version"},
    {"Iptc.Application2.Byline", "By-Line"},
    {"Iptc.Application2.Copyright", "Copyright Notice"},
    {"Iptc.Application2.DateCreated", "Date Created"},
    {"Iptc.Application2.TimeCreated", "Time Created"},
    {"Iptc.Application2.DigitizationDate", "Digital Creation Date"},
    {"Iptc.Application2.DigitizationTime", "Digital Creation Time"},
    {"Iptc.Application2.ReleaseDate", "Release Date"},
    {"Iptc.Application2.ReleaseTime", "Release Time"},
    {"Iptc.Application2.Keywords", "Keyword"},
    {"Iptc.Application2.Caption", "Caption/Abstract"},
};

} // namespace

// The key must match exactly, including case and the group part: "Iptc.Application2.Caption" gives
// "Caption/Abstract", while "Caption" alone is not found. The table is walked from the top, so if
// a key were listed twice the first entry would win.
QString ItemLabel(const std::string& key, const std::string& exivLabel) {
    for (const TLabel& label : kLabels) {
        if (key == label.Key) {
            // Table names are read as Latin-1, so a new name must stay within that character set.
            return QString::fromLatin1(label.Name);
        }
    }
    // Exiv2's label is taken as UTF-8 and passed on unchanged; an empty label gives an empty name.
    return QString::fromStdString(exivLabel);
}

} // namespace pip
