/*
 * Turns a constant table into format records and answers lookups by file extension, by
 * imaging-library number and by stored format value. SetupSupportedFormats feeds each row to
 * AddFormat, which appends a record and enters its extensions in a hash that holds positions in
 * the record list. The extension and library-number lookups give such a position, which equals the
 * format value only while the list is filled once, from empty, in table order. Records belong to
 * the list, and the pointers it hands out end with Clear.
 */
#include "Library/Utils/pict/PicFormatList.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"

#include <array>

namespace {

// Rows are filled by position, so swapping two neighbouring fields of the same type, such as
// ShortName and Extensions, still compiles. Extensions is a comma list without spaces, because
// AddFormat splits it without trimming. LibFormat need not be unique: 30 stands in the AVI row and
// in many later ones. MediaKind takes the TPicMediaKind numbers, and a RawKind of 1 or 2 makes
// IsRawFormat true. A row missing at the end of the table would become a zeroed record, not a
// compile error.
struct FormatRow {
    TPicFormatEnum Format;
    const char* ShortName;
    const char* Extensions;
    int LibFormat;
    const char* MimeType;
    int MediaKind;
    bool CameraFormat;
    int RawKind;
    bool Editable;
    const char* Description;
};

// The order is the enumeration's: a format's index is its stored value.
const std::array<FormatRow, PicFormatEnumCount> kFormats{{
    {pfmt_Unk, "", "", 0, "", 0, false, 0, true, "Unknown"},
    {pfmt_JPG, "jpeg", "JPG,JPEG,JPE", 4, "image/jpeg", 0, false, 0, true, "JPEG File Interchange Format"},
    {pfmt_BMP, "bmp", "BMP", 2, "image/bitmap", 0, false, 0, true, "Bitmap"},
    {pfmt_BCM, "bmp", "BMP", 0, "image/bitmap", 0, false, 0, true, "Compressed Bitmap"},
    {pfmt_BMA, "bmp", "BMP", 1, "image/bitmap", 0, false, 0, true, "Bitmap - Mapped"},
    {pfmt_BRK, "brk", "BRK,BRT", 37, "image/brk", 0, false, 0, false, "BrookTrout Fax"},
    {pfmt_CAL, "cal", "CALS,CAL", 36, "image/cal", 0, false, 0, true,
     "Computer-aided Acquisition and Logistics Support"},
    {pfmt_DCS, "dcs", "TIF,TIFF,DCS,KDC,DCR", 48, "", 0, true, 0, false, "Kodak Professional RAW"},
    {pfmt_DCX, "dcx", "DCX", 3, "image/dcx", 0, false, 0, true, "Multi-PCX Format"},
    {pfmt_FPX, "fpx", "FPX", 34, "image/fpx", 0, true, 0, false, "FlashPix"},
    {pfmt_ICO, "ico", "ICO", 42, "image/ico", 0, false, 0, false, "Windows Icon"},
    {pfmt_IFF, "iff", "IFF", 35, "image/iff", 0, false, 1, true, "Commodore-Amiga Interchange File Format"},
    {pfmt_JPP, "jpeg", "JPG,JPEG", 5, "image/jpeg", 0, false, 0, true, "Progressive Jpeg"},
    {Pfmt_LAS, "las", "LV", 38, "", 0, false, 0, false, "Laserview LaserData Fax"},
    {pfmt_NEF, "nef", "NEF", 47, "", 0, true, 1, false, "Nikon D1 NEF Raw Format"},
    {pfmt_PCD, "pcd", "PCD", 6, "", 0, false, 0, true, "Kodak Photo CD"},
    {pfmt_PCX, "pcx", "PCX", 8, "", 0, false, 0, true, "ZSoft PCX"},
    {pfmt_PCT, "pict", "PCT,PIC,PICT", 33, "", 0, false, 0, true, "Apple PICT"},
    {pfmt_PMP, "pmp", "PMP", 10, "", 0, true, 0, false, "Sony Digital Cameras (DSC-F1)"},
    {pfmt_PNG, "png", "PNG", 11, "", 0, false, 0, true, "Portable Network Graphics"},
    {pfmt_PNI, "png", "PNG", 12, "", 0, false, 0, true, "PNG Interlaced"},
    {pfmt_PPM, "ppm", "PPM,PGM,PBM,PNM", 13, "", 0, false, 0, true, "Portable Bitmap Formats"},
    {pfmt_PSD, "psd", "PSD,PDD", 31, "", 0, false, 0, false, "Adobe Photoshop"},
    {pfmt_PSP, "psp", "PSP", 40, "", 0, false, 0, false, "Paint Shop Pro"},
    {pfmt_Q10, "QV10", "CAM", 46, "", 0, true, 0, false, "Casio QV Series"},
    {pfmt_SFW, "sfw", "SFW", 14, "", 0, false, 0, false, "Seattle Film Works"},
    {pfmt_SGI, "sgi", "RGB,BW,RGBA", 15, "", 0, false, 1, true, "SGI Image File"},
    {pfmt_SUN, "sun", "RAS", 32, "", 0, false, 0, true, "Sun Raster"},
    {pfmt_TGA, "tga", "TGA", 16, "", 0, false, 0, true, "Truevision Targa Uncompressed"},
    {pfmt_TGC, "tga", "TGC", 17, "", 0, false, 0, true, "Truevision Targa Compressed"},
    {pfmt_TIF, "tif", "TIF,TIFF", 18, "", 0, false, 0, true, "TIFF Uncompressed"},
    {pfmt_TIR, "tif", "TIF,TIFF", 19, "", 0, false, 0, true, "TIFF CCITT RLE"},
    {pfmt_TI3, "tif", "TIF,TIFF", 20, "", 0, false, 0, true, "TIFF CCITT Fax 3"},
    {pfmt_TI4, "tif", "TIF,TIFF", 21, "", 0, false, 0, true, "TIFF CCITT Fax 4"},
    {pfmt_TIW, "tif", "TIF,TIFF", 22, "", 0, false, 0, true, "TIFF CCITT RLEW"},
    {pfmt_TIJ, "tif", "TIF,TIFF", 23, "", 0, false, 0, true, "TIFF JPEG"},
    {pfmt_TIL, "tif", "TIF,TIFF", 24, "", 0, false, 0, true, "TIFF LZW"},
    {pfmt_TIN, "tif", "TIF,TIF", 25, "", 0, false, 0, true, "TIFF NEXT"},
    {pfmt_TIO, "tif", "TIF,TIFF", 26, "", 0, false, 0, true, "TIFF OLD"},
    {pfmt_TIP, "tif", "TIF,TIFF", 27, "", 0, false, 0, true, "TIFF Packbits"},
    {pfmt_TIT, "tif", "TIF,TIFF", 28, "", 0, false, 0, true, "TIFF Thunderscan"},
    {pfmt_WBM, "wbmp", "WBMP", 41, "", 0, false, 0, true, "Wireless BitMaP format (WAP)"},
    {pfmt_WFX, "fax", "FXD,FXR,FXS", 39, "", 0, false, 0, false, "Symantec Winfax"},
    {pfmt_WMF, "wmf", "WMF,EMF", 29, "", 0, false, 0, false, "Windows Meta File"},
    {pfmt_XBM, "xbm", "XBM", 43, "", 0, false, 0, true, "X-Bitmap"},
    {pfmt_XPM, "xpm", "XPM", 44, "", 0, false, 0, true, "X PixMap"},
    {pfmt_XWD, "xwd", "XWD", 45, "", 0, false, 0, true, "X-Windows Dump"},
    {pfmt_CRW, "crw", "CRW,CR2,TIF", 52, "image/crw", 0, true, 1, false, "Cannon Raw"},
    {pfmt_GIF, "gif", "GIF", 66, "image/gif", 0, false, 0, true, "GIF"},
    {pfmt_AVI, "avi", "AVI", 30, "video/x-msvideo", 1, false, 0, false,
     "Audio Video Interleaved (MS Multimedia)"},
    {pfmt_MPG, "mpg", "MPG,MPEG,MP4", 30, "video/mpeg", 1, false, 0, false, "Mpeg"},
    {pfmt_MOV, "mov", "MOV", 30, "video/quicktime", 1, false, 0, false, "Apple Movie"},
    {pfmt_WMV, "wmv", "WMV", 30, "video/x-ms-wmv", 1, false, 0, false, "Windows Video"},
    {pfmt_ASF, "asf", "ASF", 30, "video/x-ms-asf", 1, false, 0, false, "Windows Video"},
    {pfmt_JP2, "jp2", "JP2", 56, "", 0, false, 0, false, "Jpeg2000"},
    {pfmt_MRW, "mrw", "MRW", 55, "", 0, true, 1, false, "Minolta DiMAGE raw"},
    {pfmt_ORF, "orf", "ORF", 57, "", 0, true, 1, false, "Olympus raw"},
    {pfmt_PEF, "pef", "PEF", 61, "", 0, true, 1, false, "Pentax"},
    {pfmt_RAF, "raf", "RAF", 58, "", 0, true, 1, false, "FujiFilm FinePix"},
    {pfmt_DNG, "dng", "DNG", 70, "", 0, true, 1, false, "Digital Negative"},
    {pfmt_RMV, "rm", "RM,RPM,RAM", 30, "video/real", 1, false, 0, false, "Real Video"},
    {pfmt_GFI, "gif", "GIF", 67, "image/gif", 0, false, 0, true, "GIF"},
    {pfmt_3G2, "3g2", "3G2,3GP", 30, "video/3gpp", 1, false, 0, false, "3GP Video"},
    {pfmt_PDC, "raw", "RAW,RW2", 65, "", 0, true, 1, false, "Panasonic/Leica RAW"},
    {pfmt_X3F, "x3f", "X3F", 60, "", 0, true, 1, false, "Foveon X3F"},
    {pfmt_ERF, "erf", "ERF", 74, "", 0, true, 1, false, "Epson Raw"},
    {pfmt_SRF, "srf", "ARW,SRF,SR2", 63, "", 0, true, 1, false, "Sony RAW"},
    {pfmt_FLV, "flv", "FLV", 30, "video/x-flv", 1, false, 0, false, "Flash Video"},
    {pfmt_MKV, "mkv", "MKV", 30, "video/x-matroska", 1, false, 0, false, "Matroska Video"},
    {pfmt_MTS, "mts", "MTS,M2TS", 30, "video/mpeg", 1, false, 0, false, "AVCHD Video"},
    {pfmt_M4V, "m4v", "M4V", 30, "video/x-m4v", 1, false, 0, false, "Mpeg(M4V)"},
    {pfmt_PDF, "pdf", "PDF", 30, "application/pdf", 2, false, 0, false, "Adobe PDF"},
    {pfmt_SRW, "srw", "SRW", 30, "", 0, true, 2, false, "Samsung Raw"},
    {pfmt_VOB, "vob", "VOB", 30, "video/x-vob", 1, false, 0, false, "Video Object File (DVD)"},
}};

} // namespace

