#include "Library/Utils/core/CRC.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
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

namespace {

class FdCloser {
public:
    explicit FdCloser(int fd) : FFd(fd) {}
    ~FdCloser() { ::close(FFd); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int FFd;
};

bool ReadFully(int fd, char* buffer, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, buffer + done, size_t(count - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false; // read error, or the file is shorter than its size said
        }
        done += got;
    }
    return true;
}

} // namespace

bool FileCrc32(const QString& fileName, quint32& checksum) {
    try {
        // O_NONBLOCK: a FIFO under the name must not hang the caller; it is refused below.
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        FdCloser closer(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
            return false;
        }
        const qint64 count = std::min<qint64>(st.st_size, FileCrcMaxBytes);
        std::unique_ptr<char[]> buffer(new char[size_t(count)]);
        if (!ReadFully(fd, buffer.get(), count)) {
            return false;
        }
        checksum = ~AccumulateCrc32(0xFFFFFFFFu, buffer.get(), count);
        return true;
    } catch (...) {
        // Runs for every file while scanning: an unreadable file has no checksum, as callers expect.
        return false;
    }
}
