// The item image's choices: cells, marks, digits, rarity colours, key labels
// and when a tooltip goes on it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlitemimage_int.h"

namespace {

// The scripted game: item rows, quantities, the archive and the preference.
struct FakeItemWorld {
    std::map<uint32_t, uint32_t> flags;     // by type * 100000 + item
    std::map<uint32_t, uint32_t> art;       // by type * 100000 + item
    std::map<uint32_t, uint32_t> quantity;  // client items
    std::set<uint32_t> files;               // the archive holds these
    // Off by default, so a test that leaves it alone sees a white background whatever the item's
    // flags are.
    bool rarity = false;
    std::vector<std::string> icons;  // the icon textures asked for
};
// The fake world's functions read and write this one object, so a test scripts the game by
// changing it before it makes or updates an image. The fixture's SetUp resets it; the plan tests
// never touch it.
FakeItemWorld s_items;

// Gives one map key for a type and an item: type 1, item 12 becomes 100012. Keys of different
// types stay apart as long as item ids are below 100000.
uint32_t FakeItemKey(uint32_t type, uint32_t itemId) {
    return type * 100000 + itemId;
}

// A key that was not scripted answers 0, the same answer the game's own functions give for an
// unknown item. Tests therefore script only what they care about.
template <typename M>
uint32_t FakeItemLookUp(const M& map, uint32_t key) {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

// The entries are positional, in the order flags, art file, quantity, file exists, preference,
// icon. The lambdas capture nothing and reach their data through s_items.
const ItemImageWorld FAKE_ITEM_WORLD = {
    [](uint32_t type, uint32_t itemId) { return FakeItemLookUp(s_items.flags, FakeItemKey(type, itemId)); },
    [](uint32_t type, uint32_t itemId) { return FakeItemLookUp(s_items.art, FakeItemKey(type, itemId)); },
    [](uint32_t itemId) { return FakeItemLookUp(s_items.quantity, itemId); },
    [](uint32_t fileId) { return s_items.files.count(fileId) != 0; },
    [](uint32_t pref) { return pref == ITEM_IMAGE_PREF_FLAG_RARITY && s_items.rarity; },
    [](uint32_t type, uint32_t itemId, uint32_t aux) {
        // Each icon request is logged as "type:item:aux", so a test can check both what was asked
        // for and how often. PvP item 12 with aux 0xC0 is logged as "1:12:192".
        s_items.icons.push_back(std::to_string(type) + ":" + std::to_string(itemId) + ":" + std::to_string(aux));
        // One opaque texel is enough, since the tests look at quads, cells and colours of the
        // models and not at the icon's pixels.
        const GrColor color = {0xFF102030};
        return GrBuildTextureColor(&color);
    },
};

}  // namespace

// Has the same signature as the game's function in gmctlitemimageworld.cpp and stands in for it,
// so only one of the two can be linked. It sits outside the unnamed namespace because the
// control's code must be able to link to it.
const ItemImageWorld* IItemImageWorld() {
    return &FAKE_ITEM_WORLD;
}

namespace {

// The other fields are in order key code, has item, count, item flags and rarity preference. Key 0
// has no label and count 0 has no digits, so only the flags shape the plan until a test sets more.
ItemImagePlanInput WithItem(uint32_t flags) {
    return {flags, 0, true, 0, 0, false};
}

// Copies only the places in use. The places after digitCount hold zeros that are not digits of the
// number.
std::vector<uint32_t> Digits(const ItemImagePlan& plan) {
    return std::vector<uint32_t>(plan.digits, plan.digits + plan.digitCount);
}

TEST(ItemImagePlanTest, FlagsChooseCellsMarksAndDimming) {
    // The combined rows pin the precedence: 0x4 beats 0x1000 for the background and 0x8 for the
    // frame, 0x8 beats 0x800, and mark B beats mark A. Dimming still lowers the icon's byte to 192
    // when 0x4 has taken the frame. The last row's decimal 10 is 0x8 | 0x2: no background, dimmed
    // frame.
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
    // Everything that could add a mark, a label, digits or a colour is switched on, so their
    // absence below comes from hasItem being false.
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
    // The rows sit on the edges of each range and just outside them: 49 and 57 are the ends of
    // one, 48 falls to cell 9 and 58 has no label. The largest value checks that the subtraction
    // cannot wrap into a valid cell.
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
        // The label is also checked through the plan with flags 0, since a key code alone is
        // enough to show it.
        ItemImagePlanInput in = WithItem(0);
        in.keyCode = c.key;
        EXPECT_EQ(ItemImageMakePlan(in).keyCell, c.cell) << c.key;
    }
}

TEST(ItemImagePlanTest, StackCountDigitsFillPlacesFromTheLeft) {
    // A count of 1 shows nothing, as a single item needs no number. The rows at 9, 10, 99, 100 and
    // 1000 cover the points where another place appears, and 10, 100 and 1000 check that inner and
    // trailing zeros are kept.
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
        // The same count is tried again with the flag cleared, so the flag is the only difference
        // between the two plans.
        in.flags = 0;
        EXPECT_EQ(ItemImageMakePlan(in).digitCount, 0u) << "no count without 0x20: " << c.count;
    }
}

