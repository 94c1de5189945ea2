// The character protocol's server messages: a burst of 10,000 mixed messages
// (158 and 159 agent values, 161 and 162 agent floats, 206 adrenaline, 232
// player stats) over 500 agents, decoded by a game connection with the
// character rows and dispatched through their handlers to a counting table
// of receiving operations, beside a memcpy of the same bytes and a switch
// over the ids that walks the same clear bytes, in one run. The connection
// deciphers what it receives, so each run first enciphers the burst as the
// server would: that RC4 pass, the same work as the client's deciphering, is
// part of the figure and is also given alone.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

constexpr unsigned MESSAGES = 10000;
constexpr uint32_t AGENTS = 500;

uint64_t s_calls;
uint64_t s_agentSum;

void OnValue(uint32_t, uint32_t agent, uint32_t, uint32_t) {
    ++s_calls;
    s_agentSum += agent;
}
void OnAdrenaline(uint32_t agent, uint32_t) {
    ++s_calls;
    s_agentSum += agent;
}
void OnStats(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
             uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    ++s_calls;
}

int Accept(void*, uint32_t) {
    return 1;
}

void Put(std::vector<uint8_t>* out, uint32_t value, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

// The clear burst and the sum of the agent ids it names.
std::vector<uint8_t> MakeBurst(uint64_t* agentSum) {
    static const uint16_t ids[] = {158, 159, 161, 162, 206, 232};
    std::vector<uint8_t> out;
    *agentSum = 0;
    for (unsigned n = 0; n < MESSAGES; ++n) {
        const uint16_t id = ids[n % 6];
        const uint32_t agent = 1 + n % AGENTS;
        Put(&out, id, 2);
        switch (id) {
        case 158:
        case 161:
            Put(&out, n % 67, 4);
            Put(&out, agent, 4);
            Put(&out, 0x3F800000u + n, 4);
            break;
        case 159:
        case 162:
            Put(&out, n % 67, 4);
            Put(&out, agent, 4);
            Put(&out, 1 + (n + 1) % AGENTS, 4);
            Put(&out, 0x3F800000u + n, 4);
            break;
        case 206:
            Put(&out, agent, 4);
            Put(&out, n, 4);
            break;
        default:
            for (unsigned k = 0; k < 15; ++k)
                Put(&out, n + k, 4);
            continue;  // no agent
        }
        *agentSum += agent;
    }
    return out;
}

uint32_t Load(const uint8_t* p) {
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

}  // namespace

BENCH(charrecv) {
    // Protocol 0 with the character rows alone.
    MsgChannelUnregister(0, nullptr);
    ICharMsgRegister();
    CharCliRecvOps ops = *CharCliGetRecvOps();
    ops.CharCliOnAgentValue = OnValue;
    ops.CharCliOnAgentFloat = OnValue;
    ops.CharCliSkillOnAdrenalineGain = OnAdrenaline;
    ops.CharCliOnStats = OnStats;
    CharCliSetTestHooks(&ops);

    unsigned bytes = 0;
    const void* params = MsgGetKeyParams(&bytes);
    const uint8_t privateValue[20] = {7};
    MsgConn* conn = MsgConnCreate(nullptr, 0, Accept, bytes, params, sizeof(privateValue),
                                  privateValue);
    const uint8_t reply[22] = {1, 22};
    MsgConnReceive(conn, reply, sizeof(reply), nullptr);
    // The reply body is zero, so the stream key is the agreed value.
    MsgCipher server;
    IMsgCipherInit(&server, 20, IMsgConnGetAgreed(conn));

    uint64_t agentSum = 0;
    const std::vector<uint8_t> burst = MakeBurst(&agentSum);
    std::vector<uint8_t> wire(burst.size());
    std::vector<uint8_t> copy(burst.size());
    bool received = true;
    uint64_t calls = 0;
    uint64_t sum = 0;
    const auto decode = [&] {
        IMsgCipherProcess(&server, (unsigned)burst.size(), burst.data(), wire.data());
        const uint64_t callsBefore = s_calls;
        const uint64_t sumBefore = s_agentSum;
        received = MsgConnReceive(conn, wire.data(), (unsigned)wire.size(), nullptr) == 1 &&
                   received;
        calls = s_calls - callsBefore;
        sum = s_agentSum - sumBefore;
    };
    const auto decoded = [&] { return received && calls == MESSAGES && sum == agentSum; };

    BenchCompare(
        "decode and dispatch, 10,000 mixed messages", "memcpy of the bytes",
        BenchRate("msg/s", MESSAGES), decode,
        [&] {
            memcpy(copy.data(), burst.data(), burst.size());
            BenchKeep(copy[0]);
        },
        decoded);

    uint64_t switchSum = 0;
    unsigned switchCount = 0;
    BenchCompare(
        "decode and dispatch, 10,000 mixed messages", "a switch over the ids",
        BenchRate("msg/s", MESSAGES), decode,
        [&] {
            const uint8_t* p = burst.data();
            const uint8_t* const end = p + burst.size();
            uint64_t total = 0;
            unsigned count = 0;
            while (p < end) {
                const unsigned id = p[0] | p[1] << 8;
                p += 2;
                ++count;
                switch (id) {
                case 158:
                case 161:
                    total += Load(p + 4);
                    p += 12;
                    break;
                case 159:
                case 162:
                    total += Load(p + 4);
                    p += 16;
                    break;
                case 206:
                    total += Load(p);
                    p += 8;
                    break;
                default:
                    p += 60;
                    break;
                }
            }
            switchSum = total;
            switchCount = count;
        },
        [&] { return decoded() && switchSum == agentSum && switchCount == MESSAGES; });

    const double rc4 = BenchTime([&] {
        IMsgCipherProcess(&server, (unsigned)burst.size(), burst.data(), wire.data());
        BenchKeep(wire[0]);
    });
    BenchReport("RC4 of the burst alone (part of the decode figure)", MESSAGES / rc4, "msg/s");
    // The stream cipher moved on without the connection: it ends here.
    MsgConnDestroy(conn, 0, 0);
    CharCliSetTestHooks(nullptr);
}
