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

class StoreFrameLiveTest : public gctest::AuthLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_auth_live"; }
    void SetUpClient() override { StartFrames(); }
    void TearDownClient() override { StopFrames(m_context->Get()); }
    void ReleaseClient() override { ForgetHooks(); }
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

}  // namespace
