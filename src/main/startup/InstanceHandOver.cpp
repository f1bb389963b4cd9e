#include "main/startup/InstanceHandOver.h"

#include "platform/process/ProcessEndWatch.h"

#include <QFileInfo>
#include <QLocalSocket>

namespace {
// A hand-over to a running instance takes milliseconds; a window for it would only flash.
constexpr int kShowWaitMs = 500;
// A copy that does not listen (between taking the lock and listening) is asked again.
constexpr int kReconnectMs = 1000;
// Where the holder's end cannot be watched (another machine's lock, a holder that has ended but
// is not yet reaped), the lock is tried again at this pace.
constexpr int kLockPollMs = 100;
constexpr qsizetype kMaxAnswerBytes = 64;
} // namespace

TInstanceHandOver::TInstanceHandOver(TSingleInstance& instance, TInstanceMessage message, QObject* parent)
    : QObject(parent), FInstance(instance), FMessage(std::move(message)),
      FHolderEnd(new TProcessEndWatch(this)) {
    FReconnect.setSingleShot(true);
    FReconnect.setInterval(kReconnectMs);
    connect(&FReconnect, &QTimer::timeout, this, &TInstanceHandOver::Connect);
    FLockPoll.setInterval(kLockPollMs);
    connect(&FLockPoll, &QTimer::timeout, this, &TInstanceHandOver::TryLock);
    FShowWait.setSingleShot(true);
    FShowWait.setInterval(kShowWaitMs);
    connect(&FShowWait, &QTimer::timeout, this, [this] { Q_EMIT Waiting(FWait); });
    connect(FHolderEnd, &TProcessEndWatch::Ended, this, [this] {
        FEndedHolder = FWatchedHolder;
        FWatchedHolder = 0;
        TryLock();
    });
}

TInstanceHandOver::~TInstanceHandOver() = default;

void TInstanceHandOver::Start() {
    FShowWait.start();
    const QString lockFile = FInstance.LockFileName();
    if (!lockFile.isEmpty()) {
        FLockFolder.addPath(QFileInfo(lockFile).absolutePath());
        connect(&FLockFolder, &QFileSystemWatcher::directoryChanged, this, &TInstanceHandOver::TryLock);
    }
    WatchHolder();
    Connect();
}

void TInstanceHandOver::Cancel() {
    Finish(TOutcome::Cancelled);
}

void TInstanceHandOver::Connect() {
    if (FDone || FClosing) {
        return;
    }
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
        FSocket->deleteLater();
    }
    FSocket = new QLocalSocket(this);
    FAccepted = false;
    connect(FSocket, &QLocalSocket::connected, this, [this] {
        FAccepted = true;
        FSocket->write(EncodeInstanceMessage(FMessage));
    });
    connect(FSocket, &QLocalSocket::readyRead, this, &TInstanceHandOver::ReadAnswer);
    connect(FSocket, &QLocalSocket::disconnected, this, &TInstanceHandOver::ConnectionLost);
    connect(FSocket, &QLocalSocket::errorOccurred, this, &TInstanceHandOver::ConnectionLost);
    FSocket->connectToServer(FInstance.ServerName());
}

void TInstanceHandOver::ReadAnswer() {
    if (!FSocket->canReadLine()) {
        if (FSocket->bytesAvailable() > kMaxAnswerBytes) {
            ConnectionLost();
        }
        return;
    }
    const auto answer = DecodeInstanceAnswer(FSocket->readLine(kMaxAnswerBytes + 1));
    if (answer == TInstanceAnswer::Taken) {
        Finish(TOutcome::Taken);
        return;
    }
    if (answer == TInstanceAnswer::Closing) {
        // It will not take a message again: only its end is waited for.
        FClosing = true;
        FSocket->disconnect(this);
        FSocket->abort();
        SetWait(TWait::Close);
        TryLock();
        return;
    }
    ConnectionLost();
}

// No answer on this connection: nobody listens, or the instance let go of the connection
// without answering (it ended, or closed with the message unread).
void TInstanceHandOver::ConnectionLost() {
    if (FDone || FReconnect.isActive()) {
        return;
    }
    // An answer may have come with the connection's end.
    if (FSocket->canReadLine()) {
        ReadAnswer();
        return;
    }
    // A connection the instance accepted has delivered the message or met its end: asking again
    // would only repeat the message. One that was refused may find it listening in a moment.
    FSocket->disconnect(this);
    SetWait(TWait::Close);
    TryLock();
    if (!FDone && !FAccepted) {
        FReconnect.start();
    }
}

void TInstanceHandOver::TryLock() {
    if (FDone) {
        return;
    }
    if (FInstance.CheckSingleInstance()) {
        Finish(TOutcome::OnlyInstance);
        return;
    }
    WatchHolder();
}

void TInstanceHandOver::WatchHolder() {
    const qint64 holder = FInstance.HolderPid();
    // A holder whose end was seen but whose lock still counts (not yet reaped by its parent) and
    // a holder that cannot be watched are looked at by trying the lock.
    if (holder <= 0 || holder == FEndedHolder) {
        FHolderEnd->Stop();
        FWatchedHolder = 0;
        if (!FLockPoll.isActive()) {
            FLockPoll.start();
        }
        return;
    }
    FLockPoll.stop();
    if (holder != FWatchedHolder) {
        FWatchedHolder = holder;
        FHolderEnd->Watch(pid_t(holder));
    }
}

void TInstanceHandOver::SetWait(TWait what) {
    if (FWait == what) {
        return;
    }
    FWait = what;
    // Once the window shows, it says what the wait is for now.
    if (!FShowWait.isActive()) {
        Q_EMIT Waiting(FWait);
    }
}

void TInstanceHandOver::Finish(TOutcome outcome) {
    if (FDone) {
        return;
    }
    FDone = true;
    FOutcome = outcome;
    FShowWait.stop();
    FReconnect.stop();
    FLockPoll.stop();
    FHolderEnd->Stop();
    FLockFolder.disconnect(this);
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
    }
    Q_EMIT Finished(outcome);
}
