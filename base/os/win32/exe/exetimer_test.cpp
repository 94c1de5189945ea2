#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/exe.h"
#include "base/os/win32/osclock_int.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/exe/exe_test.h"
#include "base/rtl/log.h"
#include "testsupport/vh_test.h"

namespace {

// The whole test program runs on a millisecond clock that only the tests move:
// installed before main, while no other thread exists. The performance
// counter stays the system's; a worker's clock then follows this one.
std::atomic<uint32_t> s_fakeMs{0x1000};

uint32_t FakeMs() {
    return s_fakeMs.load();
}

const bool s_fakeClockInstalled = [] {
    ClockSources sources = *IClockGetSystemSources();
    sources.getSystemMs = FakeMs;
    IClockSetSources(&sources);
    return true;
}();

// Puts TimeGetMs at `now` (the fake source never reads 0, so the offset is
// never the "choose again" value).
void SetNow(uint32_t now) {
    IClockSetOffset(now - s_fakeMs.load());
}

void Advance(uint32_t ms) {
    s_fakeMs += ms;
}

// Records the ids of fired timers, in firing order.
std::mutex s_firedLock;
std::vector<int> s_fired;

int32_t RecordFire(void* param) {
    std::lock_guard<std::mutex> lock(s_firedLock);
    s_fired.push_back(*(int*)param);
    return TIMER_NOT_ARMED;
}

std::vector<int> TakeFired() {
    std::lock_guard<std::mutex> lock(s_firedLock);
    std::vector<int> fired;
    fired.swap(s_fired);
    return fired;
}

class ExeTimerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_fakeClockInstalled);
        TakeFired();
    }
    void TearDown() override {
        for (ExeTimer* timer : m_timers)
            TimerDelete(timer, 0);
        EXPECT_TRUE(ITimerSync());  // frees them
    }
    ExeTimer* Create(TimerProc proc, int32_t ms, void* param, PropContext* context = nullptr) {
        ExeTimer* timer = nullptr;
        TimerCreate(&timer, proc, ms, param, context);
        EXPECT_NE(timer, nullptr);
        m_timers.push_back(timer);
        return timer;
    }
    // The due time relative to now, or -1 when not armed.
    int64_t DueIn(ExeTimer* timer) {
        uint32_t due = 0;
        if (!ITimerGetDue(timer, &due))
            return -1;
        return (int32_t)(due - TimeGetMs());
    }
    std::vector<ExeTimer*> m_timers;
};

TEST_F(ExeTimerTest, TimersFireInDueOrderAcrossTheClockWrap) {
    const uint32_t start = 0xFFFFFFFFu - 150000;
    SetNow(start);
    // Created out of order; the later three fall due after the wrap.
    static int ids[] = {300, 100, 200, 160, 140};
    for (int& id : ids)
        Create(RecordFire, id * 1000, &id);

    Advance(150000);  // 0xFFFFFFFF: before the wrap
    ASSERT_TRUE(ITimerSync());
    EXPECT_EQ(TakeFired(), (std::vector<int>{100, 140}));

    Advance(100000);  // past the wrap
    ASSERT_TRUE(ITimerSync());
    EXPECT_EQ(TimeGetMs(), start + 250000);
    EXPECT_LT(TimeGetMs(), start);
    EXPECT_EQ(TakeFired(), (std::vector<int>{160, 200}));

    Advance(49999);
    ASSERT_TRUE(ITimerSync());
    EXPECT_TRUE(TakeFired().empty());
    Advance(1);
    ASSERT_TRUE(ITimerSync());
    EXPECT_EQ(TakeFired(), (std::vector<int>{300}));
}

// Counts log lines of the negative-delay warning.
std::atomic<unsigned> s_negativeLogs{0};

void CountNegativeLogs(int severity, const wchar_t* text) {
    if (!wcsncmp(text, L"ExeTimer: negative sleep from ", 30)) {
        EXPECT_EQ(severity, LOG_DIAGNOSTIC);
        ++s_negativeLogs;
    }
}

