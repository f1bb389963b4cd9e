/*
 * Converts attribute and format values to their names, and attribute names back to values. Two
 * tables hold the names at the position of their enumeration value, and both directions read the
 * same attribute table.
 */
#include "Library/Utils/pict/PictTypes.h"

#include <array>

namespace {

// Indexed by the value itself: atRating is 12 and its name stands at position 12. A new value
// needs its name at the same place, as the compiler checks only for too many names.
constexpr std::array<const char*, PictAttrTypeCount> kAttrNames = {
    "atNone",     "atPicDate",    "atKeyword",     "atGUID",        "atDescr",
    "atFilename", "atPos",        "atUserSeq",     "atFilesize",    "atOrigFilename",
    "atFileType", "atFilePath",   "atRating",      "atFileDAte",    "atPublished",
    "atBatch",    "atCameraMake", "atCameraModel", "atGPSLocation", "atPhotoStream"};

// The same rule holds here: pfmt_GIF is 48, so its name must stay at position 48.
constexpr std::array<const char*, PicFormatEnumCount> kFormatNames = {
    "pfmt_Unk", "pfmt_JPG", "pfmt_BMP", "pfmt_BCM", "pfmt_BMA", "pfmt_BRK", "pfmt_CAL", "pfmt_DCS",
    "pfmt_DCX", "pfmt_FPX", "pfmt_ICO", "pfmt_IFF", "pfmt_JPP", "Pfmt_LAS", "pfmt_NEF", "pfmt_PCD",
    "pfmt_PCX", "pfmt_PCT", "pfmt_PMP", "pfmt_PNG", "pfmt_PNI", "pfmt_PPM", "pfmt_PSD", "pfmt_PSP",
    "pfmt_Q10", "pfmt_SFW", "pfmt_SGI", "pfmt_SUN", "pfmt_TGA", "pfmt_TGC", "pfmt_TIF", "pfmt_TIR",
    "pfmt_TI3", "pfmt_TI4", "pfmt_TIW", "pfmt_TIJ", "pfmt_TIL", "pfmt_TIN", "pfmt_TIO", "pfmt_TIP",
    "pfmt_TIT", "pfmt_WBM", "pfmt_WFX", "pfmt_WMF", "pfmt_XBM", "pfmt_XPM", "pfmt_XWD", "pfmt_CRW",
    "pfmt_GIF", "pfmt_AVI", "pfmt_MPG", "pfmt_MOV", "pfmt_WMV", "pfmt_ASF", "pfmt_JP2", "pfmt_MRW",
    "pfmt_ORF", "pfmt_PEF", "pfmt_RAF", "pfmt_DNG", "pfmt_RMV", "pfmt_GFI", "pfmt_3G2", "pfmt_PDC",
    "pfmt_X3F", "pfmt_ERF", "pfmt_SRF", "pfmt_FLV", "pfmt_MKV", "pfmt_MTS", "pfmt_M4V", "pfmt_PDF",
    "pfmt_SRW", "pfmt_VOB"};

} // namespace

// The enumeration is unsigned, so the upper limit is the only check needed before indexing; 74
// already gives an empty text.
QString PicFormatEnumToStr(TPicFormatEnum format) {
    return int(format) < PicFormatEnumCount ? QString::fromLatin1(kFormatNames[format]) : QString();
}

QString PictAttrTypeToStr(TPictAttrType attr) {
    return int(attr) < PictAttrTypeCount ? QString::fromLatin1(kAttrNames[attr]) : QString();
}

TPictAttrType StrToPictAttrType(const QString& text) {
    // Enumeration names are looked up without regard to case, as settings written by hand may differ.
    for (int i = 0; i < PictAttrTypeCount; ++i) {
        if (text.compare(QLatin1StringView(kAttrNames[std::size_t(i)]), Qt::CaseInsensitive) == 0) {
            return TPictAttrType(i);
        }
    }
    // The text "atNone" and an unknown name give the same result, so a caller cannot tell them
    // apart.
    return atNone;
}
