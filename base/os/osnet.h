// Blocking TCP and plain threads straight from the operating system, for
// code that must work while the rest of the process may be failing: the
// crash-report mail runs after a fatal error, when the exe API's sockets and
// threads may be what failed. Everything else uses the exe API (exe.h,
// exesock.h).
//
// Nothing here allocates or logs. Any thread may call.
#pragma once

#include <cstdint>

// Windows Sockets 1.1: true when the start-up succeeded with that version.
// Each success is paired with one OsNetCleanup.
bool OsNetStartup();
void OsNetCleanup();

// The IPv4 addresses of a host name or dotted address (in network order, as
// the system returns them), at most max of them; 0 when it has none.
unsigned OsNetResolve(const char* host, uint32_t* addresses, unsigned max);

// A connected socket, or one of the failures.
using OsNetSocket = uintptr_t;
constexpr OsNetSocket OS_NET_NO_SOCKET = ~(OsNetSocket)0;
enum OsNetConnectResult : int {
    OS_NET_CONNECTED = 0,
    OS_NET_NO_SOCKET_CREATED = 1,  // the socket itself could not be made
    OS_NET_REFUSED = 2,            // the connection failed; the socket is closed
};
// Connects a TCP socket to address (network order) and port.
OsNetConnectResult OsNetConnect(uint32_t address, uint16_t port, OsNetSocket* socket);

// Sends all bytes; false when the connection failed.
bool OsNetSendAll(OsNetSocket socket, const void* data, uint32_t bytes);
// Receives up to bytes; the count, 0 when the peer closed, -1 on failure.
int OsNetReceive(OsNetSocket socket, void* buffer, uint32_t bytes);
void OsNetClose(OsNetSocket socket);

// A plain thread (not named or counted by the exe API) running proc(param);
// its exit code is proc's result. Null when it could not be started.
using OsNetThread = void*;
OsNetThread OsNetThreadStart(uint32_t (*proc)(void* param), void* param);
// True with the exit code once the thread has ended, false while it runs.
bool OsNetThreadExitCode(OsNetThread thread, uint32_t* exitCode);
// Terminates the thread (exit code 1) and closes its handle. Null allowed.
void OsNetThreadKill(OsNetThread thread);
// Waits without limit for the thread to end; its exit code; closes the handle.
uint32_t OsNetThreadJoin(OsNetThread thread);
