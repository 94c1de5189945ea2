/*
 * Checks the character tables through their public accessors, comparing known entries and the
 * asserts at the bounds. Attribute ownership is tested by walking the cursor interface to its end
 * and comparing the result with the direct lookup. Appearance translation is tested twice: with
 * chosen edge values, and with a sweep that stores each choice and reads it back. Output variables
 * start with values no table can yield, so a result that was not written shows up.
 */
#include "game/const/constchar.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

// Collects a whole walk including the closing CHAR_ATTRIBS, which is why the expected lists end in
// 51. A correct walk needs at most 52 calls, so the limit of 60 only stops one that never ends.
std::vector<uint32_t> Walk(uint32_t profession) {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    for (int guard = 0; guard < 60; ++guard) {
        const uint32_t id = ConstAttribFindByProfession(profession, &cursor);
        ids.push_back(id);
        if (id == CHAR_ATTRIBS)
            break;
    }
    return ids;
}

}  // namespace

TEST(ConstCharTest, AttributesByProfession) {
    EXPECT_EQ(Walk(5), (std::vector<uint32_t>{0, 3, 1, 2, 51}));
    EXPECT_EQ(Walk(11), (std::vector<uint32_t>{27, 26, 28, 45, 46, 47, 48, 49, 50, 51}));
    EXPECT_EQ(Walk(1), (std::vector<uint32_t>{20, 21, 17, 19, 18, 51}));
    EXPECT_EQ(Walk(10), (std::vector<uint32_t>{44, 41, 43, 42, 51}));
    // Professions 0 and 12 lie on either side of the owners in the table. The search stops at
    // position 0 for one and past the last position for the other, and both must end at once.
    EXPECT_EQ(Walk(0), (std::vector<uint32_t>{51}));
    EXPECT_EQ(Walk(12), (std::vector<uint32_t>{51}));
    // Every attribute is walked once, under its owner; the primaries are
    // the ten the rules name.
    std::vector<int> seen(CHAR_ATTRIBS);
    // The range runs up to 11 so that the unowned attributes are counted as well; without them the
    // check for exactly one visit per attribute would fail.
    for (uint32_t p = 1; p <= CHAR_ATTRIB_UNOWNED; ++p) {
        for (uint32_t id : Walk(p)) {
            if (id == CHAR_ATTRIBS)
                continue;
            ++seen[id];
            EXPECT_EQ(ConstAttribGetProfession(id), p) << id;
        }
    }
    // A 0 here would mean an id missing from the sorted table, a 2 an id listed twice.
    EXPECT_EQ(seen, std::vector<int>(CHAR_ATTRIBS, 1));
    std::vector<uint32_t> primaries;
    for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a) {
        if (ConstAttribGetFlag(a))
            primaries.push_back(a);
    }
    // Ascending because the loop runs by id. There is one for each profession 1..10: 0 belongs to
    // profession 5, 6 to profession 4, and so on up to 44 for profession 10.
    EXPECT_EQ(primaries, (std::vector<uint32_t>{0, 6, 12, 16, 17, 23, 35, 36, 40, 44}));
    EXPECT_EQ(ConstAttribGetNameText(0), 2078u);
    // Ids 0 and 36 are the two ends of the computed texts (2079 + 2 x 36 = 2151), while 37 and 50
    // are the ends of the rows written out by hand.
    EXPECT_EQ(ConstAttribGetDescText(36), 2151u);
    EXPECT_EQ(ConstAttribGetNameText(37), 36640u);
    EXPECT_EQ(ConstAttribGetDescText(50), 100266u);
    EXPECT_ASSERTS(ConstAttribGetProfession(51), "index < arrsize(s_attrib)");
}

TEST(ConstCharTest, TextTables) {
    struct Case {
        uint32_t (*get)(uint32_t);
        uint32_t index, want;
    };
    // The entries favour first and last rows and places where the ids jump, such as abbreviation 8
    // to 9 (2057 to 31553), where a shifted row would show.
    const Case cases[] = {
        {ConstCharGetProfessionName, 0, 2040},   {ConstCharGetProfessionName, 10, 31549},
        {ConstCharGetProfessionAbbrev, 8, 2057}, {ConstCharGetProfessionAbbrev, 9, 31553},
        {ConstCharGetProfessionChapter, 6, 0},   {ConstCharGetProfessionChapter, 7, 2},
        {ConstCharGetProfessionChapter, 8, 2},   {ConstCharGetProfessionChapter, 10, 3},
        {ConstCharGetConditionText, 8, 24984},   {ConstCharGetDamageText, 13, 2009},
        {ConstCharGetDamageTextAlt, 11, 2018},   {ConstCharGetFactionText, 3, 95122},
        {ConstCharGetKindText, 0, 2039},         {ConstCharGetKindSlayingText, 11, 2403},
        {ConstCharGetMissionMedalText, 1, 33633}, {ConstCharGetMissionMedalText, 3, 33634},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.get(c.index), c.want) << c.index;
    EXPECT_ASSERTS(ConstCharGetProfessionChapter(11), "profession < arrsize(s_profChapter)");
    EXPECT_ASSERTS(ConstCharGetProfessionName(11), "profession < arrsize(s_charProfession)");
    EXPECT_ASSERTS(ConstCharGetConditionText(9), "condition < arrsize(s_charCondition)");
    EXPECT_ASSERTS(ConstCharGetMissionMedalText(4), "missionMedal < arrsize(s_charMissionMedal)");
    // Medal 0 is within the array, so it has to fail on its own assert and not on the bound that 4
    // runs into.
    EXPECT_ASSERTS(ConstCharGetMissionMedalText(0), "missionMedal != CHAR_MISSION_MEDAL_NONE");
}

