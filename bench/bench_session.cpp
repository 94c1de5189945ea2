// A recorded burst of a game session's server messages: 10,000 mixed
// messages of the character, account, item and gadget clients decoded by a
// game connection and handled through the four clients' handlers, state and
// UI broadcasts to 12 frames registered for every code the burst posts;
// beside the same connection's decode alone (rows of the same descriptions
// whose dispatch only counts), the decode with each posting message handed
// to 12 listeners through a plain array of functions (the deliveries without
// the clients' state and the frame system), and a memcpy of the same bytes,
// in one run.
// The figures: messages per second, and the milliseconds of a 16-ms frame
// that a frame's share of the burst takes when it arrives over one second.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "engine/frame/frame_int.h"
#include "game/account/accountcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/gadget/cli/gadgetcli.h"
#include "game/item/itemmsg.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

constexpr unsigned MESSAGES = 10000;
constexpr unsigned FRAMES = 12;
constexpr uint32_t GAME_PROTOCOL = 0;

// The UI codes the burst posts, one per message kind below.
constexpr uint32_t CODES[] = {0x10000035, 0x100000B4, 0x100000BB, 0x10000001,
                              ITEM_UI_BOOK_END, ITEM_UI_BOOK_OPEN, 0x100000A2};

uint64_t s_delivered;  // broadcasts the frames received
uint64_t s_decoded;    // messages the counting rows saw

int ListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    for (uint32_t code : CODES) {
        if (hdr->msgId == code) {
            ++s_delivered;
            return 0;
        }
    }
    return FrameDefProc(hdr, param, out);
}

int CountOnly(const void*, void*) {
    ++s_decoded;
    return 1;
}

// The plain deliveries: a listener per frame, each testing the code as the
// frames' procedure does.
uint64_t s_plainDelivered;

int PlainListener(uint32_t code) {
    for (uint32_t c : CODES) {
        if (c == code) {
            ++s_plainDelivered;
            return 0;
        }
    }
    return 1;
}

using SessionPlainListener = int (*)(uint32_t);
SessionPlainListener s_plainListeners[FRAMES];

// Row handlers of the plain-delivery protocol: the message's UI code to
// every listener (the gadget row message posts nothing).
template <uint32_t Code>
int DeliverPlain(const void*, void*) {
    ++s_decoded;
    if (Code)
        for (SessionPlainListener listener : s_plainListeners)
            BenchKeep(listener(Code));
    return 1;
}

int Accept(void*, uint32_t) {
    return 1;
}

void Put(std::vector<uint8_t>* out, uint32_t value, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

void PutText(std::vector<uint8_t>* out, const wchar_t* text) {
    const unsigned n = (unsigned)wcslen(text);
    Put(out, n, 2);
    for (unsigned k = 0; k < n; ++k)
        Put(out, (uint32_t)text[k], 2);
}

// The clear burst: seven kinds in turn, each posting one code; the gadget
// row message (262) rides along without a post every eighth message.
std::vector<uint8_t> MakeBurst(unsigned* posting) {
    std::vector<uint8_t> out;
    *posting = 0;
    for (unsigned n = 0; n < MESSAGES; ++n) {
        if (n % 8 == 7) {
            Put(&out, 262, 2);  // gadget row: id, first value, flags, byte, name
            Put(&out, n % 64, 4);
            Put(&out, n, 4);
            Put(&out, 0, 4);
            Put(&out, n & 0xFF, 1);
            PutText(&out, L"Lever");
            continue;
        }
        ++*posting;
        switch (n % 8) {
        case 0: Put(&out, 111, 2); Put(&out, n & 1, 1); break;
        case 1: Put(&out, 197, 2); Put(&out, n & 0xFF, 1); Put(&out, n, 4); break;
        case 2: Put(&out, 246, 2); Put(&out, n, 4); Put(&out, n + 1, 4); break;
        case 3: Put(&out, 15, 2); Put(&out, n % 40, 2); Put(&out, 5, 2); Put(&out, 1, 2); break;
        case 4: Put(&out, 309, 2); Put(&out, n, 4); break;
        case 5: Put(&out, 310, 2); Put(&out, n, 4); Put(&out, n + 2, 4); break;
        default: Put(&out, 264, 2); Put(&out, n, 4); PutText(&out, L"Gate opens"); break;
        }
    }
    return out;
}

struct Conn {
    MsgConn* conn;
    MsgCipher server;
};

Conn Connect(uint32_t protocol) {
    unsigned bytes = 0;
    const void* params = MsgGetKeyParams(&bytes);
    const uint8_t privateValue[20] = {7};
    Conn c;
    c.conn = MsgConnCreate(nullptr, protocol, Accept, bytes, params, sizeof(privateValue),
                           privateValue);
    const uint8_t reply[22] = {1, 22};
    MsgConnReceive(c.conn, reply, sizeof(reply), nullptr);
    // The reply body is zero, so the stream key is the agreed value.
    IMsgCipherInit(&c.server, 20, IMsgConnGetAgreed(c.conn));
    return c;
}

}  // namespace

