// The mission protocol's server messages: a burst of 10,000 mixed messages
// (417 progress bar updates, 382 clock progress, 414 mission values with 16
// entries, 421 score entries) decoded by a game connection with the mission
// rows and handled by the mission client, with their UI broadcasts counted;
// beside the decode alone (the same rows with handlers that return at once)
// and a memcpy of the same bytes, in one run. As for the character
// protocol, each run first enciphers the burst as the server would.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "game/mission/missioncli_int.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

constexpr unsigned MESSAGES = 10000;
constexpr uint32_t DECODE_PROTOCOL = 10;

uint64_t s_broadcasts;
uint64_t s_decoded;
uint32_t s_now;

int Accept(void*, uint32_t) {
    return 1;
}

int DecodeOnly(const void*, void*) {
    ++s_decoded;
    return 1;
}

void Put(std::vector<uint8_t>* out, uint32_t value, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

void PutText(std::vector<uint8_t>* out, const char* text) {
    const unsigned chars = (unsigned)strlen(text);
    Put(out, chars, 2);
    for (unsigned k = 0; k < chars; ++k)
        Put(out, (uint8_t)text[k], 2);
}

// The clear burst and the number of broadcasts its handling makes.
std::vector<uint8_t> MakeBurst(uint64_t* broadcasts) {
    static const uint16_t ids[] = {417, 382, 414, 421};
    std::vector<uint8_t> out;
    *broadcasts = 0;
    for (unsigned n = 0; n < MESSAGES; ++n) {
        const uint16_t id = ids[n % 4];
        Put(&out, id, 2);
        switch (id) {
        case 417:
            Put(&out, n % 32, 1);
            Put(&out, n, 1);
            Put(&out, 0x3F000000, 4);
            Put(&out, 0x3E800000, 4);
            Put(&out, 0xFF000000 | n, 4);
            Put(&out, 0xFF00FF00, 4);
            ++*broadcasts;
            break;
        case 382:
            Put(&out, 5000, 4);
            ++*broadcasts;
            break;
        case 414:
            Put(&out, 16, 1);
            for (unsigned k = 0; k < 16; ++k) {
                Put(&out, (n + k) % 877, 2);
                Put(&out, n * 16 + k, 4);
            }
            break;
        default:
            Put(&out, n % 8, 1);
            Put(&out, 2, 1);
            Put(&out, 60000, 4);
            PutText(&out, "Score");
            Put(&out, n, 4);
            PutText(&out, "Team");
            Put(&out, 1, 4);
            Put(&out, 2, 1);
            Put(&out, 3, 1);
            ++*broadcasts;
            break;
        }
    }
    return out;
}

struct Side {
    MsgConn* conn;
    MsgCipher server;
};

void Open(Side* side, uint32_t protocol) {
    unsigned bytes = 0;
    const void* params = MsgGetKeyParams(&bytes);
    const uint8_t privateValue[20] = {7};
    side->conn = MsgConnCreate(nullptr, protocol, Accept, bytes, params, sizeof(privateValue),
                               privateValue);
    const uint8_t reply[22] = {1, 22};
    MsgConnReceive(side->conn, reply, sizeof(reply), nullptr);
    IMsgCipherInit(&side->server, 20, IMsgConnGetAgreed(side->conn));
}

}  // namespace

BENCH(mission) {
    // Protocol 0 with the mission rows alone, and the same rows with
    // handlers that only count under a protocol of the benchmark's own.
    MsgChannelUnregister(0, nullptr);
    IMissionRegister();
    unsigned count = 0;
    const MsgRecvRow* rows = IMissionGetRecvRows(&count);
    std::vector<MsgRecvRow> decodeRows(rows, rows + count);
    for (MsgRecvRow& row : decodeRows)
        row.dispatch = DecodeOnly;
    MsgChannelRegister(DECODE_PROTOCOL, nullptr, nullptr, 0, decodeRows.data(), count);

    if (!PropGet(PROP_SLOT_MISSION))
        PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
    MissionCliServices services = {};
    services.broadcast = [](uint32_t, void*) { ++s_broadcasts; };
    // Every reading of the clock is a millisecond later, so that each 382
    // moves the clock on and broadcasts.
    services.nowMs = [] { return ++s_now; };
    MissionCliSetTestHooks(&services);
    // The mission state store is kept in memory: every write succeeds.
    MissionFileIo files = {};
    files.read = [](uint32_t, std::vector<uint8_t>*) { return false; };
    files.write = [](uint32_t, const void*, uint32_t) { return true; };
    MissionSetFileIo(&files);
    // The bars and the clock the burst updates.
    MissionCliContext* ctx = IMissionCliGetContext();
    for (uint32_t id = 0; id < MISSION_CLI_PROGRESS_BARS; ++id) {
        ctx->bars[id] = std::make_unique<MissionBar>();
        ctx->bars[id]->id = id;
        ctx->liveBars.push_back(id);
    }
    ctx->clock = std::make_unique<MissionClock>();
    ctx->clock->flags = 4;

    Side handled, decodeOnly;
    Open(&handled, 0);
    Open(&decodeOnly, DECODE_PROTOCOL);

    uint64_t broadcasts = 0;
    const std::vector<uint8_t> burst = MakeBurst(&broadcasts);
    std::vector<uint8_t> wire(burst.size());
    std::vector<uint8_t> copy(burst.size());
    bool received = true;
    uint64_t posted = 0;
    uint64_t decoded = 0;
    const auto handle = [&] {
        IMsgCipherProcess(&handled.server, (unsigned)burst.size(), burst.data(), wire.data());
        const uint64_t before = s_broadcasts;
        received = MsgConnReceive(handled.conn, wire.data(), (unsigned)wire.size(), nullptr) == 1 &&
                   received;
        posted = s_broadcasts - before;
    };
    const auto handledAll = [&] { return received && posted == broadcasts; };

    BenchCompare(
        "decode, handle and broadcast, 10,000 mission messages", "decode alone",
        BenchRate("msg/s", MESSAGES), handle,
        [&] {
            IMsgCipherProcess(&decodeOnly.server, (unsigned)burst.size(), burst.data(), wire.data());
            const uint64_t before = s_decoded;
            received = MsgConnReceive(decodeOnly.conn, wire.data(), (unsigned)wire.size(), nullptr) == 1 &&
                       received;
            decoded = s_decoded - before;
        },
        [&] { return handledAll() && decoded == MESSAGES; });

    BenchCompare(
        "decode, handle and broadcast, 10,000 mission messages", "memcpy of the bytes",
        BenchRate("msg/s", MESSAGES), handle,
        [&] {
            memcpy(copy.data(), burst.data(), burst.size());
            BenchKeep(copy[0]);
        },
        handledAll);

    MsgConnDestroy(handled.conn, 0, 0);
    MsgConnDestroy(decodeOnly.conn, 0, 0);
    MsgChannelUnregister(DECODE_PROTOCOL, nullptr);
    MissionCliSetTestHooks(nullptr);
    MissionSetFileIo(nullptr);
    MissionCliResetInstance();
}
