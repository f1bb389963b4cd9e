/*
 * Answers questions about picture files and rewrites them, working from a memory mapping of the
 * file. Readers go from the mapped bytes to a FileInfo, or through a metadata cache to a shared
 * FileMetadata whose EXIF and IPTC are copied into blocks registered under integer handles.
 * MergeIntoFile later looks such handles up again and writes their blocks into a picture;
 * RotateFile picks a JPEG path or a path for BMP, PNG and TIFF. Both writers recheck the mapped
 * source just before ReplaceFileContents, so a source that changed in between never reaches the
 * destination. The cache and the two handle tables are the state shared between calls.
 */
#include "platform/imaging/PipFiles.h"

#include "platform/files/MappedFile.h"
#include "platform/imaging/PipImage.h"
#include "platform/imaging/PipJpeg.h"
#include "platform/imaging/PipLoad.h"
#include "platform/imaging/PipMetaCache.h"
#include "platform/imaging/PipMetaWrite.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <libraw/libraw.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

namespace pip {

namespace {

// A file's metadata, and whether it is a picture file at all.
struct ReadMetadataResult {
    bool readable = false;
    // Starts as an empty object rather than null, so callers may dereference it even when readable
    // stays false.
    std::shared_ptr<const FileMetadata> metadata = std::make_shared<FileMetadata>();
};

// Turns a mapping failure into PipError, the type this code throws for its own failures.
TMappedFile MapFile(const QString& fileName) {
    try {
        return TMappedFile(fileName);
    } catch (const EMappedFileError& e) {
        throw PipError(QString::fromUtf8(e.what()));
    }
}

// From mapped, the file already mapped by the caller, when given.
ReadMetadataResult ReadFileMetadata(const QString& fileName, const TMappedFile* mapped = nullptr) {
    // A mapping handed in already proves that the file could be opened, so only the unmapped case
    // is tested here.
    if (!mapped && !QFileInfo(fileName).isFile()) {
        throw PipError(QStringLiteral("File not found: %1").arg(fileName));
    }
    ReadMetadataResult m;
    // A cache hit skips both mapping and parsing. Only successfully parsed files are remembered
    // below, so a hit also means readable.
    if (auto known = RecallMetadata(fileName)) {
        m.metadata = std::move(known);
        m.readable = true;
        return m;
    }
    try {
        // Declared outside the conditional because file refers into it: the private mapping must
        // live until parsing, the check and the caching are done.
        std::optional<TMappedFile> own;
        const TMappedFile& file = mapped ? *mapped : own.emplace(fileName);
        m.metadata = ParseMetadata(file.View());
        // Must come before RememberMetadata. Otherwise metadata parsed from a file that changed
        // midway would be cached and handed to later callers.
        file.CheckIntact();
        RememberMetadata(fileName, file.Identity(), m.metadata);
        m.readable = true;
    } catch (const Exiv2::AnyError&) {
        // A picture type without metadata support still has a size and a format.
        m.readable = QImageReader(fileName).canRead() || IsRawExtension(fileName);
        // Last resort after Qt and the raw extension test: libvips only has to open the file, and
        // the image is dropped at once.
        if (!m.readable) {
            try {
                vips::VImage::new_from_file(QFile::encodeName(fileName).constData());
                m.readable = true;
            } catch (const vips::VError&) {
                // Not a picture: readable stays false and the caller says so.
            }
        }
    } catch (const EMappedFileError& e) {
        throw PipError(QString::fromUtf8(e.what()));
    }
    return m;
}

// Copies the EXIF and its byte order into a new block, so the shared cached metadata is not
// touched by work on the handle. Each call registers another block; 0 stands for no EXIF.
PipInt ExifHandleOf(const FileMetadata& m) {
    if (m.exif.empty()) {
        return 0;
    }
    auto b = std::make_shared<ExifBlock>();
    b->data = m.exif;
    b->bigEndian = m.bigEndian;
    return ExifBlocks().Add(b);
}

// Splits the IPTC into three parts: by-lines and keywords of the application record become string
// lists, and the other datasets stay in data. Two keywords, one by-line and a city give lists of 2
// and 1 and a data of one entry. Returns 0 when there is no IPTC.
PipInt IptcHandleOf(const FileMetadata& m) {
    if (m.iptc.empty()) {
        return 0;
    }
    auto b = std::make_shared<IptcBlock>();
    for (const auto& d : m.iptc) {
        if (d.record() == Exiv2::IptcDataSets::application2 && d.tag() == Exiv2::IptcDataSets::Byline) {
            b->byLines.push_back(d.toString());
        } else if (d.record() == Exiv2::IptcDataSets::application2 &&
                   d.tag() == Exiv2::IptcDataSets::Keywords) {
            b->keywords.push_back(d.toString());
        } else {
            b->data.add(d);
        }
    }
    return IptcBlocks().Add(b);
}

// A picture rewritten from a file that changed while it was read would lose the file's bytes.
void CheckWhole(const TMappedFile& file) {
    try {
        file.CheckIntact();
    } catch (const EMappedFileError& e) {
        throw PipError(QString::fromUtf8(e.what()));
    }
}

// Yields only the five turns a caller can ask for by code. Transpose, Transverse and None can
// arise only when RotateFile composes a turn with the file's orientation.
Turn TurnOfCode(int rotation) {
    switch (rotation) {
    case pipRotateClockwise:
        return Turn::Clockwise;
    case pipRotateCounterClockwise:
        return Turn::CounterClockwise;
    case pipRotateHalfTurn:
        return Turn::Half;
    case pipFlipHorizontal:
        return Turn::FlipH;
    case pipFlipVertical:
        return Turn::FlipV;
    default:
        break;
    }
    throw PipError(QStringLiteral("Unknown rotation code: %1").arg(rotation));
}

// The result always lies in 1 to 8: a missing tag, an empty value or a stored number such as 0 or
// 9 comes back as 1.
int OrientationOf(std::string_view bytes) {
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                               static_cast<long>(bytes.size()));
        image->readMetadata();
        auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        // The count test comes first because a tag can be present without holding a value to
        // convert.
        if (it != image->exifData().end() && it->count() > 0) {
            const long v = it->toLong();
            return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
        }
    } catch (const Exiv2::AnyError&) {
        // Bytes without readable metadata state no orientation: they count as upright.
    }
    return 1;
}

