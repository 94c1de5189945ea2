// The skill icons and images before they exist: there is nothing to cache;
// every call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/game/skill.h"

void SkillIconCacheAcquire() {
    LogMsgA(LOG_VERBOSE, "Stand-in: SkillIconCacheAcquire()");
}

void SkillIconCacheRelease() {
    LogMsgA(LOG_VERBOSE, "Stand-in: SkillIconCacheRelease()");
}

void SkillIconCacheTrim(uint32_t keep) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SkillIconCacheTrim(%u)", keep);
}

void SkillImageOnUiMessage(uint32_t a, uint32_t b) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SkillImageOnUiMessage(%u, %u)", a, b);
}
