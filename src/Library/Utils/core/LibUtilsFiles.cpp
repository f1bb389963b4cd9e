/*
 * Splits and compares path texts, makes temporary and unique names, and queries, lists, counts,
 * deletes and writes files through POSIX calls and Qt. The path helpers work on text alone, while
 * the queries go through a few stat wrappers and answer a missing file with a plain value such as
 * -1, 0 or an empty text; calls that create or write raise ECvException instead. Folder walks hand
 * open descriptors down from level to level and do not follow links they meet inside. The
 * temporary names share one private folder, chosen at first use and kept for the whole process.
 */
#include "Library/Utils/core/LibUtilsFiles.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "platform/files/SafeFileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString SystemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Follows links, so a link to a folder is reported as a folder and a dangling link as missing.
bool StatPath(const QString& path, struct stat& st) {
    return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0;
}

// Uses lstat, so the link itself is looked at and a dangling one still counts as an entry. The
// functions that search for a free name rely on this.
bool EntryExists(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(Native(path).constData(), &st) == 0;
}

qint64 SizeOf(const struct stat& st) {
    // A folder's entry carries no size of its own.
    return S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
}

// The folder that holds the private temporary folder's fall-back: this user's cache.
QString MakePrivateFolder(const QString& path) {
    // mkpath leaves the mode to the process's umask, so the chmod after it closes the last folder
    // to other users.
    QDir().mkpath(path);
    ::chmod(Native(path).constData(), 0700);
    return path;
}

QString PrivateTempFolder() {
    // One folder per process under the system's temporary folder; random name, mode 0700,
    // so no other user can guess, pre-create or link the files made in it.
    static QTemporaryDir dir(QDir::tempPath() + "/ambrelis-XXXXXX");
    // Evaluated once, so later calls give the same folder. The static QTemporaryDir removes its
    // folder and contents when it is destroyed at program exit; the fall-back in the cache has no
    // such owner and stays.
    static const QString path =
        dir.isValid()
            ? dir.path()
            : MakePrivateFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/tmp");
    return path;
}

// Gives the program from the first Exec line of the [Desktop Entry] group. Other groups may have
// Exec lines of their own, which is why the group is tracked. An unreadable file, a missing Exec
// line or a program that is not found gives an empty text.
QString DesktopExecutable(const QString& desktopFile) {
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
        } else if (inEntry && line.startsWith("Exec=")) {
            QString command = line.mid(5).trimmed();
            QString program;
            if (command.startsWith('"')) {
                // A quoted program may hold blanks: in "/opt/a b/run" %f the closing quote is at
                // 13, so 12 characters from index 1 give /opt/a b/run.
                program = command.mid(1, command.indexOf('"', 1) - 1);
            } else {
                // Arguments and field codes after the first blank are dropped: "viewer %U" gives
                // "viewer", which is then searched for in PATH.
                program = command.section(' ', 0, 0);
            }
            return QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
        }
    }
    return QString();
}

// Looks up one MIME type in one group of a list file; section is given with its brackets.
// "image/png=a.desktop;b.desktop;" gives two ids, as the empty part after the last semicolon is
// skipped. The first matching line decides.
QStringList DesktopIdsFor(const QString& listFile, const QString& section, const QString& mime) {
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[')) {
            inSection = line == section;
        } else if (inSection && line.section('=', 0, 0).trimmed() == mime) {
            return line.section('=', 1).split(';', Qt::SkipEmptyParts);
        }
    }
    return {};
}

// The user's and then the system's mimeapps.list files, in the order they count.
QStringList MimeAppsLists() {
    QStringList lists;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        lists << dir + "/mimeapps.list";
    }
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        lists << dir + "/mimeapps.list";
    }
    return lists;
}

// The order of the ids outranks the order of the folders: an id is tried in each folder before the
// next id gets its turn. An entry whose program is not installed is passed over.
QString ProgramOfDesktopIds(const QStringList& ids, const QStringList& applicationDirs) {
    for (const QString& id : ids) {
        for (const QString& dir : applicationDirs) {
            const QString path = dir + "/" + id.trimmed();
            if (QFile::exists(path)) {
                const QString program = DesktopExecutable(path);
                if (!program.isEmpty()) {
                    return program;
                }
            }
        }
    }
    return QString();
}

