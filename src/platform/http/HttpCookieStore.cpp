/*
 * Keeps the process's cookies in a libcurl share handle. libcurl reaches cookies only through an
 * easy handle, so storing, listing and clearing each create a short-lived one, attach it to the
 * share and drop it, while the cookies stay in the share. The lock callbacks guard the share, so
 * requests and these calls may run on different threads. A cookie is stored as one tab-separated
 * line, which is why names and values are checked before the line is built.
 */
#include "platform/http/HttpCookieStore.h"

#include "platform/http/HttpSessionHandle.h"
#include "platform/http/HttpUrl.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace {

// One mutex for each kind of shared data, indexed by libcurl's own enumeration.
std::array<std::mutex, CURL_LOCK_DATA_LAST> ShareLocks;

// The access kind is ignored, so readers exclude each other as well.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    ShareLocks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*) {
    ShareLocks[data].unlock();
}

// The gaps between the ranges are 0x22, 0x2C, 0x3B and 0x5C: quote, comma, semicolon and
// backslash. '%' is inside a range, so encoding an already encoded value changes nothing.
bool IsCookieOctet(unsigned char c) {
    return c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) || (c >= 0x3C && c <= 0x5B) ||
           (c >= 0x5D && c <= 0x7E);
}

// RFC 6265 default-path: the path up to, not including, its last "/"; "/" when that is empty.
QString DefaultCookiePath(const QString& path) {
    // "/a/b" gives "/a"; "/a" (slash at 0) and a path without a slash (-1) both give "/".
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Cleaning up the easy handle also detaches it from the share, which cannot be freed while a
// handle uses it.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

} // namespace

bool IsHttpToken(const QByteArray& name) {
    static const QByteArray separators = "()<>@,;:\\\"/[]?={} \t";
    if (name.isEmpty()) {
        return false;
    }
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 32 || c >= 127 || separators.contains(ch)) {
            return false;
        }
    }
    return true;
}

QByteArray CookieSafeValue(const QString& value) {
    QByteArray out;
    for (const char ch : value.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsCookieOctet(c)) {
            out += ch;
        } else {
            out += '%';
            // A single hex digit is padded: a tab becomes "%09", and a two-byte character such as
            // C3 A9 becomes "%C3%A9".
            out += QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        }
    }
    return out;
}

HttpCookieStore& HttpCookieStore::Instance() {
    static HttpCookieStore store;
    return store;
}

HttpCookieStore::HttpCookieStore() {
    // libcurl has to be initialised before its first handle is made, and the store may be its
    // first user.
    EnsureHttpLibrary();
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &LockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &UnlockShare);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    FShare = share;
}

HttpCookieStore::~HttpCookieStore() {
    curl_share_cleanup(static_cast<CURLSH*>(FShare));
}

bool HttpCookieStore::SetCookie(const QString& url, const QString& name, const QString& value,
                                qint64 expiresUnix) {
    HttpUrlParts parts;
    const QByteArray bytes = value.toUtf8();
    // A value is accepted only when encoding would leave it as it is, which also keeps tabs and
    // line breaks out of the line below.
    if (!CrackHttpUrl(url, parts) || parts.Host.isEmpty() || !IsHttpToken(name.toUtf8()) ||
        CookieSafeValue(value) != bytes) {
        return false;
    }
    // A line of the Netscape cookie file: host, tail-match flag, path, secure, expiry, name, value.
    const QByteArray line =
        parts.Host.toLower().toUtf8() + "\tFALSE\t" + DefaultCookiePath(parts.Path).toUtf8() + '\t' +
        (parts.Scheme == QLatin1String("https") ? "TRUE" : "FALSE") + '\t' +
        QByteArray::number(qMax<qint64>(0, expiresUnix)) + '\t' + name.toUtf8() + '\t' + bytes;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, FShare);
    return curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.constData()) == CURLE_OK;
}

QStringList HttpCookieStore::Cookies() const {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, FShare);
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_slist* list = nullptr;
    QStringList result;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* item = list; item; item = item->next) {
            const QList<QByteArray> fields = QByteArray(item->data).split('\t');
            // The fields are host, tail-match flag, path, secure, expiry, name and value; the two
            // flags at 1 and 3 are left out of the result.
            if (fields.size() >= 7) {
                result << QString::fromUtf8(fields[0] + '\t' + fields[2] + '\t' + fields[4] + '\t' +
                                            fields[5] + '=' + fields[6]);
            }
        }
        // libcurl hands the list over to the caller, who must free it.
        curl_slist_free_all(list);
    }
    return result;
}

void HttpCookieStore::Clear() {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, FShare);
    // "ALL" is a libcurl command word that erases the cookies, not a cookie line.
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}
