// A fake of what the skill list asks of the game (game/ui/game/controls/
// gmctlsklist.h, SkillListWorld): preferences kept in maps, a value change
// stored and broadcast (PREF_MSG_VALUE) and a flag change likewise
// (PREF_MSG_FLAG) as the preference store does, and the groups' remembered
// open states in a map whose toggles broadcast UI_MSG_SKILL_LIST_GROUP_EXPANDED
// as the skill-list context does. A test program links vh_fakesklistworld in
// place of the program's binding. Game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vhtest {

struct FakeSkillListWorldState {
    std::map<uint32_t, uint32_t> flags;
    std::map<uint32_t, uint32_t> values;
    // {agent, pref type, sort method, group key} -> open; absent: open.
    std::map<std::array<uint32_t, 4>, uint32_t> expanded;
    std::vector<std::array<uint32_t, 4>> toggles;
};

FakeSkillListWorldState& FakeSkillListWorld();
void FakeSkillListWorldReset();
// Stores and broadcasts, as PrefSetFlag does.
void FakeSkillListSetFlag(uint32_t pref, uint32_t value);

}  // namespace vhtest
