#pragma once
// The HTTP request of the program's HTTP client: downloads to a file, a stream or a text, form
// posts, multipart posts of fields or of a file, PUT uploads of a file or a stream sent in
// blocks with progress, and cookies. Every operation prepares a new request on the session
// (Initialize), runs it and closes it again (Finalize); the response body is read while the
// request runs, block by block, so any size moves in constant memory.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/http/LibWinInetBase.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class HttpTransfer;
class TWIHttp;

// Size of every block read from a response and written in an upload.
inline constexpr int WIBlockSize = 8192;

// Header queries of THTTPHeaderInfo.RetrieveANumber.
inline constexpr int HttpQueryContentLength = 5;
inline constexpr int HttpQueryStatusCode = 19;

// The multipart boundary the service's form parser expects.
inline constexpr char MultipartBoundary[] = "---------------------------7d0ed1b6880582";

// The name a file goes to the server under: its base name without control characters, every
// byte but letters, digits and "-._~" percent-encoded, so it can stand in a header, a cookie,
// a URL or a multipart head.
QString SafeUploadFileName(const QString& path);

// Reads numeric headers of the request's last response.
class THTTPHeaderInfo {
public:
    explicit THTTPHeaderInfo(TWIHttp* request) : FRequest(request) {}
    // 0 when the request has none; raises EWIHTTPError "Error in RetrieveANumber: ...".
    qint64 RetrieveANumber(int query);
    int StatusCode();

private:
    TWIHttp* FRequest;
};

class TWIHttp : public TWIBase {
public:
    using TProgressEvent = std::function<void(TWIHttp* sender, qint64 bytesDone, qint64 totalBytes)>;

    explicit TWIHttp(TWISession* session);
    ~TWIHttp() override;

    void ConnectProtocol(const QString& host) override;
    void DisConnectProtocol() override;

    // Prepares a request (empty verb: GET); see the failure texts in the implementation.
    void Initialize(const QString& verb, const QString& url);
    void Finalize();

    // GET; on status 200 the file is replaced by the body (written beside it and renamed over
    // it when complete); any other status writes nothing and raises nothing.
    void GetFile(const QString& url, const QString& fileName);
    // GET with extra header lines; a status other than 200 raises; the body goes to the stream.
    void Get(const QString& url, const QString& extraHeaders, QIODevice* stream);
    QString GetString(const QString& url);
    QString Post(const QString& url, const QString& body, bool formEncoded);
    // Multipart POST of "name=value" fields.
    QString PostMultiPart(const QString& url, const QStringList& fields);
    // Multipart POST of one file and "name=value" fields; the file goes up as sentName (its
    // path when empty), made safe by SafeUploadFileName.
    void PostFile(const QString& url, const QString& fieldName, const QString& filePath,
                  const QStringList& fields, QString& reply, const QString& sentName = QString());
    // PUT of a whole file with its "name=value" headers.
    void PutFile(const QString& url, const QString& fileName, QString& reply, const QStringList& headers);
    // PUT of a stream in blocks with progress.
    void PutStream(const QString& url, const QStringList& headers, QString& reply, QIODevice* stream);
    // POST of up to three streams in order, in blocks with progress.
    void PostStreamChunks(const QString& url, const QString& headersText, QString& reply, QIODevice* stream1,
                          QIODevice* stream2 = nullptr, QIODevice* stream3 = nullptr);

    // Of the last response: Content-Length (0 when missing) and Content-Type (empty when missing).
    qint64 GetContentLength();
    QString GetContentType();

    // Stores a cookie for the URL in the shared cookie store; expiry 0 makes it a cookie of
    // this run. The value is made cookie-safe (see CookieSafeValue).
    void SetCookie(const QString& url, const QString& name, TDateTime expiry, const QString& value);
    void SetLogFile(const QString& fileName);
    void Log(const QString& text) const;

    HttpTransfer* Request() const { return FRequest.get(); }
    THTTPHeaderInfo& HeaderInfo() { return FHeaderInfo; }
    const TURLParser& Parser() const { return FParser; }

    TProgressEvent OnProgress;
    std::atomic<int> PercentDone{0};
    std::atomic<qint64> BytesDone{0};
    QString ContentType;
    // Of the last exchange: the layer's error code when it failed (0 when it completed) and the
    // response's status (0 when none came). Every operation makes one attempt; THttpRequest
    // decides on another from these (HttpRetry.h).
    int LastErrorCode = 0;
    int LastStatus = 0;
    bool UseSystemCookies = true;
    bool KeepConnection = false;
    QString UserName;
    QString Password;
    // The own cookies ("name=value") sent when UseSystemCookies is off.
    QStringList Cookies;
    // Header lines ("Name: value") sent with every request, such as a bearer token; never logged.
    QStringList ExtraHeaders;

private:
    struct TResponseSink;
    struct TUpload;

    void SetProgress(qint64 bytes, qint64 total);
    void OpenRequest(const QString& verb);
    void CloseRequest();
    void PopulateCookieList();
    bool Send(TResponseSink& sink);
    void BeginResponse(TResponseSink& sink);
    void SendStreams(const QString& verb, const QString& url, const QStringList& headers,
                     const QString& headersText, QString& reply, const QList<QIODevice*>& streams,
                     const QString& errorPrefix);
    QString SendMultipart(const QString& url, const QList<QIODevice*>& streams);
    QString TextSend(const QString& raisedPrefix, const QString& failurePrefix);

    QString FLogFileName;
    QString FUrl;
    QString FConnectedHost;
    std::unique_ptr<HttpTransfer> FRequest;
    THTTPHeaderInfo FHeaderInfo;
    TURLParser FParser;
};
