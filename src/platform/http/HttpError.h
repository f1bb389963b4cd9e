#pragma once
// The last failure of an HTTP call on this thread, read by callers after a call that returned
// false, the way the system's last-error value is read. Codes are libcurl's (below 100) and the
// few of this layer below.
#include <QString>

inline constexpr int HttpErrorNone = 0;
inline constexpr int HttpErrorInvalidUrl = 12005;
inline constexpr int HttpErrorCancelled = 12017;
inline constexpr int HttpErrorHeaderNotFound = 12150;
inline constexpr int HttpErrorInvalidHeader = 12153;

struct HttpError {
    int Code = HttpErrorNone;
    QString Text;
};

HttpError HttpLastError();
void SetHttpLastError(int code, const QString& text);
void ClearHttpLastError();

// The message for a code: libcurl's for its codes, this layer's for its own; empty when unknown.
QString HttpErrorMessage(int code);
