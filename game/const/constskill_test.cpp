/*
 * Checks the skill table's rows and bounds, the uniqueness of its text ids, the rank scaling and
 * the skill bar's conflict mask. The conflict cases name no skill ids: FindSkills searches the
 * table for rows with the wanted flags or title, so they keep working when rows change, as long as
 * enough matching skills exist. Expected masks have bit s set for slot s. The tests are
 * independent of one another.
 */
#include "game/const/constskill.h"

#include <functional>
#include <set>
#include <vector>

#include "game/const/constmission.h"
#include "testsupport/vh_test.h"

namespace {

// The first real skills that match, none of them titled 5 or 6 unless asked.
std::vector<uint32_t> FindSkills(const std::function<bool(const SkillData&)>& match, size_t count) {
    std::vector<uint32_t> found;
    // Starts at 1 because row 0 is the empty skill, and stops once enough are found.
    for (uint32_t i = 1; i < CONST_SKILLS && found.size() < count; ++i) {
        if (match(*ConstSkillGet(i)))
            found.push_back(i);
    }
    EXPECT_EQ(found.size(), count) << "the table lacks skills for this case";
    // After a shortfall the list is padded with skill 0, so callers can still index up to count -
    // 1 without reading past the end.
    found.resize(count, 0);
    return found;
}

// Keeps the rule on titles 5 and 6 from adding bits to cases meant for another rule.
bool Untitled(const SkillData& s) {
    return s.title != 5 && s.title != 6;
}

}  // namespace

TEST(ConstSkillTest, RowsAndBounds) {
    // Row 0 shows how "none" is stored: attribute, title and altSkill hold their table's row
    // count, not 0, since 0 is a real index there.
    const SkillData& empty = *ConstSkillGet(0);
    EXPECT_EQ(empty.skillId, 0u);
    EXPECT_EQ(empty.type, 0u);
    EXPECT_EQ(empty.profession, 0u);
    EXPECT_EQ(empty.attribute, CHAR_ATTRIBS);
    EXPECT_EQ(empty.title, CONST_TITLES);
    EXPECT_EQ(empty.altSkill, CONST_SKILLS);
    EXPECT_EQ(empty.icon, 0u);
    EXPECT_STREQ(empty.imageFile, L"");
    EXPECT_EQ(ConstSkillGet(CONST_SKILLS - 1)->skillId, CONST_SKILLS - 1);
    EXPECT_ASSERTS(ConstSkillGet(CONST_SKILLS), "index < arrsize(s_skill)");

    EXPECT_EQ(*ConstSkillGetEnergy(18), -1);
    // An energy index is not the cost itself: index 11 stands for 15.
    EXPECT_EQ(*ConstSkillGetEnergy(11), 15);
    EXPECT_EQ(*ConstSkillGetEnergy(0), 0);
    EXPECT_ASSERTS(ConstSkillGetEnergy(19), "index < arrsize(s_energyTable)");
}

// The skills' texts keep clear of the texts the program names itself: a
// character's chapter shows its chapter name, never a skill's text.
TEST(ConstSkillTest, TextsKeepClearOfTheChaptersTexts) {
    std::set<uint32_t> fixed;
    for (uint32_t c = 0; c < CHAPTERS; ++c)
        fixed.insert({ConstChapterGetName(c), ConstChapterGetShortName(c), ConstChapterGetCreateName(c)});
    // One set for the three kinds of text, so an id shared between one skill's name and another's
    // description is also caught.
    std::set<uint32_t> seen;
    for (uint32_t i = 1; i < CONST_SKILLS; ++i) {
        const SkillData& s = *ConstSkillGet(i);
        for (uint32_t text : {s.nameText, s.descText, s.conciseText}) {
            EXPECT_FALSE(fixed.count(text)) << "skill " << i << " text " << text;
            EXPECT_TRUE(seen.insert(text).second) << "skill " << i << " text " << text << " twice";
        }
    }
}

TEST(ConstSkillTest, ScaleValue) {
    struct Case {
        uint32_t rank;
        int32_t base, max, want;
    };
    // Between 2^20 and 2^21 neighbouring floats lie 0.125 apart. That is why 15728648 / 15 =
    // 1048576.533 is stored as 1048576.5 and becomes an exact half; in double precision it would
    // round up to 1048577.
    const Case cases[] = {
        {12, 10, 4, 5},    // falls with rank: 10 + round(-4.8)
        {15, 0, 3, 3},
        {15, 5, -20, 0},   // below 0 clamps
        {0, 7, 100, 7},
        {20, 0, 15, 20},   // extrapolates past 15
        {5, 0, 9, 3},
        {1, 0, 37, 2},     // 2.467
        {3, 0, 37, 7},     // 7.4
        {5, 0, 1, 0},      // 0.333
        {15, 131072, 131072, 131072},
        // The quotient is single precision, and halves go to the even
        // neighbour: 1048576.53 is 1048576.5 there and rounds down,
        // 1048577.47 is 1048577.5 and rounds up.
        {1, 0, 15728648, 1048576},
        {1, 0, 15728662, 1048578},
        {1, 15728648, 0, 15728648 - 1048576},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstSkillScaleValue(c.rank, c.base, c.max), c.want)
            << c.rank << " " << c.base << " " << c.max;
    }
}

