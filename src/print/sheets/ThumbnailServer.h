#pragma once
// The contact sheet's thumbnail server: while the sheet window is open, its browser pages fetch
// every thumbnail from here as a 135 x 135 JPEG, and the server tells the window which ones it has
// delivered (the pending list). It listens on 127.0.0.1 only, on a port the system chooses, and
// serves only requests that carry the window's random token. Owned by the sheet window.
//
// Threads: requests run on the server's own threads. The library's thumbnail is read on the thread
// that made the server (the user-interface thread, which keeps turning its event loop while it
// waits for thumbnails) through a queued call answered within a time limit; cutting, scaling and
// encoding run on the request's thread; log lines reach the log callback by queued calls.
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
}

// A thumbnail cut to its centred square and scaled to 135 x 135 (aspect kept); a square of 135 is
// returned as it is.
QImage CutThumbnail(const QImage& thumbnail);

class TThumbnailServer {
public:
    // The thumbnail of a picture of the sheet by its GUID text: nullopt when the sheet has no such
    // picture, a null image when it has no readable thumbnail.
    using TReadThumbnail = std::function<std::optional<QImage>(const QString& pictId)>;

    TThumbnailServer();
    ~TThumbnailServer();
    TThumbnailServer(const TThumbnailServer&) = delete;
    TThumbnailServer& operator=(const TThumbnailServer&) = delete;

    // Both are called on the thread that made the server.
    TReadThumbnail ReadThumbnail;
    std::function<void(const QString& line)> OnLog;
    // How long a request waits for the user-interface thread's answer.
    int ReadTimeoutMs = 10000;

    // Binds 127.0.0.1 on a free port with a new token; false (and the reason in StartError) when
    // no port could be bound.
    bool Start();
    // Ends the server; requests still waiting are released. Safe to call twice.
    void Stop();
    bool Running() const { return FThread.joinable(); }
    int Port() const { return FPort; }
    QString Token() const { return FToken; }
    QString StartError() const { return FStartError; }

    // The pending list: GUID texts of thumbnails put into a page and not served yet.
    void AddPending(const QString& pictId);
    void ClearPending();
    int PendingCount() const;
    // "Error in get thumbnails" once serving failed; the window clears it once it has shown it.
    QString ErrorText() const;
    void SetErrorText(const QString& text);
    int RequestCount() const { return FRequests; }

private:
    struct TReply {
        int Status = 200;
        QByteArray Body;
    };
    TReply Serve(const QString& path, const QString& token, const QString& pictId);
    std::optional<QImage> ReadOnOwnerThread(const QString& pictId);
    void Log(const QString& line);

    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    // Lives on the owner's thread; queued calls run in its context.
    std::unique_ptr<QObject> FContext;
    int FPort = 0;
    QString FToken;
    QString FStartError;
    mutable std::mutex FLock;
    QStringList FPending;
    QString FErrorText;
    std::atomic<int> FRequests{0};
    std::atomic<bool> FStopping{false};
    // True from Start until the listening loop has returned.
    std::atomic<bool> FListening{false};
};
