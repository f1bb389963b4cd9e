// What a picture record asks of the format table and the picture settings.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"

// The format table decides when it is loaded and knows the stored format; otherwise the file
// extension does, against a fixed list.
bool TPict::CanMetadataBeRewritten() const {
    return CvGuard("Pict.CanMetadataBeRewritten: ", [&] {
        const int format = Data.pic_format;
        if (PicFormatList && format >= 1 && format < PicFormatList->Count()) {
            const int byExt = PicFormatList->LookupPicFormatByExt(FFileName);
            const int extNef = PicFormatList->LookupPicFormatByExt(QStringLiteral("x.NEF"));
            const int extRaf = PicFormatList->LookupPicFormatByExt(QStringLiteral("x.RAF"));
            // Raw files can be recorded under the format of their container or preview. They are
            // refused here, before the table answers for ordinary TIF or JPG files.
            if ((format == pfmt_TIF && byExt == extNef) || (format == pfmt_JPG && byExt == extRaf)) {
                return false;
            }
            const TPicFormatInfo* info = PicFormatList->GetFormatInfo(format);
            return info && info->CanRewriteMetadata();
        }
        const QString ext = ExtractFileExt(FFileName).toUpper();
        for (const char* known : {".JPG", ".JPEG", ".JP2", ".TIF", ".TIFF", ".PSD"}) {
            if (ext == QLatin1StringView(known)) {
                return true;
            }
        }
        return false;
    });
}

QString TPict::GetFormatAbbrev() const {
    return CvGuard("Pict.GetFormatAbbrev: ", [&] {
        const int format = Data.pic_format;
        const TPicFormatInfo* info = PicFormatList && format >= 1 && format < PicFormatList->Count()
                                         ? PicFormatList->GetFormatInfo(format)
                                         : nullptr;
        return info ? info->ShortName : QStringLiteral("???");
    });
}

// Format 0 is never editable, whatever the table returns for it.
bool TPict::IsEditable() const {
    return CvGuard("Pict.IsEditable: ", [&] {
        const TPicFormatInfo* info = PicFormatList ? PicFormatList->GetFormatInfo(Data.pic_format) : nullptr;
        return Data.pic_format != 0 && info && info->Editable;
    });
}

namespace {

// A function-local static is built on first use, so the check can be set at any point of start-up.
// It stays empty until SetRawDecoderCheck fills it.
std::function<bool(const QString&)>& RawDecoderCheck() {
    static std::function<bool(const QString&)> reads;
    return reads;
}

} // namespace

// Replaces the check for all records without a lock, so set it before other threads call
// NeedsRawCodec. An empty function brings the WIC rule back.
void TPict::SetRawDecoderCheck(std::function<bool(const QString& extension)> reads) {
    RawDecoderCheck() = std::move(reads);
}

// Goes by the extension, not by the format stored in the record, and answers false while the table
// or the settings are not loaded.
bool TPict::NeedsRawCodec() const {
    return CvGuard("Pict.IsEditable: ", [&] {
        if (!PicFormatList || !PicSettings) {
            return false;
        }
        const QString ext = GetFileExtension();
        const int format = PicFormatList->LookupPicFormatByExt(ext);
        const TPicFormatInfo* info = PicFormatList->GetFormatInfo(format);
        if (format == 0 || !info || !info->IsRawFormat()) {
            return false;
        }
        // The raw decoder (LibRaw) reads raw files whatever the WIC setting says.
        if (const auto& reads = RawDecoderCheck()) {
            // A decoder that reads the extension means no codec is needed; the WIC settings are
            // not consulted.
            return !reads(ext);
        }
        // Reached only without a decoder check: with WIC off the answer is false, with WIC on it
        // is true for raw extensions missing from the list.
        return PicSettings->WICEnabled && !PicSettings->WICExtensions.contains(ext);
    });
}

bool TPict::ImportReplacesValues() {
    return PicSettings && PicSettings->psImportMethod3;
}
