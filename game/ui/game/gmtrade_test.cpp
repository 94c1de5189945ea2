// The trade window and its carts on the root frame with the real item client
// and a recording fake of the trade client (testsupport/faketradecli.h): the
// requests one at a time with scripted results, the revoke queue, the
// partner's side, the carts' adds and removals, the accept confirmation and
// the end of a trade in the chat lines.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame_int.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmitemsplit.h"
#include "game/ui/game/gmtrade.h"
#include "game/ui/game/gmtrade_int.h"
#include "game/ui/game/gmtradecart.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/archivefixture.h"
#include "testsupport/faketradecli.h"
#include "testsupport/logcapture.h"

namespace {

::testing::Environment* const s_gmTradeArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_gmtrade_archive"));

using vhtest::RecordingTradeCli;
using Calls = std::vector<std::string>;

constexpr uint32_t T_INVENTORY = 20;
constexpr uint32_t T_BAG = 200;
constexpr uint32_t T_PARTNER = 42;
constexpr uint32_t T_CODE = 50;
// Own single items 11 to 19, a stack of 5 (30), an item flagged 0x100 (31),
// partner items 60 (plain), 61 (flagged 0x40000000), 62 (counted, 0x80000).
constexpr uint32_t T_STACK = 30;
constexpr uint32_t T_NO_TRADE = 31;
constexpr uint32_t T_PLAIN = 60, T_FLAGGED = 61, T_COUNTED = 62;

struct Notice {
    uint32_t code, notifyId;
};
std::vector<Notice> s_notices;

int HostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.notifyId >= FRAME_NOTIFY_EX)
            s_notices.push_back({notify.childCode, notify.notifyId});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class GmTradeTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        RecordingTradeCli::Install();
        s_notices.clear();
        RecordChatLines(m_root);
        ASSERT_TRUE(ItemCliInventoryCreate(T_INVENTORY, false));
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, T_BAG, 20, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(T_INVENTORY, T_BAG));
        for (uint32_t id = 11; id <= 19; ++id)
            Item(id, 0, 1, true);
        Item(T_STACK, 0, 5, true);
        Item(T_NO_TRADE, 0x100, 1, true);
        Item(T_PLAIN, 0, 1, false);
        Item(T_FLAGGED, 0x40000000, 1, false);
        Item(T_COUNTED, 0x80000, 3, false);
        ASSERT_TRUE(ItemCliInventoryAddGold(T_INVENTORY, 5000));
        m_host = FrameCreate(m_root, 0, 40, HostProc, nullptr, L"Host");
    }
    void TearDown() override {
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        RecordingTradeCli::Uninstall();
        ItemCliReset();
        UiRootFrameTest::TearDown();
    }

    void Item(uint32_t id, uint32_t flags, uint32_t quantity, bool carried) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(id, 1000 + id, 0, 0, 0, 0, 0, flags, 0, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(id, 0, quantity, L"\x1100", 0, nullptr));
        if (carried) {
            ASSERT_TRUE(ItemCliInventoryPlaceItem(T_INVENTORY, id, T_BAG, m_nextSlot++));
        }
    }

    uint32_t Open(uint32_t requestFlag = 0) {
        static GmTradeParam param;
        param = GmTradeParam{requestFlag, T_PARTNER};
        uint32_t dialog = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { dialog = FrameCreate(m_host, 0, T_CODE, DlgTradeProc, &param, L"DlgTrade"); });
        EXPECT_FALSE(failure) << failure->expression;
        if (dialog)
            FrameSubclass(dialog, UiCtlDlgProc, 0);
        return dialog;
    }
    // Runs a step and fails the test on an assertion inside it.
    template <typename F>
    static void Safely(F step) {
        const auto failure = vhtest::CatchAssertion(step);
        ASSERT_FALSE(failure) << failure->expression;
    }
    static void Post(uint32_t msg, void* param = nullptr) {
        Safely([&] { FrameBroadcastMessage(msg, param, nullptr); });
    }
    static void Done() { Post(TRADE_MSG_DONE); }
    static void Refused() { Post(TRADE_MSG_REFUSED); }
    static uint32_t Child(uint32_t dialog, uint32_t code) { return FrameGetChild(dialog, code); }
    static void Click(uint32_t dialog, uint32_t code) {
        Safely([&] { FrameNotifyParent(Child(dialog, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); });
    }
    static bool Enabled(uint32_t dialog, uint32_t code) { return FrameIsEnabled(Child(dialog, code)); }
    // Modify, Cancel, Accept, the gold edit, and whether the own cart is writable.
    static std::vector<bool> Controls(uint32_t dialog) {
        return {Enabled(dialog, GM_TRADE_CHILD_BTN_MODIFY), Enabled(dialog, GM_TRADE_CHILD_BTN_CANCEL),
                Enabled(dialog, GM_TRADE_CHILD_BTN_ACCEPT), Enabled(dialog, GM_TRADE_CHILD_GOLD_PLAYER),
                !GmTradeCartIsReadOnly(Child(dialog, GM_TRADE_CHILD_CART_PLAYER))};
    }
    static uint32_t Slot(uint32_t cart, uint32_t index) {
        return CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_SLOTS), index);
    }
    // An item dragged from the bags and dropped on a slot of the cart: the
    // drop result the slot gave.
    static uint32_t Drop(uint32_t cart, uint32_t itemId, uint32_t dragType = 5, uint32_t slot = 0) {
        uint32_t result = 0;
        FrameMsgDrag drag = {0, 0, dragType, &itemId, 0, &result, 0, 0};
        Safely([&] {
            IFrameSend(FrameFromId(Slot(cart, slot)), FRAME_MSG_DRAG_QUERY, &drag, nullptr);
            IFrameSend(FrameFromId(Slot(cart, slot)), FRAME_MSG_DROP, &drag, nullptr);
        });
        return result;
    }
    static void DoubleClick(uint32_t cart, uint32_t slot) {
        FrameMsgMouse mouse = {0, 1, 5, 5, 1, 1, 0};
        Safely([&] { IFrameSend(FrameFromId(Slot(cart, slot)), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr); });
    }
    static std::vector<uint32_t> CartItems(uint32_t cart) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < GmTradeCartGetCount(cart); ++i)
            ids.push_back(GmTradeCartGetSlot(cart, i).itemId);
        return ids;
    }
    static void GoneAway(uint32_t itemId) {
        uint32_t removed[4] = {T_INVENTORY, itemId, T_BAG, 0};
        Post(ITEM_UI_ITEM_REMOVED, removed);
    }
    static void SetGoldEdit(uint32_t dialog, uint32_t value) {
        Safely([&] {
            FrameSendMessage(Child(dialog, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE,
                             reinterpret_cast<void*>((uintptr_t)value), nullptr);
        });
    }
    // Opens the view and adds item 11, answered done.
    uint32_t OpenWithItem() {
        const uint32_t dialog = Open();
        EXPECT_EQ(Drop(Child(dialog, GM_TRADE_CHILD_CART_PLAYER), 11), 3u);
        EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"offer 11 1"});
        Done();
        RecordingTradeCli::Own().items = {{11, 1}};
        return dialog;
    }
    // Submits with gold (done), then the partner's offer arrives.
    void Submit(uint32_t dialog, uint32_t gold) {
        SetGoldEdit(dialog, gold);
        Click(dialog, GM_TRADE_CHILD_BTN_MODIFY);
        EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"submit " + std::to_string(gold)});
        Done();
        RecordingTradeCli::Own().gold = gold;
    }
    static void PartnerOffer(std::vector<TradeItem> items, uint32_t gold = 250) {
        RecordingTradeCli::Partner().items = items;
        RecordingTradeCli::Partner().gold = gold;
        Post(TRADE_MSG_PARTNER_GOLD);
    }
    uint32_t Accepted() {
        const uint32_t dialog = OpenWithItem();
        Submit(dialog, 100);
        PartnerOffer({{T_PLAIN, 1}});
        Click(dialog, GM_TRADE_CHILD_BTN_ACCEPT);
        EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"accept"});
        Done();
        EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_ACCEPTED);
        return dialog;
    }

    uint32_t m_host = 0;
    uint32_t m_nextSlot = 0;
};

