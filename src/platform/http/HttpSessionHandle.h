#pragma once
// One open HTTP session: how it reaches the network (the system's proxy settings, a named proxy
// or directly) and its time-outs. Requests run on it; closing it from any thread makes every
// request running on it fail at once, which is how a transfer is cancelled from the user
// interface. Shared by the session object and the requests running on it.
#include "platform/http/SystemProxy.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

enum class HttpAccessMode { Preconfigured, NamedProxy, Direct };

class HttpSessionHandle {
public:
    // proxy: "host:port" for the named-proxy mode. The system's settings are read here, once.
    HttpSessionHandle(HttpAccessMode mode, const QString& proxy);
    ~HttpSessionHandle();
    HttpSessionHandle(const HttpSessionHandle&) = delete;
    HttpSessionHandle& operator=(const HttpSessionHandle&) = delete;

    HttpAccessMode AccessMode() const { return FMode; }
    // The proxy for an address of this scheme ("http", "https"); empty means directly.
    QString ProxyFor(const QString& scheme) const;
    // Hosts reached directly even through a proxy; this computer always is.
    QString NoProxy() const;

    // Milliseconds; 0 keeps the default. The receive time-out ends a request whose connection
    // stays silent that long; the send time-out bounds connecting.
    void SetTimeouts(int sendMs, int receiveMs);
    int ConnectTimeoutMs() const;
    int IdleTimeoutMs() const;

    // Safe from any thread.
    void Close();
    bool IsClosed() const { return FClosed.load(); }

    // A running request registers its wake-up so Close can interrupt its wait. False when the
    // session is closed already.
    bool Attach(void* multi);
    void Detach(void* multi);

private:
    HttpAccessMode FMode;
    QString FProxy;
    SystemProxySettings FSystem;
    std::atomic<int> FSendTimeout{0};
    std::atomic<int> FReceiveTimeout{0};
    std::atomic<bool> FClosed{false};
    std::mutex FLock;
    std::vector<void*> FRunning;
};

using HttpSessionPtr = std::shared_ptr<HttpSessionHandle>;

// Tests only: certificates of this CA file are trusted in place of the system's, so a test
// server with its own CA is reached over verified https. Empty restores the system's store.
void SetHttpTestCaFile(const QString& fileName);
QString HttpTestCaFile();

// Starts libcurl once for the process.
void EnsureHttpLibrary();
