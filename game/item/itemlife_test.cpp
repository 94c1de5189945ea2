// Lifetimes: after an inventory is destroyed, a bag removed or freed, or an
// item destroyed, no record points at what is gone and every query answers
// "none". Run under AddressSanitizer by the native build, where a pointer
// left behind is a use after free.
#include "game/item/itemtest.h"

using namespace ItemClient;
using itemtest::ItemTest;

namespace {

class ItemLifeTest : public ItemTest {
protected:
    // The player's inventory 7: basic bag 100 (slot 0, bag item 20) with
    // items 1 (slot 0) and 3 (slot 2), equipment bag 102 with item 2 (a
    // weapon, slot 0) in the active set.
    void SetUp() override {
        ItemTest::SetUp();
        ASSERT_TRUE(ItemCliInventoryCreate(7, false));
        MakeItem(1);
        MakeItem(2, 5);
        MakeItem(3);
        MakeItem(20, ITEM_TYPE_BAG);
        MakeBag(ITEM_BAG_KIND_BASIC, 0, 100, 4, 20);
        MakeBag(ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 102, ITEM_EQUIP_SLOTS);
        ASSERT_TRUE(ItemCliInventoryAddBag(7, 100));
        ASSERT_TRUE(ItemCliInventoryAddBag(7, 102));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 1, 100, 0));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 3, 100, 2));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 2, 102, 0));
        TakeUi();
    }

    // Every query of an item answers none.
    static void ExpectPlaceless(uint32_t itemId) {
        SCOPED_TRACE(itemId);
        EXPECT_EQ(ItemCliGetOwnerInventoryId(itemId), 0u);
        EXPECT_EQ(ItemCliGetBagSlot(itemId), ITEM_BAG_SLOTS);
        EXPECT_EQ(ItemCliGetEquippedSlot(itemId), ITEM_EQUIP_SLOTS);
        if (const CItem* item = ItemCliItemFind(itemId)) {
            EXPECT_FALSE(item->IsInInventory());
            EXPECT_EQ(item->m_bagParent, nullptr);
        }
    }
};

TEST_F(ItemLifeTest, DestroyingAnInventoryLeavesNothingPointingAtIt) {
    ASSERT_TRUE(ItemCliInventoryDestroy(7));
    for (uint32_t id : {1u, 2u, 3u, 20u})
        ExpectPlaceless(id);
    bool shown = true;
    EXPECT_EQ(ItemCliEquipGetItem(7, 0, &shown), 0u);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    // The equipment bag stays in the table, empty and in no inventory; a
    // new inventory may take it.
    CBag* equip = ItemCliBagFind(102);
    ASSERT_NE(equip, nullptr);
    EXPECT_EQ(equip->m_inventory, nullptr);
    EXPECT_EQ(equip->m_itemCount, 0u);
    EXPECT_EQ(ItemCliBagFind(100), nullptr);
    EXPECT_EQ(ItemCliItemFind(20)->GetBag(), nullptr);
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 102));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 2, 102, 0));
    EXPECT_EQ(ItemCliGetOwnerInventoryId(2), 7u);
    ASSERT_TRUE(ItemCliItemDestroy(2));
    ASSERT_TRUE(ItemCliInventoryDestroy(7));
}

TEST_F(ItemLifeTest, RemovingABagDetachesItsItems) {
    ASSERT_TRUE(ItemCliInventoryRemoveBag(7, 100));
    EXPECT_EQ(TakeUi(), (std::vector<std::string>{"0ef 7 1 0 0", "0ef 7 3 0 2", "0e4 7 0"}));
    ExpectPlaceless(1);
    ExpectPlaceless(3);
    EXPECT_EQ(ItemCliGetBagId(0), 0u);
    CBag* bag = ItemCliBagFind(100);
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->m_inventory, nullptr);
    EXPECT_EQ(bag->m_itemCount, 0u);
    EXPECT_EQ(ItemCliGetOwnerInventoryId(20), 0u);
    // The removed bag is freed when a new bag takes its id; the items it
    // held and the inventory are untouched by that.
    ItemCliBagFree(bag);
    ExpectPlaceless(1);
    ASSERT_TRUE(ItemCliItemDestroy(1));
    ASSERT_TRUE(ItemCliInventoryDestroy(7));
}

