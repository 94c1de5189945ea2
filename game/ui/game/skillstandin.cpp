// The skill icons, images and descriptions before they exist: there is
// nothing to cache, and a description is the skill row's text alone;
// every call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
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

// The description's text alone, without the ranks' numbers.
const wchar_t* GmSkillGetDescription(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmSkillGetDescription(%u, %u, %u, %u)", skill, lowRank, highRank, concise);
    const SkillData* data = ConstSkillGet(skill);
    if (!data)
        return nullptr;
    return TextEncodeId(concise ? data->conciseText : data->descText);
}
