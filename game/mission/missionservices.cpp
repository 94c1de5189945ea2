// The mission client's services in the product: the game connection, the
// account session, preferences, languages, the map, the agents, the agent
// view, the item and party clients and the UI's broadcast.
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "game/agentview/av.h"
#include "game/lang/lang.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missiontransfer.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/party/partycli.h"
#include "game/pref/prapi.h"
#include "net/msg/msgconn.h"

namespace {

void TransferMessage(uint32_t id, const void* message) {
    IMissionOnTransferMessage(id, message);
}

void Broadcast(uint32_t msgId, void* param) {
    FrameBroadcastMessage(msgId, param, nullptr);
}

const MissionCliServices s_default = {
    GcGameGetConnection,
    MsgConnSendData,
    MsgConnSend,
    GcApiGetAccessMask,
    GcApiGetFeatureMask,
    GcApiGetTerritory,
    GcApiGetAccountTerritory,
    GcApiGetGuid,
    GcApiSetInstanceValues,
    PrefGetValue,
    LangIsTextLanguage,
    LangIsAudioLanguage,
    MapIsPathConsistent,
    AgentDisableSyncWarning,
    MapFadeEnvironment,
    MapSetEnvironmentOverride,
    MapClearEnvironmentOverride,
    AvMusicSetArea,
    ItemCliSetInstanceFlag,
    PartyCliGetPlayerPartyId,
    PartyCliIsEntering,
    PartyCliIsEntryBlocked,
    PartyCliCanFormParty,
    TransferMessage,
    Broadcast,
    TimeGetCurrentMs,
    TimeGetSeconds,
};

}  // namespace

const MissionCliServices* IMissionCliDefaultServices() {
    return &s_default;
}

void ItemCliSetInstanceFlag(uint32_t value) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ItemCliSetInstanceFlag(%u)", value);
}