// Takes over dirFd: closedir closes it at the end, and when fdopendir fails it is closed by hand,
// so the caller must not close it again. A limit of 0 or less means no limit.
int CountEntriesAt(int dirFd, bool countSubFolders, bool recurse, int limit) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dirFd), ::closedir);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue; // only these two: other names with a leading point are ordinary entries
        }
        struct stat st {};
        // With AT_SYMLINK_NOFOLLOW a link to a folder counts as a plain entry and is not entered,
        // so links cannot lead the walk in circles. An entry whose status cannot be read counts as
        // a file.
        const bool isDir =
            ::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        if (!isDir) {
            ++count;
        } else {
            if (recurse) {
                // Opening relative to the open folder with O_NOFOLLOW refuses a folder that was
                // swapped for a link since the fstatat. A sub-folder that cannot be opened adds
                // nothing for its contents.
                const int fd =
                    ::openat(::dirfd(dir.get()), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    count += CountEntriesAt(fd, countSubFolders, recurse, limit);
                }
            }
            if (countSubFolders) {
                ++count;
            }
        }
        // The walk ends once the limit is passed, not reached: with limit 1 it goes on after the
        // first entry and stops at the second. The result then means "more than limit" and is no
        // exact total, since inner calls get the full limit too.
        if (limit > 0 && count > limit) {
            break;
        }
    }
    return count;
}

// With AT_REMOVEDIR unlinkat acts like rmdir and takes only an empty folder, so the contents must
// be gone before this is called.
bool RemoveEntryAt(int dirFd, const char* name, bool isDir) {
    return ::unlinkat(dirFd, name, isDir ? AT_REMOVEDIR : 0) == 0;
}

// Empties the folder open at dirFd and removes its sub-folders; links are removed, never followed.
void DeleteContentsAt(int dirFd) {
    // Owns dirFd in the same way as CountEntriesAt. Failures are not reported from here;
    // DeleteFolderTree learns of leftovers when its final rmdir fails.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dirFd), ::closedir);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const int fd = ::dirfd(dir.get());
    // The right to remove an entry comes from the mode of the folder holding it, so that folder is
    // changed, not the entry. This happens at most once per folder; removals that fail later get
    // no second try.
    bool madeWritable = false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const bool isDir = S_ISDIR(st.st_mode);
        if (isDir) {
            const int childFd = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) {
                // The folder must be writable before its entries can go.
                ::fchmod(childFd, (st.st_mode & 07777) | S_IRWXU);
                DeleteContentsAt(childFd);
            }
        }
        if (!RemoveEntryAt(fd, name, isDir) && !madeWritable) {
            // As clearing a read-only attribute: give the owner write access, then retry once.
            struct stat self {};
            if (::fstat(fd, &self) == 0) {
                ::fchmod(fd, (self.st_mode & 07777) | S_IRWXU);
            }
            madeWritable = true;
            RemoveEntryAt(fd, name, isDir);
        }
    }
}

} // namespace

// ---- File-name parts ----------------------------------------------------------------------

bool IsPathDelimiter(QChar c) {
    // Stored paths use backslashes and the system's use slashes, so both separate parts here and
    // neither can belong to a name.
    return c == '/' || c == '\\';
}

namespace {
// The -1 for "none" suits the callers' + 1: the name is then the whole text and the folder part is
// empty. For "a/b.txt" the index is 1, giving "b.txt" and "a/".
qsizetype LastDelimiter(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (IsPathDelimiter(path[i])) {
            return i;
        }
    }
    return -1;
}
} // namespace

QString ExtractFileName(const QString& path) {
    return path.mid(LastDelimiter(path) + 1);
}

QString ExtractFilePath(const QString& path) {
    return path.left(LastDelimiter(path) + 1);
}

// The result keeps its point. In "dir.x/file" the point at 3 lies before the delimiter at 5, so
// there is no extension. A name such as ".profile" is all extension.
QString ExtractFileExt(const QString& path) {
    const qsizetype dot = path.lastIndexOf('.');
    return dot > LastDelimiter(path) ? path.mid(dot) : QString();
}

