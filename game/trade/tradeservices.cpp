// The trade client's services in the product: the game connection and the
// UI's broadcast.
#include <cstring>

#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/trade/tradecli_int.h"
#include "net/msg/msgconn.h"

namespace {

void SendData(unsigned bytes, const void* data) {
    MsgConn* mc = GcGameGetConnection();
    if (!mc) {
        // The first four bytes of the data are read as the message id for the log line, so a
        // caller must pass at least four bytes. The copy goes through memcpy because the buffer
        // carries no promise of alignment.
        uint32_t id;
        memcpy(&id, data, sizeof(id));
        LogMsgA(LOG_DIAGNOSTIC, "Trade: message %u not sent: no game connection", id);
        return;
    }
    MsgConnSendData(mc, bytes, data);
}

void Broadcast(uint32_t msgId, void* param) {
    FrameBroadcastMessage(msgId, param, nullptr);
}

const TradeCliServices s_default = {SendData, Broadcast};

}  // namespace

const TradeCliServices* ITradeCliDefaultServices() {
    return &s_default;
}
