// Inventories: one scripted scenario of bags, placement, gold and equip sets
// against the UI messages it must produce, the shown state of the weapon
// slots, and the server values that are refused.
#include <functional>

#include "engine/text/text.h"
#include "game/item/itemtest.h"
#include "testsupport/logcapture.h"

using namespace ItemClient;
using itemtest::ItemTest;

namespace {

using Trace = std::vector<std::string>;

class ItemInvTest : public ItemTest {};

// Returns the bag's contents by slot, with 0 for an empty slot, so the result's length is the
// number of slots and not of items. A bag of four slots holding item 13 in slot 0 gives {13, 0, 0,
// 0}.
std::vector<uint32_t> BagItems(uint32_t bagSlot) {
    std::vector<uint32_t> ids(ITEM_BAG_CAPACITY_MAX);
    // The vector starts at the largest capacity so that the call has room to write, then shrinks
    // to the count returned. The arguments are evaluated before resize runs, so size() and data()
    // still describe the full buffer.
    ids.resize(ItemCliBagEnumItems(bagSlot, (uint32_t)ids.size(), ids.data()));
    return ids;
}

// The steps share one inventory, and each starts from the state the earlier ones left, so
// reordering or dropping a step changes later expectations. TakeUi hands over the messages
// gathered since its last call, which is why every trace covers just the step before it.
TEST_F(ItemInvTest, PlayerInventoryScenario) {
    // The player's inventory and its items: 11 two-handed (slot 0), 12 a
    // shield (slot 1), 13-15 plain, 20 a bag.
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    EXPECT_EQ(ItemCliGetPlayerInventoryId(), 7u);
    MakeItem(11, 2, ITEM_FLAG_TWO_HANDED);
    MakeItem(12, 12);
    for (uint32_t id : {13u, 14u, 15u})
        MakeItem(id, 0);
    MakeItem(20, ITEM_TYPE_BAG);
    ASSERT_TRUE(ItemCliItemSetDetail(15, 0, 1, L"\x1100", 0, nullptr));
    EXPECT_TRUE(TakeUi().empty());

    // Bag 100 has 4 slots at bag slot 0. Bag 101 has 3 slots at bag slot 1 and is backed by item
    // 20. Bag 102 is the equipment bag.
    MakeBag(ITEM_BAG_KIND_BASIC, 0, 100, 4);
    MakeBag(ITEM_BAG_KIND_BASIC, 1, 101, 3, 20);
    MakeBag(ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 102, ITEM_EQUIP_SLOTS);
    for (uint32_t bagId : {100u, 101u, 102u})
        ASSERT_TRUE(ItemCliInventoryAddBag(7, bagId));
    // Three bags were added but two messages are expected: the equipment bag joins without one.
    // The last number is the item behind the bag, 0 for bag 100.
    EXPECT_EQ(TakeUi(), (Trace{"0e1 7 0 0", "0e1 7 1 20"}));
    // Item 20 was never placed in a slot; it gains its owner by being the item behind an added
    // bag.
    EXPECT_EQ(ItemCliGetOwnerInventoryId(20), 7u);

    // Place, move, swap.
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 13, 100, 2));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 14, 100, 0));
    ASSERT_TRUE(ItemCliInventoryMoveItem(7, 13, 101, 1));
    // A move is announced as a removal from the old place followed by an addition at the new one:
    // item 13 leaves bag slot 0, slot 2, and appears in bag slot 1, slot 1.
    EXPECT_EQ(TakeUi(), (Trace{"0ec 7 13 0 2", "0ec 7 14 0 0", "0ef 7 13 0 2", "0ec 7 13 1 1"}));
    ASSERT_TRUE(ItemCliInventorySwapItems(7, 14, 13));
    // In a swap both removals come before both additions, so no message puts an item into a slot
    // that is still shown as occupied.
    EXPECT_EQ(TakeUi(), (Trace{"0ef 7 14 0 0", "0ef 7 13 1 1", "0ec 7 14 1 1", "0ec 7 13 0 0"}));
    EXPECT_EQ(BagItems(0), (std::vector<uint32_t>{13, 0, 0, 0}));
    EXPECT_EQ(BagItems(1), (std::vector<uint32_t>{0, 14, 0}));

    // Compact, then resize to fewer slots: the cut item leaves the bag only.
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 15, 100, 3));
    ASSERT_TRUE(ItemCliBagCompactIn(7, 100));
    EXPECT_EQ(BagItems(0), (std::vector<uint32_t>{13, 15, 0, 0}));
    // The item keeps its own slot number, which compaction must update along with the bag: item 15
    // goes from slot 3 to slot 1.
    EXPECT_EQ(ItemCliItemFind(15)->m_slot, 1u);
    ASSERT_TRUE(ItemCliBagResizeIn(7, 100, 1));
    // Compacting and resizing are announced for the bag as a whole. Neither the shift of item 15
    // nor its loss in the cut to one slot gets an item message.
    EXPECT_EQ(TakeUi(), (Trace{"0ec 7 15 0 3", "0e2 7 0", "0e5 7 0 1"}));
    EXPECT_EQ(BagItems(0), (std::vector<uint32_t>{13}));
    EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
    // ITEM_BAG_SLOTS is the answer for an item that lies in no bag.
    EXPECT_EQ(ItemCliGetBagSlot(15), ITEM_BAG_SLOTS);
    ASSERT_NE(ItemCliItemFind(15), nullptr);
    EXPECT_EQ(ItemCliItemFind(15)->m_name, std::wstring(TextEncode(2365, {{10u, L"\x1100"}})));
    TextReleaseBuffers();
    EXPECT_TRUE(ItemCliItemFind(15)->IsDetailHigh());
    EXPECT_EQ(ItemCliGetData(15)->fileId, 1015u);

    // Gold: signed additions, the new total announced.
    ASSERT_TRUE(ItemCliInventoryAddGold(7, 500));
    ASSERT_TRUE(ItemCliInventoryAddGold(7, -200));
    ASSERT_TRUE(ItemCliInventoryAddGoldStorage(7, 30));
    ASSERT_TRUE(ItemCliInventoryAddGoldStorage(7, -31));
    // The storage total is kept apart from carried gold and is not clamped at zero: 30 - 31 is
    // announced as 4294967295, which is -1 read as an unsigned 32-bit number.
    EXPECT_EQ(TakeUi(), (Trace{"0ea 7 500", "0ea 7 300", "0eb 7 30", "0eb 7 4294967295"}));
    EXPECT_EQ(ItemCliGetGold(), 300u);

    // Basic bag slots 1 (a bag) and 2 (empty) swapped.
    ASSERT_TRUE(ItemCliInventorySwapBasicBags(7, 1, 2));
    EXPECT_EQ(TakeUi(), (Trace{"0e3 7 1 2"}));
    EXPECT_EQ(ItemCliGetBagId(1), 0u);
    EXPECT_EQ(ItemCliGetBagId(2), 101u);
    EXPECT_EQ(ItemCliGetBagItemId(2), 20u);
    // Items follow their bag without messages of their own: item 14 was in bag slot 1 and now
    // reports 2.
    EXPECT_EQ(ItemCliGetBagSlot(14), 2u);

    // A two-handed item in slot 0 hides slot 1; the active set follows.
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 11, 102, 0));
    // The last number of 0ed tells whether the item is shown. The last number of 0ee is the item's
    // mask of equip sets, here bit 0 for set 0, and 0e9 names the set that changed.
    EXPECT_EQ(TakeUi(), (Trace{"0ed 7 11 0 1", "0ee 7 11 1", "0e9 7 0"}));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 12, 102, 1));
    // The shield is announced as hidden, and item 11 is announced again although its own state is
    // the same.
    EXPECT_EQ(TakeUi(), (Trace{"0ed 7 12 1 0", "0ed 7 11 0 1", "0ee 7 12 1", "0e9 7 0"}));
    // Starts as true so that the false below proves the call wrote it. A hidden slot still returns
    // its item.
    bool shown = true;
    EXPECT_EQ(ItemCliEquipGetItem(7, 1, &shown), 12u);
    EXPECT_FALSE(shown);
    // The 99 shows that second is overwritten. Set 0 reports no second item beside the two-handed
    // one, even though item 12 carries the set's bit in its mask.
    uint32_t first = 0, second = 99;
    ASSERT_TRUE(ItemCliGetEquipSetItems(0, &first, &second));
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(ItemCliGetEquippedSlot(12), 1u);

    // A foreign inventory accepts the equip-set messages and ignores them.
    ASSERT_TRUE(ItemCliInventoryCreate(8, true));
    EXPECT_EQ(ItemCliGetPlayerInventoryId(), 7u);
    ASSERT_TRUE(ItemCliInventorySetEquipSet(8, 1, 13, 0));
    ASSERT_TRUE(ItemCliInventorySetActiveSet(8, 2));
    EXPECT_TRUE(TakeUi().empty());
    EXPECT_EQ(ItemCliItemFind(13)->m_equipSetMask, 0u);

    // Removing from the equipment bag: 0x100000f0, then 0x100000ef.
    ASSERT_TRUE(ItemCliInventoryRemoveItem(7, 12));
    // The 21 in 0ef is the bag slot of the equipment bag. Item 12's mask then drops to 0 and set 0
    // is announced as changed.
    EXPECT_EQ(TakeUi(), (Trace{"0f0 7 12 1", "0ed 7 11 0 1", "0ef 7 12 21 1", "0ee 7 12 0",
                               "0e9 7 0"}));

    // Selecting the active set announces only a change.
    ASSERT_TRUE(ItemCliInventorySetActiveSet(7, 1));
    ASSERT_TRUE(ItemCliInventorySetActiveSet(7, 1));
    // Both calls succeed, but the second finds set 1 already active and adds no message.
    EXPECT_EQ(TakeUi(), (Trace{"0e7 7 1"}));
    EXPECT_EQ(ItemCliGetActiveEquipSet(), 1u);

    uint32_t ids[8];
    const uint32_t count = ItemCliInventoryGetItems(7, 8, ids);
    // Items come in bag slot order with the equipment last: 13 in bag slot 0, 14 in bag slot 2,
    // then 11. Items 12 and 15 are in no bag by now, and the bag item 20 is not listed.
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), (std::vector<uint32_t>{13, 14, 11}));
}

