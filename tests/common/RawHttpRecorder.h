/*
 * Accepts connections one at a time on a background thread, reads one request from each, stores
 * it, answers and closes. The constructor opens the socket and starts the thread; the destructor
 * ends it by shutting the socket down. Tests read copies of the stored requests under the lock
 * that the thread takes to add them.
 */
#pragma once
// A bare HTTP server on 127.0.0.1 that keeps every request exactly as it arrived (request line,
// headers and body bytes) and answers each with the same small reply. For tests that check the
// bytes on the wire, which a full server would take apart (multipart bodies).
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RawHttpRecorder {
public:
    explicit RawHttpRecorder(std::string replyBody) : FReply(std::move(replyBody)) {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(FSocket, 8);
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        // Started last, when the socket listens, the port is known and all members exist. A client
        // may connect at once: the connection queues until the thread accepts it.
        FThread = std::thread([this] { Serve(); });
    }

    // The shutdown wakes a thread blocked in accept, whose error makes Serve return; without it
    // the join could wait forever.
    ~RawHttpRecorder() {
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        FThread.join();
    }

    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(path);
    }

    std::vector<std::string> Requests() {
        std::lock_guard lock(FLock);
        return FRequests;
    }

    // The body of a recorded request.
    static std::string BodyOf(const std::string& request) {
        // The first blank line ends the headers; later ones, as between a multipart part's headers
        // and content, stay in the body.
        const size_t end = request.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : request.substr(end + 4);
    }

    int Port = 0;

private:
    void Serve() {
        for (;;) {
            const int client = ::accept(FSocket, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string request = ReadRequest(client);
            {
                // Stored before the reply goes out, so a client that has its answer finds its
                // request in Requests().
                std::lock_guard lock(FLock);
                FRequests.push_back(std::move(request));
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                      std::to_string(FReply.size()) + "\r\nConnection: close\r\n\r\n" +
                                      FReply;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    static std::string ReadRequest(int client) {
        std::string data;
        char buffer[16384];
        // Stays npos until the headers are complete, then holds the request's total size: 100
        // bytes before the blank line and a Content-Length of 20 give 100 + 4 + 20 = 124. If the
        // client closes early or the read fails, what arrived so far is returned.
        size_t wanted = std::string::npos;
        while (wanted == std::string::npos || data.size() < wanted) {
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                break;
            }
            data.append(buffer, static_cast<size_t>(got));
            // Searches everything received so far, as the blank line may be split between two
            // reads.
            const size_t end = data.find("\r\n\r\n");
            if (wanted == std::string::npos && end != std::string::npos) {
                wanted = end + 4 + ContentLength(data.substr(0, end));
            }
        }
        return data;
    }

    // Works on its own lowercased copy, since header names may come in any case; the recorded
    // bytes keep theirs.
    static size_t ContentLength(std::string headers) {
        for (char& c : headers) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const size_t at = headers.find("\r\ncontent-length:");
        // 17 is the length of the searched text, line break included. stoul skips the space after
        // the colon and stops at the line's end; without the header the body counts as empty.
        return at == std::string::npos ? 0 : std::stoul(headers.substr(at + 17));
    }

    std::string FReply;
    int FSocket = -1;
    std::thread FThread;
    std::mutex FLock;
    std::vector<std::string> FRequests;
};
