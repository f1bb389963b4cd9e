#pragma once
// The one rule for repeating a failed request: only failures that may pass by themselves (a
// time-out, a connection reset or cut short, a server error 5xx, 408 or 429) are tried again,
// at most the retry count more times, with a growing pause; a refused connection, a name that
// does not resolve, a TLS or certificate failure, any other status and any local failure end
// the request at once. A time-out is tried again only while the attempts and pauses so far
// leave room within the request's time-out, so a server that never answers costs it once.
#include <QString>

#include <functional>

enum class THttpFailureKind { Transient, Permanent, Cancelled };

// errorCode: the HTTP layer's code of a failed exchange (0 when the exchange completed);
// status: the HTTP status that came back (0 when none).
THttpFailureKind ClassifyHttpFailure(int errorCode, int status);
bool IsHttpTimeout(int errorCode);
// True for a status that is worth asking again for (5xx, 408, 429).
bool IsTransientHttpStatus(int status);

// The clock the attempts and pauses are measured by, in milliseconds: clock when given (tests put
// theirs there), else the monotonic clock.
qint64 HttpClockMs(const std::function<qint64()>& clock);

class THttpRetryRule {
public:
    // retries: the extra attempts allowed; deadlineMs: the request's time-out (0: none).
    THttpRetryRule(int retries, int deadlineMs) : FRetries(retries), FDeadlineMs(deadlineMs) {}

    // The pause after failed attempt n (from 1): 1 s, 2 s, 4 s, then 8 s.
    static int BackoffMs(int attempt);
    // Whether failed attempt number `attempt` (from 1) is followed by another after the pause
    // BackoffMs(attempt); elapsedMs: the attempts and pauses so far; timedOut: the failure was a
    // time-out.
    bool ShouldRetry(THttpFailureKind kind, int attempt, qint64 elapsedMs, bool timedOut) const;
    int Retries() const { return FRetries; }

private:
    int FRetries;
    int FDeadlineMs;
};
