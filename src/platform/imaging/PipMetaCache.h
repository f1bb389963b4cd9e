#pragma once
// The metadata of the picture file parsed last on this thread. A thumbnail build reads a file's
// metadata with its pixels and then asks for the file's information, metadata and XMP again;
// those later questions are answered from the first parse while the file is unchanged (same
// identity and times), so each picture is parsed once.
#include "platform/files/MappedFile.h"

#include <exiv2/exiv2.hpp>

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace pip {

struct FileMetadata {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    std::string xmp;
    std::string comment;
    bool bigEndian = false;
};

// Parses encoded data; raises Exiv2's error for data it cannot read.
std::shared_ptr<const FileMetadata> ParseMetadata(std::string_view bytes);

void RememberMetadata(const QString& path, const TFileIdentity& identity,
                      std::shared_ptr<const FileMetadata> metadata);
// The remembered parse of path when the file is still the one parsed; null otherwise.
std::shared_ptr<const FileMetadata> RecallMetadata(const QString& path);

} // namespace pip
