/*
 * Runs the client's end of an encrypted message connection. Creation makes a key pair and sends
 * the public value; the server's key reply then keys the ciphers of both directions, and until it
 * arrives messages to be sent are dropped. Sends pack values by the channel's description into a
 * buffer, which is enciphered and sent when it fills or is flushed, directly or through a queue
 * that gathers connections with new messages. Deliveries are deciphered and parsed by the same
 * descriptions into one buffer for the handler, with the position kept in the connection because a
 * message may span deliveries.
 */
#include "net/msg/msgconn.h"

#include <atomic>
#include <cstring>
#include <limits>

#include "base/crypt/cptapi.h"
#include "base/os/osclock.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exesocket.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/bignum.h"
#include "net/gamelib/gmrandom.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdesc.h"
#include "net/msg/msgprop.h"

namespace {

#include "net/msg/msgkey.inc"
static_assert(sizeof(s_msgKeyParams) == MSG_KEY_PARAMS_BYTES);

// Size of the agreed value, and so of the key material that IMsgCipherInit takes.
constexpr unsigned AGREED_BYTES = 20;
constexpr unsigned PUBLIC_MAX_BYTES = 64;
// 2 header bytes and 20 bytes that are XORed with the agreed value.
constexpr unsigned KEY_REPLY_BYTES = 22;
// 2 header bytes and a 4-byte code; a longer notice is accepted and the rest of it ignored.
constexpr unsigned NOTICE_MIN_BYTES = 6;
// What one delivery or send costs beyond its payload, for the traffic graph.
constexpr unsigned PACKET_OVERHEAD_BYTES = 52;

// First byte of a handshake record. The second is the record's length, these two bytes included.
enum : uint8_t {
    RECORD_PUBLIC = 0,
    RECORD_KEY_REPLY = 1,
    RECORD_NOTICE = 2,
};

int DefaultSocketSend(ExeSocket* socket, const void* data, uint32_t bytes) {
    return SocketSend(socket, data, bytes);
}

// Every slot is set at all times, so callers use them without a null check; MsgSetTestHooks keeps
// this up by filling in the defaults.
MsgTestHooks s_hooks = {DefaultSocketSend, TimeGetMs, SocketSetNagle};

uint32_t NowMs() {
    return s_hooks.nowMs();
}

}  // namespace

// The connection owns one reference to its channel and its receive buffer. Both ciphers must see
// the bytes of their direction in order and without gaps, since each byte moves the cipher on.
struct MsgConn {
    ExeSocket* socket;
    uint32_t protocolId;
    CMsgChannel* channel;
    MsgConn* queuePrev;  // both null when not queued
    MsgConn* queueNext;
    // Stays set while the connection is unlinked, so that the next send can link it again.
    MsgQueue* msgQ;

    // Decoding position; all clear between messages.
    const MsgRecvRow* recvMsg;
    unsigned recvCmd;            // index of the field word being decoded
    unsigned recvStructCmd;      // index of the first element field
    unsigned recvStructCount;    // element repeats still to decode, this one included
    unsigned recvFieldOffset;    // bytes of the current value already stored
    unsigned recvFieldBytes;     // bytes of the current variable field or string
    unsigned recvFieldMaxBytes;  // its slot; non-zero once a string's length is read
    // Filled from the low byte up. It outlives a delivery, so a 2-byte value may arrive one byte
    // at a time.
    uint32_t rack;               // a small value (id word, count) read so far
    unsigned rackBytes;

    // Set at creation and cleared by the first failure; nothing sets it again, so a broken
    // connection stays broken.
    unsigned recvOk;
    // Start of the current value's slot in recvBuffer. It moves only once the value is complete.
    uint8_t* recvCursor;
    // Below the buffer's size between calls, because Append sends the buffer as soon as it is
    // full.
    unsigned sendBytes;
    // Non-zero puts 0x8000 into the next message's id word.
    uint32_t continuation;
    uint32_t mode;
    MsgConnCallback callback;
    // Holds the private value first; KeyAgree then replaces it with the value shared with the
    // server.
    uint8_t agreed[AGREED_BYTES];
    MsgCipher recvCipher;
    MsgCipher sendCipher;
    uint8_t sendBuffer[MSGCONN_SEND_BUFFER_BYTES];
    TArray<uint8_t> clear;  // the deciphered delivery
    unsigned recvBufferBytes;
    uint8_t* recvBuffer;
};

// A doubly linked list of the connections that have sent since the last flush, the most recent
// sender at the end.
struct MsgQueue {
    MsgConn* first;
    MsgConn* last;
    uint32_t lastFlush;
    uint32_t interval;
};

void MsgSetTestHooks(const MsgTestHooks* hooks) {
    // A null table and a null slot both bring back the real function.
    s_hooks.socketSend = hooks && hooks->socketSend ? hooks->socketSend : DefaultSocketSend;
    s_hooks.nowMs = hooks && hooks->nowMs ? hooks->nowMs : TimeGetMs;
    s_hooks.socketSetNagle =
        hooks && hooks->socketSetNagle ? hooks->socketSetNagle : SocketSetNagle;
}

// ---------------------------------------------------------------------------
// Cipher.

