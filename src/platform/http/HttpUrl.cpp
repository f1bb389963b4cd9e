/*
 * Splits an address into its parts, or strips the login from it, through libcurl's URL handle.
 * Both entry points start with Parse, whose status code decides whether the handle may be read;
 * Part then copies out one component at a time.
 */
#include "platform/http/HttpUrl.h"

#include "platform/http/HttpError.h"
#include "platform/http/HttpSessionHandle.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// libcurl allocates the text, so it is copied and then released with curl_free. An absent part and
// a failed read both give a null string.
QString Part(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) {
        return QString();
    }
    const QString value = QString::fromUtf8(text);
    curl_free(text);
    return value;
}

UrlHandle Parse(const QString& url, CURLUcode& code) {
    EnsureHttpLibrary();
    UrlHandle u(curl_url());
    // The flag lets schemes through that this libcurl cannot transfer, so success does not prove
    // the address is http or https.
    code = curl_url_set(u.get(), CURLUPART_URL, url.toUtf8().constData(), CURLU_NON_SUPPORT_SCHEME);
    return u;
}

} // namespace

bool CrackHttpUrl(const QString& url, HttpUrlParts& parts) {
    parts = HttpUrlParts{};
    CURLUcode code = CURLUE_OK;
    const UrlHandle u = Parse(url, code);
    if (code != CURLUE_OK) {
        SetHttpLastError(HttpErrorInvalidUrl, QString::fromUtf8(curl_url_strerror(code)));
        return false;
    }
    parts.Scheme = Part(u.get(), CURLUPART_SCHEME).toLower();
    parts.Host = Part(u.get(), CURLUPART_HOST);
    parts.Port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).toInt();
    parts.UserName = Part(u.get(), CURLUPART_USER, CURLU_URLDECODE);
    parts.Password = Part(u.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    parts.Path = Part(u.get(), CURLUPART_PATH);
    if (parts.Path.isEmpty()) {
        parts.Path = QStringLiteral("/");
    }
    parts.Query = Part(u.get(), CURLUPART_QUERY);
    return true;
}

QString UrlWithoutCredentials(const QString& url) {
    CURLUcode code = CURLUE_OK;
    const UrlHandle u = Parse(url, code);
    if (code != CURLUE_OK) {
        return url;
    }
    curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    return Part(u.get(), CURLUPART_URL);
}
