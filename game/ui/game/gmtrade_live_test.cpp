// The trade window on a real game connection against the test server
// (tools/peers/gcpeer.py scripts 115 and 116, tools/peers/tradescripts.py),
// which plays the partner and checks every trade message the client sends:
// a whole trade from the prompt to the completion with a modify round, and
// a trade the server aborts. CTest's game_ui_game_trade_live runs it through
// tools/peers/withpeers.py, which passes the server's port as VH_PEER_GC.
#include <string>
#include <vector>

#include "engine/frame/frame_int.h"
#include "game/item/itemcli.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/trade/tradecli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmtrade.h"
#include "game/ui/game/gmtrade_int.h"
#include "game/ui/game/gmtradecart.h"
#include "engine/controls/ctllist.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/archivefixture.h"

namespace {

::testing::Environment* const s_tradeLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_tradelive_archive"));

// As tools/peers/tradescripts.py names them.
constexpr uint32_t LIVE_SCRIPT_TRADE = 115, LIVE_SCRIPT_ABORT = 116;
constexpr uint32_t LIVE_STEP_ID = 0xFFFE, LIVE_END_ID = 0xFFFF, LIVE_FAIL_ID = 0xBAD;
constexpr uint32_t LIVE_LAST_PART = 0x80000000;
constexpr uint32_t LIVE_PARTNER = 42, LIVE_OWN_ITEM = 11, LIVE_PARTNER_ITEM = 60, LIVE_UNKNOWN_ITEM = 777;
constexpr uint32_t LIVE_INVENTORY = 20, LIVE_BAG = 200, LIVE_DIALOG = 50;

std::vector<uint32_t> s_liveSounds;
uint32_t s_liveDialog;

// Stands for the game view: opens the trade window when a trade opens.
int LiveViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == TRADE_MSG_OPENED && param) {
        static GmTradeParam create;
        const auto* words = static_cast<const uint32_t*>(param);
        create = GmTradeParam{words[0], words[1]};
        s_liveDialog = FrameCreate(hdr->frameId, 0, LIVE_DIALOG, DlgTradeProc, &create, L"DlgTrade");
        if (s_liveDialog)
            FrameSubclass(s_liveDialog, UiCtlDlgProc, 0);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class GmTradeLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_game_trade_live"; }
    void SetUpClient() override {
        const auto failure = vhtest::CatchAssertion([this] { StartClient(); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    void StartClient() {
        StartFrames();
        RecordChatLines(m_root);
        static GmTradeServices sounds;
        sounds = {};
        sounds.playSound = [](uint32_t fileId) { s_liveSounds.push_back(fileId); };
        GmTradeSetTestHooks(&sounds);
        TradeCliReset();
        s_liveSounds.clear();
        s_liveDialog = 0;
        m_view = FrameCreate(m_root, 0, 40, LiveViewProc, nullptr, L"View");
        FrameRegisterBroadcast(m_view, TRADE_MSG_OPENED);
        ASSERT_TRUE(ItemCliInventoryCreate(LIVE_INVENTORY, false));
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, LIVE_BAG, 10, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(LIVE_INVENTORY, LIVE_BAG));
        bool existed = false;
        for (uint32_t id : {LIVE_OWN_ITEM, LIVE_PARTNER_ITEM}) {
            ASSERT_TRUE(ItemCliItemSetBasic(id, 1000 + id, 0, 0, 0, 0, 0, 0, 0, &existed));
            ASSERT_TRUE(ItemCliItemSetDetail(id, 0, 1, L"\x1100", 0, nullptr));
        }
        ASSERT_TRUE(ItemCliInventoryPlaceItem(LIVE_INVENTORY, LIVE_OWN_ITEM, LIVE_BAG, 0));
        ASSERT_TRUE(ItemCliInventoryAddGold(LIVE_INVENTORY, 5000));
    }
    void TearDownClient() override {
        GmTradeSetTestHooks(nullptr);
        TradeCliReset();
        ItemCliReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }

    size_t Steps() {
        size_t k = 0;
        for (const Answer& a : Answers())
            if (a.a == LIVE_STEP_ID)
                k = std::max<size_t>(k, a.b & ~LIVE_LAST_PART);
        return k;
    }
    std::vector<std::string> Failures() {
        std::vector<std::string> out;
        for (const Answer& a : Answers())
            if (a.a == LIVE_FAIL_ID)
                out.push_back(a.text);
        return out;
    }
    bool Ended() {
        for (const Answer& a : Answers())
            if (a.a == LIVE_END_ID)
                return true;
        return false;
    }
    void WaitSteps(size_t k) {
        ASSERT_TRUE(WaitFor([&] { return Steps() >= k || !Failures().empty() || Find(GC_CODE_GAME_CLOSED); })) << k;
        ASSERT_EQ(Failures(), std::vector<std::string>{});
        ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    }
    static uint32_t Child(uint32_t code) { return FrameGetChild(s_liveDialog, code); }
    static void Click(uint32_t code) { FrameNotifyParent(Child(code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); }
    static void DropOwnItem() {
        const uint32_t cart = Child(GM_TRADE_CHILD_CART_PLAYER);
        const uint32_t slot = CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_SLOTS), 0);
        uint32_t itemId = LIVE_OWN_ITEM, result = 0;
        FrameMsgDrag drag = {0, 0, 5, &itemId, 0, &result, 0, 0};
        IFrameSend(FrameFromId(slot), FRAME_MSG_DRAG_QUERY, &drag, nullptr);
        IFrameSend(FrameFromId(slot), FRAME_MSG_DROP, &drag, nullptr);
    }
    static void SetGold(uint32_t gold) {
        FrameSendMessage(Child(GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE,
                         reinterpret_cast<void*>((uintptr_t)gold), nullptr);
    }
    bool Idle() {
        return FrameIsValid(s_liveDialog) && GmTradeGetTransaction(s_liveDialog) == TRADE_TRANSACTION_NONE;
    }
    void WaitIdle(uint32_t state) {
        ASSERT_TRUE(WaitFor([&] { return !FrameIsValid(s_liveDialog) || (Idle() && GmTradeGetState(s_liveDialog) == state); }));
        ASSERT_TRUE(FrameIsValid(s_liveDialog));
        ASSERT_EQ(GmTradeGetState(s_liveDialog), state);
    }

    void WholeTrade();
    void AbortedTrade();
    // Runs a scenario; an assertion inside it fails the test with its place.
    template <typename F>
    void Run(F scenario) {
        const auto failure = vhtest::CatchAssertion(scenario);
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }

    uint32_t m_view = 0;
};

// Prompt, view, the own item and the partner's offer (an item the client
// does not know shows an empty slot), submit, a modify round, accept, the
// exchange under way and the completion with its chat lines and sound.
void GmTradeLiveTest::WholeTrade() {
    Play(LIVE_SCRIPT_TRADE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return s_liveDialog != 0 || Find(GC_CODE_GAME_CLOSED); }));
    ASSERT_TRUE(FrameIsValid(s_liveDialog));
    EXPECT_EQ(GmTradeGetState(s_liveDialog), (uint32_t)TRADE_STATE_NONE);
    WaitSteps(1);  // the client's echo 0 {partner}
    FrameSendMessage(s_liveDialog, GM_TRADE_MSG_PRESS_VIEW, nullptr, nullptr);
    ASSERT_EQ(GmTradeGetState(s_liveDialog), (uint32_t)TRADE_STATE_OFFER);

    DropOwnItem();
    WaitSteps(2);
    const uint32_t partnerCart = Child(GM_TRADE_CHILD_CART_PARTNER);
    ASSERT_TRUE(WaitFor([&] { return GmTradeCartGetCount(partnerCart) == 2 || Find(GC_CODE_GAME_CLOSED); }));
    WaitIdle(TRADE_STATE_OFFER);
    EXPECT_EQ(GmTradeCartGetSlot(Child(GM_TRADE_CHILD_CART_PLAYER), 0).itemId, LIVE_OWN_ITEM);
    EXPECT_EQ(GmTradeCartGetSlot(partnerCart, 0).itemId, LIVE_PARTNER_ITEM);
    EXPECT_EQ(GmTradeCartGetSlot(partnerCart, 1).itemId, LIVE_UNKNOWN_ITEM);
    uint32_t shown[2] = {9, 9};
    for (uint32_t i = 0; i < 2; ++i)
        FrameSendMessage(CtlFrameListGetItemFrameId(FrameGetChild(partnerCart, GM_TRADE_CART_CHILD_SLOTS), i),
                         GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &shown[i]);
    EXPECT_EQ(shown[0], LIVE_PARTNER_ITEM);
    EXPECT_EQ(shown[1], 0u);  // not known to the item client: an empty slot
    EXPECT_TRUE(FrameIsShown(partnerCart));

    SetGold(100);
    Click(GM_TRADE_CHILD_BTN_MODIFY);
    WaitSteps(3);
    WaitIdle(TRADE_STATE_OFFERED);
    EXPECT_TRUE(FrameIsEnabled(Child(GM_TRADE_CHILD_BTN_ACCEPT)));
    Click(GM_TRADE_CHILD_BTN_MODIFY);  // take the offer back
    WaitSteps(4);
    WaitIdle(TRADE_STATE_OFFER);
    SetGold(150);
    Click(GM_TRADE_CHILD_BTN_MODIFY);
    WaitSteps(5);
    WaitIdle(TRADE_STATE_OFFERED);
    s_chatLines.clear();
    Click(GM_TRADE_CHILD_BTN_ACCEPT);
    WaitSteps(6);
    ASSERT_TRUE(WaitFor([&] { return !FrameIsValid(s_liveDialog) || Find(GC_CODE_GAME_CLOSED); }));
    EXPECT_FALSE(FrameIsValid(s_liveDialog));
    EXPECT_TRUE(Ended());
    EXPECT_EQ(s_liveSounds, std::vector<uint32_t>{GM_TRADE_SOUND_DONE});
    // What was received (the known item and the gold) and what was given.
    TextWordArray received, given;
    TextBufferAppendCoded(&received, ItemCliGetName(LIVE_PARTNER_ITEM, 1, 1));
    TextBufferAppendId(&received, 9);
    TextBufferAppendCoded(&received, ItemCliFormatGold(250, false));
    TextBufferAppendCoded(&given, ItemCliGetName(LIVE_OWN_ITEM, 1, 1));
    TextBufferAppendId(&given, 9);
    TextBufferAppendCoded(&given, ItemCliFormatGold(150, false));
    const std::vector<std::pair<uint32_t, std::wstring>> lines = {
        {10, TextEncode(GM_TRADE_TEXT_RECEIVED, {{TEXT_PARAM_STR1, L""}, {11u, received.Ptr()}})},
        {10, TextEncode(GM_TRADE_TEXT_GIVEN, {{TEXT_PARAM_STR1, L""}, {11u, given.Ptr()}})},
    };
    EXPECT_EQ(s_chatLines, lines);
    EXPECT_FALSE(TradeCliIsOpen());
    EXPECT_EQ(Failures(), std::vector<std::string>{});
    GcGameDisconnect();
}

