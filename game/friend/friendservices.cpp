// The friend list's services in the product: the auth layer's friend
// transactions, the event system and the UI's broadcast.
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/friend/friendcli_int.h"
#include "game/net/cli/gcapi.h"

namespace {

bool AuthConnected() {
    return GcApiCheckAuthConnection() == 0;
}

void Register(void (*handler)(const EventHdr*, const void*)) {
    EventRegisterHandler(EVENT_MESSAGE, handler, 0);
}

void Unregister(void (*handler)(const EventHdr*, const void*)) {
    EventUnregisterHandler(EVENT_MESSAGE, handler);
}

void Broadcast(uint32_t msgId, void* param) {
    FrameBroadcastMessage(msgId, param, nullptr);
}

const FriendListServices s_default = {
    GcApiSetFriend,
    GcApiSetFriendById,
    GcApiSetFriendName,
    GcApiSetFriendStatus,
    AuthConnected,
    Register,
    Unregister,
    Broadcast,
};

}  // namespace

const FriendListServices* IFriendListDefaultServices() {
    return &s_default;
}
