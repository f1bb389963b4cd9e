/*
 * Copies Exif, IPTC, XMP, comment and byte order out of encoded bytes and keeps one result per
 * thread, so the slot needs no lock. ParseMetadata does not fill the slot; that takes a call to
 * RememberMetadata, after which RecallMetadata can answer for the same path.
 */
#include "platform/imaging/PipMetaCache.h"

namespace pip {

namespace {

struct Remembered {
    QString path;
    TFileIdentity identity;
    std::shared_ptr<const FileMetadata> metadata;
};

// One entry per thread: only the picture being built is asked about again.
thread_local Remembered tLast;

} // namespace

std::shared_ptr<const FileMetadata> ParseMetadata(std::string_view bytes) {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                           static_cast<long>(bytes.size()));
    image->readMetadata();
    auto m = std::make_shared<FileMetadata>();
    m->exif = image->exifData();
    m->iptc = image->iptcData();
    m->xmp = image->xmpPacket();
    m->comment = image->comment();
    m->bigEndian = image->byteOrder() == Exiv2::bigEndian;
    return m;
}

void RememberMetadata(const QString& path, const TFileIdentity& identity,
                      std::shared_ptr<const FileMetadata> metadata) {
    tLast = Remembered{path, identity, std::move(metadata)};
}

std::shared_ptr<const FileMetadata> RecallMetadata(const QString& path) {
    if (!tLast.metadata || tLast.path != path) {
        return nullptr;
    }
    const auto now = FileIdentityOf(path);
    // A missing or different identity empties the slot and drops its share of the old parse, while
    // a mere path mismatch above leaves the slot as it is.
    if (!now || !(*now == tLast.identity)) {
        tLast = Remembered{};
        return nullptr;
    }
    return tLast.metadata;
}

} // namespace pip
