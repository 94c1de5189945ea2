// Blocking TCP and plain threads through Winsock 1.1 and CreateThread.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "base/os/osnet.h"

namespace {

struct ThreadStart {
    uint32_t (*proc)(void* param);
    void* param;
};

// The start record lives in the new thread's own stack once copied; the
// starter waits for that copy so that nothing needs the heap.
struct ThreadHandOver {
    ThreadStart start;
    HANDLE copied;
};

DWORD WINAPI ThreadMain(void* param) {
    ThreadHandOver* handOver = (ThreadHandOver*)param;
    const ThreadStart start = handOver->start;
    SetEvent(handOver->copied);
    return start.proc(start.param);
}

}  // namespace

bool OsNetStartup() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return false;
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
        WSACleanup();
        return false;
    }
    return true;
}

void OsNetCleanup() {
    WSACleanup();
}

unsigned OsNetResolve(const char* host, uint32_t* addresses, unsigned max) {
    const hostent* entry = gethostbyname(host);
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list)
        return 0;
    unsigned count = 0;
    for (char** address = entry->h_addr_list; *address && count < max; ++address) {
        uint32_t value;
        memcpy(&value, *address, sizeof(value));
        addresses[count++] = value;
    }
    return count;
}

OsNetConnectResult OsNetConnect(uint32_t address, uint16_t port, OsNetSocket* result) {
    *result = OS_NET_NO_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return OS_NET_NO_SOCKET_CREATED;
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    if (connect(s, (const sockaddr*)&peer, sizeof(peer)) != 0) {
        closesocket(s);
        return OS_NET_REFUSED;
    }
    *result = (OsNetSocket)s;
    return OS_NET_CONNECTED;
}

bool OsNetSendAll(OsNetSocket socket, const void* data, uint32_t bytes) {
    const char* cursor = (const char*)data;
    while (bytes) {
        const int chunk = bytes > 0x10000 ? 0x10000 : (int)bytes;
        const int sent = send((SOCKET)socket, cursor, chunk, 0);
        if (sent <= 0)
            return false;
        cursor += sent;
        bytes -= (uint32_t)sent;
    }
    return true;
}

int OsNetReceive(OsNetSocket socket, void* buffer, uint32_t bytes) {
    const int received = recv((SOCKET)socket, (char*)buffer, bytes > 0x10000 ? 0x10000 : (int)bytes, 0);
    return received < 0 ? -1 : received;
}

void OsNetClose(OsNetSocket socket) {
    closesocket((SOCKET)socket);
}

OsNetThread OsNetThreadStart(uint32_t (*proc)(void* param), void* param) {
    ThreadHandOver handOver = {{proc, param}, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (!handOver.copied)
        return nullptr;
    HANDLE thread = CreateThread(nullptr, 0, ThreadMain, &handOver, 0, nullptr);
    if (thread)
        WaitForSingleObject(handOver.copied, INFINITE);
    CloseHandle(handOver.copied);
    return thread;
}

bool OsNetThreadExitCode(OsNetThread thread, uint32_t* exitCode) {
    // The exit code alone cannot tell a thread that returned 259 from one
    // that runs: the handle's state can.
    if (WaitForSingleObject((HANDLE)thread, 0) != WAIT_OBJECT_0)
        return false;
    DWORD code = 1;
    GetExitCodeThread((HANDLE)thread, &code);
    *exitCode = code;
    return true;
}

void OsNetThreadKill(OsNetThread thread) {
    if (!thread)
        return;
    TerminateThread((HANDLE)thread, 1);
    // Termination is asynchronous: the handle is closed once the thread is
    // gone, so that nothing it held is still in use afterwards.
    WaitForSingleObject((HANDLE)thread, 5000);
    CloseHandle((HANDLE)thread);
}

uint32_t OsNetThreadJoin(OsNetThread thread) {
    WaitForSingleObject((HANDLE)thread, INFINITE);
    DWORD code = 1;
    GetExitCodeThread((HANDLE)thread, &code);
    CloseHandle((HANDLE)thread);
    return code;
}
