#include "devices/import/ImportFileCopy.h"

#include "Library/Utils/core/CRC.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "platform/files/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void(const QString&)>& BeforeCopy() {
    static std::function<void(const QString&)> step;
    return step;
}

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 or the errno of the first failure.
int MoveData(int in, int out) {
    bool useRange = true;
    for (;;) {
        if (useRange) {
            const ssize_t done = ::copy_file_range(in, nullptr, out, nullptr, 1 << 20, 0);
            if (done > 0) {
                continue;
            }
            if (done == 0) {
                return 0;
            }
            // Across file systems or on ones without the call, the plain loop does the rest.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                useRange = false;
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        char buffer[1 << 16];
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            written += put;
        }
    }
}

} // namespace

void SetBeforeImportCopyForTesting(std::function<void(const QString& target)> step) {
    BeforeCopy() = std::move(step);
}

void RunBeforeImportCopy(const QString& target) {
    if (BeforeCopy()) {
        BeforeCopy()(target);
    }
}

TImportCopyResult CopyFileExclusive(const QString& source, const QString& target, bool sync) {
    const QByteArray from = source.toLocal8Bit();
    const QByteArray to = target.toLocal8Bit();
    TFd in;
    in.Fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in.Fd < 0) {
        return {false, ErrnoText(errno)};
    }
    struct stat info {};
    const mode_t mode = ::fstat(in.Fd, &info) == 0 ? (info.st_mode & 0666) | 0600 : 0644;
    TFd out;
    out.Fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out.Fd < 0) {
        return {false, ErrnoText(errno)};
    }
    int error = MoveData(in.Fd, out.Fd);
    if (error == 0 && sync && ::fsync(out.Fd) != 0) {
        error = errno;
    }
    if (error == 0) {
        const int fd = out.Fd;
        out.Fd = -1;
        if (::close(fd) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        // The name was ours alone (O_EXCL), so removing it touches nothing of anyone else.
        ::unlink(to.constData());
        return {false, ErrnoText(error)};
    }
    return {true, QString()};
}

bool SameSizeAndCrc(const QString& a, const QString& b) {
    const qint64 sizeA = GetFileSize64(a);
    if (sizeA < 0 || sizeA != GetFileSize64(b)) {
        return false;
    }
    quint32 crcA = 0;
    quint32 crcB = 0;
    return FileCrc32(a, crcA) && FileCrc32(b, crcB) && crcA == crcB;
}
