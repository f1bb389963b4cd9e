#include "devices/deviceview/DevThread.h"

#include "Library/Utils/core/ErrorLog.h"

#include <chrono>

TDevThread::TDevThread(QObject* parent) : QThread(parent) {}

TDevThread::~TDevThread() {
    Stop(5000);
}

void TDevThread::SetDevice(std::shared_ptr<TDevPlayer> player) {
    std::lock_guard guard(FLock);
    FQueue.clear();
    FPlayer = std::move(player);
    ++FGeneration;
}

void TDevThread::AddPicture(const TGUID& pictureId) {
    {
        std::lock_guard guard(FLock);
        FQueue.push_back(pictureId);
    }
    FWake.notify_one();
}

bool TDevThread::Stop(int ms) {
    if (!isRunning()) {
        return true;
    }
    FStop = true;
    FWake.notify_all();
    if (wait(QDeadlineTimer(ms))) {
        return true;
    }
    // Linux has no safe way to end a thread from outside: it is left to finish its picture.
    AddToLogFile(QStringLiteral("DevThread had to be Terminated.  "), true);
    return false;
}

bool TDevThread::ProcessOne() {
    TGUID id{};
    std::shared_ptr<TDevPlayer> player;
    quint64 generation = 0;
    {
        std::lock_guard guard(FLock);
        if (FQueue.empty()) {
            return false;
        }
        id = FQueue.front();
        FQueue.pop_front();
        player = FPlayer;
        generation = FGeneration;
    }
    try {
        QImage image;
        if (player && player->IsValid() && player->Rendering(id, image) && !image.isNull()) {
            ++FDoneCount;
            const QImage thumbnail = image.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QMetaObject::invokeMethod(
                this,
                [this, id, thumbnail, generation] {
                    bool current;
                    {
                        std::lock_guard guard(FLock);
                        current = generation == FGeneration;
                    }
                    if (current && OnPicThumbnail) {
                        OnPicThumbnail(id, thumbnail);
                    }
                },
                Qt::QueuedConnection);
        }
    } catch (const std::exception& e) {
        // A picture the player cannot render keeps waiting for nothing; the rest go on.
        AddToLog(QStringLiteral("DevThread: ") + QString::fromUtf8(e.what()));
    }
    return true;
}

void TDevThread::run() {
    while (!FStop) {
        if (ProcessOne()) {
            continue;
        }
        if (FDoneCount > 0) {
            FDoneCount = 0;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (OnFinished) {
                        OnFinished();
                    }
                },
                Qt::QueuedConnection);
        }
        std::unique_lock lock(FLock);
        FWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return FStop || !FQueue.empty(); });
    }
}