// The heart of the window: a removal after accepting takes the offer back
// step by step, one request per result, with the controls disabled until
// the last result. (The table below has the offered state's modify.)
TEST_F(GmTradeTest, RemovingAfterAcceptingUnacceptsModifiesThenRemoves) {
    const uint32_t dialog = Accepted();
    EXPECT_EQ(Controls(dialog), (std::vector<bool>{true, true, false, false, false}));
    // The cart is read-only once the offer is out: the item leaves because
    // it went away.
    GoneAway(11);
    EXPECT_EQ(CartItems(Child(dialog, GM_TRADE_CHILD_CART_PLAYER)), std::vector<uint32_t>{});
    // Unaccept first; everything disabled from the first request on.
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"unaccept"});
    EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_ACCEPTED);
    EXPECT_EQ(Controls(dialog), (std::vector<bool>{false, false, false, false, false}));
    Done();
    // A successful unaccept withdraws the submitted offer too (the trade
    // client clears both flags): the window composes again, and the removal
    // follows at once with no modify in between.
    EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_OFFER);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"remove 11"});
    EXPECT_EQ(Controls(dialog), (std::vector<bool>{false, false, false, false, false}));
    Done();
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});
    EXPECT_EQ(GmTradeGetRevokeQueue(dialog), std::vector<uint32_t>{});
    EXPECT_EQ(Controls(dialog), (std::vector<bool>{true, true, false, true, true}));
}

