#include "imaging/xmp/ImageBoxXmp.h"

#include "imaging/LibImageBox.h"
#include "imaging/xmp/LibXMP.h"

void TXMPDeleter::operator()(TXMP* xmp) const {
    delete xmp;
}

namespace ImageBoxXmp {

TXMP* NewXmp() {
    return new TXMP();
}

// A packet whose parse stopped part-way holds only what was read before the error; writing it
// back would replace the file's whole packet with that part, so it never counts as changed.
bool Changed(TXMP& xmp) {
    return !xmp.ParseStopped() && xmp.Changed();
}

bool Writable(TXMP& xmp) {
    return !xmp.ParseStopped();
}

QString GetXML(TXMP& xmp) {
    return xmp.GetXML();
}

void Clear(TXMP& xmp) {
    xmp.Clear();
}

void SetXML(TXMP& xmp, const QString& text) {
    xmp.SetXML(text);
}

void SetRotatedValues(TXMP& xmp, qint32 width, qint32 height) {
    if (xmp.ParseStopped()) {
        return;
    }
    xmp.GetTiffNameSpace()->Orientation->SetValue(1);
    TXMPExifNameSpace* exif = xmp.GetExifNameSpace();
    exif->PixelXDimension->SetValue(width);
    exif->PixelYDimension->SetValue(height);
}

} // namespace ImageBoxXmp
