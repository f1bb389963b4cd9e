#pragma once
// A start that finds another instance holding the lock: it hands its message over to that
// instance, or, when the instance is closing or does not answer, waits until it has ended and
// then starts as the only instance. A start is never lost with a copy that is going. Owned by
// the program's main for the length of the wait.
#include "main/startup/SingleInstance.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

class QLocalSocket;
class TProcessEndWatch;

class TInstanceHandOver : public QObject {
    Q_OBJECT
public:
    enum class TOutcome {
        Taken,        // the running instance took the message: this start ends
        OnlyInstance, // the other instance has ended: this one holds the lock and goes on
        Cancelled,    // the user (or the system's end) gave up the wait
    };
    enum class TWait {
        Answer, // the instance has not answered yet (it may be busy starting or closing)
        Close,  // the instance said it is closing, or no longer listens
    };

    TInstanceHandOver(TSingleInstance& instance, TInstanceMessage message, QObject* parent = nullptr);
    ~TInstanceHandOver() override;

    void Start();
    void Cancel();
    bool Done() const { return FDone; }
    TOutcome Outcome() const { return FOutcome; }

Q_SIGNALS:
    // No outcome yet: how long to wait for is unknown, and a person should see why nothing
    // opened. Emitted once the wait has lasted a moment, and again when what it waits for changes.
    void Waiting(TWait what);
    void Finished(TOutcome outcome);

private:
    void Connect();
    void ReadAnswer();
    void ConnectionLost();
    void TryLock();
    void WatchHolder();
    void SetWait(TWait what);
    void Finish(TOutcome outcome);

    TSingleInstance& FInstance;
    TInstanceMessage FMessage;
    QLocalSocket* FSocket = nullptr;
    TProcessEndWatch* FHolderEnd = nullptr;
    // An instance that ends normally removes its lock file first.
    QFileSystemWatcher FLockFolder;
    QTimer FReconnect;
    QTimer FLockPoll;
    QTimer FShowWait;
    qint64 FWatchedHolder = 0;
    qint64 FEndedHolder = 0;
    TWait FWait = TWait::Answer;
    bool FAccepted = false;
    bool FClosing = false;
    bool FDone = false;
    TOutcome FOutcome = TOutcome::Cancelled;
};