// The same removal from a submitted (not accepted) offer, and from an
// accepted one whose partner took the offer back (0x10000162 drops the
// state to offered): modify, then remove; each request waits for the
// previous result, and a result with nothing pending changes nothing.
TEST_F(GmTradeTest, RequestTableOnScriptedResults) {
    struct Step {
        const char* action;  // "remove", "done", "refused", "partner-changed"
        Calls sent;
        uint32_t state;
        uint32_t transaction;
    };
    struct Case {
        const char* name;
        bool accept;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"offered",
         false,
         {{"remove", {"modify"}, TRADE_STATE_OFFERED, TRADE_TRANSACTION_CHANGE_OFFER},
          {"done", {"remove 11"}, TRADE_STATE_OFFER, TRADE_TRANSACTION_REMOVE_ITEM},
          {"done", {}, TRADE_STATE_OFFER, TRADE_TRANSACTION_NONE},
          {"done", {}, TRADE_STATE_OFFER, TRADE_TRANSACTION_NONE}}},
        {"modify refused keeps the entry waiting",
         false,
         {{"remove", {"modify"}, TRADE_STATE_OFFERED, TRADE_TRANSACTION_CHANGE_OFFER},
          {"refused", {"modify"}, TRADE_STATE_OFFERED, TRADE_TRANSACTION_CHANGE_OFFER},
          {"done", {"remove 11"}, TRADE_STATE_OFFER, TRADE_TRANSACTION_REMOVE_ITEM},
          {"refused", {}, TRADE_STATE_OFFER, TRADE_TRANSACTION_NONE}}},
        {"accepted, partner withdrew",
         true,
         {{"partner-changed", {}, TRADE_STATE_OFFERED, TRADE_TRANSACTION_NONE},
          {"remove", {"modify"}, TRADE_STATE_OFFERED, TRADE_TRANSACTION_CHANGE_OFFER},
          {"done", {"remove 11"}, TRADE_STATE_OFFER, TRADE_TRANSACTION_REMOVE_ITEM},
          {"done", {}, TRADE_STATE_OFFER, TRADE_TRANSACTION_NONE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t dialog = 0;
        if (c.accept) {
            dialog = Accepted();
        } else {
            dialog = OpenWithItem();
            Submit(dialog, 100);
        }
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.action);
            const std::string action = s.action;
            if (action == "remove")
                GoneAway(11);
            else if (action == "done")
                Done();
            else if (action == "refused")
                Refused();
            else
                Post(TRADE_MSG_PARTNER_CHANGED);
            EXPECT_EQ(RecordingTradeCli::TakeCalls(), s.sent);
            EXPECT_EQ(GmTradeGetState(dialog), s.state);
            EXPECT_EQ(GmTradeGetTransaction(dialog), s.transaction);
        }
        FrameDestroy(dialog);
        RecordingTradeCli::Clear();
    }
}