// Decides by the exact format value, not by file family: of the TIFF variants, pfmt_TIL is
// accepted while pfmt_TI3 and pfmt_TI4 fall to the default. A format added to the enumeration is
// refused until it gets a case here.
bool TPicFormatInfo::CanRewriteMetadata() const {
    switch (Format) {
    case pfmt_JPG:
    case pfmt_JPP:
    case pfmt_PSD:
    case pfmt_TIF:
    case pfmt_TIR:
    case pfmt_TIJ:
    case pfmt_TIL:
    case pfmt_TIO:
    case pfmt_TIP:
    case pfmt_JP2:
        return true;
    default:
        return false;
    }
}

void TPicFormatList::Clear() {
    CvGuard("PicFormatList.Clear failed: ", [&] {
        // Both containers must be emptied together. The hash holds positions in FItems, so entries
        // left behind would point past the end or at the wrong record after a refill. Pointers
        // obtained earlier from AddFormat, Items or the lookups dangle from here on.
        FItems.clear();
        FByExtension.clear();
    });
}

void TPicFormatList::SetupSupportedFormats() {
    CvGuard("SetupSupportedFormats: ", [&] {
        // Rows are added behind whatever the list already holds. A second call without Clear would
        // append every format again, while the hash would keep the positions of the first set.
        FItems.reserve(FItems.size() + kFormats.size());
        for (const FormatRow& row : kFormats) {
            AddFormat(row.Format, QString::fromLatin1(row.ShortName), QString::fromLatin1(row.Extensions),
                      row.LibFormat, QString::fromLatin1(row.MimeType), row.MediaKind, row.CameraFormat,
                      row.RawKind, row.Editable, QString::fromLatin1(row.Description));
        }
    });
}

