// The item image's choices: cells, marks, digits, rarity colours, key labels
// and when a tooltip goes on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlitemimage_int.h"

namespace {

ItemImagePlanInput WithItem(uint32_t flags) {
    return {flags, 0, true, 0, 0, false};
}

std::vector<uint32_t> Digits(const ItemImagePlan& plan) {
    return std::vector<uint32_t>(plan.digits, plan.digits + plan.digitCount);
}

TEST(ItemImagePlanTest, FlagsChooseCellsMarksAndDimming) {
    const struct {
        uint32_t flags;
        int32_t background, frame;
        uint32_t mark, flagByte;
    } cases[] = {
        {0, 0, 0, 0, 255},
        {0x1, ITEM_IMAGE_NO_CELL, 0, 0, 255},
        {0x2, ITEM_IMAGE_NO_CELL, 0, 0, 255},
        {0x4 | 0x1000, 3, 3, 0, 255},
        {0x4 | 0x8, 3, 3, 0, 192},
        {0x1000, 2, 0, 0, 255},
        {0x8, 0, 2, 0, 192},
        {0x8 | 0x800, 0, 2, 0, 192},
        {0x800, 0, 1, 0, 255},
        {0x40, 0, 0, ITEM_IMAGE_MODEL_MARK_A, 255},
        {0x80, 0, 0, ITEM_IMAGE_MODEL_MARK_B, 255},
        {0x40 | 0x80, 0, 0, ITEM_IMAGE_MODEL_MARK_B, 255},
        {10, ITEM_IMAGE_NO_CELL, 2, 0, 192},
    };
    for (const auto& c : cases) {
        const ItemImagePlan plan = ItemImageMakePlan(WithItem(c.flags));
        EXPECT_EQ(plan.backgroundCell, c.background) << std::hex << c.flags;
        EXPECT_EQ(plan.frameCell, c.frame) << std::hex << c.flags;
        EXPECT_EQ(plan.markModel, c.mark) << std::hex << c.flags;
        EXPECT_TRUE(plan.icon);
        EXPECT_EQ(plan.iconFlagByte, c.flagByte) << std::hex << c.flags;
    }
}

TEST(ItemImagePlanTest, WithoutAnItemOnlyBackgroundAndFrame) {
    ItemImagePlanInput in = {0x40 | 0x80 | 0x20 | 0x4, 49, false, 50, 0x10, true};
    const ItemImagePlan plan = ItemImageMakePlan(in);
    EXPECT_EQ(plan.backgroundCell, 3);
    EXPECT_EQ(plan.frameCell, 3);
    EXPECT_FALSE(plan.icon);
    EXPECT_EQ(plan.markModel, 0u);
    EXPECT_EQ(plan.keyCell, ITEM_IMAGE_NO_CELL);
    EXPECT_EQ(plan.digitCount, 0u);
    EXPECT_EQ(plan.backgroundColor, 0xFFFFFFFFu) << "an empty slot is not coloured";
}

TEST(ItemImagePlanTest, KeyCodesMapToLabelCells) {
    const struct {
        uint32_t key;
        int32_t cell;
    } cases[] = {
        {49, 0}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10}, {43, 21},
        {0, ITEM_IMAGE_NO_CELL}, {31, ITEM_IMAGE_NO_CELL}, {44, ITEM_IMAGE_NO_CELL}, {47, ITEM_IMAGE_NO_CELL},
        {58, ITEM_IMAGE_NO_CELL}, {94, ITEM_IMAGE_NO_CELL}, {105, ITEM_IMAGE_NO_CELL}, {0xFFFFFFFF, ITEM_IMAGE_NO_CELL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ItemImageKeyCell(c.key), c.cell) << c.key;
        ItemImagePlanInput in = WithItem(0);
        in.keyCode = c.key;
        EXPECT_EQ(ItemImageMakePlan(in).keyCell, c.cell) << c.key;
    }
}

TEST(ItemImagePlanTest, StackCountDigitsFillPlacesFromTheLeft) {
    const struct {
        uint32_t count;
        std::vector<uint32_t> digits;
    } cases[] = {
        {0, {}},
        {1, {}},
        {2, {2}},
        {9, {9}},
        {10, {1, 0}},
        {99, {9, 9}},
        {100, {1, 0, 0}},
        {250, {2, 5, 0}},
        {1000, {1, 0, 0, 0}},
        {9999, {9, 9, 9, 9}},
        // Past four places (the server's counts are 16 bits) it stays at 9999.
        {10000, {9, 9, 9, 9}},
        {12345, {9, 9, 9, 9}},
        {65535, {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        ItemImagePlanInput in = WithItem(0x20);
        in.count = c.count;
        EXPECT_EQ(Digits(ItemImageMakePlan(in)), c.digits) << c.count;
        in.flags = 0;
        EXPECT_EQ(ItemImageMakePlan(in).digitCount, 0u) << "no count without 0x20: " << c.count;
    }
}

TEST(ItemImagePlanTest, RarityColoursTheBackgroundOnlyWithThePreferenceAndCellZero) {
    const struct {
        uint32_t flags, itemFlags;
        bool pref;
        uint32_t color;
    } cases[] = {
        {0, 0x10 | 0x10000000, true, 0xFFED1C24},
        {0, 0x10, true, 0xFF00FF00},
        {0, 0x10 | 0x400000 | 0x20000, true, 0xFF00FF00},
        {0, 0x400000, true, 0xFFAF78FF},
        {0, 0x400000 | 0x20000, true, 0xFFAF78FF},
        {0, 0x20000, true, 0xFFFFD232},
        {0, 0x10000000, true, 0xFFFFFFFF},
        {0, 0, true, 0xFFFFFFFF},
        {0, 0x10, false, 0xFFFFFFFF},
        {0x1000, 0x10, true, 0xFFFFFFFF},
        {0x4, 0x10, true, 0xFFFFFFFF},
        {0x8 | 0x800, 0x20000, true, 0xFFFFD232},
    };
    for (const auto& c : cases) {
        ItemImagePlanInput in = WithItem(c.flags);
        in.itemFlags = c.itemFlags;
        in.rarityPref = c.pref;
        EXPECT_EQ(ItemImageMakePlan(in).backgroundColor, c.color)
            << std::hex << c.flags << " " << c.itemFlags << " " << c.pref;
    }
}

TEST(ItemImagePlanTest, TooltipOnlyForAShownItemWithoutDimOrNoTip) {
    const struct {
        uint32_t flags, itemId;
        bool tip;
    } cases[] = {
        {0, 5, true}, {0x100, 5, true}, {0x8, 5, false}, {0x400, 5, false}, {0, 0, false}, {0x20 | 0x40, 7, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemImageWantsTip(c.flags, c.itemId), c.tip) << std::hex << c.flags << " " << c.itemId;
}

}  // namespace
