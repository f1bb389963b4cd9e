#pragma once
// Small types of the picture module that many units share: the picture attributes lists are
// sorted, grouped and filtered by, the picture file formats (the value a picture keeps in
// pic_format), one metadata line of a picture, and the hand-over of a picture row to its writer.
#include <QString>

#include <functional>
#include <vector>

class QBuffer;

// Runs a picture row's statement with its metadata bound in the place of the database: a save
// off the window thread takes the rows here and writes them later.
using TPictRowWrite = std::function<void(const QString& sql, QBuffer& metadata)>;

// Stored by name in settings, so the names (and the odd spelling of atFileDAte) must stay.
enum TPictAttrType : quint8 {
    atNone,
    atPicDate,
    atKeyword,
    atGUID,
    atDescr,
    atFilename,
    atPos,
    atUserSeq,
    atFilesize,
    atOrigFilename,
    atFileType,
    atFilePath,
    atRating,
    atFileDAte,
    atPublished,
    atBatch,
    atCameraMake,
    atCameraModel,
    atGPSLocation,
    atPhotoStream
};
inline constexpr int PictAttrTypeCount = int(atPhotoStream) + 1;

// Stored as a number in pictures.pic_format and the index records; the order never changes.
enum TPicFormatEnum : quint8 {
    pfmt_Unk,
    pfmt_JPG,
    pfmt_BMP,
    pfmt_BCM,
    pfmt_BMA,
    pfmt_BRK,
    pfmt_CAL,
    pfmt_DCS,
    pfmt_DCX,
    pfmt_FPX,
    pfmt_ICO,
    pfmt_IFF,
    pfmt_JPP,
    Pfmt_LAS,
    pfmt_NEF,
    pfmt_PCD,
    pfmt_PCX,
    pfmt_PCT,
    pfmt_PMP,
    pfmt_PNG,
    pfmt_PNI,
    pfmt_PPM,
    pfmt_PSD,
    pfmt_PSP,
    pfmt_Q10,
    pfmt_SFW,
    pfmt_SGI,
    pfmt_SUN,
    pfmt_TGA,
    pfmt_TGC,
    pfmt_TIF,
    pfmt_TIR,
    pfmt_TI3,
    pfmt_TI4,
    pfmt_TIW,
    pfmt_TIJ,
    pfmt_TIL,
    pfmt_TIN,
    pfmt_TIO,
    pfmt_TIP,
    pfmt_TIT,
    pfmt_WBM,
    pfmt_WFX,
    pfmt_WMF,
    pfmt_XBM,
    pfmt_XPM,
    pfmt_XWD,
    pfmt_CRW,
    pfmt_GIF,
    pfmt_AVI,
    pfmt_MPG,
    pfmt_MOV,
    pfmt_WMV,
    pfmt_ASF,
    pfmt_JP2,
    pfmt_MRW,
    pfmt_ORF,
    pfmt_PEF,
    pfmt_RAF,
    pfmt_DNG,
    pfmt_RMV,
    pfmt_GFI,
    pfmt_3G2,
    pfmt_PDC,
    pfmt_X3F,
    pfmt_ERF,
    pfmt_SRF,
    pfmt_FLV,
    pfmt_MKV,
    pfmt_MTS,
    pfmt_M4V,
    pfmt_PDF,
    pfmt_SRW,
    pfmt_VOB
};
inline constexpr int PicFormatEnumCount = int(pfmt_VOB) + 1;

// The value's name, e.g. "pfmt_JPG"; empty for a number outside the enumeration.
QString PicFormatEnumToStr(TPicFormatEnum format);
QString PictAttrTypeToStr(TPictAttrType attr);
// The value of that name (exact spelling); atNone for an unknown name.
TPictAttrType StrToPictAttrType(const QString& text);

// One metadata line: name and value as the imaging library reports them, and a third text that
// only the metadata parser fills (it is not stored).
struct TPicMetaData {
    QString Name;
    QString Value;
    QString Extra;

    friend bool operator==(const TPicMetaData&, const TPicMetaData&) = default;
};
using TPicMetaDataList = std::vector<TPicMetaData>;