// The new extension must bring its own point; an empty one just strips the old. "a.b/c" with
// ".tmp" becomes "a.b/c.tmp", because the point in the folder name does not count.
QString ChangeFileExt(const QString& path, const QString& extension) {
    const QString ext = ExtractFileExt(path);
    return path.left(path.size() - ext.size()) + extension;
}

// An empty path becomes "/", which is the root folder.
QString IncludeTrailingPathDelimiter(const QString& path) {
    return (!path.isEmpty() && IsPathDelimiter(path.back())) ? path : path + "/";
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
    QString result = path;
    // Several delimiters at the end all go, but the last remaining character stays, so "/" is kept
    // as the root.
    while (result.size() > 1 && IsPathDelimiter(result.back())) {
        result.chop(1);
    }
    return result;
}

QString StoredPathToOsPath(const QString& stored) {
    QString path = stored;
    return path.replace('\\', '/');
}

QString OsPathToStoredPath(const QString& path) {
    QString stored = path;
    return stored.replace('/', '\\');
}

// The common form in which paths are compared. It works on the text alone: "a\b\..\c/" becomes
// "a/c", but links are not resolved, relative paths stay relative and letter case is kept.
QString CanonicalPath(const QString& path) {
    if (path.isEmpty()) {
        return QString();
    }
    return QDir::cleanPath(StoredPathToOsPath(path));
}

// ---- Temporary folders and names --------------------------------------------------------

QString GetTempDirectory() {
    return IncludeTrailingPathDelimiter(PrivateTempFolder());
}

QString ForceTempDirectory() {
    const QString dir = GetTempDirectory();
    // The path is fixed for the process, so a folder that was deleted meanwhile is made again
    // under the same name, and its mode must be set again too.
    if (!SafeDirectoryExists(dir)) {
        if (!QDir().mkpath(dir)) {
            throw ECvException("Unable to create temporary directory. Unable to create " + dir);
        }
        ::chmod(Native(dir).constData(), 0700);
    }
    return dir;
}

// Only puts the path together; the sub-folder is not created.
QString GetTempSubFolder(const QString& name) {
    return name.isEmpty() ? GetTempDirectory() : GetTempDirectory() + name + "/";
}

// Creates an empty file to reserve the name, and leaves it to the caller to fill and remove. A
// slash in the prefix would point into a sub-folder, so it becomes an underscore.
QString TemporaryFilename(const QString& prefix) {
    QString safePrefix = prefix;
    safePrefix.replace('/', '_');
    QByteArray pattern = Native(ForceTempDirectory() + safePrefix) + "XXXXXX.tmp";
    // The 4 is the length of ".tmp", which must follow the six X characters that mkostemps
    // replaces in place. After the call, pattern holds the real name.
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        throw ECvException("Error with TemporaryFilename: " + SystemMessage(errno));
    }
    ::close(fd);
    return QFile::decodeName(pattern);
}

// Unlike TemporaryFilename this creates neither the file nor the folder; a caller that needs the
// folder to exist calls ForceTempDirectory first.
QString GuidTempFilename(const QString& extension) {
    return GetTempDirectory() + NewGuidString() + extension;
}

// ---- Existence and attributes -------------------------------------------------------------

bool SafeFileExists(const QString& path) {
    // Whatever exists and is no folder counts as a file, devices and pipes included.
    struct stat st {};
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool SafeDirectoryExists(const QString& path) {
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsSearchRecDirectory(const TSearchRec& entry) {
    return entry.Directory;
}

qint64 SearchRecFileSize(const TSearchRec& entry) {
    return entry.Size;
}

// An unreadable or missing folder gives the same empty list as an empty one. Links are described
// themselves, not their targets, so a link to a folder has SymLink set and Directory not. The
// order is the file system's own.
QList<TSearchRec> ListFolderEntries(const QString& folder) {
    QList<TSearchRec> result;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Native(folder).constData()), ::closedir);
    if (!dir) {
        return result;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat st {};
        // An entry that vanished after readdir named it is left out.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        TSearchRec rec;
        rec.Name = QFile::decodeName(entry->d_name);
        rec.Directory = S_ISDIR(st.st_mode);
        rec.SymLink = S_ISLNK(st.st_mode);
        rec.Size = SizeOf(st);
        rec.WriteTimeUtc = FileTimeToDateTime(st.st_mtim);
        result.append(rec);
    }
    return result;
}

