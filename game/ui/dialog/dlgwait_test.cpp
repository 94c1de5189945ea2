#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/dialog/dlgtimeout.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// The parent of the boxes: records each notification of the boxes' own
// (the frame system's creation and size notices aside) as its id.
std::vector<uint32_t> s_dlgwaitNotified;

int DlgwaitParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX) {
        s_dlgwaitNotified.push_back(static_cast<const FrameMsgNotify*>(param)->notifyId);
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

class DlgWaitTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_dlgwaitNotified.clear();
        m_parent = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 91, DlgwaitParentProc, nullptr, nullptr);
    }
    void TearDown() override {
        FrameDestroy(m_parent);
        UiRootFrameTest::TearDown();
    }
    // ms milliseconds of UI time in steps.
    void Run(uint32_t ms, uint32_t step = 50) {
        for (uint32_t done = 0; done < ms; done += step) {
            uint32_t consumed = 0;
            uint32_t result[2] = {};
            EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
            IFrameOnElapsed(&elapsedHdr, &step);
            EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
            IFrameOnUpdate(&updateHdr, &step);
            Observe();
        }
    }
    // The count-down's shown number, recorded as it changes.
    void Observe() {
        const uint32_t box = FrameGetChild(m_parent, 37);
        if (!box)
            return;
        TArray<wchar_t> text;
        CtlTextMlGetCodedText(FrameGetChild(box, DLG_MSG_CHILD_VIEW), &text);
        if (!text.Count())
            return;
        const std::wstring coded(text.Ptr());
        for (uint32_t n = 0; n <= 15; ++n) {
            if (coded == std::wstring(TextEncode(1416, {{TEXT_PARAM_CODED1, Message()}, {TEXT_PARAM_NUM1, n}}))) {
                if (m_shown.empty() || m_shown.back() != n)
                    m_shown.push_back(n);
                return;
            }
        }
        // Any other text (a count below zero would wrap) is a fault.
        m_shown.push_back(999);
    }
    static const wchar_t* Message() { return TextEncodeId(1417); }
    uint32_t CreateTimeout(uint32_t seconds) {
        std::wstring message = Message();
        const uint32_t box = FrameCreate(m_parent, 0, 37, DlgTimeoutProc, message.data(), nullptr);
        FrameSetTimer(box, seconds, 0.0f);
        return box;
    }
    uint32_t m_parent = 0;
    std::vector<uint32_t> m_shown;
};

// An answer within three seconds: the box goes without ever being shown.
TEST_F(DlgWaitTest, TheWaitBoxShowsOnlyAfterThreeSeconds) {
    uint32_t box = FrameCreate(m_parent, 0, 36, DlgNetCancelProc, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(box));
    Run(2900);
    EXPECT_FALSE(FrameIsShown(box));
    FrameDestroy(box);
    Run(200);
    EXPECT_TRUE(s_dlgwaitNotified.empty());

    box = FrameCreate(m_parent, 0, 36, DlgNetCancelProc, nullptr, nullptr);
    Run(3100);
    EXPECT_TRUE(FrameIsShown(box));
    // Cancel reaches the parent and the box stays for the parent to destroy.
    FrameNotifyParent(FrameGetChild(box, DLG_MSG_CHILD_BTN_2), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ(s_dlgwaitNotified, std::vector<uint32_t>{DLG_NET_CANCEL_NOTIFY_CANCEL});
    EXPECT_TRUE(FrameIsValid(box));
    FrameDestroy(box);
}

// The count shows each second and notifies 15 seconds after it started, to
// within one update, whatever the length of the updates.
TEST_F(DlgWaitTest, TheCountDownShowsEachSecondThenNotifiesAndCloses) {
    for (uint32_t step : {16u, 50u, 250u, 400u}) {
        SCOPED_TRACE(step);
        m_shown.clear();
        s_dlgwaitNotified.clear();
        const uint32_t box = CreateTimeout(15);
        uint32_t ms = 0;
        while (s_dlgwaitNotified.empty() && ms < 30000) {
            Run(step, step);
            ms += step;
        }
        std::vector<uint32_t> expected;
        for (uint32_t n = 15; n >= 1; --n)
            expected.push_back(n);
        EXPECT_EQ(m_shown, expected);
        EXPECT_EQ(s_dlgwaitNotified, std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN_4});
        EXPECT_GE(ms, 15000u);
        EXPECT_LT(ms, 15000u + step);
        EXPECT_FALSE(FrameIsValid(box));
    }
}

// Timers that come late skip numbers; the count never goes below zero and
// ends with one notification. The timers are handed over as the frame
// system would, with the elapsed time chosen.
TEST_F(DlgWaitTest, ALateTimerSkipsANumberButNeverGoesBelowZero) {
    std::wstring message = Message();
    const uint32_t box = FrameCreate(m_parent, 0, 37, DlgTimeoutProc, message.data(), nullptr);
    auto fire = [&](uint32_t code, float seconds) {
        FrameMsgTimer timer = {code, seconds};
        IFrameSend(FrameFromId(box), FRAME_MSG_TIMER, &timer, nullptr);
        Observe();
    };
    fire(5, 0.0f);   // the start
    fire(5, 1.0f);   // on time: 4
    fire(4, 1.49f);  // a little late: 3
    fire(3, 2.0f);   // a second late: 2 is skipped
    EXPECT_EQ(m_shown, (std::vector<uint32_t>{5, 4, 3, 1}));
    EXPECT_TRUE(s_dlgwaitNotified.empty());
    fire(1, 5.0f);   // far beyond the last one: zero, not below
    EXPECT_EQ(s_dlgwaitNotified, std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN_4});
    EXPECT_FALSE(FrameIsValid(box));
    EXPECT_EQ(m_shown, (std::vector<uint32_t>{5, 4, 3, 1}));

    // One real timer far beyond a short count.
    m_shown.clear();
    s_dlgwaitNotified.clear();
    const uint32_t second = CreateTimeout(3);
    Run(9000, 9000);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(s_dlgwaitNotified, std::vector<uint32_t>{DLG_MSG_NOTIFY_BTN_4});
    EXPECT_FALSE(FrameIsValid(second));
}

// A click first: the box notifies as that button, closes, and no count-down
// notification follows.
TEST_F(DlgWaitTest, AClickBeforeTheEndNotifiesAsTheButton) {
    for (uint32_t button : {DLG_MSG_CHILD_BTN_4, DLG_MSG_CHILD_BTN_6}) {
        s_dlgwaitNotified.clear();
        const uint32_t box = CreateTimeout(15);
        Run(3000);
        FrameNotifyParent(FrameGetChild(box, button), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        EXPECT_FALSE(FrameIsValid(box));
        Run(20000, 500);
        EXPECT_EQ(s_dlgwaitNotified, std::vector<uint32_t>{button == DLG_MSG_CHILD_BTN_4 ? uint32_t{DLG_MSG_NOTIFY_BTN_4}
                                                                                 : uint32_t{DLG_MSG_NOTIFY_BTN_6}});
    }
}

}  // namespace
