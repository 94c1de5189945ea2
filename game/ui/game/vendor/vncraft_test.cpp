// The crafter's rules on the real item client, with the formula rows the
// cases name given at the vendor's seam: the limit by gold, points and
// materials, the flags that fix it, the stacks a craft takes, the element
// images, and offers whose formulas cannot be used.
#include "engine/dialog/dlgmsg.h"
#include "game/const/constitem.h"
#include "game/ui/uierror.h"
#include "game/ui/game/vendor/vendor_test.h"

namespace {

using namespace vendortest;

constexpr uint32_t VC_ITEM = 901;
constexpr uint32_t VC_ELEMENT = 9;

// Formula 1: 100 gold, one material of amount 5. Formula 2: 50 gold and 3
// points, the same material. Formula 3: an amount of 0. Formula 4: an
// element beyond the table. Formula 5: two materials.
// Formula 6: element 38; 7: element 40; 8: five materials.
const ItemFormulaMaterial s_vcMaterials[] = {{VC_ELEMENT, 5}, {VC_ELEMENT, 0}, {41, 1}, {VC_ELEMENT, 2}, {3, 1},
                                             {38, 1},         {40, 1},         {1, 1},  {2, 1},          {3, 1},
                                             {4, 1},          {5, 1}};
const ItemFormulaData s_vcFormulas[] = {
    {0, 0, 0, 0, nullptr},
    {0, 100, 0, 1, &s_vcMaterials[0]},
    {0, 50, 3, 1, &s_vcMaterials[0]},
    {0, 10, 0, 1, &s_vcMaterials[1]},
    {0, 10, 0, 1, &s_vcMaterials[2]},
    {0, 0, 0, 2, &s_vcMaterials[3]},
    {0, 1, 0, 1, &s_vcMaterials[5]},
    {0, 1, 0, 1, &s_vcMaterials[6]},
    {0, 1, 0, 5, &s_vcMaterials[7]},
};
constexpr uint32_t VC_FORMULAS = sizeof(s_vcFormulas) / sizeof(s_vcFormulas[0]);
const VnTestHooks VC_HOOKS = {[](uint32_t fileId) { s_sounds.push_back(fileId); },
                              [](uint32_t formula) { return &s_vcFormulas[formula < VC_FORMULAS ? formula : 0]; }};

class VnCraftTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        VnSetTestHooks(&VC_HOOKS);
    }
    void TearDown() override {
        VnElementCacheDestroy();
        VendorTest::TearDown();
    }
    static void Crafted(uint32_t itemId, uint32_t formula, uint32_t scale, uint32_t flags = 0) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, 0, 0, 0, formula + 1, scale, flags, 10, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, 1, L"\x1100", 0, nullptr));
    }
    static void Material(uint32_t itemId, uint32_t element, uint32_t quantity, uint32_t bag, uint32_t slot) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, VN_ITEM_TYPE_MATERIAL, 0, 0, 0, 0, 0, 1, &existed));
        const uint32_t code = (ITEM_MOD_ELEMENT << 20) | (element << 8);
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, quantity, L"\x1100", 1, &code));
        Place(itemId, bag, slot);
    }
    static void Points(uint32_t points) {
        ICharCliGetContext()->stat[13][0] = ICharCliGetContext()->stat[13][1] = points;
    }
};

