#include "Library/Utils/core/streams/CRC.h"

#include "platform/files/MappedFile.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <zlib.h>

quint32 AccumulateCrc32(quint32 running, const void* bytes, qint64 length) {
    if (length <= 0) {
        return running;
    }
    // zlib complements before and after; the running value is the uncomplemented register.
    return ~quint32(crc32_z(~running, static_cast<const Bytef*>(bytes), size_t(length)));
}

quint32 MemoryStreamCrc32(const QByteArray& data) {
    return ~AccumulateCrc32(0xFFFFFFFFu, data.constData(), data.size());
}

quint32 MemoryStreamCrc32(const QBuffer& stream) {
    return MemoryStreamCrc32(stream.data());
}

bool FileCrc32(const QString& fileName, quint32& checksum) {
    try {
        // Mapped, not read: the thumbnail build that asks first leaves the pages for the decoder,
        // and nothing is copied.
        const TMappedFile file(fileName);
        const qint64 count = std::min<qint64>(qint64(file.Size()), FileCrcMaxBytes);
        const quint32 crc = ~AccumulateCrc32(0xFFFFFFFFu, file.Data(), count);
        if (file.Damaged()) {
            return false; // the file shrank or failed to read meanwhile
        }
        checksum = crc;
        return true;
    } catch (...) {
        // Runs for every file while scanning: an unreadable file has no checksum, as callers expect.
        return false;
    }
}
