// The event loop under the exe API's real workers: the worker that first runs
// the interactive context keeps it, and the end of the last context removes
// the tick procedure and asks for the process shutdown, which ends ExeRun.
// Runs on the real clocks; it waits for the workers, never for time.
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "base/os/exe.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

std::mutex s_mutex;
std::condition_variable s_changed;
std::set<std::thread::id> s_updateThreads;
unsigned s_updates;
bool s_ended;
unsigned s_exitAfter;  // the update that asks for the exit; 0 for none

void OnUpdate(const EventHdr*, const void*) {
    bool exit;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_updateThreads.insert(std::this_thread::get_id());
        exit = ++s_updates == s_exitAfter;
        s_changed.notify_all();
    }
    if (exit)
        EventRequestExit();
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

void ResetSession() {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_updateThreads.clear();
    s_updates = 0;
    s_ended = false;
    s_exitAfter = 0;
}

TEST(EventHostTest, AWorkerOwnsTheInteractiveContextUntilItEnds) {
    ResetSession();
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
    // The request reached the run loop: ExeRun returns at once (and takes it).
    ExeRun();

    EventSetFrameRateLimit(0);
    IEventSetOsInputSource(nullptr);
    IEventResetScheduler();
}

// A start-up that cannot replay its record file falls back to a live context:
// the refused replay never ran, so the run loop that the main function enters
// next runs until the live context ends.
TEST(EventHostTest, ARefusedReplayLeavesTheRunLoopToTheLiveContext) {
    ResetSession();
    PropContextSet(nullptr);
    IEventResetScheduler();
    IEventSetExeHosted(true);
    const EventOsInputSource input = {NoMessages, NoInput, nullptr, nullptr};
    IEventSetOsInputSource(&input);
    EventSetFrameRateLimit(1000);
    const uint32_t requests = IEventGetShutdownRequests();
    vhtest::TempDir dir(L"vh_evthost_test");

    {
        vhtest::LogCapture log;
        EXPECT_FALSE(EventContextCreatePlayback(OnClock, (dir.Path() + L"\\missing.rec").c_str()));
        EXPECT_EQ(log.Count(LOG_SEVERE, L"Failed to open playback file"), 1u);
    }
    EXPECT_EQ(IEventGetContextCount(), 0u);
    EXPECT_EQ(IEventGetShutdownRequests(), requests);

    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_exitAfter = 50;
    }
    EventContextCreate(OnClock, 0, nullptr, nullptr);
    ExeRun();
    {
        // ExeRun returned only once the live context had run and ended.
        std::lock_guard<std::mutex> lock(s_mutex);
        EXPECT_TRUE(s_ended);
        EXPECT_GE(s_updates, 50u);
    }
    for (int i = 0; i < 1000000 && IEventGetContextCount(); ++i)
        std::this_thread::yield();
    EXPECT_EQ(IEventGetContextCount(), 0u);
    EXPECT_EQ(IEventGetShutdownRequests(), requests + 1);

    EventSetFrameRateLimit(0);
    IEventSetOsInputSource(nullptr);
    IEventResetScheduler();
}

}  // namespace
