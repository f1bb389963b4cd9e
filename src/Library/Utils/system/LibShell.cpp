/*
 * Moves, copies, deletes and opens files and folders, and runs programs while the caller waits.
 * Paths travel as null-separated lists to RunShellOperation, which splits them, expands wildcards
 * and turns exceptions from the work into a logged false. One FileOperation carries the answers to
 * replace questions through all sources of an operation. Questions, copy progress, address opening
 * and wait timings go through process-wide function objects and settings, to be set before the
 * calls that need them; with no question set, a confirmation that is needed counts as refused.
 */
#include "Library/Utils/system/LibShell.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include "platform/files/RenameNoReplace.h"

#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A function-local static is created on first use, so a setter does not depend on the order in
// which static objects are built. The other accessors of this kind below work the same way.
TShellQuestion& Question() {
    static TShellQuestion question;
    return question;
}

TShellCopyRunner& CopyRunner() {
    static TShellCopyRunner runner;
    return runner;
}

std::function<void(qint64)>& ChunkHook() {
    static std::function<void(qint64)> hook;
    return hook;
}

// Takes the error as a value: callers save errno first, because a close on the way here may change
// it.
[[noreturn]] void ThrowErrno(int error, const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Syncs the file system that holds path (a file, folder or link).
void SyncFileSystemOf(const fs::path& path) {
    // syncfs acts on the whole file system of the descriptor, so the parent folder serves even
    // when path is a link, which opening would follow.
    const int fd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = fd < 0 ? errno : (::syncfs(fd) == 0 ? 0 : errno);
    if (fd >= 0) {
        ::close(fd);
    }
    if (error != 0) {
        ThrowErrno(error, "sync", path);
    }
}

// The bytes of one regular file into a new file under a hidden name beside target, then that
// file renamed onto target (replacing it only when asked). Chunk by chunk, the cancel flag read
// between them; nothing is left on failure.
void CopyFileBytes(const fs::path& source, const fs::path& target, bool replace,
                   TShellCopyProgress& progress) {
    // O_NOFOLLOW makes a source that is a link fail to open; Copy handles links before it comes
    // here.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        ThrowErrno(errno, "open", source);
    }
    struct stat info {};
    ::fstat(in, &info);
    progress.Total = info.st_size;
    progress.Done = 0;
    std::string temp;
    int out = -1;
    // O_EXCL refuses a name already in use, and only that case tries another random one, up to 100
    // times. The file lies in the target's folder because a rename works only within one file
    // system. Mode 0600 holds until the source's bits are set at the end.
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        temp =
            (target.parent_path() / (".am-copy-" + std::to_string(QRandomGenerator::global()->generate64())))
                .native();
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST) {
            break;
        }
    }
    if (out < 0) {
        const int error = errno;
        ::close(in);
        ThrowErrno(error, "create", target);
    }
    int error = 0;
    bool cancelled = false;
    bool kernel = true;
    std::vector<char> buffer;
    while (error == 0) {
        if (progress.Cancel.load()) {
            cancelled = true;
            break;
        }
        ssize_t got = -1;
        if (kernel) {
            got = ::copy_file_range(in, nullptr, out, nullptr, size_t(kShellCopyChunk), 0);
            // The null offsets above let both descriptors advance by themselves, so when the
            // kernel copy is not supported the read and write path goes on from the same position.
            if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                buffer.resize(size_t(kShellCopyChunk));
                continue;
            }
        } else {
            got = ::read(in, buffer.data(), buffer.size());
            // write may take only part of the buffer: 10 of 16 bytes written leaves a second round
            // for the other 6. An interrupted write adds 0 and is repeated.
            for (ssize_t written = 0; got > 0 && written < got;) {
                const ssize_t n = ::write(out, buffer.data() + written, size_t(got - written));
                if (n < 0 && errno != EINTR) {
                    got = -1;
                    break;
                }
                written += std::max<ssize_t>(n, 0);
            }
        }
        if (got < 0) {
            // An interrupted call is no failure: error stays 0 and the loop tries again.
            if (errno != EINTR) {
                error = errno;
            }
            continue;
        }
        // Zero bytes mean the end of the source, the only way out of the loop that counts as a
        // whole copy.
        if (got == 0) {
            break;
        }
        progress.Done += got;
        // Runs after a chunk and before the next look at the cancel flag, so a cancel raised from
        // the hook stops the copy before another chunk.
        if (ChunkHook()) {
            ChunkHook()(progress.Done.load());
        }
    }
    ::close(in);
    if (error == 0 && !cancelled) {
        // The copy has the source's permission bits and dates: the library reads the date.
        ::fchmod(out, info.st_mode & 07777);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(out, times);
    }
    // close can report a write that failed late, so its result counts too: such a file must not be
    // renamed into place.
    if (::close(out) != 0 && error == 0 && !cancelled) {
        error = errno;
    }
    // Until here the target is untouched; rename puts the finished file in place in one step. The
    // result of RenameNoReplace is used as an errno value, with 0 for success.
    if (error == 0 && !cancelled) {
        error = replace ? (::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno)
                        : RenameNoReplace(temp.c_str(), target.c_str());
    }
    if (error != 0 || cancelled) {
        ::unlink(temp.c_str());
    }
    if (cancelled) {
        throw std::runtime_error("Cancelled: " + target.string());
    }
    if (error != 0) {
        ThrowErrno(error, "copy", target);
    }
}

