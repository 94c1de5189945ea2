// The mission protocol's server messages over hostile field bytes: the
// message layer decodes them with the mission rows' descriptions and the
// mission client's handlers run with the services of the native build (no
// game connection, windows or map). Nothing may read or write out of bounds
// or assert; a receive that failed stays failed; what the messages make the
// client keep stays under its ceilings.
//
// Input: a 16-bit row selector (below 0xFF00: the row at selector % 68 of
// the mission rows, in id order; else its low byte plus 300 as the id, which
// may have no row), then the bytes that follow the id on the wire; they may
// run on into further messages.
#include <vector>

#include "base/rtl/prop.h"
#include "game/mission/missioncli_int.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;
constexpr uint16_t RAW_ID = 0xFF00;

int OnCallback(void*, uint32_t) {
    return 1;
}

const uint8_t s_private[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct Setup {
    Setup() {
        rows = IMissionGetRecvRows(&count);
        unsigned bytes = 0;
        params = MsgGetKeyParams(&bytes);
    }
    const MsgRecvRow* rows;
    unsigned count = 0;
    const void* params;
};

bool WithinCeilings(const MissionCliContext* ctx) {
    return ctx->tournTables[0].size() <= MISSION_TOURN_MAX &&
           ctx->tournTables[1].size() <= MISSION_TOURN_MAX &&
           ctx->tournEntries.size() <= MISSION_TOURN_ENTRY_MAX &&
           ctx->matchQueue.size() <= MISSION_MATCH_QUEUE_MAX &&
           ctx->features.size() <= MISSION_FEATURE_MAX &&
           ctx->observeReceived.size() <= MISSION_OBSERVE_MAX &&
           ctx->configValues.size() <= MISSION_CONFIG_MAX &&
           ctx->teamParties.size() <= MISSION_TEAM_PARTY_ID_MAX + 1 &&
           ctx->textAccumulator.size() <= MISSION_TEXT_ACCUMULATOR_CHARS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CFuzzInput in(data, size);
    const uint16_t selector = in.U16();
    const uint16_t id = selector < RAW_ID ? (uint16_t)setup.rows[selector % setup.count].cmds[0]
                                          : (uint16_t)(300 + (selector & 0xFF));
    const std::vector<uint8_t> fields = in.Rest();
    std::vector<uint8_t> stream = {(uint8_t)id, (uint8_t)(id >> 8)};
    stream.insert(stream.end(), fields.begin(), fields.end());

    // A fresh mission context per input.
    MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
    PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());

    MsgConn* mc = MsgConnCreate(nullptr, GAME_PROTOCOL, OnCallback, MSG_KEY_PARAMS_BYTES,
                                setup.params, sizeof(s_private), s_private);
    FUZZ_CHECK(mc);
    uint8_t reply[22] = {1, 22};
    FUZZ_CHECK(MsgConnReceive(mc, reply, sizeof(reply), nullptr) == 1);
    MsgCipher server;
    IMsgCipherInit(&server, 20, IMsgConnGetAgreed(mc));
    IMsgCipherProcess(&server, (unsigned)stream.size(), stream.data(), stream.data());
    const int result = MsgConnReceive(mc, stream.data(), (unsigned)stream.size(), nullptr);
    FUZZ_CHECK(result == 0 || result == 1);
    if (!result) {
        const uint8_t more[2] = {0, 0};
        FUZZ_CHECK(MsgConnReceive(mc, more, sizeof(more), nullptr) == 0);
    }
    MsgConnDestroy(mc, 0, 0);
    // The queries stay safe after whatever came.
    uint32_t ms;
    MissionCliClockGet(&ms);
    MissionCliProgressTick(0.5f);
    MissionCliTournUpdate();
    FUZZ_CHECK(WithinCeilings(IMissionCliGetContext()));
    return 0;
}
