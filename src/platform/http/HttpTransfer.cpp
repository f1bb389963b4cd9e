/*
 * Runs an HTTP request on a libcurl easy handle driven by a multi handle. The setters fill Impl;
 * Perform clears the last results, makes a fresh easy handle, has SetOptions turn the fields into
 * options and lets Run drive the transfer. Meanwhile the static callbacks find Impl through their
 * user pointer, move the body and collect status and headers, which the getters read afterwards.
 * An exception from the body reader or writer must not pass through libcurl's C code, so it is
 * stored and thrown again by Perform once the handles are freed.
 */
#include "platform/http/HttpTransfer.h"

#include "platform/http/HttpCookieStore.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpUrl.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <chrono>
#include <exception>
#include <netinet/in.h>
#include <utility>

namespace {

// This computer by name or address (as libcurl's URL parser gives the host).
bool IsLoopbackHost(const QString& host) {
    QByteArray h = host.toLower().toLatin1();
    // inet_pton takes no brackets, so "[::1]" is cut down to "::1".
    if (h.startsWith('[') && h.endsWith(']')) {
        h = h.mid(1, h.size() - 2);
    }
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, h.constData(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    return h == "localhost" || (::inet_pton(AF_INET6, h.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6));
}

// A carriage return or line feed in a value would end the header and start another one, so control
// characters other than tab are refused. Bytes from 128 up pass, which lets UTF-8 through.
bool IsSafeHeaderValue(const QByteArray& value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 32 && c != '\t') || c == 127) {
            return false;
        }
    }
    return true;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

// The fields up to Cancel describe the request and stay as set from one Perform to the next; those
// from Status on belong to a single run.
struct HttpTransfer::Impl {
    HttpSessionPtr Session;
    QByteArray Verb;
    QString Url;
    HttpUrlParts Parts;
    bool UrlOk = false;
    // Parsing happens in the constructor, which has no way to return an error, so the failure is
    // kept here until Perform reports it.
    HttpError UrlError;
    QList<QByteArray> Headers;
    QString UserName;
    QString Password;
    bool OwnCookies = false;
    bool HasBody = false;
    qint64 BodySize = 0;
    BodyReader Reader;
    BodyWriter Writer;
    CancelCheck Cancel;

    int Status = 0;
    QList<std::pair<QByteArray, QByteArray>> ResponseHeaders;
    QString Info;
    std::exception_ptr CallbackError;
    bool Cancelled = false;
    // Bytes moved either way at the last progress report, and when they last changed: a
    // connection on which nothing moves for the idle time-out ends with a time-out. (libcurl's
    // own low-speed check averages over five seconds, so a request whose few bytes went out
    // would wait that much longer.)
    curl_off_t Moved = 0;
    std::chrono::steady_clock::time_point LastMoved;
    // libcurl writes into this buffer while the easy handle lives, so it has to outlast the
    // handle.
    char ErrorBuffer[CURL_ERROR_SIZE] = {};

    // Asked both by the progress callback and on each round of the loop in Run, so the caller's
    // check should be quick.
    bool CancelRequested() const { return Session->IsClosed() || (Cancel && Cancel()); }
    bool Secure() const { return Parts.Scheme == QLatin1String("https"); }

    static size_t Read(char* buffer, size_t size, size_t count, void* self);
    static size_t Write(char* data, size_t size, size_t count, void* self);
    static size_t Header(char* data, size_t size, size_t count, void* self);
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    void SetOptions(CURL* easy, curl_slist*& headers);
    CURLcode Run(CURL* easy);
};