// The default only logs. An empty function may be set, and then nothing is reported, hence the
// test before the call.
std::function<void(const QString&)>& OpenFailureReport() {
    static std::function<void(const QString&)> report = [](const QString& text) { qWarning() << text; };
    return report;
}

void ReportOpenFailure(const QUrl& url) {
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (OpenFailureReport()) {
        OpenFailureReport()(QStringLiteral("Unable to open ") + shown +
                            QStringLiteral(": no web browser or program to open it could be started."));
    }
}

// The desktop service hands the address to xdg-open and answers true once that started, even
// when it then finds no browser. The opener's own exit status tells; it is awaited in the
// background, as a browser it starts may keep it running.
bool OpenWithDesktop(const QUrl& url) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // The opener's end is told by signals on a child of the application object, so without one the
    // desktop service is asked directly.
    if (opener.isEmpty() || !QCoreApplication::instance()) {
        return QDesktopServices::openUrl(url);
    }
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, url](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // Also covers an opener that crashed: errorOccurred fires for that as
                         // well, but its handler acts only on a failed start, so there is one
                         // report.
                         if (code != 0 || status != QProcess::NormalExit) {
                             ReportOpenFailure(url);
                         }
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, url](QProcess::ProcessError error) {
                         // finished is not emitted for a program that could not start, so the
                         // object is deleted and the failure reported here.
                         if (error == QProcess::FailedToStart) {
                             process->deleteLater();
                             ReportOpenFailure(url);
                         }
                     });
    process->start();
    // True means only that a start was requested; a failure, even a failed start, goes to
    // ReportOpenFailure instead.
    return true;
}

std::function<bool(const QUrl&)>& UrlOpener() {
    static std::function<bool(const QUrl&)> opener = OpenWithDesktop;
    return opener;
}

TProgramWaitTimings& WaitTimings() {
    static TProgramWaitTimings timings;
    return timings;
}

// Without confirmation the answer is yes and nobody is asked; with it but no question set the
// answer is no, so a caller that wants confirmation does not get a silent yes.
TShellAnswer Ask(bool confirm, const QString& question) {
    if (!confirm) {
        return saYes;
    }
    const TShellQuestion& ask = Question();
    return ask ? ask(question) : saNo;
}

// Cancel in a question ends the whole operation.
struct TOperationCancelled : std::runtime_error {
    // As a runtime_error it is caught by RunShellOperation like a failure, and the operation
    // returns false.
    TOperationCancelled() : std::runtime_error("Cancelled") {}
};

// Stops at one character so the root "/" survives; "/a/b//" becomes "/a/b". A trailing slash would
// leave filename() empty, which Destination relies on, and would make a link resolve to its
// target.
QString WithoutTrailingSeparators(QString path) {
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))) {
        path.chop(1);
    }
    return path;
}

fs::path ToFsPath(const QString& path) {
    return fs::path(QFile::encodeName(WithoutTrailingSeparators(path)).toStdString());
}