// Turns the small EXIF preview with the picture, so it does not show the old orientation.
std::string WithTurnedPreview(const std::string& bytes, Turn turn) {
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                               static_cast<long>(bytes.size()));
        image->readMetadata();
        // A working copy: the thumbnail is replaced in it, and the whole set then goes back
        // through WithMetadata.
        Exiv2::ExifData exif = image->exifData();
        Exiv2::ExifThumbC thumb(exif);
        const Exiv2::DataBuf buf = thumb.copy();
        // No preview, or one that is not JPEG, leaves the rotated bytes as they are.
        if (buf.size_ == 0 || std::string(thumb.mimeType()) != "image/jpeg") {
            return bytes;
        }
        const std::string small(reinterpret_cast<const char*>(buf.pData_), static_cast<size_t>(buf.size_));
        const std::string turned = EncodeJpeg(ApplyTurn(DecodeJpeg(small), turn), 85, false, true);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(turned.data()),
                                                static_cast<long>(turned.size()));
        ExifBlock block;
        block.data = exif;
        // Keeps the byte order the file already uses for its EXIF.
        block.bigEndian = image->byteOrder() == Exiv2::bigEndian;
        MetadataToWrite what;
        what.exif = &block;
        return WithMetadata(bytes, what);
    } catch (const std::exception&) {
        return bytes; // the preview is a courtesy; the rotation itself succeeded
    }
}

