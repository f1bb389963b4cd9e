// The image-signature worker.
#include "main/ThumbViewThread.h"

#include "Library/Utils/core/CvException.h"
#include "Library/Utils/core/ErrorLog.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "imaging/LibImageBox.h"

TImageCRCThread::TImageCRCThread(QObject* uiContext) : TWorkerThread(uiContext) {}

TImageCRCThread::~TImageCRCThread() {
    // The loop must be over before the queue it reads goes away.
    Terminate();
    wait();
    std::lock_guard lock(FQueueLock);
    FQueue.ClearAndFreeObjects<TPict>();
}

// Holds a picture at most once in the queue, by its id. A repeated request is dropped even with
// atFront set, so it does not move a waiting picture forward.
void TImageCRCThread::AddPicture(const TPict& pict, bool atFront) {
    {
        std::lock_guard lock(FQueueLock);
        const TGUID id = pict.Data.picture_id;
        if (FQueue.ValueOf(id)) {
            return;
        }
        // A copy: the library may free its record while it waits here.
        auto copy = std::make_unique<TPict>();
        // The queue holds raw pointers and owns them: whoever takes an entry out must delete it,
        // as RemovePicture, ProcessOne and the destructor do.
        copy->AssignForThumbThread(pict);
        copy->Data.parsedcrc = pict.Data.parsedcrc;
        copy->Data.scrc = pict.Data.scrc;
        copy->Data.shrunk = pict.Data.shrunk;
        if (atFront) {
            FQueue.AddToFront(id, copy.release());
        } else {
            FQueue.AddToEnd(id, copy.release());
        }
    }
    WakeUp();
}

// Reaches only pictures still waiting. One that ProcessOne has already taken is finished, and its
// result can still arrive after this call.
void TImageCRCThread::RemovePicture(const TGUID& id) {
    std::lock_guard lock(FQueueLock);
    if (auto* p = static_cast<TPict*>(FQueue.ValueOf(id))) {
        FQueue.Remove(id);
        delete p;
    }
}

int TImageCRCThread::QueueCount() const {
    std::lock_guard lock(FQueueLock);
    return FQueue.Count();
}

// Only sets a flag that ProcessOne reads before taking a picture, so the one in hand is completed.
void TImageCRCThread::StopCrcWork() {
    FPaused = true;
}

void TImageCRCThread::RestartCrcWork() {
    FPaused = false;
    // Starts the thread on first use only; one that has finished is not started again. WakeUp
    // serves the thread that is already running but was paused.
    if (!isRunning() && !isFinished()) {
        start(QThread::IdlePriority); // SCHED_IDLE on Linux
    }
    WakeUp();
}

void TImageCRCThread::run() {
    try {
        while (!Terminated()) {
            if (!ProcessOne()) {
                WaitForWork(IdleWaitMs);
            }
        }
    } catch (const std::exception& e) {
        AddToLogFile(ExceptionMessage(e), true);
    }
}

// Returns true whenever a picture was taken, even if its signature failed, so run goes straight on
// to the next. False means paused or empty, and run then waits.
bool TImageCRCThread::ProcessOne() {
    if (FPaused) {
        return false;
    }
    // The lock covers only the pop, so AddPicture is not held up while an image is loaded.
    std::unique_ptr<TPict> pict;
    {
        std::lock_guard lock(FQueueLock);
        pict.reset(static_cast<TPict*>(FQueue.PopFifo()));
    }
    if (!pict) {
        return false;
    }
    PlainGuard("Error with TImageCRCThread.Execute: ", [&] {
        if (IsPictureFile(pict->FileName())) {
            try {
                TCvImageBox box;
                if (!box.Load(pict->FileName())) {
                    throw ECvException(QStringLiteral("Unable to load: ") + pict->FileName() + ": " +
                                       box.Get_LastErrorMessage());
                }
                pict->image_crc = qint32(box.ImageCRC());
            } catch (const std::exception& e) {
                AddToLogFile(QStringLiteral("Error computing the image signature of: ") + pict->FileName() +
                                 "  " + ExceptionMessage(e),
                             true);
                // A failed picture is still passed to the callback, with 0 as its signature.
                pict->image_crc = 0;
            }
        } else {
            pict->image_crc = pict->GetCrc();
        }
        if (!Terminated() && FOnFinishedCRC) {
            // The callback gets a reference to the local copy, which is freed when ProcessOne
            // returns, so it must copy whatever it wants to keep.
            PlainGuard("Error with TImageCRCThread.FinishedCRC: ",
                       [&] { Synchronize([&] { FOnFinishedCRC(*pict); }); });
        }
    });
    return true;
}
