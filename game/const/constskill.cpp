// The skill table's accessors; the rows are generated (constskilldata.cpp).
#include "game/const/constskill.h"

#include <cmath>

#include "base/os/oserr.h"
#include "game/const/constdata.h"

const SkillData* ConstSkillGet(uint32_t skill) {
    ASSERT_TEXT(skill < CONST_SKILLS, "index < arrsize(s_skill)");
    return &s_skill[skill];
}

const int32_t* ConstSkillGetEnergy(uint32_t index) {
    ASSERT_TEXT(index < CONST_SKILL_ENERGY_INDICES, "index < arrsize(s_energyTable)");
    return &s_energyTable[index];
}

int32_t ConstSkillScaleValue(uint32_t rank, int32_t base, int32_t max) {
    // The product wraps as a 32-bit integer; the quotient is single
    // precision, rounded in the default mode (to nearest, halves to even).
    const int32_t product = (int32_t)(((uint32_t)max - (uint32_t)base) * rank);
    const float step = (float)product / 15.0f;
    // Adding as unsigned wraps where signed overflow would be undefined. Rank 12 from 10 to 4
    // gives -72 / 15 = -4.8, rounded to -5, so 5.
    const int32_t value = (int32_t)((uint32_t)base + (uint32_t)(int32_t)std::nearbyint(step));
    return value < 0 ? 0 : value;
}

uint8_t ConstSkillGetHotkeyConflicts(uint32_t skill, uint32_t hotkey,
                                     const uint32_t hotkeySkills[CONST_SKILL_BAR_SLOTS]) {
    ASSERT_TEXT(skill < CONST_SKILLS, "skill < arrsize(s_skill)");
    const SkillData& placed = s_skill[skill];
    const bool placedElite = (placed.flags & SKILLFLAG_ELITE) != 0;
    const bool placedLimited = (placed.flags & SKILLFLAG_LIMITED) != 0;
    uint8_t conflicts = 0;
    uint32_t limited = 0;
    // Runs from the highest slot down, which decides which limited skills are marked: with them in
    // slots 6, 4 and 2, the first two only count and slot 2 gets the bit.
    for (uint32_t s = CONST_SKILL_BAR_SLOTS; s-- > 0;) {
        const uint32_t k = hotkeySkills[s];
        // Every slot's own id is checked before its row is read.
        ASSERT_TEXT(k < CONST_SKILLS, "hotkeySkills[s] < arrsize(s_skill)");
        const SkillData& other = s_skill[k];
        const uint8_t bit = (uint8_t)(1u << s);
        // The target slot is not exempt here: a skill placed over itself in slot 6 yields 0x40.
        if (k == skill && !(placed.flags & SKILLFLAG_REPEATABLE)) {
            conflicts |= bit;
            continue;
        }
        // The skill in the target slot is about to be replaced, so it neither conflicts as an
        // elite nor counts as limited.
        if (placedElite && (other.flags & SKILLFLAG_ELITE) && s != hotkey) {
            conflicts |= bit;
        } else if (placedLimited && (other.flags & SKILLFLAG_LIMITED) && s != hotkey) {
            if (++limited >= 3)
                conflicts |= bit;
        } else if ((placed.title == 5 && other.title == 6) ||
                   (placed.title == 6 && other.title == 5)) {
            // Title conflicts have no such exemption, so the target slot can be marked too.
            conflicts |= bit;
        }
    }
    return conflicts;
}

// Decides by type alone; SKILLFLAG_KEEP_ACTION in a skill's flags is not consulted.
uint32_t ConstSkillTypeKeepsAction(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}
