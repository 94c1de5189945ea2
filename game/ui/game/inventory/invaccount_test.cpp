// The storage window on the real item, mission and account clients, its
// requests recorded: unlocked pages and the tabs' icons and tips, the gold
// buttons' enabling and moves (one coin at once, a stale dialog amount cut
// to what may move), the material page's drops and cells, and the page
// that comes back.
#include "engine/controls/ctl.h"
#include "engine/controls/ctlpage.h"
#include "game/account/accountcli_int.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmgoldsplit.h"
#include "game/ui/game/inventory/inv_test.h"
#include "testsupport/missionseam.h"

namespace {

using invtest::InvTest;
using invtest::IT_AGENT;
using invtest::IT_BAG_ID;
using invtest::IT_BAG_ITEM;
using invtest::Words;
using vhtest::RecordingMsgConn;

inline uint32_t ElementWord(uint32_t element) { return (592u << 20) | (element << 8); }

// An element with a storage cell and one without (the rule tables' rows).
uint32_t ElementWithCell(uint32_t nth) {
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
        if (InvElementCellOf(e) < ITEM_ELEMENTS && nth-- == 0)
            return e;
    }
    return ITEM_ELEMENTS;
}

enum : uint32_t { AC_PLAIN = 30, AC_ORE = 31, AC_STORED = 32 };

class InvAccountTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        if (HasFatalFailure())
            return;
        m_ore = ElementWithCell(1);
        m_stored = ElementWithCell(2);
        ASSERT_LT(m_stored, ITEM_ELEMENTS);
        const auto failure = vhtest::CatchAssertion([this] {
            for (uint32_t bagSlot : {7u, 8u, 9u})
                StorageBag(bagSlot, 20);
            StorageBag(INV_ACCOUNT_BAG_SLOT_MATERIAL, ITEM_ELEMENTS, ITEM_BAG_KIND_LAST);
            Item(AC_PLAIN, 2);
            Item(AC_ORE, 2, 0, 3, {ElementWord(m_ore)});
            Item(AC_STORED, 2, 0, 7, {ElementWord(m_stored)});
            Place(AC_PLAIN, 0, 0);
            Place(AC_ORE, 0, 1);
            Place(AC_STORED, INV_ACCOUNT_BAG_SLOT_MATERIAL, m_stored);
        });
        ASSERT_FALSE(failure) << failure->expression;
        MissionSeamSetChapterMasks(0x3, 0);  // one chapter beyond the first: two pages
        IAccountCliGetContext()->features.clear();
        PrefSetValue(INV_PREF_VALUE_ACCOUNT_PAGE, 0);
        RecordingMsgConn::Clear();
    }
    void TearDown() override {
        IAccountCliGetContext()->features.clear();
        MissionSeamReset();
        InvTest::TearDown();
    }
    static void StorageBag(uint32_t bagSlot, uint32_t capacity, uint32_t kind = ITEM_BAG_KIND_STORAGE) {
        Item(IT_BAG_ITEM + bagSlot, ITEM_TYPE_BAG);
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), kind, bagSlot, IT_BAG_ID + bagSlot, capacity,
                                   IT_BAG_ITEM + bagSlot));
        ASSERT_TRUE(ItemCliInventoryAddBag(IT_AGENT, IT_BAG_ID + bagSlot));
    }
    static void SetGold(uint32_t carried, uint32_t storage) {
        ASSERT_TRUE(ItemCliInventoryAddGold(IT_AGENT, (int32_t)carried - (int32_t)ItemCliGetGold()));
        ASSERT_TRUE(ItemCliInventoryAddGoldStorage(IT_AGENT, (int32_t)storage - (int32_t)ItemCliGetGoldStorage()));
    }
    uint32_t Window(uint32_t material, uint32_t extra, uint32_t code = 36) {
        uint32_t window = 0;
        const InvAccountShow show = {0, material, extra};
        const auto failure = vhtest::CatchAssertion([&] {
            window = FrameCreate(m_parent, 0, code, InvAccountProc, const_cast<InvAccountShow*>(&show), nullptr);
            FrameSetRect(window, {100, 40}, {360, 560});
            Paint();
        });
        EXPECT_FALSE(failure) << failure->expression;
        return window;
    }
    static uint32_t Pages(uint32_t window) { return FrameGetChild(window, INV_ACCOUNT_CHILD_PAGES); }
    static uint32_t Tab(uint32_t window, uint32_t page) { return FrameGetChild(Pages(window), ~page); }
    static bool Enabled(uint32_t window, uint32_t code) { return FrameIsEnabled(FrameGetChild(window, code)) != 0; }
    static int32_t Selected(uint32_t window) {
        int32_t selected = -2;
        FrameSendMessage(Pages(window), CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    static void Click(uint32_t window, uint32_t code) {
        FrameSendMessage(FrameGetChild(window, code), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    // A frame system message, as the mouse routing sends it.
    static void Sys(uint32_t frame, uint32_t msg, void* param) { IFrameSend(FrameFromId(frame), msg, param, nullptr); }
    static uint32_t DragState(uint32_t frame, uint32_t itemId) {
        uint32_t result = 99;
        FrameMsgDrag drag = {0, 0, INV_DRAG_ITEM, &itemId, 0, &result, 0, 0};
        Sys(frame, FRAME_MSG_DRAG_QUERY, &drag);
        return result;
    }
    static InvElementSlotState Cell(uint32_t window, uint32_t element) {
        InvElementSlotState state = {};
        const uint32_t page = CtlPageGetPageFrame(Pages(window), INV_ACCOUNT_PAGE_MATERIAL);
        FrameSendMessage(FrameGetChild(page, InvElementCellOf(element) + 1), INV_ELEMENT_SLOT_MSG_GET_STATE, nullptr,
                         &state);
        return state;
    }

    uint32_t m_ore = 0;
    uint32_t m_stored = 0;
};

// What the chapters, the storage feature and the extra page unlock, and the
// icon and tip of a tab for it.
TEST(InvAccountPages, UnlockedPagesAndTheTabsIconsAndTips) {
    const struct {
        uint32_t chapterMask, featureUnits, extra, unlocked;
        uint32_t code, icon, tip;
    } cases[] = {
        // No chapter beyond the first, no feature: one page (two with the extra).
        {0x1, 0, 0, 1, 0, 0, 47760},
        {0x1, 0, 0, 1, 14, 17, 18435},
        {0x1, 0, 1, 2, 0, 0, 47760},
        {0x1, 0, 1, 2, 1, 16, 100279},   // the extra page's own tab
        {0x1, 0, 1, 2, 2, 1, 47761},     // pages after it move one icon and tip back
        {0x1, 0, 1, 2, 14, 17, 18435},
        // Bit 0 does not count; one chapter gives two pages.
        {0x2, 0, 0, 2, 1, 1, 47761},
        // Five chapters give four pages, twelve feature units nine more.
        {0x3E, 12, 0, 13, 4, 8, 87534},
        {0x3E, 12, 0, 13, 12, 12, 100285},
        {0x3E, 12, 0, 13, 13, 16, 100279},  // the thirteenth tab has the extra page's look
        // Three chapters, two units and the extra page.
        {0xE, 2, 1, 7, 5, 9, 87535},
        {0xE, 2, 1, 7, 6, 16, 100279},
        {0xE, 2, 1, 7, 7, 10, 87536},
        // Everything: fourteen pages, the last one the extra page.
        {0xFFFFFFFF, 40, 1, 14, 12, 12, 100285},
        {0xFFFFFFFF, 40, 1, 14, 13, 16, 100279},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InvAccountUnlockedPages(c.chapterMask, c.featureUnits, c.extra), c.unlocked)
            << std::hex << c.chapterMask << std::dec << " " << c.featureUnits << " " << c.extra;
        const InvAccountTabLook look = InvAccountTabLookOf(c.code, c.unlocked, c.extra);
        EXPECT_EQ(look.icon, c.icon) << "tab " << c.code << " of " << c.unlocked << " extra " << c.extra;
        EXPECT_EQ(look.tip, c.tip) << "tab " << c.code << " of " << c.unlocked << " extra " << c.extra;
    }
}

TEST_F(InvAccountTest, PagesBeyondTheUnlockedOnesAndPlaceholdersAreLocked) {
    const uint32_t window = Window(1, 0);
    const uint32_t pages = Pages(window);
    ASSERT_TRUE(pages);
    // Three storage bags, two unlocked; eleven placeholders; the material page.
    for (uint32_t code = 0; code <= INV_ACCOUNT_PAGE_MATERIAL; ++code) {
        ASSERT_TRUE(CtlPageGetPageFrame(pages, (int32_t)code)) << code;
        EXPECT_EQ(CtlPageIsPageEnabled(pages, (int32_t)code), code < 2 || code == INV_ACCOUNT_PAGE_MATERIAL) << code;
    }
    // Two feature units open the third page.
    FrameDestroy(window);
    IAccountCliGetContext()->features.push_back({INV_ACCOUNT_FEATURE_PAGES, 2, 0});
    const uint32_t more = Window(0, 0, 37);
    EXPECT_TRUE(CtlPageIsPageEnabled(Pages(more), 2));
    EXPECT_FALSE(CtlPageGetPageFrame(Pages(more), INV_ACCOUNT_PAGE_MATERIAL));
}

TEST_F(InvAccountTest, AnAccountWithoutStorageBagsShowsLockedPlaceholders) {
    for (uint32_t bagSlot : {7u, 8u, 9u})
        ASSERT_TRUE(ItemCliInventoryRemoveBag(IT_AGENT, IT_BAG_ID + bagSlot));
    ASSERT_EQ(ItemCliGetStorageBagCount(), 0u);
    const uint32_t window = Window(1, 0);
    ASSERT_TRUE(window);
    for (uint32_t code = 0; code < INV_ACCOUNT_PAGES; ++code)
        EXPECT_FALSE(CtlPageIsPageEnabled(Pages(window), (int32_t)code)) << code;
    EXPECT_EQ(Selected(window), (int32_t)0);
}

TEST_F(InvAccountTest, GoldButtonsFollowTheLimits) {
    const uint32_t window = Window(0, 0);
    const struct {
        uint32_t carried, storage;
        bool deposit, withdraw;
    } cases[] = {
        {0, 0, false, false},          {10, 999999, true, true},    {10, 1000000, false, true},
        {99999, 5, true, true},        {100000, 5, true, false},    {1, 0, true, false},
        {0, 1, false, true},           {100000, 1000000, false, false},
    };
    for (const auto& c : cases) {
        SetGold(c.carried, c.storage);
        EXPECT_EQ(Enabled(window, INV_ACCOUNT_CHILD_DEPOSIT), c.deposit) << c.carried << "/" << c.storage;
        EXPECT_EQ(Enabled(window, INV_ACCOUNT_CHILD_WITHDRAW), c.withdraw) << c.carried << "/" << c.storage;
    }
    EXPECT_EQ(Sent(), Words{});
}

TEST_F(InvAccountTest, OneCoinMovesWithoutADialog) {
    const uint32_t window = Window(0, 0);
    SetGold(1, 500);
    Click(window, INV_ACCOUNT_CHILD_DEPOSIT);
    EXPECT_EQ(Sent(), (Words{{122, 0, 501}}));
    EXPECT_FALSE(FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG));
    SetGold(99999, 5);
    Click(window, INV_ACCOUNT_CHILD_WITHDRAW);
    EXPECT_EQ(Sent(), (Words{{122, 100000, 4}}));
    EXPECT_FALSE(FrameGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG));
    // More than one coin asks for the amount.
    SetGold(300, 5);
    Click(window, INV_ACCOUNT_CHILD_DEPOSIT);
    EXPECT_TRUE(FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG));
    EXPECT_EQ(Sent(), Words{});
}

