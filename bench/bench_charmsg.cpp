// The character protocol's senders: messages 68 (use a skill), 59 (walk in a
// direction) and 75 (a transaction with 16 items and quantities each way)
// built on the stack and encoded into a game connection whose socket send is
// a counter, beside a memcpy of the same packed blocks, in one run.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "game/char/charmsg.h"
#include "game/char/charmsg_int.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

constexpr unsigned MESSAGES = 10000;

MsgConn* s_conn;
uint64_t s_sentBytes;

int CountSend(ExeSocket*, const void*, uint32_t bytes) {
    s_sentBytes += bytes;
    return 1;
}

int Accept(void*, uint32_t) {
    return 1;
}

MsgConn* Connection() {
    return s_conn;
}

struct Case {
    const char* name;
    unsigned blockBytes;  // the packed block
    unsigned wireBytes;   // id word and fields
    void (*send)(unsigned n);
};

const uint32_t s_items[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const Case s_cases[] = {
    {"message 68 (use skill)", 20, 15,
     [](unsigned n) { CharMsgSendUseSkill(1000 + n % 8, 0, 77, 1); }},
    {"message 59 (walk direction)", 28, 26,
     [](unsigned n) { CharMsgSendWalkDirection((float)n, 2.5f, 0, 0.6f, 0.8f, 1 + n % 8); }},
    {"message 75 (transaction, 16 + 16 items)", 192, 179,
     [](unsigned n) {
         CharMsgSendTransaction(CHAR_TRANSACTION_TRADE_BUY, n, 16, s_items, s_items, 0, 16,
                                s_items, s_items);
     }},
};

}  // namespace

BENCH(charmsg) {
    // Protocol 0 with the character rows alone (other benchmarks register
    // and remove the game connection's rows, with the channel).
    MsgChannelUnregister(0, nullptr);
    ICharMsgRegister();
    const MsgTestHooks msgHooks = {CountSend, nullptr, nullptr};
    MsgSetTestHooks(&msgHooks);
    unsigned bytes = 0;
    const void* params = MsgGetKeyParams(&bytes);
    const uint8_t privateValue[20] = {9};
    s_conn = MsgConnCreate(reinterpret_cast<ExeSocket*>(1), 0, Accept, bytes, params,
                           sizeof(privateValue), privateValue);
    const uint8_t reply[22] = {1, 22};
    MsgConnReceive(s_conn, reply, sizeof(reply), nullptr);
    const CharMsgTestHooks hooks = {Connection, nullptr};
    CharMsgSetTestHooks(&hooks);

    for (const Case& c : s_cases) {
        // The yardstick copies the same number of blocks of the same size.
        std::vector<uint8_t> blocks((size_t)MESSAGES * c.blockBytes, 0x5A);
        std::vector<uint8_t> copy(c.blockBytes * 64);
        uint64_t lastRunBytes = 0;
        BenchCompare(
            c.name, "memcpy of the blocks", BenchRate("msg/s", MESSAGES),
            [&] {
                const uint64_t before = s_sentBytes;
                for (unsigned n = 0; n < MESSAGES; ++n)
                    c.send(n);
                MsgConnFlush(s_conn);
                lastRunBytes = s_sentBytes - before;
            },
            [&] {
                for (unsigned n = 0; n < MESSAGES; ++n)
                    memcpy(copy.data() + (n % 64) * c.blockBytes,
                           blocks.data() + (size_t)n * c.blockBytes, c.blockBytes);
                BenchKeep(copy[0]);
            },
            // Every message reached the socket whole: continuation bits do
            // not change the size.
            [&] { return lastRunBytes == (uint64_t)MESSAGES * c.wireBytes; });
    }

    CharMsgSetTestHooks(nullptr);
    MsgConnDestroy(s_conn, 0, 0);
    s_conn = nullptr;
    MsgSetTestHooks(nullptr);
}
