/*
 * Moves files between the disk and the online service on worker threads, one queue item at a time.
 * The base thread holds the HTTP client, the stop flag and the error text, and each derived run()
 * loops over its queue, pauses between items and ends at the first item that fails. Downloads are
 * written to a ".tmp" file beside the target and renamed over it once complete. Uploads go through
 * SendFileWithMethod, and the service's XML status reply decides whether they counted. The owner
 * sets the events, starts the thread, waits in RunTransferThread and reads the results afterwards.
 */
#include "online/TransferThreads.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/WindowWait.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/http/LibHttp.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/system/LibEncrypt.h"
#include "imaging/PictImaging.h"
#include "online/OnlineService.h"
#include "online/ServiceStatus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <filesystem>

namespace {

// Progress reaches the owner at most this often: each report is a blocking call.
constexpr qint64 kProgressIntervalMs = 50;
// The start of a download that is the service's error reply instead of a picture.
constexpr qint64 kStatusProbeBytes = 7;

QString BaseName(const QString& file) {
    return QFileInfo(file).fileName();
}

// Replaces target by source in one step; false with the reason in error.
bool ReplaceFile(const QString& source, const QString& target, QString& error) {
    std::error_code code;
    // The callers put the source in the target's own folder, so the rename stays on one volume.
    // The overload with an error code reports a failure here instead of throwing.
    std::filesystem::rename(source.toStdString(), target.toStdString(), code);
    if (code) {
        error = QString::fromStdString(code.message());
        return false;
    }
    return true;
}

// An empty name means no reduced copy was made, so there is nothing to delete.
void RemoveIfSet(const QString& file) {
    if (!file.isEmpty()) {
        QFile::remove(file);
    }
}

bool IsInsideFolder(const QString& path, const QString& folder) {
    const QString file = CanonicalPath(path);
    QString root = CanonicalPath(folder);
    // Without this test an empty root would become "/" below and match every absolute path that
    // starts with a slash.
    if (root.isEmpty()) {
        return false;
    }
    // The closing slash makes the prefix test stop at a folder boundary: "/pics" becomes "/pics/",
    // so "/pics/a.jpg" passes but "/pics2/a.jpg" does not. The size test then turns down the
    // folder itself.
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    return file.startsWith(root) && file.size() > root.size();
}

// The file is the service's <Status> reply when it begins so; then error holds its message.
bool IsStatusReply(const QString& file, QString& error) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened raises instead of returning false, since false would let
        // the caller take it for a picture.
        throw ECvPlainError(in.errorString());
    }
    // peek leaves the read position at the start, so the read below still gets the whole reply,
    // tag included. A file of 7 bytes or fewer cannot hold more than the bare start of the tag and
    // is not treated as a reply.
    if (in.size() <= kStatusProbeBytes || in.peek(kStatusProbeBytes).toUpper() != "<STATUS") {
        return false;
    }
    // The read is capped, so a large file that happens to begin like a reply is not loaded whole.
    const QByteArray text = in.read(kMaxServiceReplyBytes);
    if (!TServiceStatus::ParseXMLStatus(QString::fromUtf8(text), QStringLiteral("GetNextDownload"), error,
                                        true)) {
        return true;
    }
    // An OK status is still no picture.
    error = QStringLiteral("Problem retrieving file (no data returned).");
    return true;
}

} // namespace

// Any value other than 0 or 1, negative ones included, selects the chunked upload.
TUploadMethod UploadMethodFromPref(int value) {
    return value == 0 ? umMultipartPost : value == 1 ? umSinglePut : umChunkedPut;
}

void SendFileWithMethod(THttpRequest& http, TUploadMethod method, const QString& url, const QString& file,
                        const QString& sentName, QString& reply) {
    switch (method) {
    case umMultipartPost:
        http.PostFile1(url, file, reply, sentName);
        break;
    case umSinglePut:
        http.Put(url, file, reply);
        break;
    case umChunkedPut:
        http.PutChunked(url, file, reply, kUploadChunkSize);
        // The chunked upload returns here, so only the multipart post and the single put reach the
        // status check after the switch.
        return;
    }
    RaiseOnErrorStatus(http);
}

void RaiseOnErrorStatus(THttpRequest& http) {
    // The upload calls hand back any answer; an error status is no reply of the service.
    if (http.Request() && http.Request()->LastStatus >= 400) {
        throw ECvPlainError("The server answered with status " + QString::number(http.Request()->LastStatus));
    }
}

