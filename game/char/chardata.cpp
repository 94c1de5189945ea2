/*
 * Packs and reads appearance fields, answers cost and level questions from fixed tables and
 * formulas, and computes regenerating pool values. The rule functions keep no state of their own;
 * a pool's state lives in the caller's CharPool. There value is the amount as of time, and the
 * present amount is worked out from rate on demand, so the two fields have to be written as a
 * pair. Operations that set the value replace both, while a new maximum or rate first advances the
 * pool under the old ones. Advanced and Bound hold the arithmetic that these paths share.
 */
#include "game/char/chardata.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"

namespace {

struct AppearanceSlot {
    uint32_t slot;
    uint32_t offset;
    uint32_t bits;
};

// The fields tile the 32-bit word without gap or overlap: from bit 0 up they are slots 6, 5, 7, 1,
// 0, 3, 2 and 4. Changing an offset or width changes the meaning of every word already packed.
const AppearanceSlot s_appearanceSlot[] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};
static_assert(sizeof(s_appearanceSlot) / sizeof(s_appearanceSlot[0]) == CHAR_APPEARANCES,
              "one row per appearance slot");

// Entry r: the points from rank r to r + 1; none after 12.
const int32_t s_attribPoints[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};
constexpr uint32_t CHAR_ATTRIB_RANKS = 13;
static_assert(sizeof(s_attribPoints) / sizeof(s_attribPoints[0]) == CHAR_ATTRIB_RANKS,
              "ranks 0..12");

const uint32_t s_skillBuyCost[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                   300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
constexpr uint32_t SKILL_BUY_COUNTS = sizeof(s_skillBuyCost) / sizeof(s_skillBuyCost[0]);
static_assert(SKILL_BUY_COUNTS == 21, "counts 0..20");

// The first level of the linear rule and its experience.
constexpr uint32_t LINEAR_LEVEL = 22;
// Both rules meet here: (300 x 22 + 1700) x 22 and 15000 x 22 - 147400 are each 182600, so the
// requirement has no jump at level 22.
constexpr uint64_t LINEAR_EXPERIENCE = 182600;

// Rows are found by index, so the second assertion catches a table whose rows were reordered.
const AppearanceSlot& Slot(uint32_t slot) {
    ASSERT_TEXT(slot < CHAR_APPEARANCES, "slot < arrsize(s_appearanceSlot)");
    const AppearanceSlot& data = s_appearanceSlot[slot];
    ASSERT_TEXT(data.slot == slot, "data.slot == slot");
    return data;
}

bool Finite(float x) {
    return std::isfinite(x);
}

// The cap at the maximum and the floor (0 when base > 0, else base).
float Bound(float value, float maximum, float base, bool clamp) {
    if (value > maximum)
        return maximum;
    if (clamp) {
        // A base at or below 0 is its own floor: from -5 a negative change leaves -5, neither
        // sinking further nor being lifted to 0. A positive base stops at 0.
        const float floor = base > 0.0f ? 0.0f : base;
        if (value < floor)
            return floor;
    }
    return value;
}

float Advanced(const CharPool* pool, uint32_t t) {
    // The unsigned difference read as signed stays right when the clock wraps: from 0xFFFFFFFB to
    // 5 is 10 ms. The two times must lie less than 2^31 ms apart.
    const int32_t elapsed = (int32_t)(t - pool->time);
    const float value = pool->value + pool->rate * (float)elapsed / 1000.0f;
    return Bound(value, pool->maximum, pool->value, true);
}

}  // namespace

uint32_t CharDataAppearanceMakeSlot(uint32_t slot, uint32_t value) {
    const AppearanceSlot& data = Slot(slot);
    // Bits of value beyond the width are dropped silently, which keeps them out of the
    // neighbouring fields.
    return (value & ((1u << data.bits) - 1)) << data.offset;
}

uint32_t CharDataAppearanceGetSlot(uint32_t slot, uint32_t word) {
    const AppearanceSlot& data = Slot(slot);
    return (word >> data.offset) & ((1u << data.bits) - 1);
}

// The character screens' name for the same rule.
uint32_t CharCliAppearanceGetSlot(uint32_t slot, uint32_t appearance) {
    return CharDataAppearanceGetSlot(slot, appearance);
}

uint32_t CharCliAppearanceMakeSlot(uint32_t slot, uint32_t value) {
    return CharDataAppearanceMakeSlot(slot, value);
}

int32_t CharDataAttribGetPoints(uint32_t level) {
    ASSERT_TEXT(level < CHAR_ATTRIB_RANKS, "level < arrsize(s_attribPoints)");
    return level ? s_attribPoints[level - 1] : 0;
}

int32_t CharDataAttribGetPointsNext(uint32_t level) {
    ASSERT_TEXT(level < CHAR_ATTRIB_RANKS, "level < arrsize(s_attribPoints)");
    return s_attribPoints[level];
}

uint64_t CharDataExperienceGetSkillRequirement(uint32_t level) {
    const uint64_t n = level;
    if (n < LINEAR_LEVEL)
        return (300 * n + 1700) * n;
    return 15000 * n - 147400;
}

