#pragma once
// The table of picture, video and document formats the library knows. A picture stores its
// format's value (TPicFormatEnum) in pictures.pic_format, so the values and their order never
// change. One program-wide list (PicFormatList) is filled at start-up and only read afterwards.
#include "Library/Utils/pict/PictTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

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