// Example: 100,000 bytes in 2 seconds give 50,000 bytes per second, and with a last rate of 30,000
// the result is their mean, 40,000. Exactly 30,000 bytes still return the last rate, because a
// short run says little about the speed.
qint64 ComputeTransferRate(TDateTime start, TDateTime end, TDateTime now, qint64 bytes, qint64 lastRate) {
    if (start == 0 || bytes < 30001) {
        return lastRate;
    }
    // Day numbers differ by fractions of a day, so 86,400 turns the difference into seconds. A set
    // end freezes the rate; until then the current time is used.
    const double seconds = ((end != 0 ? end : now) - start) * 86400.0;
    // A span of a millisecond or less, or a negative one after a clock change, would give a
    // division by zero or a senseless rate, so the byte count itself stands in.
    const qint64 rate = seconds <= 0.001 ? bytes : std::llround(static_cast<double>(bytes) / seconds);
    return lastRate > 0 ? (rate + lastRate) / 2 : rate;
}

int WebReductionSide(int setting) {
    // The setting is the index, and the sides are not in rising order: 4 gives 1024, while 9 gives
    // 480. A setting outside 0 to 9 gives 10000, the same as setting 1.
    static constexpr int kSides[] = {0, 10000, 640, 800, 1024, 1280, 1600, 2048, 2560, 480};
    return setting >= 0 && setting <= 9 ? kSides[setting] : 10000;
}

// ---- TWebTransferThread --------------------------------------------------------------------------

TWebTransferThread::TWebTransferThread() : FHttp(NewServiceRequest()) {
    // The timer must outlive this constructor, so the handler shares ownership of it. It starts
    // out invalid, which lets the first progress report through without waiting for the interval.
    auto last = std::make_shared<QElapsedTimer>();
    FHttp->OnProgress = [this, last](THttpRequest* request) {
        // The stop test comes before the throttle and before the check for a handler, so a stop
        // cancels the transfer at the next progress call even when no report is due.
        if (FStop || Terminated()) {
            request->Cancel();
            return;
        }
        if (!OnProgress || (last->isValid() && last->elapsed() < kProgressIntervalMs)) {
            return;
        }
        last->start();
        Notify("Error with WebTransferThread.UpdateProgress: ", [this, request] { OnProgress(*request); });
    };
}

TWebTransferThread::~TWebTransferThread() {
    try {
        // The order matters: the stop lets the run end, the wait makes sure it has ended, and only
        // then is the handler cleared, as a running transfer may still call it.
        RequestStop();
        wait();
        FHttp->OnProgress = nullptr;
    } catch (const std::exception& e) {
        AddToLogFile("Error with WebTransferThread.Destroy: " + ExceptionMessage(e), false);
    }
}

void TWebTransferThread::RequestStop() {
    // The flag is set before the cancel, so the code that sees the aborted request already knows
    // of the stop. GetNextFile then leaves the error text alone, and GetNextDownload does not
    // count the abort as a failure.
    FStop = true;
    Terminate();
    FHttp->Cancel();
}

void TWebTransferThread::Pause(int milliseconds) {
    if (Timing.Pause) {
        Timing.Pause(milliseconds);
    } else {
        WaitForWork(milliseconds);
    }
}

TDateTime TWebTransferThread::Now() const {
    return Timing.Now ? Timing.Now() : NowLocal();
}

void TWebTransferThread::Notify(const char* prefix, const std::function<void()>& fn) {
    CvGuard(prefix, [&] { Synchronize(fn); });
}

// ---- TWebActionThread ------------------------------------------------------------------------------

TWebActionThread::TWebActionThread(const QString& uploadUrl, int timeoutSeconds,
                                   const QString& downloadTarget, const QString& downloadUrl,
                                   const QString& uploadFile) {
    CvGuard("Error with TWebActionThread.Create: ", [&] {
        // Seconds become the client's milliseconds, so 30 gives 30,000. Zero or a negative value
        // keeps the timeout the client already has.
        if (timeoutSeconds > 0) {
            FHttp->Timeout = timeoutSeconds * 1000;
        }
        // The address and its file are added together, so the two lists stay in step for the
        // paired takeFirst calls.
        if (!uploadUrl.isEmpty()) {
            FUploadUrls << uploadUrl;
            FUploadFiles << uploadFile;
        }
        if (!downloadUrl.isEmpty()) {
            FDownloadUrls << downloadUrl;
            FDownloadTargets << downloadTarget;
        }
    });
}