size_t HttpTransfer::Impl::Read(char* buffer, size_t size, size_t count, void* self) {
    auto* d = static_cast<Impl*>(self);
    try {
        // Without a reader the body ends at once; a negative count from the reader aborts the
        // transfer.
        const qint64 got = d->Reader ? d->Reader(buffer, static_cast<qint64>(size * count)) : 0;
        return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
    } catch (...) {
        d->CallbackError = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

size_t HttpTransfer::Impl::Write(char* data, size_t size, size_t count, void* self) {
    auto* d = static_cast<Impl*>(self);
    const size_t length = size * count;
    try {
        if (d->Writer) {
            d->Writer(data, static_cast<qint64>(length));
        }
        return length;
    } catch (...) {
        d->CallbackError = std::current_exception();
        // Any count other than the length offered makes libcurl stop with a write error.
        return 0;
    }
}

size_t HttpTransfer::Impl::Header(char* data, size_t size, size_t count, void* self) {
    auto* d = static_cast<Impl*>(self);
    const size_t length = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response begins (after a redirect or an interim 100): only the last one counts.
        d->ResponseHeaders.clear();
        // "HTTP/1.1 200 OK" yields 200 from its second word; a line without one gives 0.
        const QList<QByteArray> words = line.split(' ');
        d->Status = words.size() > 1 ? words[1].toInt() : 0;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Only the first colon splits, so a value may hold more of them. Repeated headers stay
        // separate entries in the order they came.
        d->ResponseHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return length;
}

int HttpTransfer::Impl::Progress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* d = static_cast<Impl*>(self);
    // The totals are compared for being different, not larger, so a sum that drops also counts as
    // movement.
    if (down + up != d->Moved) {
        d->Moved = down + up;
        d->LastMoved = std::chrono::steady_clock::now();
    }
    if (d->CancelRequested()) {
        // A non-zero return makes libcurl abort with a code of its own; the flag lets Perform
        // report a cancellation instead.
        d->Cancelled = true;
        return 1;
    }
    return 0;
}

void HttpTransfer::Impl::SetOptions(CURL* easy, curl_slist*& headers) {
    // Over plain http a user name and password written into the address are cut out, in line with
    // the check further down that sets them for https only.
    const QString url =
        Secure() || (Parts.UserName.isEmpty() && Parts.Password.isEmpty()) ? Url : UrlWithoutCredentials(Url);
    // libcurl copies string options, so the temporary byte arrays may end with the statement.
    curl_easy_setopt(easy, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, ErrorBuffer);
    // Keeps libcurl from using signals for its time-outs, which do not mix with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leads to plain http, where a later request's password would go in clear;
    // only a plain request to this computer (a test server) may be sent on to another one.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     !Secure() && IsLoopbackHost(Parts.Host) ? "http,https" : "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // No switch turns these off: a certificate error ends the request.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // After a redirect to another host the user name and password are not sent along.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (const QString caFile = HttpTestCaFile(); !caFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.toUtf8().constData());
    }

    const QString proxy = Session->ProxyFor(Parts.Scheme);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, Session->NoProxy().toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Session->ConnectTimeoutMs()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, rounded up: 1500 ms gives 2 and 1 ms gives 1. Rounding down would turn less
    // than a second into 0, which switches the check off.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>((Session->IdleTimeoutMs() + 999) / 1000));

    if (Secure() && (!UserName.isEmpty() || !Password.isEmpty())) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, UserName.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, Password.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    // With OwnCookies neither option is set, so the request neither reads nor fills the shared
    // store.
    if (!OwnCookies) {
        curl_easy_setopt(easy, CURLOPT_SHARE, HttpCookieStore::Instance().Share());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }

    // The verb selects one of libcurl's modes and not just a word in the request line, because the
    // mode decides whether a body is sent or expected: a HEAD sent as a renamed GET would wait for
    // a body. A body set for GET or HEAD is not sent.
    const QByteArray verb = Verb.isEmpty() ? QByteArray("GET") : Verb.toUpper();
    if (verb == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size is given even without a body, so the request states a length of 0 and not an
        // unknown one.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(HasBody ? BodySize : 0));
    } else {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(HasBody ? BodySize : 0));
        // Upload mode already sends PUT; other verbs, such as DELETE or PATCH, put their own name
        // in its place.
        if (verb != "PUT") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
        }
    }
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::Read);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    bool contentType = false;
    for (const QByteArray& header : Headers) {
        contentType = contentType || header.toLower().startsWith("content-type:");
        headers = curl_slist_append(headers, header.constData());
    }
    // Only what the caller asked for: no "Expect: 100-continue" pause, no form content type.
    headers = curl_slist_append(headers, "Expect:");
    // A header name with nothing after its colon tells libcurl to leave out the one it would add
    // itself.
    if (!contentType) {
        headers = curl_slist_append(headers, "Content-Type:");
    }
    // libcurl keeps this pointer without copying the list, so the caller frees the list only after
    // the easy handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
}

