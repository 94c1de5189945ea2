// The party client's services in the product: the game connection, the UI's
// broadcast, the agent views (and their question of who is in the party),
// the character client's players and the mission client's tournaments and
// map.
#include <cstring>

#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/agentview/av.h"
#include "game/agentview/avenv.h"
#include "game/char/charplayer.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/party/partycli_int.h"
#include "net/msg/msgconn.h"

namespace {

void SendData(unsigned bytes, const void* data) {
    MsgConn* mc = GcGameGetConnection();
    if (!mc) {
        uint32_t id;
        memcpy(&id, data, sizeof(id));
        LogMsgA(LOG_DIAGNOSTIC, "Party protocol: message %u not sent: no game connection", id);
        return;
    }
    MsgConnSendData(mc, bytes, data);
}

void Broadcast(uint32_t msgId, void* param) {
    FrameBroadcastMessage(msgId, param, nullptr);
}

bool TournExists(uint32_t eventId) {
    return MissionCliTournGet(eventId) != nullptr;
}

bool MapWord(uint32_t n, uint32_t* value) {
    const uint32_t map = MissionCliGetMapId();
    if (map >= MISSIONS || n >= sizeof(MissionClientData) / 4)
        return false;
    uint32_t words[sizeof(MissionClientData) / 4];
    memcpy(words, ConstMissionGet(map), sizeof(words));
    *value = words[n];
    return true;
}

// The agent views ask the party client who is in the player's party (their
// party flag); the product links both, so the question is set at start.
struct PartyAgentViewQuery {
    PartyAgentViewQuery() { AvSetPartyQuery(IPartyHasCharacter); }
};
const PartyAgentViewQuery s_partyAgentViewQuery;

const PartyCliServices s_default = {
    SendData,
    Broadcast,
    AvCharRefreshPartyState,
    AvRefreshPartyStates,
    CharCliPlayerGetAgentId,
    TournExists,
    MissionCliTournGetType,
    MissionCliTournUpdate,
    MapWord,
};

}  // namespace

const PartyCliServices* IPartyCliDefaultServices() {
    return &s_default;
}