QString FromFsPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// symlink_status looks at the link itself, so a link whose target is gone still exists. With the
// error code in place of an exception, a path that cannot be examined counts as missing.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A link to a folder gives false, so Move renames such a link instead of merging what it points
// to.
bool IsRealDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// A source that does not exist but has * or ? in its name stands for the entries it matches.
QStringList ExpandWildcards(const QStringList& sources) {
    QStringList expanded;
    for (const QString& source : sources) {
        const QFileInfo info(WithoutTrailingSeparators(source));
        // An existing name is taken as it stands even with a * in it. Only the last part of the
        // path is matched, so a pattern in a folder name is not expanded.
        if (SafePathExists(source) || !info.fileName().contains(QRegularExpression(QStringLiteral("[*?]")))) {
            expanded << source;
            continue;
        }
        const QDir dir = info.dir();
        // Hidden entries and dangling links are matched too. A pattern that matches nothing adds
        // nothing; if no source is left, the operation returns false.
        const QStringList matches =
            dir.entryList({info.fileName()},
                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : matches) {
            expanded << dir.filePath(name);
        }
    }
    return expanded;
}

// Carries out one move, copy or delete; failures raise.
class FileOperation {
public:
    explicit FileOperation(bool confirm) : FConfirm(confirm) {}

    // An item stayed because its replace was declined.
    bool Declined() const { return FDeclined; }

    // Recursive, and decided by what the source itself is, without following links. An existing
    // target folder is filled, not replaced: entries that only it has stay.
    void Copy(const fs::path& source, const fs::path& target) {
        const fs::file_status status = fs::symlink_status(source);
        if (fs::is_symlink(status)) {
            if (Exists(target) && !Replace(target)) {
                return;
            }
            fs::copy_symlink(source, target);
        } else if (fs::is_directory(status)) {
            // Comes before the target is created: a folder copied into itself would meet its own
            // new copy while being walked and go on without end.
            RefuseCopyIntoItself(source, target);
            if (!IsRealDirectory(target)) {
                fs::create_directory(target, source);
            }
            for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
                Copy(entry.path(), target / entry.path().filename());
            }
        } else if (fs::is_regular_file(status)) {
            if (IsRealDirectory(target)) {
                throw std::runtime_error("A folder of that name exists: " + target.string());
            }
            // The copy is renamed over an old target (a link there too, never written through);
            // nothing is removed first.
            const bool replace = Exists(target);
            if (replace && !Replace(target)) {
                return;
            }
            CopyRegularFile(source, target, replace);
        } else {
            throw std::runtime_error("Not a file or folder: " + source.string());
        }
    }

    // A file copied at once (a folder's files one by one), through the window's runner.
    void CopyRegularFile(const fs::path& source, const fs::path& target, bool replace) {
        // The progress and the captured references live on this stack frame, so a runner has to
        // finish copy before it returns. A failed or cancelled copy shows only as an exception,
        // which the runner has to pass on: after a copy to another file system Move removes the
        // source when no exception arrives.
        TShellCopyProgress progress;
        progress.From = FromFsPath(source);
        progress.To = FromFsPath(target);
        const auto copy = [&] { CopyFileBytes(source, target, replace, progress); };
        if (CopyRunner()) {
            CopyRunner()(progress, copy);
        } else {
            copy();
        }
    }

    // Tries a plain rename, which also replaces an existing file in one step; copying is left for
    // a target on another file system.
    void Move(const fs::path& source, const fs::path& target) {
        if (IsRealDirectory(source) && IsRealDirectory(target)) {
            // Moving a folder onto one of the same name merges them.
            for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
                Move(entry.path(), target / entry.path().filename());
            }
            // remove takes only an empty folder, so a source in which an entry stayed, its replace
            // declined, raises here and keeps that entry.
            fs::remove(source);
            return;
        }
        if (Exists(target)) {
            if (IsRealDirectory(target)) {
                throw std::runtime_error("A folder of that name exists: " + target.string());
            }
            if (!Replace(target)) {
                return;
            }
        }
        std::error_code ec;
        fs::rename(source, target, ec);
        if (ec == std::errc::cross_device_link) {
            // The source goes only once its copy is whole and on disk (data and names).
            Copy(source, target);
            SyncFileSystemOf(target);
            fs::remove_all(source);
        } else if (ec) {
            throw fs::filesystem_error("rename", source, target, ec);
        }
    }

    // Raises for a missing path because remove_all would quietly report that nothing was removed.
    // For a link, remove_all takes away the link and not what it points to.
    static void Delete(const fs::path& path, bool allowUndo) {
        if (!Exists(path)) {
            throw std::runtime_error("Not found: " + path.string());
        }
        if (allowUndo) {
            MoveToTrash(path);
            return;
        }
        fs::remove_all(path);
    }

