#include "platform/imaging/PipMetaWrite.h"

#include "platform/imaging/PipJpeg.h"

#include <algorithm>

namespace pip {

namespace {

bool IsGpsWriteKey(const Exiv2::Exifdatum& d) {
    return d.groupName() == "GPSInfo";
}

} // namespace

Exiv2::ExifData ExifForWriting(const ExifBlock& block) {
    Exiv2::ExifData data = block.data;
    if (!block.gpsSaveEnabled) {
        for (auto it = data.begin(); it != data.end();) {
            it = IsGpsWriteKey(*it) ? data.erase(it) : std::next(it);
        }
    }
    return data;
}

Exiv2::IptcData IptcForWriting(const IptcBlock& block) {
    Exiv2::IptcData data = block.data;
    bool nonAscii = false;
    auto addAll = [&](const char* key, const std::vector<std::string>& items) {
        for (const std::string& item : items) {
            if (item.empty()) {
                continue; // a cleared entry is dropped
            }
            Exiv2::Iptcdatum d{Exiv2::IptcKey(key)};
            d.setValue(item);
            data.add(d);
            for (unsigned char c : item) {
                nonAscii = nonAscii || c >= 0x80;
            }
        }
    };
    addAll("Iptc.Application2.Byline", block.byLines);
    addAll("Iptc.Application2.Keywords", block.keywords);
    for (const auto& d : data) {
        for (unsigned char c : d.toString()) {
            nonAscii = nonAscii || c >= 0x80;
        }
    }
    // Texts are UTF-8: say so in the character set of the envelope record.
    if (nonAscii && data.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet")) == data.end()) {
        data["Iptc.Envelope.CharacterSet"] = "\x1b%G";
    }
    data.sortByKey();
    return data;
}

void WriteWithMetadata(std::string_view encoded, const MetadataToWrite& what,
                       const std::function<void(std::string_view)>& sink) {
    // Exiv2 rewrites a TIFF in place in its buffer, which must then be its own and able to grow: a
    // buffer lent to it is written past its end. A JPEG is only read from its buffer and written
    // into a new one, so its bytes (often a mapped file) are lent without a copy.
    // Exiv2 0.27 takes its stream in a std::auto_ptr, which the standard library marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::BasicIo::AutoPtr io;
#pragma GCC diagnostic pop
    if (IsJpegData(encoded)) {
        io.reset(new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(encoded.data()),
                                  static_cast<long>(encoded.size())));
    } else {
        io.reset(new Exiv2::MemIo());
        io->write(reinterpret_cast<const Exiv2::byte*>(encoded.data()), static_cast<long>(encoded.size()));
    }
    auto image = Exiv2::ImageFactory::open(io);
    image->readMetadata();
    if (what.exif) {
        image->setExifData(ExifForWriting(*what.exif));
        image->setByteOrder(what.exif->bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian);
    }
    if (what.iptc) {
        image->setIptcData(IptcForWriting(*what.iptc));
    }
    if (what.xmpPacket) {
        image->writeXmpFromPacket(true);
        image->setXmpPacket(*what.xmpPacket);
    }
    if (what.comment) {
        image->setComment(what.comment->toStdString());
    }
    image->writeMetadata();
    // The rewritten picture goes to the sink straight from Exiv2's buffer.
    Exiv2::BasicIo& out = image->io();
    out.open();
    const long size = out.size();
    const Exiv2::byte* data = size > 0 ? out.mmap(false) : nullptr;
    if (size > 0 && !data) {
        throw PipError(QStringLiteral("Unable to read back the rewritten picture"));
    }
    sink(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(std::max(0L, size))));
    out.munmap();
}

std::string WithMetadata(std::string_view encoded, const MetadataToWrite& what) {
    std::string out;
    WriteWithMetadata(encoded, what, [&](std::string_view bytes) { out.assign(bytes); });
    return out;
}

} // namespace pip
