// The crafter's material cache on the real item client: the order of the
// stacks of an element, the totals, stacks that grow, go and come, and the
// items and elements it does not count.
#include "game/ui/game/vendor/vendor_test.h"

namespace {

using namespace vendortest;

constexpr uint32_t VT_ELEMENT = 7;

class VnElementCacheTest : public VendorTest {
protected:
    void TearDown() override {
        VnElementCacheDestroy();
        VendorTest::TearDown();
    }
    // A material of an element (the element's code word), in a bag slot.
    static void Material(uint32_t itemId, uint32_t element, uint32_t quantity, uint32_t type = VN_ITEM_TYPE_MATERIAL) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, 0, 0, 0, 0, 10, &existed));
        SetQuantity(itemId, element, quantity);
    }
    static void SetQuantity(uint32_t itemId, uint32_t element, uint32_t quantity) {
        const uint32_t code = (ITEM_MOD_ELEMENT << 20) | (element << 8);
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, quantity, L"\x1100", 1, &code));
    }
    static std::vector<uint32_t> Stacks(uint32_t element) {
        std::vector<uint32_t> items;
        int32_t cursor = 0;
        while (const uint32_t item = VnElementCacheNext(element, &cursor))
            items.push_back(item);
        EXPECT_EQ(cursor, -1);
        return items;
    }
};

TEST_F(VnElementCacheTest, StacksRunSmallestFirstInTheOrderTheyCame) {
    Material(801, VT_ELEMENT, 5);
    Material(802, VT_ELEMENT, 2);
    Material(803, VT_ELEMENT, 5);
    Material(804, 3, 4);
    Place(801, 0, 0);
    Place(802, 0, 1);
    Place(803, 1, 0);
    Place(804, 2, 0);
    VnElementCacheCreate();
    EXPECT_EQ(Stacks(VT_ELEMENT), (std::vector<uint32_t>{802, 801, 803}));
    EXPECT_EQ(VnElementCacheGetTotal(VT_ELEMENT), 12u);
    EXPECT_EQ(Stacks(3), std::vector<uint32_t>{804});
    EXPECT_EQ(VnElementCacheGetTotal(3), 4u);

    // The 2 grows to 9: it goes to the end.
    SetQuantity(802, VT_ELEMENT, 9);
    EXPECT_EQ(VnElementCacheUpdateItem(802), 1u);
    EXPECT_EQ(Stacks(VT_ELEMENT), (std::vector<uint32_t>{801, 803, 802}));
    EXPECT_EQ(VnElementCacheGetTotal(VT_ELEMENT), 19u);
    EXPECT_EQ(VnElementCacheUpdateItem(802), 0u) << "no change";
    // It shrinks to 5: after the 5s that came before.
    SetQuantity(802, VT_ELEMENT, 5);
    EXPECT_EQ(VnElementCacheUpdateItem(802), 1u);
    EXPECT_EQ(Stacks(VT_ELEMENT), (std::vector<uint32_t>{801, 803, 802}));
    EXPECT_EQ(VnElementCacheGetTotal(VT_ELEMENT), 15u);

    // A stack goes and another comes: its node is taken again.
    const uint32_t node = IVnElementCacheNodeOf(801);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(VnElementCacheRemoveItem(801), 1u);
    EXPECT_EQ(VnElementCacheRemoveItem(801), 0u);
    EXPECT_EQ(VnElementCacheGetTotal(VT_ELEMENT), 10u);
    Material(805, VT_ELEMENT, 1);
    EXPECT_EQ(VnElementCacheAddItem(805), 1u);
    EXPECT_EQ(IVnElementCacheNodeOf(805), node);
    EXPECT_EQ(Stacks(VT_ELEMENT), (std::vector<uint32_t>{805, 803, 802}));
    EXPECT_EQ(VnElementCacheGetTotal(VT_ELEMENT), 11u);
}

TEST_F(VnElementCacheTest, WhatIsNotCounted) {
    Material(811, VT_ELEMENT, 3);
    Material(812, VT_ELEMENT, 3, 0);      // not a material
    Material(813, VN_ELEMENTS, 3);        // no element row (the default)
    Material(814, 1000, 3);               // a server's element far out
    Place(811, 0, 0);
    Place(812, 0, 1);
    Place(813, 0, 2);
    Place(814, 0, 3);
    const auto failure = vhtest::CatchAssertion([&] {
        VnElementCacheCreate();
        EXPECT_EQ(VnElementCacheAddItem(812), 0u);
        EXPECT_EQ(VnElementCacheAddItem(813), 0u);
        EXPECT_EQ(VnElementCacheAddItem(814), 0u);
        EXPECT_EQ(VnElementCacheAddItem(0xFFFFFFFF), 0u);
        EXPECT_EQ(VnElementCacheUpdateItem(812), 0u);
        EXPECT_EQ(VnElementCacheRemoveItem(812), 0u);
        EXPECT_EQ(VnElementCacheRemoveItem(0xFFFFFFFF), 0u);
    });
    ASSERT_FALSE(failure) << failure->expression;
    EXPECT_EQ(Stacks(VT_ELEMENT), std::vector<uint32_t>{811});
    EXPECT_EQ(VnElementCacheGetTotal(VT_ELEMENT), 3u);
    for (uint32_t element = 0; element < VN_ELEMENTS; ++element) {
        if (element != VT_ELEMENT) {
            EXPECT_EQ(VnElementCacheGetTotal(element), 0u) << element;
            int32_t cursor = 0;
            EXPECT_EQ(VnElementCacheNext(element, &cursor), 0u) << element;
            EXPECT_EQ(cursor, -1) << element;
            EXPECT_EQ(VnElementCacheNext(element, &cursor), 0u) << element;
        }
    }
    // A stack out of the bags keeps its place.
    ASSERT_TRUE(ItemCliInventoryUnplaceItem(VT_AGENT, 811));
    SetQuantity(811, VT_ELEMENT, 8);
    EXPECT_EQ(VnElementCacheUpdateItem(811), 0u);
    EXPECT_EQ(VnElementCacheGetTotal(VT_ELEMENT), 3u);
    // An item the client forgot leaves its list.
    ASSERT_TRUE(ItemCliItemDestroy(811));
    EXPECT_EQ(VnElementCacheRemoveItem(811), 1u);
    EXPECT_EQ(VnElementCacheGetTotal(VT_ELEMENT), 0u);
}

TEST_F(VnElementCacheTest, OneTableAtATime) {
    int32_t cursor = 0;
    EXPECT_ASSERTS(VnElementCacheGetTotal(0), "s_elementTable");
    EXPECT_ASSERTS(VnElementCacheNext(0, &cursor), "s_elementTable");
    EXPECT_ASSERTS(VnElementCacheAddItem(1), "s_elementTable");
    VnElementCacheDestroy();
    EXPECT_FALSE(VnElementCacheExists());
    VnElementCacheCreate();
    EXPECT_TRUE(VnElementCacheExists());
    EXPECT_ASSERTS(VnElementCacheCreate(), "!s_elementTable");
    EXPECT_ASSERTS(VnElementCacheGetTotal(VN_ELEMENTS), "element < arrsize(m_elementCache)");
    VnElementCacheDestroy();
    EXPECT_FALSE(VnElementCacheExists());
}

}  // namespace
