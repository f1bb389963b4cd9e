#pragma once
// The table of picture, video and document formats the library knows. A picture stores its
// format's value (TPicFormatEnum) in pictures.pic_format, so the values and their order never
// change. One program-wide list (PicFormatList) is filled at start-up and only read afterwards.
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

enum TPicFormatEnum : int {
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

inline constexpr int PicFormatCount = int(pfmt_VOB) + 1;

enum TPicMediaKind : int { pmkPicture = 0, pmkVideo = 1, pmkDocument = 2 };

class TPicFormatInfo {
public:
    // RawKind 1 or 2: decoded as camera raw.
    bool IsRawFormat() const { return RawKind == 1 || RawKind == 2; }
    // Formats whose files can take rewritten metadata.
    bool CanRewriteMetadata() const;

    TPicFormatEnum Format = pfmt_Unk;
    QString ShortName;
    QString Description;
    bool Editable = false;
    QStringList Extensions; // upper case, without the dot
    int LibFormat = 0;      // the imaging library's number for the format
    QString MimeType;
    int RawKind = 0;
    int MediaKind = pmkPicture;
    bool CameraFormat = false;
};

class TPicFormatList {
public:
    TPicFormatList() = default;
    TPicFormatList(const TPicFormatList&) = delete;
    TPicFormatList& operator=(const TPicFormatList&) = delete;

    void Clear();
    // Appends the built-in table in enumeration order.
    void SetupSupportedFormats();
    TPicFormatInfo* AddFormat(TPicFormatEnum format, const QString& shortName, const QString& extensions,
                              int libFormat, const QString& mimeType, int mediaKind, bool cameraFormat,
                              int rawKind, bool editable, const QString& description);

    int Count() const { return int(FItems.size()); }
    TPicFormatInfo* Items(int index) const { return FItems[std::size_t(index)].get(); }

    // Index of the first format, in table order, whose extensions hold the file's extension
    // (any case); pfmt_Unk when none.
    int LookupPicFormatByExt(const QString& fileName) const;
    TPicFormatInfo* LookupPicFormatInfoByExt(const QString& fileName) const;
    // Index of the first format with that imaging-library number; 0 when none.
    int LookupPolyImageFormat(int libFormat) const;
    // The record of a format value; none for a value outside the table.
    TPicFormatInfo* GetFormatInfo(int value) const;

private:
    std::vector<std::unique_ptr<TPicFormatInfo>> FItems;
    QHash<QString, int> FByExtension; // upper-case extension -> first index holding it
};
