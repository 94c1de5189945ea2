// The character protocol's server messages over hostile field bytes: the
// message layer decodes them with the character rows' descriptions and each
// row's handler runs with the client's receiving operations (stand-ins where
// an operation is not built yet) on the client's state. Nothing may read or write out of bounds or
// assert; a receive that failed stays failed.
//
// The gadget client's rows (262 to 276) go through the same connection. The
// agent views are behind the character rows: agents 1 to 64 have character
// views (the others only stored records), and each input's actions and
// effects run to the end after it.
//
// Input: a 16-bit row selector (below 0xFE00: the row at selector % 202 of
// the character rows, in id order; 0xFE00 to 0xFEFF: the gadget row at its
// low byte % 15; else its low byte as the id, which may have no row), then
// the bytes that follow the id on the wire; they may run on into further
// messages.
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "game/agentview/av.h"
#include "game/agentview/avchar.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/gadget/cli/gadgetcli.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;
constexpr uint16_t GADGET_SELECTOR = 0xFE00;
constexpr uint16_t RAW_ID = 0xFF00;
constexpr uint32_t CHARRECV_FUZZ_VIEWS = 64;

int OnCallback(void*, uint32_t) {
    return 1;
}

const uint8_t s_private[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The character client registers its send and receive rows on protocol 0 at
// start-up (its receiving operations send client messages, so its senders
// are linked with them).
struct Setup {
    Setup() {
        unsigned sendCount = 0;
        (void)ICharMsgGetSendRows(&sendCount);
        rows = ICharMsgGetRecvRows(&count);
        gadgetRows = GadgetCliGetRecvRows(&gadgetCount);
        unsigned bytes = 0;
        params = MsgGetKeyParams(&bytes);
        PropContext* const previous = PropContextGet();
        PropContext* const context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        AvInit();
        for (uint32_t agent = 1; agent <= CHARRECV_FUZZ_VIEWS; ++agent)
            AvCreateCharView(agent, 0);
        PropContextDestroy(context);
        PropContextSet(previous);
    }
    // The views go before the agent views' module state at the end.
    ~Setup() { AvShutdown(); }
    const MsgRecvRow* rows;
    unsigned count = 0;
    const MsgRecvRow* gadgetRows;
    unsigned gadgetCount = 0;
    const void* params;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    // The client's state lives in the thread's property context: a fresh one
    // for each input, whose messages then build on each other.
    PropContext* const previous = PropContextGet();
    PropContext* const context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    CFuzzInput in(data, size);
    const uint16_t selector = in.U16();
    uint16_t id = (uint16_t)(selector & 0xFF);
    if (selector < GADGET_SELECTOR)
        id = (uint16_t)setup.rows[selector % setup.count].cmds[0];
    else if (selector < RAW_ID)
        id = (uint16_t)setup.gadgetRows[(selector & 0xFF) % setup.gadgetCount].cmds[0];
    const std::vector<uint8_t> fields = in.Rest();
    std::vector<uint8_t> stream = {(uint8_t)id, (uint8_t)(id >> 8)};
    stream.insert(stream.end(), fields.begin(), fields.end());

    MsgConn* mc = MsgConnCreate(nullptr, GAME_PROTOCOL, OnCallback, MSG_KEY_PARAMS_BYTES,
                                setup.params, sizeof(s_private), s_private);
    FUZZ_CHECK(mc);
    uint8_t reply[22] = {1, 22};
    FUZZ_CHECK(MsgConnReceive(mc, reply, sizeof(reply), nullptr) == 1);
    // The reply body is zero, so the stream key is the agreed value.
    MsgCipher server;
    IMsgCipherInit(&server, 20, IMsgConnGetAgreed(mc));
    IMsgCipherProcess(&server, (unsigned)stream.size(), stream.data(), stream.data());
    const int result = MsgConnReceive(mc, stream.data(), (unsigned)stream.size(), nullptr);
    FUZZ_CHECK(result == 0 || result == 1);
    // A failed receive stays failed.
    if (!result) {
        const uint8_t more[2] = {0, 0};
        FUZZ_CHECK(MsgConnReceive(mc, more, sizeof(more), nullptr) == 0);
    }
    MsgConnDestroy(mc, 0, 0);
    for (uint32_t agent = 1; agent <= CHARRECV_FUZZ_VIEWS; ++agent)
        if (CAgentChar* view = AvCharFind(agent))
            view->Flush();
    if (CAgentChar* placeholder = AvCharPlaceholder())
        placeholder->Flush();
    PropContextDestroy(context);
    PropContextSet(previous);
    return 0;
}
