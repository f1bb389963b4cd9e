/*
 * Sorts file names into picture, video, PDF and a few single formats by their extension alone; the
 * files themselves are not opened. Two forms of the upper-cased extension are in use:
 * UpperExtension gives it without the point and serves the picture set, UpperExt keeps the point
 * and serves the other tests. A new entry must therefore be written in capitals and in the form
 * its set is looked up with.
 */
#include "Library/Utils/core/LibUtilsFileTypes.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"

#include <QSet>

namespace {

// Entries carry no point, because IsPictureFile looks them up with the result of UpperExtension.
const QSet<QString>& PictureExtensions() {
    static const QSet<QString> set{
        "ARW", "BMP", "BRK", "BRT", "BW",  "CAL",  "CALS", "CAM", "CRW",  "CR2", "DCS", "DCR",  "DCX",
        "DNG", "EMF", "ERF", "FXD", "FXR", "FXS",  "FPX",  "GIF", "ICO",  "IFF", "JPG", "JPEG", "JPE",
        "JP2", "KDC", "LV",  "MRW", "NEF", "ORF",  "PCX",  "PNG", "PBM",  "PCD", "PCT", "PIC",  "PICT",
        "PDD", "PSD", "PEF", "PGM", "PMP", "PNM",  "PPM",  "PSP", "RAW",  "RAF", "RAS", "RGB",  "RGBA",
        "RW2", "SRF", "SR2", "SFW", "TIF", "TIFF", "TGA",  "WMF", "WBMP", "XBM", "XPM", "XWD",  "X3F"};
    return set;
}

// Entries start with the point, as UpperExt returns it; "AVI" without one would not match.
const QSet<QString>& VideoExtensions() {
    static const QSet<QString> set{".AVI", ".MPG", ".MPEG", ".MP4",  ".MOV", ".WMV",  ".MKV",
                                   ".RM",  ".RPM", ".RAM",  ".ASF",  ".FLV", ".X264", ".3G2",
                                   ".3GP", ".MTS", ".M4V",  ".M2TS", ".VOB"};
    return set;
}

QString UpperExt(const QString& fileName) {
    return ExtractFileExt(fileName).toUpper();
}

} // namespace

// For "a.b/Photo.jpg" the name part is "Photo.jpg" and the result "JPG".
QString UpperExtension(const QString& fileName) {
    // Only the name part counts: a point in a folder name is no extension.
    const QString name = ExtractFileName(fileName);
    const qsizetype dot = name.lastIndexOf('.');
    return (dot < 0 ? name : name.mid(dot + 1)).toUpper();
}

// Since a name without a point comes back whole, a file called just "png" passes as a picture. The
// empty check covers names ending with a point.
bool IsPictureFile(const QString& fileName) {
    const QString ext = UpperExtension(fileName);
    return !ext.isEmpty() && PictureExtensions().contains(ext);
}

bool IsVideoFile(const QString& fileName) {
    return VideoExtensions().contains(UpperExt(fileName));
}

bool IsMovFile(const QString& fileName) {
    return UpperExt(fileName) == ".MOV";
}

bool IsPdfFile(const QString& fileName) {
    return UpperExt(fileName) == ".PDF";
}

bool IsDocumentFile(const QString& fileName) {
    return UpperExt(fileName) == ".PDF";
}

bool IsJpegFile(const QString& fileName) {
    const QString ext = UpperExt(fileName);
    return ext == ".JPG" || ext == ".JPEG";
}

bool IsJpegOrTiffFile(const QString& fileName) {
    const QString ext = UpperExt(fileName);
    return IsJpegFile(fileName) || ext == ".TIFF" || ext == ".TIF";
}

bool IsFileAGif(const QString& fileName) {
    return CvGuard("IsFileAGif failed: ", [&] { return UpperExt(fileName) == ".GIF"; });
}

bool IsFileAPhotoCD(const QString& fileName) {
    return CvGuard("IsFileAPhotoCD failed: ", [&] { return UpperExt(fileName) == ".PCD"; });
}
