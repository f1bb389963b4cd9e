#include "platform/files/SafeFileReplace.h"

#include "platform/files/RenameNoReplace.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kTempPrefix[] = ".am-";
constexpr int kIdLength = 36; // 8-4-4-4-12 hex digits
constexpr int kMaxSuffixLength = 24;
constexpr int kMaxLinkHops = 40; // the kernel's own limit (ELOOP)

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString ReplaceErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

SafeFileError Failure(SafeFileError::Step step, int error, const QString& what, const QString& path) {
    return SafeFileError(step, error, what.arg(path) + QStringLiteral(": ") + ReplaceErrorText(error));
}

bool IsSuffixChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// What may follow the id: nothing, or a short extension-like tail.
bool IsSuffix(const char* s) {
    const size_t length = std::strlen(s);
    return length == 0 || ((s[0] == '.' || s[0] == '-') && length <= size_t(kMaxSuffixLength) &&
                           std::all_of(s, s + length, IsSuffixChar));
}

// A suffix that would hide the file from the stale-file sweep is left off.
QString UsableSuffix(const QString& suffix) {
    const QByteArray native = Native(suffix);
    return IsSuffix(native.constData()) ? suffix : QString();
}

// umask(2) can only be read by setting it, which would loosen the files other threads create
// meanwhile; the kernel shows it in the process status instead.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022; // kernels before 4.7 do not show it: the usual value
}

// Durability of the rename itself; the new bytes are in place whatever this returns (some
// file systems refuse to sync a folder), so a failure here is no failure of the replacement.
void SyncFolder(const QString& folder) {
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::chrono::system_clock::time_point TimeOf(const timespec& t) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                        std::chrono::nanoseconds(t.tv_nsec)));
}

} // namespace

bool SafeFileIdentity::operator==(const SafeFileIdentity& o) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return Device == o.Device && Inode == o.Inode && Size == o.Size && same(Modified, o.Modified) &&
           same(Changed, o.Changed);
}

std::optional<SafeFileIdentity> RegularFileIdentity(const QString& path) {
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return SafeFileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

SafeFileError::SafeFileError(Step step, int error, const QString& message)
    : std::runtime_error(message.toStdString()), FStep(step), FError(error) {}

QString ReplacedFileOf(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const QByteArray native = Native(current);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(native.constData(), buffer, sizeof buffer);
        if (n <= 0 || size_t(n) >= sizeof buffer) {
            return current;
        }
        const QString link = QFile::decodeName(QByteArray(buffer, n));
        current = link.startsWith(u'/') ? link : QFileInfo(current).absolutePath() + u'/' + link;
    }
    return current;
}

