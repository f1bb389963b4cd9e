#pragma once
// A TCP socket bound to a free port on 127.0.0.1, listening or not, for the test servers.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline int LoopbackSocket(int& port, bool listening) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    if (listening) {
        ::listen(fd, 64);
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}
