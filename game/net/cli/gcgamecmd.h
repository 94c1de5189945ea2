// The game connection: the game server's message connection (protocol 0),
// opened for the play request, and the few game-protocol messages that
// belong to the connection itself (goodbye, ping, latency, disconnect
// reason, transaction results, server texts). Game thread only.
//
// Codes it posts to the current event context as event 35 (tag 0):
//   31: the connection that was up closed; data u32 game error
//   46: a server text; data GcServerText
//   162: a new latency value arrived (see GcApiGetPing); no data
#pragma once

#include <cstdint>

#include "base/os/exesocket.h"

struct MsgConn;

// The game error: 0 none, 1 closed by the client, 5 connect failed, 7
// connection lost, or the reason the server gave.
enum : uint32_t {
    GC_GAME_ERROR_NONE = 0,
    GC_GAME_ERROR_CLOSED = 1,
    GC_GAME_ERROR_CONNECT_FAILED = 5,
    GC_GAME_ERROR_LOST = 7,
};

enum : uint32_t {
    GC_CODE_GAME_CLOSED = 31,
    GC_CODE_SERVER_TEXT = 46,
    GC_CODE_LATENCY = 162,
};

constexpr unsigned GC_SERVER_TEXT_CHARS = 512;
struct GcServerText {
    uint32_t a;
    uint32_t b;
    wchar_t text1[GC_SERVER_TEXT_CHARS];  // terminated, cut to fit
    wchar_t text2[GC_SERVER_TEXT_CHARS];
};
static_assert(sizeof(GcServerText) == 2056, "code 46 carries 2056 bytes");

// Register and unregister the game protocol's tables (at start-up, before
// any connection, and at shut-down).
void GcGameRegister();
void GcGameUnregister();

// Opens the game connection for the play transaction transId (fatal
// "!s_transId" while another one waits): clears the game error and connects;
// the key exchange completes the transaction.
void GcGameConnect(uint32_t transId, const ExeAddress* address, uint32_t helloBytes,
                   const void* hello);

// The game server's message connection while it exists, else null.
MsgConn* GcGameGetConnection();
uint32_t GcGameGetError();
// True while a play transaction waits for the connection.
bool GcGameIsConnecting();

// Ends the game connection: the goodbye message, then the socket closes 4
// seconds later (at once when there is no message connection).
void GcGameDisconnect();

// The newest latency value and the average of the leading non-zero ones
// (ms; 0 when none).
void GcApiGetPing(uint32_t* latest, uint32_t* average);
// Forgets the latency values (the play transaction does at its start).
void GcGameClearLatency();

// Seams for the tests.
struct GcGameTestHooks {
    // Frames drawn over the last second (null: the graphics layer's counter).
    uint32_t (*getFrames)();
};
void GcGameSetTestHooks(const GcGameTestHooks* hooks);
