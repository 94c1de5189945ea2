// The game thread's end of the server connections: the handler of the
// event-35 records that the server connections (gcconn.h) post. It keeps one
// link per connected socket and hands each connect, close, release and data
// event to the connection procedure of the link's protocol (the game
// connection's, gcgamecmd.h, or the auth connection's), then runs the
// waiting transactions. Game thread only.
//
// Records come from the socket thread or, in playback, from a record file:
// a record that is short, names an unknown protocol or a link that is gone
// is ignored with a log line.
#pragma once

#include <cstdint>

struct ExeSocket;

// Codes of a connection procedure.
enum : uint32_t {
    GC_PROC_CONNECT_FAILED = 0,
    GC_PROC_CONNECTED = 1,  // data: the 60-byte GcConnectRecord
    GC_PROC_CLOSED = 2,
    GC_PROC_DESTROY = 3,    // free everything of this socket
    GC_PROC_DATA = 4,       // data: the received bytes
};

// A protocol's connection procedure. socket is null in playback and for
// code 0; object is the link's protocol object (null at first), which the
// procedure owns. false on code 1 or 4 disconnects the socket.
using GcConnProc = bool (*)(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                            void** object);

// Registers the handler for event 35 (priority 1) on the current context.
void GcSrvInit();
void GcSrvShutdown();

// Disconnects the socket of every link (the closes follow as events). The
// close of a link disconnected here is the client's own doing, not a lost
// connection: its procedure sees no GC_PROC_CLOSED, only the destroy.
void GcSrvDisconnectAll();

// Destroys every link: code 3 to its procedure, its connection reference
// given back.
void GcSrvDestroyAll();

// The number of links (for the tests and the shut-down check).
unsigned GcSrvGetLinkCount();