// Lowering the gold below the submitted amount takes the offer back (and
// needs no removal); raising it changes nothing until the next submit.
TEST_F(GmTradeTest, LoweringTheGoldRevokesRaisingDoesNot) {
    const uint32_t dialog = OpenWithItem();
    Submit(dialog, 1000);
    SetGoldEdit(dialog, 1500);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});
    SetGoldEdit(dialog, 999);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"modify"});
    EXPECT_EQ(GmTradeGetRevokeQueue(dialog), std::vector<uint32_t>{0});
    Done();
    // Back to composing: the 0 entry goes without a request.
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});
    EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_OFFER);
    EXPECT_EQ(GmTradeGetRevokeQueue(dialog), std::vector<uint32_t>{});
    EXPECT_EQ(Controls(dialog), (std::vector<bool>{true, true, false, true, true}));
    // While composing, the gold edit asks nothing.
    SetGoldEdit(dialog, 10);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});
}

// The accept rule in every state, and the partner broadcasts: 0x10000162
// takes accepted back to offered and disables Accept; 0x10000163 locks the
// own cart and stops the gold edit following the carried gold.
TEST_F(GmTradeTest, AcceptRuleAndPartnerBroadcasts) {
    const uint32_t prompt = Open(1);
    EXPECT_EQ(GmTradeGetState(prompt), (uint32_t)TRADE_STATE_NONE);
    EXPECT_FALSE(Child(prompt, GM_TRADE_CHILD_BTN_ACCEPT));
    PartnerOffer({{T_PLAIN, 1}});
    EXPECT_FALSE(Child(prompt, GM_TRADE_CHILD_BTN_ACCEPT));
    FrameDestroy(prompt);

    const uint32_t dialog = OpenWithItem();
    // Composing: never, even with the partner's offer shown.
    PartnerOffer({{T_PLAIN, 1}});
    EXPECT_FALSE(Enabled(dialog, GM_TRADE_CHILD_BTN_ACCEPT));
    Submit(dialog, 100);
    EXPECT_TRUE(Enabled(dialog, GM_TRADE_CHILD_BTN_ACCEPT));
    // Offered but the partner withdrew: not until the partner's gold comes again.
    Post(TRADE_MSG_PARTNER_CHANGED);
    EXPECT_FALSE(Enabled(dialog, GM_TRADE_CHILD_BTN_ACCEPT));
    EXPECT_TRUE(FrameIsShown(Child(dialog, GM_TRADE_CHILD_TXT_PARTNER_STATUS)));
    PartnerOffer({{T_PLAIN, 1}});
    EXPECT_TRUE(Enabled(dialog, GM_TRADE_CHILD_BTN_ACCEPT));
    EXPECT_TRUE(FrameIsShown(Child(dialog, GM_TRADE_CHILD_TXT_WARN_MODIFIED)));
    Click(dialog, GM_TRADE_CHILD_BTN_ACCEPT);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"accept"});
    EXPECT_FALSE(Enabled(dialog, GM_TRADE_CHILD_BTN_ACCEPT));
    Done();
    EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_ACCEPTED);
    EXPECT_FALSE(Enabled(dialog, GM_TRADE_CHILD_BTN_ACCEPT));
    // 0x10000162: accepted falls back to offered, Accept stays disabled.
    Post(TRADE_MSG_PARTNER_CHANGED);
    EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_OFFERED);
    EXPECT_FALSE(Enabled(dialog, GM_TRADE_CHILD_BTN_ACCEPT));
    PartnerOffer({{T_PLAIN, 1}});
    Click(dialog, GM_TRADE_CHILD_BTN_ACCEPT);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"accept"});

    // 0x10000163 while the accept is out: completing, the own cart locked.
    Post(TRADE_MSG_BUSY);
    EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_COMPLETING);
    const uint32_t cart = Child(dialog, GM_TRADE_CHILD_CART_PLAYER);
    uint32_t removed[4] = {T_INVENTORY, 11, T_BAG, 0};
    Post(ITEM_UI_ITEM_REMOVED, removed);
    EXPECT_EQ(CartItems(cart), std::vector<uint32_t>{11});
    // The gold edit no longer follows the carried gold.
    uint32_t maximum = 0;
    FrameSendMessage(Child(dialog, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_GET_MAXIMUM, nullptr, &maximum);
    ASSERT_TRUE(ItemCliInventoryAddGold(T_INVENTORY, -4000));
    uint32_t after = 0;
    FrameSendMessage(Child(dialog, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_GET_MAXIMUM, nullptr, &after);
    EXPECT_EQ(after, maximum);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});
}

