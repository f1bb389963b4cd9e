/*
 * Reads, replaces, locks and stamps files kept for one user. A caller that changes a file holds a
 * PrivateFileLock from before its read until after its write, since neither the read nor the write
 * takes the lock itself. Failures of folders, writes and locks surface as PrivateFileError, those
 * of reads as a result code.
 */
#include "platform/registry/PrivateFile.h"

#include "platform/files/SafeFileReplace.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

void EnsurePrivateFolder(const QString& folder) {
    // A folder that is already there keeps its mode.
    if (QFileInfo::exists(folder)) {
        return;
    }
    if (!QDir().mkpath(folder)) {
        throw PrivateFileError(QStringLiteral("Unable to create folder %1").arg(folder));
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

} // namespace

PrivateFileError::PrivateFileError(const QString& message) : std::runtime_error(message.toStdString()) {}

PrivateReadResult ReadPrivateFile(const QString& path, QByteArray& data, QString* errorText) {
    data.clear();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        data = f.readAll();
        return PrivateReadResult::Ok;
    }
    // A link that leads nowhere also counts as missing, since exists() follows links.
    if (!f.exists()) {
        return PrivateReadResult::Missing;
    }
    if (errorText) {
        *errorText = f.errorString();
    }
    return PrivateReadResult::Failed;
}

void WritePrivateFileAtomically(const QString& path, const QByteArray& data) {
    EnsurePrivateFolder(QFileInfo(path).absolutePath());
    try {
        ReplaceFileSafely(path, data, {.Mode = 0600});
    } catch (const SafeFileError& e) {
        throw PrivateFileError(QString::fromStdString(e.what()));
    }
}

PrivateFileLock::PrivateFileLock(const QString& path) {
    // The lock sits on a file of its own because a replacement can put a new inode at path, and a
    // lock on the old one would no longer keep others out.
    const QString lockPath = path + QStringLiteral(".lock");
    EnsurePrivateFolder(QFileInfo(lockPath).absolutePath());
    FFd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FFd < 0) {
        throw PrivateFileError(QStringLiteral("Unable to lock %1: %2").arg(path, ErrnoText(errno)));
    }
    // A signal can interrupt the wait; then it is taken up again.
    while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

PrivateFileLock::~PrivateFileLock() {
    if (FFd >= 0) {
        ::close(FFd);
    }
}

FileStamp StampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // The default Size of -1 keeps a missing file apart from an empty one, whose size is 0.
        return {};
    }
    return FileStamp{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino),
                     static_cast<qint64>(st.st_size),
                     static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}
