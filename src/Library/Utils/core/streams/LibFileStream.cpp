/*
 * Opens files under an advisory lock and retries while another holder has it. PlanFor turns the
 * mode bits into open flags and a lock kind, OpenLocked makes one attempt, and the TSafeFileStream
 * constructor repeats it with a wait in between, then hands the descriptor to QFile. The lock
 * belongs to that descriptor, so closing the stream releases it. TSafeMemoryStream uses such a
 * stream just long enough to copy the file.
 */
#include "Library/Utils/core/streams/LibFileStream.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Holds the replacement wait for the whole process; while it is empty the constructor sleeps.
std::function<void(int)>& RetryWait() {
    static std::function<void(int)> wait;
    return wait;
}

struct OpenPlan {
    int Flags = 0;
    QIODevice::OpenMode Mode;
    int Lock = LOCK_EX;
    bool Create = false;
};

OpenPlan PlanFor(quint16 mode) {
    OpenPlan plan;
    // All the high bits must be set for a create. For example, fmOpenRead | fmShareDenyNone is
    // 0x0040: no create, access 0 and share 0x0040, giving O_RDONLY with LOCK_SH. A mode without
    // sharing bits, fmCreate alone included, locks exclusively.
    plan.Create = (mode & fmCreate) == fmCreate;
    const int share = mode & 0x00F0;
    if (plan.Create) {
        // Created files are truncated only once the lock is held, so a reader never loses them.
        plan.Flags = O_RDWR | O_CREAT;
        plan.Mode = QIODevice::ReadWrite;
    } else {
        const int access = mode & 0x0003;
        plan.Flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
        plan.Mode = access == fmOpenWrite       ? QIODevice::WriteOnly
                    : access == fmOpenReadWrite ? QIODevice::ReadWrite
                                                : QIODevice::ReadOnly;
    }
    // Sharing that lets others read or write is a shared lock; denying others, an exclusive one.
    plan.Lock = (share == fmShareDenyWrite || share == fmShareDenyNone) ? LOCK_SH : LOCK_EX;
    return plan;
}

// Kept apart from ECvPlainError so that the constructor can retry this case alone.
struct SharingViolation {};

// Opens and locks; raises SharingViolation when the lock is held elsewhere.
int OpenLocked(const QString& fileName, const OpenPlan& plan) {
    // O_CLOEXEC keeps the descriptor out of programs started later; an inherited copy would hold
    // the lock after this stream has closed.
    const int fd = ::open(QFile::encodeName(fileName).constData(), plan.Flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        const QString what =
            plan.Create ? QStringLiteral("Cannot create file") : QStringLiteral("Cannot open file");
        throw ECvPlainError(QStringLiteral("%1 \"%2\". %3")
                                .arg(what, fileName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    int rc;
    while ((rc = ::flock(fd, plan.Lock | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        throw SharingViolation{};
    }
    // Other lock failures (file systems without flock) leave the file unlocked, as before.
    if (plan.Create && ::ftruncate(fd, 0) != 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        ::close(fd);
        throw ECvPlainError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(fileName, QString::fromLocal8Bit(std::strerror(err))));
    }
    return fd;
}

} // namespace

TSafeFileStream::TSafeFileStream(const QString& fileName, quint16 mode, int attempts) : QFile(fileName) {
    const OpenPlan plan = PlanFor(mode);
    for (int tried = 1;; ++tried) {
        try {
            const int fd = OpenLocked(fileName, plan);
            // With AutoCloseHandle QFile owns the descriptor once open succeeds; until then it
            // must be closed by hand.
            if (!open(fd, plan.Mode, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                throw ECvPlainError(
                    QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, errorString()));
            }
            return;
        } catch (const SharingViolation&) {
            // The count includes the first try: 3 attempts mean two waits, and a count of 0 or
            // less still tries once.
            if (tried >= attempts) {
                throw ECvPlainError(QStringLiteral("Tried %1 times to access : %2 - Error %3")
                                        .arg(attempts)
                                        .arg(fileName, QLatin1String(SharingViolationText)));
            }
        }
        if (RetryWait()) {
            RetryWait()(250);
        } else {
            QThread::msleep(250);
        }
    }
}

void TSafeFileStream::SetRetryWait(std::function<void(int ms)> wait) {
    RetryWait() = std::move(wait);
}

void TSafeMemoryStream::LoadFromFile(const QString& fileName) {
    QByteArray bytes;
    {
        // With 40 attempts there are 39 waits, about 9.75 seconds, before this raises. The inner
        // block releases the file and its lock early, and a raise leaves the old content
        // untouched.
        TSafeFileStream file(fileName, fmOpenRead | fmShareDenyNone, 40);
        bytes = file.readAll();
    }
    // QBuffer refuses setData while it is open, so it is closed first.
    close();
    setData(bytes);
    open(QIODevice::ReadWrite);
}