TWebActionThread::TWebActionThread(const QStringList& uploadUrls, int timeoutSeconds,
                                   const QStringList& downloadTargets, const QStringList& downloadUrls,
                                   const QStringList& uploadFiles) {
    CvGuard("Error with WebActionThread.Create: ", [&] {
        // The check stands before any list is copied. Lists of different length would pair
        // addresses with the wrong files and in the end take from an empty list.
        if (uploadUrls.size() != uploadFiles.size() || downloadUrls.size() != downloadTargets.size()) {
            throw ECvPlainError(QStringLiteral("the lists of addresses and files differ in length"));
        }
        if (timeoutSeconds > 0) {
            FHttp->Timeout = timeoutSeconds * 1000;
        }
        FUploadUrls = uploadUrls;
        FUploadFiles = uploadFiles;
        FDownloadUrls = downloadUrls;
        FDownloadTargets = downloadTargets;
    });
}

void TWebActionThread::run() {
    try {
        // Downloads come before uploads.
        while (!Terminated() && !FStop) {
            // Uploads start only when the download list is empty. A failed download ends the loop,
            // so the uploads behind it are not sent.
            if (FDownloadUrls.isEmpty()) {
                if (FUploadUrls.isEmpty() || !SendNextFile()) {
                    break;
                }
            } else if (!GetNextFile()) {
                break;
            }
            Pause(50);
        }
    } catch (const std::exception& e) {
        AddToLogFile("Error with WebActionThread.Execute: " + ExceptionMessage(e), false);
    }
}

bool TWebActionThread::GetNextFile() {
    return CvGuard("Error with WebActionThread.GetNextFile: ", [&] {
        const QString url = FDownloadUrls.takeFirst();
        const QString target = FDownloadTargets.takeFirst();
        // The old file is replaced only by a complete download.
        const QString temp = target + ".tmp";
        // A partial file left by an earlier run must not be taken for this download's result.
        QFile::remove(temp);
        QString error;
        try {
            FHttp->GetFile(url, temp);
            // A transfer can return without an exception and still leave no file, which counts as
            // a failure too.
            if (!QFileInfo(temp).isFile()) {
                error = QStringLiteral("no data returned");
            }
        } catch (const std::exception& e) {
            error = ExceptionMessage(e);
        }
        if (error.isEmpty() && !ReplaceFile(temp, target, error)) {
            error = "unable to replace the file: " + error;
        }
        if (!error.isEmpty()) {
            QFile::remove(temp);
            // An abort caused by the user's stop is no error to show, so the text stays as it was.
            // The partial file is removed either way.
            if (!FStop) {
                FErrorText = "Error downloading file: " + BaseName(target) + "\r\n" + error;
            }
            return false;
        }
        return true;
    });
}

bool TWebActionThread::SendNextFile() {
    return CvGuard("Error with WebActionThread.SendNextFile: ", [&] {
        const QString url = FUploadUrls.takeFirst();
        FCurrentFile = FUploadFiles.takeFirst();
        if (!QFileInfo(FCurrentFile).isFile()) {
            FErrorText = "Unable to locate file to upload: " + FCurrentFile;
            return false;
        }
        Pause(500);
        if (OnSendingFile) {
            Notify("Error with WebActionThread.FileProgress: ", [this] { OnSendingFile(*this); });
        }
        try {
            // The empty sent name makes the multipart post use the file's own name.
            SendFileWithMethod(*FHttp, Method, url, FCurrentFile, QString(), FReply);
        } catch (const std::exception& e) {
            FErrorText = "Error uploading file: " + BaseName(FCurrentFile) + "\r\n" + ExceptionMessage(e);
            return false;
        }
        const bool ok =
            TServiceStatus::ParseXMLStatus(FReply, QStringLiteral("SendNextFile"), FErrorText, true);
        // This follows only an upload that went in chunks and that the service accepted.
        if (ok && Method == umChunkedPut) {
            RemoveUpload(FCurrentFile);
        }
        return ok;
    });
}

// ---- TWebPicThread -------------------------------------------------------------------------------