TEST(ConstCharTest, MercenariesAndTags) {
    EXPECT_EQ(ConstCharGetMercenaryHero(0), 28u);
    EXPECT_EQ(ConstCharGetMercenaryHero(7), 35u);
    EXPECT_ASSERTS(ConstCharGetMercenaryHero(8), "id < 8");
    EXPECT_TRUE(ConstCharTagIsNon(0x6E6F6E63));
    EXPECT_TRUE(ConstCharTagIsNon(0x6E6F6E6E));
    // This is the first tag with its bytes reversed, so a comparison in the wrong byte order would
    // be caught.
    EXPECT_FALSE(ConstCharTagIsNon(0x636E6F6E));
}

TEST(ConstCharTest, AppearanceEdgeCases) {
    // Lies outside the races 0..2, so finding it afterwards proves that the lookup left the race
    // alone.
    constexpr uint32_t KEPT = 99;  // the race the caller passes in
    struct Case {
        const char* what;
        uint32_t property, stored, profession, sex;
        uint32_t index, race;
    };
    // The rows cover each exit of the lookup: race 0, either list, the total itself, and values
    // from 32 up. Values held by several races must go to the earliest, as with skin 6 of
    // profession 5. The single-race professions differ by property: hair 20 of profession 9 gets
    // race 2 although only 16 choices exist, while property 2 of 8 for profession 7 keeps the
    // caller's race.
    const Case cases[] = {
        {"hair 9 of profession 2", 1, 9, 2, 0, 6, 1},
        {"hair 5 of profession 1", 1, 5, 1, 0, 5, 0},
        {"hair 23 of profession 1", 1, 23, 1, 0, 15, 2},
        {"hair 24 of profession 1 (the total)", 1, 24, 1, 0, 24, KEPT},
        {"skin 6 of profession 5, held by both races' lists", 7, 6, 5, 0, 0, 1},
        {"skin 17 of profession 5", 7, 17, 5, 0, 6, 2},
        {"property 2 of 26, profession 1, sex 0 (the total)", 2, 26, 1, 0, 26, KEPT},
        {"property 2 of 40 reads as 0", 2, 40, 1, 0, 0, 0},
        {"property 2 of 0, profession 3, sex 0", 2, 0, 3, 0, 0, 0},
        {"property 2 of 18, profession 1, sex 0", 2, 18, 1, 0, 0, 2},
        {"property 2 of 4, profession 3, sex 1, both races", 2, 4, 3, 1, 4, 0},
        {"property 2 of 8, profession 7, sex 0 (the total)", 2, 8, 7, 0, 8, KEPT},
        {"property 2 of 7, profession 7, sex 0", 2, 7, 7, 0, 7, 1},
        {"hair 20 of profession 9", 1, 20, 9, 0, 20, 2},
        {"skin 3 of profession 8", 7, 3, 8, 0, 3, 1},
    };
    for (const Case& c : cases) {
        uint32_t index = 1234, race = KEPT;
        if (c.property == 1)
            ConstCharGetAppearanceRace1(c.stored, c.profession, &index, &race);
        else if (c.property == 2)
            ConstCharGetAppearanceRace2(c.stored, c.profession, c.sex, &index, &race);
        else
            ConstCharGetAppearanceRace7(c.stored, c.profession, &index, &race);
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(race, c.race) << c.what;
    }
    // Choice 2 in race 1's list {5, 2, 0, ...} is stored as 0. The next call uses race 0, which
    // has no list, so the index comes back unchanged.
    EXPECT_EQ(ConstCharGetAppearanceStored1(2, 1, 1), 0u);
    EXPECT_EQ(ConstCharGetAppearanceStored1(13, 0, 1), 13u);
    // The last choice of race 2 shares value 6 with race 1, so this stored value reads back as
    // race 1, index 0.
    EXPECT_EQ(ConstCharGetAppearanceStored7(7, 2, 5), 6u);
    EXPECT_EQ(ConstCharGetAppearanceStored2(1, 2, 1, 0), 0u);
    // Profession 9 has no lists, so even race 1, which is not its own, returns the index.
    EXPECT_EQ(ConstCharGetAppearanceStored2(5, 1, 9, 1), 5u);
    EXPECT_EQ(ConstCharGetAppearanceTotal1(4), 28u);
    EXPECT_EQ(ConstCharGetAppearanceTotal1(9), 16u);
    EXPECT_EQ(ConstCharGetAppearanceTotal7(8), 7u);
    EXPECT_EQ(ConstCharGetAppearanceTotal2(4, 1), 32u);
    EXPECT_EQ(ConstCharGetAppearanceTotal2(10, 0), 12u);
    EXPECT_EQ(ConstCharGetAppearanceTotal2(10, 1), 11u);

    for (uint32_t property = 3; property <= 6; ++property) {
        for (uint32_t race = 0; race < 3; ++race) {
            for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
                for (uint32_t sex = 0; sex < 2; ++sex)
                    EXPECT_EQ(ConstCharGetAppearanceCount(property, race, profession, sex), 0u);
            }
        }
    }
    EXPECT_EQ(ConstCharGetAppearanceCount(0, 1, 6, 1), 8u);
    EXPECT_EQ(ConstCharGetAppearanceCount(2, 2, 9, 1), 13u);
    EXPECT_EQ(ConstCharGetAppearanceCount(1, 2, 9, 0), 16u);
    // Each call breaks a single bound and keeps the other arguments valid, so the expected assert
    // is the one that fires.
    EXPECT_ASSERTS(ConstCharGetAppearanceCount(8, 0, 1, 0), "appearance < CHAR_APPEARANCES");
    EXPECT_ASSERTS(ConstCharGetAppearanceCount(0, 3, 1, 0), "chapter < 3");
    EXPECT_ASSERTS(ConstCharGetAppearanceCount(0, 0, 0, 0), "profession");
    EXPECT_ASSERTS(ConstCharGetAppearanceCount(0, 0, 11, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERTS(ConstCharGetAppearanceCount(0, 0, 1, 2), "sex <= 1");
    EXPECT_ASSERTS(ConstCharGetAppearanceTotal2(1, 2), "sex <= 1");
    EXPECT_ASSERTS(ConstCharGetAppearanceStored1(0, 3, 1), "chapter < 3");
}

// Every stored value that a race's choice gives reads back as that choice
// (the first race whose list holds it: race 0 before 1 before 2).
TEST(ConstCharTest, AppearanceStoredAndRaceAreInverse) {
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            for (uint32_t race = 0; race < 3; ++race) {
                // Properties 1 and 7 ignore sex and are simply checked twice by the loop around
                // this one.
                for (uint32_t property : {1u, 2u, 7u}) {
                    const uint32_t count =
                        ConstCharGetAppearanceCount(property, race, profession, sex);
                    // Races the profession lacks have a count of 0 and drop out here, so
                    // professions 7..10 are tested with their own race only.
                    for (uint32_t i = 0; i < count; ++i) {
                        uint32_t stored, total, index = 999, got = 99;
                        if (property == 1) {
                            stored = ConstCharGetAppearanceStored1(i, race, profession);
                            total = ConstCharGetAppearanceTotal1(profession);
                            ConstCharGetAppearanceRace1(stored, profession, &index, &got);
                        } else if (property == 2) {
                            stored = ConstCharGetAppearanceStored2(i, race, profession, sex);
                            total = ConstCharGetAppearanceTotal2(profession, sex);
                            ConstCharGetAppearanceRace2(stored, profession, sex, &index, &got);
                        } else {
                            stored = ConstCharGetAppearanceStored7(i, race, profession);
                            total = ConstCharGetAppearanceTotal7(profession);
                            ConstCharGetAppearanceRace7(stored, profession, &index, &got);
                        }
                        SCOPED_TRACE(testing::Message() << "property " << property << " profession "
                                                        << profession << " sex " << sex
                                                        << " race " << race << " choice " << i);
                        EXPECT_LT(stored, total);
                        // A shared value may come back under an earlier race, and then its index
                        // belongs to that race and is not compared. Property 2 of profession 3,
                        // sex 0 does this: choice 0 of race 1 is stored as 0 and reads back as
                        // race 0.
                        if (got == race) {
                            EXPECT_EQ(index, i);
                        } else {
                            // Also catches a race that was never written, because the starting 99
                            // is not below any race.
                            EXPECT_LT(got, race) << "only an earlier race may claim it";
                        }
                    }
                }
            }
        }
    }
}
