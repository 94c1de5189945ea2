// The agent views before they exist: there is nothing to hide or shade; the
// calls are logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/agentview/av.h"

void AvPushHidden() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvPushHidden()");
}

void AvPopHidden() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvPopHidden()");
}

void AvSetShadowPref(uint32_t index, uint32_t quality) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvSetShadowPref(%u, %u)", index, quality);
}
