/*
 * Runs HTTP requests with repeats, progress, cancelling and resumable uploads. Plain operations go
 * through Attempts, which has Initialize build the session and request and copy the settings, then
 * runs the operation and asks the retry rule whether to go again. A large upload takes its own
 * path: TFileGuids keeps a GUID for the file on disk, a status request asks how many bytes the
 * server holds, and chunks follow from there with their own failure count. Cancelled is shared by
 * both paths: it is cleared at the start, and setting it from another thread stops the transfer
 * and bars repeats.
 */
#include "Library/Utils/http/LibHttp.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/WindowWait.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/http/HttpRetry.h"
#include "Library/Utils/objects/LibXML.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace {

// Replies are compared with this text exactly, letter case included.
const QString UploadSucceeded = QStringLiteral("upload succeeded");
constexpr int LastChunkTimeoutMs = 600000;
constexpr int ChunkTimeoutMs = 60000;
// Dates are day numbers here, so an hour is a fraction of 1.
constexpr double OneHour = 1.0 / 24.0;

// A byte position the server names; 0 for anything else, as a new upload starts there.
qint64 PositionOf(const QString& text, qint64 fileSize) {
    // With a file of 10000 bytes, "4096" gives 4096, while "20000", "-5" and a text that is no
    // number give 0.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 && value <= fileSize ? value : 0;
}

// The bytes a chunk reply says the server holds; -1 when the reply is no such number.
qint64 HeldBytes(const QString& text, qint64 fileSize) {
    bool ok = false;
    // The digit check comes first because toLongLong would also take a sign. A number too long for
    // 64 bits leaves ok false and gives -1 as well.
    const qint64 value = IsAllDigits(text) ? text.toLongLong(&ok) : -1;
    return ok && value <= fileSize ? value : -1;
}

// Day numbers were written with the user's decimal separator once; "." is written now.
double DayNumberOf(const QString& text) {
    QString t = text.trimmed();
    t.replace(',', '.');
    // A text that is no number gives 0, a date so far back that PurgeOld drops the entry.
    return USAStrToFloatDef(t, 0);
}

// Null means no extra headers. The result is a copy, so adding to it leaves the caller's list
// alone.
QStringList WithHeaders(const QStringList* headers) {
    return headers ? *headers : QStringList();
}