// A result while no request is pending does nothing; a request the trade
// client refuses at once ends as failed, with a log line and the controls
// back (mended: the calls were asserted to succeed).
TEST_F(GmTradeTest, StrayResultsAndRefusedCalls) {
    const uint32_t dialog = OpenWithItem();
    const std::vector<bool> idle = Controls(dialog);
    Done();
    Refused();
    EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_OFFER);
    EXPECT_EQ(Controls(dialog), idle);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});

    RecordingTradeCli::Refused() = {"submit", "offer", "remove", "accept", "cancel"};
    vhtest::LogCapture log;
    Click(dialog, GM_TRADE_CHILD_BTN_MODIFY);
    EXPECT_EQ(GmTradeGetState(dialog), (uint32_t)TRADE_STATE_OFFER);
    EXPECT_EQ(GmTradeGetTransaction(dialog), (uint32_t)TRADE_TRANSACTION_NONE);
    EXPECT_EQ(Controls(dialog), idle);
    // A refused add goes back out of the cart.
    const uint32_t cart = Child(dialog, GM_TRADE_CHILD_CART_PLAYER);
    Drop(cart, 12);
    EXPECT_EQ(CartItems(cart), std::vector<uint32_t>{11});
    // A refused removal drops its entry.
    DoubleClick(cart, 0);
    EXPECT_EQ(GmTradeGetRevokeQueue(dialog), std::vector<uint32_t>{});
    // A refused cancel keeps the window.
    Click(dialog, GM_TRADE_CHILD_BTN_CANCEL);
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), (Calls{"submit 0", "offer 12 1", "remove 11", "cancel"}));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Trade: the trade client refused request"), 4u);
    EXPECT_EQ(Controls(dialog), idle);
}

