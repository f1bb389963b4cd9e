/*
 * Fetches thumbnails from the online service, either on a worker thread or at once on the calling
 * thread, with the same fetch, decode and store functions behind both. GetThumbnail queues a
 * picture pointer under FLock and wakes the worker. The worker's loop picks the newest entry,
 * fetches and decodes it with the lock released, takes it off the queue and stores the result
 * through Synchronize. Stopping empties the queue, ends the loop and cancels the request before it
 * waits for the thread.
 */
#include "online/WebThumbThread.h"

#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/pict/Pict.h"
#include "online/OnlineService.h"

#include <algorithm>

namespace {

// The answer of one request: none, or bytes (possibly empty) within the size cap.
bool FetchThumbnail(THttpRequest& http, const TPict& pict, const QString& userId, QByteArray& bytes) {
    try {
        bool tooLarge = false;
        bytes = GetServiceBytes(http, WebThumbnailUrl(pict, userId), kMaxThumbnailBytes, tooLarge);
        // An oversized answer counts as none: the picture is asked for again later.
        return !tooLarge;
    } catch (const std::exception&) {
        // Request errors are silent: the picture stays without thumbnail and can be asked again.
        return false;
    }
}

} // namespace

QString WebThumbnailUrl(const TPict& pict, const QString& userId) {
    return SyncUrl(QStringLiteral("getthumb"), {{QStringLiteral("pictid"), pict.GetIdStr()},
                                                {QStringLiteral("userid"), userId},
                                                {QStringLiteral("auth"), GuidToAuthCode(pict.GetId())}});
}

QImage DecodeWebThumbnail(const QByteArray& bytes) {
    QImage image;
    if (!image.loadFromData(bytes)) {
        AddToLogFile(QStringLiteral("Unable to retrieve thumbnail: the answer is not an image."), false);
        return QImage();
    }
    return image;
}

void StoreWebThumbnail(TPict& pict, const QImage& image, bool emptyAnswer, bool onlyUnparsed) {
    // An empty answer sets the parsed date even with onlyUnparsed, and leaves the thumbnail bitmap
    // as it was.
    if (emptyAnswer) {
        pict.Data.parsed_dt = NowLocal();
        pict.Data.height = 0;
        pict.Data.width = 0;
        return;
    }
    // A null image from a failed decode comes this way too, so the picture is dated as it would be
    // with a good image.
    pict.UpdateThumbnailBitmap(image);
    if (!onlyUnparsed || !pict.IsParsed()) {
        pict.Data.parsed_dt = NowLocal();
    }
}

void GetWebThumbnailImmediately(TPict& pict, const QString& userId, THttpRequest& http) {
    CvGuard("Error getting thumbnail from web immediately: ", [&] {
        QByteArray bytes;
        bool fetched = false;
        RunHttpRequest(http, [&] { fetched = FetchThumbnail(http, pict, userId, bytes); });
        if (!fetched) {
            return;
        }
        // An empty answer and an undecodable one both give a null image; the separate flag tells
        // StoreWebThumbnail which it was.
        StoreWebThumbnail(pict, bytes.isEmpty() ? QImage() : DecodeWebThumbnail(bytes), bytes.isEmpty(),
                          true);
    });
}

// ---- TWebThumbThread ----------------------------------------------------------------------------------

TWebThumbThread::TWebThumbThread(const QString& userId, TTransferTiming timing)
    : FUserId(userId), FTiming(std::move(timing)), FHttp(NewServiceRequest()) {
    // Started in the constructor's body, when the queue, the lock and FHttp already exist for run
    // to use.
    CvGuard("Error with TWebThumbThread.Create: ", [&] { start(); });
}

// The thread must be joined before the members go, since run uses them. An exception leaving a
// destructor would end the program, so it is logged instead.
TWebThumbThread::~TWebThumbThread() {
    try {
        Stop();
    } catch (const std::exception& e) {
        AddToLogFile("Error with WebThumbThread.Destroy: " + ExceptionMessage(e), false);
    }
}

void TWebThumbThread::GetThumbnail(TPict* pict) {
    CvGuard("Error with TWebThumbThread.GetThumbnail: ", [&] {
        {
            std::lock_guard lock(FLock);
            // A picture asked for again moves to the end instead of being queued twice: with A, B,
            // C queued, asking for A gives B, C, A, and A is fetched next.
            FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), pict), FQueue.end());
            FQueue.push_back(pict);
        }
        // Called with the lock released, so the woken worker does not have to wait for it.
        WakeUp();
    });
}

// Drops only what is queued; the picture run is already fetching is held in its own pointer and
// still gets its result.
void TWebThumbThread::ClearList() {
    CvGuard("Error with TWebThumbThread.ClearList: ", [&] {
        std::lock_guard lock(FLock);
        FQueue.clear();
    });
}

int TWebThumbThread::QueuedCount() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FQueue.size());
}

// The empty queue and the flag keep the loop from taking another picture, and the cancel cuts
// short the request it is in. A negative ms waits without limit; otherwise false means the thread
// was still running when the time was up.
bool TWebThumbThread::StopWithin(int ms) {
    ClearList();
    Terminate();
    FHttp->Cancel();
    return ms < 0 ? wait() : wait(QDeadlineTimer(ms));
}

void TWebThumbThread::Pause(int milliseconds) {
    if (FTiming.Pause) {
        FTiming.Pause(milliseconds);
    } else {
        WaitForWork(milliseconds);
    }
}

void TWebThumbThread::run() {
    try {
        while (!Terminated()) {
            TPict* pict = nullptr;
            {
                std::lock_guard lock(FLock);
                if (!FQueue.empty()) {
                    // The picture stays queued during its fetch, so QueuedCount includes it.
                    pict = FQueue.back();
                }
            }
            if (!pict) {
                Pause(50);
                continue;
            }
            QByteArray bytes;
            // An empty user id skips the request and leaves answered false, so the picture leaves
            // the queue without an event, just as after a failed request.
            const bool answered = !FUserId.isEmpty() && FetchThumbnail(*FHttp, *pict, FUserId, bytes);
            const QImage image = answered && !bytes.isEmpty() ? DecodeWebThumbnail(bytes) : QImage();
            {
                std::lock_guard lock(FLock);
                // Removed by value because the queue may have changed during the fetch: if D was
                // added while C was fetched, the last entry is now D. A repeated request for C
                // made meanwhile is dropped here as well, being answered by this fetch.
                FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), pict), FQueue.end());
            }
            if (answered) {
                const bool empty = bytes.isEmpty();
                Synchronize([this, pict, image, empty] {
                    try {
                        StoreWebThumbnail(*pict, image, empty);
                        if (OnThumbnailFetched) {
                            OnThumbnailFetched(*pict);
                        }
                    } catch (const std::exception& e) {
                        // One picture's handler failing must not end the thumbnails of the others.
                        AddToLogFile("Error with TWebThumbThread.ThumbnailFetched: " + ExceptionMessage(e),
                                     false);
                    }
                });
            }
            Pause(50);
        }
    } catch (const std::exception& e) {
        AddToLogFile("Error with TWebThumbThread.Execute: " + ExceptionMessage(e), false);
    }
}
