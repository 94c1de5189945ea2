#include "game/ui/uireconnect.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "game/ui/controls/uictl.h"
#include "testsupport/vh_test.h"

namespace {

std::wstring Timer(const wchar_t* minutes, const wchar_t* seconds) {
    return TextEncode(1130, {{7, minutes}, {8, seconds}});
}

// Each tick's step, what it asks for and, for a new text, the text.
struct Step {
    float elapsed;
    UiReconnectTickResult result;
    const wchar_t* seconds;  // the timer's seconds after the tick
};

struct CountdownCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(UiReconnectTest, Countdown) {
    const CountdownCase cases[] = {
        {"whole seconds",
         {{1.0f, UI_RECONNECT_TICK_TEXT, L"02"},
          {1.0f, UI_RECONNECT_TICK_TEXT, L"01"},
          {1.0f, UI_RECONNECT_TICK_ENABLE, nullptr}}},
        {"frames of a quarter second",
         {{0.25f, UI_RECONNECT_TICK_WAIT, L"03"},
          {0.25f, UI_RECONNECT_TICK_WAIT, L"03"},
          {0.25f, UI_RECONNECT_TICK_WAIT, L"03"},
          {0.25f, UI_RECONNECT_TICK_TEXT, L"02"},
          {0.5f, UI_RECONNECT_TICK_WAIT, L"02"},
          {0.75f, UI_RECONNECT_TICK_TEXT, L"01"},
          {0.5f, UI_RECONNECT_TICK_WAIT, L"01"},
          {0.25f, UI_RECONNECT_TICK_ENABLE, nullptr}}},
        {"a tick past 0 enables at once", {{5.0f, UI_RECONNECT_TICK_ENABLE, nullptr}}},
        {"a stall of exactly the countdown", {{3.0f, UI_RECONNECT_TICK_ENABLE, nullptr}}},
        {"steps that are not time do not count",
         {{0.0f, UI_RECONNECT_TICK_WAIT, L"03"},
          {-2.0f, UI_RECONNECT_TICK_WAIT, L"03"},
          {std::numeric_limits<float>::quiet_NaN(), UI_RECONNECT_TICK_WAIT, L"03"},
          {std::numeric_limits<float>::infinity(), UI_RECONNECT_TICK_WAIT, L"03"},
          {1.5f, UI_RECONNECT_TICK_TEXT, L"02"}}},
    };
    for (const CountdownCase& c : cases) {
        UiReconnectCountdown countdown;
        UiReconnectCountdownStart(&countdown);
        EXPECT_EQ(std::wstring(UiReconnectCountdownText(countdown)), Timer(L"00", L"03")) << c.name;
        unsigned index = 0;
        for (const Step& step : c.steps) {
            EXPECT_EQ(UiReconnectCountdownTick(&countdown, step.elapsed), step.result)
                << c.name << ", step " << index;
            if (step.seconds) {
                EXPECT_EQ(std::wstring(UiReconnectCountdownText(countdown)), Timer(L"00", step.seconds))
                    << c.name << ", step " << index;
            }
            ++index;
        }
        TextReleaseBuffers();
    }
}

TEST(UiReconnectTest, TextOfLongerTimes) {
    UiReconnectCountdown countdown = {-125.5f, false};
    EXPECT_EQ(std::wstring(UiReconnectCountdownText(countdown)), Timer(L"02", L"06"));
    TextReleaseBuffers();
}

}  // namespace

// The offer's dialog under the root frame.
#include "engine/controls/ctl.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

std::vector<uint32_t> s_choices;

int UireconnectParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.notifyId >= FRAME_NOTIFY_EX) {
            s_choices.push_back(notify.notifyId);
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

const UiReconnectCreate s_plainOffer = {0, nullptr};

class UiReconnectDialogTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_choices.clear();
        m_parent = FrameCreate(m_root, 0, 30, UireconnectParentProc, nullptr, nullptr);
    }
    uint32_t Offer(uint32_t countdown) {
        const UiReconnectCreate create = {countdown, TextEncodeId(47343)};
        return FrameCreate(m_parent, 0, 9, UiReconnectProc, const_cast<UiReconnectCreate*>(&create),
                           L"DlgReconnect");
    }
    static void Tick(float elapsed) {
        FrameMsgTick tick = {elapsed, elapsed};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    uint32_t m_parent = 0;
};

