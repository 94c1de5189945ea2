// Server connections: the client's TCP connections to the auth server
// (protocol 3) and a game server (protocol 0).
//
// Finds the auth servers (the authsrv override, a host-name lookup, the
// cached last server), picks one, connects with a short clear-text hello,
// retries failed connects, and turns every socket notification (socket
// thread) and lookup answer (lookup thread) into an event-35 record posted
// to the game thread's event context, where the router (gcsrv.h) handles it:
//
//   code 4, tag 0: a connect failed for good; data u32 protocol
//   code 5, tag 0: a socket connected; data GcConnectRecord
//   code 6, tag connection id: a connected socket closed
//   code 8, tag connection id: received bytes
//   code 9, tag 0: the auth host lookup finished
//
// Every operation takes the module lock and may run on any thread. Nothing
// here touches game state.
#pragma once

#include <cstdint>

#include "base/os/exesocket.h"

struct EventContext;

enum : uint32_t {
    GC_PROTOCOL_GAME = 0,
    GC_PROTOCOL_AUTH = 3,
};

// The event-35 codes of the server connections.
enum : uint32_t {
    GC_EVENT_CONNECT_FAILED = 4,
    GC_EVENT_CONNECTED = 5,
    GC_EVENT_CLOSED = 6,
    GC_EVENT_RELEASE = 7,  // posted by the router itself
    GC_EVENT_DATA = 8,
    GC_EVENT_LOOKUP_DONE = 9,
};

// Data of code 5. The record holds one reference of the connection named by
// connectionId, which the router gives back with GcConnRelease when the
// link goes. Recorded in event files: no pointers.
struct GcConnectRecord {
    uint32_t socketId;         // the exe layer's socket id
    uint32_t reference;        // connectionId again: the reference this record holds
    ExeAddress address;        // the server's address and port
    uint32_t protocol;         // GC_PROTOCOL_
    uint32_t connectionId;     // never 0
    uint8_t privateValue[20];  // the message connection's private key-agreement value
};
static_assert(sizeof(GcConnectRecord) == 60, "the connect record is 60 bytes");

constexpr uint32_t GC_DEFAULT_PORT = 6112;

// Stores the game thread's event context and the server port, seeds the
// server choice and sets the address source to none.
void GcConnInit(EventContext* context, uint32_t port);

// The authsrv option: "a.b.c.d[:port]" (default port 6112) becomes the whole
// auth address list, and no host name is looked up while it holds. A text
// that does not parse clears the override and logs nothing.
void GcApiSetAuthServer(const wchar_t* text);

// The fqdn option: the auth host name ends with "." (start-up turns it on,
// nofqdn off again).
void GcConnSetFqdn(bool on);

// Makes sure an auth connection is being made. source 0 switches to the
// looked-up servers (true when that was a switch), 1 keeps the current
// source. cachedAddress (may be null) is the last auth server, preferred
// when it is listed.
bool GcConnStartAuth(uint32_t source, const ExeAddress* cachedAddress);

// Opens the game connection to address with the server port (the port the
// auth server gave is replaced); hello is sent once connected. Nothing in
// playback.
void GcConnConnectGame(const ExeAddress* address, const void* hello, uint32_t helloBytes);

// Disconnects every connection of protocol (the close follows as code 6)
// and cancels its pending connects.
void GcConnDisconnect(uint32_t protocol);

// -1 while a lookup or an auth connect is pending; else 58 when servers are
// known (none connected) or 26 when none were found.
int32_t GcConnGetAuthProgress();

// The socket of a connected connection, or null (gone, or unknown id).
ExeSocket* GcConnGetSocket(uint32_t connectionId);

// Gives back the reference a connect record held.
void GcConnRelease(uint32_t connectionId);

// Shut-down: cancels every pending connect and lookup, stops posting and
// disconnects everything. GcConnWaitIdle then waits until every connection
// record and lookup is gone (fatal "!s_context" before GcConnShutdown).
void GcConnShutdown();
void GcConnWaitIdle();

// Seams for the tests: the exe layer's sockets and lookups (null slots: the
// exe layer's own).
struct GcConnTestHooks {
    int (*socketConnect)(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc notifyProc,
                         uint32_t reserved1, uint32_t connectParam, const void* initialData,
                         uint32_t initialBytes, uint32_t reserved2, uint32_t reserved3,
                         uint32_t sendBufferBytes, uint32_t receiveBufferBytes);
    void (*socketCancelConnect)(SocketNotifyProc notifyProc, uint32_t socketId);
    void (*socketDisconnect)(ExeSocket* socket, int post);
    void (*socketDelete)(ExeSocket* socket);
    void (*addrLookup)(uint32_t* lookupId, AddrLookupProc lookupProc, const wchar_t* name,
                       uint32_t defaultPort, void* param);
    void (*addrLookupCancel)(AddrLookupProc lookupProc, uint32_t lookupId);
    void (*sleep)(uint32_t ms);
    // Posts the records (null: EventPostMessage).
    bool (*postMessage)(EventContext* context, uint32_t tag, uint32_t code, const void* data,
                        uint32_t bytes);
};
void GcConnSetTestHooks(const GcConnTestHooks* hooks);
