// The chat window's state button and tab page on the frame system with the
// graphics and text fakes.
#include "game/ui/game/chat/gmchatctl.h"

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frame_int.h"

namespace {

using ChatControlTest = ctltest::CtlTest;

TEST(ChatButtonRulesTest, CellOfEachState) {
    const struct {
        uint32_t state;
        int cell;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, -1}, {4, -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GmChatButtonCell(c.state), c.cell) << c.state;
}

// The button starts in state 3 (no cell), keeps the state it is told and
// draws that state's cell on layer 5.
TEST_F(ChatControlTest, ButtonDrawsTheCellOfItsState) {
    const uint32_t button = Make(parent, 0, 4, ChatButtonProc);
    FrameSetRect(button, {10, 10}, {40, 32});
    Paint();
    EXPECT_EQ(GmChatControlState(button), 3u);
    EXPECT_EQ(Layer(button, CHAT_BUTTON_LAYER_STATE).Count(), 0u) << "state 3 draws nothing";

    for (uint32_t state : {0u, 1u, 2u}) {
        FrameSendMessage(button, CHAT_BUTTON_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t{state}), nullptr);
        Paint();
        EXPECT_EQ(GmChatControlState(button), state);
        EXPECT_EQ(Layer(button, CHAT_BUTTON_LAYER_STATE).Count(), 1u) << state;
    }
    FrameSendMessage(button, CHAT_BUTTON_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    Paint();
    EXPECT_EQ(Layer(button, CHAT_BUTTON_LAYER_STATE).Count(), 0u);
}

// The tab page keeps the chat state, takes no mouse of its own, and its
// tabs are chat tabs: no insets, the tab art only on the pushed tab.
TEST_F(ChatControlTest, TabsCarryTheChatTabSkin) {
    const uint32_t tabs = Make(parent, 0, 5, ChatTabsProc);
    FrameSetRect(tabs, {0, 0}, {400, 100});
    EXPECT_EQ(GmChatControlState(tabs), 3u);
    FrameSendMessage(tabs, CHAT_TABS_MSG_SET_STATE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_EQ(GmChatControlState(tabs), 1u);

    CtlPageMetrics metrics = {};
    FrameSendMessage(tabs, CTL_PAGE_MSG_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.tabProc, ChatTabProc);
    EXPECT_GT(metrics.tabHeight, 0.0f) << "the game's metrics otherwise";

    const std::wstring first = ctltest::Coded(L"All");
    const std::wstring second = ctltest::Coded(L"Guild");
    CtlPageAddPage(tabs, const_cast<wchar_t*>(first.c_str()), 0, 0, nullptr, nullptr);
    CtlPageAddPage(tabs, const_cast<wchar_t*>(second.c_str()), 0, 1, nullptr, nullptr);
    Paint();
    const uint32_t pushed = FrameGetChild(tabs, ~0u);
    const uint32_t other = FrameGetChild(tabs, ~1u);
    ASSERT_TRUE(pushed && other);
    // Both carry their label; the pushed one the tab art too.
    EXPECT_EQ(Layer(pushed, 0).Count(), Layer(other, 0).Count() + 1);
    CtlBtnSetChecked(other, 1);
    CtlBtnSetChecked(pushed, 0);
    Paint();
    EXPECT_EQ(Layer(other, 0).Count(), Layer(pushed, 0).Count() + 1);
    // Hit testing passes through the page frame itself.
    Click({390, 90});
    EXPECT_TRUE(ctltest::s_heard.empty());
}

}  // namespace
