// The character rules and the pool values.
#include <cmath>
#include <limits>

#include "game/char/charcli.h"
#include "game/char/chardata.h"
#include "testsupport/vh_test.h"

namespace {

// A stretch of experiences that share one level: first is the lowest of them, and the stretch ends
// where the next row's first begins.
struct LevelRun {
    uint32_t first;
    uint32_t level;
    uint64_t requirement;
    uint64_t next;
};
// The rows must ascend by first and start at experience 0, because the walk below only moves
// forward.
const LevelRun s_levelRuns[] = {
#include "game/char/charlevels_reference.inc"
};

TEST(CharDataTest, LevelBoundsOfTheListedExperiences) {
    struct Case {
        uint32_t experience;
        uint32_t level;
        uint64_t requirement;
        uint64_t next;
    };
    // The pairs straddle two borders: 1999 and 2000 around level 1, and 182599 and 182600 where
    // the quadratic rule gives way to the linear one. Level 21 starts at (300 x 21 + 1700) x 21 =
    // 168000.
    const Case cases[] = {{0, 0, 0, 2000},
                          {1999, 0, 0, 2000},
                          {2000, 1, 2000, 4600},
                          {182599, 21, 168000, 182600},
                          {182600, 22, 182600, 197600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experience);
        uint64_t requirement = 0;
        uint64_t next = 0;
        EXPECT_EQ(CharDataExperienceGetLevelBounds(c.experience, &requirement, &next), c.level);
        EXPECT_EQ(requirement, c.requirement);
        EXPECT_EQ(next, c.next);
    }
}

// Every experience 0..400000 against the reference worked out in exact
// integers (tools/refs/gen_char_levels.py).
TEST(CharDataTest, LevelBoundsEqualTheReferenceForEveryExperience) {
    const unsigned runs = sizeof(s_levelRuns) / sizeof(s_levelRuns[0]);
    unsigned run = 0;
    for (uint32_t experience = 0; experience <= 400000; ++experience) {
        // Moves on once the next row's first is reached; the last row then serves all remaining
        // experiences.
        while (run + 1 < runs && s_levelRuns[run + 1].first <= experience)
            ++run;
        uint64_t requirement = 0;
        uint64_t next = 0;
        const uint32_t level = CharDataExperienceGetLevelBounds(experience, &requirement, &next);
        // Stops at the first mismatch, since one wrong formula could otherwise report hundreds of
        // thousands of failures.
        if (level != s_levelRuns[run].level || requirement != s_levelRuns[run].requirement ||
            next != s_levelRuns[run].next) {
            ADD_FAILURE() << "experience " << experience << ": level " << level << " bounds ("
                          << requirement << ", " << next << "), expected level "
                          << s_levelRuns[run].level;
            return;
        }
    }
}

// Near 2^32 the bounds are exact, the next one above 32 bits.
TEST(CharDataTest, LevelBoundsAtTheTopOfTheRange) {
    uint64_t requirement = 0;
    uint64_t next = 0;
    const uint32_t level = CharDataExperienceGetLevelBounds(0xFFFFFFFF, &requirement, &next);
    // (4294967295 + 147400) / 15000 is 286340. That level starts at 4294952600 and the next at
    // 4294967600, which would wrap to 304 in 32 bits.
    EXPECT_EQ(level, (0xFFFFFFFFull + 147400) / 15000);
    EXPECT_LE(requirement, 0xFFFFFFFFull);
    EXPECT_GT(next, 0xFFFFFFFFull);
    EXPECT_EQ(next - requirement, 15000u);
}

TEST(CharDataTest, AttributePointsAndSkillCosts) {
    EXPECT_EQ(CharDataAttribGetPoints(0), 0);
    EXPECT_EQ(CharDataAttribGetPoints(1), 1);
    EXPECT_EQ(CharDataAttribGetPoints(12), 20);
    EXPECT_EQ(CharDataAttribGetPointsNext(0), 1);
    // The next cost at rank 11 and the last cost at rank 12 read the same table entry, 20.
    EXPECT_EQ(CharDataAttribGetPointsNext(11), 20);
    EXPECT_EQ(CharDataAttribGetPointsNext(12), -1);
    // 13 is the first rank outside the table; the text is the one the assertion in chardata.cpp
    // carries.
    EXPECT_ASSERTS(CharDataAttribGetPoints(13), "level < arrsize(s_attribPoints)");
    EXPECT_ASSERTS(CharDataAttribGetPointsNext(13), "level < arrsize(s_attribPoints)");
    EXPECT_EQ(CharDataSkillBuyCost(0), 50u);
    EXPECT_EQ(CharDataSkillBuyCost(6), 125u);
    EXPECT_EQ(CharDataSkillBuyCost(19), 900u);
    EXPECT_EQ(CharDataSkillBuyCost(20), 1000u);
    EXPECT_EQ(CharDataSkillBuyCost(25), 1000u);
    // The largest count shows that purchases past the table keep its last price instead of
    // indexing beyond it.
    EXPECT_EQ(CharDataSkillBuyCost(0xFFFFFFFF), 1000u);
}

TEST(CharDataTest, AppearanceSlots) {
    // Bit 30 gives race 1, 0xA in bits 20 to 23 gives profession 10, and bit 0 gives sex 1.
    const uint32_t word = 0x40A00001;
    EXPECT_EQ(CharDataAppearanceGetSlot(CHAR_APPEARANCE_RACE, word), 1u);
    EXPECT_EQ(CharDataAppearanceGetSlot(CHAR_APPEARANCE_PROFESSION, word), 10u);
    EXPECT_EQ(CharDataAppearanceGetSlot(CHAR_APPEARANCE_SEX, word), 1u);
    EXPECT_EQ(CharCliAppearanceGetSlot(CHAR_APPEARANCE_PROFESSION, word), 10u);
    // Each slot's field: all ones in it read back whole, and nothing leaks
    // into the other slots.
    const uint32_t widths[CHAR_APPEARANCES] = {5, 5, 6, 4, 2, 4, 1, 5};
    uint32_t all = 0;
    for (uint32_t slot = 0; slot < CHAR_APPEARANCES; ++slot) {
        const uint32_t ones = (1u << widths[slot]) - 1;
        const uint32_t made = CharDataAppearanceMakeSlot(slot, 0xFFFFFFFF);
        // all gathers the bits of the slots made so far, so a shared bit shows up as soon as the
        // second slot claims it.
        EXPECT_EQ(all & made, 0u) << "slot " << slot << " overlaps";
        all |= made;
        EXPECT_EQ(CharDataAppearanceGetSlot(slot, made), ones);
        for (uint32_t other = 0; other < CHAR_APPEARANCES; ++other) {
            if (other != slot) {
                EXPECT_EQ(CharDataAppearanceGetSlot(other, made), 0u) << slot << " in " << other;
            }
        }
    }
    // With no overlaps, a full word proves that the slots leave no bit unused.
    EXPECT_EQ(all, 0xFFFFFFFFu);
    EXPECT_EQ(CharDataAppearanceMakeSlot(CHAR_APPEARANCE_PROFESSION, 10), 0x00A00000u);
    EXPECT_ASSERTS(CharDataAppearanceGetSlot(8, 0), "slot < arrsize(s_appearanceSlot)");
    EXPECT_ASSERTS(CharDataAppearanceMakeSlot(8, 0), "slot < arrsize(s_appearanceSlot)");
}

TEST(CharDataTest, TemplateUsesSecondary) {
    // Attribute 0 and skill 1 belong to some professions; find which.
    const uint32_t attribOwner = ConstAttribGetProfession(0);
    uint32_t skill = 1;
    // Looks for a skill whose profession is neither 0 nor the attribute's owner, so that a match
    // through the skill cannot be mistaken for one through the attribute. The search relies on the
    // skill table holding such a skill.
    while (ConstSkillGet(skill)->profession == 0 || ConstSkillGet(skill)->profession == attribOwner)
        ++skill;
    const uint32_t skillOwner = ConstSkillGet(skill)->profession;
    // CONST_SKILLS is the first id out of range, so these entries are skipped and cannot match a
    // profession.
    const uint32_t none[8] = {CONST_SKILLS, CONST_SKILLS, CONST_SKILLS, CONST_SKILLS,
                              CONST_SKILLS, CONST_SKILLS, CONST_SKILLS, CONST_SKILLS};
    // The count decides what is seen: 1 reaches only the skipped 60, while 2 also reaches
    // attribute 0. This shows that a skipped id does not end the scan.
    const uint32_t attribs[] = {60, 0};  // an id above 50 is skipped
    struct Case {
        uint32_t secondary;
        uint32_t attribCount;
        bool withSkill;
        bool expected;
    };
    // With secondary 0 the answer is false whatever else the build holds. The last row expects
    // false as well, because the search above made the two owners differ.
    const Case cases[] = {{0, 2, true, false},
                          {attribOwner, 2, false, true},
                          {attribOwner, 1, false, false},
                          {skillOwner, 0, true, true},
                          {skillOwner, 2, false, attribOwner == skillOwner}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondary << " " << c.attribCount << " " << c.withSkill);
        CharTemplateBuild build = {c.secondary, c.attribCount, attribs, {}};
        for (unsigned i = 0; i < 8; ++i)
            build.skills[i] = none[i];
        // A place in the middle of the array, so the scan has to get past skipped entries to find
        // it.
        if (c.withSkill)
            build.skills[5] = skill;
        EXPECT_EQ(CharDataTemplateUsesSecondary(build), c.expected);
    }
}

