/*
 * Copies or moves one file by building the new one under a temporary name and renaming it over or
 * onto the target as the last step. MoveFileSafely first tries a plain rename and falls back to
 * CopyFileSafely only when the two paths are on different file systems. Errors travel as errno
 * values, with 0 for success. In a run of moves the sources collect in a list, and
 * RemoveMovedSources must be called afterwards to sync the copies and delete them. The
 * TTransferProgress object links a running copy to its watcher through atomics.
 */
#include "dialogs/files/FileTransfer.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "platform/files/RenameNoReplace.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A link is made under a temporary name beside the target and renamed into place.
int CopyLink(const QString& source, const QString& target, bool replace) {
    char buffer[4096];
    // readlink adds no terminating zero, so one byte is held back for it. The link's text is
    // copied unchanged, which means a relative link is afterwards resolved from the target's
    // folder.
    const ssize_t length = ::readlink(Native(source).constData(), buffer, sizeof buffer - 1);
    if (length < 0) {
        return errno;
    }
    buffer[length] = 0;
    const QByteArray temp = Native(target + QStringLiteral(".am-link-") + QString::number(::getpid()));
    if (::symlink(buffer, temp.constData()) != 0) {
        return errno;
    }
    const int result = replace ? (::rename(temp.constData(), Native(target).constData()) == 0 ? 0 : errno)
                               : RenameNoReplace(temp.constData(), Native(target).constData());
    if (result != 0) {
        ::unlink(temp.constData());
    }
    return result;
}

// Whole chunks through the kernel where it can (no trip through user memory; clones on file
// systems that share blocks), read and write elsewhere; the cancel flag is read between chunks.
int CopyBytes(int in, int out, TTransferProgress& progress) {
    bool kernel = true;
    for (;;) {
        if (progress.Cancel.load()) {
            return ECANCELED;
        }
        ssize_t got = -1;
        if (kernel) {
            // Null offsets make the kernel use and advance the position of each descriptor. A
            // later switch to sendfile therefore goes on exactly where this call stopped.
            got = ::copy_file_range(in, nullptr, out, nullptr, size_t(kTransferChunk), 0);
            // These errors mean the call does not work for this pair of files, not that the copy
            // failed. The switch lasts for the rest of the file.
            if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            // Between file systems: sendfile still keeps the bytes in the kernel.
            got = ::sendfile(out, in, nullptr, size_t(kTransferChunk));
        }
        if (got < 0) {
            // A signal interrupted the call before any byte moved; the same chunk is tried again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Zero means the end of the source. A file of 2.5 MiB takes chunks of 1048576, 1048576 and
        // 524288 bytes and then this zero, if the kernel fills each request; shorter counts only
        // mean more rounds.
        if (got == 0) {
            return 0;
        }
        progress.Done += got;
        if (progress.ChunkHook) {
            progress.ChunkHook(progress.Done.load());
        }
    }
}

// A hidden name beside the target that no other file has; the file is made exclusively.
int CreateTemp(const QString& target, mode_t mode, QByteArray& temp) {
    const QString folder = ExtractFilePath(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = QFile::encodeName(folder + QStringLiteral(".am-copy-") +
                                 QString::number(QRandomGenerator::global()->generate64(), 16));
        // O_EXCL makes the open fail if the name exists, so no other file is ever overwritten; a
        // taken name leads to a new random one, up to 100 times.
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            // Errors come back negated, so that a caller can tell them from a descriptor, which is
            // zero or more.
            return fd < 0 ? -errno : fd;
        }
    }
    return -EEXIST;
}

} // namespace