// With the countdown the accept button waits under the timer until the
// countdown ends, in small steps or in one jump past 0; without it both
// buttons work at once and there is no timer.
TEST_F(UiReconnectDialogTest, TheAcceptButtonWaitsForTheCountdown) {
    const struct {
        const char* name;
        uint32_t countdown;
        std::vector<float> waiting;  // ticks after which the button still waits
        float last;                  // the tick that ends the countdown (none: < 0)
    } cases[] = {
        {"seconds", 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.49f}, 0.02f},
        {"one jump", 1, {}, 10.0f},
        {"without", 0, {}, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t dialog = Offer(c.countdown);
        ASSERT_TRUE(dialog);
        const uint32_t yes = FrameGetChild(dialog, UI_RECONNECT_CHILD_YES);
        ASSERT_TRUE(yes);
        EXPECT_TRUE(FrameGetChild(dialog, UI_RECONNECT_CHILD_NO));
        EXPECT_TRUE(FrameGetChild(dialog, UI_RECONNECT_CHILD_MESSAGE));
        // The game's dialog frame, buttons and scrolling text.
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
        EXPECT_TRUE(FrameHasClass(yes, UiCtlBtnProc));
        EXPECT_TRUE(FrameHasClass(FrameGetChild(dialog, UI_RECONNECT_CHILD_NO), UiCtlBtnProc));
        const uint32_t message = FrameGetChild(dialog, UI_RECONNECT_CHILD_MESSAGE);
        EXPECT_TRUE(FrameHasClass(message, UiCtlViewProc));
        EXPECT_TRUE(FrameHasClass(CtlViewGetPage(message), CtlTextMlProc));
        EXPECT_EQ(FrameIsEnabled(yes), !c.countdown);
        EXPECT_EQ(FrameGetChild(dialog, UI_RECONNECT_CHILD_TIMER) != 0, c.countdown != 0);
        // The count-down is a static text holding the timer's coded text.
        if (const uint32_t timer = FrameGetChild(dialog, UI_RECONNECT_CHILD_TIMER)) {
            EXPECT_TRUE(FrameHasClass(timer, CtlTextProc));
            TArray<wchar_t> coded;
            CtlTextGetCodedText(timer, &coded);
            EXPECT_EQ(std::wstring(coded.Ptr()), Timer(L"00", L"03"));
        }
        for (float step : c.waiting) {
            Tick(step);
            EXPECT_FALSE(FrameIsEnabled(yes));
            EXPECT_TRUE(FrameGetChild(dialog, UI_RECONNECT_CHILD_TIMER));
        }
        if (c.last >= 0)
            Tick(c.last);
        EXPECT_TRUE(FrameIsEnabled(yes));
        EXPECT_FALSE(FrameGetChild(dialog, UI_RECONNECT_CHILD_TIMER));
        Tick(1.0f);  // later ticks change nothing
        EXPECT_TRUE(FrameIsEnabled(yes));
        FrameDestroy(dialog);
    }
}

TEST_F(UiReconnectDialogTest, TheButtonsReportTheChoice) {
    const uint32_t dialog = Offer(0);
    FrameNotifyParent(FrameGetChild(dialog, UI_RECONNECT_CHILD_YES), CTL_BTN_NOTIFY_CLICKED, nullptr,
                      nullptr);
    FrameNotifyParent(FrameGetChild(dialog, UI_RECONNECT_CHILD_NO), CTL_BTN_NOTIFY_CLICKED, nullptr,
                      nullptr);
    EXPECT_EQ(s_choices, (std::vector<uint32_t>{UI_RECONNECT_NOTIFY_ACCEPT, UI_RECONNECT_NOTIFY_DECLINE}));
    // The dialog only reports: its parent ends it.
    EXPECT_TRUE(FrameIsValid(dialog));
}

