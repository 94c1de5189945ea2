// The skill texts the account pages ask of the game view before its skill
// helpers exist (stand-in: skillstandin.cpp).
#pragma once

#include <cstdint>

// The coded description of a skill over ranks lowRank..highRank, in its
// concise form when concise is not 0 (a scratch coded string); null for a
// skill the table does not hold.
const wchar_t* GmSkillGetDescription(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise);