// Turns BMP through Qt and PNG or TIFF through libvips, and refuses everything else. The result
// has the format of the source, and for PNG the interlacing too.
std::string RotateOtherFormat(std::string_view bytes, const QString& fileName, Turn turn) {
    const SourceKind kind = KindOf(bytes, fileName);
    const int format = FormatNumberOf(kind, bytes, fileName);
    std::string out;
    if (kind == SourceKind::Qt && format == pipFmtBitmap) {
        QImage img;
        img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "bmp");
        if (img.isNull()) {
            throw PipError(QStringLiteral("Unable to decode %1").arg(fileName));
        }
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "bmp").write(ApplyTurn(img, turn));
        return data.toStdString();
    }
    // Refused before any pixel work, since other formats have no branch here that would save them
    // back in their own format.
    if (kind != SourceKind::Vips ||
        (format != pipFmtPng && format != pipFmtPngInterlaced && format != pipFmtTiff)) {
        throw PipError(
            QStringLiteral("Lossless rotation is not supported for this file type: %1").arg(fileName));
    }
    // libvips reads from this memory without copying it and works lazily, so bytes must stay valid
    // until the save below has run.
    vips::VImage v = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    switch (turn) {
    case Turn::Clockwise:
        v = v.rot(VIPS_ANGLE_D90);
        break;
    case Turn::CounterClockwise:
        v = v.rot(VIPS_ANGLE_D270);
        break;
    case Turn::Half:
        v = v.rot(VIPS_ANGLE_D180);
        break;
    case Turn::FlipH:
        v = v.flip(VIPS_DIRECTION_HORIZONTAL);
        break;
    case Turn::FlipV:
        v = v.flip(VIPS_DIRECTION_VERTICAL);
        break;
    // A clockwise turn moves pixel (x, y) of a picture of height H to (H-1-y, x); the horizontal
    // flip then gives (y, x). The top left corner stays in place.
    case Turn::Transpose:
        v = v.rot(VIPS_ANGLE_D90).flip(VIPS_DIRECTION_HORIZONTAL);
        break;
    // Turning by 270 degrees and flipping takes (x, y) to (H-1-y, W-1-x), so the top left corner
    // ends at the bottom right.
    case Turn::Transverse:
        v = v.rot(VIPS_ANGLE_D270).flip(VIPS_DIRECTION_HORIZONTAL);
        break;
    // The picture is still saved anew below, unlike a JPEG, whose bytes RotateFile passes through
    // unchanged for this turn.
    case Turn::None:
        break;
    }
    // TIFF is written with LZW whatever compression the source had, which keeps the pixels exact.
    VipsBlob* blob =
        format == pipFmtTiff
            ? v.tiffsave_buffer(vips::VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW))
            : v.pngsave_buffer(vips::VImage::option()->set("interlace", format == pipFmtPngInterlaced));
    size_t size = 0;
    // This pointer belongs to the blob, so the bytes are copied into out before the reference is
    // released.
    const void* data = vips_blob_get(blob, &size);
    out.assign(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(blob));
    // libvips carries the metadata it knows; put the file's own blocks back exactly.
    const std::shared_ptr<const FileMetadata> parsed = [&] {
        try {
            return ParseMetadata(bytes);
        } catch (const Exiv2::AnyError&) {
            return std::make_shared<const FileMetadata>(); // a file without readable metadata keeps none
        }
    }();
    const FileMetadata& m = *parsed;
    ExifBlock exif;
    exif.data = m.exif;
    // By-lines and keywords stay inside data here, unlike in IptcHandleOf, and the separate lists
    // are left empty.
    IptcBlock iptc;
    iptc.data = m.iptc;
    MetadataToWrite what;
    what.exif = &exif;
    what.iptc = &iptc;
    // Points into parsed, which lives until the function returns.
    what.xmpPacket = &m.xmp;
    return WithMetadata(out, what);
}

} // namespace

// Baseline and progressive JPEG, and plain and interlaced PNG, get texts of their own, while the
// camera formats share one. Any number not listed gives "Other" instead of an error.
QString FormatDescription(int format) {
    switch (format) {
    case pipFmtBitmap:
        return QStringLiteral("Windows Bitmap");
    case pipFmtJpeg:
        return QStringLiteral("JPEG File Interchange Format");
    case pipFmtJpegProgressive:
        return QStringLiteral("Progressive JPEG");
    case pipFmtPng:
        return QStringLiteral("Portable Network Graphics");
    case pipFmtPngInterlaced:
        return QStringLiteral("PNG Interlaced");
    case pipFmtPpm:
        return QStringLiteral("Portable Bitmap Formats");
    case pipFmtTga:
        return QStringLiteral("Truevision Targa");
    case pipFmtTiff:
        return QStringLiteral("Tagged Image File Format");
    case pipFmtPsd:
        return QStringLiteral("Adobe Photoshop");
    case pipFmtIco:
        return QStringLiteral("Windows Icon");
    case pipFmtXbm:
        return QStringLiteral("X-Bitmap");
    case pipFmtXpm:
        return QStringLiteral("X PixMap");
    case pipFmtGif:
        return QStringLiteral("GIF");
    case pipFmtJp2:
        return QStringLiteral("JPEG 2000");
    case pipFmtPcx:
        return QStringLiteral("ZSoft PCX");
    case pipFmtNef:
    case pipFmtCrw:
    case pipFmtMrw:
    case pipFmtOrf:
    case pipFmtRaf:
    case pipFmtX3f:
    case pipFmtPef:
    case pipFmtSrf:
    case pipFmtRw2:
    case pipFmtDng:
    case pipFmtErf:
    case 48:
        return QStringLiteral("Camera Raw");
    default:
        return QStringLiteral("Other");
    }
}

