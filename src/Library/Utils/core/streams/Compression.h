#pragma once
// zlib-format (RFC 1950) packing and unpacking of files and streams: the online import's
// compressed replies, downloaded update packages and debug logs sent for support. Replies come
// from the network, so every inflate has a ceiling on what it may produce.
#include <QString>

class QIODevice;

// What an inflate may produce unless the caller says otherwise.
inline constexpr qint64 kMaxInflatedBytes = 256LL * 1024 * 1024;

// Inflates the source from its current position into the target, 8 KiB at a time, until the
// zlib stream ends. Raises "Unable to decompress stream: ..." for damaged or incomplete data,
// a failed write, or output beyond maxOutput.
void DecompressStream(QIODevice& source, QIODevice& target, qint64 maxOutput = kMaxInflatedBytes);
// Inflates the source file into a new target file; false on any error, and then no target is
// left behind (a file of that name that existed before is replaced only on success).
bool DecompressFile(const QString& sourceName, const QString& targetName);
// Deflates the whole source file at level 1 into a new target file; false on any error.
bool CompressFile(const QString& sourceName, const QString& targetName);
// The whole stream from position 0, inflated, as UTF-8 text up to its first zero byte. An empty
// stream gives an empty text. Errors as DecompressStream's.
QString DecompressStreamToString(QIODevice& stream, qint64 maxOutput = kMaxInflatedBytes);