TEST(ItemImagePlanTest, RarityColoursTheBackgroundOnlyWithThePreferenceAndCellZero) {
    // The rows with several item flags pin the order of the tests: 0x10 wins over 0x400000, which
    // wins over 0x20000. 0x10000000 only changes the colour together with 0x10; alone it stays
    // white. The last row keeps its colour because 0x8 and 0x800 change the frame and leave the
    // background at cell 0.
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
    // 0x8 and 0x400 each suppress the tip, while 0x100 only moves it and so still allows it. Item
    // 0 means an empty slot.
    const struct {
        uint32_t flags, itemId;
        bool tip;
    } cases[] = {
        {0, 5, true}, {0x100, 5, true}, {0x8, 5, false}, {0x400, 5, false}, {0, 0, false}, {0x20 | 0x40, 7, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemImageWantsTip(c.flags, c.itemId), c.tip) << std::hex << c.flags << " " << c.itemId;
}

// ---------------------------------------------------------------------------
// The control on the frame system.

constexpr uint32_t ITEM = 77;
// The file id the scripted archive holds for ITEM. Removing it from s_items.files makes the art
// missing while the item itself stays known.
constexpr uint32_t ART = 5001;

class ItemImageTest : public ctltest::CtlTest {
protected:
    // Leaves each test with item 77 of type 0, its art in the archive, no item flags, quantity 0
    // and the rarity preference off. The script is reset before the base class sets up, so nothing
    // made there sees the previous test's data.
    void SetUp() override {
        s_items = FakeItemWorld();
        s_items.art[FakeItemKey(0, ITEM)] = ART;
        s_items.files.insert(ART);
        CtlTest::SetUp();
        FrameDefineTextStyle(7, 0, 0, {0xffc0c0c0}, nullptr);  // the tool tips' names
    }
    // Makes an image that covers 100 to 145 on both axes, which the tooltip test's coordinates
    // rely on. The flags go first so that they are in force when the item message decides about
    // the tip. With itemId 0 no item message is sent and the slot stays empty.
    uint32_t Image(uint32_t flags, uint32_t itemId = ITEM, uint32_t type = GM_CTL_ITEM_TYPE_ITEM) {
        const uint32_t image = Make(parent, 0, 5, GmCtlItemImageProc);
        FrameSetRect(image, {100, 100}, {45, 45});
        FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_FLAGS, V(flags), nullptr);
        if (itemId) {
            GmCtlItemImageItem item = {0, itemId, type};
            FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_ITEM, &item, nullptr);
        }
        return image;
    }
    // Messages with a plain number carry it in the pointer argument itself, so the value is cast
    // and no address is taken.
    static void* V(uintptr_t value) { return reinterpret_cast<void*>(value); }
    // A child that is already being destroyed counts as gone, because its id can still be found
    // for a while after the destroy call.
    static uint32_t Child(uint32_t image, uint32_t code) {
        const uint32_t child = FrameGetChild(image, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    // The cell a model shows on a sheet of cells (w x h of a W x H sheet,
    // perRow cells a row), read from its texture offset.
    static uint32_t CellOf(HGrModel model, float w, float h, float sheetW, float sheetH, uint32_t perRow) {
        // The offset is a fraction of the sheet, so multiplying by the sheet size and dividing by
        // the cell size gives the column and row; adding 0.5 rounds away float error. For a 52 x
        // 64 cell on a 128 x 128 sheet the offset (0.40625, 0.5) is column 1, row 1, which with
        // two cells a row is cell 3.
        const MathVec3 offset = vhtest::FakeGrModelTextureOffset(model);
        const uint32_t col = (uint32_t)(offset.x * sheetW / w + 0.5f);
        const uint32_t row = (uint32_t)(offset.y * sheetH / h + 0.5f);
        return row * perRow + col;
    }
    // Layer 6 holds one model for each digit, from left to right. The digit sheet has six 20 x 20
    // cells a row and the cell number is the digit itself, so 7 is row 1, column 1.
    static std::vector<uint32_t> DigitsDrawn(uint32_t image) {
        std::vector<uint32_t> digits;
        for (uint32_t i = 0; i < Layer(image, 6).Count(); ++i)
            digits.push_back(CellOf(Layer(image, 6)[i], 20, 20, 128, 64, 6));
        return digits;
    }
    // The caller must have checked that the layer holds more than index models.
    static ctltest::Quad QuadAt(uint32_t image, uint32_t layer, uint32_t index = 0) {
        return ctltest::QuadOf(Layer(image, layer)[index]);
    }
};

// Checks the same choices as the plan test, but on the painted models: layer 1 is the background,
// 2 the icon, 4 the frame and 5 the mark.
TEST_F(ItemImageTest, FlagsGiveTheRecordedModelsCellsAndLayers) {
    const struct {
        uint32_t flags;
        uint32_t background, frame;  // cells, ~0u: not drawn
        uint32_t flagByte;
        float markX0;  // the mark's left edge, 0: no mark
    } cases[] = {
        {0x4 | 0x1000, 3, 3, 255, 0},
        {0x4 | 0x8, 3, 3, 192, 0},
        {0x1000, 2, 0, 255, 0},
        {0x800, 0, 1, 255, 0},
        {0x8, 0, 2, 192, 0},
        {0x2, ~0u, 0, 255, 0},
        {0x40, 0, 0, 255, 0.4375f},
        {0x80, 0, 0, 255, 0.3125f},
        {0x40 | 0x80, 0, 0, 255, 0.3125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const uint32_t image = Image(c.flags);
        // The layers are filled by painting, so they can only be read after this.
        Paint();
        if (c.background == ~0u) {
            EXPECT_EQ(Layer(image, 1).Count(), 0u);
        } else {
            ASSERT_EQ(Layer(image, 1).Count(), 1u);
            EXPECT_EQ(CellOf(Layer(image, 1)[0], 52, 64, 128, 128, 2), c.background);
        }
        ASSERT_EQ(Layer(image, 4).Count(), 1u);
        EXPECT_EQ(CellOf(Layer(image, 4)[0], 52, 64, 128, 128, 2), c.frame);
        ASSERT_EQ(Layer(image, 2).Count(), 1u) << "the icon";
        EXPECT_EQ(vhtest::FakeGrModelAlpha(Layer(image, 2)[0]), c.flagByte);
        // The edges are exact binary fractions, and no mark in the table starts at 0, so 0 is free
        // to mean that there is none.
        if (c.markX0 == 0) {
            EXPECT_EQ(Layer(image, 5).Count(), 0u);
        } else {
            ASSERT_EQ(Layer(image, 5).Count(), 1u) << "one mark only";
            EXPECT_FLOAT_EQ(QuadAt(image, 5).xy.x0, c.markX0);
        }
        // Each round makes its image under the same parent with the same code 5, so the old one
        // goes first.
        FrameDestroy(image);
    }
}

TEST_F(ItemImageTest, QuadsSitInTheUnitSquareWithHalfTexelInsets) {
    // 0x20 turns on the stack count and 0x40 mark A. With the key and the count sent below, layers
    // 5 and 6 each hold two models.
    const uint32_t image = Image(0x20 | 0x40);
    FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_KEY, V(49), nullptr);
    FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_STACK_COUNT, V(12), nullptr);
    Paint();
    // y is down in the table and up on the frame.
    const ctltest::Quad background = QuadAt(image, 1);
    EXPECT_FLOAT_EQ(background.xy.x1, 0.734375f);
    EXPECT_FLOAT_EQ(background.xy.y0, -1);
    // The background cell is 52 x 64 texels. Its coordinates run from 0.5 to 51.5 across and end
    // at 63.5 down, half a texel inside the cell, so filtering does not pick up the neighbouring
    // cells.
    EXPECT_FLOAT_EQ(background.uv.x0, 0.5f / 128);
    EXPECT_FLOAT_EQ(background.uv.x1, 51.5f / 128);
    EXPECT_FLOAT_EQ(background.uv.y1, 63.5f / 128);
    const ctltest::Quad icon = QuadAt(image, 2);
    EXPECT_FLOAT_EQ(icon.xy.x1, 0.8125f);
    EXPECT_FLOAT_EQ(icon.uv.x1, 0.8125f);
    ASSERT_EQ(Layer(image, 5).Count(), 2u) << "mark A and the key label";
    const ctltest::Quad mark = QuadAt(image, 5, 0);
    // With six cells a row, cell 11 is column 5, row 1. It starts at texel (100, 20), and the
    // half-texel inset makes that (100.5, 20.5).
    EXPECT_FLOAT_EQ(mark.uv.x0, 100.5f / 128) << "cell 11 of the digit sheet";
    EXPECT_FLOAT_EQ(mark.uv.y0, 20.5f / 64);
    // The mark is added before the label, so the label is the second model of the layer. Key 49 is
    // cell 0, and its 24 texels end at 23.5.
    const ctltest::Quad key = QuadAt(image, 5, 1);
    EXPECT_FLOAT_EQ(key.xy.y1, 0.03125f);
    EXPECT_FLOAT_EQ(key.uv.x1, 23.5f / 128);
    ASSERT_EQ(Layer(image, 6).Count(), 2u);
    EXPECT_FLOAT_EQ(QuadAt(image, 6, 1).xy.x0, 0.1875f) << "the second digit place";
    EXPECT_FLOAT_EQ(QuadAt(image, 6, 1).xy.y0, -0.9375f);
    // Every model is scaled by the width x 10/9.
    EXPECT_NEAR(vhtest::FakeGrScale(GR_TRANSFORM_MODEL).x, 50, 1e-4);
}

