/*
 * Builds thumbnails on worker threads while one owning thread queues files and collects the
 * results. Add counts a file into FOutstanding and starts a task; the task puts its own record
 * into FDone and signals FReady; TakeBuilt moves finished records out and passes them to OnBuilt
 * on the calling thread. FOutstanding, FDone and FStopping are read and written under FLock. Stop
 * is final, because nothing sets FStopping back to false.
 */
#include "online/sync/MergeThumbPool.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "imaging/PictThumbnailBuild.h"

#include <QThread>

#include <chrono>

TMergeThumbPool::TMergeThumbPool(int thumbSize, int threads) : FThumbSize(thumbSize) {
    // At least one worker runs whatever Qt reports; 8 workers give a window of 32 files.
    const int count = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    FPool.setMaxThreadCount(count);
    // Enough to keep every decoder busy while the copies go on; a thumbnail is a few tens of KB.
    FWindow = count * 4;
}

TMergeThumbPool::~TMergeThumbPool() {
    Stop();
}

void TMergeThumbPool::Stop() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FPool.clear();
    // The wait must not hold FLock: a running task takes that lock before it can end, so holding
    // it here would deadlock.
    FPool.waitForDone();
    std::lock_guard<std::mutex> guard(FLock);
    FDone.clear();
    FOutstanding = 0;
}

int TMergeThumbPool::Outstanding() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FOutstanding;
}

void TMergeThumbPool::Add(const QString& file, const std::function<void()>& whileWaiting) {
    for (;;) {
        TakeBuilt();
        std::unique_lock<std::mutex> lock(FLock);
        if (FOutstanding < FWindow) {
            // The slot is taken under the same lock as the test, before the task starts, so the
            // count covers queued, running and built files.
            ++FOutstanding;
            break;
        }
        if (!FReady.wait_for(lock, std::chrono::milliseconds(10), [&] { return !FDone.empty(); }) &&
            whileWaiting) {
            // Unlocked first, so that workers can deliver while the callback runs.
            lock.unlock();
            whileWaiting();
        }
    }
    FPool.start([this, file] {
        auto pict = TPict::CreateWithInit(file);
        {
            std::lock_guard<std::mutex> guard(FLock);
            if (FStopping) {
                return;
            }
        }
        try {
            BuildThumbnail(*pict, FThumbSize, FThumbSize);
        } catch (const std::exception& e) {
            // The record comes back without a size; the library's background work tries again.
            AddToLog("MergeThumbPool: " + ExceptionMessage(e));
        }
        // A failed build is delivered too; otherwise FOutstanding would stay above zero and Finish
        // would wait for ever.
        std::lock_guard<std::mutex> guard(FLock);
        FDone.push_back({file, std::move(pict)});
        FReady.notify_all();
    });
}

void TMergeThumbPool::TakeBuilt() {
    std::deque<TBuilt> done;
    {
        std::lock_guard<std::mutex> guard(FLock);
        done.swap(FDone);
        FOutstanding -= int(done.size());
    }
    // OnBuilt runs without the lock, and the records die with this local queue, so the receiver
    // must take what it needs during the call.
    for (TBuilt& built : done) {
        if (OnBuilt) {
            OnBuilt(built.File, *built.Pict);
        }
    }
}

void TMergeThumbPool::Finish(const std::function<void()>& whileWaiting, const std::function<bool()>& stop) {
    for (;;) {
        TakeBuilt();
        if (stop && stop()) {
            Stop();
            return;
        }
        std::unique_lock<std::mutex> lock(FLock);
        if (FOutstanding == 0) {
            return;
        }
        if (!FReady.wait_for(lock, std::chrono::milliseconds(10), [&] { return !FDone.empty(); }) &&
            whileWaiting) {
            lock.unlock();
            whileWaiting();
        }
    }
}
