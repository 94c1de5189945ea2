// Shared by the event system's tests: a fake clock (system milliseconds, a
// performance counter in microseconds, FILETIME) with a fake sleep that moves
// the counter instead of waiting, a scripted OS input source, and a fixture
// that installs them and leaves no context behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/exe.h"
#include "base/os/win32/osclock_int.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event_int.h"
#include "testsupport/vh_test.h"

namespace evtest {

constexpr uint64_t FILE_TIME = 0x01DA0B2C3D4E5F60ull;
// TimeGetMs = counter / 1000 + CLOCK_OFFSET.
constexpr uint32_t CLOCK_OFFSET = 1;

struct FakeClock {
    // The performance counter, in microseconds (frequency 1 MHz). Every query
    // moves it on by step, so that a busy wait ends.
    static inline std::atomic<uint64_t> counter{0};
    static inline uint64_t step = 1;
    // Microseconds a yield (a sleep of 0 ms) takes.
    static inline uint64_t yieldUs = 100;
    static inline std::vector<uint32_t> sleeps;
    // Called by each sleep before the counter moves on.
    static inline void (*onSleep)(uint32_t ms) = nullptr;

    static uint32_t GetSystemMs() { return (uint32_t)(counter.load() / 1000); }
    static uint64_t GetFileTime() { return FILE_TIME; }
    static bool QueryCounter(uint64_t* count) {
        *count = counter.fetch_add(step) + step;
        return true;
    }
    static bool QueryFrequency(uint64_t* frequency) {
        *frequency = 1000000;
        return true;
    }
    static void Sleep(uint32_t ms) {
        if (onSleep)
            onSleep(ms);
        sleeps.push_back(ms);
        counter += ms ? ms * 1000ull : yieldUs;
    }
    // Sets the clock so that TimeGetMs reads ms.
    static void SetMs(uint32_t ms) { counter = (uint64_t)(ms - CLOCK_OFFSET) * 1000; }
    static uint32_t NowMs() { return GetSystemMs() + CLOCK_OFFSET; }
};

struct FakeInput {
    static inline std::deque<OsMsg> pending;
    static inline bool quit = false;
    static inline int lockResult = 1;
    static inline int locks = 0;
    static inline int unlocks = 0;

    static int Pump(int* quitSeen) {
        if (!quit)
            return 0;
        quit = false;
        *quitSeen = 1;
        return 1;
    }
    static int Get(OsMsg* msg) {
        if (pending.empty())
            return 0;
        *msg = pending.front();
        pending.pop_front();
        return 1;
    }
    static int Lock() {
        ++locks;
        return lockResult;
    }
    static void Unlock() { ++unlocks; }

    static void Add(uint32_t kind, uint32_t value = 0, int32_t x = 0, int32_t y = 0,
                    uint32_t flag = 0, void* payload = nullptr) {
        pending.push_back(OsMsg{kind, x, y, value, flag, payload});
    }
};

class EventTest : public ::testing::Test {
protected:
    // The fake clock's sleep for the frame pacing, the product's crash guard.
    static inline const EventTestHooks FAKE_SLEEP_HOOKS = {FakeClock::Sleep, nullptr};

    void SetUp() override {
        PropContextSet(nullptr);
        IEventSetExeHosted(false);
        IEventResetScheduler();
        IEventResetInputState();
        static const ClockSources sources = {FakeClock::GetSystemMs, FakeClock::GetFileTime,
                                             FakeClock::QueryCounter, FakeClock::QueryFrequency};
        IClockSetSources(&sources);
        IClockSetOffset(CLOCK_OFFSET);
        FakeClock::counter = 1000000;
        FakeClock::step = 1;
        FakeClock::yieldUs = 100;
        FakeClock::sleeps.clear();
        FakeClock::onSleep = nullptr;
        IEventSetTestHooks(&FAKE_SLEEP_HOOKS);
        FakeInput::pending.clear();
        FakeInput::quit = false;
        FakeInput::lockResult = 1;
        FakeInput::locks = FakeInput::unlocks = 0;
        static const EventOsInputSource input = {FakeInput::Pump, FakeInput::Get, FakeInput::Lock,
                                                 FakeInput::Unlock};
        IEventSetOsInputSource(&input);
    }

    void TearDown() override {
        // Scheduled contexts end through the exit path.
        if (IEventGetContextCount()) {
            EventRequestExit();
            for (int i = 0; i < 10 && IEventGetContextCount(); ++i) {
                EventMainTick(FakeClock::NowMs(), 1);
                EventMainTick(FakeClock::NowMs(), 2);
            }
        }
        EXPECT_EQ(IEventGetContextCount(), 0u);
        PropContextSet(nullptr);
        IEventResetScheduler();
        IEventSetOsInputSource(nullptr);
        IEventSetTestHooks(nullptr);
        IClockSetSources(nullptr);
        IClockSetOffset(0);
    }
};

// A property context with its event context, current on this thread, for
// tests that dispatch by hand. Destroyed with the object.
class BareContext {
public:
    BareContext() {
        m_property = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_property);
        m_context = (EventContext*)PropGet(PROP_SLOT_EVENT);
        m_context->property = m_property;
    }
    ~BareContext() {
        PropContextSet(nullptr);
        PropContextDestroy(m_property);
    }
    BareContext(const BareContext&) = delete;
    BareContext& operator=(const BareContext&) = delete;

    EventContext* operator->() const { return m_context; }
    EventContext* Get() const { return m_context; }

    // Dispatches event 4 so that the context's clock reads ms.
    void SetClock(uint32_t ms) {
        const EventClockSet head = {FILE_TIME, ms, 0};
        EventDispatch(m_context, EVENT_CLOCK_SET, sizeof(head), &head, false, true);
    }

private:
    PropContext* m_property;
    EventContext* m_context;
};

}  // namespace evtest
