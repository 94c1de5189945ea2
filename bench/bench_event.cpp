// The event system: message posts from another thread while the game thread
// drains, and the cost of one tick with no handlers.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/bench.h"
#include "bench/bench_cycles.h"
#include "engine/event/event_int.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t s_received;
bool s_inOrder;

// Counts messages and checks that their codes arrive in posting order.
void CountMessage(const EventHdr*, const void* data) {
    const EventMessageHead* head = (const EventMessageHead*)data;
    s_inOrder &= head->code == s_received;
    ++s_received;
}

// The reference for posts from another thread: a mutex-guarded vector of
// the same 16-byte messages, drained by swapping it out.
struct PlainQueue {
    struct Message {
        uint32_t tag, code;
        uint8_t data[16];
    };
    std::mutex lock;
    std::vector<Message> posted;
    void Post(uint32_t tag, uint32_t code, const uint8_t* data) {
        Message m{tag, code, {}};
        std::memcpy(m.data, data, sizeof(m.data));
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back(m);
    }
    void Drain(std::vector<Message>* taken) {
        taken->clear();
        std::lock_guard<std::mutex> hold(lock);
        taken->swap(posted);
    }
};

EventContext* s_tickContext;

void TakeContext(const EventHdr*, const void*) {
    s_tickContext = EventContextGet();
}

}  // namespace

BENCH(event_post) {
    PropContext* property = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(property);
    EventContext* context = (EventContext*)PropGet(PROP_SLOT_EVENT);
    EventRegisterHandler(EVENT_MESSAGE, CountMessage, 0);

    // One thread posts 16-byte messages while this one drains. The posting
    // thread's time-stamp counter cycles per post, and the drains that took
    // messages, say where the time goes.
    constexpr uint32_t CROSS_POSTS = 500000;
    uint32_t drains = 0, fruitfulDrains = 0, plainReceived = 0;
    uint64_t postCycles = 0, plainPostCycles = 0;
    bool plainInOrder = true;
    auto ours = [&] {
        s_received = 0;
        s_inOrder = true;
        std::thread poster([context, &postCycles] {
            uint8_t data[16] = {};
            const uint64_t start = BenchCycles();
            for (uint32_t i = 0; i < CROSS_POSTS; ++i)
                EventPostMessage(context, 1, i, data, sizeof(data));
            postCycles = BenchCycles() - start;
        });
        drains = fruitfulDrains = 0;
        while (s_received < CROSS_POSTS) {
            const uint32_t before = s_received;
            EventContextDrainQueue(context, false);
            ++drains;
            fruitfulDrains += s_received != before;
        }
        poster.join();
    };
    PlainQueue plain;
    std::vector<PlainQueue::Message> taken;
    auto theirs = [&] {
        plainReceived = 0;
        plainInOrder = true;
        std::thread poster([&plain, &plainPostCycles] {
            uint8_t data[16] = {};
            const uint64_t start = BenchCycles();
            for (uint32_t i = 0; i < CROSS_POSTS; ++i)
                plain.Post(1, i, data);
            plainPostCycles = BenchCycles() - start;
        });
        while (plainReceived < CROSS_POSTS) {
            plain.Drain(&taken);
            for (const PlainQueue::Message& m : taken)
                plainInOrder &= m.code == plainReceived++;
        }
        poster.join();
    };
    BenchCompare("posts from another thread while draining", "std::mutex + vector, swapped out",
                 BenchRate("M/s", CROSS_POSTS / 1e6), ours, theirs,
                 [&] {
                     return s_received == CROSS_POSTS && s_inOrder &&
                            plainReceived == CROSS_POSTS && plainInOrder;
                 },
                 0);
    BenchReport("  drains taken in the last run", drains, "drains");
    BenchReport("  of which took messages", fruitfulDrains, "drains");
    BenchReport("  posting thread's cycles a post, last run: ours", (double)postCycles / CROSS_POSTS,
                "cycles");
    BenchReport("  the same for the reference", (double)plainPostCycles / CROSS_POSTS, "cycles");

    // The same messages posted and drained on one thread, 1000 per tick.
    bool oneThreadOk = true;
    BenchMeasure("post and drain on one thread", BenchRate("M/s", 1000 / 1e6),
                 [&] {
                     s_received = 0;
                     s_inOrder = true;
                     uint8_t data[16] = {};
                     for (uint32_t i = 0; i < 1000; ++i)
                         EventPostMessage(context, 1, i, data, sizeof(data));
                     EventContextDrainQueue(context, false);
                     oneThreadOk &= s_received == 1000 && s_inOrder;
                 },
                 [&] { return oneThreadOk; });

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
    // Every pass ran the context: its clock moved by one millisecond each.
    const bool everyPass = s_tickContext->eventTime - firstTime == now - firstNow;
    BenchReport("scheduler pass with one tick, no handlers", perTick / 1000 * 1e9, "ns", everyPass);
    BenchReportChecked("ticks run per pass", (double)(s_tickContext->eventTime - firstTime) / (now - firstNow),
                       "ticks", everyPass);

    // The same without the window-message pump, which is most of it.
    static const EventOsInputSource noInput = {
        [](int*) { return 0; }, [](OsMsg*) { return 0; }, nullptr, nullptr};
    IEventSetOsInputSource(&noInput);
    const uint32_t secondTime = s_tickContext->eventTime;
    const uint32_t secondNow = now;
    const double perTickNoPump = BenchTime([&now] {
        for (int i = 0; i < 1000; ++i)
            EventMainTick(++now, 1);
    });
    IEventSetOsInputSource(nullptr);
    BenchReport("the same without the message pump", perTickNoPump / 1000 * 1e9, "ns",
                s_tickContext->eventTime - secondTime == now - secondNow);

    EventRequestExit();  // makes the context due at the real clock's time
    now = TimeGetRealMs();
    while (IEventGetContextCount())
        EventMainTick(++now, 1);
    IEventResetScheduler();
    IEventSetExeHosted(true);
}
