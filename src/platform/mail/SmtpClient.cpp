/*
 * Sends one mail through a libcurl easy handle and turns failures into ESmtpError. Send checks the
 * addresses and builds the envelope, headers and MIME parts on the caller's thread, so bad input
 * is reported before a connection is made. A worker thread then runs the blocking transfer while
 * the caller's thread polls every 20 ms for progress and cancellation. The two sides meet in
 * TTransferState, which the libcurl callbacks fill, and in a mutex-guarded result. The worker is
 * joined before the result is judged and the handle is released.
 */
#include "platform/mail/SmtpClient.h"

#include "platform/mail/MailHeaders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Function-local, so the string exists at its first use, whichever code asks first.
QString& CaFile() {
    static QString file;
    return file;
}

// Concurrent first calls of Send initialise libcurl once. This has to come before curl_easy_init,
// which would otherwise do the global setup implicitly.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns a libcurl string list, so a throw halfway through building a message still frees it.
struct TSlist {
    curl_slist* List = nullptr;
    ~TSlist() { curl_slist_free_all(List); }
    void Add(const QByteArray& line) {
        // The append copies the text, so temporaries may be passed. On failure it returns null and
        // leaves the old list intact, so List is replaced after the check and the destructor can
        // still free what was there.
        curl_slist* next = curl_slist_append(List, line.constData());
        if (!next) {
            throw std::bad_alloc();
        }
        List = next;
    }
};

// Ties the handle and its MIME tree to Send's scope, so every exit, including a throw, releases
// both. Handle is null when curl_easy_init fails, which Send checks before using it.
struct TEasy {
    CURL* Handle = curl_easy_init();
    curl_mime* Mime = nullptr;
    // The handle refers to the parts until it is cleaned up.
    ~TEasy() {
        curl_easy_cleanup(Handle);
        curl_mime_free(Mime);
    }
};

// Shared between the worker and the caller's thread.
struct TTransferState {
    // Written by the worker in TransferInfo and read by the caller's thread without a lock, hence
    // atomic.
    std::atomic<qint64> Written = 0;
    // Set by the caller's thread and read by the worker at its next progress callback.
    std::atomic<bool> Abort = false;
    // The connection's socket while it is open, so that Cancel can end a wait for the server
    // (libcurl's own waits for a reply do not ask the progress callback).
    std::mutex SocketMutex;
    curl_socket_t Socket = CURL_SOCKET_BAD;

    void ShutDown() {
        std::lock_guard lock(SocketMutex);
        if (Socket != CURL_SOCKET_BAD) {
            ::shutdown(Socket, SHUT_RDWR);
        }
    }
};

// Stands in for libcurl's own socket creation so that the descriptor can be recorded for ShutDown.
// A failed call yields -1, which is CURL_SOCKET_BAD, so ShutDown then has nothing to act on.
curl_socket_t OpenSocket(void* data, curlsocktype, curl_sockaddr* address) {
    auto* state = static_cast<TTransferState*>(data);
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    std::lock_guard lock(state->SocketMutex);
    state->Socket = s;
    return s;
}

// A later attempt may already have recorded another socket, so the entry is cleared just when it
// is the one being closed. The lock is held through close, which keeps ShutDown from acting on a
// descriptor number that has been closed and reused.
int CloseSocket(void* data, curl_socket_t s) {
    auto* state = static_cast<TTransferState*>(data);
    std::lock_guard lock(state->SocketMutex);
    if (state->Socket == s) {
        state->Socket = CURL_SOCKET_BAD;
    }
    return ::close(s);
}

// A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int TransferInfo(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* state = static_cast<TTransferState*>(data);
    state->Written = qint64(ulnow);
    return state->Abort ? 1 : 0;
}

// Puts each further mailbox on a folded line: two entries give the first, a comma, CRLF, a space
// and the second. The leading space marks the line as a continuation of the same header.
QByteArray AddressList(const std::vector<TMailAddress>& list) {
    QByteArray out;
    for (const TMailAddress& a : list) {
        out += QByteArray(out.isEmpty() ? "" : ",\r\n ") + mailheaders::Mailbox(a.Name, a.Address);
    }
    return out;
}

void CheckAddress(const QString& address) {
    if (!mailheaders::IsPlainAddress(address)) {
        throw ESmtpError(ESmtpError::stSend, false, "Invalid e-mail address: \"" + address + "\"");
    }
}