TEST_F(InvAccountTest, ADialogAmountIsCutToWhatMayMoveNow) {
    const uint32_t window = Window(0, 0);
    SetGold(500, 1000);
    Click(window, INV_ACCOUNT_CHILD_DEPOSIT);
    const uint32_t deposit = FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG);
    ASSERT_TRUE(deposit);
    // The carried gold dropped to 200 while the dialog was open.
    SetGold(200, 1000);
    FrameNotifyParent(deposit, GM_GOLD_SPLIT_NOTIFY_OK, reinterpret_cast<void*>(uintptr_t{500}), nullptr);
    EXPECT_EQ(Sent(), (Words{{122, 0, 1200}}));
    // An amount that fits goes as it is.
    SetGold(200, 1000);
    Click(window, INV_ACCOUNT_CHILD_WITHDRAW);
    const uint32_t withdraw = FrameGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG);
    ASSERT_TRUE(withdraw);
    FrameNotifyParent(withdraw, GM_GOLD_SPLIT_NOTIFY_OK, reinterpret_cast<void*>(uintptr_t{300}), nullptr);
    EXPECT_EQ(Sent(), (Words{{122, 500, 700}}));
    // Nothing may move any more: nothing is sent.
    SetGold(100000, 1000);
    Click(window, INV_ACCOUNT_CHILD_DEPOSIT);
    FrameNotifyParent(FrameGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG), GM_GOLD_SPLIT_NOTIFY_OK,
                      reinterpret_cast<void*>(uintptr_t{300}), nullptr);
    EXPECT_EQ(Sent(), Words{});
}

