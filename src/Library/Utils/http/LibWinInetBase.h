#pragma once
// The lower layer of the program's HTTP client: the session (how the network is reached, the
// time-outs, the HTTP log), the URL parser and the base of a request bound to a session. The
// network work itself runs on the HTTP platform layer (libcurl).
#include "Library/Utils/core/errors/CvException.h"
#include "platform/http/HttpSessionHandle.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

// A URL that cannot be read.
class EWIParserError : public ECvPlainError {
public:
    using ECvPlainError::ECvPlainError;
};

// A response header that cannot be read; ErrorCode tells why (HttpErrorHeaderNotFound, ...).
class EWIHTTPError : public ECvPlainError {
public:
    EWIHTTPError(const QString& message, int errorCode) : ECvPlainError(message), ErrorCode(errorCode) {}
    int ErrorCode;
};

// A failed network call, with the layer's error code.
class EWIOSError : public ECvPlainError {
public:
    EWIOSError(const QString& message, int errorCode) : ECvPlainError(message), ErrorCode(errorCode) {}
    int ErrorCode;
};

// Nesting level of the HTTP log, one for the whole process: lines of transfers on several
// threads share it, so the indentation is only a reading aid.
extern std::atomic<int> HttpLogLevel;

// The text with passwords, security codes, tokens, Authorization and Cookie header values and
// the password of a URL replaced by "[redacted]": the HTTP log never holds them.
QString RedactHttpLogText(const QString& text);

// Raises the thread's last HTTP error as an EWIOSError "prefix: " + its text.
[[noreturn]] void RaiseWinInetError(const QString& prefix);

// Access modes of a session.
inline constexpr int WIAccessPreconfigured = 0;
inline constexpr int WIAccessNamedProxy = 1;
inline constexpr int WIAccessDirect = 2;

// One HTTP session. Owned by the request object that uses it; only Abort may come from
// another thread.
class TWISession {
public:
    TWISession();
    ~TWISession();
    TWISession(const TWISession&) = delete;
    TWISession& operator=(const TWISession&) = delete;

    // Opens the session when it is not open (also after an abort closed it).
    void Open();
    void Close();
    bool IsOpen() const;
    // Send and receive time-out in milliseconds, for this session and the ones it reopens.
    void SetTimeout(int milliseconds);
    // Closes the handle from any thread: the request running on it fails at once.
    void Abort();
    HttpSessionPtr Handle() const;

    void Log(const QString& text) const;
    // One line of the HTTP log: "hh:mm:ss:zzz -", level + 1 blanks, the text (redacted).
    static void WriteLog(const QString& fileName, const QString& text);

    QString AgentName;
    // WIAccessPreconfigured (the system's settings), WIAccessNamedProxy or WIAccessDirect.
    int AccessMode = WIAccessPreconfigured;
    QString ProxyHost;
    int ProxyPort = 0;
    QString LogFileName;

private:
    mutable std::mutex FLock;
    HttpSessionPtr FHandle;
    int FTimeout = 0;
};

// A URL split into the parts a request needs.
class TURLParser {
public:
    // False for a text without "://"; raises EWIParserError for one that cannot be read.
    bool Parse(const QString& url);

    QString Scheme;
    int Port = 0;
    bool Secure = false;
    QString Host;
    QString UserName;
    QString Password;
    // Path and query, "/" when both are empty.
    QString ObjectPath;
};

// Base of a request bound to a session (not owned).
class TWIBase {
public:
    explicit TWIBase(TWISession* session);
    virtual ~TWIBase();
    TWIBase(const TWIBase&) = delete;
    TWIBase& operator=(const TWIBase&) = delete;

    // The base only clears the aborted flag.
    virtual void ConnectProtocol(const QString& host);
    virtual void DisConnectProtocol();

    // Safe from another thread: sets the aborted flag and closes the session's handle.
    void Abort();
    // The aborted flag, or the owner's cancel flag when one is attached.
    bool Aborted() const;
    // The owner's cancel flag, read with the aborted flag (it is never cleared by a request).
    void SetCancelFlag(const std::atomic<bool>* flag) { FCancelFlag = flag; }

    static QString ErrorText(int code);
    static QString LastErrorText();
    // The detail of the thread's last HTTP failure.
    static QString LastResponseInfo();

    TWISession* Session() const { return FSession; }

    // Waits before a resend; returns false when the request was aborted meanwhile. Tests put
    // their own wait here; the default sleeps in short steps by Clock and wakes on an abort.
    std::function<bool(int milliseconds)> RetryWait;
    // The clock of the default wait, in milliseconds (HttpClockMs): the monotonic one unless set.
    std::function<qint64()> Clock;
    bool WaitBeforeRetry(int milliseconds);

protected:
    TWISession* FSession;
    std::atomic<bool> FAborted{false};
    const std::atomic<bool>* FCancelFlag = nullptr;
};
