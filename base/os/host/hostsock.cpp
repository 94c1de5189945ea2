// Sockets for the native build, which has no network: a connect fails at
// once (the procedure hears of it as on Windows), sends find the socket
// disconnected, and no address text parses. The modules built here reach
// sockets only through code their tests drive without a network.
#include "base/os/exesocket.h"

#include <cstring>

namespace {

constexpr int WSAENETDOWN_CODE = 10050;

}  // namespace

int AddrFromString(ExeAddress* addr, const wchar_t*, uint32_t) {
    memset(addr, 0, sizeof(*addr));
    return 0;
}

int SocketConnect(uint32_t* socketId, const ExeAddress*, SocketNotifyProc notifyProc, uint32_t,
                  uint32_t connectParam, const void*, uint32_t, uint32_t, uint32_t, uint32_t,
                  uint32_t) {
    *socketId = 0;
    SocketConnectView view = {};
    view.connectParam = connectParam;
    uint32_t userWord = 0;
    notifyProc(nullptr, SOCKET_NOTIFY_CONNECT_FAILED, &view, &userWord);
    return WSAENETDOWN_CODE;
}

int SocketSend(ExeSocket*, const void*, uint32_t) {
    return 0;
}

void SocketDisconnect(ExeSocket*, int) {}

void SocketDelete(ExeSocket*) {}

void SocketSetNagle(ExeSocket*, int) {}