TEST_F(ExeTimerTest, TimerSetFlagRules) {
    SetNow(0x7FFFFF00);  // due times straddle the signed boundary
    struct Case {
        int32_t created;  // -1: not armed
        int32_t ms;
        uint32_t flags;
        int64_t dueIn;    // -1: not armed
    } const cases[] = {
        {50, 100, TIMER_SET_ONLY_EARLIER, 50},     // keeps the earlier time
        {500, 100, TIMER_SET_ONLY_EARLIER, 100},   // moves earlier
        {50, 50, TIMER_SET_ONLY_EARLIER, 50},      // equal
        {50, 100, 0, 100},                         // without the flag: any move
        {500, 100, 0, 100},
        {50, -1, TIMER_SET_ONLY_EARLIER, 50},      // stays armed
        {50, -1, 0, -1},                           // disarmed
        {-1, 100, TIMER_SET_ONLY_EARLIER, 100},    // an unarmed timer is armed
        {-1, -1, 0, -1},
        {50, -5, 0, 120000},                       // negative: 120000 ms
        {500000, -5, TIMER_SET_ONLY_EARLIER, 120000},
        {50, 0x7FFFFFF0, 0, 0x7FFFFFF0},           // across the signed boundary
    };
    for (const Case& c : cases) {
        ExeTimer* timer = Create(exetest::NeverCalledTimer, c.created, nullptr);
        EXPECT_EQ(DueIn(timer), c.created);
        TimerSet(timer, c.ms, c.flags);
        EXPECT_EQ(DueIn(timer), c.dueIn) << c.created << " " << c.ms << " " << c.flags;
    }
    EXPECT_TRUE(ITimerSync());
    EXPECT_TRUE(TakeFired().empty());

    // The negative-delay warning is logged once per timer.
    ASSERT_TRUE(LogSinkAdd(CountNegativeLogs));
    s_negativeLogs = 0;
    ExeTimer* timer = Create(exetest::NeverCalledTimer, 10, nullptr);
    TimerSet(timer, -2, 0);
    TimerSet(timer, -100, 0);
    ExeTimer* other = Create(exetest::NeverCalledTimer, 10, nullptr);
    TimerSet(other, -7, 0);
    LogSinkRemove(CountNegativeLogs);
    EXPECT_EQ(s_negativeLogs.load(), 2u);
}

// A timer procedure driven by a small script.
struct Script {
    int32_t setSelfMs;      // TimerSet on itself first, unless -1
    int32_t results[2];     // returned by the first and later calls
    ExeTimer* self;
    std::atomic<unsigned> calls{0};
    PropContext* context;   // the property context seen by the last call
};

int32_t RunScript(void* param) {
    Script* s = (Script*)param;
    s->context = PropContextGet();
    if (s->setSelfMs != -1)
        TimerSet(s->self, s->setSelfMs, 0);
    return s->results[s->calls++ ? 1 : 0];
}

TEST_F(ExeTimerTest, ProcedureResultsRearmTheTimer) {
    SetNow(0xFFFFFFF0);
    struct Case {
        int32_t setSelfMs;
        int32_t results[2];
        unsigned calls;   // after one pass
        int64_t dueIn;    // -1: not armed
    } const cases[] = {
        {-1, {0, -1}, 2, -1},        // 0: called again at once, before the thread sleeps
        {-1, {-1, -1}, 1, -1},       // -1: left unarmed
        {-1, {1000, -1}, 1, 1000},
        {-1, {-5, -1}, 1, 120000},   // negative: 120000 ms
        {10, {1000, -1}, 1, 10},     // re-armed earlier by the procedure: that stands
        {5000, {1000, -1}, 1, 1000}, // re-armed later: the result is earlier
    };
    int marker = 0;
    PropContext* context = (PropContext*)&marker;
    for (const Case& c : cases) {
        Script script;
        script.setSelfMs = c.setSelfMs;
        script.results[0] = c.results[0];
        script.results[1] = c.results[1];
        // Stored before the timer is armed: the procedure may run at once.
        TimerCreate(&script.self, RunScript, 0, &script, context);
        m_timers.push_back(script.self);
        ASSERT_TRUE(ITimerSync());
        EXPECT_EQ(script.calls.load(), c.calls) << c.results[0];
        EXPECT_EQ(script.context, context);
        EXPECT_EQ(DueIn(script.self), c.dueIn) << c.results[0];
        TimerSet(script.self, -1, 0);
        ASSERT_TRUE(ITimerSync());
    }
    EXPECT_EQ(PropContextGet(), nullptr);
}

