/*
 * Forwards the image box's XMP calls to the packet model if its header is found at compile time,
 * and otherwise defines an empty class with inert functions under the same names. In that second
 * form NewXmp throws, which FixRotatedFileMetadata catches and answers by leaving the file's
 * packet alone.
 */
#include "imaging/ImageBoxXmp.h"

#include "imaging/LibImageBox.h"

#if __has_include("imaging/LibXMP.h")
#include "imaging/LibXMP.h"
#define AMBRELIS_HAVE_XMP 1
#endif

#include "Library/Utils/CvException.h"

#ifdef AMBRELIS_HAVE_XMP
void TXMPDeleter::operator()(TXMP* xmp) const { delete xmp; }

namespace ImageBoxXmp {
TXMP* NewXmp() { return new TXMP; }
bool Changed(TXMP& xmp) { return xmp.Changed(); }
QString GetXML(TXMP& xmp) { return xmp.GetXML(); }
void Clear(TXMP& xmp) { xmp.Clear(); }
void SetXML(TXMP& xmp, const QString& text) { xmp.SetXML(text); }
void SetRotatedValues(TXMP& xmp, qint32 width, qint32 height) {
    // Orientation 1 means upright: the pixels are already turned, so a viewer must not turn them
    // again.
    xmp.GetTiffNameSpace()->Orientation->SetValue(1);
    xmp.GetExifNameSpace()->PixelXDimension->SetValue(width);
    xmp.GetExifNameSpace()->PixelYDimension->SetValue(height);
}
} // namespace ImageBoxXmp
#else
// The XMP packet model is not part of this build yet: packets pass through untouched.
class TXMP {};
void TXMPDeleter::operator()(TXMP* xmp) const { delete xmp; }

namespace ImageBoxXmp {
TXMP* NewXmp() { throw ECvPlainError(QStringLiteral("XMP support is not available")); }
bool Changed(TXMP&) { return false; }
QString GetXML(TXMP&) { return {}; }
void Clear(TXMP&) {}
void SetXML(TXMP&, const QString&) {}
void SetRotatedValues(TXMP&, qint32, qint32) {}
} // namespace ImageBoxXmp
#endif
