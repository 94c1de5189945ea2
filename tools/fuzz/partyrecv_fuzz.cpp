// The party protocol's server messages over hostile bytes: the message layer
// decodes them with the party rows' descriptions and the party client's
// handlers run with the services of the native build, one message after
// another on the same connection so that parties, battles, lists and search
// entries build up. Nothing may read or write out of bounds or assert; what
// the messages make the client keep stays under its ceilings.
//
// Input: records of a 16-bit row selector (the row at selector % 52 of the
// party rows, in id order) and a 16-bit length, then that many bytes that
// follow the id on the wire.
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "game/mission/missioncli_int.h"
#include "game/party/partycli_int.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;

int OnCallback(void*, uint32_t) {
    return 1;
}

const uint8_t s_private[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// No mission context here: no tournaments.
bool NoTourn(uint32_t) {
    return false;
}
uint32_t NoTournType(uint32_t) {
    return 0;
}
void NoTournUpdate() {}

struct Setup {
    Setup() {
        static const PartyCliServices hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                               NoTourn, NoTournType, NoTournUpdate, nullptr};
        PartyCliSetTestHooks(&hooks);
        rows = IPartyGetRecvRows(&count);
        unsigned bytes = 0;
        params = MsgGetKeyParams(&bytes);
    }
    const MsgRecvRow* rows;
    unsigned count = 0;
    const void* params;
};

bool WithinCeilings(const PartyCliContext* ctx) {
    if (ctx->parties.size() > PARTY_ID_MAX + 1 || ctx->pool.InUse() > PARTY_POOL_RECORDS ||
        ctx->battles.size() > PARTY_BATTLE_SLOTS ||
        ctx->search.entries.size() > PARTY_SEARCH_ID_MAX + 1 ||
        ctx->optionIds.size() > PARTY_OPTIONS_MAX || ctx->options.size() > PARTY_OPTIONS_MAX)
        return false;
    for (const PartyRecord* p : ctx->parties) {
        if (p && (p->players.size() > PARTY_MEMBERS_MAX || p->heroes.size() > PARTY_MEMBERS_MAX ||
                  p->henchmen.size() > PARTY_MEMBERS_MAX))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CFuzzInput in(data, size);
    // Bytes left after a message are read as the next one, which may belong
    // to the mission client: it gets a context too.
    MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
    PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
    PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
    PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());

    MsgConn* mc = MsgConnCreate(nullptr, GAME_PROTOCOL, OnCallback, MSG_KEY_PARAMS_BYTES,
                                setup.params, sizeof(s_private), s_private);
    FUZZ_CHECK(mc);
    uint8_t reply[22] = {1, 22};
    FUZZ_CHECK(MsgConnReceive(mc, reply, sizeof(reply), nullptr) == 1);
    MsgCipher server;
    IMsgCipherInit(&server, 20, IMsgConnGetAgreed(mc));
    while (in.Left() >= 4) {
        const uint16_t selector = in.U16();
        const uint16_t bytes = in.U16();
        const std::vector<uint8_t> fields = in.Take(bytes);
        const uint16_t id = (uint16_t)setup.rows[selector % setup.count].cmds[0];
        std::vector<uint8_t> stream = {(uint8_t)id, (uint8_t)(id >> 8)};
        stream.insert(stream.end(), fields.begin(), fields.end());
        IMsgCipherProcess(&server, (unsigned)stream.size(), stream.data(), stream.data());
        const int result = MsgConnReceive(mc, stream.data(), (unsigned)stream.size(), nullptr);
        if (result != 1)
            break;  // the connection is broken: nothing more is read
    }
    MsgConnDestroy(mc, 0, 0);
    // The queries stay safe after whatever came.
    for (uint32_t party = 0; party < 8; ++party) {
        for (uint32_t i = 0; i < PartyCliGetPlayerCount(party) + 1; ++i)
            PartyCliGetMemberByPlayer(
                party, PartyCliGetPlayer(party, i) ? PartyCliGetPlayer(party, i)->playerId : i);
        for (uint32_t i = 0; i < 8; ++i) {
            PartyCliGetMember(party, i);
            PartyCliGetMemberByAgent(party, i);
        }
    }
    uint32_t cursor = 0;
    while (PartyCliNextBattle(&cursor)) {
    }
    cursor = 0;
    while (PartyCliSearchNext(&cursor)) {
    }
    FUZZ_CHECK(WithinCeilings(IPartyCliGetContext()));
    PartyCliReset();
    return 0;
}
