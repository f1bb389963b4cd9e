#include "Library/Utils/http/HttpRetry.h"

#include "platform/http/HttpError.h"

#include <algorithm>
#include <chrono>

namespace {

// libcurl's codes of failures that may pass: the exchange broke off or timed out.
bool IsTransientErrorCode(int code) {
    switch (code) {
    case 16: // HTTP/2 framing
    case 18: // partial file: the connection closed before the body ended
    case 28: // time-out
    case 52: // the server closed the connection without a reply
    case 55: // sending failed (connection reset)
    case 56: // receiving failed (connection reset)
    case 92: // HTTP/2 stream
        return true;
    default:
        return false;
    }
}

constexpr int CurlAbortedByCallback = 42;
constexpr int CurlTimedOut = 28;

} // namespace

bool IsHttpTimeout(int errorCode) {
    return errorCode == CurlTimedOut;
}

bool IsTransientHttpStatus(int status) {
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

THttpFailureKind ClassifyHttpFailure(int errorCode, int status) {
    if (errorCode == HttpErrorCancelled || errorCode == CurlAbortedByCallback) {
        return THttpFailureKind::Cancelled;
    }
    if (errorCode != 0) {
        return IsTransientErrorCode(errorCode) ? THttpFailureKind::Transient : THttpFailureKind::Permanent;
    }
    return IsTransientHttpStatus(status) ? THttpFailureKind::Transient : THttpFailureKind::Permanent;
}

qint64 HttpClockMs(const std::function<qint64()>& clock) {
    if (clock) {
        return clock();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int THttpRetryRule::BackoffMs(int attempt) {
    return 1000 << std::clamp(attempt - 1, 0, 3);
}

bool THttpRetryRule::ShouldRetry(THttpFailureKind kind, int attempt, qint64 elapsedMs, bool timedOut) const {
    if (kind != THttpFailureKind::Transient || attempt > FRetries) {
        return false;
    }
    return !timedOut || FDeadlineMs <= 0 || elapsedMs + BackoffMs(attempt) < FDeadlineMs;
}
