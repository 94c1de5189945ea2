// Internals of the message layer shared by its files and its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct ExeSocket;
struct MsgConn;

// RC4 state of one direction.
struct MsgCipher {
    uint32_t i;
    uint32_t j;
    uint8_t s[256];
};

// Keys cipher from at most 20 key bytes: XORed into a zeroed 20-byte block,
// mixed (CryptKeyDerive's mixing) and scheduled.
void IMsgCipherInit(MsgCipher* cipher, unsigned bytes, const void* key);
// out = in XOR the next n keystream bytes; out may equal in.
void IMsgCipherProcess(MsgCipher* cipher, unsigned bytes, const void* in, void* out);

// Seams for the tests.
struct MsgTestHooks {
    // Replaces the socket send of the connections (null: the exe layer's).
    int (*socketSend)(ExeSocket* socket, const void* data, uint32_t bytes);
    // Replaces the millisecond clock of the queues and counters (null: the
    // exe layer's).
    uint32_t (*nowMs)();
    // Replaces the socket's Nagle switch (null: the exe layer's).
    void (*socketSetNagle)(ExeSocket* socket, int on);
};
void MsgSetTestHooks(const MsgTestHooks* hooks);

// The 20-byte agreed value of a connection (the stream key is it XOR the
// key reply), for tests that play the server.
const uint8_t* IMsgConnGetAgreed(const MsgConn* mc);

// Clears the traffic counters.
void IMsgPerfReset();

// The property-context slot of the per-player connection table
// (net/msg/msgprop.h): msgConns[playerId], growth step 64.
struct MsgPropContext {
    TArray<MsgConn*> msgConns;
};
// The current context's table, or null.
MsgPropContext* IMsgPropGet();
