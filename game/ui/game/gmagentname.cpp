/*
 * Turns a profession pair and an optional level into one coded text, choosing the text id by which
 * parts are present. Both ids are range-checked first, so the abbreviation lookups see only values
 * below CHAR_PROFESSIONS.
 */
#include "game/ui/game/gmagentname.h"

#include "base/rtl/log.h"
#include "game/const/constchar.h"

namespace {

// A profession the tables know, else none (0) with a log line: professions
// come from the server.
uint32_t GmAgentNameProfession(uint32_t profession) {
    if (profession < CHAR_PROFESSIONS)
        return profession;
    LogMsgA(LOG_WARNING, "Agent name: profession %u is not known; shown as none", profession);
    return 0;
}

}  // namespace

const CodedString* GmAgentFormatProfessions(uint32_t primary, uint32_t secondary, int32_t level) {
    primary = GmAgentNameProfession(primary);
    secondary = GmAgentNameProfession(secondary);
    const bool withLevel = level != GM_AGENT_NO_LEVEL;
    // Without a level this holds 0xFFFFFFFF, so each use below depends on withLevel. Level 0 is
    // still a level and is shown.
    const uint32_t levelValue = static_cast<uint32_t>(level);
    TextWordArray a, b;
    // Tested before the primary: professions 0 and 5 give text 826 with the abbreviation of 0 in
    // the first slot.
    if (secondary) {
        TextBufferEncodeId(&a, ConstCharGetProfessionAbbrev(primary));
        TextBufferEncodeId(&b, ConstCharGetProfessionAbbrev(secondary));
        return withLevel ? TextEncode(826, {{TEXT_PARAM_CODED1, a.Ptr()}, {TEXT_PARAM_CODED1 + 1, b.Ptr()},
                                            {TEXT_PARAM_NUM1, levelValue}})
                         : TextEncode(826, {{TEXT_PARAM_CODED1, a.Ptr()}, {TEXT_PARAM_CODED1 + 1, b.Ptr()}});
    }
    if (primary) {
        TextBufferEncodeId(&a, ConstCharGetProfessionAbbrev(primary));
        return withLevel ? TextEncode(825, {{TEXT_PARAM_CODED1, a.Ptr()}, {TEXT_PARAM_NUM1, levelValue}})
                         : TextEncode(825, {{TEXT_PARAM_CODED1, a.Ptr()}});
    }
    return withLevel ? TextEncode(705, {{TEXT_PARAM_NUM1, levelValue}}) : TextEncodeId(1);
}