TEST(CharPoolTest, AdvanceRisesByTheRateAndStopsAtTheBounds) {
    struct Case {
        float value;
        float maximum;
        float rate;
        uint32_t elapsed;
        float expected;
    };
    const Case cases[] = {
        {50, 100, 10, 1500, 65},   // rate 10 over 1500 ms: +15
        {90, 100, 10, 1500, 100},  // stops at the maximum
        {10, 100, -10, 1500, 0},   // a positive pool stops at 0
        {-5, 100, -10, 1000, -5},  // a pool at or below 0 does not fall further
        {0, 100, -10, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.rate);
        CharPool pool = {c.value, c.maximum, c.rate, 1000};
        // Read before the advance on the same pool, so both ways must give the same value from the
        // same starting state.
        EXPECT_FLOAT_EQ(CharPoolGetAt(&pool, 1000 + c.elapsed), c.expected);
        EXPECT_EQ(pool.time, 1000u);  // GetAt stores nothing
        CharPoolAdvance(&pool, 1000 + c.elapsed);
        EXPECT_FLOAT_EQ(pool.value, c.expected);
        EXPECT_EQ(pool.time, 1000u + c.elapsed);
    }
}

TEST(CharPoolTest, SetMaxFollows) {
    struct Case {
        uint32_t range;
        bool follow;
        float expected;
        int result;
    };
    // From 80 of 100, a range of 150 adds 50 and a range of 50 takes 50 away. Without follow the
    // 80 stays, an equal range returns 0, and a range of 0 is refused with the old maximum kept.
    const Case cases[] = {{150, true, 130, 1}, {50, true, 30, 1},  {150, false, 80, 1},
                          {100, true, 80, 0},  {105, true, 85, 1}, {0, true, 80, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << " " << c.follow);
        // With rate 0, the advance inside CharPoolSetMax leaves 80 alone, so only the change of
        // maximum shows in the result.
        CharPool pool = {80, 100, 0, 0};
        EXPECT_EQ(CharPoolSetMax(&pool, 10, c.range, c.follow), c.result);
        EXPECT_FLOAT_EQ(pool.value, c.expected);
        EXPECT_FLOAT_EQ(pool.maximum, c.result < 0 ? 100.0f : (float)c.range);
    }
    // An increase is capped at the new maximum.
    CharPool full = {100, 100, 0, 0};
    full.value = 100;
    CharPool over = {120, 100, 0, 0};  // above its maximum, as a server may leave it
    EXPECT_EQ(CharPoolSetMax(&over, 0, 110, true), 1);
    // The advance first caps 120 at the old maximum of 100, then the increase of 10 makes 110.
    EXPECT_FLOAT_EQ(over.value, 110);
    EXPECT_EQ(CharPoolSetMax(&full, 0, 150, true), 1);
    EXPECT_FLOAT_EQ(full.value, 150);
}

