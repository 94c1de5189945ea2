/*
 * Drives event timers by dispatching clock and update events by hand, so due times are exact
 * milliseconds from a clock that starts at 1000. The handlers append to s_fired, and the tests
 * read back which timers ran, in what order and with what elapsed time.
 */
#include <optional>
#include <vector>

#include "engine/event/event_test.h"

namespace {

using evtest::BareContext;
using evtest::EventTest;

struct Fired {
    uint32_t param;
    float seconds;
    uint32_t eventTime;
};
std::vector<Fired> s_fired;
// Handlers are plain functions without a fixture pointer, so OnTimer reads the clock through this;
// SetUp points it at the new context.
BareContext* s_timerContext;

void OnTimer(const EventHdr* hdr, const void* data) {
    EXPECT_EQ(hdr->id, (uint32_t)EVENT_TIMER);
    EXPECT_EQ(hdr->bytes, sizeof(EventTimerPayload));
    const EventTimerPayload* payload = (const EventTimerPayload*)data;
    s_fired.push_back({payload->param, payload->seconds, (*s_timerContext)->eventTime});
}

void OnTimerSetsAnother(const EventHdr*, const void* data) {
    s_fired.push_back({((const EventTimerPayload*)data)->param, 0, 0});
    EventSetTimer(0.0f, OnTimer, 77);
}

class TimerTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_fired.clear();
        m_context.emplace();
        s_timerContext = &*m_context;
        m_context->SetClock(1000);
    }
    void TearDown() override {
        m_context.reset();
        EventTest::TearDown();
    }
    // One tick's worth: event 1 advances the clock, event 2 runs the timers.
    void Tick(uint32_t elapsed) {
        EventDispatch(m_context->Get(), EVENT_ELAPSED, 4, &elapsed, false, true);
        EventDispatch(m_context->Get(), EVENT_UPDATE, 4, &elapsed, false, true);
    }
    std::optional<BareContext> m_context;
};

TEST_F(TimerTest, FiresInTheFirstUpdateAtOrPastItsDueTime) {
    // Due at 1500: still 16 ms away at 1484, and 16 ms late at 1516. The seconds reported run from
    // the set time, hence 0.516 and not 0.5.
    EventSetTimer(0.5f, OnTimer, 1);
    Tick(484);  // 1484
    EXPECT_TRUE(s_fired.empty());
    Tick(32);  // 1516
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_EQ(s_fired[0].param, 1u);
    EXPECT_FLOAT_EQ(s_fired[0].seconds, 0.516f);
    Tick(1000);
    EXPECT_EQ(s_fired.size(), 1u);  // one shot
}

TEST_F(TimerTest, ATimerShorterThanAMillisecondFiresInTheSameTick) {
    // Set while an input event of the tick is handled: due at its start time.
    const uint32_t elapsed = 16;
    EventDispatch(m_context->Get(), EVENT_ELAPSED, 4, &elapsed, false, true);
    // 0.9 ms is cut to 0, so the timer is due at the current clock, and a due time equal to now
    // fires.
    EventSetTimer(0.0009f, OnTimer, 2);
    EventDispatch(m_context->Get(), EVENT_UPDATE, 4, &elapsed, false, true);
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_EQ(s_fired[0].seconds, 0.0f);
}

TEST_F(TimerTest, EqualDueTimesAndTimersSetByATimerAllRun) {
    EventSetTimer(0.1f, OnTimer, 1);
    EventSetTimer(0.1f, OnTimer, 2);
    // Due first, at 1050, but run at clock 1150, so the timer it sets is due at 1150, behind the
    // two at 1100. Timer 4, due at 1200, stays queued. The order of the equal pair is left open,
    // so only their sum is checked.
    EventSetTimer(0.05f, OnTimerSetsAnother, 3);
    EventSetTimer(0.2f, OnTimer, 4);
    Tick(150);
    ASSERT_EQ(s_fired.size(), 4u);
    EXPECT_EQ(s_fired[0].param, 3u);
    EXPECT_EQ(s_fired[3].param, 77u);  // set during the loop, due at once
    EXPECT_EQ(s_fired[1].param + s_fired[2].param, 3u);
}

TEST_F(TimerTest, KillRemovesOnlyTheMatchingTimer) {
    EventSetTimer(0.1f, OnTimer, 1);
    EventSetTimer(0.1f, OnTimer, 2);
    EventKillTimer(OnTimer, 3);  // matches nothing
    // Both timers share the handler, so the parameter alone decides which one goes.
    EventKillTimer(OnTimer, 1);
    Tick(200);
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_EQ(s_fired[0].param, 2u);
    EXPECT_ASSERTS(EventSetTimer(1.0f, nullptr, 0), "handler");
}

TEST_F(TimerTest, TimersFollowTheClockAcrossTheWrap) {
    // Move the clock near 2^32: a timer due past the wrap is not due before.
    const uint32_t elapsed = 0xFFFFFFFFu - 1000 - 100;
    EventDispatch(m_context->Get(), EVENT_ELAPSED, 4, &elapsed, false, true);
    EventSetTimer(0.3f, OnTimer, 5);  // due 199 after the wrap
    // The clock goes from 101 before the wrap to 49 after it, 150 short of the due time; the next
    // tick reaches 249, which is 350 ms after the start.
    Tick(150);
    EXPECT_TRUE(s_fired.empty());
    Tick(200);
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_FLOAT_EQ(s_fired[0].seconds, 0.35f);
}

}  // namespace
