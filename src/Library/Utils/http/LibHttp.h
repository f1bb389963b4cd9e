#pragma once
// The HTTP client the rest of the program uses: downloads, posts, uploads and resumable chunked
// uploads of large files, each with extra attempts, progress, cancelling, proxy settings and an
// optional HTTP log. It drives one session and one request of the lower layer. Beside it: the
// list of unfinished chunked uploads (uploads.xml) and the readers of the online service's
// replies.
#include "Library/Utils/http/LibWinInetHttp.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class THttpRetryRule;
class TXML;
class TXMLNode;

// Bounds of the chunk size of a resumable upload.
inline constexpr qint64 MinUploadChunk = 16384;
inline constexpr qint64 MaxUploadChunk = 524288;

// One per thread that uses it; only Cancel and the progress readers may come from another thread.
class THttpRequest {
public:
    THttpRequest();
    ~THttpRequest();
    THttpRequest(const THttpRequest&) = delete;
    THttpRequest& operator=(const THttpRequest&) = delete;

    void Initialize();
    // The system's settings when the first flag is set; else directly when the second is clear;
    // else the named proxy.
    void SetProxySettings(bool useSystemSettings, bool useProxy, int port, const QString& host);
    void SetRetryCount(int count) { RetryCount = count; }
    int GetRetryCount() const { return RetryCount; }
    void SetCookie(const QString& url, const QString& name, TDateTime expiry, const QString& value);

    void GetFile(const QString& url, const QString& fileName);
    QString GetString(const QString& url);
    void GetStream(const QString& url, QIODevice* stream);
    // PUT of the whole file; headers ("name=value", may be null) plus PutFileName.
    void Put(const QString& url, const QString& fileName, QString& reply,
             const QStringList* headers = nullptr);
    // Resumable upload in chunks; see the protocol in the implementation.
    void PutChunked(const QString& url, const QString& fileName, QString& reply, qint64 chunkSize,
                    const QStringList* headers = nullptr);
    void Post1(const QString& url, const QString& body, QString& reply, bool formEncoded);
    // Fields as "name=value" pairs joined by "&", each URL-encoded.
    void PostMultiPart(const QString& url, const QString& fieldsText, QString& reply);
    void PostFile1(const QString& url, const QString& filePath, QString& reply,
                   const QString& fileName = QString());

    int GetPercentDone() const;
    qint64 GetBytesTransferred() const;
    QString GetContentType() const;
    // From any thread: ends the running transfer, also inside its retry and chunk loops.
    void Cancel();
    void DoProgress();
    void OnHttpProgress(TWIHttp* sender, qint64 bytes, qint64 total);
    void Log(const QString& text) const;

    TWIHttp* Request() const { return FRequest.get(); }
    TWISession* Session() const { return FSession.get(); }

    std::atomic<bool> Cancelled{false};
    std::function<void(THttpRequest* sender)> OnProgress;
    int Timeout = 0;
    bool UseSystemCookies = true;
    bool KeepConnection = false;
    QString LogFileName;
    int RetryCount = 0;
    QString UserName;
    QString Password;
    // The wait before a resend, handed to the request (tests put theirs here).
    std::function<bool(int milliseconds)> RetryWait;
    // The clock the retry rule measures the attempts by and the default wait counts on
    // (HttpClockMs; tests put theirs here).
    std::function<qint64()> Clock;

private:
    struct TChunkState;
    template <class F> auto Attempts(const QString& name, F&& body) -> decltype(body());
    THttpRetryRule RetryRule() const;
    bool RetryAfterAnswer(int attempt, qint64 elapsedMs);
    bool RetryAfterFailure(int attempt, qint64 elapsedMs);
    qint64 StatusRequest(const QString& url, const QString& fileName, const QStringList& headers,
                         const QString& guid, qint64 fileSize);
    void UploadChunks(const QString& url, const QString& fileName, QString& reply, const QStringList& headers,
                      qint64 fileSize, qint32 crc, TChunkState& state);

    mutable std::mutex FLock;
    std::unique_ptr<TWISession> FSession;
    std::unique_ptr<TWIHttp> FRequest;
    bool FInitialized = false;
    std::atomic<qint64> FBytes{0};
    std::atomic<qint64> FTotal{0};
    std::atomic<bool> FChunked{false};
    std::atomic<qint64> FFileSize{0};
    std::atomic<qint64> FPosition{0};
    QString FContentType;
};

// Runs work (which uses the request) off the window thread and waits for it there without
// blocking the windows (WindowWait.h); errors of work are raised again here. While it runs,
// the request's progress event is handed to the window thread (coalesced), and once
// cancelRequested reads true the request is cancelled. Off the window thread work runs directly.
void RunHttpRequest(THttpRequest& request, const std::function<void()>& work,
                    const std::function<bool()>& cancelRequested = {});

// The list of unfinished chunked uploads, so an interrupted upload of the same unchanged file
// resumes under the same upload GUID. Lives for one look-up or change: loads (dropping entries
// older than an hour) when made, saves when freed.
class TFileGuids {
public:
    explicit TFileGuids(const QString& listFile = QString());
    ~TFileGuids();
    TFileGuids(const TFileGuids&) = delete;
    TFileGuids& operator=(const TFileGuids&) = delete;

    TXMLNode* FindFile(const QString& fileName) const;
    QString GetGuid(const QString& fileName);
    QString AddFile(const QString& fileName);
    void RemoveFile(const QString& fileName);
    void PurgeOld();
    // Written beside the old list and renamed over it; raises when that fails.
    void Save();
    TXML& Document() { return *FXml; }

private:
    QString FFileName;
    std::unique_ptr<TXML> FXml;
};

// Documents/Corvane/uploads.xml; raises "Could not find MyDocuments folder location." without one.
QString GetUploadListFileName();
void RemoveUpload(const QString& fileName);

// Appends "?" or "&", the name, "=" and the value, both percent-encoded except braces, so GUID
// texts and numbers go through unchanged.
QString AddURLParam(const QString& url, const QString& name, const QString& value);
bool IsAllDigits(const QString& text);
// Reads the service's <Status code=... proc=... msg=...> reply.
bool ParseXMLStatus(const QString& reply, const QString& caller, bool detailed, QString& message);
QString ExtractInvoiceId(const QString& text);
bool CheckURLResponds(const QString& url, THttpRequest& request);
