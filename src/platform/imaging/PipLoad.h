#pragma once
// Loading pictures into a session: whole decodes, reduced decodes for thumbnails, and the
// metadata that comes with them.
#include "platform/imaging/PipCore.h"

#include <QStringList>

#include <string>
#include <string_view>

namespace pip {

// Kind of decoder a file needs, from its first bytes and its extension.
enum class SourceKind { Jpeg, Raw, Gif, Qt, Vips };
SourceKind KindOf(std::string_view bytes, const QString& fileName);
bool IsRawExtension(const QString& fileName);
// The library's format number of a file's contents.
int FormatNumberOf(SourceKind kind, std::string_view bytes, const QString& fileName);

// Reads the EXIF, IPTC, XMP and comment of encoded data into the session's metadata.
void ReadMetadata(Session& s, std::string_view bytes);

// Files are mapped, not read: the decoders touch only the bytes they need.
void LoadFile(Session& s, const QString& fileName);
void LoadBytes(Session& s, std::string_view bytes);
void LoadThumbnailFile(Session& s, const QString& fileName, int width, int height, int filter);
bool LoadNextGifFrame(Session& s);

// Extensions registered to be read through the generic decoder, and what it can read.
void AddGenericExtension(const QString& extension);
QStringList GenericReadableExtensions();

// The EXIF orientation of the session's metadata (1 when none).
int SessionOrientation(const Session& s);

} // namespace pip
