// The message connection: encoding (argument words into the send buffer,
// enciphered as each 1460-byte buffer leaves) and decoding (deciphered and
// unpacked, each message handed to its handler) of 8-byte and 4-KB messages,
// the latter also fed one byte per delivery, beside memcpy of the same bytes
// in one run. The socket is a counter: no network time is included. Each
// figure is the median of timed rounds after a warm-up one, checked: the
// bytes sent, the messages handled.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t BENCH_PROTOCOL = 0x7E;
constexpr unsigned BLOB = 512;

// 8 bytes on the wire: id, a dword, a 2-byte integer.
const uint32_t s_small[] = {1, MsgFieldWord(MSG_FIELD_DWORD, 0, 0), MsgFieldWord(MSG_FIELD_INT, 0, 2)};
// 4,098 bytes on the wire: id and eight 512-byte blocks.
const uint32_t s_large[] = {2, MsgFieldWord(MSG_FIELD_BLOB, 0, BLOB), MsgFieldWord(MSG_FIELD_BLOB, 0, BLOB),
                            MsgFieldWord(MSG_FIELD_BLOB, 0, BLOB), MsgFieldWord(MSG_FIELD_BLOB, 0, BLOB),
                            MsgFieldWord(MSG_FIELD_BLOB, 0, BLOB), MsgFieldWord(MSG_FIELD_BLOB, 0, BLOB),
                            MsgFieldWord(MSG_FIELD_BLOB, 0, BLOB), MsgFieldWord(MSG_FIELD_BLOB, 0, BLOB)};

uint64_t s_handled;
uint64_t s_sentBytes;

int Handle(const void*, void*) {
    ++s_handled;
    return 1;
}

int Accept(void*, uint32_t) {
    return 1;
}

int CountSend(ExeSocket*, const void*, uint32_t bytes) {
    s_sentBytes += bytes;
    return 1;
}

struct Conn {
    MsgConn* mc;
    MsgCipher server;  // the server's end of the received direction
};

Conn Connect() {
    static bool registered;
    if (!registered) {
        const MsgSendRow send[] = {{s_small, 3}, {s_large, 9}};
        const MsgRecvRow recv[] = {{s_small, 3, Handle}, {s_large, 9, Handle}};
        MsgChannelRegister(BENCH_PROTOCOL, nullptr, send, 2, recv, 2);
        registered = true;
    }
    unsigned bytes = 0;
    const void* params = MsgGetKeyParams(&bytes);
    const uint8_t privateValue[20] = {7};
    Conn conn;
    conn.mc = MsgConnCreate(reinterpret_cast<ExeSocket*>(1), BENCH_PROTOCOL, Accept, bytes, params,
                            sizeof(privateValue), privateValue);
    const uint8_t reply[22] = {1, 22};
    MsgConnReceive(conn.mc, reply, sizeof(reply), nullptr);
    IMsgCipherInit(&conn.server, 20, IMsgConnGetAgreed(conn.mc));
    return conn;
}

// Prints the messages and bytes per second of the median round, each with
// the rounds' spread and the check.
void Report(const char* what, double* rounds, uint64_t messages, uint64_t bytes, bool checked) {
    double copy[BENCH_REPETITIONS];
    std::copy(rounds, rounds + BENCH_REPETITIONS, copy);
    const double seconds = BenchNoteRounds(rounds);
    BenchNoteRounds(copy);
    char label[96];
    snprintf(label, sizeof(label), "%s messages", what);
    BenchReport(label, messages / seconds, "msg/s", checked);
    snprintf(label, sizeof(label), "%s", what);
    BenchReport(label, bytes / seconds / 1e6, "MB/s", checked);
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void RunSize(const char* name, unsigned id, unsigned messages) {
    const unsigned wireBytes = id == 1 ? 8 : 2 + 8 * BLOB;
    std::vector<uint8_t> blob(BLOB, 0xA5);
    std::vector<uintptr_t> args;
    args.push_back(id);
    if (id == 1) {
        args.push_back(0x12345678);
        args.push_back(0x4321);
    } else {
        for (unsigned k = 0; k < 8; ++k)
            args.push_back((uintptr_t)blob.data());
    }

    // Encoding: a warm-up round, then the timed rounds; every round must
    // hand the socket the message count times the wire size.
    const MsgTestHooks hooks = {CountSend, nullptr, nullptr};
    MsgSetTestHooks(&hooks);
    Conn conn = Connect();
    double rounds[BENCH_REPETITIONS];
    bool sentRight = true;
    for (int round = -1; round < BENCH_REPETITIONS; ++round) {
        s_sentBytes = 0;
        const Clock::time_point start = Clock::now();
        for (unsigned n = 0; n < messages; ++n)
            MsgConnSend(conn.mc, args.data(), (unsigned)args.size());
        MsgConnFlush(conn.mc);
        if (round >= 0)
            rounds[round] = Since(start);
        sentRight &= s_sentBytes == (uint64_t)messages * wireBytes;
    }
    char what[64];
    snprintf(what, sizeof(what), "%s encode", name);
    Report(what, rounds, messages, (uint64_t)messages * wireBytes, sentRight);

    // Decoding: the same stream as a server sends it, whole and in 1-byte
    // deliveries; enciphering it (before each round) is not timed. Every
    // round must hand each message to its handler.
    std::vector<uint8_t> clear;
    for (unsigned n = 0; n < messages; ++n) {
        const size_t at = clear.size();
        clear.resize(at + wireBytes);
        uint8_t* p = clear.data() + at;
        p[0] = (uint8_t)id;
        p[1] = 0;
        if (id == 1) {
            memcpy(p + 2, "\x78\x56\x34\x12\x21\x43", 6);
        } else {
            memset(p + 2, 0xA5, 8 * BLOB);
        }
    }
    for (int oneByte = 0; oneByte < 2; ++oneByte) {
        if (oneByte && id == 1)
            continue;
        // One-byte deliveries run over a tenth of the stream.
        const unsigned count = oneByte ? messages / 10 : messages;
        const size_t bytes = (size_t)count * wireBytes;
        std::vector<uint8_t> wire(bytes);
        bool handledAll = true;
        for (int round = -1; round < BENCH_REPETITIONS; ++round) {
            IMsgCipherProcess(&conn.server, (unsigned)bytes, clear.data(), wire.data());
            s_handled = 0;
            const Clock::time_point start = Clock::now();
            if (oneByte) {
                for (uint8_t byte : wire)
                    MsgConnReceive(conn.mc, &byte, 1, nullptr);
            } else {
                MsgConnReceive(conn.mc, wire.data(), (unsigned)wire.size(), nullptr);
            }
            if (round >= 0)
                rounds[round] = Since(start);
            handledAll &= s_handled == count;
        }
        snprintf(what, sizeof(what), "%s decode%s", name, oneByte ? " (1-byte deliveries)" : "");
        Report(what, rounds, count, bytes, handledAll);
    }

    // The yardstick: one memcpy of the same bytes.
    std::vector<uint8_t> copy(clear.size());
    const double copySeconds = BenchTime([&] {
        memcpy(copy.data(), clear.data(), clear.size());
        BenchKeep(copy[copy.size() / 2]);
    });
    snprintf(what, sizeof(what), "%s memcpy of the stream", name);
    BenchReport(what, clear.size() / copySeconds / 1e6, "MB/s", copy == clear);

    MsgSetTestHooks(nullptr);
    MsgConnDestroy(conn.mc, 0, 0);
}

}  // namespace

BENCH(msg) {
    RunSize("8-byte", 1, 2000000);
    RunSize("4-KB", 2, 10000);
}
