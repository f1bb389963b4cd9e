#include "Library/Utils/core/errors/ErrorLog.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString StateFolder() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(state))) {
        return QString::fromLocal8Bit(state) + QStringLiteral("/Ambrelis");
    }
    return QDir::homePath() + QStringLiteral("/.local/state/Ambrelis");
}

// Makes the default log folder, or the one named to be made, private to the user, when it is
// missing. Other folders are the caller's: a missing one means the entry is dropped.
void EnsureDefaultFolder(const QString& fileName) {
    QString folder = StateFolder();
    const bool named = !LogFolderMadeOnFirstEntry.isEmpty() &&
                       QFileInfo(fileName).absolutePath() == QDir::cleanPath(LogFolderMadeOnFirstEntry);
    if (named) {
        folder = QDir::cleanPath(LogFolderMadeOnFirstEntry);
    } else if (fileName != folder + QStringLiteral("/Ambrelis.log")) {
        return;
    }
    if (QDir(folder).exists()) {
        return;
    }
    const QByteArray parent = QFile::encodeName(QFileInfo(folder).absolutePath());
    QDir().mkpath(QFile::decodeName(parent));
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
}

QByteArray EntryBytes(const QString& text, bool header) {
    QByteArray entry;
    if (header) {
        entry += "\r\n================ ";
        entry += FormatLogTime().toUtf8();
        entry += " =====================\r\n";
    }
    entry += text.toUtf8();
    entry += "\r\n";
    return entry;
}

} // namespace

QString LogFileName;
QString LogFolderMadeOnFirstEntry;
std::function<QDateTime()> LogClock;

namespace {
// Taken when the application object starts, so the path follows the environment the program runs in.
void InitLogFileName() {
    if (LogFileName.isEmpty()) {
        LogFileName = DefaultLogFileName();
    }
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(InitLogFileName)

QString DefaultLogFileName() {
    return StateFolder() + QStringLiteral("/Ambrelis.log");
}

QString PrivateTempLogFileName(const QString& name) {
    return GetTempDirectory() + name;
}

QString FormatLogTime() {
    try {
        const QDateTime now = LogClock ? LogClock() : QDateTime::currentDateTime();
        const QDate d = now.date();
        const QTime t = now.time();
        return QString::asprintf("%.2d:%.2d:%.2d %.2d/%.2d/%.4d", t.hour(), t.minute(), t.second(), d.day(),
                                 d.month(), d.year());
    } catch (...) {
        // The entry is still written, only without its time.
        return QString();
    }
}

void AddToLogFile(const QString& text, bool header) {
    try {
        const QString fileName = LogFileName;
        if (fileName.isEmpty()) {
            return;
        }
        EnsureDefaultFolder(fileName);
        // Never follow a link planted at the log's name, never block on a FIFO there, and keep the
        // file private. O_APPEND with one write() per entry keeps entries of concurrent writers whole.
        const int fd = ::open(QFile::encodeName(fileName).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const QByteArray entry = EntryBytes(text, header);
            ssize_t written;
            do {
                written = ::write(fd, entry.constData(), size_t(entry.size()));
            } while (written < 0 && errno == EINTR);
        }
        ::close(fd);
    } catch (...) {
        // Logging never fails towards its caller; the entry is lost.
    }
}

void AddToLog(const QString& text) {
    try {
        AddToLogFile(text, false);
    } catch (...) {
        // Logging never fails towards its caller; the entry is lost.
    }
}

void AddCaughtToLog(const QString& context) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            AddToLog(context + ExceptionMessage(e));
        } catch (...) {
            AddToLog(context + QStringLiteral("unknown exception"));
        }
    } catch (...) {
        // Logging never fails towards its caller; the entry is lost.
    }
}