// Every dialog shows the message boxes' icon from the one image list of
// the class (a cell of 64 x 64).
TEST_F(UiReconnectDialogTest, EachDialogShowsTheMessageBoxIcon) {
    const uint32_t first = Offer(1);
    // A second one at once, without a message.
    const uint32_t second = FrameCreate(m_parent, 0, 10, UiReconnectProc,
                                        const_cast<UiReconnectCreate*>(&s_plainOffer), nullptr);
    for (uint32_t dialog : {first, second}) {
        const uint32_t icon = FrameGetChild(dialog, UI_RECONNECT_CHILD_ICON);
        ASSERT_TRUE(icon);
        // Cell 1 of the class's image list on the image-list picture.
        EXPECT_TRUE(FrameHasClass(icon, CtlImageListProc));
        EXPECT_EQ(CtlImageListGetIndex(icon), 1u);
        const FrameSize size = FrameMeasure(icon, FrameSize{1000, 1000});
        EXPECT_EQ(size.width, 64.0f);
        EXPECT_EQ(size.height, 64.0f);
    }
}

}  // namespace

namespace {

// Without a form the layout builder places the children in the client
// area: the icon at the top left with the message beside it, the timer
// centred under them, the buttons side by side centred at the bottom; the
// dialog measures what they need.
TEST_F(UiReconnectDialogTest, TheLayoutBuilderPlacesTheChildren) {
    auto rect = [](uint32_t frame) { return FrameFromId(frame)->geometry.frameRect; };
    auto size = [](uint32_t frame) { return FrameMeasure(frame, FrameSize{1000, 1000}); };
    FrameSize measured[2] = {};
    FrameSize timerSize = {0, 0}, iconSize = {0, 0}, buttonSize = {0, 0};
    for (uint32_t countdown : {0u, 1u}) {
        SCOPED_TRACE(countdown);
        const uint32_t dialog = Offer(countdown);
        FrameSetRect(dialog, {0, 0}, {600, 400});
        // An update decodes the texts and lays the dialog out.
        uint32_t consumed = 0, step = 1, result[2] = {};
        EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
        IFrameOnElapsed(&elapsedHdr, &step);
        EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
        IFrameOnUpdate(&updateHdr, &step);
        FrameLayoutPass();
        const FrameRect client = FrameFromId(dialog)->geometry.clientRect;
        const FrameRect icon = rect(FrameGetChild(dialog, UI_RECONNECT_CHILD_ICON));
        const FrameRect message = rect(FrameGetChild(dialog, UI_RECONNECT_CHILD_MESSAGE));
        const FrameRect yes = rect(FrameGetChild(dialog, UI_RECONNECT_CHILD_YES));
        const FrameRect no = rect(FrameGetChild(dialog, UI_RECONNECT_CHILD_NO));
        EXPECT_EQ(icon.x0, client.x0);
        EXPECT_EQ(icon.y1, client.y1);
        EXPECT_EQ(icon.x1 - icon.x0, 64.0f);
        EXPECT_EQ(message.x0, icon.x1 + 10);
        EXPECT_EQ(message.x1, client.x1);
        EXPECT_EQ(message.y1, client.y1);
        EXPECT_EQ(yes.y0, client.y0);
        EXPECT_EQ(no.y0, client.y0);
        EXPECT_EQ(no.x0, yes.x1 + 10);
        EXPECT_FLOAT_EQ((yes.x0 + no.x1) / 2, (client.x0 + client.x1) / 2);
        EXPECT_GT(yes.x1, yes.x0);
        const float rowBottom = std::min(icon.y0, message.y0);
        if (const uint32_t timerId = FrameGetChild(dialog, UI_RECONNECT_CHILD_TIMER)) {
            const FrameRect timer = rect(timerId);
            EXPECT_EQ(timer.y1, rowBottom - 10);
            EXPECT_FLOAT_EQ((timer.x0 + timer.x1) / 2, (client.x0 + client.x1) / 2);
            EXPECT_GE(timer.y0, yes.y1);
            timerSize = size(timerId);
        }
        iconSize = size(FrameGetChild(dialog, UI_RECONNECT_CHILD_ICON));
        buttonSize = size(FrameGetChild(dialog, UI_RECONNECT_CHILD_YES));
        measured[countdown] = size(dialog);
        FrameDestroy(dialog);
    }
    // The timer adds its own height (its text's, none while the text set
    // of the test lacks it) to what the dialog needs, which holds the icon
    // and message row, the gap and the buttons.
    EXPECT_EQ(measured[1].height - measured[0].height, timerSize.height);
    EXPECT_GE(measured[0].height, iconSize.height + 10 + buttonSize.height);
    EXPECT_GE(measured[0].width, 2 * buttonSize.width + 10);
}

}  // namespace
