// Message connections: one connected socket of the exe layer turned into an
// enciphered stream of table-described messages (net/msg/msgdesc.h), and the
// send queues and traffic counters that go with them.
//
// At creation the connection agrees a key with the server: it sends its
// Diffie-Hellman public value in the clear and waits for the server's key
// reply; from then on both directions are RC4-enciphered. Messages sent
// before the reply are dropped. Sent messages collect in a 1460-byte buffer
// that leaves when it is exactly full, on MsgConnFlush, or when the attached
// send queue flushes. Received bytes are deciphered and decoded resumably, at
// any split, and each complete message goes to its receive row's handler.
//
// Anything wrong in what the server sends (a bad handshake record, an unknown
// id, a length above its maximum, a refusing handler) makes MsgConnReceive
// return 0 with one log line naming the protocol, the id and the broken rule;
// the connection then stays broken and its owner destroys it. Mistakes of the
// caller (arguments that do not fit the description) are fatal assertions.
//
// A connection belongs to the thread that feeds it. The traffic counters may
// be used from any thread.
#pragma once

#include <cstdint>

struct ExeSocket;
struct MsgConn;
struct MsgQueue;

// Code 0: the key agreement is complete; any other code is a notice from the
// server. Return 0 to break the connection.
using MsgConnCallback = int (*)(void* param, uint32_t code);

enum : uint32_t {
    MSGCONN_MODE_HANDSHAKE = 1,
    MSGCONN_MODE_ENCRYPTED = 2,
};

// The top bit of MsgConnSend's count or MsgConnSendData's bytes: send this
// message without the continuation bit (bit 15 of its id word).
constexpr unsigned MSGCONN_SEND_RESET_CONTINUATION = 0x80000000u;

constexpr unsigned MSG_KEY_PARAMS_BYTES = 136;
constexpr unsigned MSGCONN_SEND_BUFFER_BYTES = 1460;

// The built-in key-agreement parameter block (136 bytes: version 1, g, the
// 512-bit prime, the server's public value) and its size.
const void* MsgGetKeyParams(unsigned* bytes);

// A connection on socket (may be null: nothing is sent) for the registered
// channel of protocolId, or null when there is none. params must be the
// 136-byte block of MsgGetKeyParams (anything else is a fatal assertion: the
// block is built in). privateValue gives up to 20 bytes of the private
// key-agreement value; with privateBytes 0 they are drawn from the random
// pool. Sends the public value at once. callback gets param of
// MsgConnReceive.
MsgConn* MsgConnCreate(ExeSocket* socket, uint32_t protocolId, MsgConnCallback callback,
                       unsigned paramBytes, const void* params, unsigned privateBytes,
                       const void* privateValue);

// Frees the connection, discarding buffered output; deletes the socket when
// deleteSocket is non-zero; unlinks it from its send queue. A non-zero
// playerId also clears that entry of the per-player connection table
// (net/msg/msgprop.h), which must hold mc.
void MsgConnDestroy(MsgConn* mc, int deleteSocket, unsigned playerId);

// Feeds one delivery of socket bytes. 1, or 0 when the connection is (now)
// broken: the owner closes it.
int MsgConnReceive(MsgConn* mc, const void* data, unsigned bytes, void* param);

// Encodes one message from argument words (word 0 the id; a pointer is one
// word) into the send buffer. count may carry MSGCONN_SEND_RESET_CONTINUATION.
void MsgConnSend(MsgConn* mc, const uintptr_t* msg, unsigned count);

// Encodes one message from its unpacked layout (a struct field reserves its
// largest repeat count of elements). bytes may carry
// MSGCONN_SEND_RESET_CONTINUATION.
void MsgConnSendData(MsgConn* mc, unsigned bytes, const void* data);

// Sends the buffered messages, if any. Only after the key agreement.
void MsgConnFlush(MsgConn* mc);

void MsgConnSetNagle(MsgConn* mc, int on);
void MsgConnSetQueue(MsgConn* mc, MsgQueue* queue);
uint32_t MsgConnGetMode(const MsgConn* mc);

// Send queues: connections with unsent messages wait in the queue's list
// until MsgQueueFlush sends them all.
MsgQueue* MsgQueueCreate(uint32_t intervalMs);
void MsgQueueDestroy(MsgQueue* queue);
void MsgQueueSetFlushInterval(MsgQueue* queue, uint32_t intervalMs);
// Seconds until the next flush is due (negative when overdue); +infinity
// while no connection waits.
float MsgQueueGetFlushDelay(const MsgQueue* queue);
void MsgQueueFlush(MsgQueue* queue);

// Traffic counters: 0 received, 1 sent.
enum : unsigned {
    MSG_PERF_RECEIVED = 0,
    MSG_PERF_SENT = 1,
};
void MsgPerfAdd(unsigned counter, unsigned bytes);
// Bytes per second over the last few seconds.
uint32_t MsgPerfGetRate(unsigned counter);
