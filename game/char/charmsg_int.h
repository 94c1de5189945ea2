// Internals of the character protocol's client messages, for its tests and
// benchmarks.
#pragma once

#include <cstdint>

#include "net/msg/msgchannel.h"

struct MsgConn;

// Seams for the tests.
struct CharMsgTestHooks {
    // Replaces the game connection lookup (null: GcGameGetConnection).
    MsgConn* (*getConnection)();
    // Replaces the message layer's send (null: MsgConnSendData).
    void (*sendData)(MsgConn* mc, unsigned bytes, const void* data);
};
void CharMsgSetTestHooks(const CharMsgTestHooks* hooks);

// The 86 client message rows, as registered on protocol 0.
const MsgSendRow* ICharMsgGetSendRows(unsigned* count);

// Registers the send and receive rows on protocol 0 (a static initializer does so once; tests
// that removed the channel register them again).
void ICharMsgRegister();