TEST_F(ItemImageTest, KeyLabelsAndStackDigitsAsDrawn) {
    const struct {
        uint32_t key;
        uint32_t cell;  // ~0u: none
    } keys[] = {{49, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10}, {43, 21}, {44, ~0u}, {0, ~0u}};
    for (const auto& k : keys) {
        const uint32_t image = Image(0);
        FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_KEY, V(k.key), nullptr);
        Paint();
        if (k.cell == ~0u) {
            EXPECT_EQ(Layer(image, 5).Count(), 0u) << k.key;
        } else {
            ASSERT_EQ(Layer(image, 5).Count(), 1u) << k.key;
            // The label sheet has five 24 x 24 cells a row, so cell 21, for key 43, is row 4,
            // column 1.
            EXPECT_EQ(CellOf(Layer(image, 5)[0], 24, 24, 128, 128, 5), k.cell) << k.key;
        }
        FrameDestroy(image);
    }
    const struct {
        uint32_t quantity;
        std::vector<uint32_t> digits;
    } counts[] = {{1, {}}, {10, {1, 0}}, {1000, {1, 0, 0, 0}}, {12345, {9, 9, 9, 9}}, {250, {2, 5, 0}}};
    for (const auto& c : counts) {
        // No count message is sent here: the number has to come from the world's quantity, so it
        // is scripted before the image gets its item.
        s_items.quantity[ITEM] = c.quantity;
        const uint32_t image = Image(0x20);
        Paint();
        EXPECT_EQ(DigitsDrawn(image), c.digits) << c.quantity;
        // The message returns the real count even when the digits are capped: with 12345 the image
        // draws 9999 but answers 12345.
        uint32_t shown = 0;
        FrameSendMessage(image, GM_CTL_ITEM_MSG_GET_STACK_COUNT, nullptr, &shown);
        EXPECT_EQ(shown, c.quantity);
        FrameDestroy(image);
    }
}

