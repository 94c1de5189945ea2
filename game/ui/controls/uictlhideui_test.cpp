/*
 * Drives the hide-UI button, the state control and the hover-fade container through the real frame
 * system, with simulated time and input in place of a user. The fixture creates one hide-UI button
 * per test, advances the clock in small steps and records each whole second its label shows. Tests
 * then compare the visibility of interface and cursor with the expected moment of hiding. The
 * state control is checked through its measured size and the notifications its parent receives,
 * and the container through its opacity after each focus change.
 */
#include "game/ui/controls/uictlhideui.h"

#include <vector>

#include "engine/controls/ctl.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

class UiCtlHideUiTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A failed assertion during creation is caught and reported as a test failure with its
        // expression and place.
        const auto failure = vhtest::CatchAssertion(
            [this] { m_button = FrameCreate(m_root, 0, 60, UiCtlHideUiProc, nullptr, nullptr); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    void TearDown() override {
        // The live button is looked up afresh because a test may have destroyed m_button or
        // replaced it with a second one.
        if (IUiCtlHideUiFrame())
            FrameDestroy(IUiCtlHideUiFrame());
        UiRootFrameTest::TearDown();
    }
    // Steps of ms milliseconds: a tick and its update each; the label's
    // whole seconds are collected as they change.
    void Run(uint32_t ms, uint32_t step = 100) {
        // Time advances in whole steps, so a duration that is not a multiple of step is rounded
        // up: 250 ms at the default step runs three steps, or 300 ms.
        for (uint32_t done = 0; done < ms; done += step) {
            uint32_t consumed = 0;
            uint32_t result[2] = {};
            EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
            IFrameOnElapsed(&elapsedHdr, &step);
            EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
            IFrameOnUpdate(&updateHdr, &step);
            const int32_t shown = IUiCtlHideUiShownSeconds();
            // Zero means no countdown and is skipped, and repeats are dropped, so a full countdown
            // leaves 10 down to 1 once each.
            if (shown && (m_labels.empty() || m_labels.back() != shown))
                m_labels.push_back(shown);
        }
    }
    // Keys and mouse events carry different payload types, so the event id decides which one is
    // built. The same mouse data serves for moves and presses.
    void Input(uint32_t id) {
        if (id == EVENT_KEY_DOWN) {
            const EventKey key = {0x41, 0, 0};
            EventDispatch(m_context->Get(), id, sizeof(key), &key, false, true);
        } else {
            const EventMouse mouse = {5, 0, 0.5f, 0.5f, 0, 0};
            EventDispatch(m_context->Get(), id, sizeof(mouse), &mouse, false, true);
        }
    }
    // The cursor is governed by a count, not a flag: zero or more means visible.
    static bool CursorShown() { return IFrameCursorGetShowCount() >= 0; }
    uint32_t m_button = 0;
    std::vector<int32_t> m_labels;
};

// Half a second is shorter than the one-second delay, so the countdown never begins and no label
// is collected, although 60 rounds add up to 30 seconds.
TEST_F(UiCtlHideUiTest, KeysEveryHalfSecondKeepTheInterface) {
    CtlBtnSetChecked(m_button, 1);
    for (int i = 0; i < 60; ++i) {
        Run(500);
        Input(EVENT_KEY_DOWN);
        ASSERT_TRUE(FrameIsUiShown()) << i;
    }
    EXPECT_TRUE(CursorShown());
    EXPECT_EQ(m_labels, std::vector<int32_t>{});
}

TEST_F(UiCtlHideUiTest, HidesElevenSecondsAfterTheLastInput) {
    CtlBtnSetChecked(m_button, 1);
    Input(EVENT_KEY_DOWN);
    // Hiding is due at 11 seconds, one of delay and ten of countdown. The checks at 10.9 and 11.1
    // seconds enclose that moment.
    Run(10900);
    EXPECT_TRUE(FrameIsUiShown());
    Run(200);
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_FALSE(CursorShown());
    EXPECT_EQ(m_labels, (std::vector<int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // Staying hidden does not lower the show counts again.
    Run(5000);
    Input(EVENT_MOUSE_MOVE);
    // One input must be enough to bring both back, which fails if the five hidden seconds had
    // hidden them a second time.
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_TRUE(CursorShown());
    // And the wait starts again.
    m_labels.clear();
    Run(11100);
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_EQ(m_labels.front(), 10);
    // Destroying the button while hidden shows everything again.
    FrameDestroy(m_button);
    EXPECT_EQ(IUiCtlHideUiFrame(), 0u);
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_TRUE(CursorShown());
    // Input no longer reaches a handler.
    Input(EVENT_KEY_DOWN);
    EXPECT_TRUE(FrameIsUiShown());
}

TEST_F(UiCtlHideUiTest, UncheckingStopsAndASecondButtonReplacesTheFirst) {
    CtlBtnSetChecked(m_button, 1);
    Run(11200);
    EXPECT_FALSE(FrameIsUiShown());
    CtlBtnSetChecked(m_button, 0);
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_TRUE(CursorShown());
    // Longer than the full eleven seconds, so a timer or countdown that survived unchecking would
    // show up here.
    Run(12000);
    EXPECT_TRUE(FrameIsUiShown());
    const uint32_t second = FrameCreate(m_root, 0, 61, UiCtlHideUiProc, nullptr, nullptr);
    EXPECT_EQ(IUiCtlHideUiFrame(), second);
    // The first button's id may still be known while its destruction is in progress, so either
    // outcome is accepted.
    EXPECT_FALSE(FrameIsValid(m_button) && !FrameIsDestroying(m_button));
}

// The cases cover a cap of 24 on both sides, a limiting width of 20 and a limiting height of 16.
TEST_F(UiCtlHideUiTest, StateControlMeasuresASquareOfAtMost24) {
    const struct {
        FrameSize avail;
        float side;
    } cases[] = {{{40, 30}, 24}, {{20, 30}, 20}, {{40, 16}, 16}, {{100, 100}, 24}};
    const uint32_t value = 5;
    const uint32_t state = FrameCreate(m_root, 0, 62, UiCtlStateProc, const_cast<uint32_t*>(&value), nullptr);
    for (const auto& c : cases) {
        const FrameSize size = FrameMeasure(state, c.avail);
        EXPECT_EQ(size.width, c.side) << c.avail.width << "x" << c.avail.height;
        EXPECT_EQ(size.height, c.side) << c.avail.width << "x" << c.avail.height;
    }
    FrameDestroy(state);
}

}  // namespace

namespace {

// A frame procedure is a plain function with no access to the fixture, so the ids are collected
// here. The test must clear the list itself, as it outlives a single test.
std::vector<uint32_t> s_notified;
int NotifyParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Notifications below FRAME_NOTIFY_EX are ignored, so that only the control's own ones are
        // compared.
        if (notify->notifyId >= FRAME_NOTIFY_EX)
            s_notified.push_back(notify->notifyId);
    }
    return FrameDefProc(hdr, param, out);
}

// The first button toggles and notifies 7 / 6; control messages change the
// bits (the value as the parameter).
TEST_F(UiCtlHideUiTest, StateControlToggles) {
    s_notified.clear();
    const uint32_t holder = FrameCreate(m_root, 0, 63, NotifyParentProc, nullptr, nullptr);
    const uint32_t state = FrameCreate(holder, 0, 1, UiCtlStateProc, nullptr, nullptr);
    FrameMsgMouse down = {0, 0, 5, 5, 1, 1, 0};
    IFrameSend(FrameFromId(state), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    IFrameSend(FrameFromId(state), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    // The third press uses another button and must add nothing, which leaves just 7 and 6 from the
    // first two.
    down.button = 1;
    IFrameSend(FrameFromId(state), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    EXPECT_EQ(s_notified, (std::vector<uint32_t>{7, 6}));
    // Toggled on by message, so the next press has to switch it off and report 6. A lost message
    // would give 7 instead.
    FrameSendMessage(state, UI_CTL_STATE_MSG_TOGGLED, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    s_notified.clear();
    down.button = 0;
    IFrameSend(FrameFromId(state), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    EXPECT_EQ(s_notified, (std::vector<uint32_t>{6}));
    FrameDestroy(holder);
}

// The fades step with the content update.
void Fade(float seconds) {
    // Small steps are used so the fade is advanced gradually; the 0.3 passed by the test exceeds
    // the container's fade time of 0.2.
    for (float done = 0; done < seconds; done += 0.1f)
        IFrameContentUpdate(0.1f);
}

// 70 % opacity at rest; entering fades up, leaving fades down.
TEST_F(UiCtlHideUiTest, HoverFade) {
    const uint32_t fade = FrameCreate(m_root, 0, 64, UiCtlHoverFadeProc, nullptr, nullptr);
    const uint32_t inner = FrameCreate(fade, 0, 1, FrameDefProc, nullptr, nullptr);
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 0.7f);
    // The first member is the frame gaining the mouse and the second the one losing it; 0 stands
    // for none. Entering through a child has to count as entering the container.
    FrameMsgMouseFocus focus = {inner, 0};
    IFrameBroadcast(FRAME_MSG_MOUSE_FOCUS, &focus, nullptr);
    Fade(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 1.0f);
    // Moving within the container changes nothing.
    focus = {fade, inner};
    IFrameBroadcast(FRAME_MSG_MOUSE_FOCUS, &focus, nullptr);
    Fade(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 1.0f);
    focus = {0, fade};
    IFrameBroadcast(FRAME_MSG_MOUSE_FOCUS, &focus, nullptr);
    Fade(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 0.7f);
    FrameDestroy(fade);
}

}  // namespace
