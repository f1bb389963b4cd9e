// Watches another process for its end without polling where the kernel allows: a pidfd turns
// readable when the process ends. Where the kernel has none (before Linux 5.3), the process is
// looked for again every 100 ms. Owned by whoever waits.
#pragma once

#include <QObject>
#include <QTimer>

#include <sys/types.h>

class QSocketNotifier;

// A pidfd for the process (close it when done), or -1 with errno set.
int OpenPidFd(pid_t pid);

class TProcessEndWatch : public QObject {
    Q_OBJECT
public:
    explicit TProcessEndWatch(QObject* parent = nullptr);
    ~TProcessEndWatch() override;

    // Starts watching pid (a watch already running is dropped); Ended follows from the event
    // loop, at once when the process is already gone.
    void Watch(pid_t pid);
    void Stop();

Q_SIGNALS:
    void Ended();

private:
    void LookAgain();
    void Finish();

    pid_t FPid = 0;
    int FPidFd = -1;
    QSocketNotifier* FNotifier = nullptr;
    QTimer FPoll;
};
