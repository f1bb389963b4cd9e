#pragma once
// A background thread that fetches the thumbnails of queued pictures from a source only a
// higher floor knows (the online service). Windows below that floor hold the thread through
// this face, made by a maker the program hands in.
#include "main/work/WorkerThread.h"

#include <QString>

#include <functional>
#include <memory>

class TPict;

class TThumbFetchThread : public TWorkerThread {
public:
    // Puts the picture at the end of the queue (taken first); one already queued moves there.
    virtual void GetThumbnail(TPict* pict) = 0;
    virtual void ClearList() = 0;
    virtual int QueuedCount() const = 0;
    // Empties the queue, asks the loop to end, cuts a running request short and waits up to ms
    // (a negative ms: until it ends). True when the thread has ended.
    virtual bool StopWithin(int ms) = 0;

    // On the user-interface thread, after the fetched thumbnail was stored in the picture.
    std::function<void(TPict&)> OnThumbnailFetched;
};

// A started thread for the online user; with an empty user id it makes no request.
using TThumbFetchThreadMaker = std::function<std::unique_ptr<TThumbFetchThread>(const QString& userId)>;
