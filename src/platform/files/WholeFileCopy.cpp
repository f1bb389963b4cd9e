#include "platform/files/WholeFileCopy.h"
#include "platform/files/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Plain read/write for file systems that refuse copy_file_range.
bool CopyByReadWrite(int in, int out) {
    static constexpr std::size_t kBlock = 1 << 17;
    auto buffer = std::make_unique<char[]>(kBlock);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), kBlock);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.get() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            done += put;
        }
    }
}

bool CopyContents(int in, int out, qint64 size) {
    qint64 left = size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
            return ::lseek(in, size - left, SEEK_SET) >= 0 && ::lseek(out, size - left, SEEK_SET) >= 0 &&
                   CopyByReadWrite(in, out);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        left -= n;
    }
    return true;
}

bool WriteAll(int out, const char* at, qint64 size) {
    while (size > 0) {
        const ssize_t put = ::write(out, at, size_t(size));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        at += put;
        size -= put;
    }
    return true;
}

// The common end of both forms: the hidden file finished, checked and renamed, or removed.
QString Commit(const QString& temp, const QString& dest, QString error, const WholeCopyOptions& options) {
    const QByteArray tempName = QFile::encodeName(temp);
    if (error.isEmpty() && options.Finish) {
        error = options.Finish(temp);
    }
    if (error.isEmpty() && ::rename(tempName.constData(), QFile::encodeName(dest).constData()) != 0) {
        error = "Cannot rename " + temp + " to " + dest + ": " + ErrnoText();
    }
    if (!error.isEmpty()) {
        ::unlink(tempName.constData());
    }
    return error;
}

} // namespace

QString WholeCopyTempName(const QString& dest) {
    const QFileInfo target(dest);
    return target.absolutePath() + "/." + target.fileName() + ".sync-part";
}

QString CopyFileThroughTemp(const QString& source, const QString& dest, const WholeCopyOptions& options) {
    const QByteArray from = QFile::encodeName(source);
    TFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (in.Fd < 0 || ::fstat(in.Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return "Cannot read " + source + ": " + ErrnoText();
    }
    const QString temp = WholeCopyTempName(dest);
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    QString error;
    {
        TFd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (out.Fd < 0) {
            return "Cannot create " + temp + ": " + ErrnoText();
        }
        struct stat written {};
        // The copy keeps the source's modification time: a later sync matches a device picture
        // whose GUID changed by its file date.
        const timespec times[2] = {info.st_atim, info.st_mtim};
        if (!CopyContents(in.Fd, out.Fd, qint64(info.st_size))) {
            error = "Cannot copy file " + source + " to " + dest + ": " + ErrnoText();
        } else if (::futimens(out.Fd, times) != 0) {
            error = "Cannot date " + dest + ": " + ErrnoText();
        } else if (options.Flush && ::fsync(out.Fd) != 0) {
            error = "Cannot write " + dest + ": " + ErrnoText();
        } else if (::fstat(out.Fd, &written) != 0 || written.st_size != info.st_size) {
            error = "The copy of " + source + " is incomplete";
        }
    }
    return Commit(temp, dest, error, options);
}

QString WriteFileThroughTemp(const QString& dest, QByteArrayView bytes, const WholeCopyOptions& options) {
    const QString temp = WholeCopyTempName(dest);
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    QString error;
    {
        TFd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (out.Fd < 0) {
            return "Cannot create " + temp + ": " + ErrnoText();
        }
        if (!WriteAll(out.Fd, bytes.data(), bytes.size())) {
            error = "Cannot write " + dest + ": " + ErrnoText();
        } else if (options.Flush && ::fsync(out.Fd) != 0) {
            error = "Cannot write " + dest + ": " + ErrnoText();
        }
    }
    return Commit(temp, dest, error, options);
}