TEST_F(ItemLifeTest, FreeingABagWithAReusedIdDetachesItsItemsAndSlot) {
    ItemCliBagFree(ItemCliBagFind(100));
    ExpectPlaceless(1);
    ExpectPlaceless(3);
    EXPECT_EQ(ItemCliGetBagId(0), 0u);
    EXPECT_EQ(ItemCliItemFind(20)->GetBag(), nullptr);
    // The new bag with the id takes the slot.
    MakeBag(ITEM_BAG_KIND_BASIC, 0, 100, 2);
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 100));
    EXPECT_EQ(ItemCliGetBagId(0), 100u);
    EXPECT_EQ(ItemCliGetBagCapacity(0), 2u);
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 1, 100, 1));
    EXPECT_EQ(ItemCliGetOwnerInventoryId(1), 7u);
    // The equipment bag too.
    ItemCliBagFree(ItemCliBagFind(102));
    ExpectPlaceless(2);
    bool shown = true;
    EXPECT_EQ(ItemCliEquipGetItem(7, 0, &shown), 0u);
    ASSERT_TRUE(ItemCliInventoryDestroy(7));
    ExpectPlaceless(1);
}

TEST_F(ItemLifeTest, DestroyingAPlacedItemEmptiesItsSlotAndSets) {
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(ItemCliGetEquipSetItems(0, &first, &second));
    ASSERT_EQ(first, 2u);
    ASSERT_TRUE(ItemCliInventorySetEquipSet(7, 2, 2, 0));
    ASSERT_TRUE(ItemCliItemDestroy(2));
    ASSERT_TRUE(ItemCliItemDestroy(3));
    EXPECT_EQ(ItemCliItemFind(2), nullptr);
    for (uint32_t set : {0u, 2u}) {
        ASSERT_TRUE(ItemCliGetEquipSetItems(set, &first, &second));
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(second, 0u);
    }
    bool shown = true;
    EXPECT_EQ(ItemCliEquipGetItem(7, 0, &shown), 0u);
    EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
    std::vector<uint32_t> ids(4);
    ids.resize(ItemCliBagEnumItems(0, 4, ids.data()));
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 0, 0, 0}));
    ExpectPlaceless(2);
    ASSERT_TRUE(ItemCliInventoryDestroy(7));
}

TEST_F(ItemLifeTest, DestroyingAHeldItemClearsTheHands) {
    MakeItem(4, ITEM_TYPE_HELD);
    ASSERT_TRUE(ItemCliInventorySetHeld(7, 4));
    ASSERT_TRUE(ItemCliItemDestroy(4));
    bool shown = false;
    EXPECT_EQ(ItemCliEquipGetItem(7, 0, &shown), 2u);
    EXPECT_TRUE(shown);
    TakeUi();
    // Placing a weapon refreshes the slots, which reads the held item.
    MakeItem(5, 12);
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 5, 102, 1));
    EXPECT_EQ(TakeUi(), (std::vector<std::string>{"0ed 7 5 1 1", "0ed 7 2 0 1", "0ee 7 5 1",
                                                  "0e9 7 0"}));
}

TEST_F(ItemLifeTest, DestroyingABagItemLeavesTheBagWithoutOne) {
    ASSERT_TRUE(ItemCliItemDestroy(20));
    EXPECT_EQ(ItemCliGetBagItemId(0), 0u);
    EXPECT_EQ(ItemCliBagFind(100)->m_bagItem, nullptr);
    ASSERT_TRUE(ItemCliInventoryDestroy(7));
}

// A reset with everything still linked frees it all.
TEST_F(ItemLifeTest, ResetFreesEverythingLinked) {
    ItemCliReset();
    ExpectPlaceless(1);
    EXPECT_EQ(ItemCliBagFind(102), nullptr);
}

}  // namespace
