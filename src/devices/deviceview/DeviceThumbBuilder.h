#pragma once
// Thumbnails of a device's pictures built on half the cores. A card of thousands of pictures is
// read once when it is chosen; its pictures are not the library's, so they need none of the
// album view's worker's care for the library (metadata writes, rotation, periodic saves) and come
// back to the user-interface thread in batches without holding the decoders up. Stopping is
// cooperative: each task is one decode, and a stopped batch's results are dropped.
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TPict;

class TDeviceThumbBuilder : public QObject {
public:
    explicit TDeviceThumbBuilder(QObject* parent = nullptr);
    ~TDeviceThumbBuilder() override;

    // Queues the pictures' files; they are read by name, the records stay the caller's.
    void Add(const std::vector<TPict*>& picts, int thumbSize);
    // Drops what is queued and what comes back from the tasks still running.
    void Stop();
    // Waits for the running tasks (at most one decode each).
    void WaitForDone() { FPool.waitForDone(); }
    int Pending() const { return FPending; }

    // On the user-interface thread, for each built record (a failed build has no size).
    std::function<void(TPict& built)> OnBuilt;

private:
    void Deliver();

    QThreadPool FPool;
    std::shared_ptr<std::atomic<bool>> FStop;
    std::mutex FLock;
    std::vector<std::unique_ptr<TPict>> FDone;
    bool FPosted = false;
    std::atomic<int> FPending{0};
};
