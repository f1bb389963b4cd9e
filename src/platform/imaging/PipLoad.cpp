/*
 * Fills a session with the pixels and metadata of a picture, from a file or from memory, at full
 * size or as a thumbnail. KindOf picks the decoder from the leading bytes and the file name, and
 * the decoders' results end in SetPixels, which turns the picture and records its original size.
 * Metadata is read before decoding because the turn comes from the EXIF orientation. Files are
 * decoded straight from their mapping, which must therefore stay alive meanwhile and is checked
 * again once the bytes have been used.
 */
#include "platform/imaging/PipLoad.h"

#include "platform/files/MappedFile.h"
#include "platform/imaging/PipGif.h"
#include "platform/imaging/PipImage.h"
#include "platform/imaging/PipJpeg.h"
#include "platform/imaging/PipLimits.h"
#include "platform/imaging/PipMetaCache.h"
#include "platform/imaging/PipShrink.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <libraw/libraw.h>

#include <cmath>
#include <mutex>
#include <zlib.h>

namespace pip {

namespace {

// Upper case and without a dot, to match what UpperSuffix returns. GenericReadableExtensions turns
// the entries into the form ".cr2".
const QSet<QString>& RawExtensions() {
    static const QSet<QString> set{"3FR", "ARW", "CR2", "CR3", "CRW", "DCR", "DCS", "DNG", "ERF",
                                   "IIQ", "KDC", "MEF", "MOS", "MRW", "NEF", "NRW", "ORF", "PEF",
                                   "RAF", "RAW", "RW2", "RWL", "SR2", "SRF", "SRW", "X3F"};
    return set;
}

// Takes the part after the last dot: "photo.cr2" gives "CR2". A name without a suffix, or the
// empty name LoadBytes uses, gives an empty string that matches no list.
QString UpperSuffix(const QString& fileName) {
    return QFileInfo(fileName).suffix().toUpper();
}

// The length is passed in because several signatures contain zero bytes, where a C string would
// end.
bool StartsWith(std::string_view b, const char* magic, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

// Guards gGenericExtensions, which AddGenericExtension may change while another thread lists the
// extensions.
std::mutex gExtMutex;
QSet<QString> gGenericExtensions;

// The turn a session applies on load: its EXIF orientation when auto-rotation is on.
Turn LoadTurn(const Session& s) {
    // Depends on s.exif, so the metadata has to be in the session before this is called.
    return s.autoRotate ? TurnOfOrientation(SessionOrientation(s)) : Turn::None;
}

// Takes the original size as stored in the file and records it as displayed: 4000 x 3000 with a
// Clockwise turn becomes 3000 x 4000. The image may be smaller than that size, as it is for
// thumbnails. A null image raises before anything in the session changes.
void SetPixels(Session& s, QImage image, int bitsPerPixel, int origW, int origH) {
    if (image.isNull()) {
        throw PipError(QStringLiteral("The picture could not be decoded"));
    }
    const Turn turn = LoadTurn(s);
    if (turn != Turn::None) {
        image = ApplyTurn(image, turn);
        if (SwapsSides(turn)) {
            std::swap(origW, origH);
        }
        s.orientationApplied = true;
    }
    s.state.image = Normalised(image);
    s.state.bitsPerPixel = bitsPerPixel;
    s.origWidth = origW;
    s.origHeight = origH;
    s.pageCount = std::max(1, s.pageCount);
}

QImage ReadWithQt(std::string_view bytes, const QByteArray& format, QSize scaled, int* depth, QSize* full) {
    // The array only refers to the caller's bytes, which is enough because the reader is gone when
    // this function returns. An empty format lets Qt recognise the type from the content.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // SetPixels applies the orientation; if Qt did so too, the picture would be turned twice.
    reader.setAutoTransform(false);
    CheckPixelLimit(reader.size().width(), reader.size().height());
    if (full) {
        *full = reader.size();
    }
    if (scaled.isValid() && reader.size().isValid()) {
        const QSize fit =
            FitInto(reader.size().width(), reader.size().height(), scaled.width(), scaled.height());
        // FitInto also enlarges, so the scaled size is set only when it is smaller. A 32 x 32 icon
        // asked for at 160 x 160 is decoded at 32 x 32.
        if (fit.width() < reader.size().width()) {
            reader.setScaledSize(fit);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw PipError(QStringLiteral("Unable to decode the picture: %1").arg(reader.errorString()));
    }
    if (depth) {
        *depth = DepthOf(image);
    }
    return image;
}

// Wraps one LibRaw run. Open comes first, then either Develop or work on the embedded preview.
// With a buffer, the bytes must outlive these steps, because LibRaw reads from them as it unpacks.
struct RawDecoder {
    LibRaw raw;
    // LibRaw only reads the buffer it is given.
    void Open(const QString& fileName, const std::string_view* bytes) {
        // When bytes are given the file itself is not opened, and fileName plays no part.
        const int rc = bytes ? raw.open_buffer(const_cast<char*>(bytes->data()), bytes->size())
                             : raw.open_file(QFile::encodeName(fileName).constData());
        Check(rc);
        // The size is known from the header, so the limit applies before unpack allocates the
        // sensor data.
        CheckPixelLimit(raw.imgdata.sizes.width, raw.imgdata.sizes.height);
    }
    void Check(int rc) const {
        if (rc != LIBRAW_SUCCESS) {
            throw PipError(QStringLiteral("Unable to decode the raw picture: %1")
                               .arg(QString::fromUtf8(libraw_strerror(rc))));
        }
    }
    QImage Develop(bool autoRotate, bool half) {
        // -1 lets LibRaw apply the camera's own turn, while 0 leaves the picture as stored.
        raw.imgdata.params.user_flip = autoRotate ? -1 : 0;
        raw.imgdata.params.use_camera_wb = 1;
        // The copy below accepts only three colours of 8 bits each, so this setting and that test
        // belong together.
        raw.imgdata.params.output_bps = 8;
        raw.imgdata.params.half_size = half ? 1 : 0;
        Check(raw.unpack());
        Check(raw.dcraw_process());
        int err = 0;
        libraw_processed_image_t* img = raw.dcraw_make_mem_image(&err);
        if (!img) {
            // When LibRaw returns no image but also no error code, a general error stands in, so
            // that Check raises and the null pointer is not used below.
            Check(err ? err : LIBRAW_UNSPECIFIED_ERROR);
        }
        QImage out;
        if (img->type == LIBRAW_IMAGE_BITMAP && img->bits == 8 && img->colors == 3) {
            // The first QImage merely wraps LibRaw's memory, and converting to RGB32 makes the
            // copy that outlives dcraw_clear_mem. The row length is given because LibRaw does not
            // pad rows: 5 pixels take 15 bytes, where Qt would assume 16.
            out = QImage(img->data, img->width, img->height, img->width * 3, QImage::Format_RGB888)
                      .convertToFormat(QImage::Format_RGB32);
        }
        LibRaw::dcraw_clear_mem(img);
        if (out.isNull()) {
            throw PipError(QStringLiteral("Unsupported raw picture layout"));
        }
        return out;
    }
    // The raw turn as an upright-making EXIF orientation.
    int Orientation() const {
        // LibRaw has its own codes: 3 is a half turn, 5 a quarter turn counter-clockwise and 6 a
        // quarter turn clockwise. Only 5 differs from the EXIF number, which is 8.
        switch (raw.imgdata.sizes.flip) {
        case 3:
            return 3;
        case 5:
            return 8;
        case 6:
            return 6;
        default:
            return 1;
        }
    }
};

// The bytes must outlive the image: libvips reads them as it decodes.
QImage LoadWithVips(std::string_view bytes, int* depth, int* pages) {
    // Opening reads the header and leaves the pixels for later, so the size can be refused before
    // decoding. FromVips does the reading, while bytes are still valid.
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    CheckPixelLimit(image.width(), image.height());
    if (pages) {
        *pages = image.get_typeof("n-pages") ? std::max(1, image.get_int("n-pages")) : 1;
    }
    return FromVips(image, depth);
}

void LoadRaw(Session& s, const QString& fileName, const std::string_view* bytes) {
    RawDecoder dec;
    dec.Open(fileName, bytes);
    // This is the full size as stored, so the session records it even when the picture is
    // developed at half size.
    const int w = dec.raw.imgdata.sizes.width;
    const int h = dec.raw.imgdata.sizes.height;
    QImage image = dec.Develop(s.autoRotate, s.rawHalfSize > 0);
    // LibRaw turned the picture itself; record it so the session does not turn it again.
    const bool turned = s.autoRotate && dec.Orientation() != 1;
    const bool keepAuto = s.autoRotate;
    // With auto-rotation off, SetPixels finds no turn to apply. The swap of the sides it would
    // have made is done in the arguments: a stored 6000 x 4000 picture that LibRaw turned
    // clockwise is recorded as 4000 x 6000.
    s.autoRotate = false;
    SetPixels(s, image, 24, turned && SwapsSides(TurnOfOrientation(dec.Orientation())) ? h : w,
              turned && SwapsSides(TurnOfOrientation(dec.Orientation())) ? w : h);
    s.autoRotate = keepAuto;
    s.orientationApplied = turned;
}

// keeper holds the bytes' storage; an animated GIF keeps it for its later frames.
void LoadDecoded(Session& s, SourceKind kind, std::string_view bytes, const QString& fileName,
                 const std::shared_ptr<const void>& keeper) {
    // Comes before any decoder sees the data, so an oversized or far too short JPEG or PNG stops
    // here.
    CheckDeclaredSize(bytes, fileName);
    s.format = FormatNumberOf(kind, bytes, fileName);
    s.pageCount = 1;
    switch (kind) {
    case SourceKind::Jpeg: {
        JpegHeader header;
        // CMYK pictures, and those whose header TurboJPEG cannot read, go to libvips, which
        // converts the colours to sRGB. The depth comes from the header, so a grey JPEG is still
        // reported as 8 bits.
        if (ReadJpegHeader(bytes, header) && !header.cmyk) {
            SetPixels(s, DecodeJpeg(bytes), header.bitsPerPixel, header.width, header.height);
            return;
        }
        int depth = 24;
        QImage image = LoadWithVips(bytes, &depth, nullptr);
        SetPixels(s, image, depth, image.width(), image.height());
        return;
    }
    case SourceKind::Raw:
        LoadRaw(s, fileName, &bytes);
        return;
    case SourceKind::Gif: {
        // Later frames are read long after this call. With a keeper the GIF refers to the mapped
        // bytes and holds the mapping; without one, as from LoadBytes, it takes its own copy.
        s.gif = keeper ? std::make_shared<AnimatedGif>(
                             QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), keeper)
                       : std::make_shared<AnimatedGif>(QByteArray(bytes.data(), qsizetype(bytes.size())));
        CheckPixelLimit(s.gif->reader->size().width(), s.gif->reader->size().height());
        // Qt gives 0 when it cannot tell the number of frames, and the session then counts one
        // page.
        s.pageCount = std::max(1, s.gif->reader->imageCount());
        QImage frame = s.gif->reader->read();
        if (frame.isNull()) {
            throw PipError(
                QStringLiteral("Unable to decode the GIF picture: %1").arg(s.gif->reader->errorString()));
        }
        s.gifDelay = s.gif->reader->nextImageDelay();
        SetPixels(s, frame, 8, frame.width(), frame.height());
        return;
    }
    case SourceKind::Qt: {
        int depth = 24;
        QSize full;
        QImage image = ReadWithQt(bytes, QByteArray(), QSize(), &depth, &full);
        SetPixels(s, image, depth, image.width(), image.height());
        return;
    }
    case SourceKind::Vips: {
        int depth = 24;
        int pages = 1;
        QImage image = LoadWithVips(bytes, &depth, &pages);
        s.pageCount = pages;
        SetPixels(s, image, depth, image.width(), image.height());
        return;
    }
    }
}

} // namespace

bool IsRawExtension(const QString& fileName) {
    return RawExtensions().contains(UpperSuffix(fileName));
}

// Content is tried before the name, so JPEG data in a file named .NEF is decoded as a JPEG. The
// raw suffix is tested before the fallback to libvips because many raw files begin like a TIFF and
// only the name tells them apart. The suffixes tested last belong to formats sent to Qt by name
// alone.
SourceKind KindOf(std::string_view b, const QString& fileName) {
    if (IsJpegData(b)) {
        return SourceKind::Jpeg;
    }
    if (StartsWith(b, "GIF8", 4)) {
        return SourceKind::Gif;
    }
    if (StartsWith(b, "BM", 2) || StartsWith(b, "\0\0\1\0", 4) || StartsWith(b, "\0\0\2\0", 4)) {
        return SourceKind::Qt;
    }
    if (IsRawExtension(fileName)) {
        return SourceKind::Raw;
    }
    const QString ext = UpperSuffix(fileName);
    if (ext == "XPM" || ext == "XBM" || ext == "PCX" || ext == "TGA" || ext == "WBMP") {
        return SourceKind::Qt;
    }
    return SourceKind::Vips;
}

// Expects the kind that KindOf gave for the same bytes and name. Raw pictures are numbered by
// suffix and most others by signature; what is not recognised becomes pipFmtOther, as with a raw
// "MEF".
int FormatNumberOf(SourceKind kind, std::string_view b, const QString& fileName) {
    const QString ext = UpperSuffix(fileName);
    switch (kind) {
    case SourceKind::Jpeg: {
        JpegHeader h;
        // A header that cannot be read counts as an ordinary JPEG, since libvips may still decode
        // the picture.
        return ReadJpegHeader(b, h) && h.progressive ? pipFmtJpegProgressive : pipFmtJpeg;
    }
    case SourceKind::Gif:
        return pipFmtGif;
    case SourceKind::Raw: {
        static const QHash<QString, int> raws{{"NEF", pipFmtNef}, {"NRW", pipFmtNef}, {"CRW", pipFmtCrw},
                                              {"CR2", pipFmtCrw}, {"MRW", pipFmtMrw}, {"ORF", pipFmtOrf},
                                              {"RAF", pipFmtRaf}, {"X3F", pipFmtX3f}, {"PEF", pipFmtPef},
                                              {"ARW", pipFmtSrf}, {"SRF", pipFmtSrf}, {"SR2", pipFmtSrf},
                                              {"RAW", pipFmtRw2}, {"RW2", pipFmtRw2}, {"DNG", pipFmtDng},
                                              {"ERF", pipFmtErf}, {"DCR", 48},        {"KDC", 48}};
        return raws.value(ext, pipFmtOther);
    }
    case SourceKind::Qt:
        if (StartsWith(b, "BM", 2)) {
            return pipFmtBitmap;
        }
        if (StartsWith(b, "\0\0\1\0", 4)) {
            return pipFmtIco;
        }
        if (ext == "XPM") {
            return pipFmtXpm;
        }
        if (ext == "XBM") {
            return pipFmtXbm;
        }
        if (ext == "TGA") {
            return pipFmtTga;
        }
        if (ext == "PCX") {
            return pipFmtPcx;
        }
        return pipFmtOther;
    case SourceKind::Vips:
        if (StartsWith(b, "\x89PNG", 4)) {
            // Byte 28 of the header chunk is the interlace method.
            return b.size() > 28 && b[28] == 1 ? pipFmtPngInterlaced : pipFmtPng;
        }
        if (StartsWith(b, "II*\0", 4) || StartsWith(b, "MM\0*", 4)) {
            return pipFmtTiff;
        }
        if (StartsWith(b, "8BPS", 4)) {
            return pipFmtPsd;
        }
        if (StartsWith(b, "P", 1) && b.size() > 1 && b[1] >= '1' && b[1] <= '6') {
            return pipFmtPpm;
        }
        // JPEG 2000 comes either in its box container or as a bare codestream, and each begins
        // differently.
        if (StartsWith(b, "\0\0\0\x0CjP  ", 8) || StartsWith(b, "\xFF\x4F\xFF\x51", 4)) {
            return pipFmtJp2;
        }
        return pipFmtOther;
    }
    return pipFmtOther;
}

// Falls back to 1, upright, when there is no EXIF block, no orientation tag, an empty value or a
// number outside 1 to 8. Callers can therefore use the result without testing it.
int SessionOrientation(const Session& s) {
    if (!s.exif) {
        return 1;
    }
    auto it = s.exif->data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == s.exif->data.end() || it->count() == 0) {
        return 1;
    }
    const long v = it->toLong();
    return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
}

namespace {

// An absent EXIF or IPTC block stays a null pointer instead of an empty block; RawThumbnail relies
// on this to see whether an orientation has to be supplied.
void ApplyMetadata(Session& s, const FileMetadata& m) {
    s.exif.reset();
    s.iptc.reset();
    if (!m.exif.empty()) {
        s.exif = std::make_shared<ExifBlock>();
        s.exif->data = m.exif;
        s.exif->bigEndian = m.bigEndian;
    }
    if (!m.iptc.empty()) {
        s.iptc = std::make_shared<IptcBlock>();
        for (const auto& d : m.iptc) {
            // By-lines and keywords may occur many times in one picture, so they are gathered in
            // lists in file order. They are left out of data, and code that reads only data will
            // not see them.
            if (d.record() == Exiv2::IptcDataSets::application2 && d.tag() == Exiv2::IptcDataSets::Byline) {
                s.iptc->byLines.push_back(d.toString());
            } else if (d.record() == Exiv2::IptcDataSets::application2 &&
                       d.tag() == Exiv2::IptcDataSets::Keywords) {
                s.iptc->keywords.push_back(d.toString());
            } else {
                s.iptc->data.add(d);
            }
        }
    }
    s.xmpPacket = m.xmp;
    s.comment = QString::fromStdString(m.comment);
}

// Turns a mapping failure into PipError, the error type the rest of the loading raises. The
// mapping is shared because an animated GIF may hold it after LoadFile returns.
std::shared_ptr<const TMappedFile> MapPicture(const QString& fileName) {
    try {
        return std::make_shared<const TMappedFile>(fileName);
    } catch (const EMappedFileError& e) {
        throw PipError(QString::fromUtf8(e.what()));
    }
}

void CheckIntact(const TMappedFile& file) {
    try {
        file.CheckIntact();
    } catch (const EMappedFileError& e) {
        throw PipError(QString::fromUtf8(e.what()));
    }
}

// The file's metadata into the session, parsed once for this and the questions that follow.
void ReadFileMetadataInto(Session& s, const TMappedFile& file, const QString& fileName) {
    // Cleared before parsing, so a picture whose metadata cannot be read does not keep that of the
    // picture before it.
    s.exif.reset();
    s.iptc.reset();
    s.xmpPacket.clear();
    s.comment.clear();
    try {
        auto parsed = ParseMetadata(file.View());
        // The session takes its copy before parsed is moved away; after the move the pointer is
        // empty.
        ApplyMetadata(s, *parsed);
        RememberMetadata(fileName, file.Identity(), std::move(parsed));
    } catch (const Exiv2::AnyError&) {
        // A file type Exiv2 does not know, or damaged metadata: the picture loads without it.
    }
}

} // namespace

// The counterpart of ReadFileMetadataInto for bytes without a file: nothing is remembered, since
// there is no name or file identity to store it under.
void ReadMetadata(Session& s, std::string_view bytes) {
    s.exif.reset();
    s.iptc.reset();
    s.xmpPacket.clear();
    s.comment.clear();
    try {
        ApplyMetadata(s, *ParseMetadata(bytes));
    } catch (const Exiv2::AnyError&) {
        // A file type Exiv2 does not know, or damaged metadata: the picture loads without it.
    }
}

// Empty input raises before the session is touched. Without a file name only content can decide
// the kind, so raw pictures and the formats known by suffix go to libvips.
void LoadBytes(Session& s, std::string_view bytes) {
    if (bytes.empty()) {
        throw PipError(QStringLiteral("No data to load"));
    }
    // Saved across ResetImage so that the caller's setting governs this load.
    const bool autoRotate = s.autoRotate;
    s.ResetImage();
    s.autoRotate = autoRotate;
    ReadMetadata(s, bytes);
    LoadDecoded(s, KindOf(bytes, QString()), bytes, QString(), nullptr);
}

// Mapping comes first, so a file that cannot be opened leaves the session's present picture alone.
// The name is recorded last, after decoding and the check of the mapping have both succeeded.
void LoadFile(Session& s, const QString& fileName) {
    const auto file = MapPicture(fileName);
    const std::string_view bytes = file->View();
    s.ResetImage();
    ReadFileMetadataInto(s, *file, fileName);
    LoadDecoded(s, KindOf(bytes, fileName), bytes, fileName, file);
    CheckIntact(*file);
    s.fileName = fileName;
}

namespace {

// A thumbnail through libvips' own thumbnail operation: shrink-on-load where the format has it.
QImage VipsThumbnail(std::string_view bytes, int boxW, int boxH, int* depth, int* origW, int* origH) {
    // Opened just for its size, which gives the original dimensions and lets the limit apply
    // before the thumbnail is computed.
    vips::VImage header = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    *origW = header.width();
    *origH = header.height();
    CheckPixelLimit(*origW, *origH);
    // The blob refers to the caller's bytes; it copies nothing and frees nothing.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    try {
        // VIPS_SIZE_DOWN keeps small pictures at their own size, and no_rotate leaves the turning
        // to SetPixels.
        vips::VImage thumb = vips::VImage::thumbnail_buffer(
            blob, boxW,
            vips::VImage::option()->set("height", boxH)->set("size", VIPS_SIZE_DOWN)->set("no_rotate", true));
        // The pixels are computed here, so the blob is released only afterwards. The catch block
        // releases it when either step fails.
        QImage image = FromVips(thumb, depth);
        vips_area_unref(VIPS_AREA(blob));
        return image;
    } catch (...) {
        vips_area_unref(VIPS_AREA(blob));
        throw;
    }
}

// A raw file's thumbnail: the camera's embedded preview when it is big enough, else a
// half-size development.
QImage RawThumbnail(Session& s, const QString& fileName, std::string_view bytes, int boxW, int boxH,
                    int* origW, int* origH) {
    RawDecoder dec;
    dec.Open(fileName, &bytes);
    *origW = dec.raw.imgdata.sizes.width;
    *origH = dec.raw.imgdata.sizes.height;
    QImage image;
    if (dec.raw.unpack_thumb() == LIBRAW_SUCCESS &&
        dec.raw.imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG) {
        // The view points into memory owned by dec, so the preview is decoded while dec is alive.
        // Both sides must reach the box: for 160 x 160 a 160 x 120 preview is passed over and the
        // raw data is developed.
        const std::string_view preview(dec.raw.imgdata.thumbnail.thumb, dec.raw.imgdata.thumbnail.tlength);
        JpegHeader ph;
        if (ReadJpegHeader(preview, ph) && ph.width >= boxW && ph.height >= boxH) {
            image = DecodeJpeg(preview, boxW, boxH, true);
        }
    }
    if (image.isNull()) {
        RawDecoder full;
        full.Open(fileName, &bytes);
        // Developed unturned and at half size. The turn is left to SetPixels, as it is for the
        // preview.
        image = full.Develop(false, true);
    }
    // Without EXIF from Exiv2, LibRaw's orientation is stored instead, and SetPixels then finds it
    // through LoadTurn.
    if (!s.exif) {
        s.exif = std::make_shared<ExifBlock>();
        s.exif->data["Exif.Image.Orientation"] = static_cast<uint16_t>(dec.Orientation());
    }
    return image;
}

// The camera's small EXIF preview of a JPEG, decoded, when it can stand for the picture in this
// box: it is at least as large as the thumbnail the picture itself would give, and has the
// picture's proportions (a letterboxed or cropped preview has not). Null otherwise, and the
// picture is decoded instead.
QImage ExifPreviewThumbnail(const Session& s, int origW, int origH, int boxW, int boxH) {
    if (!s.exif || origW <= 0 || origH <= 0) {
        return {};
    }
    try {
        const Exiv2::ExifThumbC thumb(s.exif->data);
        if (std::string(thumb.mimeType()) != "image/jpeg") {
            return {};
        }
        // buf owns the preview's bytes and has to stay in scope until DecodeJpeg has finished with
        // the view made from it.
        const Exiv2::DataBuf buf = thumb.copy();
        if (buf.size_ <= 0) {
            return {};
        }
        const std::string_view preview(reinterpret_cast<const char*>(buf.pData_),
                                       static_cast<size_t>(buf.size_));
        JpegHeader ph;
        if (!ReadJpegHeader(preview, ph) || ph.cmyk) {
            return {};
        }
        const QSize fit = FitInto(origW, origH, boxW, boxH);
        // Compares proportions by cross-multiplying, with 1 percent of tolerance. A 160 x 120
        // preview matches 4000 x 3000, as both products are 480,000. Against 6000 x 4000 they are
        // 640,000 and 720,000, so it is refused. Doubles keep the products clear of integer
        // overflow.
        const double across = double(ph.width) * origH;
        const double down = double(ph.height) * origW;
        if (ph.width < fit.width() || ph.height < fit.height() ||
            std::abs(across - down) > 0.01 * std::max(across, down)) {
            return {};
        }
        return DecodeJpeg(preview, boxW, boxH, true);
    } catch (const std::exception&) {
        // A damaged preview is no loss: the picture itself is decoded instead.
        return {};
    }
}

} // namespace

