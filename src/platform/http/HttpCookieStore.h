#pragma once
// The process-wide cookie store that requests share unless they keep their own cookies (the
// system's cookie store of the program's HTTP client). It lives in memory for the run.
#include <QByteArray>
#include <QString>
#include <QStringList>

class HttpCookieStore {
public:
    static HttpCookieStore& Instance();

    // Stores a cookie for the address's host alone (not its sub-domains), for the folder of the
    // address's path; expiresUnix 0 makes it a cookie of this run. A name that is not a token
    // or a value outside the cookie characters is refused (false): encode it first.
    bool SetCookie(const QString& url, const QString& name, const QString& value, qint64 expiresUnix);
    // Every cookie held, as "host<TAB>path<TAB>expiry<TAB>name=value" lines (expiry in Unix seconds).
    QStringList Cookies() const;
    void Clear();

    // The libcurl share handle the requests attach.
    void* Share() const { return FShare; }

private:
    HttpCookieStore();
    ~HttpCookieStore();
    void* FShare = nullptr;
};

// True for a header or cookie name (an HTTP token).
bool IsHttpToken(const QByteArray& name);
// The value with every byte a cookie value cannot hold (controls, blank, '"', ',', ';', '\',
// bytes from 127 up) percent-encoded, as UTF-8.
QByteArray CookieSafeValue(const QString& value);