uint32_t CharDataExperienceGetLevelBounds(uint32_t experience, uint64_t* requirement,
                                          uint64_t* nextRequirement) {
    ASSERT(requirement);
    ASSERT(nextRequirement);
    uint32_t n;
    // The sum is taken in 64 bits because it can pass 2^32 near the top of the range.
    if (experience >= LINEAR_EXPERIENCE) {
        n = (uint32_t)(((uint64_t)experience + 147400) / 15000);
    } else {
        // The inverse of the quadratic rule; the square root may be off by
        // one either way, which the steps below correct.
        const double root = std::sqrt(1200.0 * experience + 2890000.0);
        // Solves 300 n^2 + 1700 n = experience, with 2890000 being 1700 squared. For 2000 the root
        // is 2300, and (2300 - 1700) / 600 gives 1. For 1999 it is about 2299.74; if the
        // difference rounds to 600, n is 1 and the check against R(1) = 2000 takes it back to 0.
        // The decrement cannot wrap, since R(0) is 0 and never exceeds experience.
        n = MathRoundToUnsigned((float)(root - 1700.0)) / 600;
        if (CharDataExperienceGetSkillRequirement(n) > experience)
            --n;
        else if (CharDataExperienceGetSkillRequirement(n + 1) <= experience)
            ++n;
    }
    *requirement = CharDataExperienceGetSkillRequirement(n);
    *nextRequirement = CharDataExperienceGetSkillRequirement(n + 1);
    ASSERT_TEXT(experience >= *requirement,
                "experience >= CharDataExperienceGetSkillRequirement(skills)");
    ASSERT(experience < *nextRequirement);
    return n;
}

uint32_t CharDataSkillBuyCost(uint32_t count) {
    return count < SKILL_BUY_COUNTS ? s_skillBuyCost[count] : s_skillBuyCost[SKILL_BUY_COUNTS - 1];
}

bool CharDataTemplateUsesSecondary(const CharTemplateBuild& build) {
    if (!build.secondary)
        return false;
    ASSERT(build.attribIds || !build.attribCount);
    for (uint32_t i = 0; i < build.attribCount; ++i) {
        const uint32_t attrib = build.attribIds[i];
        // The range check has to come before the table lookup; an id outside it is passed over and
        // the scan goes on.
        if (attrib < CHAR_ATTRIBS && ConstAttribGetProfession(attrib) == build.secondary)
            return true;
    }
    for (uint32_t skill : build.skills) {
        if (skill < CONST_SKILLS && ConstSkillGet(skill)->profession == build.secondary)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Pool values.

CharPool CharPoolMake() {
    return CharPool{1.0f, 1.0f, 0.0f, 0};
}

bool CharPoolSetDelta(CharPool* pool, uint32_t t, float base, float delta, bool clamp) {
    ASSERT(pool);
    // The sum is tested as well, since two finite floats can add up to infinity, such as 3e38 +
    // 3e38.
    if (!Finite(base) || !Finite(delta) || !Finite(base + delta))
        return false;
    // The floor comes from the base passed in, not from the stored value, which is overwritten
    // without being advanced first.
    pool->value = Bound(base + delta, pool->maximum, base, clamp);
    pool->time = t;
    return true;
}

void CharPoolAdvance(CharPool* pool, uint32_t t) {
    ASSERT(pool);
    // Must run before time is stored, because Advanced measures the elapsed time from the old one.
    pool->value = Advanced(pool, t);
    pool->time = t;
}

float CharPoolGetAt(const CharPool* pool, uint32_t t) {
    ASSERT(pool);
    return Advanced(pool, t);
}

bool CharPoolSetFraction(CharPool* pool, uint32_t t, float fraction) {
    ASSERT(pool);
    if (!Finite(fraction) || fraction > 1.0f)
        return false;
    pool->value = fraction * pool->maximum;
    pool->time = t;
    return true;
}

bool CharPoolSetValue(CharPool* pool, uint32_t t, float x) {
    ASSERT(pool);
    if (!Finite(x))
        return false;
    pool->value = x < pool->maximum ? x : pool->maximum;
    pool->time = t;
    return true;
}

int CharPoolSetMax(CharPool* pool, uint32_t t, uint32_t range, bool follow) {
    ASSERT(pool);
    if (!range)
        return -1;
    const float maximum = (float)range;
    if (pool->maximum == maximum)
        return 0;
    // Regeneration up to t counts against the old maximum, so this precedes the change. It also
    // caps a value that stood above that maximum.
    CharPoolAdvance(pool, t);
    const float change = maximum - pool->maximum;
    pool->maximum = maximum;
    if (follow) {
        // A decrease has no floor: 30 of 100 becomes -20 of 50. Without follow, a value above the
        // new maximum stays stored until the next advance caps it.
        pool->value += change;
        if (change > 0.0f && pool->value > maximum)
            pool->value = maximum;
    }
    return 1;
}

int CharPoolSetRate(CharPool* pool, uint32_t t, float rate) {
    ASSERT(pool);
    if (!Finite(rate))
        return -1;
    if (pool->rate == rate)
        return 0;
    // The time before t is settled at the old rate; otherwise the new rate would apply to it
    // retroactively.
    CharPoolAdvance(pool, t);
    pool->rate = rate;
    return 1;
}
