#pragma once
// Writing metadata into encoded pictures without touching their coded pixels.
#include "platform/imaging/PipCore.h"

#include <functional>
#include <string>
#include <string_view>

namespace pip {

// What to write; a null member leaves the picture's own block as it is.
struct MetadataToWrite {
    const ExifBlock* exif = nullptr;
    const IptcBlock* iptc = nullptr;
    const std::string* xmpPacket = nullptr;
    const QString* comment = nullptr;
};

Exiv2::ExifData ExifForWriting(const ExifBlock& block);
Exiv2::IptcData IptcForWriting(const IptcBlock& block);

// Returns the encoded picture with the metadata replaced. Raises when the file type cannot
// carry metadata.
std::string WithMetadata(std::string_view encoded, const MetadataToWrite& what);
// The same, handing the rewritten bytes to sink without a copy of their own (they live only
// during the call); encoded must stay unchanged meanwhile.
void WriteWithMetadata(std::string_view encoded, const MetadataToWrite& what,
                       const std::function<void(std::string_view)>& sink);

} // namespace pip
