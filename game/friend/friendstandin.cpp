// The friend client before it exists: it keeps the player's status, and
// every call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/friend/friendcli.h"
#include "game/friend/friendstandin.h"

namespace {

uint32_t s_status = FRIEND_STATUSES;

}  // namespace

void FriendCliStart() {
    LogMsgA(LOG_VERBOSE, "Stand-in: FriendCliStart()");
}

void FriendCliStop() {
    LogMsgA(LOG_VERBOSE, "Stand-in: FriendCliStop()");
}

void FriendSetStatus(uint32_t status) {
    LogMsgA(LOG_VERBOSE, "Stand-in: FriendSetStatus(%u)", status);
    s_status = status;
}

uint32_t FriendStandInStatus() {
    return s_status;
}

void FriendStandInReset() {
    s_status = FRIEND_STATUSES;
}
