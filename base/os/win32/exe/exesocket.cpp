// The socket slots of the exe table and the shut-down hooks of the socket
// thread and the host-name lookups. Until sockets exist no socket thread or
// lookup can run, so the shut-down hooks have nothing to stop, and every
// socket slot is a fatal "Not implemented".
#include "base/os/err.h"
#include "base/os/win32/exe/exe_int.h"

namespace {

[[noreturn]] void NotImplemented(int line) {
    ErrReportAssertion("Not implemented", __FILE__, line);
}

}  // namespace

int IExeSocketConnect(uint32_t*, const ExeAddress*, SocketNotifyProc, uint32_t, uint32_t,
                      const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    NotImplemented(__LINE__);
}

void IExeSocketCancelConnect(SocketNotifyProc, uint32_t) {
    NotImplemented(__LINE__);
}

int IExeSocketSend(ExeSocket*, const void*, uint32_t) {
    NotImplemented(__LINE__);
}

int IExeSocketSendNotify(ExeSocket*, const void*, uint32_t, uint32_t) {
    NotImplemented(__LINE__);
}

void IExeSocketDisconnect(ExeSocket*, int) {
    NotImplemented(__LINE__);
}

void IExeSocketDelete(ExeSocket*) {
    NotImplemented(__LINE__);
}

void IExeSocketSetNagle(ExeSocket*, int) {
    NotImplemented(__LINE__);
}

void ExeSocketShutdown() {}

void IExeLookupShutdown() {}