// The carts: an eighth item is ignored; a stack opens the split dialog and a
// single item goes in at once; a double click takes an own item out and
// does nothing in the partner's cart; an item the bags do not hold, or
// flagged 0x100, is refused.
TEST_F(GmTradeTest, CartAddsAndRemovals) {
    const uint32_t dialog = Open();
    const uint32_t cart = Child(dialog, GM_TRADE_CHILD_CART_PLAYER);
    for (uint32_t id = 11; id <= 17; ++id) {
        EXPECT_EQ(Drop(cart, id, 5, id - 11), 3u) << id;
        Done();
    }
    EXPECT_EQ(GmTradeCartGetCount(cart), 7u);
    EXPECT_EQ(Drop(cart, 18), 3u);
    EXPECT_EQ(GmTradeCartGetCount(cart), 7u);
    Calls offered;
    for (uint32_t id = 11; id <= 17; ++id)
        offered.push_back("offer " + std::to_string(id) + " 1");
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), offered);
    // An item already in the cart, one flagged 0x100, one of the partner's
    // (not in a carried bag) are refused.
    EXPECT_EQ(Drop(cart, 11), 0u);
    EXPECT_EQ(Drop(cart, T_NO_TRADE), 0u);
    EXPECT_EQ(Drop(cart, T_PLAIN), 0u);
    // Double click on slot 2: item 13 leaves, the rest move down.
    DoubleClick(cart, 2);
    EXPECT_EQ(CartItems(cart), (std::vector<uint32_t>{11, 12, 14, 15, 16, 17}));
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"remove 13"});
    Done();

    // A stack asks how many; the answer adds that many as the player.
    DoubleClick(cart, 5);
    Done();
    RecordingTradeCli::TakeCalls();
    EXPECT_EQ(Drop(cart, T_STACK), 3u);
    const uint32_t split = FrameGetChild(cart, 2);
    ASSERT_TRUE(split);
    EXPECT_TRUE(FrameHasClass(split, GmItemSplitProc));
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});
    GmItemSplitResult result = {T_STACK, 3};
    Safely([&] { FrameNotifyParent(split, GM_ITEM_SPLIT_NOTIFY_OK, &result, nullptr); });
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"offer 30 3"});
    EXPECT_EQ(GmTradeCartGetSlot(cart, 5).quantity, 3u);

    // The partner's cart is read-only: a double click does nothing.
    PartnerOffer({{T_PLAIN, 1}, {T_FLAGGED, 1}});
    const uint32_t partner = Child(dialog, GM_TRADE_CHILD_CART_PARTNER);
    DoubleClick(partner, 0);
    EXPECT_EQ(CartItems(partner), (std::vector<uint32_t>{T_PLAIN, T_FLAGGED}));
    EXPECT_EQ(Drop(partner, 18), 0u);
}

// Mended: a refused add takes out exactly the pending item, even when the
// cart changed meanwhile (the last slot then holds another item); an item
// gone (0x100000EF) leaves the cart and is taken out of the offer.
TEST_F(GmTradeTest, RefusedAddTakesOutThePendingItem) {
    const uint32_t dialog = Open();
    const uint32_t cart = Child(dialog, GM_TRADE_CHILD_CART_PLAYER);
    Drop(cart, 11);
    Done();
    Drop(cart, 12);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), (Calls{"offer 11 1", "offer 12 1"}));
    // While the add of 12 is out, the server adds... nothing, but item 11
    // goes away and the player cannot add: the read-only cart refuses.
    EXPECT_EQ(Drop(cart, 13), 0u);
    // Simulate the cart changing meanwhile: a slot receives item 13 by the
    // window's own message (as the partner cart does), after 12.
    GmTradeCartItem late = {13, 1};
    FrameSendMessage(cart, GM_TRADE_CART_MSG_ADD, &late, nullptr);
    EXPECT_EQ(CartItems(cart), (std::vector<uint32_t>{11, 12, 13}));
    Refused();
    EXPECT_EQ(CartItems(cart), (std::vector<uint32_t>{11, 13}));

    // Item 11 gone: it leaves the cart and the offer.
    uint32_t removed[4] = {T_INVENTORY, 11, T_BAG, 0};
    Post(ITEM_UI_ITEM_REMOVED, removed);
    EXPECT_EQ(CartItems(cart), std::vector<uint32_t>{13});
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"remove 11"});
}

