// The skill descriptions before the skill helpers exist: a description is
// the skill row's text alone; every call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/ui/game/skill.h"

// The description's text alone, without the ranks' numbers.
const wchar_t* GmSkillGetDescription(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmSkillGetDescription(%u, %u, %u, %u)", skill, lowRank, highRank, concise);
    const SkillData* data = ConstSkillGet(skill);
    if (!data)
        return nullptr;
    return TextEncodeId(concise ? data->conciseText : data->descText);
}