// For the MIME building calls, whose failures come before the transfer starts and so are not
// cancellations.
void Check(CURLcode code) {
    if (code != CURLE_OK) {
        throw ESmtpError(ESmtpError::stSend, false, QString::fromUtf8(curl_easy_strerror(code)));
    }
}

void AddAttachment(curl_mime* mime, const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        throw ESmtpError(ESmtpError::stSend, false, "Attachment not found: " + path);
    }
    curl_mimepart* part = curl_mime_addpart(mime);
    // Records the path here; libcurl reads the contents while sending.
    Check(curl_mime_filedata(part, QFile::encodeName(path).constData()));
    // The disposition below names the file; libcurl's own would carry only a raw name.
    Check(curl_mime_filename(part, nullptr));
    // Matches by file extension alone, so the contents are not opened to find the type.
    const QByteArray type =
        QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name().toLatin1();
    Check(curl_mime_type(part, type.constData()));
    Check(curl_mime_encoder(part, "base64"));
    curl_slist* headers =
        curl_slist_append(nullptr, mailheaders::AttachmentDisposition(info.fileName()).constData());
    // The final 1 hands the list to the part, which frees it along with the MIME tree.
    Check(curl_mime_headers(part, headers, 1));
}

// Must run while the handle still exists. A timeout can fall in either stage: with a connect time
// of 0 no connection was made and it counts as stConnect, with 42000 microseconds it counts as
// stSend.
ESmtpError::TStage StageOf(CURLcode code, CURL* handle) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return ESmtpError::stConnect;
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
        return connected > 0 ? ESmtpError::stSend : ESmtpError::stConnect;
    }
    default:
        return ESmtpError::stSend;
    }
}

QString FailureText(CURLcode code, const char* detail) {
    if (code == CURLE_USE_SSL_FAILED) {
        return QStringLiteral("The mail server offers no encrypted connection (STARTTLS); the login was not "
                              "sent over a plain connection");
    }
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    // The buffer stays empty when libcurl has nothing to add to its general text.
    if (detail && *detail) {
        text += " (" + QString::fromUtf8(detail).trimmed() + ")";
    }
    return text;
}

} // namespace

ESmtpError::ESmtpError(TStage stage, bool cancelled, const QString& message)
    : std::runtime_error(message.toStdString()), Stage(stage), Cancelled(cancelled) {}

void SetSmtpCaFile(const QString& path) {
    CaFile() = path;
}

QString TSmtpClient::ServerUrl(const QString& server) {
    QString text = server.trimmed();
    const bool implicitTls = text.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive);
    if (implicitTls) {
        text = text.mid(8);
    } else if (text.startsWith(QLatin1String("smtp://"), Qt::CaseInsensitive)) {
        text = text.mid(7);
    }
    while (text.endsWith(u'/')) {
        text.chop(1);
    }
    // A scheme is put in front for parsing because QUrl would read the "host" of a bare "host:25"
    // as the scheme.
    QUrl url(QStringLiteral("smtp://") + text);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.path().isEmpty() ||
        !url.userInfo().isEmpty() || !url.query().isEmpty()) {
        throw std::invalid_argument(("Invalid SMTP server: \"" + server + "\"").toStdString());
    }
    // The default depends on the prefix the user typed, not on the scheme used for parsing.
    const int port = url.port(implicitTls ? 465 : 25);
    return (implicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) +
           url.host(QUrl::FullyEncoded) + ":" + QString::number(port);
}

