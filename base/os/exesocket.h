// TCP sockets and host-name lookups of the exe API.
//
// Socket events are delivered to a notification procedure on one thread,
// "W9xSock", one at a time and without any lock of this layer held. Sending
// never blocks: what Winsock cannot take at once waits in the socket's send
// buffer and leaves, in order, when the socket can take more. Received bytes
// collect in a fixed 2,920-byte buffer and are offered to the procedure, which
// must consume them: bytes it leaves are offered again, and once the buffer is
// full with nothing consumed the connection ends.
//
// Host names are resolved without blocking the caller; the answer arrives on
// the "ExeLookup" thread.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Addresses.

// An IPv4 address with port. The first 16 bytes are Winsock's IPv4 address
// structure.
struct ExeAddress {
    uint16_t family;   // 2 = IPv4
    uint16_t port;     // network byte order
    uint32_t address;  // network byte order
    uint8_t zero[16];
};
static_assert(sizeof(ExeAddress) == 24, "ExeAddress is a 24-byte record");

// Parses "a.b.c.d[:port]" after optional leading white space; each number is
// decimal, hexadecimal ("0x") or octal (leading 0) and below 256; missing low
// bytes are 0 ("10.1" is 10.1.0.0). Without ":port" the port is defaultPort.
// Returns 1 and fills *addr, or 0 (with *addr cleared) for a malformed text,
// the address 0.0.0.0, or a port outside 1..65535.
int AddrFromString(ExeAddress* addr, const wchar_t* str, uint32_t defaultPort);

enum : uint32_t {
    ADDR_FORMAT_ADDRESS = 0,           // "10.1.2.3"
    ADDR_FORMAT_ADDRESS_AND_PORT = 1,  // "10.1.2.3:80"
};

// Prints the address in the given format; returns the characters written.
unsigned AddrToString(const ExeAddress* addr, wchar_t* str, unsigned chars, uint32_t format);

// Orders by the stored address words (as unsigned numbers in network byte
// order): -1 or 1; for equal addresses the difference of the stored port words.
int AddrCompare(const ExeAddress* a, const ExeAddress* b);

// True when both records name the same address (ports ignored).
bool AddrSameHost(const ExeAddress* a, const ExeAddress* b);

// The port in host byte order.
uint32_t AddrGetPort(const ExeAddress* addr);
void AddrSetPort(uint32_t port, ExeAddress* addr);

// ---------------------------------------------------------------------------
// Host-name lookups.

// Called on the "ExeLookup" thread once per lookup with the name as the caller
// gave it; addresses (count records, each with the lookup's port) are valid
// only during the call. count 0 means the lookup failed or was cancelled.
using AddrLookupProc = void (*)(void* param, const wchar_t* name, unsigned count,
                                const ExeAddress* addresses);

// Starts resolving name (at most 127 characters are used). A ":port" suffix
// with a nonzero number replaces defaultPort. Stores the lookup's id (odd,
// never 0) in *lookupId before the procedure can run.
void AddrLookup(uint32_t* lookupId, AddrLookupProc lookupProc, const wchar_t* name,
                uint32_t defaultPort, void* param);

// Ends the pending lookups of lookupProc (lookupId 0: all of them); each one's
// procedure is still called, with count 0.
void AddrLookupCancel(AddrLookupProc lookupProc, uint32_t lookupId);

// Stops the lookup thread, waiting up to ms; pending lookups are reported as
// failed. Called by ExeApiShutdown.
void AddrLookupShutdown(uint32_t ms);

// ---------------------------------------------------------------------------
// Sockets.

struct ExeSocket;

// Notification codes.
enum : uint32_t {
    SOCKET_NOTIFY_CONNECT_FAILED = 0,  // socket null; view SocketConnectView
    SOCKET_NOTIFY_CONNECTED = 1,       // view SocketConnectView
    SOCKET_NOTIFY_DISCONNECTED = 2,    // view null
    SOCKET_NOTIFY_DATA = 4,            // view SocketDataView
    SOCKET_NOTIFY_SENT = 5,            // view SocketDataView
};

// Returns nonzero to keep the connection. userWord belongs to the procedure.
using SocketNotifyProc = int (*)(ExeSocket* socket, uint32_t code, void* view, uint32_t* userWord);

struct SocketConnectView {
    uint32_t connectParam;   // the caller's
    uint32_t reserved;       // 0
    ExeAddress local;        // all zero
    ExeAddress peer;         // as Winsock reports it; zero when there is none
    uint32_t firstByte;      // first byte of the initial data, 0 without any
};

struct SocketDataView {
    uint32_t param;          // 0 for received data; the caller's for SENT
    uint32_t reserved;       // 0
    const uint8_t* data;
    uint32_t bytes;
    uint32_t consumed;       // DATA: set by the procedure (starts at 0)
};

// Starts connecting to address; the outcome arrives as CONNECTED or
// CONNECT_FAILED (after which the socket is gone and its id names nothing).
// initialData is sent once connected, before anything sent later. A buffer
// size of 0 keeps Winsock's default. Returns 0 or the Winsock error of the
// connect call (normally WSAEWOULDBLOCK); with any other error the failure is
// also reported to the procedure.
int SocketConnect(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc notifyProc,
                  uint32_t reserved1, uint32_t connectParam, const void* initialData,
                  uint32_t initialBytes, uint32_t reserved2, uint32_t reserved3,
                  uint32_t sendBufferBytes, uint32_t receiveBufferBytes);

// Fails the pending connect of socketId (0: of every socket of notifyProc);
// a socket already connected is left alone.
void SocketCancelConnect(SocketNotifyProc notifyProc, uint32_t socketId);

// Queues bytes for sending; 1, or 0 when the socket is disconnected.
int SocketSend(ExeSocket* socket, const void* data, uint32_t bytes);

// SocketSend, then a SENT notification with param on the socket thread. data
// must stay valid until that notification.
int SocketSendNotify(ExeSocket* socket, const void* data, uint32_t bytes, uint32_t param);

// Shuts the connection down; with post nonzero DISCONNECTED follows.
void SocketDisconnect(ExeSocket* socket, int post);

// Frees the socket; after its DISCONNECTED notification, or one that never
// connected. Unsent bytes and pending SENT notifications are dropped.
void SocketDelete(ExeSocket* socket);

// on = 1 keeps Nagle's algorithm, 0 switches it off.
void SocketSetNagle(ExeSocket* socket, int on);