// The partner's side: the status text until the gold arrives, then the
// offer; message 72 empties the cart and the refill shows every item again;
// an item the item client does not know shows an empty slot (mended), and a
// count with no list shows none.
TEST_F(GmTradeTest, PartnerSide) {
    const uint32_t dialog = Open();
    uint32_t count = 3;
    Post(TRADE_MSG_COUNT, &count);
    const uint32_t status = Child(dialog, GM_TRADE_CHILD_TXT_PARTNER_STATUS);
    TArray<wchar_t> text;
    CtlTextGetCodedText(status, &text);
    ASSERT_TRUE(text.Count());
    EXPECT_EQ(std::wstring(text.Ptr()), std::wstring(TextEncode(73528, {{TEXT_PARAM_STR1, L""}, {TEXT_PARAM_NUM1, 3u}})));
    EXPECT_FALSE(FrameIsShown(Child(dialog, GM_TRADE_CHILD_CART_PARTNER)));

    vhtest::LogCapture log;
    PartnerOffer({{T_PLAIN, 1}, {777, 2}, {T_COUNTED, 3}}, 1234);
    const uint32_t cart = Child(dialog, GM_TRADE_CHILD_CART_PARTNER);
    EXPECT_TRUE(FrameIsShown(cart));
    EXPECT_FALSE(FrameIsShown(status));
    EXPECT_EQ(CartItems(cart), (std::vector<uint32_t>{T_PLAIN, 777, T_COUNTED}));
    uint32_t shown = 1;
    FrameSendMessage(Slot(cart, 1), GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &shown);
    EXPECT_EQ(shown, 0u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Trade: the partner's item"), 1u);
    // Refilled after message 72: the count starts from 0.
    PartnerOffer({{T_PLAIN, 1}, {777, 2}, {T_COUNTED, 3}}, 1234);
    EXPECT_EQ(CartItems(cart), (std::vector<uint32_t>{T_PLAIN, 777, T_COUNTED}));
    // The partner withdraws: status 1105.
    Post(TRADE_MSG_PARTNER_CHANGED);
    CtlTextGetCodedText(status, &text);
    EXPECT_EQ(std::wstring(text.Ptr()), std::wstring(TextEncode(1105, {{TEXT_PARAM_STR1, L""}, {TEXT_PARAM_NUM1, 3u}})));
    // Nothing the partner's cart did reached the revoke queue.
    EXPECT_EQ(GmTradeGetRevokeQueue(dialog), std::vector<uint32_t>{});
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});
}

// Accept: no flagged and no info-text item accepts at once; a flagged one
// opens the confirmation naming it, whose OK accepts.
TEST_F(GmTradeTest, AcceptConfirmation) {
    const uint32_t dialog = OpenWithItem();
    Submit(dialog, 0);
    PartnerOffer({{T_PLAIN, 1}, {T_COUNTED, 3}});
    Click(dialog, GM_TRADE_CHILD_BTN_ACCEPT);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"accept"});
    EXPECT_FALSE(Child(dialog, GM_TRADE_CHILD_CONFIRM));
    Refused();

    PartnerOffer({{T_PLAIN, 1}, {T_FLAGGED, 1}});
    Click(dialog, GM_TRADE_CHILD_BTN_ACCEPT);
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{});
    const uint32_t box = Child(dialog, GM_TRADE_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CHILD_VIEW)), &coded);
    ASSERT_TRUE(coded.Count());
    TextWordArray want;
    TextBufferEncode(&want, 77619, {{TEXT_PARAM_CODED1, ItemCliGetName(T_FLAGGED, 1, 1)}});
    TextBufferAppendId(&want, 2);
    TextBufferAppendId(&want, 2);
    TextBufferAppendId(&want, 77620);
    EXPECT_EQ(std::wstring(coded.Ptr()), std::wstring(want.Ptr()));
    Safely([&] { FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, nullptr, nullptr); });
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"accept"});
}

