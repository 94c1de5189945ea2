// Benchmark peers on the loopback: a listening TCP socket at a port the
// system picks.
#pragma once

#include <winsock2.h>

#include <cstring>

#include "base/os/exesocket.h"

// Listens on 127.0.0.1 with the given backlog; `bound` (optional) receives
// the socket's address, `address` (optional) the same in the form the
// platform layer's sockets take.
inline SOCKET BenchListenLoopback(int backlog, sockaddr_in* bound, ExeAddress* address = nullptr) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, (sockaddr*)&addr, sizeof(addr));
    listen(listener, backlog);
    int length = sizeof(addr);
    getsockname(listener, (sockaddr*)&addr, &length);
    if (bound)
        *bound = addr;
    if (address) {
        std::memset(address, 0, sizeof(*address));
        std::memcpy(address, &addr, sizeof(addr));
    }
    return listener;
}
