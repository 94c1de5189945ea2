// The hair stylist's rules: the hair-colour icons' style swap, the setters'
// wrap, the look put into an appearance word and read back, and which
// feature a change uses with the texts it shows.
#include <vector>

#include "game/char/charcli.h"
#include "game/ui/game/gmhairstyle.h"
#include "testsupport/vh_test.h"

namespace {

TEST(GmHairStyleTest, ColourIconsSwapTheirStyle) {
    struct Case {
        uint32_t profession, sex, style, shown;
    };
    const Case cases[] = {
        {3, 0, 5, 3}, {3, 0, 0, 3}, {3, 0, 19, 3}, {3, 0, 9, 9},  {3, 1, 4, 3},   {3, 1, 5, 5},
        {4, 0, 19, 15}, {4, 1, 19, 19}, {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 20, 4}, {2, 1, 22, 2},
        {10, 0, 1, 0}, {10, 1, 6, 3}, {8, 0, 2, 3},  {9, 0, 3, 2},  {9, 1, 3, 3},  {5, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmHairFixColorIconStyle(c.profession, c.sex, c.style), c.shown)
            << c.profession << " " << c.sex << " " << c.style;
}

TEST(GmHairStyleTest, SettersWrapAndClamp) {
    struct Case {
        uint32_t value, highest, stored;
    };
    for (const Case& c : {Case{3, 10, 3}, Case{10, 10, 10}, Case{11, 10, 0}, Case{12, 10, 10},
                          Case{0xFFFFFFFFu, 10, 10}, Case{0, 0, 0}, Case{1, 0, 0}, Case{16, 15, 0}})
        EXPECT_EQ(GmHairClampChoice(c.value, c.highest), c.stored) << c.value << " " << c.highest;
}

uint32_t Word(uint32_t face, uint32_t hairColor, uint32_t hairStyle, uint32_t profession, uint32_t height,
              uint32_t sex, uint32_t skin) {
    return CharCliAppearanceMakeSlot(0, face) | CharCliAppearanceMakeSlot(1, hairColor) |
           CharCliAppearanceMakeSlot(2, hairStyle) | CharCliAppearanceMakeSlot(3, profession) |
           CharCliAppearanceMakeSlot(5, height) | CharCliAppearanceMakeSlot(6, sex) |
           CharCliAppearanceMakeSlot(7, skin);
}

// Each choice lands in its slot and nowhere else; out-of-range choices
// leave their slot; the height index reads back for 0 to 15; the gender flag
// flips the sex and nothing else.
TEST(GmHairStyleTest, TheLookInTheAppearanceWord) {
    const uint32_t base = Word(2, 3, 4, 5, 0, 1, 6);
    for (uint32_t slot : {0u, 1u, 2u, 3u, 5u, 6u, 7u})
        EXPECT_EQ(CharCliAppearanceGetSlot(slot, CharCliAppearanceMakeSlot(slot, 1)), 1u) << slot;
    const uint32_t word = GmHairApplyLook(base, GmHairLook{7, 8, 9, 10, 11, false});
    EXPECT_EQ(CharCliAppearanceGetSlot(GM_HAIR_SLOT_HAIR_STYLE, word), 7u);
    EXPECT_EQ(CharCliAppearanceGetSlot(GM_HAIR_SLOT_HAIR_COLOR, word), 8u);
    EXPECT_EQ(CharCliAppearanceGetSlot(GM_HAIR_SLOT_SKIN_COLOR, word), 9u);
    EXPECT_EQ(CharCliAppearanceGetSlot(GM_HAIR_SLOT_FACE, word), 10u);
    EXPECT_EQ(GmHairHeightIndex(word), 11u);
    EXPECT_EQ(CharCliAppearanceGetSlot(GM_HAIR_SLOT_PROFESSION, word), 5u);
    EXPECT_EQ(CharCliAppearanceGetSlot(GM_HAIR_SLOT_SEX, word), 1u);
    for (uint32_t index = 0; index <= GM_HAIR_HEIGHT_HIGHEST; ++index)
        EXPECT_EQ(GmHairHeightIndex(GmHairApplyLook(base, GmHairLook{64, 32, 32, 32, index, false})), index);
    // Out of range: the word as it was.
    EXPECT_EQ(GmHairApplyLook(base, GmHairLook{64, 32, 32, 32, 16, false}), base);
    const uint32_t flipped = GmHairApplyLook(base, GmHairLook{64, 32, 32, 32, 16, true});
    EXPECT_EQ(flipped ^ base, CharCliAppearanceMakeSlot(GM_HAIR_SLOT_SEX, 1));
    EXPECT_EQ(GmHairApplyLook(flipped, GmHairLook{64, 32, 32, 32, 16, true}), base);
}

// The feature a change uses, the cost line and what "Apply" opens: with no
// free unit of either feature the notice, unless the player is a game
// master.
TEST(GmHairStyleTest, FeaturesCostAndApply) {
    struct Case {
        bool gender;
        uint32_t free101, free102;
        bool gameMaster;
        uint32_t feature, cost, apply;
    };
    const Case cases[] = {
        {false, 1, 0, false, 101, 87541, 87543}, {false, 1, 1, false, 101, 87541, 87543},
        {false, 0, 1, false, 102, 87542, 87544}, {true, 1, 1, false, 102, 87542, 87544},
        {true, 1, 0, false, 102, 87542, 87741},  {false, 0, 0, false, 102, 87541, 87741},
        {false, 0, 0, true, 102, 87541, 87544},  {true, 0, 0, true, 102, 87542, 87544},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GmHairFeatureUsed(c.gender, c.free101), c.feature) << c.gender << c.free101 << c.free102;
        EXPECT_EQ(GmHairCostText(c.gender, c.free101, c.free102), c.cost) << c.gender << c.free101 << c.free102;
        EXPECT_EQ(GmHairApplyText(c.gender, c.free101, c.free102, c.gameMaster), c.apply)
            << c.gender << c.free101 << c.free102 << c.gameMaster;
    }
}

}  // namespace
