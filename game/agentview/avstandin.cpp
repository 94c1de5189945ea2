// The agent views before they exist: there is nothing to hide or shade; the
// calls are logged ("Stand-in: ...") and the agents' shadow quality kept.
#include "base/rtl/log.h"
#include "game/agentview/av.h"

namespace {

uint32_t s_shadowQuality;

}  // namespace

void AvPushHidden() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvPushHidden()");
}

void AvPopHidden() {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvPopHidden()");
}

void AvSetShadowPref(uint32_t index, uint32_t quality) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvSetShadowPref(%u, %u)", index, quality);
    if (index == 0)
        s_shadowQuality = quality;
}

uint32_t AvGetShadowPref() {
    return s_shadowQuality;
}