TPicFormatInfo* TPicFormatList::AddFormat(TPicFormatEnum format, const QString& shortName,
                                          const QString& extensions, int libFormat, const QString& mimeType,
                                          int mediaKind, bool cameraFormat, int rawKind, bool editable,
                                          const QString& description) {
    return CvGuard("PictFormatList.AddFormat: ", [&] {
        auto info = std::make_unique<TPicFormatInfo>();
        info->Format = format;
        info->ShortName = shortName;
        info->Description = description;
        info->Editable = editable;
        // Splitting an empty text yields one empty entry, which would be registered as an
        // extension. The check leaves the Unknown row with no extensions at all.
        if (!extensions.isEmpty()) {
            info->Extensions = extensions.toUpper().split(u',');
        }
        info->LibFormat = libFormat;
        info->MimeType = mimeType;
        info->RawKind = rawKind;
        info->MediaKind = mediaKind;
        info->CameraFormat = cameraFormat;
        // Taken before the record is appended, so the count is the position the record is about to
        // get: 0 for the first one, 1 for the next.
        const int index = Count();
        for (const QString& extension : info->Extensions) {
            // JPG is entered by the pfmt_JPG row at index 1; the pfmt_JPP row at index 12 lists
            // JPG too and leaves that entry alone. Moving rows can therefore change which format a
            // file name resolves to.
            if (!FByExtension.contains(extension)) { // the first format in table order wins
                FByExtension.insert(extension, index);
            }
        }
        // The move empties the local pointer, so the result is read from the list. The record
        // itself stays at its address when the vector grows, and the list keeps ownership.
        FItems.push_back(std::move(info));
        return FItems.back().get();
    });
}

