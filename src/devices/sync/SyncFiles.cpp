#include "devices/sync/SyncFiles.h"

#include "Library/Utils/core/CRC.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr long kExfatMagic = 0x2011BAB0;

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

class TFd {
public:
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Fd;
};

// Plain read/write for file systems that refuse copy_file_range.
bool CopyByReadWrite(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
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
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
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
            return ::lseek(in, size - left, SEEK_SET) >= 0 && CopyByReadWrite(in, out);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0 && left == 0;
        }
        left -= n;
    }
    return true;
}

} // namespace

QString CopyFileWhole(const QString& source, const QString& dest, qint32 crc) {
    const QByteArray from = QFile::encodeName(source);
    TFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (in.Fd < 0 || ::fstat(in.Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return "Cannot read " + source + ": " + ErrnoText();
    }
    const QFileInfo target(dest);
    const QString temp = target.absolutePath() + "/." + target.fileName() + ".sync-part";
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    QString error;
    {
        TFd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.Fd < 0) {
            return "Cannot create " + temp + ": " + ErrnoText();
        }
        // The copy keeps the source's modification time: a later sync matches a device picture
        // whose GUID changed by its file date.
        const timespec times[2] = {info.st_atim, info.st_mtim};
        if (!CopyContents(in.Fd, out.Fd, qint64(info.st_size))) {
            error = "Cannot copy file " + source + " to " + dest + ": " + ErrnoText();
        } else if (::futimens(out.Fd, times) != 0) {
            error = "Cannot date " + dest + ": " + ErrnoText();
        } else if (::fsync(out.Fd) != 0) {
            error = "Cannot write " + dest + ": " + ErrnoText();
        }
    }
    if (error.isEmpty() && QFileInfo(temp).size() != qint64(info.st_size)) {
        error = "The copy of " + source + " is incomplete";
    }
    if (error.isEmpty() && crc != 0) {
        quint32 copied = 0;
        if (!FileCrc32(temp, copied) || qint32(copied) != crc) {
            error = "The copy of " + source + " does not match its checksum";
        }
    }
    if (error.isEmpty() && ::rename(tempName.constData(), QFile::encodeName(dest).constData()) != 0) {
        error = "Cannot rename " + temp + " to " + dest + ": " + ErrnoText();
    }
    if (!error.isEmpty()) {
        ::unlink(tempName.constData());
    }
    return error;
}

bool IsFatFileSystem(const QString& path) {
    QFileInfo at(path);
    while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath()) {
        at = QFileInfo(at.absolutePath());
    }
    struct statfs fs {};
    if (::statfs(QFile::encodeName(at.absoluteFilePath()).constData(), &fs) != 0) {
        return false;
    }
    return long(fs.f_type) == long(MSDOS_SUPER_MAGIC) || long(fs.f_type) == kExfatMagic;
}

QString FatSafePath(const QString& path, const QString& root) {
    const QString base = QDir::cleanPath(root);
    if (!path.startsWith(base + '/')) {
        return path;
    }
    QString rest = path.mid(base.size() + 1);
    for (QChar& c : rest) {
        const char16_t u = c.unicode();
        if (u < 32 || u == '"' || u == '*' || u == ':' || u == '<' || u == '>' || u == '?' || u == '|') {
            c = u'_';
        }
    }
    return base + '/' + rest;
}

bool SyncFileSystemOf(const QString& path) {
    QFileInfo at(path);
    while (!at.exists() && at.absolutePath() != at.absoluteFilePath()) {
        at = QFileInfo(at.absolutePath());
    }
    TFd fd(::open(QFile::encodeName(at.absoluteFilePath()).constData(), O_RDONLY | O_CLOEXEC));
    return fd.Fd >= 0 && ::syncfs(fd.Fd) == 0;
}

void RunOffUiThread(const std::function<void()>& work) {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QEventLoop loop;
    QThread* thread = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // The user-interface thread keeps handling events (Cancel, repaints) meanwhile; input that
    // would start other work is the wizard's to refuse.
    if (!thread->isFinished()) {
        loop.exec();
    }
    thread->wait();
    delete thread;
    if (failure) {
        std::rethrow_exception(failure);
    }
}