BENCH(session) {
    // The frames it makes draw nothing, but the frame system wants a device.
    const BenchNullDevice device;
    PropContext* const previous = PropContextGet();
    PropContext* const context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    Frame* root = IFrameCreateRoot();

    // Protocol 0 with the four clients' rows.
    MsgChannelUnregister(GAME_PROTOCOL, nullptr);
    ICharMsgRegister();
    IAccountRegister();
    IItemMsgRegister();
    unsigned gadgetCount = 0;
    const MsgRecvRow* gadgetRows = GadgetCliGetRecvRows(&gadgetCount);
    MsgChannelRegister(GAME_PROTOCOL, nullptr, nullptr, 0, gadgetRows, gadgetCount);

    // A protocol of its own with the same rows' descriptions, counting only.
    constexpr uint32_t DECODE_PROTOCOL = 7;
    std::vector<MsgRecvRow> counting;
    for (const uint32_t id : {111u, 197u, 246u, 15u, 309u, 310u, 264u, 262u}) {
        unsigned count = 0;
        const MsgRecvRow* rows = nullptr;
        if (id >= 262 && id <= 276)
            rows = GadgetCliGetRecvRows(&count);
        else if (id >= 308)
            rows = IItemMsgGetRecvRows(&count);
        else if (id < 48)
            rows = IAccountGetRecvRows(&count);
        else
            rows = ICharMsgGetRecvRows(&count);
        for (unsigned i = 0; i < count; ++i)
            if (rows[i].cmds[0] == id)
                counting.push_back({rows[i].cmds, rows[i].count, CountOnly});
    }
    MsgChannelRegister(DECODE_PROTOCOL, nullptr, nullptr, 0, counting.data(),
                       (unsigned)counting.size());

    // And one whose rows deliver each posting message's code to 12 plain
    // listeners, in the order of CODES: 111, 197, 246, 15, 309, 310, 264.
    constexpr uint32_t PLAIN_PROTOCOL = 8;
    for (SessionPlainListener& listener : s_plainListeners)
        listener = PlainListener;
    const MsgDispatch plainHandlers[] = {DeliverPlain<CODES[0]>, DeliverPlain<CODES[1]>,
                                                  DeliverPlain<CODES[2]>, DeliverPlain<CODES[3]>,
                                                  DeliverPlain<CODES[4]>, DeliverPlain<CODES[5]>,
                                                  DeliverPlain<CODES[6]>, DeliverPlain<0>};
    std::vector<MsgRecvRow> plain = counting;
    for (size_t i = 0; i < plain.size() && i < std::size(plainHandlers); ++i)
        plain[i].dispatch = plainHandlers[i];
    MsgChannelRegister(PLAIN_PROTOCOL, nullptr, nullptr, 0, plain.data(), (unsigned)plain.size());

    std::vector<uint32_t> frames;
    for (unsigned f = 0; f < FRAMES; ++f) {
        frames.push_back(FrameCreate(0, 0, 100 + f, ListenerProc, nullptr, nullptr));
        for (uint32_t code : CODES)
            FrameRegisterBroadcast(frames.back(), code);
    }

    unsigned posting = 0;
    const std::vector<uint8_t> burst = MakeBurst(&posting);
    std::vector<uint8_t> wire(burst.size());
    std::vector<uint8_t> copy(burst.size());

    Conn full = Connect(GAME_PROTOCOL);
    Conn decodeOnly = Connect(DECODE_PROTOCOL);
    Conn plainDelivery = Connect(PLAIN_PROTOCOL);
    bool handled = true;
    uint64_t delivered = 0;
    const auto session = [&] {
        IMsgCipherProcess(&full.server, (unsigned)burst.size(), burst.data(), wire.data());
        const uint64_t before = s_delivered;
        handled = MsgConnReceive(full.conn, wire.data(), (unsigned)wire.size(), nullptr) == 1 &&
                  handled;
        delivered = s_delivered - before;
    };
    // Every posting message reached the 12 frames once each.
    const auto sessionChecked = [&] {
        return handled && delivered == (uint64_t)posting * FRAMES;
    };
    bool decodedAll = true;
    uint64_t decoded = 0;
    const auto decode = [&] {
        IMsgCipherProcess(&decodeOnly.server, (unsigned)burst.size(), burst.data(), wire.data());
        const uint64_t before = s_decoded;
        decodedAll =
                MsgConnReceive(decodeOnly.conn, wire.data(), (unsigned)wire.size(), nullptr) == 1 &&
                decodedAll;
        decoded = s_decoded - before;
    };

    BenchCompare(
            "session burst, 10,000 messages of 4 clients to 12 frames", "decode alone",
            BenchRate("msg/s", MESSAGES), session, decode,
            [&] { return sessionChecked() && decodedAll && decoded == MESSAGES; });
    bool plainAll = true;
    uint64_t plainDelivered = 0;
    const auto decodeAndDeliver = [&] {
        IMsgCipherProcess(&plainDelivery.server, (unsigned)burst.size(), burst.data(), wire.data());
        const uint64_t before = s_plainDelivered;
        plainAll = MsgConnReceive(plainDelivery.conn, wire.data(), (unsigned)wire.size(), nullptr) == 1 &&
                   plainAll;
        plainDelivered = s_plainDelivered - before;
    };
    BenchCompare(
            "session burst, 10,000 messages of 4 clients to 12 frames",
            "decode and 12 plain deliveries of each posting", BenchRate("msg/s", MESSAGES), session,
            decodeAndDeliver,
            [&] { return sessionChecked() && plainAll && plainDelivered == (uint64_t)posting * FRAMES &&
                                 plain.size() == std::size(plainHandlers); });
    BenchCompare(
            "session burst, 10,000 messages of 4 clients to 12 frames", "memcpy of the bytes",
            BenchRate("msg/s", MESSAGES), session,
            [&] {
                memcpy(copy.data(), burst.data(), burst.size());
                BenchKeep(copy[0]);
            },
            [&] { return sessionChecked() && copy == burst; });
    // The share of one 16-ms frame when the burst arrives over one second
    // (16/1000 of it per frame).
    const double seconds = BenchTime(session);
    BenchReportChecked("session burst: ms of a 16-ms frame for its 16/1000 share",
                       seconds * 1000.0 * 16.0 / 1000.0, "ms", sessionChecked());

    MsgConnDestroy(full.conn, 0, 0);
    MsgConnDestroy(decodeOnly.conn, 0, 0);
    MsgConnDestroy(plainDelivery.conn, 0, 0);
    MsgChannelUnregister(DECODE_PROTOCOL, nullptr);
    MsgChannelUnregister(PLAIN_PROTOCOL, nullptr);
    for (uint32_t frame : frames)
        FrameDestroy(frame);
    IFrameDestroy(root);
    PropContextDestroy(context);
    PropContextSet(previous);
}
