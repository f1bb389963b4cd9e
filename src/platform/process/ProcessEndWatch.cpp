/*
 * Reports the end of one process at a time through Ended. Watch first drops the former watch, then
 * waits on a pidfd or, without one, on the repeating timer; both ways lead to Finish, which clears
 * everything before it emits.
 */
#include "platform/process/ProcessEndWatch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int kLookAgainMs = 100;

bool ProcessExists(pid_t pid) {
    // Signal 0 only checks; EPERM means the process exists but belongs to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}
} // namespace

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

TProcessEndWatch::TProcessEndWatch(QObject* parent) : QObject(parent) {
    FPoll.setInterval(kLookAgainMs);
    connect(&FPoll, &QTimer::timeout, this, &TProcessEndWatch::LookAgain);
}

TProcessEndWatch::~TProcessEndWatch() {
    Stop();
}

void TProcessEndWatch::Watch(pid_t pid) {
    Stop();
    FPid = pid;
    FPidFd = OpenPidFd(pid);
    if (FPidFd >= 0) {
        FNotifier = new QSocketNotifier(FPidFd, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, &TProcessEndWatch::Finish);
    } else {
        // Gone already (ESRCH) or no pidfd from this kernel: the first look tells.
        FPoll.start();
    }
}

void TProcessEndWatch::Stop() {
    FPoll.stop();
    if (FNotifier) {
        FNotifier->setEnabled(false);
        // Stop can run inside the notifier's own signal by way of Finish, so it must not be
        // deleted here directly.
        FNotifier->deleteLater();
        FNotifier = nullptr;
    }
    if (FPidFd >= 0) {
        ::close(FPidFd);
        FPidFd = -1;
    }
    FPid = 0;
}

void TProcessEndWatch::LookAgain() {
    if (!ProcessExists(FPid)) {
        Finish();
    }
}

void TProcessEndWatch::Finish() {
    if (FPid == 0) {
        return;
    }
    // Stopping first lets a slot of Ended call Watch again without its new watch being dropped.
    Stop();
    Q_EMIT Ended();
}
