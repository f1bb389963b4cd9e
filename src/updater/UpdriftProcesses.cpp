/*
 * Finds processes by comparing a resolved executable path with the exe link under the numeric
 * folders of ProcRoot, and sends the matches SIGTERM. RunningCopies resolves the wanted path once
 * and tests the pids against it; KillProcess signals what that scan returns, and IsCopy tests a
 * single pid. Nothing is cached, so a result holds only for the moment of the call.
 */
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
    // readlink adds no terminating zero, so n sets the length; a failure (-1) becomes an empty
    // string.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}
} // namespace

QString ExecutableIdentity(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist; the cleaned absolute path then
    // stands in, so copies of a removed file can still be matched.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool TProcessTable::RunsExecutable(pid_t pid, const QString& identity) const {
    const QString folder = ProcRoot + '/' + QString::number(pid);
    struct stat st {};
    // The folder's owner is the process's user. A process that ended after the listing fails here
    // and is not counted.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_uid != ::getuid()) {
        return false;
    }
    // A process that has ended (a zombie) has no executable left to read.
    QString target = ReadLink(folder + QStringLiteral("/exe"));
    if (target.endsWith(kDeletedMark)) {
        target.chop(kDeletedMark.size());
    }
    return !target.isEmpty() && target == identity;
}

bool TProcessTable::IsCopy(pid_t pid, const QString& exe) const {
    return pid != ::getpid() && RunsExecutable(pid, ExecutableIdentity(exe));
}

QList<pid_t> TProcessTable::RunningCopies(const QString& exe) const {
    const QString wanted = ExecutableIdentity(exe);
    const pid_t self = ::getpid();
    QList<pid_t> found;
    const QStringList entries = QDir(ProcRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (numeric && pid != self && RunsExecutable(pid, wanted)) {
            found << pid;
        }
    }
    return found;
}

int TProcessTable::KillProcess(const QString& exe) const {
    int asked = 0;
    for (const pid_t pid : RunningCopies(exe)) {
        // Success means the signal was sent, not that the process has ended.
        if (::kill(pid, SIGTERM) == 0) {
            ++asked;
        }
    }
    return asked;
}
