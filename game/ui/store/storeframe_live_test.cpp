// The store frame on a real auth connection against the test auth server
// (tools/peers/authpeer.py, script "storedata"; CTest's game_ui_auth_live
// starts it): the opening request carries the opening value, the server's
// store data bring the start page and the cart's prices, and the frame's
// end acknowledges the store to the server.
#include <string>
#include <vector>

#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/uigame.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

std::vector<uint32_t> s_storeLiveNotices;

// The store's parent: the notifications it hears.
int StoreLiveHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        if (n->notifyId >= FRAME_NOTIFY_EX)
            s_storeLiveNotices.push_back(n->notifyId);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class StoreFrameLiveTest : public gctest::AuthLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_auth_live"; }
    void SetUpClient() override { StartFrames(); }
    void TearDownClient() override { StopFrames(m_context->Get()); }
    void ReleaseClient() override { ForgetHooks(); }

    // Connects with the script and opens the store under a host frame.
    uint32_t Open(const wchar_t* script, StoreCreateParam param) {
        gctest::AuthLiveScript() = script;
        GcConnStartAuth(0, nullptr);
        EXPECT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
        s_storeLiveNotices.clear();
        const uint32_t host = FrameCreate(m_root, 0, 96, StoreLiveHostProc, nullptr, nullptr);
        return FrameCreate(host, 0x40, 4, StoreProc, &param, nullptr);
    }
    // Store data the store refuses: error dialog 28, no page.
    void ExpectRefusedData(const wchar_t* script) {
        vhtest::LogCapture log;
        const uint32_t store = Open(script, {1, 0, 0});
        ASSERT_TRUE(WaitFor([&] { return FrameGetChild(store, STORE_CHILD_ERROR_DATA) != 0; }));
        EXPECT_EQ(FrameGetChild(store, STORE_CHILD_START_PAGE), 0u);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Store data reply refused"), 1u);
        FrameDestroy(store);
    }
    // Whether the child exists and is shown.
    static bool Shown(uint32_t store, uint32_t code) {
        const uint32_t child = FrameGetChild(store, code);
        return child && FrameIsEnabled(child);
    }
};

TEST_F(StoreFrameLiveTest, OpensOnTheServersData) {
    gctest::AuthLiveScript() = L"storedata 1 0 3,18";
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
    StoreCreateParam param = {0x2A, 0, 0};
    const uint32_t store = FrameCreate(m_root, 0x40, 95, StoreProc, &param, nullptr);
    ASSERT_NE(FrameGetChild(store, STORE_CHILD_NET_WAIT), 0u);
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t page = FrameGetChild(store, STORE_CHILD_START_PAGE);
        return page && FrameIsEnabled(page);
    }));
    EXPECT_EQ(FrameGetChild(store, STORE_CHILD_NET_WAIT), 0u);
    const std::vector<std::string> opened = ReportsOf("29:");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].substr(opened[0].rfind(',')), ",42");
    EXPECT_EQ(ReportsOf("39:").size(), 1u);
    StoreCart* cart = nullptr;
    FrameSendMessage(store, STORE_MSG_GET_CART, nullptr, &cart);
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->currency, 1u);
    float prices[NET_SHOP_CURS];
    StoreCartGetPrices(cart, 19, prices);  // server id 3
    EXPECT_EQ(prices[1], 3.0625f);
    StoreCartGetPrices(cart, 33, prices);  // server id 18
    EXPECT_EQ(prices[0], 18.0f);
    FrameDestroy(store);
    EXPECT_TRUE(WaitFor([&] { return ReportsOf("45:").size() == 1; }));
}

// Result 176 of the opening: no store account is linked, and the store
// data come through the other request.
TEST_F(StoreFrameLiveTest, WithoutAStoreAccount) {
    gctest::AuthLiveScript() = L"storedata 2 0 3 176";
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
    StoreCreateParam param = {1, 0, 0};
    const uint32_t store = FrameCreate(m_root, 0x40, 95, StoreProc, &param, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t page = FrameGetChild(store, STORE_CHILD_START_PAGE);
        return page && FrameIsEnabled(page);
    }));
    EXPECT_EQ(ReportsOf("48:").size(), 1u);
    EXPECT_EQ(ReportsOf("39:").size(), 0u);
    StoreCart* cart = nullptr;
    FrameSendMessage(store, STORE_MSG_GET_CART, nullptr, &cart);
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->currency, 2u);
    FrameDestroy(store);
}

// Through the shell: the pre-game scene's request opens the store as the
// Game frame's child, which shows the start page once the data are in, and
// its close reaches the shell.
TEST_F(StoreFrameLiveTest, OpenedByTheShell) {
    gctest::AuthLiveScript() = L"storedata 0 0 3";
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
    const uint32_t game = FrameGetChild(m_root, UI_ROOT_CHILD_GAME);
    ASSERT_NE(game, 0u);
    const uint32_t pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
    ASSERT_NE(pregame, 0u);
    StoreCreateParam param = {9, 0, 0};
    FrameNotifyParent(pregame, UI_PREGAME_NOTIFY_OPEN_STORE, &param, nullptr);
    const uint32_t store = FrameGetChild(game, UI_GAME_CHILD_STORE);
    ASSERT_NE(store, 0u);
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t page = FrameGetChild(store, STORE_CHILD_START_PAGE);
        return page && FrameIsEnabled(page);
    }));
    const std::vector<std::string> opened = ReportsOf("29:");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].substr(opened[0].rfind(',')), ",9");
    // The shell's UI code closes the store.
    uint32_t done[2] = {0, 0};
    FrameBroadcastMessage(UI_MSG_ENTER_GAME_DONE, done, nullptr);
    EXPECT_FALSE(FrameIsEnabled(store));
}