namespace {

// Mapped: the header is read wherever it lies (a JPEG's frame header can follow megabytes of
// metadata segments) and nothing else is.
FileInfo InfoOfMapped(const QString& fileName, const TMappedFile& file) {
    FileInfo info;
    const std::string_view bytes = file.View();
    const qint64 fileSize = qint64(file.Size());
    const SourceKind kind = KindOf(bytes, fileName);
    info.format = FormatNumberOf(kind, bytes, fileName);
    JpegHeader jh;
    // A JPEG whose header cannot be read matches none of the middle branches and ends up with
    // libvips in the last one.
    if (kind == SourceKind::Jpeg && ReadJpegHeader(bytes, jh)) {
        info.width = jh.width;
        info.height = jh.height;
        info.bitsPerPixel = jh.bitsPerPixel;
    } else if (kind == SourceKind::Raw) {
        // Opening reads the sizes only; the sensor data is never unpacked. The depth is reported
        // as 24 whatever the sensor delivers.
        LibRaw raw;
        if (raw.open_file(QFile::encodeName(fileName).constData()) != LIBRAW_SUCCESS) {
            throw PipError(QStringLiteral("Unable to read the raw picture: %1").arg(fileName));
        }
        info.width = raw.imgdata.sizes.width;
        info.height = raw.imgdata.sizes.height;
        info.bitsPerPixel = 24;
    } else if (kind == SourceKind::Qt || kind == SourceKind::Gif) {
        QImageReader reader(fileName);
        // Qt gives an invalid size when the reader cannot tell it from the header, and that counts
        // as unreadable.
        const QSize size = reader.size();
        if (!size.isValid()) {
            throw PipError(QStringLiteral("Unable to read the picture: %1").arg(reader.errorString()));
        }
        info.width = size.width();
        info.height = size.height();
        info.bitsPerPixel =
            kind == SourceKind::Gif ? 8 : (reader.imageFormat() == QImage::Format_Indexed8 ? 8 : 24);
    } else {
        vips::VImage v = vips::VImage::new_from_file(QFile::encodeName(fileName).constData());
        info.width = v.width();
        info.height = v.height();
        // Bits per band are capped at 16, then multiplied by the bands: 8-bit RGB gives 8 * 3 =
        // 24, and 32-bit float RGB gives 16 * 3 = 48, not 96.
        const int bits = vips_format_sizeof(v.format()) * 8;
        info.bitsPerPixel = std::min(bits, 16) * v.bands();
    }
    info.formatText = FormatDescription(info.format);
    const QString crlf = QStringLiteral("\r\n");
    // One "name::value" pair per line, such as "Width::640", and the last line ends in CRLF too.
    info.otherText = QStringLiteral("Width::%1").arg(info.width) + crlf +
                     QStringLiteral("Height::%1").arg(info.height) + crlf +
                     QStringLiteral("Bits per pixel::%1").arg(info.bitsPerPixel) + crlf +
                     QStringLiteral("Format::") + info.formatText + crlf +
                     QStringLiteral("File size::%1 bytes").arg(fileSize) + crlf;
    return info;
}

// Rejects a non-picture before registering anything, so a throw here leaves no handle behind. A
// null pointer means that block is not wanted, and no handle is made for it.
void PutHandles(const QString& fileName, const ReadMetadataResult& m, PipInt* exif, PipInt* iptc) {
    if (!m.readable) {
        throw PipError(QStringLiteral("Not a picture file: %1").arg(fileName));
    }
    if (exif) {
        *exif = ExifHandleOf(*m.metadata);
    }
    if (iptc) {
        *iptc = IptcHandleOf(*m.metadata);
    }
}

} // namespace

