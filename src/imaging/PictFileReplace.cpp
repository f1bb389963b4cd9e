/*
 * Supplies the steps for swapping a file's contents in one move. A caller resolves the path with
 * WriteTarget, makes a temporary file with CreateSiblingTemp, puts it under a TTempFileGuard,
 * fills it, for instance with CopyInto, and finishes with ReplaceWith. The temporary file has to
 * be in the target's folder because rename works only within one file system.
 */
#include "imaging/PictFileReplace.h"

#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/LibGuid.h"
#include "Library/Utils/core/LibUtilsFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PictFileReplace {

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The permissions of an existing file; otherwise those a new file gets (owner only when private).
mode_t ModeOf(const QString& path, bool privateWhenMissing) {
    struct stat st {};
    if (::stat(Native(path).constData(), &st) == 0) {
        // Keeps the permission, set-id and sticky bits and drops the file type.
        return mode_t(st.st_mode & 07777);
    }
    if (privateWhenMissing) {
        return 0600;
    }
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives new
    // files 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void SyncFolder(const QString& file) {
    // A rename survives a crash for certain only once its folder is synced. Failure is ignored,
    // since the rename has already happened.
    const int fd = ::open(Native(ExtractFilePath(file)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString WriteTarget(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        // A link whose target is missing has no canonical path, so the link's own path is used.
        return target.isEmpty() ? path : target;
    }
    return path;
}

QString CreateSiblingTemp(const QString& target, const QString& extension) {
    QString guid = NewGuidString();
    guid.remove(u'{').remove(u'}');
    const QString temp = ExtractFilePath(target) + QStringLiteral(".am-") + guid + extension;
    // O_EXCL makes the call fail rather than open a file that already has this name.
    const int fd =
        ::open(Native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw ECvPlainError("Unable to create a temporary file in " + ExtractFilePath(target) + ": " +
                            ErrorText(errno));
    }
    // Never more open than the picture it stands in for, while it holds the picture's bytes.
    ::fchmod(fd, ModeOf(target, true));
    ::close(fd);
    return temp;
}

bool ReplaceWith(const QString& temp, const QString& target, bool mustExist, int& error) {
    error = 0;
    const int fd = ::open(Native(temp).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    const bool synced = ::fchmod(fd, ModeOf(target, false)) == 0 && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    error = synced ? 0 : errno;
    ::close(fd);
    if (!synced) {
        return false;
    }
    // A picture that vanished meanwhile is not brought back by the rewrite.
    struct stat st {};
    if (mustExist && ::lstat(Native(target).constData(), &st) != 0) {
        error = errno;
        return false;
    }
    if (::rename(Native(temp).constData(), Native(target).constData()) != 0) {
        error = errno;
        return false;
    }
    SyncFolder(target);
    return true;
}

bool CopyInto(const QString& source, const QString& dest, QString& errorText) {
    QFile in(source);
    QFile out(dest);
    if (!in.open(QIODevice::ReadOnly)) {
        errorText = in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorText = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            errorText = in.errorString();
            return false;
        }
        // A short write, as on a full disk, counts as failure.
        if (out.write(block) != block.size()) {
            errorText = out.errorString();
            return false;
        }
    }
    // QFile buffers its writes, so some errors show up only here.
    return out.flush();
}

TTempFileGuard::~TTempFileGuard() {
    ::unlink(Native(FPath).constData());
}

QString ErrorText(int error) {
    return error == 0 ? QStringLiteral("none") : QString::fromLocal8Bit(std::strerror(error));
}

} // namespace PictFileReplace
