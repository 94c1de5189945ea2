// The upgrade window on the real item client, its answers recorded: every
// way of closing it but Apply sends one cancel (message 127), Apply the
// accept (128) and no cancel.
#include <functional>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/inventory/inv_test.h"

namespace {

using invtest::InvTest;
using invtest::Words;
using vhtest::RecordingMsgConn;

// Fixture for the upgrade window. Window() makes the items and the open window, and the test then
// closes that window in a different way for each case.
class InvUpgradeTest : public InvTest {
protected:
    // The caller supplies the child code, so several windows can be made in turn under the same
    // parent. The result stays 0 if the creation itself asserts, so a caller has to check it
    // before using the frame.
    uint32_t Window(uint32_t code) {
        Item(1, 2);
        Item(2, 8, 0x10000);
        Item(3, 2);
        const InvUpgradeOffer offer = {1, 0, 3, 2};
        uint32_t window = 0;
        const auto failure = vhtest::CatchAssertion([&] {
            window = FrameCreate(m_parent, 0, code, InvUpgradeProc, const_cast<InvUpgradeOffer*>(&offer), nullptr);
            FrameSetRect(window, {100, 100}, FrameMeasure(window, {0, 0}));
            Paint();
        });
        // gtest evaluates the streamed text only when the expectation fails, so an empty result is
        // not dereferenced here. The same pattern is used throughout these tests.
        EXPECT_FALSE(failure) << failure->expression;
        return window;
    }
};

TEST_F(InvUpgradeTest, EveryCloseButApplyCancelsOnce) {
    const struct {
        const char* name;
        std::function<void(InvUpgradeTest*, uint32_t)> close;
        // The complete list of messages expected after the close: {{127}} is one message made of
        // the single word 127. Comparing whole lists also catches a cancel sent twice.
        Words sent;
    } cases[] = {
        {"cancel button", [](InvUpgradeTest* t, uint32_t w) {
             const uint32_t button = FrameGetChild(w, INV_UPGRADE_CHILD_CANCEL);
             // The click goes through the mouse path at the button's centre, so it depends on the
             // rectangle that Window() gave the window before painting.
             t->Press(t->Centre(button));
             t->Release(t->Centre(button));
         }, {{127}}},
        {"closed by the game view", [](InvUpgradeTest*, uint32_t w) { FrameClose(w); }, {{127}}},
        {"destroyed with its parent", [](InvUpgradeTest*, uint32_t w) { FrameDestroy(w); }, {{127}}},
        {"apply button", [](InvUpgradeTest* t, uint32_t w) {
             const uint32_t button = FrameGetChild(w, INV_UPGRADE_CHILD_APPLY);
             t->Press(t->Centre(button));
             t->Release(t->Centre(button));
         }, {{128}}},
    };
    // Counts up by one per case (80, 81, 82, 83), so no window reuses the child code of an earlier
    // one that may still be on its way out.
    uint32_t code = 80;
    for (const auto& c : cases) {
        const uint32_t window = Window(code++);
        ASSERT_TRUE(window) << c.name;
        // Opening the window must send nothing. Checked before the close, so that a message sent
        // too early is not mistaken for the answer.
        EXPECT_EQ(Sent(), Words{}) << c.name;
        const auto failure = vhtest::CatchAssertion([&] { c.close(this, window); });
        EXPECT_FALSE(failure) << c.name << ": " << failure->expression;
        Paint();
        // A frame that is still valid but already marked for destruction counts as closed, because
        // the destruction may finish later.
        EXPECT_FALSE(FrameIsValid(window) && !FrameIsDestroying(window)) << c.name;
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
}

}  // namespace

namespace {

using invtest::IT_AGENT;
using invtest::IT_BAG_ID;

// Fixture with an auxiliary bag of four slots. Items 1 and 2 lie in its slots 0 and 2, slot 1
// stays free as a drop target, and item 3 lies in bag slot 0 as the item that must not count.
class InvAuxiliaryTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // tested for here before the bags are filled.
        if (HasFatalFailure())
            return;
        const auto failure = vhtest::CatchAssertion([] {
            Bag(ITEM_BAG_SLOT_AUXILIARY, 4);
            Item(1, 11);
            Item(2, 11);
            Item(3, 11);
            Place(1, ITEM_BAG_SLOT_AUXILIARY, 0);
            Place(2, ITEM_BAG_SLOT_AUXILIARY, 2);
            Place(3, 0, 0);
        });
        ASSERT_FALSE(failure) << failure->expression;
        // Drops whatever the setup sent, so that Sent() in a test starts with that test's own
        // messages.
        RecordingMsgConn::Clear();
    }
    uint32_t Window() {
        uint32_t window = 0;
        const auto failure = vhtest::CatchAssertion([&] {
            window = FrameCreate(m_parent, 0, 38, InvAuxiliaryProc, nullptr, nullptr);
            FrameSetRect(window, {600, 400}, {170, 200});
            // The button gets its rectangle by hand, which gives Centre() a definite point to
            // press.
            FrameSetRect(FrameGetChild(window, INV_AUX_CHILD_ACCEPT_ALL), {0, 0}, {100, 24});
            Paint();
        });
        EXPECT_FALSE(failure) << failure->expression;
        return window;
    }
    // Open means valid and not yet marked for destruction; a window waiting to be destroyed
    // already counts as closed.
    static bool Open(uint32_t window) { return FrameIsValid(window) && !FrameIsDestroying(window); }
};