TEST_F(VnCraftTest, LimitByGoldPointsAndMaterials) {
    Material(950, VC_ELEMENT, 23, 0, 0);
    Crafted(VC_ITEM, 1, 2);
    Crafted(VC_ITEM + 1, 1, 2, 0x2);               // always one
    Crafted(VC_ITEM + 2, 1, 1, VN_ITEM_FLAG_STACKABLE);
    Crafted(VC_ITEM + 3, 2, 1);                    // 3 points each
    VnElementCacheCreate();
    const struct {
        uint32_t gold, points;
        uint32_t limits[4];
    } cases[] = {
        // 350 gold buy 3, 23 units at 10 make 2.
        {350, 0, {2, 1, 3, 0}},
        {100000, 0, {2, 1, 4, 0}},
        {0, 0, {0, 1, 0, 0}},
        {100000, 2, {2, 1, 4, 0}},   // 2 points for a cost of 3: none
        {100000, 7, {2, 1, 4, 2}},
        {120, 100, {1, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        Gold(c.gold);
        Points(c.points);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(VnCraftLimit(VC_ITEM + k), c.limits[k]) << c.gold << " gold, " << c.points << " points, item " << k;
    }
    // More material: the caps of 10 and 250.
    Material(951, VC_ELEMENT, 5000, 0, 1);
    EXPECT_EQ(VnElementCacheAddItem(951), 1u);
    Gold(100000);
    EXPECT_EQ(VnCraftLimit(VC_ITEM), 10u);
    EXPECT_EQ(VnCraftLimit(VC_ITEM + 2), 250u);
}

TEST_F(VnCraftTest, CraftsTakeTheSmallestStacksFirst) {
    Crafted(VC_ITEM, 1, 1);   // 5 of the element each
    Crafted(VC_ITEM + 1, 5, 1);  // 2 of the element and 1 of element 3
    Material(961, VC_ELEMENT, 5, 0, 0);
    Material(962, VC_ELEMENT, 2, 0, 1);
    Material(963, VC_ELEMENT, 5, 0, 2);
    Material(964, 3, 4, 1, 0);
    VnElementCacheCreate();
    uint32_t items[16];
    // 5 needed: the 2, then the first 5.
    ASSERT_EQ(VnCraftGiveList(VC_ITEM, 1, items, 16), 2u);
    EXPECT_EQ(items[0], 962u);
    EXPECT_EQ(items[1], 961u);
    // 10 needed: all three.
    ASSERT_EQ(VnCraftGiveList(VC_ITEM, 2, items, 16), 3u);
    EXPECT_EQ(items[2], 963u);
    // Two materials: each from its own stacks.
    ASSERT_EQ(VnCraftGiveList(VC_ITEM + 1, 1, items, 16), 2u);
    EXPECT_EQ(items[0], 962u);
    EXPECT_EQ(items[1], 964u);
    // Twenty stacks of one for a need of twenty: more than 16 stacks, the
    // room never overrun.
    VnElementCacheDestroy();
    for (uint32_t item : {961u, 962u, 963u})
        ASSERT_TRUE(ItemCliInventoryUnplaceItem(VT_AGENT, item));
    for (uint32_t i = 0; i < 20; ++i)
        Material(970 + i, VC_ELEMENT, 1, 2 + i / 8, i % 8);
    VnElementCacheCreate();
    uint32_t room[16 + 1];
    room[16] = 0xABCD;
    EXPECT_EQ(VnCraftGiveList(VC_ITEM, 4, room, 16), 20u);
    EXPECT_EQ(room[16], 0xABCDu);
}

TEST_F(VnCraftTest, ElementImagesAndUnusableOffers) {
    EXPECT_EQ(VnCraftElementImage(38), 40u);
    EXPECT_EQ(VnCraftElementImage(40), 38u);
    EXPECT_EQ(VnCraftElementImage(39), 39u);
    EXPECT_EQ(VnCraftElementImage(0), 0u);
    EXPECT_EQ(VnCraftElementImage(41), VN_CRAFT_ELEMENT_IMAGE_NONE);
    // No formula, scale 0, an amount of 0, an element beyond the table, an
    // unknown item: not craftable, nothing taken.
    Crafted(VC_ITEM, ITEM_FORMULAS, 2);
    Crafted(VC_ITEM + 1, 1, 0);
    Crafted(VC_ITEM + 2, 3, 1);
    Crafted(VC_ITEM + 3, 4, 1);
    Material(950, VC_ELEMENT, 100, 0, 0);
    VnElementCacheCreate();
    Gold(100000);
    uint32_t items[16];
    const auto failure = vhtest::CatchAssertion([&] {
        for (uint32_t item : {VC_ITEM, VC_ITEM + 1, VC_ITEM + 2, VC_ITEM + 3, 0xFFFFFFFFu}) {
            EXPECT_EQ(VnCraftLimit(item), 0u) << item;
            EXPECT_EQ(VnCraftGiveList(item, 1, items, 16), 0u) << item;
        }
    });
    EXPECT_FALSE(failure) << failure->expression;
}

// ---------------------------------------------------------------------------
// The page in the vendor window.

class VnCraftPageTest : public VnCraftTest {
protected:
    uint32_t Open(std::vector<uint32_t> items) {
        GmViewOpenVendor(m_view, Offer(CHAR_TRANSACTION_CRAFT, VT_NPC, 1, 1.0f, std::move(items)).Get());
        const uint32_t window = FrameGetChild(m_view, VENDOR_WINDOW_CODE);
        return window ? CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0) : 0;
    }
    static uint32_t Detail(uint32_t page) { return FrameGetChild(page, VN_CRAFT_CHILD_DETAIL); }
    static uint32_t Element(uint32_t page, uint32_t index) {
        return FrameGetChild(FrameGetChild(Detail(page), VN_CRAFT_ROW_FORMULA), index);
    }
};

TEST_F(VnCraftPageTest, CraftingHandsOverTheSmallestStacks) {
    Crafted(VC_ITEM, 1, 1);  // 100 gold and 5 of the element each
    Material(961, VC_ELEMENT, 5, 0, 0);
    Material(962, VC_ELEMENT, 2, 0, 1);
    Material(963, VC_ELEMENT, 5, 0, 2);
    Gold(350);
    const uint32_t page = Open({VC_ITEM});
    ASSERT_TRUE(page);
    ASSERT_TRUE(FrameHasClass(page, VnCraftProc));
    EXPECT_EQ(Query(Detail(page), VN_ITEM_MSG_GET_ITEM), VC_ITEM);
    const uint32_t quantity = FrameGetChild(Detail(page), VN_CRAFT_ROW_QUANTITY);
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{99}), nullptr);
    EXPECT_EQ(Query(quantity, VN_QUANTITY_MSG_GET_VALUE), 2u) << "12 units make two";
    EXPECT_TRUE(FrameIsShown(quantity));
    const uint32_t craft = FrameGetChild(page, VN_CRAFT_CHILD_CRAFT);
    ASSERT_TRUE(FrameIsEnabled(craft));
    Click(craft);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint32_t>& m = sent[0];
    ASSERT_EQ(m.size(), 48u);
    EXPECT_EQ(m[0], 75u);
    EXPECT_EQ(m[1], CHAR_TRANSACTION_CRAFT);
    EXPECT_EQ(m[2], 200u);
    EXPECT_EQ(m[3], 3u);
    EXPECT_EQ((std::vector<uint32_t>{m[4], m[5], m[6]}), (std::vector<uint32_t>{962, 961, 963}));
    EXPECT_EQ(m[26], 1u);
    EXPECT_EQ(m[27], VC_ITEM);
    EXPECT_EQ(m[44] & 0xFF, 2u);
    // One request out.
    EXPECT_FALSE(FrameIsEnabled(craft));
    Click(craft);
    EXPECT_TRUE(Sent().empty());
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_CRAFT);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{VN_SOUND_CRAFT});
    EXPECT_TRUE(FrameIsEnabled(craft));
    // The materials leave: the detail can make none.
    for (uint32_t item : {961u, 962u, 963u})
        ASSERT_TRUE(ItemCliInventoryUnplaceItem(VT_AGENT, item));
    EXPECT_FALSE(FrameIsEnabled(craft));
}