// True also for a missing file or an empty path. AT_EACCESS asks with the effective user's rights,
// which are the ones that count when the file is opened.
bool IsFileReadOnly(const QString& path) {
    if (path.isEmpty() || ::faccessat(AT_FDCWD, Native(path).constData(), W_OK, AT_EACCESS) != 0) {
        return true;
    }
    // Saving rewrites the file through a temporary file in its folder.
    const QString folder = ExtractFilePath(QDir(path).absolutePath());
    return ::faccessat(AT_FDCWD, Native(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0;
}

bool ClearReadOnly(const QString& path) {
    if (!IsFileReadOnly(path)) {
        return true;
    }
    struct stat st {};
    if (!StatPath(path, st)) {
        return false;
    }
    const QByteArray native = Native(path);
    ::chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR);
    // Only the file's own access is tested here. A writable file in a folder closed to writing
    // thus gives true, although IsFileReadOnly still reports it as read-only.
    return ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0;
}

bool IsFileLocked(const QString& path) {
    // O_NONBLOCK keeps the open from waiting when the path is a pipe without a writer. A file that
    // cannot be opened is reported as not locked.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    bool locked = false;
    // Linux keeps flock locks apart from fcntl record locks, so both kinds are asked for. The
    // flock is tried without waiting and released at once; the answer holds only for this moment.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        locked = errno == EWOULDBLOCK;
    } else {
        ::flock(fd, LOCK_UN);
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        // F_OFD_GETLK takes no lock: it sets l_type to F_UNLCK when a write lock would be
        // possible. The zeroed l_start and l_len cover the whole file, and l_pid must be 0 for
        // this command.
        locked = ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    }
    ::close(fd);
    return locked;
}

// ---- Sizes and dates ----------------------------------------------------------------------

qint64 GetFileSize64(const QString& path) {
    // -1 means missing or unreadable, which keeps it apart from an empty file or a folder, both 0.
    struct stat st {};
    return StatPath(path, st) ? SizeOf(st) : -1;
}

qint64 GetFileSizeRetry(const QString& path, const std::function<void(int)>& wait) {
    qint64 size = GetFileSize64(path);
    // Up to five more readings 100 ms apart, so about half a second before the exception. A size
    // of 0 is a valid answer and ends the loop. With wait given, the caller decides how the pause
    // is spent.
    for (int attempt = 0; size == -1 && attempt < 5; ++attempt) {
        if (wait) {
            wait(100);
        } else {
            QThread::msleep(100);
        }
        size = GetFileSize64(path);
    }
    if (size == -1) {
        throw ECvException("Couldn't calculate filesize for file: " + path);
    }
    return size;
}

// Gives the write time in local time, whereas GetFileSizeAndWriteTimeUtc leaves it in UTC; the two
// must not be compared with each other. Both outputs are 0 when the file is missing.
void GetFileSizeAndDate(const QString& path, qint64& size, TDateTime& localDate) {
    size = 0;
    localDate = 0;
    struct stat st {};
    if (StatPath(path, st)) {
        size = SizeOf(st);
        localDate = UtcToLocalDateTime(FileTimeToDateTime(st.st_mtim));
    }
}

TDateTime GetFileDate(const QString& path) {
    qint64 size = 0;
    TDateTime date = 0;
    GetFileSizeAndDate(path, size, date);
    return date;
}

void GetFileSizeAndWriteTimeUtc(const QString& path, qint64& size, TDateTime& writeTime) {
    size = 0;
    writeTime = 0;
    struct stat st {};
    if (StatPath(path, st)) {
        size = SizeOf(st);
        writeTime = FileTimeToDateTime(st.st_mtim);
    }
}

TDateTime GetFileWriteTimeUtc(const QString& path) {
    qint64 size = 0;
    TDateTime time = 0;
    GetFileSizeAndWriteTimeUtc(path, size, time);
    return time;
}

