// Character rules that depend on no server state: the packed appearance word,
// attribute rank costs, experience levels, skill purchase costs, whether a
// build needs its secondary profession, and the pool value (a regenerating
// quantity such as health or energy) with its operations.
//
// Contracts: an index out of a table is the caller's fault (fatal
// assertion). The pool operations are fed by server values: every float that
// is NaN or infinite, and every value that breaks a pool rule, is refused
// with false and leaves the pool as it was; the message handler that called
// logs the refusal with its message id. Game thread only; nothing locks.
#pragma once

#include <cstdint>

#include "game/const/constchar.h"

// Appearance slots with a name (CHAR_APPEARANCES, CHAR_APPEARANCE_RACES and
// CHAR_APPEARANCE_SEXES come from the rule tables).
enum : uint32_t {
    CHAR_APPEARANCE_PROFESSION = 3,
    CHAR_APPEARANCE_RACE = 4,
    CHAR_APPEARANCE_SEX = 6,
};

// The value masked to the slot's width, shifted to its place in the word.
uint32_t CharDataAppearanceMakeSlot(uint32_t slot, uint32_t value);
// The slot's bits of a packed appearance word.
uint32_t CharDataAppearanceGetSlot(uint32_t slot, uint32_t word);

// Ranks run 0..12. What the last rank cost (0 for rank 0), and what the next
// one costs (-1 at rank 12). Both assert "level < arrsize(s_attribPoints)".
int32_t CharDataAttribGetPoints(uint32_t level);
int32_t CharDataAttribGetPointsNext(uint32_t level);

// The experience at which level n is reached, in 64 bits: R(n) = (300 n +
// 1700) n below 22, 15000 n - 147400 from 22 on.
uint64_t CharDataExperienceGetSkillRequirement(uint32_t level);
// The level n with R(n) <= experience < R(n + 1); *requirement = R(n),
// *nextRequirement = R(n + 1) (above 2^32 near the top of the range).
uint32_t CharDataExperienceGetLevelBounds(uint32_t experience, uint64_t* requirement,
                                          uint64_t* nextRequirement);

// The gold the count-th skill purchase costs (1000 from count 20 on).
uint32_t CharDataSkillBuyCost(uint32_t count);

// What CharDataTemplateUsesSecondary reads of a skill build.
struct CharTemplateBuild {
    uint32_t secondary;       // profession, 0 = none
    uint32_t attribCount;     // entries used of attribIds
    const uint32_t* attribIds;
    uint32_t skills[8];
};
// True when an attribute of the build (ids above 50 skipped) or one of its
// skills (ids of CONST_SKILLS and above skipped) belongs to the secondary
// profession; false for a build without one.
bool CharDataTemplateUsesSecondary(const CharTemplateBuild& build);

// ---------------------------------------------------------------------------
// Pool values. Times are milliseconds of the server-synchronous clock; each
// operation that changes the pool stores t as its time.

struct CharPool {
    float value;
    float maximum;
    float rate;     // change per second
    uint32_t time;  // of the last update
};

// {1, 1, 0, 0}.
CharPool CharPoolMake();

// value := base + delta, capped at the maximum; with clamp, a value below the
// floor (0 when base > 0, else base) becomes the floor.
bool CharPoolSetDelta(CharPool* pool, uint32_t t, float base, float delta, bool clamp);
// value := value + rate x (t - time) / 1000 with the same cap and floor (the
// old value as base). A t before the pool's time moves it back as far.
void CharPoolAdvance(CharPool* pool, uint32_t t);
// What CharPoolAdvance would give at t; stores nothing.
float CharPoolGetAt(const CharPool* pool, uint32_t t);
// value := fraction x maximum; fraction above 1 refused.
bool CharPoolSetFraction(CharPool* pool, uint32_t t, float fraction);
// value := min(x, maximum).
bool CharPoolSetValue(CharPool* pool, uint32_t t, float x);
// -1 (refused) for a range of 0; 0 when the maximum already equals range;
// else advances to t, sets the maximum and, with follow, moves the value by
// the change (an increase capped at the new maximum, a decrease in full);
// then 1.
int CharPoolSetMax(CharPool* pool, uint32_t t, uint32_t range, bool follow);
// -1 (refused) for NaN or infinity; 0 when unchanged; else advances to t,
// stores the rate, 1.
int CharPoolSetRate(CharPool* pool, uint32_t t, float rate);