SafeFileReplace::SafeFileReplace(const QString& path, SafeReplaceOptions options)
    : FPath(path), FOptions(std::move(options)) {
    FTarget = FOptions.Unchanged ? QFileInfo(path).absoluteFilePath() : ReplacedFileOf(path);
    using Step = SafeFileError::Step;
    // Replacing a file that may not be written would get round its permissions; a chain of
    // links too long to follow is refused here as well (ELOOP).
    if (::faccessat(AT_FDCWD, Native(FTarget).constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        throw Failure(Step::Create, errno, QStringLiteral("Unable to write %1"), FPath);
    }
    const QString folder = QFileInfo(FTarget).absolutePath();
    const QString suffix = UsableSuffix(FOptions.Suffix);
    for (int attempt = 0; attempt < 8 && FFd < 0; ++attempt) {
        FTemp = folder + u'/' + QLatin1String(kTempPrefix) +
                QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
        FFd = ::open(Native(FTemp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (FFd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (FFd < 0) {
        throw Failure(Step::Create, errno, QStringLiteral("Unable to create a temporary file in %1"), folder);
    }
    // Owner only while it holds the new bytes; a strict umask must not stop a writer that
    // opens it by name.
    ::fchmod(FFd, 0600);
}

SafeFileReplace::~SafeFileReplace() {
    if (FFd >= 0) {
        ::close(FFd);
    }
    if (FReplacedFd >= 0) {
        ::close(FReplacedFd);
    }
    if (!FCommitted) {
        ::unlink(Native(FTemp).constData());
    }
}

void SafeFileReplace::Write(QByteArrayView bytes) {
    FSynced = FStarted = false;
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    if (FFd < 0 || FCommitted) {
        FWriteFailed = true;
        throw Failure(SafeFileError::Step::Write, EBADF, QStringLiteral("Unable to write %1"), FPath);
    }
    while (left > 0) {
        const ssize_t n = ::write(FFd, data, size_t(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            FWriteFailed = true;
            throw Failure(SafeFileError::Step::Write, n < 0 ? errno : EIO,
                          QStringLiteral("Unable to write %1"), FPath);
        }
        data += n;
        left -= n;
    }
}

void SafeFileReplace::StartSync() {
    const int fd = FinishingFd();
    ApplyOwnerAndMode(fd);
    // Only a head start: a file system without it still gets everything from fsync.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    struct stat held {};
    FStarted = ::fstat(fd, &held) == 0;
    FStartedDev = held.st_dev;
    FStartedIno = held.st_ino;
}

void SafeFileReplace::Sync() {
    if (FSyncError != 0) {
        throw Failure(SafeFileError::Step::Commit, FSyncError, QStringLiteral("Unable to sync %1"), FPath);
    }
    const int fd = FinishingFd();
    if (SyncedAsIs(fd)) {
        return;
    }
    PrepareFinishing(fd);
    if (::fsync(fd) != 0) {
        FSyncError = errno;
        throw Failure(SafeFileError::Step::Commit, FSyncError, QStringLiteral("Unable to sync %1"), FPath);
    }
    MarkSynced(fd);
}

void SafeFileReplace::SyncReplacements(const std::vector<SafeFileReplace*>& batch) {
    std::vector<std::pair<SafeFileReplace*, int>> pending;
    std::vector<std::pair<dev_t, int>> fileSystems; // one open file on each
    for (SafeFileReplace* replace : batch) {
        try {
            if (!replace || replace->FSyncError != 0) {
                continue;
            }
            const int fd = replace->FinishingFd();
            if (replace->SyncedAsIs(fd)) {
                continue;
            }
            replace->PrepareFinishing(fd);
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            pending.emplace_back(replace, fd);
            struct stat st {};
            if (::fstat(fd, &st) == 0 && std::none_of(fileSystems.begin(), fileSystems.end(),
                                                      [&](const auto& f) { return f.first == st.st_dev; })) {
                fileSystems.emplace_back(st.st_dev, fd);
            }
        } catch (const SafeFileError&) {
            // Left unsynced: its own Sync or Commit meets the failure again and reports it.
        }
    }
    // The flush also writes the files' modes and owners, which fdatasync may leave behind.
    for (const auto& fileSystem : fileSystems) {
        ::syncfs(fileSystem.second);
    }
    // Each file's write errors, which the flush of its file system does not name; cheap once it
    // is on disk.
    for (const auto& [replace, fd] : pending) {
        if (::fdatasync(fd) != 0) {
            replace->FSyncError = errno;
        } else {
            replace->MarkSynced(fd);
        }
    }
}

void SafeFileReplace::PrepareFinishing(int fd) {
    struct stat held {};
    // Setting the mode again would change the file once more, after its writing began.
    if (!(FStarted && ::fstat(fd, &held) == 0 && held.st_dev == FStartedDev && held.st_ino == FStartedIno)) {
        ApplyOwnerAndMode(fd);
    }
}

void SafeFileReplace::MarkSynced(int fd) {
    struct stat held {};
    FSynced = ::fstat(fd, &held) == 0;
    FSyncedDev = held.st_dev;
    FSyncedIno = held.st_ino;
}

// A file changed after its sync (by name, through another inode) is finished again.
bool SafeFileReplace::SyncedAsIs(int fd) const {
    struct stat held {};
    return FSynced && ::fstat(fd, &held) == 0 && held.st_dev == FSyncedDev && held.st_ino == FSyncedIno;
}

void SafeFileReplace::Commit() {
    if (FCommitted) {
        return;
    }
    if (FWriteFailed) {
        throw SafeFileError(SafeFileError::Step::Commit, EIO,
                            QStringLiteral("Unable to replace %1: not all bytes were written").arg(FPath));
    }
    if (FOptions.Durable) {
        Sync();
    } else {
        PrepareFinishing(FinishingFd());
    }
    CloseFd();
    Rename();
    FCommitted = true;
    if (FOptions.SyncFolder && FOptions.Durable) {
        SyncFolder(QFileInfo(FTarget).absolutePath());
    }
}

// The open file that holds the new bytes. An outside writer (the imaging library, SQLite)
// may have written the temporary file by its name, even put a new file there: what the name
// holds now is what goes in place.
int SafeFileReplace::FinishingFd() {
    const QByteArray temp = Native(FTemp);
    struct stat named {};
    if (::lstat(temp.constData(), &named) != 0) {
        throw Failure(SafeFileError::Step::Commit, errno, QStringLiteral("Unable to replace %1"), FPath);
    }
    struct stat held {};
    if (FFd >= 0 && ::fstat(FFd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        return FFd;
    }
    if (FFd >= 0) {
        ::close(FFd); // the file it held is no longer the one at the name
    }
    FFd = ::open(temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (FFd < 0) {
        throw Failure(SafeFileError::Step::Commit, errno, QStringLiteral("Unable to replace %1"), FPath);
    }
    if (::fstat(FFd, &held) != 0 || !S_ISREG(held.st_mode)) {
        throw Failure(SafeFileError::Step::Commit, EINVAL, QStringLiteral("Unable to replace %1"), FPath);
    }
    return FFd;
}

void SafeFileReplace::ApplyOwnerAndMode(int fd) {
    struct stat old {};
    const bool exists = ::stat(Native(FTarget).constData(), &old) == 0;
    mode_t mode = FOptions.Mode ? *FOptions.Mode
                  : exists      ? mode_t(old.st_mode & 07777)
                                : 0666 & ~CurrentUmask();
    struct stat mine {};
    if (exists && ::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
        // Only root may give a file away; others keep at least the group where they belong to
        // it. What cannot be kept goes to the writer, as with any editor, and then the set-id
        // bits are dropped so that they never come to mean another user or group.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            mode &= ~mode_t(S_ISGID);
        }
        if (::fstat(fd, &mine) == 0 && mine.st_uid != old.st_uid) {
            mode &= ~mode_t(S_ISUID);
        }
    }
    if (::fchmod(fd, mode) != 0) {
        throw Failure(SafeFileError::Step::Commit, errno,
                      QStringLiteral("Unable to set the permissions of %1"), FPath);
    }
}

void SafeFileReplace::Rename() {
    const QByteArray temp = Native(FTemp);
    const QByteArray target = Native(FTarget);
    int error = 0;
    struct stat st {};
    if (FOptions.Rule == SafeTargetRule::MustNotExist) {
        error = RenameNoReplace(temp.constData(), target.constData());
    } else if (FOptions.Rule == SafeTargetRule::MustExist && ::lstat(target.constData(), &st) != 0) {
        error = errno;
    } else if (FOptions.Unchanged && RegularFileIdentity(FTarget) != FOptions.Unchanged) {
        error = ESTALE;
    } else {
        // A path, not an open file: no read permission needed, and a device or pipe is not opened.
        const int held = FOptions.HoldReplaced && FReplacedFd < 0
                             ? ::open(target.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                             : -1;
        if (::rename(temp.constData(), target.constData()) != 0) {
            error = errno;
            if (held >= 0) {
                ::close(held);
            }
        } else {
            FReplacedFd = held;
        }
    }
    if (error == ESTALE) {
        throw SafeFileError(
            SafeFileError::Step::Commit, error,
            QStringLiteral("Unable to replace %1: it changed while the new file was made").arg(FPath));
    }
    if (error != 0) {
        throw Failure(SafeFileError::Step::Commit, error, QStringLiteral("Unable to replace %1"), FPath);
    }
}

void SafeFileReplace::CloseFd() {
    const int fd = FFd;
    FFd = -1;
    // A file system that reports a write failure only at close (NFS) must not get a replacement.
    if (::close(fd) != 0 && errno != EINTR) {
        throw Failure(SafeFileError::Step::Commit, errno, QStringLiteral("Unable to write %1"), FPath);
    }
}

void SyncFolderOf(const QString& path) {
    SyncFolder(QFileInfo(path).absolutePath());
}

FolderSyncs::~FolderSyncs() {
    for (const QString& folder : std::as_const(FFolders)) {
        SyncFolder(folder);
    }
}

void FolderSyncs::Add(const QString& file) {
    FFolders.insert(QFileInfo(file).absolutePath());
}

void ReplaceFileSafely(const QString& path, QByteArrayView bytes, const SafeReplaceOptions& options) {
    SafeFileReplace replace(path, options);
    replace.Write(bytes);
    replace.Commit();
}

bool IsReplaceTempName(const char* name) {
    const size_t prefix = sizeof kTempPrefix - 1;
    if (std::strncmp(name, kTempPrefix, prefix) != 0) {
        return false;
    }
    const char* id = name + prefix;
    for (int i = 0; i < kIdLength; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) {
            return false;
        }
    }
    return IsSuffix(id + kIdLength);
}

bool RemoveStaleReplaceTemp(int folderFd, const char* name, std::chrono::system_clock::time_point now) {
    if (!IsReplaceTempName(name)) {
        return false;
    }
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // The later of the write and change times: a writer that gives the file an old write time
    // still shows as busy.
    const auto touched = std::max(TimeOf(st.st_mtim), TimeOf(st.st_ctim));
    return now - touched >= kStaleReplaceTempAge && ::unlinkat(folderFd, name, 0) == 0;
}

namespace {

// Deep enough for any device's folders; a deeper tree is left, never walked without end.
constexpr int kMaxSweepDepth = 32;

int SweepFolder(int folderFd, std::chrono::system_clock::time_point now, int depth) {
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (RemoveStaleReplaceTemp(::dirfd(dir), name, now)) {
            ++removed;
            continue;
        }
        if (depth < kMaxSweepDepth && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removed += SweepFolder(child, now, depth + 1);
            }
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace

int RemoveStaleReplaceTemps(const QString& folder, std::chrono::system_clock::time_point now) {
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : SweepFolder(fd, now, 0);
}
