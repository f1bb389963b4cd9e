#pragma once
// Tells when drives come and go: UDisks2's object signals (a file system added or removed, its
// mount points changed) where the system bus answers, else the mount table, which the kernel
// marks changed (POLLPRI) whenever something is mounted or unmounted. Bursts of changes end in
// one Changed call, shortly after the last.
#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;

class TDriveWatcher : public QObject {
    Q_OBJECT
public:
    explicit TDriveWatcher(QObject* parent = nullptr);
    ~TDriveWatcher() override;

    std::function<void()> Changed;
    // A change reported (by a signal, the mount table or a test); Changed follows once.
    void NoteChange();

private Q_SLOTS:
    void OnUDisksSignal();

private:
    void WatchMountTable();
    QTimer FSettle;
    int FMountFd = -1;
    QSocketNotifier* FNotifier = nullptr;
};
