// The event system: message posts from another thread while the game thread
// drains, and the cost of one tick with no handlers.
#include <atomic>
#include <chrono>
#include <thread>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/bench.h"
#include "engine/event/event_int.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t s_received;

void CountMessage(const EventHdr*, const void*) {
    ++s_received;
}

EventContext* s_tickContext;

void TakeContext(const EventHdr*, const void*) {
    s_tickContext = EventContextGet();
}

}  // namespace

BENCH(event_post) {
    constexpr uint32_t POSTS = 2000000;
    PropContext* property = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(property);
    EventContext* context = (EventContext*)PropGet(PROP_SLOT_EVENT);
    EventRegisterHandler(EVENT_MESSAGE, CountMessage, 0);

    // One thread posts 16-byte messages while this one drains.
    s_received = 0;
    const Clock::time_point start = Clock::now();
    std::thread poster([context] {
        uint8_t data[16] = {};
        for (uint32_t i = 0; i < POSTS; ++i)
            EventPostMessage(context, 1, i, data, sizeof(data));
    });
    uint32_t drains = 0;
    while (s_received < POSTS) {
        EventContextDrainQueue(context, false);
        ++drains;
    }
    poster.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    BenchReport("posts from another thread while draining", POSTS / seconds / 1e6, "M/s");
    BenchReport("drains taken", drains, "drains");

    // The same messages posted and drained on one thread, 1000 per tick.
    const double perBatch = BenchTime([context] {
        uint8_t data[16] = {};
        for (uint32_t i = 0; i < 1000; ++i)
            EventPostMessage(context, 1, i, data, sizeof(data));
        EventContextDrainQueue(context, false);
    });
    BenchReport("post and drain on one thread", 1000 / perBatch / 1e6, "M/s");

    PropContextSet(nullptr);
    PropContextDestroy(property);
}

BENCH(event_tick) {
    // Driven here rather than by the exe API's workers; no frame-rate limit.
    IEventSetExeHosted(false);
    EventContextCreate(TakeContext, 0, nullptr, nullptr);
    // The passes run on a simulated millisecond clock, one millisecond apart.
    uint32_t now = TimeGetRealMs();
    EventMainTick(now, 1);  // the first pass sets the clock
    const uint32_t firstTime = s_tickContext->eventTime;
    const uint32_t firstNow = now;
    const double perTick = BenchTime([&now] {
        for (int i = 0; i < 1000; ++i)
            EventMainTick(++now, 1);
    });
    BenchReport("scheduler pass with one tick, no handlers", perTick / 1000 * 1e9, "ns");
    // Every pass ran the context: its clock moved by one millisecond each.
    BenchReport("ticks run per pass", (double)(s_tickContext->eventTime - firstTime) / (now - firstNow),
                "ticks");

    // The same without the window-message pump, which is most of it.
    static const EventOsInputSource noInput = {
        [](int*) { return 0; }, [](OsMsg*) { return 0; }, nullptr, nullptr};
    IEventSetOsInputSource(&noInput);
    const double perTickNoPump = BenchTime([&now] {
        for (int i = 0; i < 1000; ++i)
            EventMainTick(++now, 1);
    });
    IEventSetOsInputSource(nullptr);
    BenchReport("the same without the message pump", perTickNoPump / 1000 * 1e9, "ns");

    EventRequestExit();  // makes the context due at the real clock's time
    now = TimeGetRealMs();
    while (IEventGetContextCount())
        EventMainTick(++now, 1);
    IEventResetScheduler();
    IEventSetExeHosted(true);
}