// Decodes no more than the box needs, then scales the rest of the way. The box is a limit and not
// an exact size: proportions are kept, and a picture smaller than the box is not enlarged. Invalid
// sizes raise before the session is reset.
void LoadThumbnailFile(Session& s, const QString& fileName, int width, int height, int filter) {
    if (width <= 0 || height <= 0) {
        throw PipError(QStringLiteral("Invalid thumbnail size %1 x %2").arg(width).arg(height));
    }
    const auto file = MapPicture(fileName);
    const std::string_view bytes = file->View();
    s.ResetImage();
    const SourceKind kind = KindOf(bytes, fileName);
    CheckDeclaredSize(bytes, fileName);
    ReadFileMetadataInto(s, *file, fileName);
    s.format = FormatNumberOf(kind, bytes, fileName);
    s.pageCount = 1;
    s.fileName = fileName;
    const Turn turn = LoadTurn(s);
    // The box is given in display orientation; the decoder sees the stored one.
    const int boxW = SwapsSides(turn) ? height : width;
    // For a Clockwise picture a 200 x 100 box becomes 100 x 200 here, and the turn in SetPixels
    // brings the result back within 200 x 100.
    const int boxH = SwapsSides(turn) ? width : height;

    QImage image;
    int depth = 24;
    int origW = 0, origH = 0;
    JpegHeader header;
    if (kind == SourceKind::Jpeg && ReadJpegHeader(bytes, header) && !header.cmyk) {
        // The embedded preview is tried first because decoding it costs far less than decoding the
        // picture, even with DCT scaling.
        image = ExifPreviewThumbnail(s, header.width, header.height, boxW, boxH);
        if (image.isNull()) {
            image = DecodeJpeg(bytes, boxW, boxH, true);
        }
        // Depth and size come from the picture's own header, also when the preview supplied the
        // pixels.
        depth = header.bitsPerPixel;
        origW = header.width;
        origH = header.height;
    } else if (kind == SourceKind::Jpeg || kind == SourceKind::Vips) {
        image = VipsThumbnail(bytes, boxW, boxH, &depth, &origW, &origH);
    } else if (kind == SourceKind::Raw) {
        image = RawThumbnail(s, fileName, bytes, boxW, boxH, &origW, &origH);
    } else {
        QSize full;
        image = ReadWithQt(bytes, QByteArray(), QSize(boxW, boxH), &depth, &full);
        origW = full.width();
        origH = full.height();
    }
    // Computed while the file is still mapped, over the first fileCrcLength bytes or the whole
    // file if it is shorter. A length of 0 or less asks for no checksum.
    if (s.fileCrcLength > 0) {
        const size_t length = size_t(std::min<int64_t>(int64_t(bytes.size()), s.fileCrcLength));
        s.fileCrc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), length));
    }
    CheckIntact(*file);
    // Set only after CheckIntact has passed, so a checksum over a mapping that failed the check is
    // not marked valid.
    s.fileCrcValid = s.fileCrcLength > 0;
    // Decoders stop at the nearest size they offer, so a JPEG may arrive as 500 x 375 and is
    // brought to 160 x 120 here. A 100 x 50 picture would fit at 160 x 80, which is no reduction,
    // so it is left alone.
    const QSize fit = FitInto(image.width(), image.height(), boxW, boxH);
    if (fit.width() < image.width() || fit.height() < image.height()) {
        image = CanShrink(filter) ? ShrinkImage(image, std::min(fit.width(), image.width()),
                                                std::min(fit.height(), image.height()), filter)
                                  : Resampled(Normalised(image), fit.width(), fit.height(), filter);
    }
    // The original size is passed in stored orientation; SetPixels swaps it together with the
    // pixels.
    SetPixels(s, image, depth, origW, origH);
}

