// The image-signature worker.
#include "main/work/ThumbViewThread.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/errors/FileFailureLog.h"
#include "imaging/LibImageBox.h"

#include <QScopeGuard>

#include <optional>

TImageCRCThread::TImageCRCThread(QObject* uiContext) : TWorkerThread(uiContext) {}

TImageCRCThread::~TImageCRCThread() {
    // The loop must be over before the queue it reads goes away.
    Terminate();
    wait();
}

namespace {

constexpr const char* kSignatureReader = "image signature";

} // namespace

// The caller holds FQueueLock. FQueued maps each waiting GUID to the serial of its valid request,
// so a GUID that already waits keeps its place, even when atFront is set.
bool TImageCRCThread::QueueUnlocked(const TPict& pict, bool atFront) {
    const TGUID& id = pict.Data.picture_id;
    if (FQueued.contains(id)) {
        return false;
    }
    FQueued.insert(id, ++FLastSerial);
    // The checksum is copied now because the worker later sees only this request, not the record.
    TRequest request{id, pict.FileName(), pict.GetCrc(), FLastSerial};
    if (atFront) {
        FQueue.push_front(std::move(request));
    } else {
        FQueue.push_back(std::move(request));
    }
    return true;
}

void TImageCRCThread::AddPicture(const TPict& pict, bool atFront) {
    {
        std::lock_guard lock(FQueueLock);
        if (!QueueUnlocked(pict, atFront)) {
            return;
        }
    }
    WakeUp();
}

void TImageCRCThread::AddPictures(const std::vector<const TPict*>& picts) {
    bool added = false;
    {
        std::lock_guard lock(FQueueLock);
        FQueued.reserve(FQueued.size() + qsizetype(picts.size()));
        for (const TPict* pict : picts) {
            // QueueUnlocked stands first so that it runs for every picture; with added on the
            // left, the short circuit would end the queueing after the first success.
            added = QueueUnlocked(*pict, false) || added;
        }
    }
    if (added) {
        WakeUp();
    }
}

void TImageCRCThread::RemovePicture(const TGUID& id) {
    std::lock_guard lock(FQueueLock);
    // Only the map entry goes; ProcessOne passes over what stays in FQueue. A GUID queued with
    // serial 5, removed and queued again with serial 8 has two requests: 5 no longer matches the
    // map and is skipped, 8 is processed. A request already taken is not called back.
    FQueued.remove(id);
}

int TImageCRCThread::QueueCount() const {
    std::lock_guard lock(FQueueLock);
    // FQueue may still hold removed requests, so the map gives the true count.
    return int(FQueued.size());
}

void TImageCRCThread::StopCrcWork() {
    // Read at the start of the next ProcessOne: a picture under way is still finished and handed
    // over, and the queue is kept.
    FPaused = true;
}

void TImageCRCThread::RestartCrcWork() {
    FPaused = false;
    if (!isRunning() && !isFinished()) {
        // Not the idle priority: on Linux that is SCHED_IDLE, which a busy machine starves
        // without end, which a user's process cannot leave again, and which the decoder's
        // pool threads inherit. A view that closes waits for the picture under way.
        start(QThread::LowestPriority);
    }
    // With a negative IdleWaitMs a paused loop sleeps without a time limit, so clearing FPaused
    // alone would not resume it.
    WakeUp();
}

void TImageCRCThread::run() {
    try {
        while (!Terminated()) {
            // A wake-up that arrives between a false result and the wait is not lost: FWoken stays
            // set and WaitForWork returns at once.
            if (!ProcessOne()) {
                WaitForWork(IdleWaitMs);
            }
        }
    } catch (const std::exception& e) {
        AddToLogFile(ExceptionMessage(e), true);
    }
}

bool TImageCRCThread::ProcessOne() {
    if (FPaused) {
        return false;
    }
    std::optional<TRequest> request;
    {
        std::lock_guard lock(FQueueLock);
        while (!request && !FQueue.empty()) {
            TRequest front = std::move(FQueue.front());
            FQueue.pop_front();
            const auto queued = FQueued.constFind(front.Id);
            if (queued != FQueued.cend() && *queued == front.Serial) {
                // Under the lock: the request never seems gone before it is done.
                FInFlight = true;
                FQueued.erase(queued);
                request = std::move(front);
            }
        }
        if (request && FQueue.empty()) {
            // The memory of a long queue goes back once it is drained.
            FQueue.shrink_to_fit();
            FQueued.squeeze();
        }
    }
    if (!request) {
        return false;
    }
    // Cleared only on leaving the function, so Busy() stays true until the callback has returned
    // or was dropped.
    const auto done = qScopeGuard([this] { FInFlight = false; });
    auto pict = std::make_unique<TPict>();
    pict->Data.picture_id = request->Id;
    pict->SetFileName(request->FileName);
    PlainGuard("Error with TImageCRCThread.Execute: ", [&] {
        if (IsPictureFile(pict->FileName())) {
            try {
                TCvImageBox box;
                if (!box.Load(pict->FileName())) {
                    throw ECvException(QStringLiteral("Unable to load: ") + pict->FileName() + ": " +
                                       box.Get_LastErrorMessage());
                }
                pict->image_crc = qint32(box.ImageCRC());
                ForgetFileFailure(kSignatureReader, pict->FileName());
            } catch (const std::exception& e) {
                LogFileFailureOnce(kSignatureReader, pict->FileName(),
                                   QStringLiteral("Error computing the image signature of: ") +
                                       pict->FileName() + "  " + ExceptionMessage(e));
                // A failed picture is still handed over, with signature 0.
                pict->image_crc = 0;
            }
        } else {
            pict->image_crc = request->FileCrc;
        }
        if (!Terminated() && FOnFinishedCRC) {
            // Synchronize returns only once the callback has ended or was dropped by Terminate, so
            // passing the local record by reference holds.
            PlainGuard("Error with TImageCRCThread.FinishedCRC: ",
                       [&] { Synchronize([&] { FOnFinishedCRC(*pict); }); });
        }
    });
    return true;
}
