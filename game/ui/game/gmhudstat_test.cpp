// The HUD's download status and clock on the real frame system, with the
// download, connection and clock calls answered by the test.
#include "game/ui/game/gmhudstat.h"

#include <string>

#include "base/os/exesocket.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/const/consttime.h"
#include "game/pref/prapi.h"
#include "game/ui/uiroot_fixture_test.h"
#include "game/ui/uitip.h"

namespace {

struct HudStatFake {
    bool active;
    uint32_t bytes;
    unsigned starts, ends;
    uint32_t latency, average;
    bool addressKnown;
    uint32_t fps;
    uint64_t local, server;
    uint32_t formatFlags;
} s_hudFake;

const GmHudStatTestHooks HUD_STAT_FAKE_HOOKS = {
    [] { return s_hudFake.active; },
    [] { return s_hudFake.bytes; },
    [] { ++s_hudFake.starts; },
    [] { ++s_hudFake.ends; },
    [](uint32_t* current, uint32_t* average) {
        *current = s_hudFake.latency;
        *average = s_hudFake.average;
    },
    [](ExeAddress* out) {
        if (!s_hudFake.addressKnown)
            return false;
        AddrFromString(out, L"10.1.2.3", 6112);
        return true;
    },
    [] { return s_hudFake.fps; },
    [] { return s_hudFake.local; },
    [] { return s_hudFake.server; },
    [] { return s_hudFake.formatFlags; },
};

class GmHudStatTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_hudFake = {};
        s_hudFake.fps = 60;
        GmHudStatSetTestHooks(&HUD_STAT_FAKE_HOOKS);
        DnStatEnable(true);
    }
    void TearDown() override {
        if (m_frame)
            FrameDestroy(m_frame);
        DnStatEnable(false);
        GmHudStatSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }
    uint32_t Create(FrameProc proc) {
        const auto failure = vhtest::CatchAssertion(
            [&] { m_frame = FrameCreate(m_root, 0, 200, proc, nullptr, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return m_frame;
    }
    void Tick(float seconds) {
        FrameMsgTick tick = {seconds, seconds};
        const auto failure = vhtest::CatchAssertion([&] { IFrameSend(FrameFromId(m_frame), FRAME_MSG_TICK, &tick, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    void Timer() {
        FrameMsgTimer timer = {0, 1.0f};
        const auto failure = vhtest::CatchAssertion([&] { IFrameSend(FrameFromId(m_frame), FRAME_MSG_TIMER, &timer, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    bool IndicatorShown() { return FrameIsShown(FrameGetChild(m_frame, DN_STAT_CHILD_INDICATOR)); }
    std::wstring TipText() {
        IFrameTipFollow(FrameFromId(m_frame));
        const uint32_t tip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
        TArray<wchar_t> coded;
        if (tip)
            CtlTextMlGetCodedText(FrameGetChild(tip, UI_TIP_CHILD_TEXT), &coded);
        IFrameTipFollow(nullptr);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    void ClockBody();
    uint32_t m_frame = 0;
};

// A download that starts is tracked at once; the indicator stays while bytes
// arrive and for 3 s after the last one, then hides and the tracking ends.
TEST_F(GmHudStatTest, TheIndicatorLingersThreeSecondsAfterTheLastByte) {
    ASSERT_TRUE(Create(DnStatProc));
    const struct {
        bool active;
        uint32_t bytes;
        float step;
        bool shown, tracking;
        unsigned starts, ends;
    } steps[] = {
        {false, 0, 0.5f, false, false, 0, 0},   // nothing to download
        {true, 0, 0.5f, true, true, 1, 0},      // a download starts
        {true, 4096, 1.0f, true, true, 1, 0},   // bytes arrive
        {false, 8192, 1.0f, true, true, 1, 0},  // the last bytes; the download is done
        {false, 8192, 1.0f, true, true, 1, 0},  // 1 s after
        {false, 8192, 1.0f, true, true, 1, 0},  // 2 s
        {false, 8192, 1.0f, true, true, 1, 0},  // 3 s: still shown
        {false, 8192, 0.5f, false, false, 1, 1},  // 3.5 s: hidden, tracking ends
        {false, 8192, 5.0f, false, false, 1, 1},  // nothing more
        {true, 8192, 0.1f, true, true, 2, 1},   // another download
    };
    int index = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(index++);
        s_hudFake.active = s.active;
        s_hudFake.bytes = s.bytes;
        Tick(s.step);
        EXPECT_EQ(IndicatorShown(), s.shown);
        EXPECT_EQ(GmHudStatIsTracking(), s.tracking);
        EXPECT_EQ(s_hudFake.starts, s.starts);
        EXPECT_EQ(s_hudFake.ends, s.ends);
    }
}

// The shell's switch: while disabled nothing is tracked; disabling while
// tracking ends the tracking once; disabling again does nothing.
TEST_F(GmHudStatTest, DisablingWhileTrackingEndsTheTracking) {
    ASSERT_TRUE(Create(DnStatProc));
    DnStatEnable(false);
    s_hudFake.active = true;
    Tick(0.1f);
    EXPECT_FALSE(GmHudStatIsTracking());
    EXPECT_EQ(s_hudFake.starts, 0u);
    DnStatEnable(true);
    Tick(0.1f);
    ASSERT_TRUE(GmHudStatIsTracking());
    DnStatEnable(false);
    EXPECT_FALSE(GmHudStatIsTracking());
    EXPECT_EQ(s_hudFake.ends, 1u);
    DnStatEnable(false);
    EXPECT_EQ(s_hudFake.ends, 1u);
    Tick(0.1f);
    EXPECT_FALSE(IndicatorShown());
    EXPECT_EQ(s_hudFake.ends, 1u);
    EXPECT_EQ(s_hudFake.starts, 1u);
}

// The latency picture by the current latency: below 250 ms the first, below
// 750 ms the second, else the third; none when current and average are 0.
TEST_F(GmHudStatTest, TheLatencyPictureFollowsTheLatency) {
    ASSERT_TRUE(Create(DnStatProc));
    EXPECT_EQ(GmHudStatLatencyLevel(m_frame), 3u);
    const struct {
        uint32_t latency, average, level;
    } cases[] = {{800, 700, 2}, {0, 0, 3},     {100, 90, 0},  {249, 0, 0}, {250, 250, 1},
                 {749, 500, 1}, {750, 750, 2}, {0, 120, 0},   {0, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latency);
        s_hudFake.latency = c.latency;
        s_hudFake.average = c.average;
        Timer();
        EXPECT_EQ(GmHudStatLatencyLevel(m_frame), c.level);
    }
}

// The tip's lines in order, each after the first behind two line breaks:
// frame rate, latency, server address, the bytes (kilobytes below 1024000,
// else megabytes and a tenth) wrapped in text 8.
TEST_F(GmHudStatTest, TheTipListsRateLatencyAddressAndBytes) {
    s_hudFake.active = true;
    ASSERT_TRUE(Create(DnStatProc));
    EXPECT_EQ(TipText(), std::wstring(TextEncode(47357, {{TEXT_PARAM_NUM1, 60}})));

    const auto lines = [](uint32_t latency, uint32_t average, bool address, const CodedString* bytes) {
        TextWordArray want;
        TextBufferEncode(&want, 47357, {{TEXT_PARAM_NUM1, 60}});
        if (latency || average) {
            TextBufferAppendId(&want, 2);
            TextBufferAppendId(&want, 2);
            TextBufferAppend(&want, 47339, {{TEXT_PARAM_NUM1, latency}, {2, average}});
        }
        if (address) {
            TextBufferAppendId(&want, 2);
            TextBufferAppendId(&want, 2);
            TextBufferAppend(&want, 47338, {{TEXT_PARAM_STR1, L"10.1.2.3"}});
        }
        if (bytes) {
            TextBufferAppendId(&want, 2);
            TextBufferAppendId(&want, 2);
            TextBufferAppend(&want, 8, {{TEXT_PARAM_CODED1, bytes}});
        }
        return std::wstring(want.Ptr());
    };
    s_hudFake.latency = 120;
    s_hudFake.average = 100;
    s_hudFake.addressKnown = true;
    Timer();
    EXPECT_EQ(TipText(), lines(120, 100, true, nullptr));

    const struct {
        uint32_t bytes, textId, first, second;
    } bytes[] = {{1023, 47336, 0, 0},        {1024, 47336, 1, 0},       {1023999, 47336, 999, 0},
                 {1024000, 47337, 1, 0},     {1536000, 47337, 1, 5},    {1638399, 47337, 1, 5},
                 {1638400, 47337, 1, 6},     {10240000, 47337, 10, 0}};
    for (const auto& b : bytes) {
        SCOPED_TRACE(b.bytes);
        s_hudFake.bytes = b.bytes;
        Tick(0.1f);
        std::wstring want;
        if (b.textId == 47336) {
            want = lines(120, 100, true, TextEncode(47336, {{TEXT_PARAM_NUM1, b.first}}));
        } else {
            want = lines(120, 100, true, TextEncode(47337, {{TEXT_PARAM_NUM1, b.first}, {2, b.second}}));
        }
        EXPECT_EQ(TipText(), want);
    }
    s_hudFake.addressKnown = false;
    s_hudFake.latency = 0;
    s_hudFake.average = 0;
    Timer();
    EXPECT_EQ(TipText(), lines(0, 0, false, TextEncode(47337, {{TEXT_PARAM_NUM1, 10}, {2, 0}})));
}

TEST_F(GmHudStatTest, DnStatMeasuresSixteenSquare) {
    ASSERT_TRUE(Create(DnStatProc));
    const FrameSize size = FrameMeasure(m_frame, {300, 200});
    EXPECT_EQ(size.width, 16.0f);
    EXPECT_EQ(size.height, 16.0f);
}

// The clock by ClockMode: 1 the local time, 2 the server's (in universal
// time), others hide it; a change of the preference refreshes it at once.
TEST_F(GmHudStatTest, TheClockFollowsItsMode) {
    const auto bodyFailure = vhtest::CatchAssertion([&] { ClockBody(); });
    ASSERT_FALSE(bodyFailure) << bodyFailure->expression << " at " << bodyFailure->path << ":" << bodyFailure->line;
}
void GmHudStatTest::ClockBody() {
    s_hudFake.local = 0x01D0000000000000ull;
    s_hudFake.server = 0x01D1000000000000ull;
    s_hudFake.formatFlags = 1 | 4;
    const auto failure = vhtest::CatchAssertion([&] { PrefSetValue(PREF_VALUE_CLOCK_MODE, 1); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_TRUE(Create(StClockProc));
    const uint32_t text = FrameGetChild(m_frame, ST_CLOCK_CHILD_TEXT);
    ASSERT_TRUE(text);
    const auto shown = [&] {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    };
    const auto timerFailure = vhtest::CatchAssertion([&] { IFrameRunTimers(1.0f); });
    ASSERT_FALSE(timerFailure) << timerFailure->expression << " at " << timerFailure->path << ":" << timerFailure->line;
    EXPECT_TRUE(FrameIsShown(text));
    EXPECT_EQ(shown(), std::wstring(ConstTimeFormatTimeOfDay(s_hudFake.local, 1 | 4)));

    const struct {
        uint32_t mode;
        bool shown;
        uint64_t time;
        uint32_t flags;
    } modes[] = {{2, true, s_hudFake.server, 1 | 4 | 8}, {0, false, 0, 0}, {1, true, s_hudFake.local, 1 | 4},
                 {2, true, s_hudFake.server, 1 | 4 | 8}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        // The preference's own change broadcast restarts the timer.
        PrefSetValue(PREF_VALUE_CLOCK_MODE, m.mode);
        // At once: the next run of the timers, however short.
        IFrameRunTimers(0.001f);
        EXPECT_EQ(FrameIsShown(text), m.shown);
        if (m.shown) {
            EXPECT_EQ(shown(), std::wstring(ConstTimeFormatTimeOfDay(m.time, m.flags)));
        }
    }
    // Another preference's change leaves the timer alone: the new time shows
    // only after the second.
    const std::wstring before = shown();
    s_hudFake.server += 36000000000ull;
    uint32_t other = PREF_VALUE_CLOCK_MODE + 1;
    FrameSendMessage(m_frame, 0x10000140, &other, nullptr);
    IFrameRunTimers(0.001f);
    EXPECT_EQ(shown(), before);
    IFrameRunTimers(1.0f);
    EXPECT_EQ(shown(), std::wstring(ConstTimeFormatTimeOfDay(s_hudFake.server, 1 | 4 | 8)));
    EXPECT_NE(shown(), before);
}

}  // namespace