void IMsgCipherInit(MsgCipher* cipher, unsigned bytes, const void* key) {
    ASSERT(cipher);
    ASSERT(key || !bytes);
    ASSERT_TEXT(bytes <= AGREED_BYTES, "init");
    // A shorter key is padded with zeros: 5 key bytes leave 15 zero bytes.
    uint8_t block[AGREED_BYTES] = {};
    const uint8_t* in = static_cast<const uint8_t*>(key);
    for (unsigned k = 0; k < bytes; ++k)
        block[k] ^= in[k];
    TArray<uint8_t> mixed;
    CryptKeyDerive(CRYPT_RC4, 0, AGREED_BYTES, block, &mixed);
    ASSERT(mixed.Count() == AGREED_BYTES);
    const uint8_t* k = mixed.Ptr();

    // The RC4 key schedule: start from the identity permutation, then swap each entry with one
    // chosen by the running sum and the mixed key, which repeats every 20 bytes.
    for (unsigned n = 0; n < 256; ++n)
        cipher->s[n] = (uint8_t)n;
    unsigned j = 0;
    for (unsigned n = 0; n < 256; ++n) {
        j = (j + cipher->s[n] + k[n % AGREED_BYTES]) & 255;
        const uint8_t t = cipher->s[n];
        cipher->s[n] = cipher->s[j];
        cipher->s[j] = t;
    }
    // The keystream starts at its beginning after every keying.
    cipher->i = 0;
    cipher->j = 0;
}

void IMsgCipherProcess(MsgCipher* cipher, unsigned bytes, const void* in, void* out) {
    const uint8_t* src = static_cast<const uint8_t*>(in);
    uint8_t* dst = static_cast<uint8_t*>(out);
    // Enciphers and deciphers alike, since both XOR the same keystream. The positions are saved at
    // the end, so 3 bytes and then 5 give the same output as 8 at once.
    uint8_t* s = cipher->s;
    unsigned i = cipher->i;
    unsigned j = cipher->j;
    for (unsigned n = 0; n < bytes; ++n) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        const uint8_t t = s[i];
        s[i] = s[j];
        s[j] = t;
        // src[n] is read before dst[n] is written, which is what lets both be the same buffer.
        dst[n] = src[n] ^ s[(s[i] + s[j]) & 255];
    }
    cipher->i = i;
    cipher->j = j;
}

// ---------------------------------------------------------------------------
// Traffic counters.

namespace {

// time is the start of a 512 ms bucket. total is a running sum carried on from slot to slot, not
// the bytes of that bucket alone.
struct PerfSlot {
    std::atomic<uint32_t> time;
    std::atomic<uint32_t> total;
};

// A ring of 8 slots; current is the newest, and the one after it the oldest.
struct PerfTable {
    std::atomic<unsigned> current;
    PerfSlot slots[8];
};

PerfTable s_tables[2];

// Guards the move to another slot, the rate and the reset. Adding to the current slot goes without
// it.
struct PerfLock {
    PerfLock() { CritSectInit(&section); }
    CCritSect section;
} s_perfLock;

// Rounds a time down to its bucket: 1300 becomes 1024.
constexpr uint32_t PERF_BUCKET_MASK = ~(uint32_t)511;
// The span of the 8 buckets, 8 * 512 ms.
constexpr uint32_t PERF_WINDOW_MS = 4096;

}  // namespace

void IMsgPerfReset() {
    CCritSectLock lock(&s_perfLock.section);
    for (PerfTable& table : s_tables) {
        table.current = 0;
        for (PerfSlot& slot : table.slots) {
            slot.time = 0;
            slot.total = 0;
        }
    }
}

void MsgPerfAdd(unsigned counter, unsigned bytes) {
    ASSERT(counter < sizeof(s_tables) / sizeof(s_tables[0]));
    PerfTable& table = s_tables[counter];
    const uint32_t bucket = NowMs() & PERF_BUCKET_MASK;
    PerfSlot* slot = &table.slots[table.current.load()];
    if (slot->time.load() != bucket) {
        CCritSectLock lock(&s_perfLock.section);
        // Looked at again under the lock, because another thread may have opened the bucket since
        // the first check.
        const unsigned current = table.current.load();
        slot = &table.slots[current];
        if (slot->time.load() != bucket) {
            const unsigned next = (current + 1) % 8;
            PerfSlot* nextSlot = &table.slots[next];
            if (nextSlot->time.load() != bucket) {
                // The new slot starts from the old running total, so the difference of two slots
                // is the traffic between them.
                nextSlot->total.store(slot->total.load());
                nextSlot->time.store(bucket);
            }
            // Moved only after total and time are stored, so a thread that adds without the lock
            // finds the slot already filled in.
            table.current.store(next);
            slot = nextSlot;
        }
    }
    slot->total.fetch_add(bytes);
}