FileInfo ReadFileInfo(const QString& fileName) {
    const TMappedFile file = MapFile(fileName);
    return InfoOfMapped(fileName, file);
}

FileInfo ReadFileInfoAndMetadataHandles(const QString& fileName, PipInt* exif, PipInt* iptc) {
    const TMappedFile file = MapFile(fileName);
    // Runs before the handles are made: if the picture's header cannot be read, nothing has been
    // registered yet.
    FileInfo info = InfoOfMapped(fileName, file);
    PutHandles(fileName, ReadFileMetadata(fileName, &file), exif, iptc);
    return info;
}

void ReadFileMetadataHandles(const QString& fileName, PipInt* exif, PipInt* iptc) {
    PutHandles(fileName, ReadFileMetadata(fileName), exif, iptc);
}

// Does not look at readable: an existing file that is no picture gives the XMP of an empty
// FileMetadata, where the handle functions throw.
std::string ReadFileXmp(const QString& fileName) {
    return ReadFileMetadata(fileName).metadata->xmp;
}

void MergeIntoFile(const QString& source, const QString& dest, PipInt exif, PipInt iptc,
                   const std::string* xmp, const QString* comment, int64_t crcLength, uint32_t* crc) {
    const TMappedFile file = MapFile(source);
    const std::string_view bytes = file.View();
    MetadataToWrite what;
    // These shared pointers keep the blocks alive until the write is over, since what holds only
    // raw pointers to them.
    std::shared_ptr<ExifBlock> e = exif ? ExifBlocks().Find(exif) : nullptr;
    std::shared_ptr<IptcBlock> i = iptc ? IptcBlocks().Find(iptc) : nullptr;
    // A handle of 0 means no block was supplied; a nonzero one that finds nothing is an error,
    // raised before anything is written.
    if ((exif && !e) || (iptc && !i)) {
        throw PipError(QStringLiteral("Invalid metadata handle"));
    }
    what.exif = e.get();
    what.iptc = i.get();
    what.xmpPacket = xmp;
    what.comment = comment;
    try {
        // The source must not have changed while it was read; only then is the result written.
        WriteWithMetadata(bytes, what, [&](std::string_view out) {
            CheckWhole(file);
            ReplaceFileContents(dest, out);
            // Reached only after the replacement has returned, so a failed write leaves the
            // caller's value untouched.
            if (crc) {
                // The length is clamped to 0 and the output size: 1000 asked of 400 bytes covers
                // 400, and -5 covers none. Negative values are raised to 0 before the cast, which
                // would otherwise wrap them into a huge count and cover the whole output.
                const auto length = std::min<uint64_t>(out.size(), uint64_t(std::max<int64_t>(crcLength, 0)));
                *crc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), size_t(length)));
            }
        });
    } catch (const Exiv2::AnyError& err) {
        // Both texts are filled in by one arg call, so a "%2" inside the file name is not taken
        // for a placeholder.
        throw PipError(
            QStringLiteral("Unable to write metadata into %1: %2").arg(dest, QString::fromUtf8(err.what())));
    }
}

void RotateFile(const QString& source, const QString& dest, int rotation, bool trim, bool afterOrientation) {
    // An unknown code throws here, before the source is even opened.
    Turn turn = TurnOfCode(rotation);
    const TMappedFile file = MapFile(source);
    const std::string_view bytes = file.View();
    if (afterOrientation) {
        // The stored orientation comes first, then the requested turn. An orientation that needs a
        // clockwise turn, followed by a counter-clockwise request, cancels out to None.
        turn = Compose(TurnOfOrientation(OrientationOf(bytes)), turn);
    }
    std::string out;
    // Chosen by the content, not the extension. Only this branch uses trim.
    if (IsJpegData(bytes)) {
        out = turn == Turn::None ? std::string(bytes)
                                 : WithTurnedPreview(TransformJpeg(bytes, turn, trim), turn);
    } else {
        out = RotateOtherFormat(bytes, source, turn);
    }
    // The result is complete in memory by now, so this check covers every read of the mapping that
    // went into it.
    CheckWhole(file);
    ReplaceFileContents(dest, out);
}

} // namespace pip