TWebPicThread::TWebPicThread(const std::vector<TPict*>& picts, const QString& securityCode, qint64 lastRate,
                             const QString& userId)
    : FQueue(picts.begin(), picts.end()), FSecurityCode(securityCode), FUserId(userId), FLastRate(lastRate) {
    // Raising here guarantees that a thread which exists has at least one picture queued. The text
    // travels in the exception, since the caller gets no object to ask for ErrorText.
    if (FQueue.empty()) {
        FErrorText = QStringLiteral("WebPicThread has nothing to do !");
        throw ECvPlainError("Error with WebPicThread.Create: " + FErrorText);
    }
}

// While the thread runs, the client's count for its current request is added to the finished
// files. After the end only files the service accepted count. The owner calls this from its own
// thread, hence the atomic sum.
qint64 TWebPicThread::GetTotalBytesUploaded() const {
    return FBytesSent + (isRunning() ? FHttp->GetBytesTransferred() : 0);
}

qint64 TWebPicThread::ComputeUploadSpeed() const {
    return ComputeTransferRate(FStart, FEnd, Now(), GetTotalBytesUploaded(), FLastRate);
}

void TWebPicThread::run() {
    try {
        while (!Terminated() && !FStop) {
            if (FQueue.empty()) {
                // Setting the end stops the clock for ComputeUploadSpeed, so the rate no longer
                // sinks while the owner is still reading it.
                if (FEnd == 0) {
                    FEnd = Now();
                }
                break;
            }
            if (!SendNextPicture()) {
                break;
            }
            Pause(50);
        }
    } catch (const std::exception& e) {
        FErrorText = "Error syncing (PicThread): " + ExceptionMessage(e);
        AddToLogFile("Error with WebPicThread.Execute: " + ExceptionMessage(e), false);
    }
    // After success and failure alike the service closes the sync; a run the user stopped
    // leaves it open, so no partial upload is taken for a finished sync.
    if (!FStop) {
        FinishSync();
    }
}

bool TWebPicThread::SendNextPicture() {
    TPict* pict = FQueue.front();
    const QString source = pict->FileName();
    if (!QFileInfo(source).isFile()) {
        FErrorText = "Unable to send file (does not exist): " + source;
        FQueue.pop_front();
        return false;
    }
    QString reduced;
    bool ok = false;
    try {
        if (OnSendingPic) {
            Notify("Error with WebPicThread.SendingPic: ", [this, pict] { OnSendingPic(*pict); });
        }
        const int setting = pict->Data.web_reduce;
        const QString suffix = QFileInfo(source).suffix();
        QString uploadName = pict->GetIdStr() + (suffix.isEmpty() ? QString() : "." + suffix);
        QString sendFile = source;
        // Setting 0 and files that are no pictures go out unchanged as the id plus their own
        // extension. A reduced copy is named as a JPEG whatever the source was: a PNG with id 123
        // is sent as "123.jpg".
        if (IsPictureFile(source) && setting != 0) {
            uploadName = pict->GetIdStr() + ".jpg";
            reduced = GuidTempFilename(QStringLiteral(".jpg"));
            int width = 0, height = 0;
            if (!SaveResizedImage(source, reduced, WebReductionSide(setting), 6, pict->Data.web_compression,
                                  width, height)) {
                FErrorText = "Unable to create temporary compressed image: " + reduced;
                RemoveIfSet(reduced);
                return false;
            }
            sendFile = reduced;
        }
        // Size and checksum are taken from the file that is really sent, which is the reduced copy
        // when there is one.
        const qint64 size = QFileInfo(sendFile).size();
        if (size == 0) {
            FErrorText = "File to send is zero bytes: \r\n" + sendFile;
            RemoveIfSet(reduced);
            FQueue.pop_front();
            return false;
        }
        if (setting != 0 && OnShrunk) {
            Notify("Error with WebPicThread.ShrunkInfo: ", [this, size] { OnShrunk(size); });
        }
        quint32 crc = 0;
        if (!FileCrc32(sendFile, crc)) {
            FErrorText = "Unable to compute CRC on file: \r\n" + sendFile;
            RemoveIfSet(reduced);
            FQueue.pop_front();
            return false;
        }
        // The clock starts just before the first upload, so preparing the first picture does not
        // lower the rate. The preparation of later pictures does fall within the measured time.
        if (FStart == 0) {
            FStart = Now();
        }
        // The checksum is sent as a signed 32-bit number, so 4294967295 goes out as "-1".
        TQueryPairs query = {{QStringLiteral("userid"), FUserId},
                             {QStringLiteral("pictid"), pict->GetIdStr()},
                             {QStringLiteral("auth"), GuidToAuthCode(pict->GetId())},
                             {QStringLiteral("stype"), QString::number(setting)},
                             {QStringLiteral("ext"), QFileInfo(uploadName).suffix()},
                             {QStringLiteral("uploadcrc"), QString::number(static_cast<qint32>(crc))}};
        // The service is told that the bytes are not the original's, either because they were
        // reduced just now or because the picture was already marked as shrunk. The original's
        // checksum goes along, as uploadcrc covers only the sent file.
        if (!reduced.isEmpty() || pict->Data.shrunk) {
            query.emplace_back(QStringLiteral("shrunk"), QStringLiteral("1"));
            query.emplace_back(QStringLiteral("origcrc"), QString::number(pict->Data.parsedcrc));
        }
        QString reply;
        SendFileWithMethod(*FHttp, Method, SyncUrl(QStringLiteral("uploadpic"), query), sendFile, uploadName,
                           reply);
        ok = TServiceStatus::ParseXMLStatus(reply, QStringLiteral("Uploading file"), FErrorText, false);
        if (ok) {
            FBytesSent += size;
            if (Method == umChunkedPut) {
                RemoveUpload(sendFile);
            }
        }
    } catch (const std::exception& e) {
        FErrorText = "Error sending image: " + ExceptionMessage(e);
        ok = false;
    }
    // Success, a refused reply and an exception all come through here, so the temporary copy is
    // deleted and the picture leaves the queue in each of these cases. The queue holds bare
    // pointers, so pict stays usable for the event below.
    RemoveIfSet(reduced);
    FQueue.pop_front();
    if (ok && OnPicSent) {
        Notify("Error with WebPicThread.SentPic: ", [this, pict] { OnPicSent(*pict); });
    }
    return ok;
}