// Takes the two items out one at a time. The window has to survive the first departure and several
// unrelated removals, and close on the second departure.
TEST_F(InvAuxiliaryTest, TheWindowClosesWhenItsLastItemLeaves) {
    const uint32_t window = Window();
    // A view of bag slot 0 stands beside the window. It supplies item 3 as something to drag in
    // and free slots to drag out to.
    const uint32_t view = FrameCreate(m_parent, 0, 39, InvBagProc, reinterpret_cast<void*>(0), nullptr);
    FrameSetRect(view, {0, 300}, FrameMeasure(view, {0, 0}));
    Paint();
    // The items show in slots 0 and 2; they drag into a bag but take no drop.
    uint32_t shown = 0;
    // The slot answers this message by writing the id of the item it shows into the out parameter.
    FrameSendMessage(FrameGetChild(window, INV_AUX_CHILD_FIRST_SLOT + 2), 70, nullptr, &shown);
    EXPECT_EQ(shown, 2u);
    const uint32_t firstSlot = FrameGetChild(window, INV_AUX_CHILD_FIRST_SLOT);
    // Drags item 3 onto the free auxiliary slot 1. The slot is empty, so the missing request comes
    // from the refused drop and not from an occupied target.
    Drag(Centre(FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT)), Centre(FrameGetChild(window, INV_AUX_CHILD_FIRST_SLOT + 1)));
    EXPECT_EQ(Heard(), Words{});
    Drag(Centre(firstSlot), Centre(FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT + 5)));
    // The record reads item 1, bag slot 0, slot index 5, no split. It is a request and moves
    // nothing, which is why the test then performs the move on the item client itself.
    EXPECT_EQ(Heard(), (Words{{UI_MSG_INV_MOVE_ITEM, 1, 0, 5, 0}}));
    // The server moves it: one left.
    ASSERT_TRUE(ItemCliInventoryMoveItem(IT_AGENT, 1, IT_BAG_ID, 5));
    EXPECT_TRUE(Open(window));
    // Removals of other items, bags or inventories do not count.
    ASSERT_TRUE(ItemCliInventoryRemoveItem(IT_AGENT, 3));
    // Correct in item, bag slot and slot index, but for another inventory.
    const uint32_t stranger[4] = {invtest::IT_HERO, 2, ITEM_BAG_SLOT_AUXILIARY, 2};
    FrameBroadcastMessage(ITEM_UI_ITEM_REMOVED, const_cast<uint32_t*>(stranger), nullptr);
    // The right inventory and bag slot, but an item that was never there, at the slot left free by
    // the setup.
    const uint32_t unknown[4] = {IT_AGENT, 9, ITEM_BAG_SLOT_AUXILIARY, 1};
    FrameBroadcastMessage(ITEM_UI_ITEM_REMOVED, const_cast<uint32_t*>(unknown), nullptr);
    EXPECT_TRUE(Open(window));
    // The last one leaves: the window goes.
    ASSERT_TRUE(ItemCliInventoryMoveItem(IT_AGENT, 2, IT_BAG_ID, 6));
    // Item 1 already went to slot 5 and item 2 has now gone to slot 6, so the auxiliary bag is
    // empty.
    EXPECT_FALSE(Open(window));
}

