/*
 * Encodes a session's current pixels into the bytes of a file in the requested format.
 * EncodeSession picks the encoder: EncodeJpeg for JPEG, Qt's writers through WithQt for several
 * simple formats, and libvips through SaveWithVips for the rest. Metadata is added in a second
 * step, by passing the finished bytes to WithMetadata, and only for formats CarriesMetadata
 * accepts. Failures to encode surface as exceptions, so no partial result is returned.
 */
#include "platform/imaging/PipSave.h"

#include "platform/imaging/PipImage.h"
#include "platform/imaging/PipJpeg.h"
#include "platform/imaging/PipMetaWrite.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace pip {

namespace {

std::string WithQt(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        throw PipError(
            QStringLiteral("Unable to write %1: %2").arg(QString::fromLatin1(format), writer.errorString()));
    }
    return out.toStdString();
}

std::string FromBlob(VipsBlob* blob) {
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    std::string out(static_cast<const char*>(data), size);
    // The blob's reference is given up here, so the bytes must be copied out first and the caller
    // must not use the blob afterwards.
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

std::string SaveWithVips(const QImage& image, int format, const Session& s) {
    QImage keep;
    vips::VImage v = ToVips(image, keep);
    // Both tests count: grey pixels in a session of another depth are still written as colour.
    if (s.state.bitsPerPixel == 8 && image.isGrayscale()) {
        v = v.colourspace(VIPS_INTERPRETATION_B_W);
    }
    auto tiff = [&](VipsForeignTiffCompression c) {
        return FromBlob(v.tiffsave_buffer(vips::VImage::option()->set("compression", c)));
    };
    switch (format) {
    case pipFmtPngInterlaced:
        return FromBlob(v.pngsave_buffer(vips::VImage::option()->set("interlace", true)));
    case pipFmtTiff:
        return tiff(VIPS_FOREIGN_TIFF_COMPRESSION_NONE);
    case pipFmtTiffJpeg:
        return tiff(VIPS_FOREIGN_TIFF_COMPRESSION_JPEG);
    case pipFmtTiffLzw:
        return tiff(VIPS_FOREIGN_TIFF_COMPRESSION_LZW);
    case pipFmtTiffPackbits:
        return tiff(VIPS_FOREIGN_TIFF_COMPRESSION_PACKBITS);
    case pipFmtGif:
        return FromBlob(v.gifsave_buffer());
    case pipFmtPict:
        // libvips has no PICT writer of its own; ImageMagick's is reached through it.
        return FromBlob(v.magicksave_buffer(vips::VImage::option()->set("format", "PICT")));
    case pipFmtJp2: {
        // The JPEG 2000 rate is a compression ratio; turn it into libvips' quality.
        const int q = std::clamp(static_cast<int>(100 * (1.0 - s.jpeg2000Rate)), 1, 100);
        // A rate of 0.25 gives quality 75; a rate of 1 or more would give 0 or less and is held at
        // 1.
        return FromBlob(v.jp2ksave_buffer(vips::VImage::option()->set("Q", q)));
    }
    default:
        break;
    }
    // EncodeSession sends every number it does not handle itself to this function, so unknown
    // formats end here.
    throw PipError(QStringLiteral("Unsupported save format: %1").arg(format));
}

// The session's metadata as it should be written with its current pixels.
void PrepareMetadata(Session& s, ExifBlock& exif) {
    // The pixels have already been turned, so the tag is reset to 1 (upright); with the old value
    // a viewer would turn them again.
    if (s.orientationApplied) {
        exif.data["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    }
    if (exif.data.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.data.end() ||
        exif.data.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")) != exif.data.end()) {
        // Edits may have changed the size. If either tag was present, both are written; if neither
        // was, none is added.
        exif.data["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(s.state.image.width());
        exif.data["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(s.state.image.height());
    }
    // The embedded preview shows the picture as loaded, not as edited.
    Exiv2::ExifThumb(exif.data).erase();
}

QImage Flattened(const Session& s) {
    const QImage& img = s.state.image;
    if (!img.hasAlphaChannel()) {
        return img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
    }
    QImage out(img.size(), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the background must be laid down before the
    // picture is blended over it.
    out.fill(s.backgroundColor);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    p.end();
    return out;
}

bool CarriesMetadata(int format) {
    return format == pipFmtJpeg || format == pipFmtJpegProgressive || format == pipFmtPng ||
           format == pipFmtPngInterlaced || format == pipFmtTiff || format == pipFmtTiffLzw ||
           format == pipFmtTiffJpeg || format == pipFmtTiffPackbits;
}

} // namespace

std::string EncodeSession(Session& s, int format) {
    if (!s.HasImage()) {
        throw PipError(QStringLiteral("No image to save"));
    }
    const QImage& img = s.state.image;
    std::string bytes;
    switch (format) {
    case pipFmtJpeg:
    case pipFmtJpegProgressive:
        bytes = EncodeJpeg(Flattened(s), s.jpegQuality, format == pipFmtJpegProgressive, s.jpegBestAccuracy);
        break;
    case pipFmtBitmap:
        // Images with alpha and palette images keep their form; everything else, even 8-bit grey
        // without a palette, becomes 24-bit RGB.
        bytes = WithQt(img.hasAlphaChannel() ? img
                                             : (img.format() == QImage::Format_Indexed8
                                                    ? img
                                                    : img.convertToFormat(QImage::Format_RGB888)),
                       "bmp");
        break;
    case pipFmtPng:
        bytes = WithQt(img, "png");
        break;
    case pipFmtPpm:
        bytes = WithQt(Flattened(s), "ppm");
        break;
    case pipFmtIco:
        bytes = WithQt(img, "ico");
        break;
    case pipFmtXbm:
        bytes = WithQt(img, "xbm");
        break;
    case pipFmtXpm:
        bytes = WithQt(img, "xpm");
        break;
    default:
        bytes = SaveWithVips(img, format, s);
        break;
    }
    if (CarriesMetadata(format) && (s.exif || s.iptc || !s.xmpPacket.empty() || !s.comment.isEmpty())) {
        // what holds plain pointers, so exif is declared beside it to stay alive until
        // WithMetadata returns.
        MetadataToWrite what;
        ExifBlock exif;
        if (s.exif) {
            // A copy is adjusted, so the session keeps its metadata as it was and can be saved
            // again after further edits.
            exif = *s.exif;
            PrepareMetadata(s, exif);
            what.exif = &exif;
        }
        what.iptc = s.iptc.get();
        if (!s.xmpPacket.empty()) {
            what.xmpPacket = &s.xmpPacket;
        }
        // The comment goes into the two JPEG formats only; PNG and TIFF files are written without
        // it.
        if (!s.comment.isEmpty() && (format == pipFmtJpeg || format == pipFmtJpegProgressive)) {
            what.comment = &s.comment;
        }
        bytes = WithMetadata(bytes, what);
    }
    return bytes;
}

} // namespace pip