// This runs on the worker thread before run() returns, so the owner's wait covers this request as
// well. Its failure is only logged, and the error text keeps what the uploads left in it.
void TWebPicThread::FinishSync() {
    try {
        // A client of its own: the thread's may have been cancelled by a stop.
        const auto request = NewServiceRequest();
        GetServiceText(*request,
                       SyncUrl(QStringLiteral("finishsync"),
                               {{QStringLiteral("userid"), FUserId},
                                {QStringLiteral("usec"), ScrambleTextWithDefaultKey(FSecurityCode)}}));
    } catch (const std::exception& e) {
        // The reply is not examined; a failure only leaves the service to close the sync itself.
        AddToLogFile("Error with WebPicThread.FinishSync: " + ExceptionMessage(e), false);
    }
}

// ---- TWebPicDownloadThread --------------------------------------------------------------------------

TWebPicDownloadThread::TWebPicDownloadThread(const std::vector<TPict*>& picts, qint64 lastRate,
                                             const QString& userId)
    : FQueue(picts.begin(), picts.end()), FUserId(userId), FLastRate(lastRate) {
    // A constructed thread therefore has a picture at the front for the first GetNextDownload.
    if (FQueue.empty()) {
        FErrorText = QStringLiteral("WebPicDownloadThread has nothing to do !");
        throw ECvPlainError("Error with WebPicDownloadThread.Create: " + FErrorText);
    }
}

qint64 TWebPicDownloadThread::GetTotalBytesDownloaded() const {
    return FBytesReceived + (isRunning() ? FHttp->GetBytesTransferred() : 0);
}

qint64 TWebPicDownloadThread::ComputeDownloadSpeed() const {
    return ComputeTransferRate(FStart, FEnd, Now(), GetTotalBytesDownloaded(), FLastRate);
}

void TWebPicDownloadThread::run() {
    try {
        while (!Terminated() && !FStop) {
            if (FQueue.empty()) {
                FEnd = Now();
                break;
            }
            // GetNextDownload leaves the reason in the error text, and the prefix is put before it
            // here. A stopped transfer returns true instead, so the loop condition ends the run
            // without an error.
            if (!GetNextDownload()) {
                FErrorText = "Problem downloading pictures: " + FErrorText;
                break;
            }
            Pause(50);
        }
    } catch (const std::exception& e) {
        FErrorText = "Error syncing (PicDownloadThread): " + ExceptionMessage(e);
        AddToLogFile("Error with WebPicDownloadThread.Execute: " + ExceptionMessage(e), false);
    }
}