CURLcode HttpTransfer::Impl::Run(CURL* easy) {
    // A multi handle is used because its wait can be ended from another thread, which is how Close
    // interrupts a request.
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    // The session was closed after Perform looked; nothing has been sent yet.
    if (!Session->Attach(multi)) {
        Cancelled = true;
    } else {
        int running = 1;
        Moved = 0;
        LastMoved = std::chrono::steady_clock::now();
        // Read once, so a time-out changed later applies to the next run. Connecting moves no
        // bytes either, so this limit can end a slow connect too.
        const auto idleLimit = std::chrono::milliseconds(Session->IdleTimeoutMs());
        while (!Cancelled) {
            if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) {
                break;
            }
            // Asked here as well, so that cancelling does not depend on when libcurl calls the
            // progress callback.
            if (CancelRequested()) {
                Cancelled = true;
                break;
            }
            if (std::chrono::steady_clock::now() - LastMoved > idleLimit) {
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            // The wait lasts at most 100 ms, so the cancel check and the idle limit are looked at
            // regularly; the wake-up from Close ends it sooner.
            if (curl_multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK) {
                break;
            }
        }
        // Detached before the cleanup below, so Close cannot wake a handle that no longer exists.
        Session->Detach(multi);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            // A time-out found in the loop is kept over whatever libcurl reports.
            if (message->msg == CURLMSG_DONE && result == CURLE_OK) {
                result = message->data.result;
            }
        }
        // The loop ended because the multi handle failed, with the transfer unfinished and no
        // reason known; without this it would pass for a success.
        if (running != 0 && !Cancelled && result == CURLE_OK) {
            result = CURLE_RECV_ERROR;
        }
    }
    // The easy handle must leave the multi handle before either is freed; Perform still owns it.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

HttpTransfer::HttpTransfer(HttpSessionPtr session, const QByteArray& verb, const QString& url)
    : d(std::make_unique<Impl>()) {
    EnsureHttpLibrary();
    d->Session = std::move(session);
    d->Verb = verb;
    d->Url = url;
    d->UrlOk = CrackHttpUrl(url, d->Parts);
    if (!d->UrlOk) {
        d->UrlError = HttpLastError();
    }
}

HttpTransfer::~HttpTransfer() = default;

bool HttpTransfer::AddHeader(const QByteArray& name, const QByteArray& value) {
    if (!IsHttpToken(name) || !IsSafeHeaderValue(value)) {
        // A name that is itself invalid is not repeated in the message, where "(name)" stands in
        // for it.
        SetHttpLastError(HttpErrorInvalidHeader, HttpErrorMessage(HttpErrorInvalidHeader) + ": " +
                                                     QString::fromUtf8(IsHttpToken(name) ? name : "(name)"));
        return false;
    }
    d->Headers.append(name + ": " + value);
    return true;
}

bool HttpTransfer::AddHeaderLines(const QString& text) {
    // Stops at the first bad line; headers from the lines before it stay added.
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 ||
            !AddHeader(line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8())) {
            // AddHeader has already recorded its own error, so only a missing name or colon is
            // reported here.
            if (colon <= 0) {
                SetHttpLastError(HttpErrorInvalidHeader, HttpErrorMessage(HttpErrorInvalidHeader));
            }
            return false;
        }
    }
    return true;
}

void HttpTransfer::SetCredentials(const QString& userName, const QString& password) {
    d->UserName = userName;
    d->Password = password;
}

