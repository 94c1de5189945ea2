// The message connection over hostile server bytes: first the handshake
// records, then an enciphered stream decoded against a table with every
// field type. Nothing may read or write out of bounds or assert; a receive
// that failed stays failed.
//
// Input: a mode byte (bit 0 set: the valid key reply comes first and the
// rest is enciphered as the server would, so the decoder sees the input's
// clear bytes; clear: the rest is fed as it is, handshake records included),
// a count byte n (mod 16) and n 16-bit split points, then the data.
#include <algorithm>
#include <vector>

#include "base/os/exesocket.h"
#include "net/msg/msg_int.h"
#include "net/msg/msg_testproto.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "tools/fuzz/fuzz_input.h"

// The native build has no sockets; the connection sends through the test
// hook and never deletes or tunes a socket here.
int SocketSend(ExeSocket*, const void*, uint32_t) {
    return 1;
}
void SocketDelete(ExeSocket*) {}
void SocketSetNagle(ExeSocket*, int) {}

namespace {

using namespace msgtest;

int Accept(const void* message, void*) {
    // Touch the whole registered layout: the buffer must hold it.
    volatile uint8_t sum = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    for (unsigned k = 0; k < 4; ++k)
        sum = sum + bytes[k];
    return 1;
}

int OnCallback(void*, uint32_t) {
    return 1;
}

#define ROW(d) {d, sizeof(d) / sizeof(d[0]), Accept}
const MsgRecvRow s_rows[] = {ROW(s_m1), ROW(s_m2), ROW(s_m3), ROW(s_m4), ROW(s_m5),
                             ROW(s_m6), ROW(s_m7), ROW(s_m8), ROW(s_m10), ROW(s_m200)};
#undef ROW

const uint8_t s_private[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

struct Setup {
    Setup() {
        MsgChannelRegister(9, nullptr, nullptr, 0, s_rows, sizeof(s_rows) / sizeof(s_rows[0]));
        unsigned bytes = 0;
        params = MsgGetKeyParams(&bytes);
    }
    const void* params;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    std::vector<size_t> splits;
    for (unsigned n = in.Byte() % 16; n; --n)
        splits.push_back(in.U16());
    std::vector<uint8_t> stream = in.Rest();

    MsgConn* mc = MsgConnCreate(nullptr, 9, OnCallback, MSG_KEY_PARAMS_BYTES, setup.params,
                                sizeof(s_private), s_private);
    FUZZ_CHECK(mc);
    if (mode & 1) {
        uint8_t reply[22] = {1, 22};
        FUZZ_CHECK(MsgConnReceive(mc, reply, sizeof(reply), nullptr) == 1);
        // The reply body is zero, so the stream key is the agreed value.
        MsgCipher server;
        IMsgCipherInit(&server, 20, IMsgConnGetAgreed(mc));
        IMsgCipherProcess(&server, (unsigned)stream.size(), stream.data(), stream.data());
    }

    std::sort(splits.begin(), splits.end());
    size_t at = 0;
    int ok = 1;
    for (size_t k = 0; k <= splits.size() && at <= stream.size(); ++k) {
        const size_t to = k < splits.size() ? std::min(splits[k], stream.size()) : stream.size();
        if (to < at)
            continue;
        std::vector<uint8_t> piece(stream.begin() + at, stream.begin() + to);
        const int result = MsgConnReceive(mc, piece.data(), (unsigned)piece.size(), nullptr);
        FUZZ_CHECK(ok || !result);
        ok = result;
        at = to;
    }
    MsgConnDestroy(mc, 0, 0);
    return 0;
}
