/*
 * Carries out single HTTP exchanges over one platform transfer at a time. Each operation calls
 * Initialize, which reads the URL, opens the session and builds the transfer, then adds headers
 * and a body source and calls Send. Send passes the reply to a sink, which writes it to a stream
 * or keeps it as text; BeginResponse reads the reply's headers before the first byte is stored.
 * Status and headers have to be read before Finalize, which drops the transfer. Errors collect a
 * prefix at each level on their way out, so the final text shows where they arose.
 */
#include "Library/Utils/http/LibWinInetHttp.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "platform/files/SafeFileReplace.h"
#include "platform/http/HttpCookieStore.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QUrl>

#include <cmath>
#include <cstring>

namespace {

// A text reply is held in memory: a server cannot make it grow without bound.
constexpr qint64 MaxTextReply = 64LL * 1024 * 1024;

// The line that starts a part is the boundary with two dashes before it; the Content-Type header
// in SendMultipart names the boundary without them.
const QByteArray BoundaryLine = QByteArray("--") + MultipartBoundary;

// Runs one public operation between its Started and Finished log lines; a failure closes the
// request, is logged as failure + message and raised as a plain exception with that text.
template <class F>
auto RunLogged(TWIHttp& http, const QString& name, const QString& failure, F&& body) -> decltype(body()) {
    http.Log(name + " Started");
    // Writes the closing line from its destructor, so it also comes after an exception. Without it
    // the log level raised by "Started" would never come down again.
    struct Finished {
        TWIHttp& Http;
        const QString& Name;
        ~Finished() { Http.Log(Name + " Finished"); }
    } finished{http, name};
    try {
        return body();
    } catch (const std::exception& e) {
        // Drops the transfer before the error leaves, so a failed operation does not keep its
        // request open until the next Initialize.
        http.Finalize();
        const QString text = failure + ExceptionMessage(e);
        http.Log(text);
        // The new exception carries text only. An error code from the layer does not travel with
        // it; after a Send the code stays in LastErrorCode.
        throw ECvPlainError(text);
    }
}

// Multipart names as browsers write them: CR, LF and '"' percent-encoded.
QByteArray MultipartName(const QString& name) {
    QByteArray out;
    for (const char c : name.toUtf8()) {
        // These three would end the quoted name or the header line in which it stands. A name a"b
        // is written as a%22b, and a CR as %0D, padded to two digits.
        if (c == '\r' || c == '\n' || c == '"') {
            out +=
                '%' + QByteArray::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

// Each part begins with the CRLF that ends the data before it, so parts can be joined without
// anything between them. A value that holds the boundary line would be read as the start of
// another part, so it is refused rather than sent.
QByteArray FieldPart(const QString& name, const QString& value) {
    const QByteArray bytes = value.toUtf8();
    if (bytes.contains(BoundaryLine)) {
        throw ECvPlainError("the value of field " + name + " holds the multipart boundary");
    }
    return "\r\n" + BoundaryLine + "\r\nContent-Disposition: form-data; name=\"" + MultipartName(name) +
           "\"\r\n\r\n" + bytes;
}

// Has to come last: after a final field BtnSubmit with the value Save, it writes the boundary with
// two trailing dashes, which ends the whole multipart body.
QByteArray ClosingPart() {
    return "\r\n" + BoundaryLine + "\r\nContent-Disposition: form-data; name=\"BtnSubmit\"\r\n\r\nSave\r\n" +
           BoundaryLine + "--\r\n";
}

QByteArray FieldParts(const QStringList& fields) {
    QByteArray body;
    for (const QString& field : fields) {
        // Only the first "=" splits, so "a=b=c" is the field a with the value b=c. A text without
        // "=" becomes a field with an empty value.
        const qsizetype eq = field.indexOf('=');
        body += eq < 0 ? FieldPart(field, QString()) : FieldPart(field.left(eq), field.mid(eq + 1));
    }
    return body;
}

// A retried download must not keep bytes of an earlier, longer attempt.
void Rewrite(QIODevice* stream) {
    // Only buffers and files can be cut to nothing here. Another kind of device is just sent back
    // to its start, which is enough for TReplacementDevice, since GetFile makes a new one for each
    // response.
    if (auto* buffer = qobject_cast<QBuffer*>(stream)) {
        buffer->buffer().clear();
    } else if (auto* file = qobject_cast<QFileDevice*>(stream)) {
        file->resize(0);
    }
    stream->seek(0);
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A download's body handed, as it arrives, to a safe replacement of the file: the old file
// stays until the whole body is in, and no download is held in memory.
class TReplacementDevice : public QIODevice {
public:
    explicit TReplacementDevice(const QString& fileName) : FReplace(fileName) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    void Commit() { FReplace.Commit(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        // The exception is turned into a short write, so that it does not pass through QIODevice.
        // Send sees that fewer bytes were written than asked and raises with the error text stored
        // here.
        try {
            FReplace.Write(QByteArrayView(data, size));
            return size;
        } catch (const SafeFileError& e) {
            // Reported through the device's error, as any device does.
            setErrorString(SystemErrorText(e.Error()));
            return -1;
        }
    }

private:
    SafeFileReplace FReplace;
};

QString Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

} // namespace

QString SafeUploadFileName(const QString& path) {
    // The result goes between quotes in a part's header, so control characters are dropped and the
    // rest is percent-encoded as UTF-8: a file name with a blank, such as my photo.jpg, becomes
    // my%20photo.jpg. It is plain ASCII, so PostFile's toLatin1 loses nothing.
    QString name = ExtractFileName(path);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// ---- THTTPHeaderInfo --------------------------------------------------------------------

qint64 THTTPHeaderInfo::RetrieveANumber(int query) {
    // Without a transfer the result is 0 and nothing is raised, so a status read after Finalize
    // looks like 0. With a transfer, a status of 0 or a negative length means the header is not
    // there and raises, as does a query other than these two.
    FRequest->Log(QStringLiteral("HttpHeaderInfo.RetrieveANumber Started"));
    qint64 value = 0;
    if (HttpTransfer* request = FRequest->Request()) {
        int code = HttpErrorNone;
        if (query == HttpQueryStatusCode) {
            value = request->StatusCode();
            code = value == 0 ? HttpErrorHeaderNotFound : HttpErrorNone;
        } else if (query == HttpQueryContentLength) {
            value = request->ContentLength();
            code = value < 0 ? HttpErrorHeaderNotFound : HttpErrorNone;
        } else {
            code = HttpErrorHeaderNotFound;
        }
        if (code != HttpErrorNone) {
            // Logged by hand before the throw, because the last log line of this method is not
            // reached then and the level would stay raised.
            FRequest->Log(QStringLiteral("HttpHeaderInfo.RetrieveANumber Finished"));
            throw EWIHTTPError(
                QStringLiteral("Error in RetrieveANumber: Error %1 (%2) querying HTTP response header")
                    .arg(code)
                    .arg(HttpErrorMessage(code)),
                code);
        }
    }
    FRequest->Log(QStringLiteral("HttpHeaderInfo.RetrieveANumber Finished"));
    return value;
}

int THTTPHeaderInfo::StatusCode() {
    return static_cast<int>(RetrieveANumber(HttpQueryStatusCode));
}

// ---- TWIHttp: sinks and uploads ----------------------------------------------------------

// Where the body of the response goes while the request runs.
struct TWIHttp::TResponseSink {
    // Chooses the stream for a response of this status; none keeps the body as text.
    std::function<QIODevice*(int status)> Target;
    bool Progress = false;
    // Null while the body is kept in Text. The sink does not own the stream.
    QIODevice* Stream = nullptr;
    QByteArray Text;
    // Stays 0 when the server names no length; SetProgress then reports 0 percent, while the byte
    // count still grows.
    qint64 Total = 0;
    qint64 Written = 0;
    // Keeps BeginResponse to one run per Send, whether it is called for the first block of the
    // body or after a reply without a body.
    bool Started = false;
};

// The streams of an upload, read in order into blocks.
struct TWIHttp::TUpload {
    QList<QIODevice*> Streams;
    // Index of the stream being read; it moves on only when a read returns 0, and once it equals
    // the number of streams the upload is at its end.
    int Current = 0;
    qint64 Sent = 0;
    qint64 Total = 0;

    // Fills one block across stream borders. With a capacity of 10 and streams of 4 and 8 bytes,
    // the first call returns 10 (4 and 6), the second the last 2 and the third 0, which ends the
    // body. A negative read is an error and raises, so a broken file is not taken for a short one.
    qint64 Fill(char* buffer, qint64 capacity) {
        qint64 filled = 0;
        while (filled < capacity && Current < Streams.size()) {
            const qint64 got = Streams[Current]->read(buffer + filled, capacity - filled);
            if (got < 0) {
                throw ECvPlainError("Unable to read the upload: " + Streams[Current]->errorString());
            }
            if (got == 0) {
                ++Current;
            }
            filled += got;
        }
        return filled;
    }
};

TWIHttp::TWIHttp(TWISession* session) : TWIBase(session), FHeaderInfo(this) {}

TWIHttp::~TWIHttp() {
    // The transfer goes before the members do, because its cancel check calls back into this
    // object.
    FRequest.reset();
}

void TWIHttp::SetProgress(qint64 bytes, qint64 total) {
    BytesDone = bytes;
    // A total of 0 means unknown or empty and must not be divided by. The product is formed as a
    // double, so large byte counts cannot overflow: 512 of 2048 bytes gives 25.
    PercentDone = total == 0 ? 0 : static_cast<int>(SafeTrunc(static_cast<double>(bytes) * 100.0 / total));
    if (OnProgress) {
        OnProgress(this, bytes, total);
    }
}

void TWIHttp::SetLogFile(const QString& fileName) {
    FLogFileName = fileName;
    if (FSession) {
        // Log writes through the session when there is one, and the session uses its own file
        // name, so both have to be set.
        FSession->LogFileName = fileName;
    }
}

void TWIHttp::Log(const QString& text) const {
    if (FSession) {
        FSession->Log(text);
    } else {
        TWISession::WriteLog(FLogFileName, text);
    }
}

// ---- connecting and preparing ------------------------------------------------------------

void TWIHttp::ConnectProtocol(const QString& host) {
    Log(QStringLiteral("WIHttp.ConnectProtocol Started"));
    try {
        // Clears the aborted flag left by an earlier Abort, so the object can be used again. The
        // owner's cancel flag is untouched and still stops the new request.
        TWIBase::ConnectProtocol(host);
        if (host.isEmpty()) {
            // The error has to be set first, because RaiseWinInetError builds its text from the
            // thread's last error.
            SetHttpLastError(HttpErrorInvalidUrl, QStringLiteral("No host name to connect to"));
            RaiseWinInetError(QStringLiteral("InternetConnect"));
        }
        FConnectedHost = host;
        if (!FParser.Secure && (!UserName.isEmpty() || !Password.isEmpty())) {
            Log(QStringLiteral("WIHttp.ConnectProtocol: user name and password go over https only, not to ") +
                host);
        }
    } catch (const std::exception& e) {
        const QString text = "WIHttp.ConnectProtocol failed: " + ExceptionMessage(e);
        Log(text);
        Log(QStringLiteral("WIHttp.ConnectProtocol Finished"));
        throw ECvPlainError(text);
    }
    Log(QStringLiteral("WIHttp.ConnectProtocol Finished"));
}

void TWIHttp::DisConnectProtocol() {
    Log(QStringLiteral("WIHttp.DisConnectProtocol Started"));
    if (!FConnectedHost.isEmpty()) {
        Log(QStringLiteral("Base.CloseHandle Started"));
        FConnectedHost.clear();
        Log(QStringLiteral("Base.CloseHandle Finished"));
    }
    Log(QStringLiteral("WIHttp.DisConnectProtocol Finished"));
}

void TWIHttp::OpenRequest(const QString& verb) {
    PlainGuard("TWIHttp.OpenRequest failed: ", [&] {
        FRequest = std::make_unique<HttpTransfer>(FSession->Handle(), verb.toUtf8(), FUrl);
        FRequest->SetCredentials(UserName, Password);
        FRequest->SetOwnCookies(!UseSystemCookies);
        // The check reads both the request's aborted flag and the owner's cancel flag. It holds
        // this object by pointer, so the transfer must not outlive it.
        FRequest->SetCancelCheck([this] { return Aborted(); });
    });
}

void TWIHttp::CloseRequest() {
    FRequest.reset();
}

void TWIHttp::Initialize(const QString& verb, const QString& url) {
    Log(QStringLiteral("WIHttp.Initialize Started"));
    try {
        FUrl = url;
        // The result of Parse is not looked at: a text without "://" leaves the host empty, and
        // ConnectProtocol below raises for that.
        PlainGuard("Error parsing URL: ", [&] { FParser.Parse(url); });
        PlainGuard("Error opening session: ", [&] {
            if (!FSession) {
                throw ECvPlainError(QStringLiteral("the request has no session"));
            }
            // Has to come before OpenRequest, which takes the session's handle. It also gives a
            // session closed by an abort a new one.
            FSession->Open();
        });
        PlainGuard("Error disconnecting protocol: ", [&] { DisConnectProtocol(); });
        PlainGuard("Error connecting protocol: ", [&] { ConnectProtocol(FParser.Host); });
        PlainGuard("Error closing previous request: ", [&] { CloseRequest(); });
        PlainGuard("Error with HttpOpenRequest: ",
                   [&] { OpenRequest(verb.isEmpty() ? QStringLiteral("GET") : verb); });
        for (const QString& line : ExtraHeaders) {
            // The first colon splits, so "X-Time: 10:30" is sent as X-Time with the value 10:30. A
            // line with no colon or with nothing before it fails the whole request.
            const qsizetype colon = line.indexOf(u':');
            if (colon <= 0 || !FRequest->AddHeader(line.left(colon).trimmed().toUtf8(),
                                                   line.mid(colon + 1).trimmed().toUtf8())) {
                throw ECvPlainError(QStringLiteral("Error adding header"));
            }
        }
        // Only for cookies kept by this object: the list collected by PopulateCookieList goes out
        // as one header, for example "a=1; b=2".
        if (!UseSystemCookies && !Cookies.isEmpty()) {
            PlainGuard("WIHttp.Initialize adding adding cookies failed: ", [&] {
                if (!FRequest->AddHeader("Cookie", Cookies.join(QStringLiteral("; ")).toUtf8())) {
                    RaiseWinInetError(QStringLiteral("HttpAddRequestHeaders"));
                }
            });
        }
    } catch (const std::exception& e) {
        Log("WIHttp.Initialized failed: " + ExceptionMessage(e));
        Log(QStringLiteral("WIHttp.Initialize Finished"));
        throw ECvPlainError(ExceptionMessage(e));
    }
    Log(QStringLiteral("WIHttp.Initialize Finished"));
}

void TWIHttp::Finalize() {
    CloseRequest();
}

// ---- sending and reading ------------------------------------------------------------------

void TWIHttp::BeginResponse(TResponseSink& sink) {
    // Set before anything that can raise, so that Send still writes the Finished line that belongs
    // to the Started line below.
    sink.Started = true;
    Log(QStringLiteral("WIHttp.FillResponseStream Started"));
    if (!UseSystemCookies) {
        PopulateCookieList();
    }
    sink.Total = GetContentLength();
    ContentType = GetContentType();
    // The target is chosen by status, once the headers are known. Since Rewrite empties a stream
    // only after it was chosen, a caller's stream keeps its content when the server answers with
    // an error.
    sink.Stream = sink.Target ? sink.Target(FHeaderInfo.StatusCode()) : nullptr;
    if (sink.Stream) {
        Rewrite(sink.Stream);
    }
    if (sink.Progress) {
        SetProgress(0, sink.Total);
    }
}

bool TWIHttp::Send(TResponseSink& sink) {
    LastErrorCode = 0;
    LastStatus = 0;
    sink.Started = false;
    sink.Stream = nullptr;
    sink.Text.clear();
    sink.Written = 0;
    // The writer holds the sink by reference, and the sink lives in the caller's frame. The
    // transfer must therefore not run again once that caller has returned.
    FRequest->SetResponseWriter([this, &sink](const char* data, qint64 size) {
        if (!sink.Started) {
            BeginResponse(sink);
        }
        while (size > 0) {
            // Large pieces are cut into blocks so that progress is reported for each block and not
            // only once per piece.
            const qint64 n = std::min<qint64>(size, WIBlockSize);
            if (sink.Stream) {
                // A short write counts as a failure, for otherwise a full disk could leave a
                // cut-off file that looks complete.
                if (sink.Stream->write(data, n) != n) {
                    throw ECvPlainError("Error with InternetReadFile: " + sink.Stream->errorString());
                }
            } else if (sink.Text.size() + n > MaxTextReply) {
                throw ECvPlainError(
                    QStringLiteral("Error with InternetReadFile: the reply is larger than %1 bytes")
                        .arg(MaxTextReply));
            } else {
                sink.Text.append(data, n);
            }
            sink.Written += n;
            if (sink.Progress) {
                SetProgress(sink.Written, sink.Total);
            }
            data += n;
            size -= n;
        }
    });
    bool ok = false;
    try {
        ok = FRequest->Perform();
        // Read straight after Perform, before a later call can replace the thread's last error.
        LastErrorCode = ok ? 0 : HttpLastError().Code;
        LastStatus = FRequest->StatusCode();
        // A reply without a body never calls the writer. Its headers are handled here instead, so
        // cookies and content type are still taken over and GetFile still creates an empty file.
        if (ok && !sink.Started) {
            BeginResponse(sink);
        }
    } catch (...) {
        // Errors raised by the writer or by BeginResponse pass through here; the log pair is
        // closed and the exception goes on unchanged.
        if (sink.Started) {
            Log(QStringLiteral("WIHttp.FillResponseStream Finished"));
        }
        throw;
    }
    if (sink.Started) {
        Log(QStringLiteral("WIHttp.FillResponseStream Finished"));
    }
    return ok;
}

void TWIHttp::PopulateCookieList() {
    PlainGuard("PopulateCookieList failed: ", [&] {
        QStringList fresh;
        for (const QByteArray& header : FRequest->HeaderValues("Set-Cookie")) {
            const QString text = QString::fromUtf8(header);
            const qsizetype semicolon = text.indexOf(';');
            // Only the pair before the first semicolon is kept; path, expiry and other attributes
            // are dropped. "a = 1; Path=/" is stored as "a=1", and a name without "=" gets one.
            const QString pair = (semicolon < 0 ? text : text.left(semicolon)).trimmed();
            if (pair.isEmpty()) {
                continue;
            }
            const qsizetype eq = pair.indexOf('=');
            fresh << (eq < 0 ? pair + '=' : pair.left(eq).trimmed() + '=' + pair.mid(eq + 1).trimmed());
        }
        // The new cookies take the place of the whole old list. A reply that sets none leaves the
        // list as it was.
        if (!fresh.isEmpty()) {
            Cookies = fresh;
        }
    });
}

qint64 TWIHttp::GetContentLength() {
    Log(QStringLiteral("WIHttp.GetContentLength Started"));
    qint64 length = 0;
    try {
        length = FHeaderInfo.RetrieveANumber(HttpQueryContentLength);
    } catch (const EWIHTTPError& e) {
        // A missing length is normal and gives 0; another error code is passed on.
        if (e.ErrorCode != HttpErrorHeaderNotFound) {
            Log(QStringLiteral("WIHttp.GetContentLength Finished"));
            throw ECvPlainError("Error in GetContentLength: " + ExceptionMessage(e));
        }
    }
    Log(QStringLiteral("WIHttp.GetContentLength Finished"));
    return length;
}

QString TWIHttp::GetContentType() {
    Log(QStringLiteral("WIHttp.GetContentType Started"));
    const QString type = FRequest ? FRequest->ContentType() : QString();
    Log(QStringLiteral("WIHttp.GetContentType Finished"));
    return type;
}

// ---- downloads ------------------------------------------------------------------------------

void TWIHttp::GetFile(const QString& url, const QString& fileName) {
    RunLogged(*this, QStringLiteral("WIHttp.GetFile"), QStringLiteral("WIHttp.GetFile failed: "), [&] {
        Initialize(QStringLiteral("GET"), url);
        // A failed download neither loses the old file nor leaves half a file.
        std::unique_ptr<TReplacementDevice> file;
        TResponseSink sink;
        sink.Progress = true;
        sink.Target = [&](int status) -> QIODevice* {
            // For another status no file is made and the old one is not touched. The body is kept
            // as text and no error is raised for the status, which remains in LastStatus.
            if (status != 200) {
                return nullptr;
            }
            try {
                file = std::make_unique<TReplacementDevice>(fileName);
            } catch (const SafeFileError& e) {
                throw ECvPlainError("Cannot create " + fileName + ": " + SystemErrorText(e.Error()));
            }
            return file.get();
        };
        if (!Send(sink)) {
            RaiseWinInetError(QStringLiteral("Error with HttpSendRequest"));
        }
        // Reached only after the whole transfer succeeded. If Send fails, the uncommitted
        // replacement is dropped with this scope.
        if (file) {
            try {
                file->Commit();
            } catch (const SafeFileError& e) {
                throw ECvPlainError("Cannot write " + fileName + ": " + SystemErrorText(e.Error()));
            }
        }
        Finalize();
    });
}

void TWIHttp::Get(const QString& url, const QString& extraHeaders, QIODevice* stream) {
    RunLogged(*this, QStringLiteral("WIHttp.Get"), QStringLiteral("WIHttp.Get failed: "), [&] {
        Initialize(QStringLiteral("GET"), url);
        if (!extraHeaders.isEmpty() && !FRequest->AddHeaderLines(extraHeaders)) {
            RaiseWinInetError(QStringLiteral("Error adding header"));
        }
        TResponseSink sink;
        sink.Progress = true;
        // An error page must not end up in the caller's stream, so it is held as text; the status
        // check after Send then raises.
        sink.Target = [stream](int status) { return status == 200 ? stream : nullptr; };
        if (!Send(sink)) {
            RaiseWinInetError(QStringLiteral("Error with WiHTTP.Get"));
        }
        const int status = FHeaderInfo.StatusCode();
        if (status != 200) {
            throw ECvPlainError("Error with WiHTTP.Get, status = " + QString::number(status));
        }
        Finalize();
    });
}

// One send of a text request; a failure raises (a send that raised with raisedPrefix, one that
// failed with the layer's error after failurePrefix). Repeating is the caller's (HttpRetry.h).
QString TWIHttp::TextSend(const QString& raisedPrefix, const QString& failurePrefix) {
    // No Target is set, so the body is kept as text whatever the status is. Callers have to check
    // the status themselves.
    TResponseSink sink;
    sink.Progress = true;
    bool ok = false;
    try {
        ok = Send(sink);
    } catch (const std::exception& e) {
        throw ECvPlainError(raisedPrefix + ExceptionMessage(e));
    }
    if (!ok) {
        RaiseWinInetError(failurePrefix);
    }
    return Text(sink.Text);
}

QString TWIHttp::GetString(const QString& url) {
    return RunLogged(*this, QStringLiteral("WIHttp.Get"), QStringLiteral("WIHttp.Get failed: "), [&] {
        Initialize(QStringLiteral("GET"), url);
        const QString reply =
            TextSend(QStringLiteral("Error with HttpSendRequest: "), QStringLiteral("Error with WiHTTP.Get"));
        // Read before Finalize, because without a transfer the status would be 0 and a good reply
        // would be refused.
        const int status = FHeaderInfo.StatusCode();
        if (status != 200) {
            throw ECvPlainError("Error with WiHTTP.Get, status = " + QString::number(status));
        }
        Finalize();
        return reply;
    });
}

QString TWIHttp::Post(const QString& url, const QString& body, bool formEncoded) {
    return RunLogged(*this, QStringLiteral("WIHttp.Post"), QStringLiteral("WIHttp.Post failed: "), [&] {
        Initialize(QStringLiteral("POST"), url);
        if (formEncoded && !FRequest->AddHeader("Content-Type", "application/x-www-form-urlencoded")) {
            RaiseWinInetError(QStringLiteral("Error adding header"));
        }
        const QByteArray bytes = body.toUtf8();
        qint64 offset = 0;
        // The callback uses bytes and offset by reference; both live until Send has returned. It
        // copies what fits and returns 0 at the end: a body of 10 bytes with a capacity of 8 goes
        // out as 8, 2 and 0.
        FRequest->SetBody(bytes.size(), [&](char* buffer, qint64 capacity) {
            const qint64 n = std::min<qint64>(capacity, bytes.size() - offset);
            std::memcpy(buffer, bytes.constData() + offset, static_cast<size_t>(n));
            offset += n;
            return n;
        });
        TResponseSink sink;
        sink.Progress = true;
        bool ok = false;
        try {
            ok = Send(sink);
        } catch (const std::exception& e) {
            throw ECvPlainError("WIHttp.Post: " + ExceptionMessage(e));
        }
        if (!ok) {
            RaiseWinInetError(QStringLiteral("Problem with WiHttp.Post"));
        }
        const int status = FHeaderInfo.StatusCode();
        // A post may also be answered with 201, Created, which counts as success here but not in
        // the GET methods.
        if (status != 200 && status != 201) {
            throw ECvPlainError("Error with WiHTTP.Get, status = " + QString::number(status));
        }
        const QString reply = Text(sink.Text);
        Finalize();
        return reply;
    });
}

// ---- uploads ---------------------------------------------------------------------------------

void TWIHttp::SendStreams(const QString& verb, const QString& url, const QStringList& headers,
                          const QString& headersText, QString& reply, const QList<QIODevice*>& streams,
                          const QString& errorPrefix) {
    // Declared outside the try block, so the error text at the end can tell how much had been
    // sent.
    TUpload upload;
    upload.Streams = streams;
    try {
        Initialize(verb, url);
        for (const QString& line : headers) {
            // These lines use "name=value", split at the first "=", unlike ExtraHeaders, which are
            // split at a colon.
            const qsizetype eq = line.indexOf('=');
            const QString name = eq < 0 ? line : line.left(eq);
            if (!FRequest->AddHeader(name.toUtf8(), eq < 0 ? QByteArray() : line.mid(eq + 1).toUtf8())) {
                throw ECvPlainError("Error adding header: " + LastErrorText());
            }
        }
        if (!headersText.isEmpty() && !FRequest->AddHeaderLines(headersText)) {
            throw ECvPlainError("Error adding header: " + LastErrorText());
        }
        for (QIODevice* stream : streams) {
            // The total is announced before the body is read, so each stream needs a known size.
            // The streams are then rewound, since a resend may pass one that was already read to
            // its end.
            upload.Total += stream->size();
        }
        for (QIODevice* stream : streams) {
            stream->seek(0);
        }
        SetProgress(0, upload.Total);
        // The first request for body bytes marks the end of the opening step in the log. If the
        // body is never asked for, the line is written after Send or in its catch block, so the
        // pair is closed once in each case.
        bool requestOut = false;
        FRequest->SetBody(upload.Total, [&](char* buffer, qint64 capacity) -> qint64 {
            if (!requestOut) {
                requestOut = true;
                Log(QStringLiteral("HttpSendRequestEx Finished"));
            }
            const qint64 n = upload.Fill(buffer, std::min<qint64>(capacity, WIBlockSize));
            if (n == 0) {
                return 0;
            }
            Log("InternetWriteFile sending " + QString::number(n) + " Started");
            Log("InternetWriteFile sent " + QString::number(n) + " Finished");
            // Counts bytes handed to the transfer, not bytes the server has confirmed; progress
            // and the error text below use the same count.
            upload.Sent += n;
            const QString status =
                "ReportingStatus " + QString::number(upload.Sent) + " of " + QString::number(upload.Total);
            Log(status + " Started");
            SetProgress(upload.Sent, upload.Total);
            Log(status + " Finished");
            return n;
        });
        // Progress stays off in this sink: the reply would otherwise set the upload's progress
        // back to 0.
        TResponseSink sink;
        Log(QStringLiteral("HttpSendRequestEx Started"));
        bool ok = false;
        try {
            ok = Send(sink);
        } catch (const std::exception& e) {
            if (!requestOut) {
                Log(QStringLiteral("HttpSendRequestEx Finished"));
            }
            throw ECvPlainError("Error with HttpSendRequestEx: " + ExceptionMessage(e));
        }
        if (!requestOut) {
            Log(QStringLiteral("HttpSendRequestEx Finished"));
        }
        if (!ok) {
            throw ECvPlainError("HttpSendRequestEx failed: " + LastErrorText() + " - " + LastResponseInfo());
        }
        Log(QStringLiteral("HttpEndRequest Started"));
        Log(QStringLiteral("HttpEndRequest Finished"));
        // An error status does not raise here; the reply text is returned as with success, and the
        // status is left for the caller to judge.
        LastStatus = FRequest ? FRequest->StatusCode() : 0;
        reply = Text(sink.Text);
        Finalize();
    } catch (const std::exception& e) {
        Finalize();
        const QString text = errorPrefix + ExceptionMessage(e);
        Log(text);
        // The byte counts are added to the exception only, after the shorter text was logged.
        throw ECvPlainError(text + "\r\nUploaded " + QString::number(upload.Sent) + " of " +
                            QString::number(upload.Total));
    }
}

void TWIHttp::PutStream(const QString& url, const QStringList& headers, QString& reply, QIODevice* stream) {
    Log(QStringLiteral("WIHttp.PutStream Started"));
    try {
        SendStreams(QStringLiteral("PUT"), url, headers, QString(), reply, {stream},
                    QStringLiteral("Error in PutStream: "));
    } catch (...) {
        Log(QStringLiteral("WIHttp.PostStreamChunks Finished"));
        throw;
    }
    Log(QStringLiteral("WIHttp.PostStreamChunks Finished"));
}

void TWIHttp::PostStreamChunks(const QString& url, const QString& headersText, QString& reply,
                               QIODevice* stream1, QIODevice* stream2, QIODevice* stream3) {
    Log(QStringLiteral("WIHttp.PostStreamChunks Started"));
    try {
        // With no open session, a plain GET of the same URL opens it first. Its reply is thrown
        // away, but its failure, including a status other than 200, ends the post before any
        // upload data is sent.
        if (!FSession || !FSession->IsOpen()) {
            PlainGuard("Error with Get for Initializing: ", [&] { GetString(url); });
        }
        QList<QIODevice*> streams;
        for (QIODevice* stream : {stream1, stream2, stream3}) {
            if (stream) {
                streams << stream;
            }
        }
        SendStreams(QStringLiteral("POST"), url, {}, headersText, reply, streams,
                    QStringLiteral("Error in PostStreamChunks: "));
    } catch (...) {
        Log(QStringLiteral("WIHttp.PostStreamChunks Finished"));
        throw;
    }
    Log(QStringLiteral("WIHttp.PostStreamChunks Finished"));
}

QString TWIHttp::SendMultipart(const QString& url, const QList<QIODevice*>& streams) {
    const QString headers =
        QStringLiteral("Content-Type: multipart/form-data; boundary=") + MultipartBoundary + "\r\n";
    try {
        QString reply;
        // value() gives null for an index past the end, and PostStreamChunks skips null streams,
        // so one to three streams can be passed. A fourth would not be sent.
        PostStreamChunks(url, headers, reply, streams.value(0), streams.value(1), streams.value(2));
        return reply;
    } catch (const std::exception& e) {
        throw ECvPlainError("Error with PostStreamMulti: " + ExceptionMessage(e));
    }
}

QString TWIHttp::PostMultiPart(const QString& url, const QStringList& fields) {
    return RunLogged(
        *this, QStringLiteral("WIHttp.PostMultiPart"), QStringLiteral("WIHttp.PostMultiPart failed: "), [&] {
            const QByteArray body = PlainGuard("Error setting up post stream: ",
                                               [&] { return FieldParts(fields) + ClosingPart(); });
            // The buffer reads from memory in this frame, which lasts until SendMultipart returns.
            QBuffer stream;
            stream.setData(body);
            stream.open(QIODevice::ReadOnly);
            return SendMultipart(url, {&stream});
        });
}

void TWIHttp::PostFile(const QString& url, const QString& fieldName, const QString& filePath,
                       const QStringList& fields, QString& reply, const QString& sentName) {
    RunLogged(*this, QStringLiteral("WIHttp.PostFile"), QStringLiteral("WIHttp.PostFile failed: "), [&] {
        QBuffer head;
        QBuffer tail;
        QFile file(filePath);
        // The body is the head, the file and the tail in that order, so the file is read in blocks
        // and not loaded whole. The head needs no CRLF before it; the tail's first part brings the
        // one that ends the file's bytes.
        PlainGuard("Error setting up post stream: ", [&] {
            head.setData(BoundaryLine + "\r\nContent-Disposition: form-data; name=\"" +
                         MultipartName(fieldName) + "\"; filename=\"" +
                         SafeUploadFileName(sentName.isEmpty() ? filePath : sentName).toLatin1() +
                         "\"\r\nContent-Type: image/pjpeg\r\n\r\n");
            tail.setData(FieldParts(fields) + ClosingPart());
            if (!file.open(QIODevice::ReadOnly)) {
                throw ECvPlainError("Cannot open " + filePath + ": " + file.errorString());
            }
            head.open(QIODevice::ReadOnly);
            tail.open(QIODevice::ReadOnly);
        });
        reply = SendMultipart(url, {&head, &file, &tail});
    });
}

void TWIHttp::PutFile(const QString& url, const QString& fileName, QString& reply,
                      const QStringList& headers) {
    RunLogged(*this, QStringLiteral("WIHttp.PostFile"), QStringLiteral("WIHttp.PostFile failed: "), [&] {
        try {
            QFile file(fileName);
            // Opened before PutStream, so a missing file fails without any request being made.
            if (!file.open(QIODevice::ReadOnly)) {
                throw ECvPlainError("Cannot open " + fileName + ": " + file.errorString());
            }
            PutStream(url, headers, reply, &file);
        } catch (const std::exception& e) {
            throw ECvPlainError("Error with PutStream: " + ExceptionMessage(e));
        }
    });
}

// ---- cookies ---------------------------------------------------------------------------------

void TWIHttp::SetCookie(const QString& url, const QString& name, TDateTime expiry, const QString& value) {
    // The expiry is a GMT date, to the minute.
    const qint64 expires =
        expiry == 0 ? 0 : static_cast<qint64>(std::floor((expiry - UnixDateDelta) * MinsPerDay)) * 60;
    // The expiry is now in seconds, cut to the whole minute: 1.5 days after UnixDateDelta gives
    // 2160 minutes, so 129600. An expiry of 0 stays 0.
    const QString safe = QString::fromLatin1(CookieSafeValue(value));
    // Goes to the shared cookie store, not to this object's Cookies list.
    if (!HttpCookieStore::Instance().SetCookie(url, name, safe, expires)) {
        throw ECvPlainError("WIHttp.SetCookie failed: cannot store cookie " + name + " for " + url);
    }
}
