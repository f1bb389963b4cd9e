/*
 * Keeps the last HTTP error in a thread-local value, so threads do not overwrite each other's, and
 * turns codes into messages. A caller must read the error on the thread that made the call, before
 * another call there clears or replaces it.
 */
#include "platform/http/HttpError.h"

#include <curl/curl.h>

namespace {
thread_local HttpError LastError;
} // namespace

HttpError HttpLastError() {
    return LastError;
}

void SetHttpLastError(int code, const QString& text) {
    LastError.Code = code;
    LastError.Text = text;
}

void ClearHttpLastError() {
    LastError = HttpError{};
}

QString HttpErrorMessage(int code) {
    switch (code) {
    case HttpErrorNone:
        return QString();
    case HttpErrorInvalidUrl:
        return QStringLiteral("The URL is invalid");
    case HttpErrorCancelled:
        return QStringLiteral("The operation was cancelled");
    case HttpErrorHeaderNotFound:
        return QStringLiteral("The requested header was not found");
    case HttpErrorInvalidHeader:
        return QStringLiteral("The header holds a character that is not allowed");
    default:
        break;
    }
    // The range is checked before the cast, since only these numbers are libcurl codes.
    if (code > 0 && code < CURL_LAST) {
        return QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code)));
    }
    return QString();
}
