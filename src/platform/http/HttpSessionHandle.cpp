/*
 * Holds the proxy choice and time-outs that requests read, and the list of libcurl multi handles
 * now in use. A request attaches its handle before it starts and detaches it before destroying it,
 * because Close uses the listed pointers. Close sets the flag and wakes the handles under the lock
 * that Attach takes, so a request is either in the list and woken, or refused.
 */
#include "platform/http/HttpSessionHandle.h"

#include <curl/curl.h>

#include <algorithm>

namespace {
// Without limits a dead server would hold a request for ever; these are the defaults when the
// caller sets no time-out.
constexpr int DefaultConnectTimeoutMs = 60000;
constexpr int DefaultIdleTimeoutMs = 300000;
} // namespace

namespace {
std::mutex TestCaLock;
QString TestCaFile;
} // namespace

void SetHttpTestCaFile(const QString& fileName) {
    std::lock_guard lock(TestCaLock);
    TestCaFile = fileName;
}

QString HttpTestCaFile() {
    std::lock_guard lock(TestCaLock);
    return TestCaFile;
}

void EnsureHttpLibrary() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until the initialisation is complete.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpSessionHandle::HttpSessionHandle(HttpAccessMode mode, const QString& proxy) : FMode(mode), FProxy(proxy) {
    EnsureHttpLibrary();
    if (mode == HttpAccessMode::Preconfigured) {
        FSystem = CurrentSystemProxy();
    }
}

HttpSessionHandle::~HttpSessionHandle() = default;

QString HttpSessionHandle::ProxyFor(const QString& scheme) const {
    switch (FMode) {
    case HttpAccessMode::NamedProxy:
        return FProxy;
    case HttpAccessMode::Direct:
        return QString();
    case HttpAccessMode::Preconfigured:
        break;
    }
    // Only the system's settings get this far; a scheme other than https uses the http proxy.
    return scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? FSystem.Https : FSystem.Http;
}

QString HttpSessionHandle::NoProxy() const {
    const QString local = QStringLiteral("localhost,127.0.0.0/8,::1");
    const QString listed = FMode == HttpAccessMode::Preconfigured ? FSystem.NoProxy.trimmed() : QString();
    return listed.isEmpty() ? local : listed + ',' + local;
}

void HttpSessionHandle::SetTimeouts(int sendMs, int receiveMs) {
    // Negative values become 0, which the getters below replace with the defaults.
    FSendTimeout = std::max(0, sendMs);
    FReceiveTimeout = std::max(0, receiveMs);
}

int HttpSessionHandle::ConnectTimeoutMs() const {
    const int value = FSendTimeout.load();
    return value > 0 ? value : DefaultConnectTimeoutMs;
}

int HttpSessionHandle::IdleTimeoutMs() const {
    // The larger one counts: 30000 to send and 10000 to receive allow 30000 of silence, and two
    // zeros give 300000.
    const int value = std::max(FSendTimeout.load(), FReceiveTimeout.load());
    return value > 0 ? value : DefaultIdleTimeoutMs;
}

void HttpSessionHandle::Close() {
    std::lock_guard lock(FLock);
    FClosed = true;
    for (void* multi : FRunning) {
        curl_multi_wakeup(static_cast<CURLM*>(multi));
    }
}

bool HttpSessionHandle::Attach(void* multi) {
    std::lock_guard lock(FLock);
    if (FClosed) {
        return false;
    }
    FRunning.push_back(multi);
    return true;
}

void HttpSessionHandle::Detach(void* multi) {
    std::lock_guard lock(FLock);
    // A handle that is not in the list changes nothing.
    FRunning.erase(std::remove(FRunning.begin(), FRunning.end(), multi), FRunning.end());
}
