#pragma once
// An HTTP server on 127.0.0.1 for tests: a free port, handlers registered on Server before
// Start, requests served on the server's own threads until the object goes.
#include "common/LoopbackSocket.h"

#include <httplib.h>

#include <QString>

#include <unistd.h>

#include <thread>

class LocalHttpServer {
public:
    LocalHttpServer() : Port(Server.bind_to_any_port("127.0.0.1")) {}
    ~LocalHttpServer() { Stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // The socket listens from construction on, so requests queue until this runs.
    void Start() {
        FThread = std::thread([this] { Server.listen_after_bind(); });
    }

    void Stop() {
        if (!FThread.joinable()) {
            return;
        }
        while (!Server.is_running()) {
            std::this_thread::yield();
        }
        Server.stop();
        FThread.join();
    }

    QString Url(const QString& path = QStringLiteral("/")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(path);
    }

    // A port on 127.0.0.1 that nothing listens on: connections to it are refused.
    static int ClosedPort() {
        int port = 0;
        ::close(LoopbackSocket(port, false));
        return port;
    }

    httplib::Server Server;
    const int Port;

private:
    std::thread FThread;
};
