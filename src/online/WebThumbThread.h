#pragma once
// Thumbnails of pictures that exist only in the online library, fetched from the service's
// getthumb request: in the background by TWebThumbThread, the picture asked for last first, or
// at once by GetWebThumbnailImmediately.
//
// The worker never writes a picture: it decodes the answer into an image it owns, and the
// fetched event, on the user-interface thread, stores thumbnail, parsed date and size into the
// picture before the owner's handler runs. So no window reads a picture being written.
#include "main/work/ThumbFetchThread.h"
#include "online/TransferThreads.h"

#include <QImage>

#include <mutex>

class THttpRequest;
class TPict;

class TWebThumbThread : public TThumbFetchThread {
public:
    // Starts at once. An empty user id makes every fetch a no-op (the picture is dropped).
    explicit TWebThumbThread(const QString& userId, TTransferTiming timing = {});
    ~TWebThumbThread() override;

    void GetThumbnail(TPict* pict) override;
    void ClearList() override;
    int QueuedCount() const override;
    bool StopWithin(int ms) override;
    // Clears the queue, cancels the running request and joins the thread.
    void Stop() { StopWithin(-1); }

protected:
    void run() override;

private:
    void Pause(int milliseconds);

    mutable std::mutex FLock;
    std::vector<TPict*> FQueue;
    QString FUserId;
    TTransferTiming FTiming;
    std::unique_ptr<THttpRequest> FHttp;
};

// The getthumb address of a picture.
QString WebThumbnailUrl(const TPict& pict, const QString& userId);
// Stores a fetched answer: an empty answer gives a picture 0 x 0 without a valid image. The parsed
// date becomes now, or only when the picture was not parsed yet (onlyUnparsed).
void StoreWebThumbnail(TPict& pict, const QImage& image, bool emptyAnswer, bool onlyUnparsed = false);
// Decodes thumbnail bytes; a failure is logged and gives an empty image.
QImage DecodeWebThumbnail(const QByteArray& bytes);
// One thumbnail on the calling thread with the caller's client; a failed request changes nothing.
// Failure outside the request: "Error getting thumbnail from web immediately: " + message.
void GetWebThumbnailImmediately(TPict& pict, const QString& userId, THttpRequest& http);
