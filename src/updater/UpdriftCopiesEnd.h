#pragma once
// The updater's wait for the running copies of the program to end once it has asked them to
// (SIGTERM). A copy answers by saving the library and closing as its Exit does, which can take
// longer than a few seconds; a program started before it has ended would hand its start over
// to the copy that is going. Each copy is watched through a pidfd, which becomes readable when
// the process ends; where the kernel gives none, the copies are looked for again every 100 ms.
// Owned by the updater's window.
#include "updater/UpdriftProcesses.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <vector>

class QSocketNotifier;

namespace updrift {

class TCopiesEnd : public QObject {
    Q_OBJECT
public:
    explicit TCopiesEnd(QObject* parent = nullptr);
    ~TCopiesEnd() override;

    // Asks every running copy of exe to end and watches them: how many were asked. Finished
    // follows, from the event loop, once all of them have ended or when limitMs has passed.
    int Start(const TProcessTable& processes, const QString& exe, int limitMs);
    // The copies still running when Finished came (empty when all ended).
    QList<pid_t> Remaining() const;

Q_SIGNALS:
    void Finished();

private:
    struct TCopy {
        pid_t Pid = 0;
        int PidFd = -1;
        QSocketNotifier* Notifier = nullptr;
    };
    void Watch(pid_t pid, int pidFd);
    void Forget(pid_t pid);
    void LookAgain();
    void Finish();

    const TProcessTable* FProcesses = nullptr;
    QString FExe;
    std::vector<TCopy> FCopies;
    QTimer FPoll;
    QTimer FLimit;
    bool FFinished = false;
};

} // namespace updrift
