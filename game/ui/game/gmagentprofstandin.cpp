// The profession line of an agent until the HUD's name label lands
// (stand-in): the character client's professions, no level (the client
// keeps no level of other agents yet).
#include "game/char/charscore.h"
#include "game/ui/game/gmagentname.h"

namespace {

uint32_t GmAgentProfStandInKnown(uint32_t profession) {
    return profession == CHAR_PROFESSION_NONE ? 0 : profession;
}

}  // namespace

const CodedString* GmAgentGetProfessionText(uint32_t agentId, bool withLevel) {
    (void)withLevel;
    return GmAgentFormatProfessions(GmAgentProfStandInKnown(ProfessionGetPrimary(agentId)),
                                    GmAgentProfStandInKnown(ProfessionGetSecondary(agentId)), GM_AGENT_NO_LEVEL);
}