// A held item hides both weapon slots; a held item of type 6 is announced
// with slot 0.
TEST_F(ItemInvTest, HeldItemHidesTheWeapons) {
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    MakeItem(1, 5);
    MakeItem(2, 12);
    MakeItem(3, ITEM_TYPE_HELD);
    MakeBag(ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 50, ITEM_EQUIP_SLOTS);
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 50));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 1, 50, 0));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 2, 50, 1));
    TakeUi();
    // Item 3 is in no bag; it can be held all the same.
    ASSERT_TRUE(ItemCliInventorySetHeld(7, 3));
    EXPECT_EQ(TakeUi(), (Trace{"0ed 7 1 0 0", "0ed 7 3 0 1", "0ed 7 2 1 0"}));
    bool shown = true;
    // The slot still answers with the weapon, not with the held item that covers it.
    EXPECT_EQ(ItemCliEquipGetItem(7, 0, &shown), 1u);
    EXPECT_FALSE(shown);
    // Item 0 ends the holding. Both weapons are announced as shown again, and the held item gets
    // no message.
    ASSERT_TRUE(ItemCliInventorySetHeld(7, 0));
    EXPECT_EQ(TakeUi(), (Trace{"0ed 7 1 0 1", "0ed 7 2 1 1"}));
}

// An item that moves into a storage bag leaves the equip sets.
TEST_F(ItemInvTest, MovingIntoStorageLeavesTheEquipSets) {
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    MakeItem(1, 5);
    MakeItem(2, 12);
    MakeBag(ITEM_BAG_KIND_BASIC, 0, 60, 4);
    MakeBag(ITEM_BAG_KIND_STORAGE, 8, 61, 4);
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 60));
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 61));
    EXPECT_EQ(ItemCliGetStorageBagCount(), 1u);
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 1, 60, 0));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 2, 60, 1));
    ASSERT_TRUE(ItemCliInventorySetEquipSet(7, 2, 1, 2));
    ASSERT_TRUE(ItemCliInventorySetEquipSet(7, 3, 1, 2));
    // One item may belong to several sets, with one bit for each: sets 2 and 3 give 4 + 8 = 0xC.
    EXPECT_EQ(ItemCliItemFind(1)->m_equipSetMask, 0xCu);
    TakeUi();
    ASSERT_TRUE(ItemCliInventoryMoveItem(7, 1, 61, 3));
    // The sets are left one at a time in ascending order, so the mask goes from 0xC to 8 and then
    // to 0, each step followed by the set it changed.
    EXPECT_EQ(TakeUi(), (Trace{"0ef 7 1 0 0", "0ec 7 1 8 3", "0ee 7 1 8", "0e9 7 2", "0ee 7 1 0",
                               "0e9 7 3"}));
    uint32_t first, second;
    ASSERT_TRUE(ItemCliGetEquipSetItems(3, &first, &second));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 2u);
}

