#pragma once
// TDevThread: turns a portable player's own thumbnail renderings into the thumbnails of the
// device pictures that exist on the player only in that form. The queue holds picture ids, not
// records: the worker reads the player and hands back an image with the id, and the view finds
// the picture again on its own thread, so a reload in between leaves nothing dangling. Stopping
// is cooperative, with a bounded wait; a thread that does not end is logged, never killed.
#include "Library/Utils/core/LibGuid.h"

#include <QImage>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The player side the thread reads; the player layers provide it.
class TDevPlayer {
public:
    virtual ~TDevPlayer() = default;
    virtual bool IsValid() const = 0;
    // The player's rendering of the picture, or false when it has none.
    virtual bool Rendering(const TGUID& pictureId, QImage& image) = 0;
};

class TDevThread : public QThread {
public:
    explicit TDevThread(QObject* parent = nullptr);
    ~TDevThread() override;

    // Empties the queue and changes the player (none: nothing is built).
    void SetDevice(std::shared_ptr<TDevPlayer> player);
    void AddPicture(const TGUID& pictureId);
    // Asks the loop to end and waits up to ms; false (logged) when it did not end.
    bool Stop(int ms);

    // On the user-interface thread: a thumbnail (fitted within 120 x 120) for a picture; and
    // the queue running empty after some work.
    std::function<void(const TGUID& pictureId, const QImage& thumbnail)> OnPicThumbnail;
    std::function<void()> OnFinished;

protected:
    void run() override;

private:
    bool ProcessOne();

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TGUID> FQueue;
    std::shared_ptr<TDevPlayer> FPlayer;
    quint64 FGeneration = 0;
    std::atomic<bool> FStop{false};
    int FDoneCount = 0;
};