private:
    // Without a trash the item stays: deleting for good was not asked for. Qt makes the home
    // trash only inside an existing data folder, and where it cannot make it Qt 6.4 moves the
    // item into a "files" folder of the working folder instead: the data folder is made first,
    // and an item that did not land in a trash is put back.
    static void MoveToTrash(const fs::path& path) {
        const QString source = FromFsPath(path);
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        QString inTrash;
        if (!QFile::moveToTrash(source, &inTrash)) {
            throw std::runtime_error("Unable to move to the trash: " + path.string());
        }
        const QFileInfo placed(inTrash);
        // The home trash (".../Trash/files") or a volume's (".Trash-1000/files", ".Trash/1000/files").
        const QString folder = placed.dir().path();
        // "/home/u/.local/share/Trash/files/a.txt" passes: absolute, in a "files" folder, with
        // "/Trash/" above it. "/work/files/a.txt" has the folder name but no trash above it, so it
        // goes on to the rename back.
        if (placed.isAbsolute() && placed.dir().dirName() == QLatin1String("files") &&
            (folder.contains(QLatin1String("/Trash/")) || folder.contains(QLatin1String("/.Trash")))) {
            return;
        }
        QFile::rename(inTrash, source);
        throw std::runtime_error("No trash for: " + path.string());
    }

    // FYesToAll lives as long as this object, which serves one operation, so a yes to all covers
    // the remaining sources as well. A no is noted in FDeclined and the operation goes on; cancel
    // leaves by exception and ends the rest, while items already handled stay as they are.
    bool Replace(const fs::path& target) {
        if (FYesToAll) {
            return true;
        }
        switch (Ask(FConfirm, QStringLiteral("Replace %1?").arg(FromFsPath(target)))) {
        case saYesToAll:
            FYesToAll = true;
            return true;
        case saYes:
            return true;
        case saCancel:
            throw TOperationCancelled();
        default:
            FDeclined = true;
            return false;
        }
    }

    static void RefuseCopyIntoItself(const fs::path& source, const fs::path& target) {
        // weakly_canonical also takes a path whose last parts do not exist yet, as the target's
        // may not. The comparison goes name by name: "/a/b" to "/a/b/c" uses up the source and is
        // refused, "/a/b" to "/a/bc" differs at the second name and passes. Equal paths are
        // refused too.
        const fs::path from = fs::weakly_canonical(source);
        const fs::path to = fs::weakly_canonical(target);
        const auto mismatch = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
        if (mismatch.first == from.end()) {
            throw std::runtime_error("Cannot copy a folder into itself: " + source.string());
        }
    }

    bool FConfirm;
    bool FYesToAll = false;
    bool FDeclined = false;
};

// Where each source goes: into the target when it is a folder or when there are several
// sources, else onto the target itself.
fs::path Destination(const fs::path& source, const fs::path& target, bool severalSources) {
    // is_directory follows links, so a target that is a link to a folder also receives the item
    // inside: "/a/x.txt" onto "/b" becomes "/b/x.txt".
    if (fs::is_directory(target) || severalSources) {
        return target / source.filename();
    }
    return target;
}

bool RunFileOperation(const QStringList& sources, const QString& target, int operation, bool allowUndo,
                      bool confirm, bool* declined = nullptr) {
    if (sources.isEmpty()) {
        return false;
    }
    FileOperation op(confirm);
    // Hands the declined flag to the caller on every way out, exceptions included, because the
    // destructor does it. It must be declared after op, which it refers to.
    struct TTellDeclined {
        const FileOperation& Op;
        bool* Declined;
        ~TTellDeclined() {
            if (Declined) {
                *Declined = Op.Declined();
            }
        }
    } tell{op, declined};
    if (operation == FO_DELETE) {
        const QString question = allowUndo ? QStringLiteral("Move %1 item(s) to the trash?")
                                           : QStringLiteral("Delete %1 item(s) for good?");
        // One question for the whole batch, with the count taken after wildcards are expanded. No,
        // cancel and a missing question handler all end here with nothing deleted.
        const TShellAnswer answer = Ask(confirm, question.arg(sources.size()));
        if (answer != saYes && answer != saYesToAll) {
            return false;
        }
        // The first failure raises and leaves the later sources in place; the earlier ones are
        // already gone.
        for (const QString& source : sources) {
            FileOperation::Delete(ToFsPath(source), allowUndo);
        }
        return true;
    }
    const fs::path to = ToFsPath(target);
    if (target.isEmpty()) {
        throw std::runtime_error("No target given");
    }
    const bool several = sources.size() > 1;
    // Several sources need a folder to go into, so a missing one is made; with a single source the
    // target may instead be its new name.
    if (several && !fs::is_directory(to)) {
        fs::create_directories(to);
    }
    for (const QString& source : sources) {
        const fs::path from = ToFsPath(source);
        const fs::path dest = Destination(from, to, several);
        // Neither a rename nor a file copy makes missing parent folders. A bare relative name has
        // no parent, so there is nothing to make.
        if (dest.has_parent_path()) {
            fs::create_directories(dest.parent_path());
        }
        if (operation == FO_MOVE) {
            op.Move(from, dest);
        } else {
            op.Copy(from, dest);
        }
    }
    // Also true when a replace was declined; only the declined flag tells.
    return true;
}