TEST_F(ItemImageTest, RarityColoursTheBackground) {
    const struct {
        uint32_t flags, itemFlags;
        bool pref;
        uint32_t color;
    } cases[] = {
        {0, 0x10 | 0x10000000, true, 0xFFED1C24}, {0, 0x10, true, 0xFF00FF00},
        {0, 0x400000, true, 0xFFAF78FF},          {0, 0x20000, true, 0xFFFFD232},
        {0, 0x10, false, 0xFFFFFFFF},             {0x1000, 0x10, true, 0xFFFFFFFF},
        {0x4, 0x400000, true, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        // The item flags and the preference are set before the image is made, so that its paint
        // sees the values of this row.
        s_items.flags[FakeItemKey(0, ITEM)] = c.itemFlags;
        s_items.rarity = c.pref;
        const uint32_t image = Image(c.flags);
        Paint();
        // This has to stop the test on failure, because the next line indexes the layer.
        ASSERT_EQ(Layer(image, 1).Count(), 1u);
        EXPECT_EQ(vhtest::FakeGrModelColor(Layer(image, 1)[0]), c.color)
            << std::hex << c.flags << " " << c.itemFlags << " " << c.pref;
        FrameDestroy(image);
    }
}

TEST_F(ItemImageTest, PlaceholderPvpItemsAndEmptySlots) {
    // 0x200 takes the shared placeholder: no icon texture is asked for.
    const uint32_t placeholder = Image(0x200);
    Paint();
    EXPECT_EQ(Layer(placeholder, 2).Count(), 1u);
    EXPECT_TRUE(s_items.icons.empty());
    // A PvP item with art is drawn with its dye; one without is empty.
    s_items.art[FakeItemKey(1, 12)] = ART;
    // The fields are aux, item id and type. The aux value 0xC0 is the 192 at the end of the logged
    // icon request.
    GmCtlItemImageItem pvp = {0xC0, 12, GM_CTL_ITEM_TYPE_PVP_ITEM};
    const uint32_t image = Image(0, 0);
    FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_ITEM, &pvp, nullptr);
    Paint();
    EXPECT_EQ(Layer(image, 2).Count(), 1u);
    EXPECT_EQ(s_items.icons, (std::vector<std::string>{"1:12:192"}));
    // Nothing was scripted for PvP item 13, so its art file is 0 and the control must drop the
    // item that it was showing.
    pvp.itemId = 13;
    FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_ITEM, &pvp, nullptr);
    Paint();
    // Starts at 1 so that reading 0 back proves the message wrote the answer.
    uint32_t itemId = 1;
    FrameSendMessage(image, GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &itemId);
    EXPECT_EQ(itemId, 0u);
    EXPECT_EQ(Layer(image, 2).Count(), 0u) << "no icon";
    EXPECT_EQ(Layer(image, 1).Count(), 1u) << "the empty slot keeps its background";
    EXPECT_EQ(Layer(image, 4).Count(), 1u) << "and its frame";
    EXPECT_FALSE(FrameHasTip(image));
}