TEST(CharPoolTest, ServerFloatsThatBreakTheRulesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CharPool pool = {40, 100, 0, 5};
    const CharPool before = pool;
    // 1.0000001f becomes the nearest float above 1, the tightest value to refuse. -inf is not
    // above 1, so only the finiteness check stops it.
    for (float fraction : {nan, 2.0f, 1.0000001f, inf, -inf}) {
        SCOPED_TRACE(fraction);
        EXPECT_FALSE(CharPoolSetFraction(&pool, 9, fraction));
        // CharPool is four 4-byte fields without padding, so comparing bytes covers it whole. A
        // refused call that still stored 9 as the time would fail here.
        EXPECT_EQ(memcmp(&pool, &before, sizeof(pool)), 0);
    }
    EXPECT_FALSE(CharPoolSetValue(&pool, 9, nan));
    EXPECT_FALSE(CharPoolSetDelta(&pool, 9, nan, 1, true));
    EXPECT_FALSE(CharPoolSetDelta(&pool, 9, 1, inf, true));
    EXPECT_EQ(CharPoolSetRate(&pool, 9, nan), -1);
    EXPECT_EQ(CharPoolSetRate(&pool, 9, -inf), -1);
    EXPECT_EQ(memcmp(&pool, &before, sizeof(pool)), 0);

    EXPECT_TRUE(CharPoolSetFraction(&pool, 9, 0.5f));
    EXPECT_FLOAT_EQ(pool.value, 50);
    // Exactly 1 is the largest fraction accepted.
    EXPECT_TRUE(CharPoolSetFraction(&pool, 10, 1.0f));
    EXPECT_FLOAT_EQ(pool.value, 100);
    EXPECT_EQ(pool.time, 10u);
}

