// The generated tables against the rules the client relies on and against
// the known answers that tools/tables/gen_rule_tables.py works out apart from the
// accessors (constdata_reference.inc).
#include <cstring>
#include <set>
#include <string>

#include "game/const/constdata.h"
#include "testsupport/vh_test.h"

namespace {

// Has to be declared before the include below, whose rotation rows use it.
struct RotationCase {
    int32_t minutes;  // the first minute of a rotation week
    uint32_t a, b;    // the entries of that week
};
#include "game/const/constdata_reference.inc"

// Folds one value into a running FNV-1a hash, the caller passing the previous result back in. The
// bytes are taken by shifts, lowest first, so the digest does not depend on the machine's byte
// order: 0x01020304 goes in as 4, 3, 2, 1.
uint32_t Fnv(uint32_t hash, int32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t)((uint32_t)value >> (8 * i));
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x01000193u;
    return hash;
}

// An archive file id's path: two characters at or above 0x100.
std::wstring PathOf(uint32_t fileId) {
    // Id 0 stands for no file; without this test, fileId - 1 would wrap and give a path.
    if (!fileId)
        return L"";
    // Ids count from 1 and the first character runs fastest, from 0x100 to 0xFFFF. Id 1 gives
    // 0x100, 0x100; id 0xFF01 starts the next round with 0x100, 0x101.
    return {(wchar_t)((fileId - 1) % 0xFF00 + 0x100), (wchar_t)((fileId - 1) / 0xFF00 + 0x100)};
}

}  // namespace

TEST(ConstGenTest, SkillRowsKeepTheRulesTheClientReliesOn) {
    const std::set<uint32_t> targetRules = {0, 1, 3, 4, 5, 6, 11, 14, 15, 16};
    // Counts skills by profession and by chapter 0 to 5.
    uint32_t learnable[CHAR_PROFESSIONS][6] = {};
    for (uint32_t i = 0; i < CONST_SKILLS; ++i) {
        const SkillData& row = *ConstSkillGet(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(row.skillId, i);
        EXPECT_FALSE((row.flags & SKILLFLAG_TOUCH) && (row.flags & SKILLFLAG_HALF_RANGE));
        EXPECT_LT(row.energyIndex, CONST_SKILL_ENERGY_INDICES);
        // A skill may cost energy or adrenaline, but not both.
        EXPECT_FALSE(*ConstSkillGetEnergy(row.energyIndex) > 0 && row.adrenaline);
        // The skill card and list rows show an upkeep or a sacrifice, never both.
        EXPECT_FALSE(row.value3Base == 0x20000u && row.healthSacrifice);
        EXPECT_TRUE(targetRules.count(row.targetRule));
        EXPECT_LE(row.chapter, 5u);
        EXPECT_LT(row.profession, CHAR_PROFESSIONS);
        EXPECT_LE(row.attribute, CHAR_ATTRIBS);
        EXPECT_LE(row.title, CONST_TITLES);
        // CONST_EFFECTS itself is allowed here although ConstEffectGet asserts on it, so readers
        // have to test for it before the lookup.
        for (uint32_t effect : row.effects)
            EXPECT_LE(effect, CONST_EFFECTS);
        if (row.flags & SKILLFLAG_ALT_SKILL) {
            // The alternative must be another real skill: neither row 0 nor the skill itself.
            EXPECT_GT(row.altSkill, 0u);
            EXPECT_LT(row.altSkill, CONST_SKILLS);
            EXPECT_NE(row.altSkill, i);
        } else {
            // Without the flag the field holds CONST_SKILLS, which is no valid row, so it must not
            // be used as an index unchecked.
            EXPECT_EQ(row.altSkill, CONST_SKILLS);
        }
        if (row.flags & SKILLFLAG_EXTRA_COST) {
            EXPECT_TRUE(row.extraCost == 5 || row.extraCost == 10);
        }
        if (row.type != SKILL_TYPE_ATTACK) {
            EXPECT_EQ(row.weaponCompat, 0u);
        }
        EXPECT_EQ(PathOf(row.icon), row.imageFile);
        EXPECT_EQ(PathOf(row.iconAlt), row.altImageFile);
        // Repeats the range checks because a failed EXPECT lets the test go on, and a bad row
        // would then write outside learnable.
        if (row.useClass == 1 && row.chapter <= 5 && row.profession < CHAR_PROFESSIONS)
            ++learnable[row.profession][row.chapter];
    }
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t chapter = 0; chapter <= 5; ++chapter)
            EXPECT_GE(learnable[profession][chapter], 16u) << profession << " " << chapter;
    }
}

TEST(ConstGenTest, ScaledValuesOfEveryRowMatchTheSinglePrecisionReference) {
    static_assert(sizeof(SCALE_DIGESTS) / sizeof(SCALE_DIGESTS[0]) == CONST_SKILLS);
    for (uint32_t i = 0; i < CONST_SKILLS; ++i) {
        const SkillData& row = *ConstSkillGet(i);
        // Each skill starts from the same seed, so a mismatch points to one row and does not
        // spread to later ones.
        uint32_t hash = 0x811C9DC5;
        // Folds in 21 ranks of three values, 63 in all. The order is part of the digest, so
        // changing the loop or the order of the calls means new reference digests.
        for (uint32_t rank = 0; rank <= 20; ++rank) {
            hash = Fnv(hash, ConstSkillScaleValue(rank, row.value1Base, row.value1Max));
            hash = Fnv(hash, ConstSkillScaleValue(rank, row.value2Base, row.value2Max));
            hash = Fnv(hash, ConstSkillScaleValue(rank, row.value3Base, row.value3Max));
        }
        EXPECT_EQ(hash, SCALE_DIGESTS[i]) << "skill " << i;
    }
}

