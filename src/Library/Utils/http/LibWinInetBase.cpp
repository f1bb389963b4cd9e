/*
 * Keeps one network session behind a lock, splits URLs, writes the redacted HTTP log and gives
 * requests their abort and wait logic. Open makes the session's handle, and Close or Abort closes
 * it; the next Open replaces a closed handle, so a session outlives an abort. A request's Abort
 * sets a flag and closes that handle, and WaitBeforeRetry polls the flag between short sleeps.
 */
#include "Library/Utils/http/LibWinInetBase.h"

#include "Library/Utils/http/HttpRetry.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpUrl.h"

#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <chrono>
#include <thread>

std::atomic<int> HttpLogLevel{0};

namespace {

const QString Redacted = QStringLiteral("[redacted]");

} // namespace

// Four passes that keep the name and separator and replace the value. A header value runs to the
// line end, a pair's value to the next blank, quote or separator: "password=abc&x=1" becomes
// "password=[redacted]&x=1". In a URL, joe:pw@ keeps joe and loses pw.
QString RedactHttpLogText(const QString& text) {
    static const QRegularExpression headers(
        QStringLiteral(R"((\b(?:proxy-)?authorization|\bset-cookie|\bcookie)(\s*:\s*)[^\r\n]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pairs(
        QStringLiteral(
            R"(([\w.-]*(?:password|passwd|pwd|passphrase|token|secret|securitycode|security_code|)"
            R"(seccode|authcode|auth_code|apikey|api_key|sessionid|session_id)[\w.-]*)(\s*[=:]\s*))"
            R"(("[^"]*"|'[^']*'|[^&\s;,"'<>]*))"),
        QRegularExpression::CaseInsensitiveOption);
    // The online service's own credential keys, matched whole: "sid" or "auth" inside another
    // name is no secret.
    static const QRegularExpression serviceKeys(
        QStringLiteral(
            R"((\b(?:usec|sid|auth|new_password|access_token|cardnum|shopcart|eemail)\b)(\s*[=:]\s*))"
            R"(("[^"]*"|'[^']*'|[^&\s;,"'<>]*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral(R"((\b[a-z][a-z0-9+.-]*://[^/\s:@]*):[^@\s/]*@)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(headers, "\\1\\2" + Redacted);
    out.replace(pairs, "\\1\\2" + Redacted);
    out.replace(serviceKeys, "\\1\\2" + Redacted);
    out.replace(userInfo, "\\1:" + Redacted + "@");
    return out;
}

// Call it right after the failed call and on the same thread, since it reads that thread's last
// error. The error's own text is preferred to the general message for its code.
void RaiseWinInetError(const QString& prefix) {
    const HttpError error = HttpLastError();
    const QString text = error.Code == HttpErrorNone
                             ? QStringLiteral("A call to an OS function failed")
                             : "System Error.  Code: " + QString::number(error.Code) + ".\r\n" +
                                   (error.Text.isEmpty() ? HttpErrorMessage(error.Code) : error.Text);
    throw EWIOSError(prefix + ": " + text, error.Code);
}

// ---- TWISession -------------------------------------------------------------------------

TWISession::TWISession() = default;

TWISession::~TWISession() {
    Close();
}

void TWISession::Open() {
    PlainGuard("Error with InternetOpen: ", [&] {
        std::lock_guard lock(FLock);
        // A handle closed by Abort is still set but counts as closed, so it is replaced below with
        // the current proxy and time-outs.
        if (FHandle && !FHandle->IsClosed()) {
            return;
        }
        const QString proxy = ProxyHost.isEmpty() ? QString() : ProxyHost + ':' + QString::number(ProxyPort);
        const HttpAccessMode mode = AccessMode == WIAccessNamedProxy ? HttpAccessMode::NamedProxy
                                    : AccessMode == WIAccessDirect   ? HttpAccessMode::Direct
                                                                     : HttpAccessMode::Preconfigured;
        FHandle = std::make_shared<HttpSessionHandle>(mode, proxy);
        FHandle->SetTimeouts(FTimeout, FTimeout);
    });
}

void TWISession::Close() {
    std::lock_guard lock(FLock);
    if (FHandle) {
        FHandle->Close();
        FHandle.reset();
    }
}

bool TWISession::IsOpen() const {
    std::lock_guard lock(FLock);
    return FHandle && !FHandle->IsClosed();
}

void TWISession::SetTimeout(int milliseconds) {
    std::lock_guard lock(FLock);
    FTimeout = milliseconds;
    if (FHandle) {
        FHandle->SetTimeouts(milliseconds, milliseconds);
    }
}

// Unlike Close it keeps the pointer to the closed handle: IsOpen then reads false and the next
// Open makes a new one.
void TWISession::Abort() {
    std::lock_guard lock(FLock);
    if (FHandle) {
        FHandle->Close();
    }
}

HttpSessionPtr TWISession::Handle() const {
    std::lock_guard lock(FLock);
    return FHandle;
}

void TWISession::Log(const QString& text) const {
    WriteLog(LogFileName, text);
}

void TWISession::WriteLog(const QString& fileName, const QString& text) {
    if (fileName.isEmpty()) {
        return;
    }
    const QString upper = text.toUpper();
    int level = HttpLogLevel.load();
    if (upper.contains(QLatin1String("STARTED"))) {
        // The level rises before the line is built and falls after it, so a pair lines up: from
        // level 0, "X Started" and "X Finished" both get two blanks, and the level ends at 0. The
        // words count anywhere in the text, so each Started needs its Finished.
        level = ++HttpLogLevel;
    }
    const QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz")) + " -" +
                         QString(level < 0 ? 0 : level + 1, ' ') + RedactHttpLogText(text) + "\r\n";
    if (upper.contains(QLatin1String("FINISHED"))) {
        --HttpLogLevel;
    }
    // The log is a reading aid: a line that cannot be written is dropped.
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(line.toUtf8());
    }
}