TEST(CharPoolTest, ValueDeltaAndRate) {
    CharPool pool = CharPoolMake();
    EXPECT_FLOAT_EQ(pool.value, 1);
    EXPECT_FLOAT_EQ(pool.maximum, 1);
    EXPECT_FLOAT_EQ(pool.rate, 0);
    EXPECT_EQ(pool.time, 0u);
    // CharPoolMake leaves a maximum of 1, so it is raised directly to give the cases room.
    pool.maximum = 100;
    EXPECT_TRUE(CharPoolSetValue(&pool, 1, 250));
    EXPECT_FLOAT_EQ(pool.value, 100);
    struct Case {
        float base;
        float delta;
        bool clamp;
        float expected;
    };
    // 50 - 70 stops at 0 with clamp and reaches -20 without. From -10 a further loss is held at
    // -10, while a gain of 5 is allowed through to -5. The pool is reused between rows because
    // base replaces its stored value.
    const Case cases[] = {{50, 70, true, 100}, {50, -70, true, 0},   {50, -70, false, -20},
                          {-10, -5, true, -10}, {-10, 5, true, -5},  {0, -5, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " " << c.delta << " " << c.clamp);
        EXPECT_TRUE(CharPoolSetDelta(&pool, 2, c.base, c.delta, c.clamp));
        EXPECT_FLOAT_EQ(pool.value, c.expected);
    }
    // A rate change first advances under the old rate.
    CharPool regen = {10, 100, 10, 0};
    // An equal rate returns 0 without advancing, so value stays 10 and time stays 0.
    EXPECT_EQ(CharPoolSetRate(&regen, 1000, 10), 0);
    EXPECT_FLOAT_EQ(regen.value, 10);
    EXPECT_EQ(CharPoolSetRate(&regen, 2000, -5), 1);
    // 2000 ms at the old rate of 10 add 20 to 10. From there, -5 per second over the next 2000 ms
    // gives the 20 read at 4000.
    EXPECT_FLOAT_EQ(regen.value, 30);
    EXPECT_EQ(regen.time, 2000u);
    EXPECT_FLOAT_EQ(CharPoolGetAt(&regen, 4000), 20);
}

}  // namespace