void HttpTransfer::SetOwnCookies(bool own) {
    d->OwnCookies = own;
}

// The size is announced to the server, so the reader has to deliver that many bytes. Perform does
// not rewind the reader, so a second run needs a body set anew.
void HttpTransfer::SetBody(qint64 size, BodyReader reader) {
    d->HasBody = true;
    d->BodySize = size;
    d->Reader = std::move(reader);
}

void HttpTransfer::SetResponseWriter(BodyWriter writer) {
    d->Writer = std::move(writer);
}

void HttpTransfer::SetCancelCheck(CancelCheck check) {
    d->Cancel = std::move(check);
}

bool HttpTransfer::Perform() {
    ClearHttpLastError();
    d->Status = 0;
    d->ResponseHeaders.clear();
    d->Info.clear();
    d->CallbackError = nullptr;
    d->Cancelled = false;
    d->ErrorBuffer[0] = 0;
    if (!d->UrlOk) {
        SetHttpLastError(d->UrlError.Code, d->UrlError.Text);
        return false;
    }
    if (d->Parts.Scheme != QLatin1String("http") && !d->Secure()) {
        SetHttpLastError(CURLE_UNSUPPORTED_PROTOCOL, HttpErrorMessage(CURLE_UNSUPPORTED_PROTOCOL));
        return false;
    }
    CURLcode result = CURLE_OK;
    // A request cancelled beforehand makes no libcurl handle and does not touch the network.
    if (d->CancelRequested()) {
        d->Cancelled = true;
    } else {
        CURL* easy = curl_easy_init();
        curl_slist* headers = nullptr;
        d->SetOptions(easy, headers);
        result = d->Run(easy);
        // The handle goes first because it still points to the header list.
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    // Looked at before the other outcomes, because the exception made libcurl abort and would
    // otherwise show up as a plain transfer error. The exchange leaves the field empty, so the
    // exception is not kept here.
    if (d->CallbackError) {
        std::rethrow_exception(std::exchange(d->CallbackError, nullptr));
    }
    if (d->Cancelled) {
        SetHttpLastError(HttpErrorCancelled, HttpErrorMessage(HttpErrorCancelled));
        return false;
    }
    if (result != CURLE_OK) {
        // Filled only on this path, so ResponseInfo is empty after a success or a cancellation.
        d->Info = QString::fromUtf8(d->ErrorBuffer);
        const QString message = HttpErrorMessage(result);
        SetHttpLastError(result, d->Info.isEmpty() ? message : message + " (" + d->Info + ')');
        return false;
    }
    // True means that a response arrived whole; a status such as 404 counts as well, so the caller
    // has to look at StatusCode.
    return true;
}

int HttpTransfer::StatusCode() const {
    return d->Status;
}

qint64 HttpTransfer::ContentLength() const {
    const QList<QByteArray> values = HeaderValues("Content-Length");
    bool ok = false;
    // The last of several values counts. A missing, unreadable or negative one ends as -1, since
    // ok stays false or the range check fails.
    const qint64 length = values.isEmpty() ? -1 : values.last().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

QString HttpTransfer::ContentType() const {
    const QList<QByteArray> values = HeaderValues("Content-Type");
    return values.isEmpty() ? QString() : QString::fromUtf8(values.last());
}

QList<QByteArray> HttpTransfer::HeaderValues(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const auto& [key, value] : d->ResponseHeaders) {
        // Header names are compared without regard to case, and the values keep the order in which
        // they arrived.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            values.append(value);
        }
    }
    return values;
}

QString HttpTransfer::ResponseInfo() const {
    return d->Info;
}

bool HttpTransfer::SendsCredentials() const {
    // Follows what SetOptions does: plain http carries no credentials, and over https those in the
    // address count as well as those set by the caller.
    return d->Secure() && (!d->UserName.isEmpty() || !d->Password.isEmpty() || !d->Parts.UserName.isEmpty());
}
