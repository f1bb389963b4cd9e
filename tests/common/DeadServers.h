#pragma once
// Servers on 127.0.0.1 that fail the way real networks do, for tests and benchmarks of the
// request paths: a listener that takes connections and never answers, one that cuts every
// connection after the request, and a TLS server whose self-made certificate nobody trusts.
#include "common/LoopbackSocket.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace deadservers {

// Connections complete in the kernel's backlog and then hear nothing, ever.
class SilentListener {
public:
    SilentListener() : FFd(LoopbackSocket(Port, true)) {}
    ~SilentListener() { ::close(FFd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    QString Url(const QString& scheme = QStringLiteral("http")) const {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(Port);
    }
    int Port = 0;

private:
    int FFd;
};

// Takes each connection, reads the request and resets the connection, before any reply.
class ResettingServer {
public:
    ResettingServer() : FFd(LoopbackSocket(Port, true)) {
        FThread = std::thread([this] {
            while (!FStop) {
                pollfd p{FFd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) {
                    continue;
                }
                const int client = ::accept(FFd, nullptr, nullptr);
                if (client >= 0) {
                    // The request comes in, then the connection breaks.
                    pollfd request{client, POLLIN, 0};
                    char buffer[4096];
                    if (::poll(&request, 1, 2000) > 0) {
                        ::recv(client, buffer, sizeof(buffer), 0);
                    }
                    linger hard{1, 0};
                    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
                    ::close(client);
                    ++Connections;
                }
            }
        });
    }
    ~ResettingServer() {
        FStop = true;
        FThread.join();
        ::close(FFd);
    }
    ResettingServer(const ResettingServer&) = delete;
    ResettingServer& operator=(const ResettingServer&) = delete;
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Port); }
    int Port = 0;
    std::atomic<int> Connections{0};

private:
    int FFd;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// A TLS server on its own thread whose certificate (made here with openssl) nobody trusts.
// Valid() is false where no TLS backend or openssl tool is at hand.
class UntrustedTlsServer : public QThread {
public:
    UntrustedTlsServer() {
        if (!QSslSocket::supportsSsl() || QStandardPaths::findExecutable("openssl").isEmpty()) {
            return;
        }
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", FDir.filePath("key.pem"), "-out", FDir.filePath("cert.pem"), "-days", "1",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            return;
        }
        const auto certificates = QSslCertificate::fromPath(FDir.filePath("cert.pem"));
        QFile keyFile(FDir.filePath("key.pem"));
        if (certificates.size() != 1 || !keyFile.open(QIODevice::ReadOnly)) {
            return;
        }
        FCertificate = certificates.first();
        FKey = QSslKey(keyFile.readAll(), QSsl::Ec);
        start();
        Port = FPort.get_future().get();
    }
    ~UntrustedTlsServer() override {
        quit();
        wait();
    }
    bool Valid() const { return Port != 0; }
    QString Url() const { return QStringLiteral("https://127.0.0.1:%1/").arg(Port); }
    quint16 Port = 0;

protected:
    void run() override {
        QSslServer server;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(FCertificate);
        configuration.setPrivateKey(FKey);
        server.setSslConfiguration(configuration);
        server.listen(QHostAddress::LocalHost, 0);
        FPort.set_value(server.serverPort());
        exec();
    }

private:
    QTemporaryDir FDir;
    QSslCertificate FCertificate;
    QSslKey FKey;
    std::promise<quint16> FPort;
};

} // namespace deadservers