void TSmtpClient::Send(const TSmtpAccount& account, const TMailMessage& message) {
    GlobalInit();
    QString url;
    try {
        url = ServerUrl(account.Server);
    } catch (const std::invalid_argument& e) {
        // Callers thus get a bad server text as the same exception type as a failed transfer.
        throw ESmtpError(ESmtpError::stConnect, false, QString::fromUtf8(e.what()));
    }
    CheckAddress(message.From.Address);
    // The handle's callbacks and error buffer outlive it: its cleanup closes the connection that
    // it kept open, through CloseSocket on this state.
    char detail[CURL_ERROR_SIZE] = {};
    TTransferState state;
    TEasy easy;
    if (!easy.Handle) {
        throw ESmtpError(ESmtpError::stConnect, false, QStringLiteral("libcurl could not be started"));
    }
    CURL* h = easy.Handle;
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray from = "<" + message.From.Address.toUtf8() + ">";
    // libcurl keeps pointers to this list and to the header list instead of copying them, so both
    // must live until the worker has finished.
    TSlist rcpt;
    // To and Cc recipients alike go into the envelope, since the headers alone deliver nothing. An
    // address in both lists is added twice.
    for (const auto* list : {&message.To, &message.Cc}) {
        for (const TMailAddress& a : *list) {
            CheckAddress(a.Address);
            rcpt.Add("<" + a.Address.toUtf8() + ">");
        }
    }
    if (!rcpt.List) {
        throw ESmtpError(ESmtpError::stSend, false, QStringLiteral("No recipients"));
    }
    TSlist headers;
    // Everything after the first @ of the sender becomes the right side of the Message-ID.
    const QString domain = message.From.Address.section(u'@', 1);
    headers.Add("From: " + mailheaders::Mailbox(message.From.Name, message.From.Address));
    headers.Add("To: " + AddressList(message.To));
    if (!message.Cc.empty()) {
        headers.Add("Cc: " + AddressList(message.Cc));
    }
    headers.Add("Subject: " + mailheaders::EncodeWord(message.Subject));
    headers.Add("Date: " + mailheaders::Date(QDateTime::currentDateTime()));
    headers.Add("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
                domain.toUtf8() + ">");
    headers.Add("X-Mailer: " + mailheaders::EncodeWord(message.Mailer));

    // Stored in easy at once, so a failed Check or a missing attachment below still frees it.
    easy.Mime = curl_mime_init(h);
    curl_mimepart* text = curl_mime_addpart(easy.Mime);
    const QByteArray body = message.Body.toUtf8();
    // The explicit size keeps a zero byte in the text from cutting it short.
    Check(curl_mime_data(text, body.constData(), size_t(body.size())));
    Check(curl_mime_type(text, "text/plain; charset=UTF-8"));
    Check(curl_mime_encoder(text, "quoted-printable"));
    for (const QString& file : message.Attachments) {
        AddAttachment(easy.Mime, file);
    }

    const QByteArray user = account.UserName.toUtf8();
    const QByteArray password = account.Password.toUtf8();
    const QByteArray ca = QFile::encodeName(CaFile());
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.List);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.List);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, easy.Mime);
    // Without a login STARTTLS is used when offered; with one it is required before AUTH.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(account.Authenticate ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    // The login options restrict libcurl to the LOGIN mechanism.
    if (account.Authenticate) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    // When no file is set, libcurl keeps its default certificate authorities.
    if (!ca.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSec);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, LowSpeedTimeSec);
    // Keeps libcurl from using signals for timeouts, which do not suit a transfer on a worker
    // thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    // Progress reporting is off by default; without this line TransferInfo would not be called.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &state);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &state);

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    CURLcode result = CURLE_OK;
    // Captures Send's locals by reference, so the thread must be joined before they go out of
    // scope. The result is stored before done under the same lock, so whoever sees done also sees
    // the result.
    std::thread worker([&] {
        const CURLcode code = curl_easy_perform(h);
        std::lock_guard lock(mutex);
        result = code;
        done = true;
        finished.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // The lock is released before the callbacks below, so a slow OnWork does not hold up
            // the worker's finish.
            if (finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
                break;
            }
        }
        if (OnWork) {
            OnWork(state.Written);
        }
        // Abort is set before the shutdown, so it already marks the failure that the shutdown
        // causes. Testing it first limits the shutdown to one call.
        if (IsCancelled && IsCancelled() && !state.Abort) {
            state.Abort = true;
            state.ShutDown();
        }
    }
    worker.join();
    // Reports the final count. A transfer that ends within the first wait gets just this one call.
    if (OnWork) {
        OnWork(state.Written);
    }
    // A cancellation that comes too late to stop a successful transfer is not reported as an
    // error, because the message has gone out.
    if (result == CURLE_OK) {
        return;
    }
    // Shutting the socket down may surface as an ordinary send or receive error, so the flag is
    // consulted as well as the code.
    const bool cancelled = result == CURLE_ABORTED_BY_CALLBACK || state.Abort;
    throw ESmtpError(StageOf(result, h), cancelled,
                     cancelled ? QStringLiteral("Cancelled") : FailureText(result, detail));
}
