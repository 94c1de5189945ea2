// The event loop under the exe API's real workers: the worker that first runs
// the interactive context keeps it, and the end of the last context removes
// the tick procedure and asks for the process shutdown. Runs on the real
// clocks; it waits for the workers, never for time.
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "base/os/exe.h"
#include "base/rtl/prop.h"
#include "engine/event/event_int.h"
#include "testsupport/vh_test.h"

namespace {

std::mutex s_mutex;
std::condition_variable s_changed;
std::set<std::thread::id> s_updateThreads;
unsigned s_updates;
bool s_ended;

void OnUpdate(const EventHdr*, const void*) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_updateThreads.insert(std::this_thread::get_id());
    ++s_updates;
    s_changed.notify_all();
}

void OnQuit(const EventHdr*, const void*) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_ended = true;
    s_changed.notify_all();
}

void OnClock(const EventHdr*, const void*) {
    EventRegisterHandler(EVENT_UPDATE, OnUpdate, 0);
    EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
}

int NoMessages(int*) {
    return 0;
}
int NoInput(OsMsg*) {
    return 0;
}

TEST(EventHostTest, AWorkerOwnsTheInteractiveContextUntilItEnds) {
    PropContextSet(nullptr);
    IEventResetScheduler();
    IEventSetExeHosted(true);
    const EventOsInputSource input = {NoMessages, NoInput, nullptr, nullptr};
    IEventSetOsInputSource(&input);
    EventSetFrameRateLimit(1000);
    const uint32_t requests = IEventGetShutdownRequests();

    EventContextCreate(OnClock, 0, nullptr, nullptr);
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        ASSERT_TRUE(s_changed.wait_for(lock, std::chrono::seconds(30), [] { return s_updates >= 20; }));
    }
    EventRequestExit();
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        ASSERT_TRUE(s_changed.wait_for(lock, std::chrono::seconds(30), [] { return s_ended; }));
        EXPECT_EQ(s_updateThreads.size(), 1u);  // one game thread
        EXPECT_EQ(s_updateThreads.count(std::this_thread::get_id()), 0u);
    }
    // The context is deleted right after its quit on the worker.
    for (int i = 0; i < 1000000 && IEventGetContextCount(); ++i)
        std::this_thread::yield();
    EXPECT_EQ(IEventGetContextCount(), 0u);
    EXPECT_EQ(IEventGetShutdownRequests(), requests + 1);

    EventSetFrameRateLimit(0);
    IEventSetOsInputSource(nullptr);
    IEventResetScheduler();
}

}  // namespace