int CopyFileSafely(const QString& source, const QString& target, bool replace, TTransferProgress& progress,
                   bool syncData) {
    struct stat info {};
    // lstat looks at a link itself, where stat would describe the file behind it and the link
    // would be copied as a file.
    if (::lstat(Native(source).constData(), &info) != 0) {
        return errno;
    }
    if (S_ISLNK(info.st_mode)) {
        return CopyLink(source, target, replace);
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    // Cancel is not reset here: a flag still set from an earlier file ends this copy with
    // ECANCELED before its first chunk, so the caller clears it.
    progress.Done = 0;
    progress.Total = info.st_size;
    // With O_NOFOLLOW the open fails if the path has become a link since the lstat above.
    const int in = ::open(Native(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        return errno;
    }
    QByteArray temp;
    const int out = CreateTemp(target, info.st_mode & 0777, temp);
    if (out < 0) {
        ::close(in);
        return -out;
    }
    int result = CopyBytes(in, out, progress);
    ::close(in);
    if (result == 0) {
        // The permission bits beyond the umask and the dates are those of the source.
        (void)::fchmod(out, info.st_mode & 07777);
        // The dates are set after the last write, because writing would change the modification
        // time again. Failures to set mode or dates are ignored and do not fail the copy.
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        (void)::futimens(out, times);
        if (syncData && ::fdatasync(out) != 0) {
            result = errno;
        }
    }
    // Some file systems report a failed write only at close, so this is checked before the rename.
    // An earlier error is kept in preference to this one.
    if (::close(out) != 0 && result == 0) {
        result = errno;
    }
    if (result == 0) {
        result = replace ? (::rename(temp.constData(), Native(target).constData()) == 0 ? 0 : errno)
                         : RenameNoReplace(temp.constData(), Native(target).constData());
    }
    if (result != 0) {
        ::unlink(temp.constData());
    }
    return result;
}

int MoveFileSafely(const QString& source, const QString& target, bool replace, TTransferProgress& progress,
                   QStringList* sourcesToRemove) {
    const QByteArray from = Native(source);
    const QByteArray to = Native(target);
    int result = replace ? (::rename(from.constData(), to.constData()) == 0 ? 0 : errno)
                         : RenameNoReplace(from.constData(), to.constData());
    // Only EXDEV leads on to the copy. Success and every other error, such as an existing target,
    // are final here.
    if (result != EXDEV) {
        return result;
    }
    struct stat before {};
    if (::lstat(from.constData(), &before) != 0) {
        return errno;
    }
    // The copy is synced on its own only when the source is deleted right below. With a list, 300
    // moves share the one sync in RemoveMovedSources.
    result = CopyFileSafely(source, target, replace, progress, !sourcesToRemove);
    if (result != 0) {
        return result;
    }
    // The source goes only once the copy is known whole.
    struct stat after {};
    if (::lstat(to.constData(), &after) != 0) {
        return errno;
    }
    // The size is compared with the one read before the copy, so a source that grew or shrank
    // meanwhile gives EIO. Both files then stay in place.
    if (!S_ISLNK(before.st_mode) && after.st_size != before.st_size) {
        return EIO;
    }
    if (sourcesToRemove) {
        sourcesToRemove->append(source);
        return 0;
    }
    return ::unlink(from.constData()) == 0 ? 0 : errno;
}

// Every copy must be on the file system of targetFolder, since syncfs covers only the one its
// descriptor belongs to.
int RemoveMovedSources(const QString& targetFolder, const QStringList& sources) {
    if (sources.isEmpty()) {
        return 0;
    }
    const int folder = ::open(Native(targetFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return errno;
    }
    const int synced = ::syncfs(folder) == 0 ? 0 : errno;
    ::close(folder);
    // If the sync fails, no source is deleted, as the copies may not be on the disk yet.
    if (synced != 0) {
        return synced;
    }
    int result = 0;
    for (const QString& source : sources) {
        // One failure does not stop the others; the first error is the one returned.
        if (::unlink(Native(source).constData()) != 0 && result == 0) {
            result = errno;
        }
    }
    return result;
}

QString TransferErrorText(int error) {
    if (error == ECANCELED) {
        return QStringLiteral("cancelled");
    }
    if (error == EEXIST) {
        return QStringLiteral("the target exists");
    }
    // strerror answers in the encoding of the current locale, hence the conversion.
    return QString::fromLocal8Bit(std::strerror(error));
}