TEST_F(InvAccountTest, StoredGoldDroppedPressesWithdrawOnlyWhenItMayMove) {
    const uint32_t window = Window(0, 0);
    const uint32_t gold = FrameGetChild(window, INV_ACCOUNT_CHILD_GOLD);
    ASSERT_TRUE(gold);
    FrameMsgDrag taken = {0, 0, GM_GOLD_DRAG_STORAGE, nullptr, 1, nullptr, 0, 0};
    // Nothing stored: the withdraw button is disabled and the press does nothing.
    SetGold(10, 0);
    ASSERT_FALSE(Enabled(window, INV_ACCOUNT_CHILD_WITHDRAW));
    const auto failure = vhtest::CatchAssertion([&] {
        FrameNotifyParent(gold, GM_GOLD_NOTIFY_DRAG_END, &taken, nullptr);
        FrameNotifyParent(FrameGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        FrameNotifyParent(FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    });
    EXPECT_FALSE(failure) << failure->expression;
    EXPECT_EQ(Sent(), Words{});
    EXPECT_FALSE(FrameGetChild(window, INV_ACCOUNT_CHILD_WITHDRAW_DIALOG));
    // One stored coin: the drop moves it.
    SetGold(10, 1);
    FrameNotifyParent(gold, GM_GOLD_NOTIFY_DRAG_END, &taken, nullptr);
    EXPECT_EQ(Sent(), (Words{{122, 11, 0}}));
    // A drag that nothing took presses nothing.
    SetGold(10, 1);
    taken.dropResult = 0;
    FrameNotifyParent(gold, GM_GOLD_NOTIFY_DRAG_END, &taken, nullptr);
    EXPECT_EQ(Sent(), Words{});
}

TEST_F(InvAccountTest, CarriedGoldDroppedOnTheWindowDeposits) {
    const uint32_t window = Window(0, 0);
    uint32_t result = 99;
    FrameMsgDrag coins = {0, 0, GM_GOLD_DRAG_CARRIED, nullptr, 0, &result, 0, 0};
    SetGold(0, 10);
    Sys(window, FRAME_MSG_DRAG_QUERY, &coins);
    EXPECT_EQ(result, 0u);
    SetGold(1, 10);
    Sys(window, FRAME_MSG_DRAG_QUERY, &coins);
    EXPECT_EQ(result, (uint32_t)INV_DROP_GOLD);
    Sys(window, FRAME_MSG_DROP, &coins);
    EXPECT_EQ(Sent(), (Words{{122, 0, 11}}));
}

TEST_F(InvAccountTest, TheMaterialTabTakesOnlyItemsWithAnElement) {
    const uint32_t window = Window(1, 0);
    const uint32_t materialTab = Tab(window, INV_ACCOUNT_PAGE_MATERIAL);
    ASSERT_TRUE(materialTab);
    EXPECT_EQ(DragState(materialTab, AC_PLAIN), 0u);
    EXPECT_EQ(DragState(materialTab, AC_ORE), (uint32_t)INV_DROP_GOLD);
    // A storage page's tab takes both.
    EXPECT_EQ(DragState(Tab(window, 0), AC_PLAIN), (uint32_t)INV_DROP_GOLD);
    // Dragged from a bag onto the material tab: the item goes to its element's slot.
    const uint32_t view = FrameCreate(m_parent, 0, 39, InvBagProc, reinterpret_cast<void*>(0), nullptr);
    FrameSetRect(view, {500, 300}, FrameMeasure(view, {0, 0}));
    Paint();
    Drag(Centre(FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT + 1)), Centre(materialTab));
    EXPECT_EQ(Heard(), (Words{{UI_MSG_INV_MOVE_ITEM, AC_ORE, INV_ACCOUNT_BAG_SLOT_MATERIAL, m_ore, 0}}));
    Drag(Centre(FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT)), Centre(materialTab));
    EXPECT_EQ(Heard(), Words{});
    // Onto a storage tab: into that page's bag, at any slot.
    Drag(Centre(FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT)), Centre(Tab(window, 1)));
    EXPECT_EQ(Heard(), (Words{{UI_MSG_INV_MOVE_ITEM, AC_PLAIN, 8, 255, 0}}));
}