// The file rule of DisplayURLWithBrowser: an existing folder, or an existing regular file
// that nothing could run.
QUrl OpenableDocument(const QString& path) {
    const QFileInfo info(path);
    // The canonical path follows links, so a link is judged by what it points to. It is empty for
    // a missing file or a dangling link.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        throw ECvPlainError(QStringLiteral("Not found: ") + path);
    }
    const QFileInfo target(canonical);
    const auto anyExec =
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // Folders skip the test, as their execute bits mean only that they may be entered. One execute
    // bit for anyone is enough to refuse a file, and a desktop launcher is refused by its suffix
    // even without one.
    if (!target.isDir()) {
        if (!target.isFile() || (target.permissions() & anyExec) ||
            target.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
            throw ECvPlainError(QStringLiteral("Refused to open a program or launcher: ") + path);
        }
    }
    return QUrl::fromLocalFile(canonical);
}

QUrl OpenableUrl(const QString& text) {
    // A scheme needs at least two characters, so "C:\x" is taken as a path. A file name such as
    // "notes:1.txt" matches and is refused as another scheme; an address given without its scheme
    // is looked up as a file.
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch scheme = schemePattern.match(text);
    if (!scheme.hasMatch()) {
        return OpenableDocument(text);
    }
    const QString name = scheme.captured(1).toLower();
    const QUrl url(text, QUrl::TolerantMode);
    if (name == QLatin1String("file")) {
        return OpenableDocument(url.toLocalFile());
    }
    // Web addresses need a host; mailto has none, so it is accepted without.
    const bool web =
        (name == QLatin1String("http") || name == QLatin1String("https")) && !url.host().isEmpty();
    if (!url.isValid() || !(web || name == QLatin1String("mailto"))) {
        throw ECvPlainError(QStringLiteral("Only web and mail addresses are opened: ") + text);
    }
    return url;
}

QString ResolveProgram(const QString& program) {
    if (program.contains(QLatin1Char('/'))) {
        // Made absolute against the current folder now, before RunProgramAndWait sets another
        // working folder for the program. Existence is not checked here: a wrong path shows as a
        // failed start. A bare name not found on the search path gives an empty string.
        return QFileInfo(program).absoluteFilePath();
    }
    return QStandardPaths::findExecutable(program);
}

// A program the caller stopped waiting for keeps running; its process object goes when it ends.
void LetRunOn(std::unique_ptr<QProcess> process) {
    // Destroying a QProcess kills its running program, hence the release. The deletion follows the
    // finished signal, so it needs a running event loop.
    QProcess* p = process.release();
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
}

} // namespace

QString GetMyDocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Ends in a slash so that a name can be appended; an empty result stays empty, as a lone slash
    // would mean the root.
    return documents.isEmpty() ? QString() : documents + QLatin1Char('/');
}

QString GetMyPicturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The reported pictures folder may not exist; then a name below the documents folder is given,
    // which is neither checked nor created.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) {
        return pictures + QLatin1Char('/');
    }
    const QString documents = GetMyDocumentsFolder();
    return documents.isEmpty() ? QString() : documents + QStringLiteral("Pictures");
}

// Each path ends in a null and one more closes the list: "a" and "b" give a, null, b, null, null.
// A path that itself holds a null would come back as two.
QString MakeShellFileList(const QStringList& paths) {
    QString list;
    for (const QString& path : paths) {
        list += path + QChar(0);
    }
    return list + QChar(0);
}

