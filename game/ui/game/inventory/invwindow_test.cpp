// The Inventory window, its bag bar and the trash on the real item and
// character clients: bag keys and program messages, the remembered bag,
// swaps that close the view, what a drop on a bar slot asks, and the trash
// that asks before it destroys.
#include "engine/dialog/dlgmsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/inventory/inv_test.h"

namespace {

using invtest::InvTest;
using invtest::IT_AGENT;
using invtest::IT_BAG_ID;
using invtest::IT_BAG_ITEM;
using invtest::Words;
using vhtest::RecordingMsgConn;

class InvWindowTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        PrefSetValue(INV_PREF_VALUE_BAG, 0);
    }
    uint32_t Window(uint32_t code = 35) {
        uint32_t window = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { window = FrameCreate(m_parent, 0, code, InventoryProc, nullptr, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
        FrameSetRect(window, {0, 0}, {400, 900});
        Paint();
        return window;
    }
    static uint32_t Open(uint32_t window) {
        for (uint32_t bag = 0; bag < INV_BAR_SLOTS; ++bag) {
            const uint32_t view = FrameGetChild(window, bag);
            if (view && FrameIsShown(view))
                return bag;
        }
        return ITEM_BAG_SLOTS;
    }
    static void KeyAction(uint32_t window, uint32_t action) {
        FrameMsgKey key = {action, 0, 0};
        IFrameSend(FrameFromId(window), FRAME_MSG_KEY_DOWN, &key, nullptr);
    }
    // A bag bar on its own, its slots in a row (no form in the tests).
    uint32_t Bar() {
        const uint32_t bar = FrameCreate(m_parent, 0, 36, InvBagsProc, nullptr, nullptr);
        FrameSetRect(bar, {0, 700}, {400, 64});
        for (uint32_t i = 0; i <= INV_BAR_CHILD_TRASH; ++i)
            FrameSetRect(FrameGetChild(bar, i), {10 + 60.0f * (float)i, 0}, {52, 64});
        Paint();
        return bar;
    }
};

TEST_F(InvWindowTest, BagKeysAndProgramMessages) {
    const uint32_t window = Window();
    EXPECT_EQ(Open(window), (uint32_t)ITEM_BAG_SLOTS);
    Notes();
    // Key 178 opens bag slot 0 and remembers it.
    KeyAction(window, 178);
    EXPECT_EQ(Open(window), 0u);
    EXPECT_EQ(PrefGetValue(INV_PREF_VALUE_BAG), 1u);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"35:7", "35:6"}));
    // The open bag's key leaves it open.
    KeyAction(window, 178);
    EXPECT_EQ(Open(window), 0u);
    EXPECT_EQ(Notes(), std::vector<std::string>{"35:7"});
    // Bag slot 3 holds no bag: nothing.
    KeyAction(window, 181);
    EXPECT_EQ(Open(window), 0u);
    EXPECT_EQ(Notes(), std::vector<std::string>{});
    KeyAction(window, 179);
    EXPECT_EQ(Open(window), 1u);
    // Message 72 opens, 73 also closes the open bag.
    FrameSendMessage(window, INV_MSG_OPEN_BAG, reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(Open(window), 1u);
    FrameSendMessage(window, INV_MSG_TOGGLE_BAG, reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(Open(window), (uint32_t)ITEM_BAG_SLOTS);
    // Message 70 opens the equipment pack, 71 the remembered bag.
    FrameSendMessage(window, INV_MSG_OPEN_EQUIPMENT_PACK, nullptr, nullptr);
    EXPECT_EQ(Open(window), 4u);
    PrefSetValue(INV_PREF_VALUE_BAG, 1);
    FrameSendMessage(window, INV_MSG_RESTORE_BAG, nullptr, nullptr);
    EXPECT_EQ(Open(window), 0u);
    // A value from outside that names no bar slot is refused.
    FrameSendMessage(window, INV_MSG_TOGGLE_BAG, reinterpret_cast<void*>(9), nullptr);
    EXPECT_EQ(Open(window), 0u);
}

TEST_F(InvWindowTest, TheRememberedBagOpensWithTheWindow) {
    const struct {
        uint32_t pref, open;
    } cases[] = {
        {0, ITEM_BAG_SLOTS}, {1, 0}, {2, 1}, {3, ITEM_BAG_SLOTS}, {5, 4},
    };
    uint32_t code = 100;
    for (const auto& c : cases) {
        PrefSetValue(INV_PREF_VALUE_BAG, c.pref);
        const uint32_t window = Window(code++);
        EXPECT_EQ(Open(window), c.open) << c.pref;
        const auto failure = vhtest::CatchAssertion([&] { FrameDestroy(window); });
        ASSERT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
    }
}

TEST_F(InvWindowTest, ASwapOrRemovalOfTheOpenBagClosesIt) {
    const uint32_t window = Window();
    const uint32_t bar = FrameGetChild(window, INV_CHILD_BAG_BAR);
    FrameSendMessage(window, INV_MSG_OPEN_BAG, reinterpret_cast<void*>(0), nullptr);
    ASSERT_EQ(Open(window), 0u);
    // Bags 2 and 4 change places: the open bag stays.
    ASSERT_TRUE(ItemCliInventorySwapBasicBags(IT_AGENT, 1, 4));
    EXPECT_EQ(Open(window), 0u);
    ASSERT_TRUE(ItemCliInventorySwapBasicBags(IT_AGENT, 0, 1));
    EXPECT_EQ(Open(window), (uint32_t)ITEM_BAG_SLOTS);
    EXPECT_FALSE(FrameGetChild(window, 0));
    // The bar shows both slots exchanged.
    uint32_t shown = 0;
    FrameSendMessage(FrameGetChild(bar, 0), 70, nullptr, &shown);
    EXPECT_EQ(shown, IT_BAG_ITEM + 4);
    FrameSendMessage(FrameGetChild(bar, 1), 70, nullptr, &shown);
    EXPECT_EQ(shown, IT_BAG_ITEM);
    FrameSendMessage(window, INV_MSG_OPEN_BAG, reinterpret_cast<void*>(1), nullptr);
    ASSERT_EQ(Open(window), 1u);
    ASSERT_TRUE(ItemCliInventoryRemoveBag(IT_AGENT, IT_BAG_ID));
    EXPECT_EQ(Open(window), (uint32_t)ITEM_BAG_SLOTS);
}

TEST_F(InvWindowTest, DropsOnTheBagBar) {
    Item(1, 11, 0, 5);            // a stack of 5
    Item(2, ITEM_TYPE_BAG);       // a loose empty bag
    Item(3, 0);                   // worn
    Item(4, 11);                  // in bag slot 1, so that bag holds an item
    Place(1, 0, 0);
    Place(2, 0, 1);
    Equip(3, 2);
    Place(4, 1, 0);
    const uint32_t bar = Bar();
    const uint32_t view = FrameCreate(m_parent, 0, 37, InvBagProc, reinterpret_cast<void*>(0), nullptr);
    FrameSetRect(view, {0, 300}, FrameMeasure(view, {0, 0}));
    const uint32_t worn = Slot(38, {600, 300}, 3, 0, 0x4);
    Paint();
    auto barSlot = [&](uint32_t i) { return Centre(FrameGetChild(bar, i)); };
    auto bagSlot = [&](uint32_t i) { return Centre(FrameGetChild(view, i + INV_BAG_CHILD_FIRST_SLOT)); };
    const struct {
        const char* name;
        FramePoint from, to;
        uint32_t modifiers;
        Words sent, heard;
    } cases[] = {
        {"a bag that holds items onto another bag: swap", barSlot(1), barSlot(0), 0, {{114, 1, 0}}, {}},
        {"an empty placed bag onto a bag: into that bag", barSlot(4), barSlot(1), 0, {{123, IT_BAG_ITEM + 4, IT_BAG_ID + 1, 0}}, {}},
        {"an empty placed bag onto an empty bar slot: swap", barSlot(4), barSlot(2), 0, {{114, 4, 2}}, {}},
        {"a loose bag onto an empty bar slot: placed", bagSlot(1), barSlot(3), 0, {{105, 2, 4}}, {}},
        {"a loose bag onto a bag: a move", bagSlot(1), barSlot(1), 0, {}, {{UI_MSG_INV_MOVE_ITEM, 2, 1, 255, 0}}},
        {"a worn item: unequipped into the bag", Centre(worn), barSlot(1), 0, {{77, 2, IT_BAG_ID + 1, 255}}, {}},
        {"a stack with the split key", bagSlot(0), barSlot(1), EVENT_MOD_SHIFT, {}, {{UI_MSG_INV_MOVE_ITEM, 1, 1, 255, 1}}},
        {"an item onto an empty bar slot", bagSlot(0), barSlot(2), 0, {}, {{UI_MSG_INV_MOVE_ITEM, 1, 2, 255, 0}}},
    };
    for (const auto& c : cases) {
        const auto failure = vhtest::CatchAssertion([&] { Drag(c.from, c.to, c.modifiers); });
        EXPECT_FALSE(failure) << c.name << ": " << failure->expression;
        EXPECT_EQ(Sent(), c.sent) << c.name;
        EXPECT_EQ(Heard(), c.heard) << c.name;
    }
}

TEST_F(InvWindowTest, TheTrashAsksBeforeItDestroys) {
    Item(1, 11);
    Place(1, 0, 0);
    Item(2, 11);
    Place(2, 1, 0);
    const uint32_t bar = Bar();
    const uint32_t trash = FrameGetChild(bar, INV_BAR_CHILD_TRASH);
    const uint32_t view = FrameCreate(m_parent, 0, 37, InvBagProc, reinterpret_cast<void*>(0), nullptr);
    FrameSetRect(view, {0, 300}, FrameMeasure(view, {0, 0}));
    Paint();
    // A bag that holds items is refused.
    Drag(Centre(FrameGetChild(bar, 1)), Centre(trash));
    EXPECT_FALSE(FrameGetChild(trash, 0));
    // An item: the question, and nothing sent until the answer.
    Drag(Centre(FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT)), Centre(trash));
    const uint32_t dialog = FrameGetChild(trash, 0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Sent(), Words{});
    // "No" only closes it.
    FrameNotifyParent(FrameGetChild(dialog, DLG_MSG_CHILD_BTN_2), FRAME_NOTIFY_EX, nullptr, nullptr);
    Paint();
    EXPECT_EQ(Sent(), Words{});
    Drag(Centre(FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT)), Centre(trash));
    const uint32_t again = FrameGetChild(trash, 0);
    ASSERT_TRUE(again);
    const uint32_t yes = FrameGetChild(again, DLG_MSG_CHILD_BTN_5);
    ASSERT_TRUE(yes);
    Paint();
    Press(Centre(yes));
    Release(Centre(yes));
    EXPECT_EQ(Sent(), (Words{{103, 1}}));
}

}  // namespace