uint32_t MsgPerfGetRate(unsigned counter) {
    ASSERT_TEXT(counter < sizeof(s_tables) / sizeof(s_tables[0]), "counter < arrsize(s_tables)");
    const PerfTable& table = s_tables[counter];
    // Rounded like the slot times, so the two can be compared directly.
    const uint32_t now = NowMs() & PERF_BUCKET_MASK;
    CCritSectLock lock(&s_perfLock.section);
    const unsigned current = table.current.load();
    // Goes from the oldest slot to the newest and works from the first one inside the window. With
    // 1000 bytes at time 1024, 5000 in the current slot and now at 3072, the rate is 4000 * 1000 /
    // 2048 = 1953 bytes a second.
    for (unsigned k = 1; k <= 8; ++k) {
        const PerfSlot& slot = table.slots[(current + k) % 8];
        const uint32_t time = slot.time.load();
        if (now - time > PERF_WINDOW_MS)
            continue;
        // No time has passed since that slot began, and the division below would be by zero.
        if (time == now)
            return 0;
        // 64 bits, because the byte difference times 1000 can exceed 32.
        return (uint32_t)((uint64_t)(table.slots[current].total.load() - slot.total.load()) * 1000 /
                          (now - time));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Send queues.

namespace {

void QueueUnlink(MsgConn* mc) {
    MsgQueue* queue = mc->msgQ;
    // Without a previous connection, it is either the head or not linked at all. This makes a
    // repeated unlink harmless.
    if (!queue || (!mc->queuePrev && queue->first != mc))
        return;
    (mc->queuePrev ? mc->queuePrev->queueNext : queue->first) = mc->queueNext;
    (mc->queueNext ? mc->queueNext->queuePrev : queue->last) = mc->queuePrev;
    mc->queuePrev = nullptr;
    mc->queueNext = nullptr;
}

void QueueLinkTail(MsgConn* mc) {
    MsgQueue* queue = mc->msgQ;
    // Unlinked first, so a connection that sends twice is listed once and moves to the end.
    QueueUnlink(mc);
    mc->queuePrev = queue->last;
    mc->queueNext = nullptr;
    (queue->last ? queue->last->queueNext : queue->first) = mc;
    queue->last = mc;
}

}  // namespace

MsgQueue* MsgQueueCreate(uint32_t intervalMs) {
    MsgQueue* queue = new MsgQueue{};
    queue->interval = intervalMs;
    // Makes the new queue due at once: interval plus lastFlush lies 1 ms before now.
    queue->lastFlush = NowMs() - intervalMs - 1;
    return queue;
}

void MsgQueueDestroy(MsgQueue* queue) {
    if (!queue)
        return;
    // Unlinks without flushing; bytes not yet sent stay in the connections' buffers.
    while (MsgConn* mc = queue->first) {
        QueueUnlink(mc);
        mc->msgQ = nullptr;
    }
    delete queue;
}

void MsgQueueSetFlushInterval(MsgQueue* queue, uint32_t intervalMs) {
    ASSERT(queue);
    queue->interval = intervalMs;
}

float MsgQueueGetFlushDelay(const MsgQueue* queue) {
    ASSERT(queue);
    // Nothing waits, so there is no next flush to wait for.
    if (!queue->first)
        return std::numeric_limits<float>::infinity();
    // The signed cast makes an overdue flush negative and copes with the clock wrapping. With
    // interval 100, last flush at 1000 and now at 1130 the result is -0.03 seconds.
    return (float)(int32_t)(queue->interval + queue->lastFlush - NowMs()) / 1000.0f;
}

// ---------------------------------------------------------------------------
// Sending.

namespace {

void SendBuffer(MsgConn* mc) {
    // Holds because SendBegin drops messages before the key reply, so until then the buffer stays
    // empty.
    ASSERT(mc->mode == MSGCONN_MODE_ENCRYPTED);
    uint8_t out[MSGCONN_SEND_BUFFER_BYTES];
    const unsigned n = mc->sendBytes;
    // Moves the send cipher on by n bytes, so each buffer has to pass here exactly once and in
    // order.
    IMsgCipherProcess(&mc->sendCipher, n, mc->sendBuffer, out);
    // Without a socket the bytes are dropped, but the cipher and the counter still advance.
    if (mc->socket)
        s_hooks.socketSend(mc->socket, out, n);
    mc->sendBytes = 0;
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_SENT, n + PACKET_OVERHEAD_BYTES);
}

void Append(MsgConn* mc, unsigned bytes, const void* data) {
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // A message may be split over several sends: with 3 bytes of room, a 10-byte block fills the
    // buffer, which is sent, and the remaining 7 go on from its start.
    while (bytes) {
        unsigned room = MSGCONN_SEND_BUFFER_BYTES - mc->sendBytes;
        const unsigned n = bytes < room ? bytes : room;
        memcpy(mc->sendBuffer + mc->sendBytes, src, n);
        mc->sendBytes += n;
        src += n;
        bytes -= n;
        if (mc->sendBytes == MSGCONN_SEND_BUFFER_BYTES)
            SendBuffer(mc);
    }
}

void AppendValue(MsgConn* mc, uint32_t value, unsigned bytes) {
    // The low byte goes first and bytes says how many follow: 0x0102 in 2 bytes is 02 01. At most
    // 4 can be asked for.
    const uint8_t le[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                           (uint8_t)(value >> 24)};
    Append(mc, bytes, le);
}

uint32_t LoadU32(const uint8_t* p) {
    // Put together byte by byte, so p needs no alignment.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

[[noreturn]] void DefErr(unsigned id) {
    char text[32];
    // Reports that the values given to a send don't fit the message's description, which is fatal.
    StrPrintfA(text, sizeof(text), "MsgDefErr: %u", id & 0x7FFF);
    ErrReportAssertion(text, __FILE__, __LINE__);
}

// Common start of both sends: the row, or null when the message is dropped.
const MsgSendRow* SendBegin(MsgConn* mc, unsigned id) {
    // There is no key yet, so the message is dropped without an error.
    if (mc->mode != MSGCONN_MODE_ENCRYPTED)
        return nullptr;
    const MsgSendRow* row = MsgChannelGetSendMsg(mc->channel, id);
    // Id 5 goes out as 0x8005 while continuation is set. It is set again right after, so a reset
    // affects a single message.
    uint32_t idWord = id & 0xFFFF;
    if (mc->continuation)
        idWord |= 0x8000;
    mc->continuation = 1;
    // The id is in the buffer before any field is checked, so a mismatch found later can't be
    // undone and has to be fatal.
    AppendValue(mc, idWord, 2);
    return row;
}

void SendEnd(MsgConn* mc) {
    // Without a queue the bytes wait for a full buffer or MsgConnFlush.
    if (mc->msgQ)
        QueueLinkTail(mc);
}

}  // namespace

void MsgConnSend(MsgConn* mc, const uintptr_t* msg, unsigned count) {
    ASSERT(mc);
    ASSERT(msg);
    // The flag travels in the count argument and has to be removed before the value serves as a
    // count.
    if (count & MSGCONN_SEND_RESET_CONTINUATION) {
        mc->continuation = 0;
        count &= ~MSGCONN_SEND_RESET_CONTINUATION;
    }
    ASSERT_TEXT(count >= 1, "count");
    const unsigned id = (unsigned)msg[0];
    const MsgSendRow* row = SendBegin(mc, id);
    if (!row)
        return;

    // After the id comes one word per value; a block or string is given as a pointer, and repeated
    // elements simply follow one another.
    const uintptr_t* p = msg + 1;
    const uintptr_t* end = msg + count;
    unsigned structStart = 0;
    unsigned structLeft = 0;
    unsigned varBytes = 0;
    unsigned i = 1;
    while (i < row->count) {
        // Each case below takes at least one word, so this check covers all but the two- and
        // three-word fields, which check the rest themselves.
        if (p >= end)
            DefErr(id);
        const uint32_t cmd = row->cmds[i];
        const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD_ALT:
        case MSG_FIELD_DWORD:
            AppendValue(mc, (uint32_t)*p++, 4);
            break;
        case MSG_FIELD_DWORD2:
        case MSG_FIELD_DWORD3: {
            const unsigned words = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD2 ? 2 : 3;
            if (end - p < (ptrdiff_t)words)
                DefErr(id);
            for (unsigned w = 0; w < words; ++w)
                AppendValue(mc, (uint32_t)*p++, 4);
            break;
        }
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_ALT:
            // Only the low fieldCount bytes go out; higher ones are dropped without a check.
            AppendValue(mc, (uint32_t)*p++, fieldCount);
            break;
        case MSG_FIELD_BLOB:
        case MSG_FIELD_BLOB_ALT: {
            const void* data = (const void*)*p++;
            ASSERT_TEXT(data, "msg");
            Append(mc, fieldCount, data);
            break;
        }
        case MSG_FIELD_VAR_COUNT: {
            const uintptr_t elements = *p++;
            ASSERT_TEXT(elements <= fieldCount, "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, (uint32_t)elements, 2);
            // Kept for the blob field that follows: 3 elements with index 2 make 12 bytes.
            varBytes = (unsigned)elements << MSG_FIELD_INDEX_GET(cmd);
            break;
        }
        case MSG_FIELD_VAR_BLOB:
        case MSG_FIELD_VAR_BLOB_ALT: {
            const void* data = (const void*)*p++;
            // Null is accepted for an empty blob, where nothing is read.
            ASSERT_TEXT(data || !varBytes, "msg");
            Append(mc, varBytes, data);
            varBytes = 0;
            break;
        }
        case MSG_FIELD_STRING: {
            const wchar_t* str = (const wchar_t*)*p++;
            ASSERT_TEXT(str, "msg");
            const size_t strLen = wcslen(str);
            // Strictly less, because the receiver's slot also holds the terminator: a slot of 32
            // takes 31 characters.
            ASSERT_TEXT(strLen < MSG_FIELD_COUNT_GET(cmd), "strLen < MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, (uint32_t)strLen, 2);
            // Two bytes per character and no terminator; the receiver adds it.
            Append(mc, (unsigned)strLen * 2, str);
            break;
        }
        case MSG_FIELD_STRUCT: {
            const uintptr_t structCount = *p++;
            ASSERT_TEXT(structCount <= MSG_FIELD_COUNT_GET(cmd), "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, (uint32_t)structCount, 1);
            // A repeated group runs to the end of the description, so with no elements nothing is
            // left to send.
            if (!structCount) {
                i = row->count;
                continue;
            }
            structStart = i + 1;
            structLeft = (unsigned)structCount;
            break;
        }
        default:
            ErrReportAssertion("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        // At the end of the description, goes back to the group's first field while elements
        // remain. A count of 3 goes 3, 2, 1 and so sends the fields three times.
        if (++i == row->count && structLeft > 1) {
            --structLeft;
            i = structStart;
        }
    }
    // Words left over mean that the caller passed more than the description takes.
    if (p != end)
        DefErr(id);
    SendEnd(mc);
}

void MsgConnSendData(MsgConn* mc, unsigned bytes, const void* data) {
    ASSERT(mc);
    ASSERT(data);
    if (bytes & MSGCONN_SEND_RESET_CONTINUATION) {
        mc->continuation = 0;
        bytes &= ~MSGCONN_SEND_RESET_CONTINUATION;
    }
    ASSERT_TEXT(bytes >= sizeof(uint32_t), "bytes >= sizeof(dword)");
    // Takes the layout that received messages are unpacked to: a 4-byte id, small integers widened
    // to 4 bytes, and variable fields in slots of their largest size.
    const uint8_t* block = static_cast<const uint8_t*>(data);
    const unsigned id = LoadU32(block);
    const MsgSendRow* row = SendBegin(mc, id);
    if (!row)
        return;

    unsigned pos = sizeof(uint32_t);
    unsigned structStart = 0;
    unsigned structLeft = 0;
    unsigned structCount = 0;
    unsigned structMax = 0;
    unsigned elementStart = 0;
    unsigned varBytes = 0;
    unsigned maxVarBytes = 0;
    // The block must hold `need` more bytes at pos.
    auto require = [&](unsigned need) {
        // pos never passes bytes, so the subtraction can't wrap.
        if (need > bytes - pos)
            DefErr(id);
    };
    unsigned i = 1;
    while (i < row->count) {
        const uint32_t cmd = row->cmds[i];
        const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD_ALT:
        case MSG_FIELD_DWORD:
            require(4);
            Append(mc, 4, block + pos);
            pos += 4;
            break;
        case MSG_FIELD_DWORD2:
        case MSG_FIELD_DWORD3: {
            const unsigned n = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD2 ? 8 : 12;
            require(n);
            Append(mc, n, block + pos);
            pos += n;
            break;
        }
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_ALT:
            require(4);
            // The value takes 4 bytes in the block, but only its low fieldCount bytes are sent.
            Append(mc, fieldCount, block + pos);
            pos += 4;
            break;
        case MSG_FIELD_BLOB:
        case MSG_FIELD_BLOB_ALT:
            require(fieldCount);
            Append(mc, fieldCount, block + pos);
            pos += fieldCount;
            break;
        case MSG_FIELD_VAR_COUNT: {
            require(4);
            varBytes = LoadU32(block + pos);
            maxVarBytes = fieldCount;
            ASSERT(varBytes <= maxVarBytes);
            AppendValue(mc, varBytes, 2);
            // Both sizes are needed: with 3 of at most 4 elements and index 2, the blob sends 12
            // bytes while pos moves 16.
            varBytes <<= MSG_FIELD_INDEX_GET(cmd);
            maxVarBytes <<= MSG_FIELD_INDEX_GET(cmd);
            pos += 4;
            break;
        }
        case MSG_FIELD_VAR_BLOB:
        case MSG_FIELD_VAR_BLOB_ALT:
            require(maxVarBytes);
            Append(mc, varBytes, block + pos);
            pos += maxVarBytes;
            break;
        case MSG_FIELD_STRING: {
            require(fieldCount * 2);
            unsigned strLen = 0;
            // Stops at the first zero character or at the end of the slot; the assertion then
            // rejects a string without a terminator.
            while (strLen < fieldCount &&
                   (block[pos + 2 * strLen] | block[pos + 2 * strLen + 1]))
                ++strLen;
            ASSERT_TEXT(strLen < MSG_FIELD_COUNT_GET(cmd), "strLen < MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, strLen, 2);
            Append(mc, strLen * 2, block + pos);
            pos += fieldCount * 2;
            break;
        }
        case MSG_FIELD_STRUCT: {
            require(4);
            structCount = LoadU32(block + pos);
            ASSERT_TEXT(structCount <= MSG_FIELD_COUNT_GET(cmd), "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, structCount, 1);
            pos += 4;
            if (!structCount) {
                // The unused element slots may still follow in the block; skipping to its end lets
                // the final size check pass.
                pos = bytes;
                i = row->count;
                continue;
            }
            structMax = fieldCount;
            structStart = i + 1;
            structLeft = structCount;
            elementStart = pos;
            break;
        }
        default:
            ErrReportAssertion("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
        }
        if (++i == row->count && structLeft > 1) {
            --structLeft;
            i = structStart;
        }
    }
    // The block has room for the largest number of elements, not just those sent. With 2 of 5
    // elements of 12 bytes each, 24 / 2 = 12 bytes per element, so the block must end 60 bytes
    // after the first.
    if (structLeft)
        pos = elementStart + structMax * ((pos - elementStart) / structCount);
    if (pos != bytes)
        DefErr(id);
    SendEnd(mc);
}

void MsgConnFlush(MsgConn* mc) {
    ASSERT(mc);
    // Leaves the connection in its queue, whose flush then finds nothing to send for it.
    if (mc->sendBytes)
        SendBuffer(mc);
}

void MsgQueueFlush(MsgQueue* msgQ) {
    ASSERT(msgQ);
    msgQ->lastFlush = NowMs();
    // Takes the head until the list is empty. sendBytes can be 0 here if the last message filled
    // the buffer exactly or the connection was flushed by itself.
    while (MsgConn* mc = msgQ->first) {
        if (mc->sendBytes)
            SendBuffer(mc);
        QueueUnlink(mc);
    }
}

// ---------------------------------------------------------------------------
// Receiving.

namespace {

int Broken(MsgConn* mc, unsigned id, const char* rule) {
    LogMsgA(LOG_WARNING, "MsgConn: protocol %u, message %u: %s", mc->protocolId, id, rule);
    // Stops all later deliveries as well. The 0 is for the caller to pass on.
    mc->recvOk = 0;
    return 0;
}

int HandshakeBroken(MsgConn* mc, const char* rule) {
    LogMsgA(LOG_WARNING, "MsgConn: protocol %u, handshake: %s", mc->protocolId, rule);
    mc->recvOk = 0;
    return 0;
}

// Gathers a little-endian value of `bytes` bytes into the rack; true once
// complete.
bool Gather(MsgConn* mc, unsigned bytes, const uint8_t*& p, const uint8_t* end) {
    // Stops where the delivery ends and goes on from there in the next one: 34 now and 12 later
    // make 0x1234.
    while (mc->rackBytes < bytes && p < end)
        mc->rack |= (uint32_t)*p++ << (8 * mc->rackBytes++);
    return mc->rackBytes == bytes;
}

uint32_t TakeRack(MsgConn* mc) {
    const uint32_t value = mc->rack;
    // Must be empty before the next value, which starts again at the low byte.
    mc->rack = 0;
    mc->rackBytes = 0;
    return value;
}

// Copies the rest of a `bytes`-byte value to the cursor; true once complete.
bool Copy(MsgConn* mc, unsigned bytes, const uint8_t*& p, const uint8_t* end) {
    // recvFieldOffset carries the progress over to the next delivery. An empty value is complete
    // at once.
    const unsigned want = bytes - mc->recvFieldOffset;
    const unsigned have = (unsigned)(end - p);
    const unsigned n = want < have ? want : have;
    memcpy(mc->recvCursor + mc->recvFieldOffset, p, n);
    p += n;
    mc->recvFieldOffset += n;
    if (mc->recvFieldOffset < bytes)
        return false;
    // The cursor is left to the caller, because a slot can be larger than the value in it.
    mc->recvFieldOffset = 0;
    return true;
}

void StoreU32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

int Parse(MsgConn* mc, const uint8_t* p, const uint8_t* end, void* param) {
    // One round per message. A return of 1 means that the delivery is used up; since all progress
    // is in the connection, the next call resumes at the same field.
    for (;;) {
        if (!mc->recvMsg) {
            if (p == end || !Gather(mc, 2, p, end))
                return 1;
            const unsigned id = TakeRack(mc);
            const MsgRecvRow* row = MsgChannelGetRecvMsg(mc->channel, id);
            if (!row)
                return Broken(mc, id, "no receive row for the id");
            // The previous message must have ended with a clear position, or its leftovers would
            // shift this one.
            ASSERT(!mc->recvFieldOffset);
            ASSERT(!mc->recvFieldBytes);
            ASSERT(!mc->recvFieldMaxBytes);
            ASSERT(!mc->recvStructCount);
            // The id takes 4 bytes in the unpacked layout, though only 2 arrive.
            StoreU32(mc->recvBuffer, id);
            mc->recvCursor = mc->recvBuffer + sizeof(uint32_t);
            mc->recvMsg = row;
            // Word 0 is the id. A description with nothing else goes straight to its handler.
            mc->recvCmd = 1;
        }
        const MsgRecvRow* row = mc->recvMsg;
        const unsigned id = row->cmds[0];
        while (mc->recvCmd < row->count) {
            const uint32_t cmd = row->cmds[mc->recvCmd];
            const unsigned fieldCount = MSG_FIELD_COUNT_GET(cmd);
            switch (MSG_FIELD_TYPE_GET(cmd)) {
            case MSG_FIELD_DWORD_ALT:
            case MSG_FIELD_DWORD:
                if (!Copy(mc, 4, p, end))
                    return 1;
                mc->recvCursor += 4;
                break;
            case MSG_FIELD_DWORD2:
                if (!Copy(mc, 8, p, end))
                    return 1;
                mc->recvCursor += 8;
                break;
            case MSG_FIELD_DWORD3:
                if (!Copy(mc, 12, p, end))
                    return 1;
                mc->recvCursor += 12;
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
                if (!Copy(mc, fieldCount, p, end))
                    return 1;
                // Widens the value to 4 bytes: 34 12 becomes 34 12 00 00. The buffer is reused, so
                // old bytes would otherwise show through.
                memset(mc->recvCursor + fieldCount, 0, 4 - fieldCount);
                mc->recvCursor += 4;
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_ALT:
                if (!Copy(mc, fieldCount, p, end))
                    return 1;
                mc->recvCursor += fieldCount;
                break;
            case MSG_FIELD_VAR_COUNT: {
                if (!Gather(mc, 2, p, end))
                    return 1;
                const unsigned elements = TakeRack(mc);
                // Checked before use, because the slot, and the buffer with it, is sized for the
                // maximum only.
                if (elements > fieldCount)
                    return Broken(mc, id, "variable count above its maximum");
                StoreU32(mc->recvCursor, elements);
                mc->recvCursor += 4;
                // The blob after this needs both: the bytes to expect and the size of the slot to
                // step over.
                mc->recvFieldBytes = elements << MSG_FIELD_INDEX_GET(cmd);
                mc->recvFieldMaxBytes = fieldCount << MSG_FIELD_INDEX_GET(cmd);
                break;
            }
            case MSG_FIELD_VAR_BLOB:
            case MSG_FIELD_VAR_BLOB_ALT:
                if (!Copy(mc, mc->recvFieldBytes, p, end))
                    return 1;
                // Steps over the whole slot, so later fields keep fixed offsets. Only the count
                // tells the handler how much of the slot belongs to this message.
                mc->recvCursor += mc->recvFieldMaxBytes;
                mc->recvFieldBytes = 0;
                mc->recvFieldMaxBytes = 0;
                break;
            case MSG_FIELD_STRING:
                // A non-zero slot size means that the length was read in an earlier delivery and
                // the text is still coming.
                if (!mc->recvFieldMaxBytes) {
                    if (!Gather(mc, 2, p, end))
                        return 1;
                    const unsigned chars = TakeRack(mc);
                    // One place is kept for the terminator, so a slot of 32 takes at most 31
                    // characters.
                    if (chars >= fieldCount)
                        return Broken(mc, id, "string longer than its slot");
                    mc->recvFieldBytes = chars * 2;
                    mc->recvFieldMaxBytes = fieldCount * 2;
                }
                if (!Copy(mc, mc->recvFieldBytes, p, end))
                    return 1;
                ASSERT_TEXT(mc->recvFieldBytes + sizeof(wchar_t) <= mc->recvFieldMaxBytes,
                            "mc->recvFieldOffset + sizeof(wchar) <= mc->recvFieldMaxBytes");
                // The terminator isn't sent: after 5 characters, bytes 10 and 11 are cleared.
                mc->recvCursor[mc->recvFieldBytes] = 0;
                mc->recvCursor[mc->recvFieldBytes + 1] = 0;
                mc->recvCursor += mc->recvFieldMaxBytes;
                mc->recvFieldBytes = 0;
                mc->recvFieldMaxBytes = 0;
                break;
            case MSG_FIELD_STRUCT: {
                if (!Gather(mc, 1, p, end))
                    return 1;
                const unsigned structCount = TakeRack(mc);
                if (structCount > fieldCount)
                    return Broken(mc, id, "repeat count above its maximum");
                StoreU32(mc->recvCursor, structCount);
                mc->recvCursor += 4;
                // Without elements the rest of the description is skipped, as on the sending side.
                if (!structCount) {
                    mc->recvCmd = row->count;
                    continue;
                }
                mc->recvStructCmd = mc->recvCmd + 1;
                mc->recvStructCount = structCount;
                break;
            }
            default:
                ErrReportAssertion("No valid case for switch variable 'MsgField'", __FILE__,
                                   __LINE__);
            }
            // Counts the finished element and starts over at the group's first field while any are
            // left: a count of 3 goes 2, 1, 0.
            if (++mc->recvCmd == row->count && mc->recvStructCount) {
                if (--mc->recvStructCount)
                    mc->recvCmd = mc->recvStructCmd;
            }
        }
        mc->recvStructCount = 0;
        // mc is used again after the handler returns, so a handler must not destroy the
        // connection.
        if (!row->dispatch(mc->recvBuffer, param))
            return Broken(mc, id, "refused by its handler");
        // Ends this message; the next one may follow in the same delivery.
        mc->recvMsg = nullptr;
    }
}

}  // namespace

int MsgConnReceive(MsgConn* mc, const void* data, unsigned bytes, void* param) {
    ASSERT(mc);
    ASSERT(data || !bytes);
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_RECEIVED, bytes + PACKET_OVERHEAD_BYTES);
    // A delivery after a failure is counted but not read.
    if (!mc->recvOk)
        return 0;

    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + bytes;
    while (mc->mode != MSGCONN_MODE_ENCRYPTED) {
        // A handshake record must arrive whole in one delivery; nothing of it is kept for the
        // next.
        if (end - p < 2)
            return HandshakeBroken(mc, "record shorter than its header");
        const uint8_t type = p[0];
        // Counts the two header bytes as well, so it is compared with everything left from p.
        const unsigned length = p[1];
        if (length > (unsigned)(end - p))
            return HandshakeBroken(mc, "record longer than the delivery");
        switch (type) {
        case RECORD_PUBLIC:
            return HandshakeBroken(mc, "public-value record from the server");
        case RECORD_KEY_REPLY: {
            if (length != KEY_REPLY_BYTES)
                return HandshakeBroken(mc, "key reply not 22 bytes");
            uint8_t key[AGREED_BYTES];
            for (unsigned k = 0; k < AGREED_BYTES; ++k)
                key[k] = mc->agreed[k] ^ p[2 + k];
            // Mode and both ciphers are set before the callback, so the owner can already send
            // from inside it.
            mc->mode = MSGCONN_MODE_ENCRYPTED;
            IMsgCipherInit(&mc->recvCipher, AGREED_BYTES, key);
            // Copied before either direction has used any keystream; from here on each advances by
            // itself.
            mc->sendCipher = mc->recvCipher;
            if (!mc->callback(param, 0))
                return HandshakeBroken(mc, "key agreement refused by the owner");
            break;
        }
        case RECORD_NOTICE: {
            if (length < NOTICE_MIN_BYTES)
                return HandshakeBroken(mc, "notice shorter than 6 bytes");
            const uint32_t code = LoadU32(p + 2);
            // The owner gets the notice's code; its answer doesn't matter, since the connection
            // ends here in any case.
            mc->callback(param, code);
            LogMsgA(LOG_WARNING, "MsgConn: protocol %u, handshake: notice %u from the server",
                    mc->protocolId, code);
            mc->recvOk = 0;
            return 0;
        }
        default:
            return HandshakeBroken(mc, "unknown record type");
        }
        // Only a key reply gets this far. Bytes behind it are already enciphered messages: the
        // mode has changed, so the loop ends and they are handled below.
        p += length;
        if (p == end)
            return 1;
    }

    const unsigned n = (unsigned)(end - p);
    if (!n)
        return 1;
    mc->clear.SetCount(n, n);
    // Deciphers into a buffer of its own, because the caller's data is const. The whole delivery
    // goes through, which keeps the cipher in step with the server.
    IMsgCipherProcess(&mc->recvCipher, n, p, mc->clear.Ptr());
    const uint8_t* clear = mc->clear.Ptr();
    if (!Parse(mc, clear, clear + n, param)) {
        mc->recvOk = 0;
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Life.

const void* MsgGetKeyParams(unsigned* bytes) {
    ASSERT(bytes);
    *bytes = sizeof(s_msgKeyParams);
    return s_msgKeyParams;
}

namespace {

// The agreed value from `agreed` as the private value; returns the public
// value's bytes in *publicValue.
void KeyAgree(MsgConn* mc, const uint8_t* params, TArray<uint8_t>* publicValue) {
    // Layout of the parameters: a word that must be 1, the generator at 4, the 64-byte modulus at
    // 8 and the server's 64-byte public value at 72.
    CBigNum p(64, params + 8);
    CBigNum serverPublic(64, params + 72);
    CBigNum g(LoadU32(params + 4));
    CBigNum seed(AGREED_BYTES, mc->agreed);
    CBigNum x;
    // The 20 bytes in agreed only seed the 512-bit exponent.
    x.Random(512, &seed);
    CBigNum shared;
    // Diffie-Hellman: both ends reach the same value. With p = 23, g = 5, x = 6 and a server value
    // of 19, the public value is 8 and the shared one 19^6 mod 23 = 2.
    shared.PowMod(serverPublic, x, p);
    CBigNum pub;
    pub.PowMod(g, x, p);

    unsigned sharedBytes = 0;
    const void* sharedData = shared.GetData(&sharedBytes);
    // The private value has served its purpose and is replaced by the first 20 bytes of the shared
    // value, with zeros behind a shorter one.
    memset(mc->agreed, 0, AGREED_BYTES);
    memcpy(mc->agreed, sharedData, sharedBytes < AGREED_BYTES ? sharedBytes : AGREED_BYTES);

    unsigned pubBytes = 0;
    const void* pubData = pub.GetData(&pubBytes);
    publicValue->SetCount(pubBytes, pubBytes);
    if (pubBytes)
        memcpy(publicValue->Ptr(), pubData, pubBytes);
}

}  // namespace

MsgConn* MsgConnCreate(ExeSocket* socket, uint32_t protocolId, MsgConnCallback callback,
                       unsigned paramBytes, const void* params, unsigned privateBytes,
                       const void* privateValue) {
    ASSERT(callback);
    // The block is built in; with any other the stream key would be the clear
    // key reply, so there is no fallback.
    ASSERT(params && paramBytes == MSG_KEY_PARAMS_BYTES);
    ASSERT(LoadU32(static_cast<const uint8_t*>(params)) == 1);
    ASSERT(privateValue || !privateBytes);

    unsigned largest = 0;
    // Null means that the protocol isn't registered. Nothing has been allocated by then, so there
    // is nothing to undo.
    CMsgChannel* channel = MsgChannelAcquire(protocolId, nullptr, &largest);
    if (!channel)
        return nullptr;

    MsgConn* mc = new MsgConn{};
    mc->socket = socket;
    mc->protocolId = protocolId;
    mc->channel = channel;
    mc->recvOk = 1;
    // The first message thus carries 0x8000 unless its sender asks for a reset.
    mc->continuation = 1;
    mc->mode = MSGCONN_MODE_HANDSHAKE;
    mc->callback = callback;
    mc->recvBufferBytes = largest + 3;
    mc->recvBuffer = new uint8_t[mc->recvBufferBytes]();
    mc->recvCursor = mc->recvBuffer;

    // A given private value makes the exchange repeatable. It is cut to 20 bytes, or followed by
    // the zeros of the fresh connection if shorter.
    if (privateBytes)
        memcpy(mc->agreed, privateValue, privateBytes < AGREED_BYTES ? privateBytes : AGREED_BYTES);
    else
        GmRandomBytes(AGREED_BYTES, mc->agreed);

    TArray<uint8_t> publicValue;
    KeyAgree(mc, static_cast<const uint8_t*>(params), &publicValue);
    // Without a socket the keys are still worked out, but no record is sent.
    if (socket) {
        ASSERT(publicValue.Count() <= PUBLIC_MAX_BYTES);
        uint8_t record[2 + PUBLIC_MAX_BYTES];
        record[0] = RECORD_PUBLIC;
        // The length includes the header: a 64-byte value makes 66.
        record[1] = (uint8_t)(publicValue.Count() + 2);
        if (publicValue.Count())
            memcpy(record + 2, publicValue.Ptr(), publicValue.Count());
        // Goes straight to the socket, since the send buffer is only for enciphered messages.
        s_hooks.socketSend(socket, record, publicValue.Count() + 2);
    }
    return mc;
}

void MsgConnDestroy(MsgConn* mc, int deleteSocket, unsigned playerId) {
    ASSERT(mc);
    // Player id 0 means that there is no entry in the per-player table to remove.
    if (playerId)
        MsgPropRemoveConn(mc, playerId);
    MsgChannelRelease(mc->channel);
    if (deleteSocket && mc->socket)
        SocketDelete(mc->socket);
    // Must come before the delete, or the queue would keep a pointer to freed memory. Bytes still
    // buffered are not sent.
    QueueUnlink(mc);
    delete[] mc->recvBuffer;
    delete mc;
}

void MsgConnSetNagle(MsgConn* mc, int on) {
    ASSERT(mc);
    if (mc->socket)
        s_hooks.socketSetNagle(mc->socket, on);
}

void MsgConnSetQueue(MsgConn* mc, MsgQueue* queue) {
    ASSERT(mc);
    // Done while msgQ still names the old queue. The connection enters the new one with its next
    // message, even if bytes are already waiting.
    QueueUnlink(mc);
    mc->msgQ = queue;
}

const uint8_t* IMsgConnGetAgreed(const MsgConn* mc) {
    ASSERT(mc);
    return mc->agreed;
}

uint32_t MsgConnGetMode(const MsgConn* mc) {
    ASSERT(mc);
    return mc->mode;
}