// A session opened by the server without a prompt: the window opens on the
// view at once; the server closes the trade at the first request, and the
// window says so and goes.
void GmTradeLiveTest::AbortedTrade() {
    Play(LIVE_SCRIPT_ABORT, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return s_liveDialog != 0 || Find(GC_CODE_GAME_CLOSED); }));
    ASSERT_TRUE(FrameIsValid(s_liveDialog));
    EXPECT_EQ(GmTradeGetState(s_liveDialog), (uint32_t)TRADE_STATE_OFFER);
    s_chatLines.clear();
    DropOwnItem();
    WaitSteps(1);
    ASSERT_TRUE(WaitFor([&] { return !FrameIsValid(s_liveDialog) || Find(GC_CODE_GAME_CLOSED); }));
    EXPECT_FALSE(FrameIsValid(s_liveDialog));
    EXPECT_TRUE(Ended());
    EXPECT_EQ(s_chatLines,
              (std::vector<std::pair<uint32_t, std::wstring>>{{10, TextEncodeId(GM_TRADE_TEXT_ABORTED)}}));
    EXPECT_EQ(s_liveSounds, std::vector<uint32_t>{GM_TRADE_SOUND_ABORTED});
    GcGameDisconnect();
}

TEST_F(GmTradeLiveTest, AWholeTrade) {
    Run([this] { WholeTrade(); });
}

TEST_F(GmTradeLiveTest, ATradeTheServerAborts) {
    Run([this] { AbortedTrade(); });
}

}  // namespace