// Returns false when the session has no GIF or the frame cannot be read, and the picture shown so
// far then stays in place.
bool LoadNextGifFrame(Session& s) {
    if (!s.gif) {
        return false;
    }
    // After the last frame the reader is made anew at the start of the data, so repeated calls
    // loop through the animation.
    if (!s.gif->reader->canRead()) {
        s.gif->Restart();
    }
    QImage frame = s.gif->reader->read();
    if (frame.isNull()) {
        return false;
    }
    // Asked after read, because the delay belongs to the frame just read.
    s.gifDelay = s.gif->reader->nextImageDelay();
    s.state.image = Normalised(frame);
    return true;
}

// Accepts the extension with or without a dot, as GenericReadableExtensions adds a missing one.
// Since case and surrounding spaces are normalised, " TIF" and "tif" make one entry.
void AddGenericExtension(const QString& extension) {
    std::lock_guard lock(gExtMutex);
    gGenericExtensions.insert(extension.trimmed().toLower());
}

// Joins the suffixes of libvips, the raw formats and the added extensions in that order, in lower
// case with a leading dot and without duplicates.
QStringList GenericReadableExtensions() {
    QStringList list;
    gchar** suffixes = vips_foreign_get_suffixes();
    for (gchar** p = suffixes; p && *p; ++p) {
        const QString ext = QString::fromUtf8(*p).toLower();
        if (!list.contains(ext)) {
            list << ext;
        }
        // libvips hands over both the array and its strings, so each string is freed here and the
        // array after the loop.
        g_free(*p);
    }
    g_free(suffixes);
    for (const QString& raw : RawExtensions()) {
        const QString ext = "." + raw.toLower();
        if (!list.contains(ext)) {
            list << ext;
        }
    }
    // The lock is taken only for the shared set; the parts before it use no data that changes.
    std::lock_guard lock(gExtMutex);
    for (const QString& ext : gGenericExtensions) {
        const QString dotted = ext.startsWith('.') ? ext : "." + ext;
        if (!list.contains(dotted)) {
            list << dotted;
        }
    }
    return list;
}

} // namespace pip