// The end of a trade: what was received and given as chat lines on channel
// 10 (the counted item with its quantity by option 1027, gold last), the
// parent told, the window gone, sound 134909; an abort by the server shows
// text 1113 and plays 134907; a cancel that succeeds does the same.
TEST_F(GmTradeTest, CompletionAndAbort) {
    uint32_t dialog = OpenWithItem();
    RecordingTradeCli::Own() = {700, {{11, 1}}};
    RecordingTradeCli::Partner() = {0, {{T_COUNTED, 3}, {T_PLAIN, 1}}};
    s_chatLines.clear();
    Post(TRADE_MSG_ENDED);
    EXPECT_FALSE(FrameIsValid(dialog));
    TextWordArray received, given;
    TextBufferAppendCoded(&received, ItemCliGetName(T_COUNTED, 1027, 3));
    TextBufferAppendId(&received, 9);
    TextBufferAppendCoded(&received, ItemCliGetName(T_PLAIN, 1, 1));
    TextBufferAppendCoded(&given, ItemCliGetName(11, 1, 1));
    TextBufferAppendId(&given, 9);
    TextBufferAppendCoded(&given, ItemCliFormatGold(700, false));
    const std::vector<std::pair<uint32_t, std::wstring>> lines = {
        {10, TextEncode(1100, {{TEXT_PARAM_STR1, L""}, {11u, received.Ptr()}})},
        {10, TextEncode(1101, {{TEXT_PARAM_STR1, L""}, {11u, given.Ptr()}})},
    };
    EXPECT_EQ(s_chatLines, lines);
    EXPECT_EQ(RecordingTradeCli::Sounds(), std::vector<uint32_t>{134909});
    EXPECT_EQ(RecordingTradeCli::Names().back(), L"-");
    ASSERT_FALSE(s_notices.empty());
    EXPECT_EQ(s_notices.back().notifyId, (uint32_t)GM_TRADE_NOTIFY_ENDED);

    struct Case {
        const char* name;
        uint32_t requestFlag;
        bool byCancel;
        bool notified;
    };
    for (const Case& c : {Case{"abort, view open", 0, false, true}, Case{"abort at the prompt", 1, false, false},
                          Case{"cancel", 0, true, true}, Case{"decline", 1, true, false}}) {
        SCOPED_TRACE(c.name);
        RecordingTradeCli::Clear();
        s_chatLines.clear();
        s_notices.clear();
        dialog = Open(c.requestFlag);
        if (c.byCancel) {
            Click(dialog, c.requestFlag ? GM_TRADE_CHILD_BTN_DECLINE : GM_TRADE_CHILD_BTN_CANCEL);
            EXPECT_TRUE(FrameIsValid(dialog));
            EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"cancel"});
            Done();
        } else {
            Post(TRADE_MSG_CLOSED_BY_RESULT);
        }
        EXPECT_FALSE(FrameIsValid(dialog));
        EXPECT_EQ(s_chatLines, (std::vector<std::pair<uint32_t, std::wstring>>{{10, TextEncodeId(1113)}}));
        EXPECT_EQ(RecordingTradeCli::Sounds(), std::vector<uint32_t>{134907});
        EXPECT_EQ(s_notices.size(), c.notified ? 1u : 0u);
    }
}

// The prompt: View (or message 70) opens the trade view, stores the
// partner's chat name and tells the parent 7; message 71 and 72 answer; the
// close box never closes directly.
TEST_F(GmTradeTest, PromptAndQueries) {
    const uint32_t dialog = Open(1);
    uint32_t viewed = 9, partner = 0;
    FrameSendMessage(dialog, GM_TRADE_MSG_IS_VIEWED, nullptr, &viewed);
    FrameSendMessage(dialog, GM_TRADE_MSG_GET_PARTNER, nullptr, &partner);
    EXPECT_EQ(viewed, 0u);
    EXPECT_EQ(partner, T_PARTNER);
    EXPECT_TRUE(Child(dialog, GM_TRADE_CHILD_BTN_VIEW));
    EXPECT_FALSE(Child(dialog, GM_TRADE_CHILD_CART_PLAYER));
    Safely([&] { FrameSendMessage(dialog, GM_TRADE_MSG_PRESS_VIEW, nullptr, nullptr); });
    EXPECT_FALSE(Child(dialog, GM_TRADE_CHILD_BTN_VIEW));
    EXPECT_TRUE(Child(dialog, GM_TRADE_CHILD_CART_PLAYER));
    FrameSendMessage(dialog, GM_TRADE_MSG_IS_VIEWED, nullptr, &viewed);
    EXPECT_EQ(viewed, 1u);
    ASSERT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_notices[0].notifyId, (uint32_t)GM_TRADE_NOTIFY_VIEWED);
    EXPECT_EQ(RecordingTradeCli::Names().size(), 1u);
    // The close box asks the server; while that request is out a second
    // close is simply refused.
    Safely([&] { FrameClose(dialog); });
    Safely([&] { FrameClose(dialog); });
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), Calls{"cancel"});
    Refused();
    EXPECT_TRUE(FrameIsValid(dialog));
}

}  // namespace
