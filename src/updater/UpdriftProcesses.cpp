#include "updater/UpdriftProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kDeletedMark = QStringLiteral(" (deleted)");

QString ReadLink(const QString& path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}
} // namespace

QString ExecutableIdentity(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QList<pid_t> TProcessTable::RunningCopies(const QString& exe) const {
    const QString wanted = ExecutableIdentity(exe);
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    QList<pid_t> found;
    const QStringList entries = QDir(ProcRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || pid == self) {
            continue;
        }
        const QString folder = ProcRoot + '/' + entry;
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_uid != me) {
            continue;
        }
        QString target = ReadLink(folder + QStringLiteral("/exe"));
        if (target.endsWith(kDeletedMark)) {
            target.chop(kDeletedMark.size());
        }
        if (!target.isEmpty() && target == wanted) {
            found << pid;
        }
    }
    return found;
}

int TProcessTable::KillProcess(const QString& exe) const {
    int asked = 0;
    for (const pid_t pid : RunningCopies(exe)) {
        if (::kill(pid, SIGTERM) == 0) {
            ++asked;
        }
    }
    return asked;
}
