/*
 * Decodes thumbnails on a thread pool while one consumer takes the records by index. Take queues
 * files up to a window past the one asked for and waits for its slot; a task fills the slot under
 * FLock and wakes the waiter. FScheduled has no lock, so Take belongs to one thread.
 */
#include "devices/import/ImportThumbPrefetch.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "imaging/PictThumbnailBuild.h"
#include "platform/threads/BackgroundThreads.h"

#include <chrono>

TImportThumbPrefetch::TImportThumbPrefetch(const QStringList& files, int thumbSize, int window)
    : FFiles(files), FThumbSize(thumbSize), FWindow(std::max(1, window)), FSlots(size_t(files.size())) {
    FPool.setMaxThreadCount(BackgroundThreadCount());
}

TImportThumbPrefetch::~TImportThumbPrefetch() {
    FStop = true;
    FPool.clear();
    FPool.waitForDone();
}

void TImportThumbPrefetch::ScheduleUpTo(int index) {
    const int last = std::min<int>(index, int(FFiles.size()) - 1);
    // FScheduled only moves forward, so a file is queued once: with a window of 4, Take(0) queues
    // files 0 to 4 and Take(1) adds file 5.
    for (; FScheduled <= last; ++FScheduled) {
        const int i = FScheduled;
        FPool.start([this, i] {
            std::unique_ptr<TPict> pict;
            if (!FStop) {
                pict = TPict::CreateWithInit(FFiles[i]);
                try {
                    BuildThumbnail(*pict, FThumbSize, FThumbSize);
                } catch (const std::exception& e) {
                    // The copy loop builds it again on its own thread and reports there.
                    AddToLog(QStringLiteral("ImportThumbPrefetch: ") + ExceptionMessage(e));
                    pict.reset();
                }
            }
            // Done is set after a skipped or failed decode too; otherwise Take would wait forever
            // instead of returning null.
            std::lock_guard<std::mutex> guard(FLock);
            FSlots[size_t(i)].Pict = std::move(pict);
            FSlots[size_t(i)].Done = true;
            FReady.notify_all();
        });
    }
}

std::unique_ptr<TPict> TImportThumbPrefetch::Take(int index, const std::function<void()>& whileWaiting) {
    if (index < 0 || index >= int(FFiles.size())) {
        return nullptr;
    }
    ScheduleUpTo(index + FWindow);
    std::unique_lock<std::mutex> lock(FLock);
    const auto done = [&] { return FSlots[size_t(index)].Done; };
    while (!FReady.wait_for(lock, std::chrono::milliseconds(10), done)) {
        if (whileWaiting) {
            // Tasks need the lock to store their results, so it is not held during the callback.
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    return std::move(FSlots[size_t(index)].Pict);
}
