// What a picture record asks of the format table and the picture settings. The table is not in
// this branch yet: until it is, formats are judged by the file's extension alone.
#include "Library/Utils/Pict.h"

#include "Library/Utils/LibUtils.h"

bool TPict::CanMetadataBeRewritten() const {
    return CvGuard("Pict.CanMetadataBeRewritten: ", [&] {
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
    return QStringLiteral("???");
}

bool TPict::IsEditable() const {
    return false;
}

bool TPict::NeedsRawCodec() const {
    return false;
}

bool TPict::ImportReplacesValues() {
    return true;
}
