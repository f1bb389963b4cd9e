/*
 * Asks the running copies of a program to end and reports once when they have gone or the time is
 * up. Start sends SIGTERM and puts each copy that was asked into FCopies; a pidfd notifier or the
 * shared poll timer then leads to Forget, which removes it. The last removal, or FLimit, calls
 * Finish. What is left in FCopies at that point is what Remaining returns.
 */
#include "updater/UpdriftCopiesEnd.h"

#include "platform/process/ProcessEndWatch.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace updrift {

namespace {
constexpr int kLookAgainMs = 100;

// Through the pidfd where there is one: it names the process the scan found even if that
// process has ended and its number was given to another since.
bool AskToEnd(pid_t pid, int pidFd) {
#ifdef SYS_pidfd_send_signal
    if (pidFd >= 0) {
        return ::syscall(SYS_pidfd_send_signal, pidFd, SIGTERM, nullptr, 0) == 0;
    }
#endif
    return ::kill(pid, SIGTERM) == 0;
}
} // namespace

TCopiesEnd::TCopiesEnd(QObject* parent) : QObject(parent) {
    FPoll.setInterval(kLookAgainMs);
    connect(&FPoll, &QTimer::timeout, this, &TCopiesEnd::LookAgain);
    FLimit.setSingleShot(true);
    connect(&FLimit, &QTimer::timeout, this, &TCopiesEnd::Finish);
}

TCopiesEnd::~TCopiesEnd() {
    for (const TCopy& copy : FCopies) {
        delete copy.Notifier;
        if (copy.PidFd >= 0) {
            ::close(copy.PidFd);
        }
    }
}

int TCopiesEnd::Start(const TProcessTable& processes, const QString& exe, int limitMs) {
    // Kept as a pointer for the later polls, so the table must outlive the wait.
    FProcesses = &processes;
    FExe = exe;
    for (const pid_t pid : processes.RunningCopies(exe)) {
        const int pidFd = OpenPidFd(pid);
        // Checked again now that the pidfd holds the process: the number may have been reused.
        if (!processes.IsCopy(pid, exe) || !AskToEnd(pid, pidFd)) {
            if (pidFd >= 0) {
                ::close(pidFd);
            }
            continue;
        }
        Watch(pid, pidFd);
    }
    // With no copy to wait for, no timer starts and Finished does not come: on 0 the caller must
    // carry on by itself.
    if (!FCopies.empty()) {
        FLimit.start(limitMs);
    }
    return int(FCopies.size());
}

QList<pid_t> TCopiesEnd::Remaining() const {
    QList<pid_t> pids;
    for (const TCopy& copy : FCopies) {
        pids << copy.Pid;
    }
    return pids;
}

void TCopiesEnd::Watch(pid_t pid, int pidFd) {
    TCopy copy{pid, pidFd, nullptr};
    if (pidFd >= 0) {
        copy.Notifier = new QSocketNotifier(pidFd, QSocketNotifier::Read, this);
        connect(copy.Notifier, &QSocketNotifier::activated, this, [this, pid] { Forget(pid); });
    } else if (!FPoll.isActive()) {
        FPoll.start();
    }
    FCopies.push_back(copy);
}

void TCopiesEnd::Forget(pid_t pid) {
    const auto it =
        std::find_if(FCopies.begin(), FCopies.end(), [pid](const TCopy& c) { return c.Pid == pid; });
    if (it == FCopies.end()) {
        return;
    }
    if (it->Notifier) {
        it->Notifier->setEnabled(false);
        // Forget may be running inside this notifier's own signal, so it is deleted later; it is
        // disabled first because its descriptor is closed just below.
        it->Notifier->deleteLater();
    }
    if (it->PidFd >= 0) {
        ::close(it->PidFd);
    }
    FCopies.erase(it);
    if (FCopies.empty()) {
        Finish();
    }
}

void TCopiesEnd::LookAgain() {
    // Collected first, as Forget erases from FCopies and would upset the loop over it.
    QList<pid_t> ended;
    for (const TCopy& copy : FCopies) {
        if (copy.PidFd < 0 && !FProcesses->IsCopy(copy.Pid, FExe)) {
            ended << copy.Pid;
        }
    }
    for (const pid_t pid : ended) {
        Forget(pid);
    }
}

void TCopiesEnd::Finish() {
    FPoll.stop();
    FLimit.stop();
    // A copy may still end after the limit and empty the list; the flag keeps Finished from being
    // sent twice.
    if (!FFinished) {
        FFinished = true;
        Q_EMIT Finished();
    }
}

} // namespace updrift
