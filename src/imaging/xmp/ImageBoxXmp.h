#pragma once
// The few calls of the image box into the XMP packet model.
#include <QString>

class TXMP;

namespace ImageBoxXmp {
TXMP* NewXmp();
bool Changed(TXMP& xmp);
// False when the packet's parse stopped part-way: merging it would drop the rest of the file's packet.
bool Writable(TXMP& xmp);
QString GetXML(TXMP& xmp);
void Clear(TXMP& xmp);
void SetXML(TXMP& xmp, const QString& text);
// After a rotation: tiff:Orientation 1, exif:PixelXDimension and PixelYDimension the new size.
void SetRotatedValues(TXMP& xmp, qint32 width, qint32 height);
} // namespace ImageBoxXmp