int TPicFormatList::LookupPicFormatByExt(const QString& fileName) const {
    return CvGuard("LookupPicFormatByExt: ", [&] {
        // mid(1) drops the leading dot, and upper case matches the keys AddFormat stored:
        // "photo.jpeg" becomes "JPEG" and gives 1. A name without an extension yields an empty
        // text and skips the hash.
        const QString extension = ExtractFileExt(fileName).mid(1).toUpper();
        return extension.isEmpty() ? int(pfmt_Unk) : FByExtension.value(extension, int(pfmt_Unk));
    });
}

TPicFormatInfo* TPicFormatList::LookupPicFormatInfoByExt(const QString& fileName) const {
    return CvGuard("PicFormatList.LookupPicFormatInfoByExt: ", [&]() -> TPicFormatInfo* {
        const int index = LookupPicFormatByExt(fileName);
        // An unknown extension gives the Unknown record of a filled list, not null. Null comes
        // back when the list is still empty, since position 0 is then out of range and Items does
        // not check its index.
        return index < Count() ? Items(index) : nullptr;
    });
}

int TPicFormatList::LookupPolyImageFormat(int libFormat) const {
    return CvGuard("LookupPolyImageFormat: ", [&] {
        for (int i = 0; i < Count(); ++i) {
            // Several rows can share a number, and the earliest wins: 30 gives index 49, the AVI
            // row, although the later video rows, PDF and SRW carry it too. Callers needing one of
            // those cannot find it this way.
            if (Items(i)->LibFormat == libFormat) {
                return i;
            }
        }
        // Index 0 is the Unknown row in the built-in table. The same result comes from searching
        // for 0, which that row holds, so it does not tell a miss from a match.
        return 0;
    });
}

TPicFormatInfo* TPicFormatList::GetFormatInfo(int value) const {
    // The value serves as an index below, so it is checked against the list first; a negative
    // value or any value on an empty list gives null.
    if (value < 0 || value >= Count()) {
        return nullptr;
    }
    // In a list filled in table order the record sits at its own value, so value 1 finds pfmt_JPG
    // at once without a search.
    if (Items(value)->Format == value) {
        return Items(value);
    }
    // Reached when position and value disagree, as in a list built by separate AddFormat calls in
    // another order. The first record with the value is returned.
    for (const auto& info : FItems) {
        if (info->Format == value) {
            return info.get();
        }
    }
    return nullptr;
}