TEST_F(ExeTimerTest, NegativeResultsAreLoggedOncePerTimer) {
    SetNow(0x100);
    ASSERT_TRUE(LogSinkAdd(CountNegativeLogs));
    s_negativeLogs = 0;
    Script script;
    script.setSelfMs = -1;
    script.results[0] = script.results[1] = -5;
    TimerCreate(&script.self, RunScript, 0, &script, nullptr);
    m_timers.push_back(script.self);
    ASSERT_TRUE(ITimerSync());
    EXPECT_EQ(DueIn(script.self), 120000);
    Advance(120000);
    ASSERT_TRUE(ITimerSync());
    EXPECT_EQ(script.calls.load(), 2u);
    EXPECT_EQ(DueIn(script.self), 120000);
    LogSinkRemove(CountNegativeLogs);
    EXPECT_EQ(s_negativeLogs.load(), 1u);
}

struct Blocker {
    exetest::Event entered;
    exetest::Event release;
};

int32_t BlockingTimer(void* param) {
    Blocker* blocker = (Blocker*)param;
    blocker->entered.Set();
    blocker->release.Wait();
    return TIMER_NOT_ARMED;
}

TEST_F(ExeTimerTest, ATimerDeletedWhileDueNeverFires) {
    SetNow(0xFFFF0000);
    static int ids[] = {1, 2, 3};
    ExeTimer* timers[3];
    for (int i = 0; i < 3; ++i)
        TimerCreate(&timers[i], RecordFire, 100000 * (i + 1), &ids[i], nullptr);
    // The thread is held inside another timer's callback while the three
    // fall due and one of them is deleted; when the callback returns, the
    // thread frees the deleted timer before it runs any due one.
    Blocker blocker;
    Create(BlockingTimer, 0, &blocker);
    ASSERT_TRUE(blocker.entered.Wait());
    Advance(500000);
    // Waits only for a callback with the same procedure, so this returns
    // while the other callback runs.
    TimerDelete(timers[1], TIMER_DELETE_WAIT);
    blocker.release.Set();
    ASSERT_TRUE(ITimerSync());
    EXPECT_EQ(TakeFired(), (std::vector<int>{1, 3}));
    TimerDelete(timers[0], 0);
    TimerDelete(timers[2], 0);
}

TEST_F(ExeTimerTest, DeleteChecks) {
    ExeTimer* timer = Create(exetest::NeverCalledTimer, 1000000, nullptr);
    m_timers.clear();
    IExeSetThreadMayNotWait(true);
    EXPECT_ASSERTS(TimerDelete(timer, TIMER_DELETE_WAIT), "AssertCanWait");
    IExeSetThreadMayNotWait(false);
    // Handed over already (the thread frees it at its next pass, and nothing
    // wakes it here).
    EXPECT_ASSERTS(TimerDelete(timer, 0), "!timer->deleteLink.IsLinked()");
}

std::atomic<int> s_timerLocksFree{-1};

int32_t CheckLocksTimer(void*) {
    s_timerLocksFree = exetest::OtherThreadTakesEveryLock() ? 1 : 0;
    return TIMER_NOT_ARMED;
}

TEST_F(ExeTimerTest, NoLockIsHeldWhileATimerProcedureRuns) {
    ExeApiInitialize();  // the probe queues a worker request
    s_timerLocksFree = -1;
    Create(CheckLocksTimer, 0, nullptr);
    ASSERT_TRUE(ITimerSync());
    EXPECT_EQ(s_timerLocksFree.load(), 1);
}

}  // namespace
