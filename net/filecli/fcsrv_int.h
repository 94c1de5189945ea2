// Internals of the file client's server side, for its tests.
#pragma once

#include <cstdint>

#include "base/os/exesocket.h"

// Seams for the tests; a null slot keeps the exe layer's call.
struct FcSrvTestHooks {
    // The millisecond clock of every time rule.
    uint32_t (*nowMs)();
    // Replaces AddrLookup; the name is the one the host-name builder made.
    void (*lookup)(uint32_t* lookupId, AddrLookupProc proc, const wchar_t* name,
                   uint32_t defaultPort, void* param);
    void (*lookupCancel)(AddrLookupProc proc, uint32_t lookupId);
    // Replace the socket calls of the exe layer (SocketConnect's reserved
    // and buffer-size arguments are always 0).
    int (*connect)(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc proc,
                   uint32_t connectParam, const void* data, uint32_t bytes);
    void (*cancelConnect)(SocketNotifyProc proc, uint32_t socketId);
    int (*send)(ExeSocket* socket, const void* data, uint32_t bytes);
    void (*disconnect)(ExeSocket* socket, int post);
    void (*deleteSocket)(ExeSocket* socket);
    void (*setNagle)(ExeSocket* socket, int on);
    // True: no exe timer is made; the test runs IFcSrvTimer by hand.
    bool manualTimer;
};
// Install before FcSrvStart, remove after FcSrvStop (kept by pointer).
void FcSrvSetTestHooks(const FcSrvTestHooks* hooks);

// The socket notification procedure and the lookup procedure, for tests
// that play the exe layer.
int IFcSrvNotify(ExeSocket* socket, uint32_t code, void* view, uint32_t* userWord);
void IFcSrvLookupDone(void* param, const wchar_t* name, unsigned count,
                      const ExeAddress* addresses);
// One run of the 300-ms timer.
void IFcSrvTimer();

// A server record as the tests see it.
struct FcSrvServerView {
    ExeAddress address;  // its port is the one of the next or current connection
    unsigned group;
    bool current;        // the server in use
    uint32_t latency;    // ms from the connect attempt to the server info
};
// Copies up to max records in creation order; returns how many exist.
unsigned IFcSrvGetServers(FcSrvServerView* out, unsigned max);
