// The pay-by-phone page on a real auth connection against the test auth
// server (tools/peers/authpeer.py, script "phone" of storescripts.py;
// CTest's game_ui_auth_live starts it): the details request as the server
// decodes it, the reply's country and number on the panel, the entered
// number cut to 17 characters in the purchase request, the confirmation,
// and the number kept out of the log.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storephone.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"

namespace {

class StorePhoneLiveTest : public gctest::AuthLiveTest, protected UiRootFrames {
protected:
    const char* CtestName() const override { return "game_ui_auth_live"; }
    void SetUpClient() override { StartFrames(); }
    void TearDownClient() override {
        if (m_store)
            FrameDestroy(m_store);
        StopFrames(m_context->Get());
    }
    void ReleaseClient() override { ForgetHooks(); }

    // Connects with the script, opens the store and takes the phone road
    // for product 19 (server id 3).
    void OpenPhone(const wchar_t* script) {
        gctest::AuthLiveScript() = script;
        GcConnStartAuth(0, nullptr);
        ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
        StoreCreateParam param = {1, 0, 0};
        m_store = FrameCreate(m_root, 0x40, 4, StoreProc, &param, nullptr);
        FrameSetRect(m_store, {0, 0}, {1024, 768});
        ASSERT_TRUE(WaitFor([&] { return Enabled(STORE_CHILD_START_PAGE); }));
        StoreCart* cart = nullptr;
        FrameSendMessage(m_store, STORE_MSG_GET_CART, nullptr, &cart);
        ASSERT_NE(cart, nullptr);
        StoreCartSetPhoneProduct(cart, 19);
        m_page = FrameGetChild(m_store, STORE_CHILD_PHONE_PAYMENT);
        ASSERT_NE(m_page, 0u);
    }
    bool Enabled(uint32_t code) {
        const uint32_t child = FrameGetChild(m_store, code);
        return child && FrameIsEnabled(child);
    }

    uint32_t m_store = 0, m_page = 0;
};

TEST_F(StorePhoneLiveTest, DetailsAndPurchase) {
    vhtest::LogCapture log;
    OpenPhone(L"phone DE");
    // Nothing offered: method 1's details asked for at once (flag 0).
    EXPECT_NE(FrameGetChild(m_page, STORE_PHONE_CHILD_WAIT), 0u);
    ASSERT_TRUE(WaitFor([&] { return FrameGetChild(m_page, STORE_PHONE_CHILD_WAIT) == 0; }));
    const std::vector<std::string> details = ReportsOf("52:");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].substr(details[0].find(',')), ",3,0") << details[0];
    const uint32_t panel = FrameGetChild(m_page, STORE_PHONE_CHILD_PANEL1);
    EXPECT_TRUE(FrameIsShown(panel));
    StorePhonePanelState state = {};
    FrameSendMessage(panel, STORE_PHONE_PANEL_MSG_GET_STATE, nullptr, &state);
    EXPECT_EQ(std::wstring(state.number), L"0900123456");
    EXPECT_EQ(state.country, 1u);

    // A number of 22 digits: 17 reach the server (a field of 18 with its
    // terminator).
    const std::wstring number = L"4915112345678901234567";
    const uint32_t entry = FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_ENTRY);
    CtlEditSetText(entry, number.c_str());
    FrameNotifyParent(entry, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameNotifyParent(FrameGetChild(panel, STORE_PHONE_PANEL_CHILD_SEND), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(m_store)) << "the store waits for the purchase";
    ASSERT_TRUE(WaitFor([&] { return Enabled(STORE_CHILD_CONFIRM); }));
    const std::vector<std::string> purchase = ReportsOf("51:");
    ASSERT_EQ(purchase.size(), 1u);
    EXPECT_EQ(purchase[0].substr(purchase[0].find(',')),
              ",3,0,1," + std::string(number.begin(), number.begin() + 17))
        << purchase[0];
    // The purchase's end cleared the entry.
    EXPECT_EQ(CtlEditGetTextLength(entry), 0u);
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.second.find(number.substr(0, 10)), std::wstring::npos) << std::string(line.second.begin(), line.second.end());
}

}  // namespace