TEST_F(ItemImageTest, TooltipComesWithMessages72And75Only) {
    const GmCtlItemImageCreateParam create = {0, 0, ITEM, GM_CTL_ITEM_TYPE_ITEM};
    const uint32_t made = Make(parent, 0, 5, GmCtlItemImageProc, &create);
    EXPECT_FALSE(FrameHasTip(made)) << "an item in the create parameter attaches nothing";
    // Setting the count attaches the tip to an item that came with the create parameter. Setting
    // the item does the same, as the second image shows.
    FrameSendMessage(made, GM_CTL_ITEM_MSG_SET_STACK_COUNT, V(5), nullptr);
    EXPECT_TRUE(FrameHasTip(made));
    uint32_t count = 0;
    FrameSendMessage(made, GM_CTL_ITEM_MSG_GET_STACK_COUNT, nullptr, &count);
    EXPECT_EQ(count, 5u);

    // Code 6 keeps this image apart from the first one, which is still alive under the same
    // parent.
    const uint32_t fresh = Make(parent, 0, 6, GmCtlItemImageProc, &create);
    GmCtlItemImageItem item = {0, ITEM, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(fresh, GM_CTL_ITEM_MSG_SET_ITEM, &item, nullptr);
    EXPECT_TRUE(FrameHasTip(fresh));
    item.itemId = 0;
    FrameSendMessage(fresh, GM_CTL_ITEM_MSG_SET_ITEM, &item, nullptr);
    EXPECT_FALSE(FrameHasTip(fresh)) << "item 0 removes it";

    for (uint32_t flags : {0x8u, 0x400u}) {
        const uint32_t image = Image(flags);
        EXPECT_FALSE(FrameHasTip(image)) << flags;
    }
}

TEST_F(ItemImageTest, TooltipPlacementFollowsFlag0x100) {
    const struct {
        uint32_t flags;
        bool leftOfImage;  // the tip's right edge on the image's left edge
    } cases[] = {{0, false}, {0x100, true}};
    for (const auto& c : cases) {
        const uint32_t image = Image(c.flags);
        Paint();
        // The point lies inside the image, which covers 100 to 145, so the tip's hover delay
        // starts to run.
        MoveTo({120, 120});
        // Ticks in steps of 100 ms until the tip exists as a child of the root frame, for at most
        // 4 seconds. The bound makes a tip that never comes fail the assert below and not hang the
        // test.
        for (int i = 0; i < 40 && !FrameGetChild(0, FRAME_CODE_TOOLTIP); ++i) {
            Tick(100);
            FrameLayoutPass();
        }
        const uint32_t tip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
        ASSERT_TRUE(tip) << c.flags;
        // Lays out once more so that the new tip's rectangle is final before it is read.
        FrameLayoutPass();
        // The image spans 100 to 145 and y goes up, so 145 is both its right edge and its top
        // edge.
        const FrameRect& r = FrameFromId(tip)->geometry.frameRect;
        if (c.leftOfImage) {
            EXPECT_FLOAT_EQ(r.x1, 100) << "12/3 -> 10/5: left of the image";
            EXPECT_FLOAT_EQ(r.y0, 145) << "above it";
        } else {
            EXPECT_FLOAT_EQ(r.x0, 145);
            EXPECT_FLOAT_EQ(r.y0, 145);
        }
        // Takes the pointer off the image before it is destroyed, so the next round starts without
        // a hover or an old tip.
        MoveTo({900, 900});
        FrameDestroy(image);
        FrameLayoutPass();
    }
}

TEST_F(ItemImageTest, WaitingOverlayUntilTheArtArrivesThenFades) {
    // The item keeps its art file id and only the archive lacks the file. This is the waiting
    // case, unlike an item without art, which is dropped.
    s_items.files.clear();
    const uint32_t image = Image(0);
    Paint();
    const uint32_t waiting = Child(image, 0);
    ASSERT_TRUE(waiting) << "missing art shows the waiting sign";
    EXPECT_EQ(FrameGetLayer(waiting), 1);
    // The first paint created the sign; it takes another one to paint the sign's own layer.
    Paint();
    EXPECT_EQ(Layer(waiting, 0).Count(), 1u);
    for (int i = 0; i < 5; ++i)
        Tick(100);
    EXPECT_TRUE(Child(image, 0)) << "still waiting";
    // The archive gets the file: the sign fades over 0.75 s, goes and the
    // image repaints.
    s_items.files.insert(ART);
    // The next tick notices the file and starts the fade. With the 300 ms that follow, 0.4 of the
    // 0.75 seconds have passed.
    Tick(100);
    Paint();
    ASSERT_TRUE(Child(image, 0));
    EXPECT_LT(FrameGetOpacity(waiting), 1.0f);
    Tick(300);
    Paint();
    EXPECT_TRUE(Child(image, 0)) << "still fading at 0.4 s";
    // The count is taken during the fade, so the check below sees just the icon request made when
    // the sign goes.
    const size_t iconsBefore = s_items.icons.size();
    // Six more ticks bring the fade to 1.0 s, past its end at 0.75 s, with paints between them to
    // show up any extra repaint.
    for (int i = 0; i < 6; ++i) {
        Tick(100);
        Paint();
    }
    EXPECT_FALSE(Child(image, 0)) << "destroyed at the end of the fade";
    EXPECT_EQ(s_items.icons.size(), iconsBefore + 1) << "the image repainted once, on the overlay's notice";
    EXPECT_EQ(Layer(image, 2).Count(), 1u);
    Paint();
    EXPECT_FALSE(Child(image, 0)) << "the repaint finds the art";
}

}  // namespace
