#pragma once
// An HTTP server on 127.0.0.1 for tests: a free port, handlers registered on Server before
// Start, requests served on the server's own threads until the object goes.
#include <httplib.h>

#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>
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
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    httplib::Server Server;
    const int Port;

private:
    std::thread FThread;
};
