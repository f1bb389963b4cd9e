#pragma once
// The worker threads that move files between this computer and the online service while the
// user-interface thread waits for them: TWebActionThread (downloads to given paths, then posts
// files), TWebPicThread (uploads the sync's pictures and closes the sync with finishsync) and
// TWebPicDownloadThread (fetches the full-size files of pictures new to this computer).
//
// Use: create the thread, set its events and transfer method, start it, and wait with
// RunTransferThread; read ErrorText (empty when all went well) once it has ended. Each thread
// owns its HTTP client; its events run on the user-interface thread as blocking queued calls and
// are dropped once the thread is told to stop, so they never reach a window that has gone. The
// owner stops and joins its thread before it is destroyed (the destructor does both).
#include "Library/Utils/core/LibUtilsDates.h"
#include "main/work/WorkerThread.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class THttpRequest;
class TPict;

// The pauses and the clock of the transfer threads; tests put their own here so they never sleep.
struct TTransferTiming {
    // Pause between items (50 ms) and before a file is sent (500 ms); null: a wait that a stop
    // request cuts short.
    std::function<void(int milliseconds)> Pause;
    // Now as a day number; null: the system clock.
    std::function<TDateTime()> Now;
};

// Upload methods, numbered as the preference HttpMethod stores them.
enum TUploadMethod { umMultipartPost = 0, umSinglePut = 1, umChunkedPut = 2 };
inline constexpr qint64 kUploadChunkSize = 65536;
TUploadMethod UploadMethodFromPref(int value);

// Sends a file by the method; the reply is what the server answered to the last request.
// sentName is the name the multipart post gives the file (its own name when empty).
void SendFileWithMethod(THttpRequest& http, TUploadMethod method, const QString& url, const QString& file,
                        const QString& sentName, QString& reply);

// Raises when the last upload's answer had an HTTP error status.
void RaiseOnErrorStatus(THttpRequest& http);

// Bytes per second of a run: the last run's rate until more than 30,000 bytes moved, then the
// rate so far, averaged with the last rate when there is one. Times are day numbers (0 = unset).
qint64 ComputeTransferRate(TDateTime start, TDateTime end, TDateTime now, qint64 bytes, qint64 lastRate);

// The longest side of the copy sent for a web reduction setting; 0 for the file itself.
int WebReductionSide(int setting);

// Base of the three: the client, the timing, the error text and the end.
class TWebTransferThread : public TWorkerThread {
public:
    TWebTransferThread();
    ~TWebTransferThread() override;

    // Valid after the thread ended.
    QString ErrorText() const { return FErrorText; }
    THttpRequest& Http() { return *FHttp; }
    // Ends the run: between items, and the running transfer at once.
    virtual void RequestStop();

    TTransferTiming Timing;
    TUploadMethod Method = umMultipartPost;
    // Called with the client while a transfer runs (on the user-interface thread).
    std::function<void(THttpRequest&)> OnProgress;

protected:
    void Pause(int milliseconds);
    TDateTime Now() const;
    // Runs fn on the user-interface thread, wrapping its errors with the prefix.
    void Notify(const char* prefix, const std::function<void()>& fn);

    std::unique_ptr<THttpRequest> FHttp;
    QString FErrorText;
    std::atomic<bool> FStop{false};
};

class TWebActionThread : public TWebTransferThread {
public:
    // One upload and one download; an empty URL leaves that queue empty.
    TWebActionThread(const QString& uploadUrl, int timeoutSeconds, const QString& downloadTarget,
                     const QString& downloadUrl, const QString& uploadFile);
    // Lists, copied; parallel lists of equal length.
    TWebActionThread(const QStringList& uploadUrls, int timeoutSeconds, const QStringList& downloadTargets,
                     const QStringList& downloadUrls, const QStringList& uploadFiles);

    QString ReplyText() const { return FReply; }
    QString CurrentFile() const { return FCurrentFile; }
    // Just before a file is sent.
    std::function<void(TWebActionThread&)> OnSendingFile;

protected:
    void run() override;

private:
    bool GetNextFile();
    bool SendNextFile();

    QStringList FUploadUrls, FUploadFiles, FDownloadUrls, FDownloadTargets;
    QString FReply;
    QString FCurrentFile;
};

class TWebPicThread : public TWebTransferThread {
public:
    // The pictures are not owned. Raises "Error with WebPicThread.Create: WebPicThread has
    // nothing to do !" for an empty list.
    TWebPicThread(const std::vector<TPict*>& picts, const QString& securityCode, qint64 lastRate,
                  const QString& userId);

    qint64 ComputeUploadSpeed() const;
    qint64 GetTotalBytesUploaded() const;

    std::function<void(qint64 reducedSize)> OnShrunk;
    std::function<void(TPict&)> OnSendingPic;
    std::function<void(TPict&)> OnPicSent;

protected:
    void run() override;

private:
    bool SendNextPicture();
    void FinishSync();

    std::deque<TPict*> FQueue;
    QString FSecurityCode, FUserId;
    std::atomic<qint64> FBytesSent{0};
    std::atomic<TDateTime> FStart{0}, FEnd{0};
    qint64 FLastRate;
};

class TWebPicDownloadThread : public TWebTransferThread {
public:
    // Raises "Error with WebPicDownloadThread.Create: WebPicDownloadThread has nothing to do !"
    // for an empty list.
    TWebPicDownloadThread(const std::vector<TPict*>& picts, qint64 lastRate, const QString& userId);

    qint64 ComputeDownloadSpeed() const;
    qint64 GetTotalBytesDownloaded() const;

    // Folders a downloaded file may be written in; when set, a target outside all of them fails.
    QStringList AllowedFolders;
    std::function<void(TPict&)> OnGettingPic;
    std::function<void(TPict&)> OnGotPic;

protected:
    void run() override;

private:
    bool GetNextDownload();

    std::deque<TPict*> FQueue;
    QString FUserId;
    std::atomic<qint64> FBytesReceived{0};
    std::atomic<TDateTime> FStart{0}, FEnd{0};
    qint64 FLastRate;
};

// The owner's wait for a started thread: runs the event loop (so the thread's events are served)
// until the thread ends, waking every pollMs; once cancelRequested reads true the thread is
// asked to stop. Re-entrant calls raise. The thread is joined before this returns.
void RunTransferThread(TWebTransferThread& thread, const std::function<bool()>& cancelRequested,
                       int pollMs = 50);