// ---- TURLParser ---------------------------------------------------------------------------

bool TURLParser::Parse(const QString& url) {
    *this = TURLParser{};
    // The fields were reset above, so false leaves the host empty; TWIHttp::ConnectProtocol
    // refuses the URL by that.
    if (!url.contains(QLatin1String("://"))) {
        return false;
    }
    HttpUrlParts parts;
    if (!CrackHttpUrl(url, parts)) {
        const HttpError error = HttpLastError();
        throw EWIParserError(QStringLiteral("Error %1 (%2) cracking URL %3")
                                 .arg(error.Code)
                                 .arg(error.Text.isEmpty() ? TWIBase::LastResponseInfo() : error.Text, url));
    }
    Scheme = parts.Scheme;
    Port = parts.Port;
    Secure = parts.Scheme == QLatin1String("https");
    Host = parts.Host;
    UserName = parts.UserName;
    Password = parts.Password;
    ObjectPath = parts.Path + (parts.Query.isEmpty() ? QString() : '?' + parts.Query);
    return true;
}

// ---- TWIBase -------------------------------------------------------------------------------

TWIBase::TWIBase(TWISession* session) : FSession(session) {}

TWIBase::~TWIBase() = default;

void TWIBase::ConnectProtocol(const QString&) {
    // Clears the request's own flag only; a cancel flag set by the owner still counts in Aborted.
    FAborted = false;
}

void TWIBase::DisConnectProtocol() {}

void TWIBase::Abort() {
    // Set before the handle closes, so a request that fails through the closing already reads as
    // aborted.
    FAborted = true;
    if (FSession) {
        FSession->Abort();
    }
}

bool TWIBase::Aborted() const {
    return FAborted.load() || (FCancelFlag && FCancelFlag->load());
}

QString TWIBase::ErrorText(int code) {
    if (code == 0) {
        return QStringLiteral("LastError returned 0");
    }
    const QString message = HttpErrorMessage(code);
    return "System Error Code " + QString::number(code) + (message.isEmpty() ? QString() : " - " + message);
}

QString TWIBase::LastErrorText() {
    return ErrorText(HttpLastError().Code);
}

QString TWIBase::LastResponseInfo() {
    const QString text = HttpLastError().Text;
    return text.isEmpty() ? QStringLiteral("No error description available") : text;
}

bool TWIBase::WaitBeforeRetry(int milliseconds) {
    if (Aborted()) {
        return false;
    }
    if (RetryWait) {
        return RetryWait(milliseconds) && !Aborted();
    }
    constexpr qint64 kStepMs = 50;
    // The end is fixed once and the rest measured anew after each sleep, so late wake-ups do not
    // add up: 120 ms is slept as about 50, 50 and 20. Clock has to move on, or only an abort ends
    // the loop.
    const qint64 end = HttpClockMs(Clock) + milliseconds;
    for (qint64 left = milliseconds; !Aborted() && left > 0; left = end - HttpClockMs(Clock)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kStepMs, left)));
    }
    return !Aborted();
}