TEST_F(InvAuxiliaryTest, AcceptAllSendsOnlyWhileItemsRemain) {
    const uint32_t window = Window();
    const uint32_t accept = FrameGetChild(window, INV_AUX_CHILD_ACCEPT_ALL);
    Press(Centre(accept));
    Release(Centre(accept));
    // The message names the bag by its id, and the fixture numbers bags as IT_BAG_ID plus the bag
    // slot.
    EXPECT_EQ(Sent(), (Words{{113, IT_BAG_ID + ITEM_BAG_SLOT_AUXILIARY}}));
    // An empty auxiliary bag: nothing.
    FrameDestroy(window);
    // The first window is destroyed before the bag is emptied, so the second one is created over a
    // bag that was empty from the start.
    ASSERT_TRUE(ItemCliInventoryRemoveItem(IT_AGENT, 1));
    ASSERT_TRUE(ItemCliInventoryRemoveItem(IT_AGENT, 2));
    const uint32_t empty = FrameCreate(m_parent, 0, 40, InvAuxiliaryProc, nullptr, nullptr);
    FrameSetRect(empty, {600, 400}, {170, 200});
    const uint32_t button = FrameGetChild(empty, INV_AUX_CHILD_ACCEPT_ALL);
    // The same rectangles as in Window(), so the press lands on a real button and the silence is
    // the window's own decision.
    FrameSetRect(button, {0, 0}, {100, 24});
    Paint();
    Press(Centre(button));
    Release(Centre(button));
    EXPECT_EQ(Sent(), Words{});
}

TEST_F(InvTest, TheEquipSetBoxesShowAndStoreFlags13To16) {
    // Alternating values, so that a box reading its neighbour's flag would show the wrong state.
    const uint32_t stored[INV_EQUIP_SETS] = {1, 0, 1, 0};
    for (uint32_t n = 0; n < INV_EQUIP_SETS; ++n)
        PrefSetFlag(INV_PREF_FLAG_EQUIP_SET_FIRST + n, stored[n]);
    const uint32_t window = FrameCreate(m_parent, 0, 41, InvEquipSetProc, nullptr, nullptr);
    FrameSetRect(window, {300, 300}, {300, 200});
    // The boxes are 24 high and 30 apart, at y = 150, 120, 90 and so on, so they don't overlap and
    // a click reaches one box.
    for (uint32_t n = 0; n < INV_EQUIP_SETS; ++n)
        FrameSetRect(FrameGetChild(window, INV_EQUIP_SET_CHILD_FIRST_CHECK + n), {10, 150 - 30.0f * (float)n}, {120, 24});
    Paint();
    for (uint32_t n = 0; n < INV_EQUIP_SETS; ++n)
        EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(window, INV_EQUIP_SET_CHILD_FIRST_CHECK + n)), stored[n]) << n;
    // Clicks on F1 and F2 flip their flags.
    for (uint32_t n = 0; n < 2; ++n) {
        const uint32_t box = FrameGetChild(window, INV_EQUIP_SET_CHILD_FIRST_CHECK + n);
        Press(Centre(box));
        Release(Centre(box));
    }
    // Flag 0 goes from 1 to 0 and flag 1 from 0 to 1, which covers both directions. The third flag
    // was not clicked and must keep its 1.
    EXPECT_EQ(PrefGetFlag(INV_PREF_FLAG_EQUIP_SET_FIRST), 0u);
    EXPECT_EQ(PrefGetFlag(INV_PREF_FLAG_EQUIP_SET_FIRST + 1), 1u);
    EXPECT_EQ(PrefGetFlag(INV_PREF_FLAG_EQUIP_SET_FIRST + 2), 1u);
    // The next window shows the stored states.
    FrameDestroy(window);
    // No rectangles this time, since the checked state is read without clicking.
    const uint32_t again = FrameCreate(m_parent, 0, 42, InvEquipSetProc, nullptr, nullptr);
    const uint32_t expected[INV_EQUIP_SETS] = {0, 1, 1, 0};
    for (uint32_t n = 0; n < INV_EQUIP_SETS; ++n)
        EXPECT_EQ(CtlBtnIsChecked(FrameGetChild(again, INV_EQUIP_SET_CHILD_FIRST_CHECK + n)), expected[n]) << n;
}

}  // namespace

