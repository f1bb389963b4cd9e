/*
 * Copies or moves a single file and reports the outcome as an errno value, 0 for success. A move
 * first tries a rename and falls back to the copy only when the two paths lie on different file
 * systems. The copy recreates a symbolic link as a link and streams a regular file in chunks
 * through SafeFileReplace, which puts it in place on Commit. TTransferProgress is shared with the
 * window's thread: the copy writes the counters and reads Cancel, which it never resets, so the
 * caller must clear it before reusing the object.
 */
#include "dialogs/FileTransfer.h"

#include "platform/files/RenameNoReplace.h"
#include "platform/files/SafeFileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A link is made under a temporary name beside the target and renamed into place.
int CopyLink(const QString& source, const QString& target, bool replace) {
    char buffer[4096];
    // readlink adds no terminating zero, so one byte of the buffer is kept free for it.
    const ssize_t length = ::readlink(Native(source).constData(), buffer, sizeof buffer - 1);
    if (length < 0) {
        return errno;
    }
    buffer[length] = 0;
    // The temporary name lies in the target's own folder, as a rename works only within one file
    // system; the process id keeps two running programs apart.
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

void KeepTimes(const struct stat& from, const QString& target) {
    // utimensat expects the access time first, then the modification time.
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    // A copy whose dates could not be set is still a complete copy.
    (void)::utimensat(AT_FDCWD, Native(target).constData(), times, AT_SYMLINK_NOFOLLOW);
}

int CopyBytes(int in, SafeFileReplace& out, TTransferProgress& progress) {
    QByteArray chunk(int(kTransferChunk), Qt::Uninitialized);
    for (;;) {
        // Tested before each read, so a cancel takes effect after at most one more chunk of 1 MiB.
        if (progress.Cancel.load()) {
            return ECANCELED;
        }
        const ssize_t got = ::read(in, chunk.data(), size_t(chunk.size()));
        if (got < 0) {
            // A signal interrupted the read before any data came; it is simply repeated.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        out.Write(QByteArrayView(chunk.constData(), got));
        // A read may return less than a full chunk, so got is what counts. With full reads, a file
        // of 2.5 MiB reports 1, 2 and then 2.5 MiB.
        progress.Done += got;
        if (progress.ChunkHook) {
            progress.ChunkHook(progress.Done.load());
        }
    }
}

} // namespace

int CopyFileSafely(const QString& source, const QString& target, bool replace, TTransferProgress& progress) {
    struct stat info {};
    // lstat looks at the link itself, where stat would describe the file it points to.
    if (::lstat(Native(source).constData(), &info) != 0) {
        return errno;
    }
    if (S_ISLNK(info.st_mode)) {
        return CopyLink(source, target, replace);
    }
    // Folders, pipes and devices are refused before the open, which could block on a pipe.
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    progress.Done = 0;
    progress.Total = info.st_size;
    // With O_NOFOLLOW the open fails if the source has become a symbolic link since the lstat.
    const int in = ::open(Native(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        return errno;
    }
    int result = 0;
    try {
        SafeReplaceOptions options;
        // The mask drops the file type and keeps the permission, set-id and sticky bits.
        options.Mode = info.st_mode & 07777;
        options.Rule = replace ? SafeTargetRule::Any : SafeTargetRule::MustNotExist;
        SafeFileReplace out(target, options);
        result = CopyBytes(in, out, progress);
        if (result == 0) {
            out.Commit();
            // Done after Commit, because only then does the target path name the new file.
            KeepTimes(info, out.TargetPath());
        }
    } catch (const SafeFileError& e) {
        // An error without a number must not come out as 0: MoveFileSafely would take that for
        // success and delete the source.
        result = e.Error() != 0 ? e.Error() : EIO;
    }
    ::close(in);
    return result;
}

int MoveFileSafely(const QString& source, const QString& target, bool replace, TTransferProgress& progress) {
    const QByteArray from = Native(source);
    const QByteArray to = Native(target);
    int result = replace ? (::rename(from.constData(), to.constData()) == 0 ? 0 : errno)
                         : RenameNoReplace(from.constData(), to.constData());
    // Success and every other failure end here; only EXDEV, a target on another file system, calls
    // for a copy.
    if (result != EXDEV) {
        return result;
    }
    struct stat before {};
    if (::lstat(from.constData(), &before) != 0) {
        return errno;
    }
    result = CopyFileSafely(source, target, replace, progress);
    if (result != 0) {
        return result;
    }
    // The source goes only once the copy is known whole.
    struct stat after {};
    if (::lstat(to.constData(), &after) != 0) {
        return errno;
    }
    // A changed size means the source grew or shrank during the copy, or the copy is short; the
    // source then stays. Links are exempt from the comparison.
    if (!S_ISLNK(before.st_mode) && after.st_size != before.st_size) {
        return EIO;
    }
    return ::unlink(from.constData()) == 0 ? 0 : errno;
}

QString TransferErrorText(int error) {
    if (error == ECANCELED) {
        return QStringLiteral("cancelled");
    }
    if (error == EEXIST) {
        return QStringLiteral("the target exists");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}
