#include "platform/imaging/PipLoad.h"

#include "platform/imaging/PipGif.h"
#include "platform/imaging/PipImage.h"
#include "platform/imaging/PipJpeg.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <libraw/libraw.h>

#include <mutex>

namespace pip {

namespace {

const QSet<QString>& RawExtensions() {
    static const QSet<QString> set{"3FR", "ARW", "CR2", "CR3", "CRW", "DCR", "DCS", "DNG", "ERF",
                                   "IIQ", "KDC", "MEF", "MOS", "MRW", "NEF", "NRW", "ORF", "PEF",
                                   "RAF", "RAW", "RW2", "RWL", "SR2", "SRF", "SRW", "X3F"};
    return set;
}

QString UpperSuffix(const QString& fileName) {
    return QFileInfo(fileName).suffix().toUpper();
}

bool StartsWith(const std::string& b, const char* magic, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

std::mutex gExtMutex;
QSet<QString> gGenericExtensions;

// The turn a session applies on load: its EXIF orientation when auto-rotation is on.
Turn LoadTurn(const Session& s) {
    return s.autoRotate ? TurnOfOrientation(SessionOrientation(s)) : Turn::None;
}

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

QImage ReadWithQt(const std::string& bytes, const QByteArray& format, QSize scaled, int* depth, QSize* full) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    if (full) {
        *full = reader.size();
    }
    if (scaled.isValid() && reader.size().isValid()) {
        const QSize fit =
            FitInto(reader.size().width(), reader.size().height(), scaled.width(), scaled.height());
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

struct RawDecoder {
    LibRaw raw;
    void Open(const QString& fileName, const std::string* bytes) {
        const int rc = bytes ? raw.open_buffer(const_cast<char*>(bytes->data()), bytes->size())
                             : raw.open_file(QFile::encodeName(fileName).constData());
        Check(rc);
    }
    void Check(int rc) const {
        if (rc != LIBRAW_SUCCESS) {
            throw PipError(QStringLiteral("Unable to decode the raw picture: %1")
                               .arg(QString::fromUtf8(libraw_strerror(rc))));
        }
    }
    QImage Develop(bool autoRotate, bool half) {
        raw.imgdata.params.user_flip = autoRotate ? -1 : 0;
        raw.imgdata.params.use_camera_wb = 1;
        raw.imgdata.params.output_bps = 8;
        raw.imgdata.params.half_size = half ? 1 : 0;
        Check(raw.unpack());
        Check(raw.dcraw_process());
        int err = 0;
        libraw_processed_image_t* img = raw.dcraw_make_mem_image(&err);
        if (!img) {
            Check(err ? err : LIBRAW_UNSPECIFIED_ERROR);
        }
        QImage out;
        if (img->type == LIBRAW_IMAGE_BITMAP && img->bits == 8 && img->colors == 3) {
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

QImage LoadWithVips(const std::string& bytes, const QString& fileName, int* depth, int* pages) {
    vips::VImage image =
        bytes.empty()
            ? vips::VImage::new_from_file(QFile::encodeName(fileName).constData(),
                                          vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL))
            : vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    if (pages) {
        *pages = image.get_typeof("n-pages") ? std::max(1, image.get_int("n-pages")) : 1;
    }
    return FromVips(image, depth);
}

void LoadRaw(Session& s, const QString& fileName, const std::string* bytes) {
    RawDecoder dec;
    dec.Open(fileName, bytes);
    const int w = dec.raw.imgdata.sizes.width;
    const int h = dec.raw.imgdata.sizes.height;
    QImage image = dec.Develop(s.autoRotate, s.rawHalfSize > 0);
    // LibRaw turned the picture itself; record it so the session does not turn it again.
    const bool turned = s.autoRotate && dec.Orientation() != 1;
    const bool keepAuto = s.autoRotate;
    s.autoRotate = false;
    SetPixels(s, image, 24, turned && SwapsSides(TurnOfOrientation(dec.Orientation())) ? h : w,
              turned && SwapsSides(TurnOfOrientation(dec.Orientation())) ? w : h);
    s.autoRotate = keepAuto;
    s.orientationApplied = turned;
}

void LoadDecoded(Session& s, SourceKind kind, const std::string& bytes, const QString& fileName) {
    s.format = FormatNumberOf(kind, bytes, fileName);
    s.pageCount = 1;
    switch (kind) {
    case SourceKind::Jpeg: {
        JpegHeader header;
        if (ReadJpegHeader(bytes, header) && !header.cmyk) {
            SetPixels(s, DecodeJpeg(bytes), header.bitsPerPixel, header.width, header.height);
            return;
        }
        int depth = 24;
        QImage image = LoadWithVips(bytes, fileName, &depth, nullptr);
        SetPixels(s, image, depth, image.width(), image.height());
        return;
    }
    case SourceKind::Raw:
        LoadRaw(s, fileName, &bytes);
        return;
    case SourceKind::Gif: {
        s.gif = std::make_shared<AnimatedGif>(QByteArray::fromStdString(bytes));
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
        QImage image = LoadWithVips(bytes, fileName, &depth, &pages);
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

SourceKind KindOf(const std::string& b, const QString& fileName) {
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

int FormatNumberOf(SourceKind kind, const std::string& b, const QString& fileName) {
    const QString ext = UpperSuffix(fileName);
    switch (kind) {
    case SourceKind::Jpeg: {
        JpegHeader h;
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
        if (StartsWith(b, "\0\0\0\x0CjP  ", 8) || StartsWith(b, "\xFF\x4F\xFF\x51", 4)) {
            return pipFmtJp2;
        }
        return pipFmtOther;
    }
    return pipFmtOther;
}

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

void ReadMetadata(Session& s, const std::string& bytes) {
    s.exif.reset();
    s.iptc.reset();
    s.xmpPacket.clear();
    s.comment.clear();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                               static_cast<long>(bytes.size()));
        image->readMetadata();
        if (!image->exifData().empty()) {
            s.exif = std::make_shared<ExifBlock>();
            s.exif->data = image->exifData();
            s.exif->bigEndian = image->byteOrder() == Exiv2::bigEndian;
        }
        if (!image->iptcData().empty()) {
            s.iptc = std::make_shared<IptcBlock>();
            for (const auto& d : image->iptcData()) {
                if (d.record() == Exiv2::IptcDataSets::application2 &&
                    d.tag() == Exiv2::IptcDataSets::Byline) {
                    s.iptc->byLines.push_back(d.toString());
                } else if (d.record() == Exiv2::IptcDataSets::application2 &&
                           d.tag() == Exiv2::IptcDataSets::Keywords) {
                    s.iptc->keywords.push_back(d.toString());
                } else {
                    s.iptc->data.add(d);
                }
            }
        }
        s.xmpPacket = image->xmpPacket();
        s.comment = QString::fromStdString(image->comment());
    } catch (const Exiv2::AnyError&) {
        // A file type Exiv2 does not know, or damaged metadata: the picture loads without it.
    }
}

void LoadBytes(Session& s, const std::string& bytes) {
    if (bytes.empty()) {
        throw PipError(QStringLiteral("No data to load"));
    }
    const bool autoRotate = s.autoRotate;
    s.ResetImage();
    s.autoRotate = autoRotate;
    ReadMetadata(s, bytes);
    LoadDecoded(s, KindOf(bytes, QString()), bytes, QString());
}

void LoadFile(Session& s, const QString& fileName) {
    const std::string bytes = ReadWholeFile(fileName);
    if (bytes.empty()) {
        throw PipError(QStringLiteral("The file is empty: %1").arg(fileName));
    }
    s.ResetImage();
    ReadMetadata(s, bytes);
    LoadDecoded(s, KindOf(bytes, fileName), bytes, fileName);
    s.fileName = fileName;
}

void LoadThumbnailFile(Session& s, const QString& fileName, int width, int height, int filter) {
    if (width <= 0 || height <= 0) {
        throw PipError(QStringLiteral("Invalid thumbnail size %1 x %2").arg(width).arg(height));
    }
    const std::string bytes = ReadWholeFile(fileName);
    if (bytes.empty()) {
        throw PipError(QStringLiteral("The file is empty: %1").arg(fileName));
    }
    s.ResetImage();
    ReadMetadata(s, bytes);
    const SourceKind kind = KindOf(bytes, fileName);
    s.format = FormatNumberOf(kind, bytes, fileName);
    s.pageCount = 1;
    s.fileName = fileName;
    const Turn turn = LoadTurn(s);
    // The box is given in display orientation; the decoder sees the stored one.
    const int boxW = SwapsSides(turn) ? height : width;
    const int boxH = SwapsSides(turn) ? width : height;

    QImage image;
    int depth = 24;
    int origW = 0, origH = 0;
    switch (kind) {
    case SourceKind::Jpeg: {
        JpegHeader header;
        if (ReadJpegHeader(bytes, header) && !header.cmyk) {
            image = DecodeJpeg(bytes, boxW, boxH, true);
            depth = header.bitsPerPixel;
            origW = header.width;
            origH = header.height;
            break;
        }
        [[fallthrough]];
    }
    case SourceKind::Vips: {
        vips::VImage v = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
        origW = v.width();
        origH = v.height();
        VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
        try {
            vips::VImage thumb = vips::VImage::thumbnail_buffer(blob, boxW,
                                                                vips::VImage::option()
                                                                    ->set("height", boxH)
                                                                    ->set("size", VIPS_SIZE_DOWN)
                                                                    ->set("no_rotate", true));
            image = FromVips(thumb, &depth);
        } catch (...) {
            vips_area_unref(VIPS_AREA(blob));
            throw;
        }
        vips_area_unref(VIPS_AREA(blob));
        break;
    }
    case SourceKind::Raw: {
        RawDecoder dec;
        dec.Open(fileName, &bytes);
        origW = dec.raw.imgdata.sizes.width;
        origH = dec.raw.imgdata.sizes.height;
        // The camera's embedded preview is enough for a thumbnail when it is big enough.
        if (dec.raw.unpack_thumb() == LIBRAW_SUCCESS &&
            dec.raw.imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG) {
            const std::string preview(dec.raw.imgdata.thumbnail.thumb, dec.raw.imgdata.thumbnail.tlength);
            JpegHeader ph;
            if (ReadJpegHeader(preview, ph) && ph.width >= boxW && ph.height >= boxH) {
                image = DecodeJpeg(preview, boxW, boxH, true);
            }
        }
        if (image.isNull()) {
            RawDecoder full;
            full.Open(fileName, &bytes);
            image = full.Develop(false, true);
        }
        if (!s.exif) {
            s.exif = std::make_shared<ExifBlock>();
            s.exif->data["Exif.Image.Orientation"] = static_cast<uint16_t>(dec.Orientation());
        }
        break;
    }
    case SourceKind::Gif:
    case SourceKind::Qt: {
        QSize full;
        image = ReadWithQt(bytes, QByteArray(), QSize(boxW, boxH), &depth, &full);
        origW = full.width();
        origH = full.height();
        break;
    }
    }
    const QSize fit = FitInto(image.width(), image.height(), boxW, boxH);
    if (fit.width() < image.width() || fit.height() < image.height()) {
        image = Resampled(Normalised(image), fit.width(), fit.height(), filter);
    }
    SetPixels(s, image, depth, origW, origH);
}

bool LoadNextGifFrame(Session& s) {
    if (!s.gif) {
        return false;
    }
    if (!s.gif->reader->canRead()) {
        s.gif->Restart();
    }
    QImage frame = s.gif->reader->read();
    if (frame.isNull()) {
        return false;
    }
    s.gifDelay = s.gif->reader->nextImageDelay();
    s.state.image = Normalised(frame);
    return true;
}

void AddGenericExtension(const QString& extension) {
    std::lock_guard lock(gExtMutex);
    gGenericExtensions.insert(extension.trimmed().toLower());
}

QStringList GenericReadableExtensions() {
    QStringList list;
    gchar** suffixes = vips_foreign_get_suffixes();
    for (gchar** p = suffixes; p && *p; ++p) {
        const QString ext = QString::fromUtf8(*p).toLower();
        if (!list.contains(ext)) {
            list << ext;
        }
        g_free(*p);
    }
    g_free(suffixes);
    for (const QString& raw : RawExtensions()) {
        const QString ext = "." + raw.toLower();
        if (!list.contains(ext)) {
            list << ext;
        }
    }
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