TXMLNode* FindElement(TXMLNode* node, const QString& upperName) {
    // Looks at the node itself, then goes depth first through the children. The name passed in
    // must already be upper case, and the node found belongs to the tree, so it must not be used
    // after the tree is gone.
    if (node->Name().toUpper() == upperName) {
        return node;
    }
    for (const auto& child : node->Children()) {
        if (TXMLNode* found = FindElement(child.get(), upperName)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

// ---- routines ------------------------------------------------------------------------------

QString AddURLParam(const QString& url, const QString& name, const QString& value) {
    // "up" with chunked=true becomes "up?chunked=true", and a further fileSize=9 makes it
    // "up?chunked=true&fileSize=9". Braces are exempt from the percent encoding, so a GUID written
    // with them stays readable.
    return url + (url.contains('?') ? '&' : '?') + QString::fromLatin1(QUrl::toPercentEncoding(name, "{}")) +
           '=' + QString::fromLatin1(QUrl::toPercentEncoding(value, "{}"));
}

// Only 0 to 9 count: a sign, a space, a digit of another script or an empty text gives false.
bool IsAllDigits(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Returns true only when the first STATUS element found, at any depth, has the code OK in any
// letter case. Each failing path sets message; success leaves it as it was.
bool ParseXMLStatus(const QString& reply, const QString& caller, bool detailed, QString& message) {
    TXML xml;
    try {
        xml.SetString(reply);
    } catch (const std::exception& e) {
        message =
            "(ParseXMLStatus): Unable to interpret response from Corvane server: " + ExceptionMessage(e);
        return false;
    }
    const TXMLNode* status = FindElement(xml.Root(), QStringLiteral("STATUS"));
    if (!status) {
        message = "(" + caller + ") Unable to interpret response from server: \r\n" + reply;
        return false;
    }
    if (status->GetAttributeValue(QStringLiteral("code")).toUpper() == QLatin1String("OK")) {
        return true;
    }
    const QString text = status->GetAttributeValue(QStringLiteral("msg"));
    message = detailed ? "(" + caller + ") CV Server error in (" +
                             status->GetAttributeValue(QStringLiteral("proc")) + ") \r\n" + text
                       : text;
    return false;
}

// A text of exactly 15 characters is taken whole, without a look at its content. Otherwise the 15
// characters after the first "INV/" are the id: with the mark at 3, a text of 22 characters leaves
// 22 - 7 = 15 and passes, one of 21 gives an empty result.
QString ExtractInvoiceId(const QString& text) {
    if (text.size() == 15) {
        return text;
    }
    const qsizetype at = text.toUpper().indexOf(QLatin1String("INV/"));
    if (at < 0 || text.size() - (at + 4) < 15) {
        return QString();
    }
    return text.mid(at + 4, 15);
}

// An empty answer counts as no response. GetString repeats passing failures first, so a false may
// take several attempts and their pauses.
bool CheckURLResponds(const QString& url, THttpRequest& request) {
    try {
        return !request.GetString(url).isEmpty();
    } catch (const std::exception&) {
        // The error is the answer: the address does not respond.
        return false;
    }
}

// Off the window thread the work simply runs on the caller's thread. On it, the work goes through
// RunOffWindowThread, and the progress handler is swapped for one that hands each call back to the
// window thread.
void RunHttpRequest(THttpRequest& request, const std::function<void()>& work,
                    const std::function<bool()>& cancelRequested) {
    if (!OnWindowThread()) {
        work();
        return;
    }
    // Progress reaches the owner's handler on the window thread; calls still queued when the
    // request ends are dropped with the context object.
    const auto progress = request.OnProgress;
    QObject context;
    std::atomic<bool> pending{false};
    if (progress) {
        request.OnProgress = [&](THttpRequest* sender) {
            // At most one call waits in the queue, however fast progress arrives. The flag is
            // cleared before the handler runs, so progress made during the handler can queue the
            // next call.
            if (!pending.exchange(true)) {
                QMetaObject::invokeMethod(
                    &context,
                    [&, sender] {
                        pending = false;
                        progress(sender);
                    },
                    Qt::QueuedConnection);
            }
        };
    }
    // The temporary handler refers to locals of this function, so the owner's handler must be back
    // before they go, also when the work throws.
    struct Restore {
        THttpRequest& Request;
        std::function<void(THttpRequest*)> Progress;
        ~Restore() { Request.OnProgress = Progress; }
    } restore{request, progress};
    RunOffWindowThread(work, cancelRequested, [&request] { request.Cancel(); });
}

QString GetUploadListFileName() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        // TFileGuids calls this while it is being built, so without a documents folder a chunked
        // upload ends here, before anything is sent.
        throw ECvPlainError(QStringLiteral("Could not find MyDocuments folder location."));
    }
    return IncludeTrailingPathDelimiter(documents) + QStringLiteral("Corvane/uploads.xml");
}

void RemoveUpload(const QString& fileName) {
    TFileGuids list;
    // The destructor writes the list, so the removal reaches the disk at the end of this function.
    list.RemoveFile(fileName);
}

// ---- TFileGuids ---------------------------------------------------------------------------

TFileGuids::TFileGuids(const QString& listFile)
    : FFileName(listFile.isEmpty() ? GetUploadListFileName() : listFile), FXml(std::make_unique<TXML>()) {
    if (QFile::exists(FFileName)) {
        try {
            FXml->LoadFromFile(FFileName);
        } catch (const std::exception&) {
            // A damaged list only loses the chance to resume: start a new one.
            FXml->Clear();
            FXml->Root()->SetName(QStringLiteral("Root"));
        }
        // Old entries go before any lookup, so GetGuid cannot pick up one that had already expired
        // at loading.
        PurgeOld();
    }
}

// The list is loaded on construction and written back here, so keep these objects short-lived: of
// two alive at once, the last to go overwrites the other's changes. An exception leaving a
// destructor would end the program, hence the catch.
TFileGuids::~TFileGuids() {
    try {
        Save();
    } catch (const std::exception&) {
        // The list stays as it was; the upload goes on without it.
    }
}

void TFileGuids::Save() {
    QDir().mkpath(ExtractFilePath(FFileName));
    FXml->SaveToFile(FFileName);
}

TXMLNode* TFileGuids::FindFile(const QString& fileName) const {
    quint32 crcValue = 0;
    // The CRC is kept as a signed number, as AddFile writes it: 4294967295 is stored as -1. A file
    // whose CRC cannot be computed counts as 0, and so does an unreadable stored value.
    const qint32 crc = FileCrc32(fileName, crcValue) ? static_cast<qint32>(crcValue) : 0;
    for (const auto& node : FXml->Root()->Children()) {
        if (node->Name() != QLatin1String("file") ||
            node->GetAttributeValue(QStringLiteral("filename")) != fileName) {
            continue;
        }
        bool ok = false;
        const qint32 stored = node->GetAttributeValue(QStringLiteral("crc")).toInt(&ok);
        // Name and CRC must both match, so a file whose content changed is a new upload and does
        // not resume the old one's bytes.
        if ((ok ? stored : 0) == crc) {
            return node.get();
        }
    }
    return nullptr;
}

QString TFileGuids::GetGuid(const QString& fileName) {
    if (const TXMLNode* node = FindFile(fileName)) {
        // An entry whose GUID is not one (a damaged or edited list) is not used.
        const QString guid = node->GetAttributeValue(QStringLiteral("guid"));
        TGUID parsed;
        if (TryStringToGuid(guid, parsed)) {
            return guid;
        }
    }
    return AddFile(fileName);
}

QString TFileGuids::AddFile(const QString& fileName) {
    quint32 crcValue = 0;
    const qint32 crc = FileCrc32(fileName, crcValue) ? static_cast<qint32>(crcValue) : 0;
    const QString guid = NewGuidString();
    TXMLNode* node = FXml->Root()->AddChild(QStringLiteral("file"));
    node->AddAttribute(QStringLiteral("guid"), guid);
    node->AddAttribute(QStringLiteral("filename"), fileName);
    node->AddAttribute(QStringLiteral("filesize"),
                       QString::number(std::max<qint64>(0, GetFileSize64(fileName))));
    node->AddAttribute(QStringLiteral("crc"), QString::number(crc));
    node->AddAttribute(QStringLiteral("modifieddate"), USAFloatToStr(GetFileDate(fileName)));
    // PurgeOld measures the entry's age by this value, which is the time the upload was first
    // listed, not the time of its last chunk.
    node->AddAttribute(QStringLiteral("uploaddate"), USAFloatToStr(NowLocal()));
    return guid;
}

void TFileGuids::RemoveFile(const QString& fileName) {
    if (TXMLNode* node = FindFile(fileName)) {
        FXml->Root()->RemoveChild(node);
    }
}

void TFileGuids::PurgeOld() {
    // At day number 45000.5, which is noon, the limit is about 45000.458, or eleven o'clock.
    const double limit = NowLocal() - OneHour;
    std::vector<TXMLNode*> old;
    for (const auto& node : FXml->Root()->Children()) {
        if (DayNumberOf(node->GetAttributeValue(QStringLiteral("uploaddate"))) < limit) {
            old.push_back(node.get());
        }
    }
    // Removal waits for a second loop, because taking children out while walking the same list
    // would break the iteration.
    for (TXMLNode* node : old) {
        FXml->Root()->RemoveChild(node);
    }
}

// ---- THttpRequest ----------------------------------------------------------------------------

struct THttpRequest::TChunkState {
    qint64 ChunkSize = 0;
    // Good chunks since the size last doubled; a failure in between does not reset it.
    int GoodChunks = 0;
    // Failures in a row; it also serves as the attempt number for the retry rule.
    int Resends = 0;
};

THttpRequest::THttpRequest() = default;

THttpRequest::~THttpRequest() {
    std::lock_guard lock(FLock);
    // The request goes first, because it was built on a pointer to the session.
    FRequest.reset();
    FSession.reset();
}

void THttpRequest::Log(const QString& text) const {
    if (FSession) {
        FSession->Log(text);
    } else {
        TWISession::WriteLog(LogFileName, text);
    }
}

// Runs before every operation and may be repeated freely. Session and request are made only when
// missing, but the settings are copied each time, so a changed field takes effect with the next
// operation.
void THttpRequest::Initialize() {
    PlainGuard("Error initializing HttpRequest: ", [&] {
        if (!FInitialized) {
            Log(QStringLiteral("HttpRequest.Initialize Started"));
        }
        {
            // Cancel and the progress getters may look at FRequest from another thread while it is
            // being set.
            std::lock_guard lock(FLock);
            if (!FSession) {
                FSession = std::make_unique<TWISession>();
            }
            if (!FRequest) {
                FRequest = std::make_unique<TWIHttp>(FSession.get());
            }
        }
        if (Timeout != 0) {
            FSession->SetTimeout(Timeout);
        }
        FRequest->OnProgress = [this](TWIHttp* sender, qint64 bytes, qint64 total) {
            OnHttpProgress(sender, bytes, total);
        };
        FRequest->UseSystemCookies = UseSystemCookies;
        FRequest->KeepConnection = KeepConnection;
        FRequest->SetLogFile(LogFileName);
        FRequest->UserName = UserName;
        FRequest->Password = Password;
        FRequest->RetryWait = RetryWait;
        FRequest->Clock = Clock;
        // The request gets the address of the flag, not its value, so a later Cancel is visible to
        // it.
        FRequest->SetCancelFlag(&Cancelled);
        if (!FInitialized) {
            Log(QStringLiteral("HttpRequest.Initialize Finished"));
        }
        FInitialized = true;
    });
}

void THttpRequest::SetProxySettings(bool useSystemSettings, bool useProxy, int port, const QString& host) {
    {
        // Both objects are replaced, so this must not be called while an operation is running on
        // them.
        std::lock_guard lock(FLock);
        FRequest.reset();
        FSession.reset();
    }
    FInitialized = false;
    Initialize();
    // The system settings win over useProxy; host and port are used only when it is false and
    // useProxy is true.
    if (useSystemSettings) {
        FSession->AccessMode = WIAccessPreconfigured;
    } else if (!useProxy) {
        FSession->AccessMode = WIAccessDirect;
    } else {
        FSession->AccessMode = WIAccessNamedProxy;
        FSession->ProxyHost = host;
        FSession->ProxyPort = port;
    }
}

void THttpRequest::SetCookie(const QString& url, const QString& name, TDateTime expiry,
                             const QString& value) {
    Initialize();
    FRequest->SetCookie(url, name, expiry, value);
}

// Runs an operation and repeats it by the retry rule (HttpRetry.h): a failure, or an answer
// whose status says to ask again, goes again after a pause while the rule allows; a cancelled
// operation is not tried again. No layer below repeats anything.
template <class F> auto THttpRequest::Attempts(const QString& name, F&& body) -> decltype(body()) {
    // A Cancel from before the start is forgotten; only one made during the operation counts.
    Cancelled = false;
    const QString prefix = "HttpRequest." + name;
    // The attempts' own time and the pauses between them, each counted as asked for: a wait that
    // slept it is not counted twice, one that did not (a test's) is counted all the same.
    qint64 elapsedMs = 0;
    for (int attempt = 1;; ++attempt) {
        Log(prefix + " Started");
        const qint64 begun = HttpClockMs(Clock);
        qint64 spentMs = 0;
        try {
            Initialize();
            // Cleared for each attempt, so that a code or status left by an earlier one cannot
            // decide about this one.
            FRequest->LastErrorCode = 0;
            FRequest->LastStatus = 0;
            // An operation without a result needs its own branch, as a void value cannot be stored
            // while the status is checked.
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                Log(prefix + " Finished");
                spentMs = elapsedMs + HttpClockMs(Clock) - begun;
                if (!RetryAfterAnswer(attempt, spentMs)) {
                    return;
                }
            } else {
                auto result = body();
                Log(prefix + " Finished");
                spentMs = elapsedMs + HttpClockMs(Clock) - begun;
                if (!RetryAfterAnswer(attempt, spentMs)) {
                    return result;
                }
            }
        } catch (const std::exception&) {
            Log(prefix + " Finished");
            spentMs = elapsedMs + HttpClockMs(Clock) - begun;
            if (!RetryAfterFailure(attempt, spentMs)) {
                // Once no further attempt is allowed, the caller gets the last attempt's own
                // exception.
                throw;
            }
        }
        // A first attempt of 300 ms and its pause of 1000 ms make 1300; if the second takes 200
        // ms, the rule is asked with 1500.
        elapsedMs = spentMs + THttpRetryRule::BackoffMs(attempt);
    }
}

THttpRetryRule THttpRequest::RetryRule() const {
    const HttpSessionPtr handle = FSession ? FSession->Handle() : nullptr;
    // Without a session the deadline is 0, which the rule reads as no limit.
    return THttpRetryRule(RetryCount, handle ? handle->IdleTimeoutMs() : 0);
}

// An answer that came whole but says the server could not serve it now (5xx, 408, 429) is asked
// for again like a failure; after the last attempt it is the caller's to read.
bool THttpRequest::RetryAfterAnswer(int attempt, qint64 elapsedMs) {
    const int status = FRequest->LastStatus;
    // The wait stands last because it takes real time: it starts only when another attempt is due.
    // If it returns false, the answer at hand goes to the caller.
    return IsTransientHttpStatus(status) && !Cancelled &&
           RetryRule().ShouldRetry(THttpFailureKind::Transient, attempt, elapsedMs, false) &&
           FRequest->WaitBeforeRetry(THttpRetryRule::BackoffMs(attempt));
}

bool THttpRequest::RetryAfterFailure(int attempt, qint64 elapsedMs) {
    // Cancelled goes before the error code, since an aborted transfer may report some other
    // failure. Without a request, or with code and status both 0 as after a local error, the
    // failure is permanent.
    const THttpFailureKind kind = Cancelled ? THttpFailureKind::Cancelled
                                            : ClassifyHttpFailure(FRequest ? FRequest->LastErrorCode : 0,
                                                                  FRequest ? FRequest->LastStatus : 0);
    const bool timedOut = FRequest && IsHttpTimeout(FRequest->LastErrorCode);
    // With a time-out of 60 s, a first attempt that used it up gives 60000 + 1000, which is not
    // below 60000, so it is not repeated.
    return FRequest && RetryRule().ShouldRetry(kind, attempt, elapsedMs, timedOut) &&
           FRequest->WaitBeforeRetry(THttpRetryRule::BackoffMs(attempt));
}

void THttpRequest::GetFile(const QString& url, const QString& fileName) {
    Attempts(QStringLiteral("GetFile"), [&] { FRequest->GetFile(url, fileName); });
}

QString THttpRequest::GetString(const QString& url) {
    return Attempts(QStringLiteral("GetString"), [&] { return FRequest->GetString(url); });
}

void THttpRequest::GetStream(const QString& url, QIODevice* stream) {
    Attempts(QStringLiteral("GetStream"), [&] { FRequest->Get(url, QString(), stream); });
}

void THttpRequest::Put(const QString& url, const QString& fileName, QString& reply,
                       const QStringList* headers) {
    // The name is added to a copy and outside the attempts, so repeats do not pile it up.
    QStringList list = WithHeaders(headers);
    list << "PutFileName=" + SafeUploadFileName(fileName);
    Attempts(QStringLiteral("Put"), [&] { FRequest->PutFile(url, fileName, reply, list); });
}

void THttpRequest::Post1(const QString& url, const QString& body, QString& reply, bool formEncoded) {
    Attempts(QStringLiteral("Post1"), [&] { reply = FRequest->Post(url, body, formEncoded); });
}

void THttpRequest::PostMultiPart(const QString& url, const QString& fieldsText, QString& reply) {
    QStringList pairs;
    ExtractUrlStrings(QStringLiteral("&"), QString(), fieldsText, false, false, pairs);
    for (QString& pair : pairs) {
        // Decoding comes after the split, so an encoded "&" inside a value is not taken for a
        // separator.
        pair = PlainGuard("Error converting: ", [&] { return UrlDecode(pair); });
    }
    Attempts(QStringLiteral("PostMultiPart"), [&] { reply = FRequest->PostMultiPart(url, pairs); });
}

void THttpRequest::PostFile1(const QString& url, const QString& filePath, QString& reply,
                             const QString& fileName) {
    Attempts(QStringLiteral("PostFile1"),
             [&] { FRequest->PostFile(url, QStringLiteral("uploadFile1"), filePath, {}, reply, fileName); });
}

// ---- progress and cancelling ----------------------------------------------------------------

int THttpRequest::GetPercentDone() const {
    if (FChunked) {
        const qint64 size = FFileSize;
        // With 500 of 1000 bytes confirmed and 250 of the current chunk sent, this gives 75. A
        // size of 0 is caught before the division.
        return size <= 0 ? 0 : static_cast<int>(std::lround((FBytes + FPosition) * 100.0 / size));
    }
    std::lock_guard lock(FLock);
    return FRequest ? FRequest->PercentDone.load() : 0;
}

qint64 THttpRequest::GetBytesTransferred() const {
    std::lock_guard lock(FLock);
    const qint64 bytes = FRequest ? FRequest->BytesDone.load() : 0;
    return FChunked ? bytes + FPosition : bytes;
}

QString THttpRequest::GetContentType() const {
    return FRequest ? FRequest->ContentType : QString();
}

void THttpRequest::Cancel() {
    // Set before the abort, so the code that catches the resulting error already sees a cancel and
    // does not try again. The lock keeps the request from being released during Abort.
    Cancelled = true;
    std::lock_guard lock(FLock);
    if (FRequest) {
        FRequest->Abort();
    }
}

// The handler runs on the thread that does the transfer, unless RunHttpRequest has put its own in
// place.
void THttpRequest::DoProgress() {
    if (OnProgress) {
        OnProgress(this);
    }
}

void THttpRequest::OnHttpProgress(TWIHttp*, qint64 bytes, qint64 total) {
    // The counts are stored first, so a handler that asks for the percentage gets the current one.
    FBytes = bytes;
    FTotal = total;
    DoProgress();
}

// ---- resumable upload ---------------------------------------------------------------------------
//
// The server keeps the bytes of each upload GUID. A status request (PUT "statuscheck") answers
// with the number of bytes it holds, or "upload succeeded"; each chunk request writes its body at
// the position given and answers with the bytes now held, or "upload succeeded" after the last
// byte; any other answer is a message for the user and ends the upload.

void THttpRequest::PutChunked(const QString& url, const QString& fileName, QString& reply, qint64 chunkSize,
                              const QStringList* headers) {
    reply.clear();
    Cancelled = false;
    const qint64 fileSize = GetFileSize64(fileName);
    quint32 crcValue = 0;
    const qint32 crc = FileCrc32(fileName, crcValue) ? static_cast<qint32>(crcValue) : 0;
    // A file that fits in one chunk goes as a plain Put, with no GUID and no resume.
    if (chunkSize >= fileSize) {
        Put(url, fileName, reply, headers);
        return;
    }
    FFileSize = fileSize;
    FPosition = 0;
    FChunked = true;
    // Clears the flag on every way out, exceptions included; otherwise later plain requests would
    // report progress from this upload's position.
    struct EndChunked {
        std::atomic<bool>& Flag;
        ~EndChunked() { Flag = false; }
    } endChunked{FChunked};
    TChunkState state;
    // A chunk size of 0 or less means the smallest one.
    state.ChunkSize = chunkSize > 0 ? chunkSize : MinUploadChunk;
    UploadChunks(url, fileName, reply, WithHeaders(headers), fileSize, crc, state);
}

qint64 THttpRequest::StatusRequest(const QString& url, const QString& fileName, const QStringList& headers,
                                   const QString& guid, qint64 fileSize) {
    const QString size = QString::number(fileSize);
    const QString sentName = SafeUploadFileName(fileName);
    QStringList list = headers;
    // The same values go out in this list and as URL parameters, so change both together.
    list << QStringLiteral("PutChunked=true") << QStringLiteral("PutStatusRequest=true")
         << "PutFileGuid=" + guid << "PutFileSize=" + size << "PutFileName=" + sentName;
    QString statusUrl = AddURLParam(url, QStringLiteral("chunked"), QStringLiteral("true"));
    statusUrl = AddURLParam(statusUrl, QStringLiteral("statusRequest"), QStringLiteral("true"));
    statusUrl = AddURLParam(statusUrl, QStringLiteral("fileGuid"), guid);
    statusUrl = AddURLParam(statusUrl, QStringLiteral("fileSize"), size);
    FRequest->SetCookie(statusUrl, QStringLiteral("filename"), 0, sentName);

    // The request's own progress is silenced, as the few bytes of this body would count as bytes
    // of the file. It is put back on both ways out, before DoProgress reports.
    const auto progress = std::exchange(FRequest->OnProgress, nullptr);
    QString statusReply;
    try {
        QBuffer body;
        body.setData("statuscheck");
        body.open(QIODevice::ReadOnly);
        FRequest->PutStream(statusUrl, list, statusReply, &body);
    } catch (...) {
        FRequest->OnProgress = progress;
        DoProgress();
        throw;
    }
    FRequest->OnProgress = progress;
    // An answer that is no usable position gives 0, and the upload starts from the beginning.
    FPosition = statusReply == UploadSucceeded ? fileSize : PositionOf(statusReply, fileSize);
    DoProgress();
    return FPosition;
}

void THttpRequest::UploadChunks(const QString& url, const QString& fileName, QString& reply,
                                const QStringList& headers, qint64 fileSize, qint32 crc, TChunkState& state) {
    const QString prefix = QStringLiteral("HttpRequest.Put");
    Log(prefix + " Started");
    struct Finished {
        const THttpRequest& Request;
        const QString& Prefix;
        ~Finished() { Request.Log(Prefix + " Finished"); }
    } finished{*this, prefix};

    // This path does not go through Attempts, so it must make the session and request itself
    // before StatusRequest uses them.
    Initialize();
    FPosition = 0;
    // The temporary list is saved at the end of this statement, so the GUID is on disk before the
    // first byte is sent and an upload that breaks off can be resumed.
    const QString guid = TFileGuids().GetGuid(fileName);
    // Sent only once: a failure here ends the upload, and the list entry stays.
    qint64 position = StatusRequest(url, fileName, headers, guid, fileSize);

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ECvPlainError("Cannot open " + fileName + ": " + file.errorString());
    }
    const QString size = QString::number(fileSize);
    const QString sentName = SafeUploadFileName(fileName);
    while (position < fileSize) {
        // With 1000 bytes and chunks of 400, the pieces start at 0, 400 and 800; at 800 the sum
        // 1200 passes the end, so the last one has 200 bytes.
        const bool last = position + state.ChunkSize >= fileSize;
        const qint64 length = last ? fileSize - position : state.ChunkSize;
        QByteArray data;
        // The position may come from the server or be one sent before, so the file is set to it
        // each time. A short read is an error, because the size and CRC sent along describe the
        // whole file.
        if (!file.seek(position) || (data = file.read(length)).size() != length) {
            throw ECvPlainError("Cannot read " + fileName + ": " + file.errorString());
        }
        QStringList list = headers;
        list << QStringLiteral("PutChunked=true") << "PutFileGuid=" + guid << "PutFileSize=" + size
             << "PutPosition=" + QString::number(position) << "PutCrc=" + QString::number(crc)
             << "PutFileName=" + sentName;
        QString chunkUrl = AddURLParam(url, QStringLiteral("chunked"), QStringLiteral("true"));
        chunkUrl = AddURLParam(chunkUrl, QStringLiteral("fileGuid"), guid);
        chunkUrl = AddURLParam(chunkUrl, QStringLiteral("fileSize"), size);
        chunkUrl = AddURLParam(chunkUrl, QStringLiteral("position"), QString::number(position));
        chunkUrl = AddURLParam(chunkUrl, QStringLiteral("crc"), QString::number(crc));
        // Ten minutes for the last chunk, one minute for the others. It is set each time because a
        // changed chunk size can change which chunk is the last.
        FSession->SetTimeout(last ? LastChunkTimeoutMs : ChunkTimeoutMs);

        // Made anew for each try, so a resend starts at the first byte of its data.
        QBuffer body(&data);
        body.open(QIODevice::ReadOnly);
        QString chunkReply;
        try {
            FRequest->PutStream(chunkUrl, list, chunkReply, &body);
            // A server error is a failed chunk like a broken connection, not a message for the user.
            if (FRequest->LastStatus >= 500) {
                // Caught just below, where the status of 500 or more makes it a failure that may
                // pass.
                throw ECvPlainError("Server error " + QString::number(FRequest->LastStatus));
            }
        } catch (const std::exception&) {
            // Smaller pieces get through slow or unreliable connections; the same position goes
            // again by the retry rule, up to the request's retries for one chunk in a row.
            if (Cancelled) {
                // A cancel ends the upload without an exception, so callers must look at Cancelled
                // to tell it from success.
                return;
            }
            const THttpFailureKind kind = ClassifyHttpFailure(FRequest->LastErrorCode, FRequest->LastStatus);
            ++state.Resends;
            // With RetryCount 3, the first three failures are followed by pauses of 1, 2 and 4 s,
            // and the fourth is thrown. The deadline is 0, so time-outs are repeated too.
            if (!THttpRetryRule(RetryCount, 0).ShouldRetry(kind, state.Resends, 0, false)) {
                throw;
            }
            // Halves the size but does not go below the minimum; the next round reads the same
            // position again with the new length.
            state.ChunkSize = std::max(state.ChunkSize / 2, MinUploadChunk);
            if (!FRequest->WaitBeforeRetry(THttpRetryRule::BackoffMs(state.Resends))) {
                return;
            }
            continue;
        }
        if (chunkReply == UploadSucceeded) {
            position = fileSize;
            reply = chunkReply;
        } else if (const qint64 held = HeldBytes(chunkReply, fileSize); held >= 0) {
            position = held;
        } else {
            // A message for the user (or a position past the end): the entry stays for a resume.
            reply = chunkReply;
            return;
        }
        // Only bytes the server has confirmed count as the position.
        FPosition = position;
        state.Resends = 0;
        // The fourth good chunk doubles the size, up to the maximum, and the count starts again.
        if (++state.GoodChunks > 3 && state.ChunkSize < MaxUploadChunk) {
            state.ChunkSize = std::min(state.ChunkSize * 2, MaxUploadChunk);
            state.GoodChunks = 0;
        }
        // A cancel during a chunk that still went through stops here, and the entry stays for a
        // resume.
        if (Cancelled) {
            return;
        }
    }
    file.close();
    FPosition = fileSize;
    // With the position at the full size, bytes left from the last chunk would push the percentage
    // past 100.
    FBytes = 0;
    DoProgress();
    // Reached only when every byte has arrived. Without the entry, sending the same file again
    // gets a new GUID and starts a new upload.
    TFileGuids().RemoveFile(fileName);
}