// Result 11 of the opening shows error dialog 30 and no page.
TEST_F(StoreFrameLiveTest, TheOpeningRefused) {
    const uint32_t store = Open(L"storedata 0 0 3 11", {1, 0, 0});
    ASSERT_TRUE(WaitFor([&] { return FrameGetChild(store, STORE_CHILD_ERROR_OPEN) != 0; }));
    EXPECT_EQ(FrameGetChild(store, STORE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(FrameGetChild(store, STORE_CHILD_START_PAGE), 0u);
    EXPECT_FALSE(FrameIsEnabled(store));
    FrameDestroy(store);
}

// Another failed opening shows error dialog 27, whose retry asks again with
// the wait dialog back.
TEST_F(StoreFrameLiveTest, AFailedOpeningRetried) {
    const uint32_t store = Open(L"storedata 0 0 3 5", {7, 0, 0});
    ASSERT_TRUE(WaitFor([&] { return FrameGetChild(store, STORE_CHILD_ERROR_ACCOUNT) != 0; }));
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_ERROR_ACCOUNT), 7, nullptr, nullptr);
    EXPECT_NE(FrameGetChild(store, STORE_CHILD_NET_WAIT), 0u);
    ASSERT_TRUE(WaitFor([&] { return ReportsOf("29:").size() == 2; }));
    for (const std::string& report : ReportsOf("29:"))
        EXPECT_EQ(report.substr(report.rfind(',')), ",7");
    FrameDestroy(store);
}

// Opened on the promotion without a store account: the promotion page
// first, whose Back leads to the start page; the card road leads to the
// link page.
TEST_F(StoreFrameLiveTest, PromotionFirstAndTheCardRoadWithoutAnAccount) {
    const uint32_t store = Open(L"storedata 0 0 3 176", {1, 0, 1});
    ASSERT_TRUE(WaitFor([&] { return Shown(store, STORE_CHILD_PROMO); }));
    EXPECT_EQ(ReportsOf("48:").size(), 1u);
    EXPECT_FALSE(Shown(store, STORE_CHILD_START_PAGE));
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_LOGO), 6, nullptr, nullptr);
    EXPECT_TRUE(Shown(store, STORE_CHILD_START_PAGE));
    EXPECT_FALSE(Shown(store, STORE_CHILD_PROMO));
    StoreCart* cart = nullptr;
    FrameSendMessage(store, STORE_MSG_GET_CART, nullptr, &cart);
    ASSERT_NE(cart, nullptr);
    StoreCartAdd(cart, 19);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    EXPECT_TRUE(Shown(store, STORE_CHILD_LINK_EXISTING));
    EXPECT_FALSE(Shown(store, STORE_CHILD_START_PAGE));
    FrameDestroy(store);
}

// A hostile server's store data (currency 4, or 79 items): error dialog
// 28, no page, no assertion.
TEST_F(StoreFrameLiveTest, HostileStoreDataCurrency) {
    ExpectRefusedData(L"storedata 4 0 3");
}

TEST_F(StoreFrameLiveTest, HostileStoreDataItemCount) {
    ExpectRefusedData(L"storedata 0 0 1-79");
}

// A purchase reply in currency 9: error dialog 29, the checkout page stays.
TEST_F(StoreFrameLiveTest, HostilePurchaseReply) {
    vhtest::LogCapture log;
    const uint32_t store = Open(L"storedata 0 0 3 0 0/9", {1, 0, 0});
    ASSERT_TRUE(WaitFor([&] { return Shown(store, STORE_CHILD_START_PAGE); }));
    StoreCart* cart = nullptr;
    FrameSendMessage(store, STORE_MSG_GET_CART, nullptr, &cart);
    ASSERT_NE(cart, nullptr);
    StoreCartAdd(cart, 19);
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 70, nullptr, nullptr);
    ASSERT_TRUE(Shown(store, STORE_CHILD_CHECKOUT));
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT), 6, nullptr, nullptr);
    EXPECT_NE(FrameGetChild(store, STORE_CHILD_PURCHASE_WAIT), 0u);
    ASSERT_TRUE(WaitFor([&] { return FrameGetChild(store, STORE_CHILD_ERROR_PURCHASE) != 0; }));
    EXPECT_EQ(ReportsOf("54:").size(), 1u);
    EXPECT_EQ(FrameGetChild(store, STORE_CHILD_PURCHASE_WAIT), 0u);
    EXPECT_TRUE(Shown(store, STORE_CHILD_CHECKOUT));
    EXPECT_FALSE(Shown(store, STORE_CHILD_CONFIRM));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Store purchase reply refused"), 1u);
    FrameDestroy(store);
}

// Cancelling the wait closes the store: its parent hears it; its end
// acknowledges the store to the server.
TEST_F(StoreFrameLiveTest, CancellingTheWaitCloses) {
    const uint32_t store = Open(L"storedata 0 0 3", {1, 0, 0});
    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NET_WAIT), 7, nullptr, nullptr);
    EXPECT_EQ(s_storeLiveNotices, std::vector<uint32_t>{STORE_NOTIFY_CLOSED});
    EXPECT_FALSE(FrameIsEnabled(store));
    FrameDestroy(store);
    EXPECT_TRUE(WaitFor([&] { return ReportsOf("45:").size() == 1; }));
}

}  // namespace
