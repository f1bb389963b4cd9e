#pragma once
// Finding and ending the running copies of the program being replaced. A process counts when
// it belongs to this user and its executable (/proc/<pid>/exe) is the file being replaced,
// also when the kernel reports it as "<path> (deleted)" because the file was replaced under
// it. A program of the same name elsewhere, or another user's, is never touched.
#include <QList>
#include <QString>

#include <sys/types.h>

struct TProcessTable {
    // The proc file system; tests keep the real one.
    QString ProcRoot = QStringLiteral("/proc");
    // The processes of this user whose executable is exe, this process left out.
    QList<pid_t> RunningCopies(const QString& exe) const;
    bool IsProcessRunning(const QString& exe) const { return !RunningCopies(exe).isEmpty(); }
    // Whether the process pid is (still) one of them.
    bool IsCopy(pid_t pid, const QString& exe) const;
    // Sends SIGTERM to each running copy; how many were asked to end.
    int KillProcess(const QString& exe) const;

private:
    // identity: the executable as ExecutableIdentity gives it.
    bool RunsExecutable(pid_t pid, const QString& identity) const;
};

// The path a file's running processes report for it: the file with its links resolved.
QString ExecutableIdentity(const QString& path);