TEST_F(VnCraftPageTest, TooManyStacksAreRefusedBeforeAnythingIsSent) {
    Crafted(VC_ITEM, 1, 1);
    for (uint32_t i = 0; i < 20; ++i)
        Material(970 + i, VC_ELEMENT, 1, i / 8, i % 8);
    Gold(1000);
    const uint32_t page = Open({VC_ITEM});
    ASSERT_TRUE(page);
    const uint32_t quantity = FrameGetChild(Detail(page), VN_CRAFT_ROW_QUANTITY);
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{4}), nullptr);
    Click(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT));
    EXPECT_TRUE(Sent().empty());
    const uint32_t box = FrameGetChild(page, VN_CRAFT_CHILD_ERROR);
    ASSERT_TRUE(box);
    const uint32_t view = FrameGetChild(FrameGetChild(box, UI_ERROR_CHILD_DIALOG), DLG_MSG_CHILD_VIEW);
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
    ASSERT_TRUE(coded.Count());
    EXPECT_EQ(std::wstring(coded.Ptr()), std::wstring(TextEncodeId(976)));
    // One item: five stacks of one go.
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    Click(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][3], 5u);
}

TEST_F(VnCraftPageTest, MaterialsShownWithTheirImagesCountsAndPoints) {
    Crafted(VC_ITEM, 6, 1);      // element 38
    Crafted(VC_ITEM + 1, 7, 1);  // element 40
    Crafted(VC_ITEM + 2, 8, 1);  // five materials
    Crafted(VC_ITEM + 3, 2, 1);  // 3 points
    Material(961, 38, 1, 0, 0);
    Material(962, VC_ELEMENT, 50, 0, 1);
    Gold(1000);
    ICharCliGetContext()->stat[13][0] = ICharCliGetContext()->stat[13][1] = 2;
    const uint32_t page = Open({VC_ITEM, VC_ITEM + 1, VC_ITEM + 2, VC_ITEM + 3});
    ASSERT_TRUE(page);
    const uint32_t list = FrameGetChild(page, VN_CRAFT_CHILD_LIST);
    const auto colour = [](uint32_t element) {
        GrColor c = {};
        FrameSendMessage(FrameGetChild(element, VN_CRAFT_ELEMENT_CHILD_COUNT), CTLTEXT_MSG_GET_COLOR, nullptr, &c);
        return c.argb;
    };
    // Element 38 shows image 40; held, its count is plain.
    CtlFrameListSelectItem(list, VC_ITEM);
    EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(Element(page, 0), VN_CRAFT_ELEMENT_CHILD_IMAGE)), 40u);
    EXPECT_EQ(colour(Element(page, 0)), 0xFFFFEAB8u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)));
    // Element 40 shows image 38; not held: red, not craftable.
    CtlFrameListSelectItem(list, VC_ITEM + 1);
    EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(Element(page, 0), VN_CRAFT_ELEMENT_CHILD_IMAGE)), 38u);
    EXPECT_EQ(colour(Element(page, 0)), 0xFFFC423Bu);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)));
    // Five materials: four shown.
    CtlFrameListSelectItem(list, VC_ITEM + 2);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(FrameIsShown(Element(page, i))) << i;
    // A point cost of 3 with 2 points: none, the points shown.
    CtlFrameListSelectItem(list, VC_ITEM + 3);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Detail(page), VN_CRAFT_ROW_POINTS)));
    EXPECT_FALSE(FrameIsShown(Element(page, 1)));
    ICharCliGetContext()->stat[13][0] = ICharCliGetContext()->stat[13][1] = 3;
    FrameBroadcastMessage(0x10000066, reinterpret_cast<void*>(uintptr_t{13}), nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)));
}

}  // namespace