namespace {

// Fixture for the window that shows several bags in one list. The width passed to Window() is what
// the column count depends on.
class InvAggregateTest : public InvTest {
protected:
    uint32_t Window(float width, uint32_t code) {
        uint32_t window = 0;
        const auto failure = vhtest::CatchAssertion([&] {
            window = FrameCreate(m_parent, 0, code, InvAggregateProc, nullptr, nullptr);
            FrameSetRect(window, {0, 0}, {width, 760});
            Paint();
        });
        EXPECT_FALSE(failure) << failure->expression;
        return window;
    }
    // Child 0 of the window is the list, and its entries are keyed by bag slot. A bag slot without
    // an entry gives 0.
    static uint32_t Entry(uint32_t window, uint32_t bag) { return CtlFrameListGetItemFrameId(FrameGetChild(window, 0), bag); }
    // Where slot i of a bag's entry stands, in the window.
    static FramePoint SlotAt(uint32_t window, uint32_t bag, uint32_t i) {
        const uint32_t slot = FrameGetChild(Entry(window, bag), i + INV_BAG_CHILD_FIRST_SLOT);
        // Maps the slot's own origin into window coordinates, which makes slots from different bag
        // entries comparable.
        return FrameMapPoint(slot, {0, 0}, window);
    }
};

TEST_F(InvAggregateTest, CarriedBagsOnlyApartOrAsOneGrid) {
    Bag(2, 12);
    PrefSetFlag(87, 0);
    const uint32_t window = Window(240, 60);
    // Bag slots 0..2 hold bags; the equipment pack (4) never shows.
    EXPECT_TRUE(Entry(window, 0) && Entry(window, 1) && Entry(window, 2));
    EXPECT_FALSE(Entry(window, 3));
    EXPECT_FALSE(Entry(window, 4));
    // Apart: every bag starts its own row at the left.
    EXPECT_FLOAT_EQ(SlotAt(window, 2, 0).x, 4.0f);
    // Compact: bag slot 2 follows the 32 slots before it, at column 2, in
    // the row band of the bag above.
    PrefSetFlag(87, 1);
    // The flag changed while the window was open, so a paint comes before any position is read.
    Paint();
    const FramePoint first = SlotAt(window, 2, 0);
    const FramePoint before = SlotAt(window, 1, 11);
    // Bag slots 0 and 1 hold 20 and 12 slots. The first slot of bag slot 2 is therefore cell 32,
    // and 32 % 5 = 2; the slot before it is cell 31, at column 1.
    EXPECT_FLOAT_EQ(first.x, 4.0f + 2 * 41.0f);
    EXPECT_FLOAT_EQ(first.y, before.y);
    EXPECT_FLOAT_EQ(before.x, 4.0f + 1 * 41.0f);
    PrefSetFlag(87, 0);
}

TEST_F(InvAggregateTest, AWiderWindowGetsMoreColumns) {
    PrefSetFlag(87, 0);
    // 240 is less than six pitches of 41 (246), so the minimum of five columns applies.
    const uint32_t narrow = Window(240, 61);
    // Five columns at least: slot 5 opens the second row.
    EXPECT_FLOAT_EQ(SlotAt(narrow, 0, 5).x, 4.0f);
    const uint32_t wide = Window(500, 62);
    // 500 units hold twelve columns.
    EXPECT_FLOAT_EQ(SlotAt(wide, 0, 5).x, 4.0f + 5 * 41.0f);
    // Twelve pitches take 492 units and thirteen would need 533, so slot 12 wraps to the left
    // edge.
    EXPECT_FLOAT_EQ(SlotAt(wide, 0, 12).x, 4.0f);
}

}  // namespace
