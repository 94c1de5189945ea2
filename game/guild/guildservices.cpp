// The guild client's services in the product: the game connection, the auth
// connection, the mission client's character name, the clock and the UI's
// broadcast.
#include <cstring>

#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/guild/guildcli_int.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgconn.h"

namespace {

void SendData(unsigned bytes, const void* data) {
    MsgConn* mc = GcGameGetConnection();
    if (!mc) {
        uint32_t id;
        memcpy(&id, data, sizeof(id));
        LogMsgA(LOG_DIAGNOSTIC, "Guild protocol: message %u not sent: no game connection", id);
        return;
    }
    MsgConnSendData(mc, bytes, data);
}

// The auth layer opens its connection at login and keeps it; the guild's
// connect notice only reports when it is not there.
void OpenAuthConnection() {
    if (const int32_t status = GcApiCheckAuthConnection())
        LogMsgA(LOG_WARNING, "Guild: game server connected without an auth connection (%d)",
                (int)status);
}

void Broadcast(uint32_t msgId, void* param) {
    FrameBroadcastMessage(msgId, param, nullptr);
}

const GuildCliServices s_default = {
    SendData,
    OpenAuthConnection,
    MissionCliGetCharacterName,
    TimeGetCurrentMs,
    Broadcast,
};

}  // namespace

const GuildCliServices* IGuildCliDefaultServices() {
    return &s_default;
}
