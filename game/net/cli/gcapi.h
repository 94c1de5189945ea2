// The client connection API: the transactions that carry every request of
// the UI and the game modules to the servers, and the send queue of the game
// connection. What the client shell, the server connections and the game
// connection use of it.
#pragma once

#include <cstdint>

// Replaces the auth server (gcconn.h): a dotted IPv4 address with an optional
// port (default 6112). Before any connection exists.
void GcApiSetAuthServer(const wchar_t* text);
// Starts the network client with the file-server port in use; false when it
// cannot start.
bool GcApiInit(uint32_t port);
void GcApiShutdown();

struct MsgQueue;

// Runs the waiting transactions; the router calls it after every server
// event. Game thread.
void GcApiRunTransactions();

// Completes transaction transId with error (0 success). True when that
// transaction was waiting for this reply; false when it is unknown or no
// longer waits. Game thread.
bool GcApiCompleteTransaction(uint32_t transId, uint32_t error);

// The send queue the game connection is attached to (created on first use,
// 16 ms between flushes). Game thread.
MsgQueue* GcApiGetSendQueue();