void GetFileSizeAndTimesUtc(const QString& path, qint64& size, TDateTime& writeTime,
                            TDateTime& creationTime) {
    size = 0;
    writeTime = 0;
    creationTime = 0;
    // statx is used because plain stat has no birth time.
    struct statx stx {};
    if (path.isEmpty() ||
        ::statx(AT_FDCWD, Native(path).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        return;
    }
    size = S_ISDIR(stx.stx_mode) ? 0 : qint64(stx.stx_size);
    writeTime = FileTimeToDateTime(timespec{time_t(stx.stx_mtime.tv_sec), long(stx.stx_mtime.tv_nsec)});
    // The mask tells whether the file system filled in the birth time at all; without that check
    // an unset field could pass for a date.
    if ((stx.stx_mask & STATX_BTIME) && stx.stx_btime.tv_sec != 0) {
        creationTime =
            FileTimeToDateTime(timespec{time_t(stx.stx_btime.tv_sec), long(stx.stx_btime.tv_nsec)});
    }
    if (creationTime == 0) {
        // File systems without a birth time report the write time, as an unset creation time did.
        creationTime = writeTime;
    }
}

void SetFileDate(const QString& path, TDateTime localDate) {
    // The first element is the access time, which UTIME_OMIT leaves as it is; the second is the
    // write time. The date is taken as local, so it is the counterpart of GetFileDate.
    const struct timespec times[2] = {{0, UTIME_OMIT}, DateTimeToTimespec(LocalToUtcDateTime(localDate))};
    if (::utimensat(AT_FDCWD, Native(path).constData(), times, 0) != 0) {
        throw ECvException("Unable to SetFileDate: " + SystemMessage(errno));
    }
}

// ---- Names ----------------------------------------------------------------------------------

namespace {
// The nine characters no file name may hold, in their classic order.
const QString kForbiddenFilenameChars = QStringLiteral("/\\:*?\"<>|");

bool IsControlChar(QChar c) {
    return c.unicode() < 32 || c.unicode() == 127;
}
} // namespace

// Checks a single name, not a path, so slashes are refused. An empty name passes, as there is no
// character to object to.
bool IsValidFilename(const QString& name) {
    if (name == "." || name == "..") {
        return false;
    }
    for (const QChar c : name) {
        if (kForbiddenFilenameChars.contains(c) || IsControlChar(c)) {
            return false;
        }
    }
    return true;
}

// Each refused character is replaced one for one: " a:b?.txt " becomes "a_b_.txt". Different names
// can thus end up the same.
QString MakeValidFilename(const QString& name) {
    QString result = name.trimmed();
    for (QChar& c : result) {
        if (kForbiddenFilenameChars.contains(c) || IsControlChar(c)) {
            c = '_';
        }
    }
    // Joined to a folder, these would name the folder itself or its parent.
    if (result.isEmpty() || result == "." || result == "..") {
        return "_";
    }
    return result;
}

QString MakeUniqueFilename(const QString& fileName, const QString& separator) {
    // Any entry (a folder or a dangling link too) makes a name taken.
    if (!EntryExists(fileName)) {
        return fileName;
    }
    const QString ext = ExtractFileExt(fileName);
    const QString base = fileName.left(fileName.size() - ext.size());
    // With separator "_" a taken "pic.jpg" leads to "pic_01.jpg", then "pic_02.jpg"; after 99
    // comes 100, as the padding only fills up to two digits. The name is not reserved, so the
    // caller should create the file soon.
    for (int n = 1;; ++n) {
        const QString candidate = base + separator + QString::number(n).rightJustified(2, '0') + ext;
        if (!EntryExists(candidate)) {
            return candidate;
        }
    }
}

// The folder must end with a delimiter, since the parts are simply joined: "/t/" and "img" give
// "/t/img0.TMP" first. Numbers start at 0 and are not padded.
QString MakeUniqueNumberedFilename(const QString& folder, const QString& name, const QString& extension) {
    const QString ext = extension.isEmpty() ? QString(".TMP") : extension;
    for (int n = 0;; ++n) {
        const QString candidate = folder + name + QString::number(n) + ext;
        if (!EntryExists(candidate)) {
            return candidate;
        }
    }
}

QString GetAssociatedProgram(const QString& document) {
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(document);
    if (!mime.isValid()) {
        return QString();
    }
    QStringList mimeNames{mime.name()};
    mimeNames += mime.allAncestors();
    const QStringList appDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QStringList lists = MimeAppsLists();
    // The exact type comes first, then its ancestors. For each type the chosen defaults go before
    // the cache of installed programs, so a cached program for the exact type still beats a
    // default set for a more general one.
    for (const QString& name : mimeNames) {
        for (const QString& list : lists) {
            const QString program =
                ProgramOfDesktopIds(DesktopIdsFor(list, "[Default Applications]", name), appDirs);
            if (!program.isEmpty()) {
                return program;
            }
        }
        for (const QString& dir : appDirs) {
            const QString program =
                ProgramOfDesktopIds(DesktopIdsFor(dir + "/mimeinfo.cache", "[MIME Cache]", name), appDirs);
            if (!program.isEmpty()) {
                return program;
            }
        }
    }
    return QString();
}

// The first list that names the type decides, even if the programs behind its ids are not
// installed.
QStringList DefaultDesktopIds(const QString& mimeType) {
    for (const QString& list : MimeAppsLists()) {
        const QStringList ids = DesktopIdsFor(list, "[Default Applications]", mimeType);
        if (!ids.isEmpty()) {
            return ids;
        }
    }
    return {};
}

// ---- Folders and paths -----------------------------------------------------------------

QString GetParentFolder(const QString& folder) {
    // A relative folder is taken from the current directory, so the result is absolute.
    return QDir::cleanPath(QDir(StoredPathToOsPath(folder)).absoluteFilePath(".."));
}

// True only for the folder directly holding the file: "/a/b/c.txt" is in "/a/b" but not in "/a".
// For deeper levels there is IsASubDir.
bool IsFileInFolder(const QString& file, const QString& folder) {
    const QString path = CanonicalPath(file);
    return CanonicalPath(path.left(path.lastIndexOf('/') + 1)) == CanonicalPath(folder);
}

bool SameFolder(const QString& folder1, const QString& folder2) {
    return CanonicalPath(folder1) == CanonicalPath(folder2);
}

bool IsASubDir(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) {
        return false;
    }
    const QString p = CanonicalPath(path);
    const QString f = CanonicalPath(folder);
    if (f.size() > p.size() || !p.startsWith(f)) {
        return false;
    }
    // A shared beginning is not enough: "/ab" starts with "/a", but the next character is "b" and
    // no slash. The same folder counts as inside, and the endsWith test lets the root "/" hold its
    // children.
    return p.size() == f.size() || f.endsWith('/') || p[f.size()] == '/';
}

