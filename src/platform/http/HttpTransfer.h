#pragma once
// One HTTP request and its response on a session: the request body is pulled from a reader in
// blocks while it is sent, the response body pushed to a writer as it arrives, so any size moves
// in constant memory. Certificates are always verified; user name and password go out only over
// https; only http and https are spoken, also on redirects.
#include "platform/http/HttpSessionHandle.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class HttpTransfer {
public:
    // Fills up to capacity bytes; 0 at the end. May raise: the request then fails with that error.
    using BodyReader = std::function<qint64(char* buffer, qint64 capacity)>;
    // Takes the next piece of the response body. May raise, as above.
    using BodyWriter = std::function<void(const char* data, qint64 size)>;
    // Asked while the request runs; true cancels it.
    using CancelCheck = std::function<bool()>;

    HttpTransfer(HttpSessionPtr session, const QByteArray& verb, const QString& url);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // False (last error: invalid header) for a name that is no token or a value holding a
    // control character, so no caller can split the header block.
    bool AddHeader(const QByteArray& name, const QByteArray& value);
    // "Name: value" lines separated by CR LF, each checked as above.
    bool AddHeaderLines(const QString& text);
    void SetCredentials(const QString& userName, const QString& password);
    // Own cookies: the shared cookie store is neither read nor written.
    void SetOwnCookies(bool own);
    void SetBody(qint64 size, BodyReader reader);
    void SetResponseWriter(BodyWriter writer);
    void SetCancelCheck(CancelCheck check);

    // Sends the request and receives the response. False with the thread's last HTTP error when
    // the exchange failed (any HTTP status counts as success). An error raised by the reader or
    // writer is raised again from here.
    bool Perform();

    // Of the final response; valid inside the writer and after Perform.
    int StatusCode() const;
    // -1 when the response has no Content-Length.
    qint64 ContentLength() const;
    QString ContentType() const;
    // Values of every header of that name (without regard to case), in order.
    QList<QByteArray> HeaderValues(const QByteArray& name) const;
    // libcurl's detailed text of the last failure; empty when none.
    QString ResponseInfo() const;
    bool SendsCredentials() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