// A spec is stored only after it has been requested: the request creates an empty record, which
// reads as false until the values arrive.
TEST_F(ItemInvTest, EquipSpec) {
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    // Starts at 9 so that the 0 below proves count is written even when the call returns false.
    uint32_t count = 9;
    ItemEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES];
    ItemEquipSpecEntry given[2] = {{0, 5, 1, {7, 0, 0}, 9}, {1, 6, 0, {0, 0, 0}, 3}};
    EXPECT_FALSE(ItemCliSetEquipSpec(7, 2, given));  // no record yet: ignored
    EXPECT_FALSE(ItemCliHasEquipSpec(7));
    ASSERT_TRUE(ItemCliRequestEquipSpec(7));
    EXPECT_FALSE(ItemCliGetEquipSpec(7, &count, entries));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(ItemCliSetEquipSpec(7, 2, given));
    ASSERT_TRUE(ItemCliGetEquipSpec(7, &count, entries));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(entries[0].unlocks[0], 7u);
    EXPECT_EQ(entries[1].last, 3u);
    // The array is uninitialised and two entries were given, so this zero must come from the call
    // clearing entries past the count.
    EXPECT_EQ(entries[2].pvpItem, 0u);
}

TEST_F(ItemInvTest, FindItemByValue) {
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    for (uint32_t id = 1; id <= 3; ++id) {
        MakeItem(id);
        // Items 1 and 3 get value 8, item 2 gets 5.
        ASSERT_TRUE(ItemCliItemSetDetail(id, id == 2 ? 5 : 8, 1, L"", 0, nullptr));
    }
    MakeBag(ITEM_BAG_KIND_BASIC, 0, 70, 4);
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 70));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 3, 70, 0));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 1, 70, 2));
    // The second argument is the item to continue after, 0 to start from the beginning. The search
    // follows slots and not ids, so item 3 in slot 0 comes before item 1 in slot 2, and 0 ends it.
    EXPECT_EQ(ItemCliFindItemByValue(8, 0), 3u);
    EXPECT_EQ(ItemCliFindItemByValue(8, 3), 1u);
    EXPECT_EQ(ItemCliFindItemByValue(8, 1), 0u);
    EXPECT_EQ(ItemCliFindItemByValue(8, 2), 0u);  // not in the inventory
}

