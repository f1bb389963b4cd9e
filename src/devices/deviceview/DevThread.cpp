#include "devices/deviceview/DevThread.h"

#include "Library/Utils/core/errors/ErrorLog.h"
#include "devices/player/IpodDevice.h"

#include <chrono>

namespace {

class TIpodDevPlayer : public TDevPlayer {
public:
    explicit TIpodDevPlayer(std::shared_ptr<TIpodDevice> player) : FPlayer(std::move(player)) {}
    bool IsValid() const override { return TIpodDevice::IsValid(FPlayer.get()); }
    bool Rendering(const TGUID& pictureId, QImage& image) override {
        // The user-interface thread holds the lock while it reads or writes the player and may
        // pump messages meanwhile: never wait for it here.
        std::unique_lock lock(FPlayer->Lock, std::try_to_lock);
        if (!lock.owns_lock()) {
            throw TDevPlayerBusy{};
        }
        TIpodImage* found = FPlayer->Images.LocateImageByPicId(pictureId);
        TIpodPicture* rendering = found ? found->Pictures.FindPictureByType(kFileTypeScreen) : nullptr;
        if (!rendering) {
            return false;
        }
        const bool loaded = rendering->Bitmap.isNull() && rendering->Load();
        image = rendering->Bitmap.copy();
        if (loaded) {
            found->FreeBitmaps();
        }
        FPlayer->CloseFiles();
        return !image.isNull();
    }

private:
    std::shared_ptr<TIpodDevice> FPlayer;
};

} // namespace

std::shared_ptr<TDevPlayer> MakeDevPlayer(std::shared_ptr<TIpodDevice> player) {
    return player ? std::make_shared<TIpodDevPlayer>(std::move(player)) : nullptr;
}

TDevThread::TDevThread(QObject* parent) : QThread(parent) {}

TDevThread::~TDevThread() {
    Stop(5000);
}

void TDevThread::SetDevice(std::shared_ptr<TDevPlayer> player) {
    std::unique_lock guard(FLock);
    if (QThread::currentThread() != this) {
        FIdle.wait(guard, [this] { return !FBusy; });
    }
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

void TDevThread::AddPictures(const std::vector<TGUID>& pictureIds) {
    if (pictureIds.empty()) {
        return;
    }
    {
        std::lock_guard guard(FLock);
        FQueue.insert(FQueue.end(), pictureIds.begin(), pictureIds.end());
    }
    FWake.notify_one();
}

bool TDevThread::Stop(int ms) {
    if (!isRunning()) {
        return true;
    }
    {
        // Under the lock, so the loop cannot miss the wake between its check and its wait.
        std::lock_guard guard(FLock);
        FStop = true;
    }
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
        FBusy = true;
    }
    const auto handedOver = [this] {
        {
            std::lock_guard guard(FLock);
            FBusy = false;
        }
        FIdle.notify_all();
    };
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
    } catch (const TDevPlayerBusy&) {
        // Tried again once the player is free, unless the device changed meanwhile.
        {
            std::lock_guard guard(FLock);
            if (generation == FGeneration) {
                FQueue.push_front(id);
            }
        }
        handedOver();
        FPlayerBusy = true;
        return false;
    } catch (const std::exception& e) {
        // A picture the player cannot render keeps waiting for nothing; the rest go on.
        AddToLog(QStringLiteral("DevThread: ") + QString::fromUtf8(e.what()));
    }
    handedOver();
    return true;
}

void TDevThread::run() {
    while (!FStop) {
        if (ProcessOne()) {
            continue;
        }
        if (FDoneCount > 0 && !FPlayerBusy) {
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
        if (std::exchange(FPlayerBusy, false)) {
            // The player is in use elsewhere and says nothing when it is free: look again soon.
            FWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return FStop.load(); });
        } else {
            FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
        }
    }
}
