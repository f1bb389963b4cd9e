#pragma once
// CRC-32 (IEEE 802.3, as zlib computes it) of memory and of files. Pictures store the checksum of
// their file to recognise the same picture under another name.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QBuffer;

// Largest number of bytes FileCrc32 reads: the checksum of a bigger file covers only its start.
inline constexpr qint64 FileCrcMaxBytes = 5242880;

// Updates a running value (the CRC before its final complement) over a buffer.
quint32 AccumulateCrc32(quint32 running, const void* bytes, qint64 length);
// The CRC-32 of the whole contents of a memory stream; 0 when empty.
quint32 MemoryStreamCrc32(const QByteArray& data);
quint32 MemoryStreamCrc32(const QBuffer& stream);
// True with the CRC-32 of the file's first min(size, 5 MiB) bytes; false when the file cannot be read,
// is not a regular file, or is empty.
bool FileCrc32(const QString& fileName, quint32& checksum);