// Server values that break a rule: dropped with a log line, nothing changed.
TEST_F(ItemInvTest, ServerValuesThatBreakARuleAreDropped) {
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    MakeItem(1);
    MakeItem(2);
    MakeBag(ITEM_BAG_KIND_BASIC, 0, 80, 2);
    MakeBag(ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 81, ITEM_EQUIP_SLOTS);
    MakeBag(ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 82, ITEM_EQUIP_SLOTS);
    // Bag 83 claims the bag slot that bag 80 holds, and bag 84 stays outside the inventory, for
    // the cases that need such bags. Item 3, bag 99 and inventory 9 are never created.
    MakeBag(ITEM_BAG_KIND_BASIC, 0, 83, 2);
    MakeBag(ITEM_BAG_KIND_BASIC, 1, 84, 2);
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 80));
    ASSERT_TRUE(ItemCliInventoryAddBag(7, 81));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 1, 80, 0));
    TakeUi();
    // The calls are wrapped in functions so that they run in the loop below, while the log is
    // being captured, and not when the table is built.
    struct Case {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"unknown inventory", [] { return ItemCliInventoryPlaceItem(9, 2, 80, 1); }},
        {"unknown item", [] { return ItemCliInventoryPlaceItem(7, 3, 80, 1); }},
        {"unknown bag", [] { return ItemCliInventoryPlaceItem(7, 2, 99, 1); }},
        {"slot taken", [] { return ItemCliInventoryPlaceItem(7, 2, 80, 0); }},
        {"slot beyond the bag", [] { return ItemCliInventoryPlaceItem(7, 2, 80, 2); }},
        {"item already placed", [] { return ItemCliInventoryPlaceItem(7, 1, 80, 1); }},
        {"move beyond the bag", [] { return ItemCliInventoryMoveItem(7, 1, 80, 5); }},
        {"second equipment bag", [] { return ItemCliInventoryAddBag(7, 82); }},
        {"bag slot taken", [] { return ItemCliInventoryAddBag(7, 83); }},
        {"bag already added", [] { return ItemCliInventoryAddBag(7, 80); }},
        {"bag slot 21", [] { return ItemCliInventoryAddBagAtSlot(7, 84, 21); }},
        {"remove a bag not added", [] { return ItemCliInventoryRemoveBag(7, 84); }},
        {"remove an item in no bag", [] { return ItemCliInventoryRemoveItem(7, 2); }},
        {"unplace an item in no bag", [] { return ItemCliInventoryUnplaceItem(7, 2); }},
        {"swap an item in no bag", [] { return ItemCliInventorySwapItems(7, 1, 2); }},
        {"swap bag slot 5", [] { return ItemCliInventorySwapBasicBags(7, 0, 5); }},
        {"swap from an empty slot", [] { return ItemCliInventorySwapBasicBags(7, 3, 0); }},
        {"resize above the ceiling", [] { return ItemCliBagResizeIn(7, 80, 257); }},
        {"set 4", [] { return ItemCliInventorySetActiveSet(7, 4); }},
        {"equip set of an unknown item", [] { return ItemCliInventorySetEquipSet(7, 0, 3, 0); }},
        {"held unknown item", [] { return ItemCliInventorySetHeld(7, 3); }},
        {"inventory twice", [] { return ItemCliInventoryCreate(7, true); }},
        {"destroy an unknown inventory", [] { return ItemCliInventoryDestroy(9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhtest::LogCapture log;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(log.Lines().size(), 1u);
        // These checks repeat the starting state. As no refused call may alter it, one setup
        // serves the whole table, and a case that did change something would be named by the
        // trace.
        EXPECT_EQ(BagItems(0), (std::vector<uint32_t>{1, 0}));
        EXPECT_EQ(ItemCliGetBagSlot(2), ITEM_BAG_SLOTS);
        EXPECT_EQ(ItemCliGetPlayerInventoryId(), 7u);
        EXPECT_TRUE(TakeUi().empty());
    }
}

}  // namespace
