/*
 * Builds thumbnails of picture files on a thread pool and passes them to OnBuilt on the thread
 * this object belongs to. Add starts one task per picture; finished pictures gather in FDone under
 * FLock until the event loop runs Deliver. Stop abandons a batch through a flag its tasks share.
 */
#include "devices/deviceview/DeviceThumbBuilder.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "imaging/PictThumbnailBuild.h"
#include "platform/threads/BackgroundThreads.h"

TDeviceThumbBuilder::TDeviceThumbBuilder(QObject* parent)
    : QObject(parent), FStop(std::make_shared<std::atomic<bool>>(false)) {
    // It may go on during an import from the drive, beside the import's own decoders.
    FPool.setMaxThreadCount(BackgroundThreadCount());
}

TDeviceThumbBuilder::~TDeviceThumbBuilder() {
    Stop();
    // Running tasks still use this object's members, so they must end first.
    FPool.waitForDone();
}

void TDeviceThumbBuilder::Add(const std::vector<TPict*>& picts, int thumbSize) {
    for (const TPict* pict : picts) {
        // Only the path enters the task, which never touches the caller's record.
        const QString file = pict->FileName();
        // Each task keeps its own batch's flag; the member is replaced by a fresh false one in
        // Stop.
        std::shared_ptr<std::atomic<bool>> stop = FStop;
        ++FPending;
        FPool.start([this, file, stop, thumbSize] {
            if (*stop) {
                --FPending;
                return;
            }
            auto built = TPict::CreateWithInit(file);
            try {
                BuildThumbnail(*built, thumbSize, thumbSize);
            } catch (const std::exception& e) {
                // The view marks the picture unreadable, as the album view's worker does.
                AddToLog("Device thumbnail of " + file + ": " + ExceptionMessage(e));
                built->Data.width = 0;
                built->Data.height = 0;
            }
            std::lock_guard guard(FLock);
            --FPending;
            // Checked again under the lock Stop takes, so a late build cannot enter FDone after it
            // was emptied.
            if (*stop) {
                return;
            }
            FDone.push_back(std::move(built));
            // If three builds end before the event loop runs, the first posts and one Deliver
            // takes all three.
            if (!FPosted) {
                FPosted = true;
                QMetaObject::invokeMethod(
                    this, [this] { Deliver(); }, Qt::QueuedConnection);
            }
        });
    }
}

void TDeviceThumbBuilder::Stop() {
    std::lock_guard guard(FLock);
    *FStop = true;
    FStop = std::make_shared<std::atomic<bool>>(false);
    FPool.clear();
    FDone.clear();
    FPending = int(FPool.activeThreadCount());
}

void TDeviceThumbBuilder::Deliver() {
    std::vector<std::unique_ptr<TPict>> done;
    {
        std::lock_guard guard(FLock);
        // Swapped out so OnBuilt runs without the lock and workers can go on adding.
        done.swap(FDone);
        FPosted = false;
    }
    for (auto& built : done) {
        if (OnBuilt) {
            try {
                OnBuilt(*built);
            } catch (const std::exception& e) {
                AddToLog("Device thumbnail handed back: " + ExceptionMessage(e));
            }
        }
    }
}