// The week's entry changes exactly at each week start the reference counted
// with the calendar, weeks before the first one included.
TEST(ConstGenTest, WeeklyRotationsSwitchAtEachWeekStart) {
    for (const RotationCase& c : ROTATION_CASES) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(ConstCharGetWeeklyRotationAAt(c.minutes), c.a);
        EXPECT_EQ(ConstCharGetWeeklyRotationBAt(c.minutes), c.b);
        // A week has 10080 minutes, so adding 10079 reaches its last minute. One minute before the
        // start must already give a different entry, which also means that neighbouring weeks
        // never share one in these cases.
        EXPECT_EQ(ConstCharGetWeeklyRotationAAt(c.minutes + 10079), c.a);
        EXPECT_EQ(ConstCharGetWeeklyRotationBAt(c.minutes + 10079), c.b);
        EXPECT_NE(ConstCharGetWeeklyRotationAAt(c.minutes - 1), c.a);
        EXPECT_NE(ConstCharGetWeeklyRotationBAt(c.minutes - 1), c.b);
    }
    // The week before the first: the last entries, not the first ones.
    EXPECT_EQ(ConstCharGetWeeklyRotationAAt(222659), 128u);
    EXPECT_EQ(ConstCharGetWeeklyRotationBAt(222659), 30u);
    // The start 23 weeks before minute 222660 is -9180, and its week runs to minute 899, so minute
    // 0 lies in it. Rounding the week number towards zero instead of down would pick the wrong
    // week here.
    EXPECT_EQ(ConstCharGetWeeklyRotationAAt(0), ConstCharGetWeeklyRotationAAt(222660 - 23 * 10080));
}

TEST(ConstGenTest, OtherTablesKeepTheirFixedValues) {
    EXPECT_EQ(ConstTitleGet(0)->nameText, 16419u);
    EXPECT_EQ(ConstTitleGet(47)->nameText, 88535u);
    for (uint32_t t = 0; t < CONST_TITLES; ++t)
        EXPECT_EQ(ConstTitleGet(t)->titleId, t);
    EXPECT_ASSERTS(ConstTitleGet(48), "index < arrsize(s_titleClientData)");
    EXPECT_EQ(ConstHeroGet(0)->text[0], 100298u);
    for (uint32_t h = 1; h < CONST_HEROES; ++h) {
        const HeroClientData& hero = *ConstHeroGet(h);
        EXPECT_EQ(hero.heroId, h);
        EXPECT_EQ(hero.fileId, 157942u);
        // These eight heroes have consecutive text ids, the same in all three places: hero 30 has
        // 93658.
        if (h >= 28 && h <= 35) {
            EXPECT_EQ(hero.text[0], 93656 + h - 28);
            EXPECT_EQ(hero.text[1], hero.text[0]);
            EXPECT_EQ(hero.text[2], hero.text[0]);
        }
    }
    EXPECT_EQ(ConstHeroGet(16)->value, 999999u);
    EXPECT_EQ(ConstHeroGet(17)->value, 7777u);
    EXPECT_EQ(ConstHeroGet(37)->value, 10000u);
    EXPECT_ASSERTS(ConstHeroGet(38), "index < arrsize(s_heroClientData)");
    // Counts the effects that have a model of their own in the alternative content set; the others
    // use modelFile there.
    uint32_t altModels = 0;
    for (uint32_t e = 0; e < CONST_EFFECTS; ++e) {
        EXPECT_EQ(ConstEffectGet(e)->effectId, e);
        EXPECT_EQ(ConstEffectGet(e)->flags, 0x64000000u);
        altModels += ConstEffectGet(e)->modelAlt != 0;
    }
    EXPECT_EQ(altModels, 6u);
    EXPECT_EQ(ConstGlowGet(6)->color, 0xE987A7u);
    // The 12 bytes are the three file ids of a marker.
    EXPECT_EQ(std::memcmp(ConstNpcBangGet(0)->modelFiles, ConstNpcBangGet(5)->modelFiles, 12), 0);
    EXPECT_EQ(std::memcmp(ConstNpcBangGet(3)->modelFiles, ConstNpcBangGet(4)->modelFiles, 12), 0);
    EXPECT_EQ(ConstStreakGetClass(0)->flags, 0u);
    EXPECT_EQ(ConstStreakGetClass(11)->flags, 0x80u);
    // Starts at 9, a kind that neither call should return, so a call that left kind untouched
    // would fail.
    uint32_t kind = 9, value = 9;
    ConstMusicGetPair(21, &kind, &value);
    EXPECT_EQ(kind, 4u);
    ConstMusicGetPair(22, &kind, &value);
    EXPECT_EQ(kind, 0u);
}