QStringList SplitShellFileList(const QString& list) {
    QStringList paths = list.split(QChar(0));
    // Drops the empty parts that the closing nulls leave; an empty one between two paths is kept.
    while (!paths.isEmpty() && paths.last().isEmpty()) {
        paths.removeLast();
    }
    return paths;
}

void SetShellCopyRunner(TShellCopyRunner runner) {
    CopyRunner() = std::move(runner);
}

void SetShellChunkHook(std::function<void(qint64 done)> hook) {
    ChunkHook() = std::move(hook);
}

void SetShellQuestion(TShellQuestion question) {
    Question() = std::move(question);
}

void SetShellConfirmation(TShellConfirmation confirmation) {
    // An empty confirmation clears the question: wrapped in the lambda below it would look set to
    // Ask and fail when called.
    if (!confirmation) {
        Question() = {};
        return;
    }
    Question() = [confirmation = std::move(confirmation)](const QString& question) {
        // A two-way answer cannot give yes to all or cancel, so each replace is asked for anew.
        return confirmation(question) ? saYes : saNo;
    };
}

namespace {

// SHFileOP, telling besides whether a replace was declined.
bool RunShellOperation(const QString& sources, const QString& target, int operation, bool allowUndo,
                       bool confirm, bool* declined) {
    // Stands before the try block, so an unknown operation reaches the caller as an exception
    // instead of a logged false. The range test relies on FO_COPY lying between FO_MOVE and
    // FO_DELETE.
    if (operation < FO_MOVE || operation > FO_DELETE) {
        throw ECvPlainError(
            QStringLiteral("SHFileOP failed: Call to SHFileOperation failed: unknown operation %1")
                .arg(operation));
    }
    // Any failure inside the operation is a failed operation, never a success.
    try {
        // Only the first target is used; a delete passes none, and value(0) then gives an empty
        // string.
        const QStringList targets = SplitShellFileList(target);
        return RunFileOperation(ExpandWildcards(SplitShellFileList(sources)), targets.value(0), operation,
                                allowUndo, confirm, declined);
    } catch (const std::exception& e) {
        qWarning().noquote() << "SHFileOP:" << QString::fromLocal8Bit(e.what());
    } catch (...) {
        qWarning() << "SHFileOP: unknown failure";
    }
    return false;
}

} // namespace

bool SHFileOP(const QString& sources, const QString& target, int operation, bool allowUndo, bool silent,
              bool confirm) {
    Q_UNUSED(silent);
    // A declined replace is not told here and can still give true; SHMoveFile and SHCopyFile call
    // RunShellOperation themselves to learn of it.
    return RunShellOperation(sources, target, operation, allowUndo, confirm, nullptr);
}

bool SafePathExists(const QString& path) {
    return !path.isEmpty() && Exists(ToFsPath(path));
}

// An existing target folder receives the source inside it: "/a/x" moved to "/b" becomes "/b/x",
// merged with a folder already there. If "/b" does not exist, "/a/x" is renamed to "/b".
bool SHMoveDir(const QString& sourceFolder, const QString& targetFolder, bool confirm) {
    return SHFileOP(MakeShellFileList({WithoutTrailingSeparators(sourceFolder)}),
                    MakeShellFileList({WithoutTrailingSeparators(targetFolder)}), FO_MOVE, true, true,
                    confirm);
}

bool SHMoveFile(const QString& source, const QString& target, bool confirm) {
    bool declined = false;
    const bool done = RunShellOperation(MakeShellFileList({source}), MakeShellFileList({target}), FO_MOVE,
                                        true, confirm, &declined);
    return done && !declined;
}

bool SHCopyFile(const QString& source, const QString& target, bool overwrite, bool silent, bool confirm) {
    Q_UNUSED(silent);
    // Checked before any question is asked. A folder as target exists too, so copying into one
    // needs overwrite; with overwrite set, confirm still decides whether a replace is asked for.
    if (!overwrite && SafePathExists(target)) {
        return false;
    }
    bool declined = false;
    const bool done = RunShellOperation(MakeShellFileList({source}), MakeShellFileList({target}), FO_COPY,
                                        true, confirm, &declined);
    return done && !declined;
}

// Success means that the path is gone afterwards, so a path missing from the start gives true, and
// a declined or failed delete gives false.
bool SHDeleteFile(const QString& path, bool confirm) {
    const QString file = WithoutTrailingSeparators(path);
    if (SafePathExists(file)) {
        SHFileOP(MakeShellFileList({file}), QString(), FO_DELETE, true, true, confirm);
    }
    return !SafePathExists(file);
}

