// The skills' shared UI pieces that the game frame drives.
#pragma once

#include <cstdint>

// The shared skill-icon texture cache: acquired while the game frame lives;
// trimmed to 100 icons when a map is left.
void SkillIconCacheAcquire();
void SkillIconCacheRelease();
void SkillIconCacheTrim(uint32_t keep);
// The skill-image module's handler of UI message 0x10000111 {a, b}.
void SkillImageOnUiMessage(uint32_t a, uint32_t b);

// The coded description of a skill over ranks lowRank..highRank, in its
// concise form when concise is not 0 (a scratch coded string); null for a
// skill the table does not hold.
const wchar_t* GmSkillGetDescription(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise);