// Cuts by length without comparing, so path must really begin with baseFolder. For "/a" and
// "/a/b.txt" three characters go and "b.txt" is left.
QString RemoveBasePath(const QString& baseFolder, const QString& path) {
    return path.mid(IncludeTrailingPathDelimiter(baseFolder).size());
}

bool IsSkippedSystemFolder(const QString& path) {
    // The path is upper-cased and given slashes first, so the texts compared below must be in
    // capitals and use "/". The contains tests also match folders further down, the name tests
    // only the last part.
    const QString upper = StoredPathToOsPath(path).toUpper();
    const QString name = ExtractFileName(ExcludeTrailingPathDelimiter(upper));
    return upper.contains("TEMPORARY INTERNET FILES") || upper == "RECYCLED" || name == "RECYCLED" ||
           upper.contains("SYSTEM VOLUME INFORMATION") || upper.contains("NETSCAPE/USERS") ||
           // The recycle bins and repair folders found on Linux and on removable drives.
           name == "$RECYCLE.BIN" || name == "RECYCLER" || name == "LOST+FOUND" || name == ".TRASH" ||
           name.startsWith(".TRASH-");
}

bool IsProgramOrWindowsFolder(const QString& path) {
    // The added delimiter lets "/usr" itself match "/usr/" while "/usrdata" does not.
    const QString p = IncludeTrailingPathDelimiter(CanonicalPath(path));
    if (p.toUpper().contains("/PROGRAM FILES")) {
        return true;
    }
    // The system's own folders play the part of the Windows and program folders.
    static const char* const kSystemFolders[] = {
        "/bin/",  "/boot/", "/dev/",  "/etc/", "/lib/", "/lib32/",   "/lib64/",     "/libx32/", "/opt/",
        "/proc/", "/sbin/", "/snap/", "/sys/", "/usr/", "/var/lib/", "/var/cache/", "/var/log/"};
    for (const char* prefix : kSystemFolders) {
        if (p.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// 0 also stands for a folder that cannot be opened. Here a link given as the folder itself is
// followed, unlike links inside it.
int CountFolderEntries(const QString& folder, bool countSubFolders, bool recurse, int limit) {
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : CountEntriesAt(fd, countSubFolders, recurse, limit);
}

bool IsFolderEmpty(const QString& folder) {
    // Sub-folders count as entries, so a folder holding just an empty sub-folder is not empty. The
    // limit of 1 ends the walk early in large trees.
    return CountFolderEntries(folder, true, true, 1) < 1;
}

bool DeleteFolderTree(const QString& folder, bool removeFolder) {
    // A trailing delimiter must go first: with it, lstat would follow a link to a folder and the
    // target's contents would be deleted.
    const QByteArray native = Native(ExcludeTrailingPathDelimiter(folder));
    struct stat st {};
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0) {
        // Nothing there means there is nothing to empty, which is a success, but no folder was
        // removed, which is a failure if that was asked for.
        return !removeFolder;
    }
    if (!S_ISDIR(st.st_mode)) {
        // A link to a folder goes itself; what it points at is left alone.
        return removeFolder && ::unlink(native.constData()) == 0;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DeleteContentsAt(fd);
    }
    if (!removeFolder) {
        return true;
    }
    // rmdir fails while anything is left inside, so with removeFolder the result also tells
    // whether the whole tree went. Without it, true says nothing about leftovers.
    return ::rmdir(native.constData()) == 0;
}

// ---- Whole files and shortcuts ---------------------------------------------------------

QString LoadTextFile(const QString& path) {
    // A missing file reads as an empty text; one that exists but cannot be opened raises an
    // exception.
    if (!SafeFileExists(path)) {
        return QString();
    }
    return CvGuard("LoadTextFile failed:", [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw ECvException("Cannot open file \"" + path + "\". " + file.errorString());
        }
        return QString::fromUtf8(file.readAll());
    });
}

void SaveTextFile(const QString& path, const QString& text, bool append) {
    try {
        // A line break is added on each save, so LoadTextFile returns the text with "\r\n" at its
        // end, and appended texts stand on lines of their own.
        const QByteArray bytes = text.toUtf8() + "\r\n";
        if (append && SafeFileExists(path)) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()) {
                throw ECvException(file.errorString());
            }
            return;
        }
        // A whole new text replaces the old one safely, so a failed write leaves the old one.
        try {
            ReplaceFileSafely(path, bytes);
        } catch (const SafeFileError& e) {
            // A folder we may not create files in: its file, when we may write it, is written in place.
            if (e.FailedStep() != SafeFileError::Step::Create ||
                (e.Error() != EACCES && e.Error() != EPERM)) {
                // Other failures, such as a full disk, must not reach the fall-back below: it
                // truncates the file first, and the old text would be lost.
                throw;
            }
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
                !file.flush()) {
                throw ECvException(file.errorString());
            }
        }
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, "SaveTextFile Failed: " + ExceptionMessage(e) + " (" +
                                                       path + ")");
    }
}

// A symbolic link has no place for a description. The target is not checked, so the link may
// dangle, and a relative target counts from the link's own folder.
void CreateLink(const QString& target, const QString& linkFile, const QString& description) {
    Q_UNUSED(description);
    CvGuard("CreateLink: ", [&] {
        // A link made under a fresh name and renamed over the old one replaces it in one step.
        const QString temp = ExtractFilePath(linkFile) + "." + GuidToSafeString(NewGuidString()) + ".lnk";
        // symlink refuses a name that is taken, hence the fresh one. It lies in the folder of
        // linkFile because rename cannot move across file systems.
        if (::symlink(Native(target).constData(), Native(temp).constData()) != 0) {
            throw ECvException("Unable to save link");
        }
        if (::rename(Native(temp).constData(), Native(linkFile).constData()) != 0) {
            ::unlink(Native(temp).constData());
            throw ECvException("Unable to save link");
        }
    });
}
