#pragma once
// TDevThread: turns a portable player's own thumbnail renderings into the thumbnails of the
// device pictures that exist on the player only in that form. The queue holds picture ids, not
// records: the worker reads the player and hands back an image with the id, and the view finds
// the picture again on its own thread, so a reload in between leaves nothing dangling. Stopping
// is cooperative, with a bounded wait; a thread that does not end is logged, never killed.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QImage>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TIpodDevice;

// The player side the thread reads.
class TDevPlayer {
public:
    virtual ~TDevPlayer() = default;
    virtual bool IsValid() const = 0;
    // The player's rendering of the picture, or false when it has none. Raises TDevPlayerBusy
    // while the player is being read or written elsewhere: the picture is tried again later.
    virtual bool Rendering(const TGUID& pictureId, QImage& image) = 0;
};
struct TDevPlayerBusy {};

// The thread's view of a player's photo store.
std::shared_ptr<TDevPlayer> MakeDevPlayer(std::shared_ptr<TIpodDevice> player);

class TDevThread : public QThread {
public:
    explicit TDevThread(QObject* parent = nullptr);
    ~TDevThread() override;

    // Empties the queue and changes the player (none: nothing is built). Returns once the
    // picture in progress, if any, has been handed over.
    void SetDevice(std::shared_ptr<TDevPlayer> player);
    void AddPicture(const TGUID& pictureId);
    // A burst queued at once, so the loop cannot run the queue empty (and report its end) part
    // way through it.
    void AddPictures(const std::vector<TGUID>& pictureIds);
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
    std::condition_variable FIdle;
    bool FBusy = false;
    std::deque<TGUID> FQueue;
    std::shared_ptr<TDevPlayer> FPlayer;
    quint64 FGeneration = 0;
    std::atomic<bool> FStop{false};
    int FDoneCount = 0;
    bool FPlayerBusy = false; // worker only
};