TEST(ConstSkillTest, KeepsActionTypes) {
    // Covers the type values 0 to 29 that SkillData::type can hold.
    for (uint32_t type = 0; type < 30; ++type)
        EXPECT_EQ(ConstSkillTypeKeepsAction(type),
                  type == 3 || type == 15 || type == 16 || type == 20 ? 1u : 0u)
            << type;
}

TEST(ConstSkillTest, HotkeyConflicts) {
    // Each group excludes the other groups' flags, so that a case exercises one rule at a time.
    const auto elites = FindSkills(
        [](const SkillData& s) {
            return (s.flags & SKILLFLAG_ELITE) && !(s.flags & SKILLFLAG_LIMITED) && Untitled(s);
        },
        2);
    // Four are needed: three on the bar and one to place.
    const auto limited = FindSkills(
        [](const SkillData& s) {
            return (s.flags & SKILLFLAG_LIMITED) && !(s.flags & SKILLFLAG_ELITE) && Untitled(s);
        },
        4);
    // Repeatable skills are excluded because the cases using this one expect a conflict with
    // itself.
    const auto plain = FindSkills(
        [](const SkillData& s) {
            return !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED | SKILLFLAG_REPEATABLE)) &&
                   Untitled(s);
        },
        1);
    const auto repeatable = FindSkills(
        [](const SkillData& s) {
            return (s.flags & SKILLFLAG_REPEATABLE) &&
                   !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED)) && Untitled(s);
        },
        1);
    // Two, since one case places a title 5 skill beside another, and one has both on the bar.
    const auto title5 = FindSkills([](const SkillData& s) { return s.title == 5; }, 2);
    const auto title6 = FindSkills([](const SkillData& s) { return s.title == 6; }, 1);

    struct Case {
        const char* what;
        uint32_t skill, hotkey;
        // Slots 0 to 7 from left to right. A 0 is skill 0, a valid row that passes the bound
        // check.
        uint32_t bar[CONST_SKILL_BAR_SLOTS];
        uint8_t want;
    };
    // In the limited cases slots 6, 4 and 2 are visited in that order. Slot 2 is the third and
    // gives 0x04; with slot 4 as the target the count stops at 2 and the mask stays 0.
    const Case cases[] = {
        {"an empty bar", elites[0], 3, {}, 0},
        {"a second elite elsewhere marks the first", elites[1], 5,
         {0, 0, elites[0], 0, 0, 0, 0, 0}, 0x04},
        {"an elite over the elite in its own slot", elites[1], 2,
         {0, 0, elites[0], 0, 0, 0, 0, 0}, 0},
        {"of three limited skills only the lowest conflicts", limited[3], 0,
         {0, 0, limited[2], 0, limited[1], 0, limited[0], 0}, 0x04},
        {"the target slot's limited skill is not counted", limited[3], 4,
         {0, 0, limited[2], 0, limited[1], 0, limited[0], 0}, 0},
        {"the same skill in another slot", plain[0], 1,
         {0, 0, 0, 0, 0, 0, plain[0], 0}, 0x40},
        {"the same skill in its own slot", plain[0], 6,
         {0, 0, 0, 0, 0, 0, plain[0], 0}, 0x40},
        {"a repeatable skill twice", repeatable[0], 1,
         {0, 0, 0, 0, 0, 0, repeatable[0], 0}, 0},
        {"titles 5 and 6", title5[0], 1, {0, 0, 0, title6[0], 0, 0, 0, 0}, 0x08},
        {"titles 6 and 5, also in the target slot", title6[0], 3,
         {0, 0, 0, title5[0], 0, title5[1], 0, 0}, 0x28},
        {"titles 5 and 5", title5[0], 1, {0, 0, 0, title5[1], 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillGetHotkeyConflicts(c.skill, c.hotkey, c.bar), c.want) << c.what;

    // The bar's ids are valid, so the assertion can come only from the skill being placed.
    const uint32_t bar[CONST_SKILL_BAR_SLOTS] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_ASSERTS(ConstSkillGetHotkeyConflicts(CONST_SKILLS, 0, bar), "skill < arrsize(s_skill)");
}

// Every visited slot's id is checked before its row is read, not only the
// target slot's.
TEST(ConstSkillTest, HotkeyConflictsCheckEverySlot) {
    for (uint32_t bad = 0; bad < CONST_SKILL_BAR_SLOTS; ++bad) {
        uint32_t bar[CONST_SKILL_BAR_SLOTS] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Far above CONST_SKILLS, while the other slots hold valid ids, so this slot alone can
        // fail.
        bar[bad] = 50000;
        // The next slot, wrapping from 7 to 0, so the bad id is never in the target slot.
        const uint32_t hotkey = (bad + 1) % CONST_SKILL_BAR_SLOTS;
        EXPECT_ASSERTS(ConstSkillGetHotkeyConflicts(9, hotkey, bar),
                       "hotkeySkills[s] < arrsize(s_skill)");
    }
}
