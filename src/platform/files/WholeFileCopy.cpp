/*
 * Puts a file's bytes, or a block of memory, under a destination name by way of a hidden file in
 * the same directory. Both entry points unlink a leftover hidden file, create it anew, fill it,
 * and pass it with the failure so far to Commit, which runs the caller's hook and then renames the
 * file or removes it. An empty failure text stands for success, so a later step runs only while
 * the text is empty. System errors are taken from errno, which has to be read before another call
 * changes it.
 */
#include "platform/files/WholeFileCopy.h"
#include "platform/files/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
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
    // 1 << 17 is 131072 bytes, kept on the heap because that is a lot for a thread's stack.
    static constexpr std::size_t kBlock = 1 << 17;
    auto buffer = std::make_unique<char[]>(kBlock);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), kBlock);
        // End of file is the one way to succeed: the loop copies whatever is there and knows no
        // expected size, which is why the caller compares sizes afterwards.
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write may take fewer bytes than offered: if 100000 of 131072 go out, the next round
        // offers the remaining 31072 from offset 100000.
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
        // With null offsets the kernel uses and advances the positions of both descriptors, so
        // only the remaining count is tracked here. An empty source never enters the loop and
        // counts as copied.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
            // size - left is what has been copied already: with size 1000 and left 400 both files
            // are placed at 600, and the plain copy goes on from there.
            return ::lseek(in, size - left, SEEK_SET) >= 0 && ::lseek(out, size - left, SEEK_SET) >= 0 &&
                   CopyByReadWrite(in, out);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero while bytes are still expected means the source ended before its stated size, so it
        // counts as a failure and does not loop.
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
        // A write of zero bytes is a failure too, otherwise the loop might never end. With size 0
        // nothing is written and at is not read.
        if (put <= 0) {
            return false;
        }
        at += put;
        size -= put;
    }
    return true;
}

// The text with the system's reason, read before anything else can change errno.
WholeCopyFailure Failed(const QString& text) {
    const int error = errno;
    return {text + ": " + QString::fromLocal8Bit(std::strerror(error)), error};
}

// The rename into place; with noReplace an existing destination stays and the call fails with
// EEXIST (a hard link does the same where the file system lacks the flag).
bool RenameInPlace(const QByteArray& from, const QByteArray& to, bool noReplace) {
    if (!noReplace) {
        return ::rename(from.constData(), to.constData()) == 0;
    }
    // The kernel tests for the name and renames in one step, so no other program can take the name
    // in between.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Any other error, EEXIST among them, is a real answer and goes back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // After the link both names lead to the same file; removing the hidden one completes the move.
    if (::link(from.constData(), to.constData()) != 0) {
        return false;
    }
    ::unlink(from.constData());
    return true;
}

// The common end of both forms: the hidden file finished, checked and renamed, or removed.
WholeCopyFailure Commit(const QString& temp, const QString& dest, WholeCopyFailure failure,
                        const WholeCopyOptions& options) {
    const QByteArray tempName = QFile::encodeName(temp);
    // The hook sees a file whose descriptor has gone out of scope in the caller. Its text becomes
    // the failure, with Errno left at 0.
    if (failure.Text.isEmpty() && options.Finish) {
        failure.Text = options.Finish(temp);
    }
    if (failure.Text.isEmpty() && !RenameInPlace(tempName, QFile::encodeName(dest), options.NoReplace)) {
        failure = Failed("Cannot rename " + temp + " to " + dest);
    }
    // This also covers a failed rename. The error number is already stored in failure, so the
    // unlink may change errno.
    if (!failure.Text.isEmpty()) {
        ::unlink(tempName.constData());
    }
    return failure;
}

} // namespace

// For "/a/b.jpg" this gives "/a/.b.jpg.sync-part". The same directory keeps the rename within one
// file system, and a name that depends on dest alone lets the next copy find and remove what an
// interrupted one left.
QString WholeCopyTempName(const QString& dest) {
    const QFileInfo target(dest);
    return target.absolutePath() + "/." + target.fileName() + ".sync-part";
}

WholeCopyFailure CopyFileThroughTempWithErrno(const QString& source, const QString& dest,
                                              const WholeCopyOptions& options) {
    const QByteArray from = QFile::encodeName(source);
    // Non-blocking, so a pipe under the name is refused below instead of waiting for a writer
    // (the flag means nothing to the regular file read afterwards).
    TFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (in.Fd < 0 || ::fstat(in.Fd, &info) != 0) {
        return Failed("Cannot read " + source);
    }
    if (!S_ISREG(info.st_mode)) {
        // No call has failed at this point, so errno is set by hand for Failed to pick up.
        errno = EINVAL;
        return Failed("Cannot read " + source);
    }
    const QString temp = WholeCopyTempName(dest);
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    // The mask drops execute and set-id bits, and 0600 keeps the owner's access: a source of 0555
    // becomes 0444, then 0644. The process's umask still applies when the file is created.
    const mode_t mode = options.KeepMode ? (info.st_mode & 0666) | 0600 : 0644;
    WholeCopyFailure failure;
    {
        TFd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (out.Fd < 0) {
            return Failed("Cannot create " + temp);
        }
        struct stat written {};
        // The copy keeps the source's modification time: a later sync matches a device picture
        // whose GUID changed by its file date.
        const timespec times[2] = {info.st_atim, info.st_mtim};
        // The order matters: writing would change the modification time, so the dates are set
        // after the bytes, and the flush follows both. The final size check notices a source that
        // grew while it was copied by read and write.
        if (!CopyContents(in.Fd, out.Fd, qint64(info.st_size))) {
            failure = Failed("Cannot copy file " + source + " to " + dest);
        } else if (options.KeepTimes && ::futimens(out.Fd, times) != 0) {
            failure = Failed("Cannot date " + dest);
        } else if (options.Flush && ::fsync(out.Fd) != 0) {
            failure = Failed("Cannot write " + dest);
        } else if (::fstat(out.Fd, &written) != 0 || written.st_size != info.st_size) {
            failure = {"The copy of " + source + " is incomplete", 0};
        }
    }
    return Commit(temp, dest, failure, options);
}

QString CopyFileThroughTemp(const QString& source, const QString& dest, const WholeCopyOptions& options) {
    return CopyFileThroughTempWithErrno(source, dest, options).Text;
}

// There is no source here, so KeepMode and KeepTimes have no effect; Flush, Finish and NoReplace
// work as in a file copy.
QString WriteFileThroughTemp(const QString& dest, QByteArrayView bytes, const WholeCopyOptions& options) {
    const QString temp = WholeCopyTempName(dest);
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    WholeCopyFailure failure;
    {
        TFd out(::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (out.Fd < 0) {
            return "Cannot create " + temp + ": " + ErrnoText();
        }
        // A failed write skips the flush, so errno still holds the write's reason when Failed
        // reads it.
        if (!WriteAll(out.Fd, bytes.data(), bytes.size()) || (options.Flush && ::fsync(out.Fd) != 0)) {
            failure = Failed("Cannot write " + dest);
        }
    }
    return Commit(temp, dest, failure, options).Text;
}