bool SHDeleteFiles(const QStringList& paths, bool confirm, bool allowUndo) {
    // Unlike SHDeleteFile this returns the operation's own result: a path already missing, if it
    // holds no wildcard, makes it false and stops the paths after it.
    return PlainGuard("SHDeleteFiles failed: ", [&] {
        return SHFileOP(MakeShellFileList(paths), QString(), FO_DELETE, allowUndo, false, confirm);
    });
}

bool SHDeleteDir(const QString& folder, bool confirm, bool allowUndo) {
    return PlainGuard("SHDeleteDir failed: ", [&] {
        const QString dir = WithoutTrailingSeparators(folder);
        if (SafePathExists(dir)) {
            SHFileOP(MakeShellFileList({dir}), QString(), FO_DELETE, allowUndo, false, confirm);
        }
        // Judged by absence like SHDeleteFile, so a folder that was partly deleted before a
        // failure gives false.
        return !SafePathExists(dir);
    });
}

void DisplayURLWithBrowser(const QString& urlOrDocument) {
    PlainGuard("DisplayURLWithBrowser failed: ", [&] {
        // The address is checked before the opener sees it, so an opener set for tests gets only
        // accepted ones, with local files already in canonical form.
        const QUrl url = OpenableUrl(urlOrDocument.trimmed());
        if (!UrlOpener()(url)) {
            throw ECvPlainError(QStringLiteral("Unable to open ") + urlOrDocument);
        }
    });
}

void SetUrlOpenerForTesting(std::function<bool(const QUrl&)> opener) {
    // An empty function restores the default opener, so UrlOpener can be called without a test for
    // empty.
    UrlOpener() = opener ? std::move(opener) : OpenWithDesktop;
}

void SetDesktopOpenFailureReport(std::function<void(const QString& message)> report) {
    OpenFailureReport() = std::move(report);
}

void SetProgramWaitTimings(const TProgramWaitTimings& timings) {
    WaitTimings() = timings;
}

// Waits in slices rather than once, so that events are handled and cancel is asked between them.
// Pending events run inside this call, so other code of the program, even another call of this
// routine, can run before it returns. True means that the program ended, whatever its exit code;
// false covers a program not found, not started or cancelled.
bool RunProgramAndWait(QObject* owner, const QString& program, const QStringList& parameters,
                       bool endOnCancel, const TCancelQuery& cancelQuery, const QString& folder) {
    const QByteArray prefix =
        (QStringLiteral("Unable to run: ") + program + QStringLiteral(" Error: ")).toUtf8();
    return PlainGuard(prefix.constData(), [&] {
        const QString executable = ResolveProgram(program);
        if (executable.isEmpty()) {
            return false;
        }
        auto process = std::make_unique<QProcess>();
        process->setProgram(executable);
        process->setArguments(parameters);
        if (!folder.isEmpty()) {
            process->setWorkingDirectory(folder);
        }
        // The program writes straight to this process's output, so nothing has to be read and
        // buffered here. With the null device as input, a program that reads gets an end of file
        // instead of waiting.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        process->start();
        if (!process->waitForStarted(-1)) {
            return false;
        }
        for (;;) {
            // Read anew on each pass, so changed timings take effect during a running wait.
            const TProgramWaitTimings timings = WaitTimings();
            process->waitForFinished(timings.WaitMs);
            // Taken before events are handled; a program that ends during them is noticed on the
            // next pass.
            const bool finished = process->state() == QProcess::NotRunning;
            if (QCoreApplication::instance()) {
                QCoreApplication::processEvents();
            }
            if (timings.PauseMs > 0) {
                QThread::msleep(static_cast<unsigned long>(timings.PauseMs));
            }
            // Comes before the cancel query, so a program that has ended is not reported as
            // cancelled.
            if (finished) {
                return true;
            }
            // Starts as false, so a query that leaves it alone lets the wait go on.
            bool cancel = false;
            if (cancelQuery) {
                cancelQuery(cancel);
            }
            if (cancel) {
                if (endOnCancel) {
                    // kill only asks for the end; the wait after it, without a time limit, makes
                    // sure the program is gone when false is returned.
                    process->kill();
                    process->waitForFinished(-1);
                } else {
                    LetRunOn(std::move(process));
                }
                return false;
            }
        }
    });
}