bool TWebPicDownloadThread::GetNextDownload() {
    // The picture stays at the front until its file is in place, so a failed or stopped download
    // leaves it queued.
    TPict* pict = FQueue.front();
    if (OnGettingPic) {
        Notify("Error with WebPicDownloadThread.GettingPic: ", [this, pict] { OnGettingPic(*pict); });
    }
    QString target = pict->FileName();
    // A merged picture must not overwrite a local file of the same name, so it gets a free name.
    // The picture takes that name at once, before the folder check and the transfer.
    if (pict->Data.merge == 1 && QFileInfo::exists(target)) {
        target = MakeUniqueFilename(target, QStringLiteral("_"));
        pict->SetFileName(target);
    }
    // An empty list allows any target. The check comes before mkpath, so a refused name creates no
    // folders.
    if (!AllowedFolders.isEmpty() &&
        std::none_of(AllowedFolders.begin(), AllowedFolders.end(),
                     [&](const QString& folder) { return IsInsideFolder(target, folder); })) {
        FErrorText = "Unable to download to " + target + ": the name lies outside the library's folders.";
        return false;
    }
    if (FStart == 0) {
        FStart = Now();
    }
    const QString url =
        SyncUrl(QStringLiteral("getorig"), {{QStringLiteral("pictid"), pict->GetIdStr()},
                                            {QStringLiteral("userid"), FUserId},
                                            {QStringLiteral("auth"), GuidToAuthCode(pict->GetId())}});
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        FErrorText = "Unable to create directory " + target + " to download the photos to. " + folder;
        return false;
    }
    // The library's picture keeps its file until the replacement is complete.
    const QString temp = target + ".tmp";
    QFile::remove(temp);
    try {
        FHttp->GetFile(url, temp);
    } catch (const std::exception& e) {
        QFile::remove(temp);
        // The abort was asked for, so it is not reported. The loop in run() sees the stop and
        // ends.
        if (FStop || Terminated()) {
            return true;
        }
        FErrorText = "Problem getting image from Corvane server. " + ExceptionMessage(e);
        return false;
    }
    const qint64 size = QFileInfo(temp).size();
    // A missing file also reports size 0, so this covers both no file and an empty one.
    if (size <= 0) {
        QFile::remove(temp);
        FErrorText = QStringLiteral("Problem retrieving file (no data returned).");
        return false;
    }
    try {
        QString error;
        // The service can answer with an XML status in place of the picture. Without this look
        // into the file, that text would replace the user's picture.
        if (IsStatusReply(temp, error)) {
            QFile::remove(temp);
            FErrorText = error;
            return false;
        }
    } catch (const std::exception& e) {
        QFile::remove(temp);
        FErrorText = "Problem downloading image from Corvane server. " + ExceptionMessage(e);
        return false;
    }
    QString error;
    if (!ReplaceFile(temp, target, error)) {
        QFile::remove(temp);
        FErrorText = "Unable to create image file " + target + ". " + error;
        return false;
    }
    // Only a file that has reached its final name is counted and taken off the queue.
    FBytesReceived += size;
    FQueue.pop_front();
    pict->FreeThumbnailMemory();
    if (OnGotPic) {
        Notify("Error with WebPicDownloadThread.GotPic: ", [this, pict] { OnGotPic(*pict); });
    }
    return true;
}

// ---- the owner's wait ------------------------------------------------------------------------------

void RunTransferThread(TWebTransferThread& thread, const std::function<bool()>& cancelRequested, int pollMs) {
    static bool waiting = false;
    // The wait runs the event loop, so a click could start a second transfer from inside the
    // first. The refusal comes before Reset exists, so it does not clear the flag of the wait
    // still running.
    if (waiting) {
        throw ECvPlainError(QStringLiteral("RunTransferThread: a transfer is already being waited for."));
    }
    waiting = true;
    // The destructor clears the flag even when the wait throws; otherwise every later transfer
    // would be refused.
    struct Reset {
        ~Reset() { waiting = false; }
    } reset;
    WaitForThreadEnd(
        thread, cancelRequested, [&thread] { thread.RequestStop(); }, pollMs);
}