TEST_F(InvAccountTest, AnElementItemLightsItsCellAndMovesThere) {
    const uint32_t window = Window(1, 0);
    FrameSendMessage(Pages(window), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(uintptr_t{14}), nullptr);
    Paint();
    const uint32_t page = CtlPageGetPageFrame(Pages(window), INV_ACCOUNT_PAGE_MATERIAL);
    ASSERT_TRUE(page);
    // The stored material shows plain with its count; empty cells are dim.
    EXPECT_EQ(Cell(window, m_stored).itemId, (uint32_t)AC_STORED);
    EXPECT_EQ(Cell(window, m_stored).quantity, 7u);
    EXPECT_EQ(Cell(window, m_stored).look, (uint32_t)INV_ELEMENT_LOOK_PLAIN);
    EXPECT_EQ(Cell(window, m_ore).look, (uint32_t)INV_ELEMENT_LOOK_DIM);
    // Over the page: the element's cell lights up; a plain item lights none.
    EXPECT_EQ(DragState(page, AC_PLAIN), 0u);
    EXPECT_EQ(Cell(window, m_ore).look, (uint32_t)INV_ELEMENT_LOOK_DIM);
    EXPECT_EQ(DragState(page, AC_ORE), (uint32_t)INV_DROP_MOVE);
    EXPECT_EQ(Cell(window, m_ore).look, (uint32_t)INV_ELEMENT_LOOK_BRIGHT);
    EXPECT_EQ(Cell(window, m_ore).color, 0xFFFFFFFFu);
    // Leaving turns it off again.
    Sys(page, FRAME_MSG_DRAG_TARGET, nullptr);
    EXPECT_EQ(Cell(window, m_ore).look, (uint32_t)INV_ELEMENT_LOOK_DIM);
    // Dropped with the split modifier (3 of them): split is asked.
    uint32_t ore = AC_ORE;
    FrameMsgDrag drop = {0, 0, INV_DRAG_ITEM, &ore, 0, nullptr, 0x4, 0};
    DragState(page, AC_ORE);
    Sys(page, FRAME_MSG_DROP, &drop);
    EXPECT_EQ(Heard(), (Words{{UI_MSG_INV_MOVE_ITEM, AC_ORE, INV_ACCOUNT_BAG_SLOT_MATERIAL, m_ore, 1}}));
    EXPECT_EQ(Cell(window, m_ore).look, (uint32_t)INV_ELEMENT_LOOK_DIM);
    // The server places it: the cell shows it.
    ASSERT_TRUE(ItemCliInventoryMoveItem(IT_AGENT, AC_ORE, IT_BAG_ID + INV_ACCOUNT_BAG_SLOT_MATERIAL, m_ore));
    EXPECT_EQ(Cell(window, m_ore).itemId, (uint32_t)AC_ORE);
    EXPECT_EQ(Cell(window, m_ore).look, (uint32_t)INV_ELEMENT_LOOK_PLAIN);
    // A placement past the bag's slots is dropped with a log line.
    const uint32_t hostile[4] = {IT_AGENT, AC_PLAIN, INV_ACCOUNT_BAG_SLOT_MATERIAL, 200};
    const auto failure = vhtest::CatchAssertion(
        [&] { FrameBroadcastMessage(ITEM_UI_ITEM_PLACED, const_cast<uint32_t*>(hostile), nullptr); });
    EXPECT_FALSE(failure) << failure->expression;
}

TEST_F(InvAccountTest, TheChosenPageComesBack) {
    PrefSetValue(INV_PREF_VALUE_ACCOUNT_PAGE, 1);
    const uint32_t window = Window(1, 0);
    EXPECT_EQ(Selected(window), 1);
    // A tab click remembers its page.
    const uint32_t materialTab = Tab(window, INV_ACCOUNT_PAGE_MATERIAL);
    Press(Centre(materialTab));
    Release(Centre(materialTab));
    EXPECT_EQ(Selected(window), (int32_t)INV_ACCOUNT_PAGE_MATERIAL);
    EXPECT_EQ(PrefGetValue(INV_PREF_VALUE_ACCOUNT_PAGE), INV_ACCOUNT_PAGE_MATERIAL);
    FrameDestroy(window);
    EXPECT_EQ(Selected(Window(1, 0, 37)), (int32_t)INV_ACCOUNT_PAGE_MATERIAL);
    // A locked page or a value past the pages is not chosen.
    for (uint32_t remembered : {5u, 40u}) {
        PrefSetValue(INV_PREF_VALUE_ACCOUNT_PAGE, remembered);
        const uint32_t again = Window(1, 0, 38 + remembered);
        EXPECT_EQ(Selected(again), 0) << remembered;
    }
}

}  // namespace
