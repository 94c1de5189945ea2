/*
 * Tests the thread layer by running real threads and reading the outcome through its internal
 * accessors. A recording body copies what it sees of its own record into a struct supplied by the
 * test, which checks it after the thread has ended. The watchdog tests swap in fake keys, a 1 ms
 * period and a counting dump procedure, and wait on events to follow the watchdog's progress. A
 * global environment then shuts the layer down after the tests, checks that no threads are left,
 * and shuts it down again.
 */
#include <windows.h>

#include <atomic>
#include <cwchar>

#include "base/os/exe.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/exe/exe_test.h"
#include "testsupport/vh_test.h"

using exetest::Event;

namespace {

bool IsListed(ThreadRecord* wanted) {
    struct Find {
        ThreadRecord* wanted;
        bool found;
    } find = {wanted, false};
    // IThreadForEach takes a plain function pointer, so the lambda captures nothing and reaches
    // its state through context.
    IThreadForEach(
        [](ThreadRecord* record, void* context) {
            Find* f = (Find*)context;
            if (record == f->wanted)
                f->found = true;
        },
        &find);
    return find.found;
}

unsigned CountListed() {
    unsigned count = 0;
    IThreadForEach([](ThreadRecord*, void* context) { ++*(unsigned*)context; }, &count);
    return count;
}

struct BodyState {
    wchar_t name[THREAD_NAME_CHARS + 8];
    void* param;
    bool listed;
    uint32_t runningInside;
    Event* release;
};

// Copies the name because the record is freed once the body returns. With a null release, as in
// the test below, it does not wait.
uint32_t RecordingBody(ThreadRecord* record) {
    BodyState* state = (BodyState*)record->param;
    wcscpy(state->name, record->name);
    state->param = record->param;
    state->listed = IsListed(record);
    state->runningInside = IoPerfGetCounter(IOPERF_THREADS_RUNNING);
    if (state->release)
        state->release->Wait();
    return 42;
}

TEST(ExeThread, CreateNamesListsAndCountsTheThread) {
    const uint32_t running = IoPerfGetCounter(IOPERF_THREADS_RUNNING);
    const uint32_t started = IoPerfGetCounter(IOPERF_THREADS_STARTED);
    const unsigned listed = CountListed();

    BodyState state = {};
    OsThread thread = ThreadCreate(RecordingBody, &state, L"ABCDEFGHIJKLMNOPQRST");
    ASSERT_NE(thread, nullptr);
    // The bounded wait comes first, so a stuck thread fails the test here instead of hanging in
    // ThreadWaitAndClose. The exit code must be read before that call closes the handle.
    ASSERT_EQ(WaitForSingleObject((HANDLE)thread, exetest::HANDOFF_MS), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread((HANDLE)thread, &exitCode);
    ThreadWaitAndClose(thread);

    EXPECT_STREQ(state.name, L"ABCDEFGHIJKLMNO");  // the first 15 characters
    EXPECT_EQ(state.param, &state);
    EXPECT_TRUE(state.listed);
    EXPECT_EQ(state.runningInside, running + 1);
    EXPECT_EQ(exitCode, 42u);
    // Once the body has returned the thread leaves no trace but the count of
    // threads started.
    EXPECT_EQ(IoPerfGetCounter(IOPERF_THREADS_RUNNING), running);
    EXPECT_EQ(IoPerfGetCounter(IOPERF_THREADS_STARTED), started + 1);
    EXPECT_EQ(CountListed(), listed);
}

// --- Watchdog ----------------------------------------------------------------

std::atomic<unsigned> s_heldMask{0};   // bit i: keys[i] held
std::atomic<unsigned> s_keyQueries{0};
std::atomic<unsigned> s_queryTarget{0};
Event* s_queriesReached;
std::atomic<unsigned> s_dumps{0};
Event* s_dumped;

// Bit i of s_heldMask stands for entry i: mask 0x1B has bit 2 clear, so VK_MENU reads as up.
const int CHORD_KEYS[] = {'D', 'L', VK_MENU, VK_SHIFT, VK_CONTROL};

bool FakeKeyDown(int virtualKey) {
    bool held = false;
    for (unsigned i = 0; i < 5; ++i) {
        if (CHORD_KEYS[i] == virtualKey)
            held = (s_heldMask.load() >> i) & 1;
    }
    // Signals only on the query that hits the target exactly, so a target must lie ahead of the
    // current count.
    if (++s_keyQueries == s_queryTarget.load())
        s_queriesReached->Set();
    return held;
}

void CountDump() {
    // Counted before the event is set, so a test woken by s_dumped sees at least one dump.
    ++s_dumps;
    s_dumped->Set();
}

class WatchdogTest : public testing::Test {
protected:
    void SetUp() override {
        s_queriesReached = &m_queriesReached;
        s_dumped = &m_dumped;
        s_dumps = 0;
        s_keyQueries = 0;
        s_queryTarget = 0;
        // Static because IThreadSetTestHooks keeps the pointer.
        static const ThreadTestHooks hooks = {FakeKeyDown, 1};
        IThreadSetTestHooks(&hooks);
        IThreadSetDumpProc(CountDump);
    }
    void TearDown() override {
        // Joins the watchdog first: until it has ended it may still call the hooks and set the
        // fixture's events.
        IThreadStopWatchdog(INFINITE);
        // Stopping leaves the flags as they were, so the chord bit is cleared here for the next
        // test.
        ThreadEnableWatchdog(0, THREAD_WATCHDOG_KEY_CHORD);
        IThreadSetTestHooks(nullptr);
        IThreadSetDumpProc(nullptr);
    }
    Event m_queriesReached;
    Event m_dumped;
};

TEST_F(WatchdogTest, StartsOnceAndStops) {
    ThreadEnableWatchdog(0, THREAD_WATCHDOG_KEY_CHORD);
    EXPECT_EQ(IThreadGetWatchdogFlags() & THREAD_WATCHDOG_KEY_CHORD, 0u);
    EXPECT_EQ(IThreadGetWatchdogThread(), nullptr);  // set 0 starts nothing

    const unsigned listed = CountListed();
    ThreadEnableWatchdog(THREAD_WATCHDOG_KEY_CHORD, 0);
    EXPECT_EQ(IThreadGetWatchdogFlags() & THREAD_WATCHDOG_KEY_CHORD, THREAD_WATCHDOG_KEY_CHORD);
    OsThread watchdog = IThreadGetWatchdogThread();
    ASSERT_NE(watchdog, nullptr);
    ThreadEnableWatchdog(THREAD_WATCHDOG_KEY_CHORD, 0);
    EXPECT_EQ(IThreadGetWatchdogThread(), watchdog);  // no second watchdog
    EXPECT_EQ(GetThreadPriority((HANDLE)watchdog), THREAD_PRIORITY_HIGHEST);

    // The watchdog is not one of the listed threads.
    EXPECT_EQ(CountListed(), listed);
    // IThreadStopWatchdog closes the original handle, so a duplicate is needed to ask afterwards
    // whether the thread ended. The zero timeout below shows that it already had.
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), (HANDLE)watchdog, GetCurrentProcess(), &copy,
                                SYNCHRONIZE, FALSE, 0));
    IThreadStopWatchdog(INFINITE);
    EXPECT_EQ(IThreadGetWatchdogThread(), nullptr);
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);  // it has ended
    CloseHandle(copy);

    // Stopped, it can be started again.
    ThreadEnableWatchdog(THREAD_WATCHDOG_KEY_CHORD, 0);
    EXPECT_NE(IThreadGetWatchdogThread(), nullptr);
}

TEST_F(WatchdogTest, DumpsOnlyWhileTheWholeChordIsHeld) {
    // All five keys, then each one released in turn.
    const unsigned masks[] = {0x1F, 0x1E, 0x1D, 0x1B, 0x17, 0x0F};
    for (unsigned mask : masks) {
        // The watchdog is stopped at the start of each pass, so the mask, counters and events
        // change with no check under way.
        s_heldMask = mask;
        s_dumps = 0;
        ResetEvent(m_dumped.handle);
        // Two full checks (five keys each) after this point.
        ResetEvent(m_queriesReached.handle);
        // From 35 queries the target is 45. The tenth query ends the sampling of the second check,
        // so the first has by then finished, along with any dump it made.
        s_queryTarget = s_keyQueries.load() + 10;
        ThreadEnableWatchdog(THREAD_WATCHDOG_KEY_CHORD, 0);
        ASSERT_TRUE(m_queriesReached.Wait()) << mask;
        if (mask == 0x1F) {
            EXPECT_TRUE(m_dumped.Wait());
            EXPECT_GE(s_dumps.load(), 1u);
        } else {
            EXPECT_EQ(s_dumps.load(), 0u) << mask;
        }
        IThreadStopWatchdog(INFINITE);
    }
}

// --- The end of the process --------------------------------------------------

// After every test: the exit-time shutdown joins every thread the layer
// started, and a second run (the one registered for process exit) finds
// nothing left to do.
class ExeShutdownCheck : public testing::Environment {
public:
    void TearDown() override {
        ExeApiInitialize();
        ThreadEnableWatchdog(THREAD_WATCHDOG_KEY_CHORD, 0);
        ExeTimer* timer = nullptr;
        TimerCreate(&timer, exetest::NeverCalledTimer, TIMER_NOT_ARMED, nullptr, nullptr);
        TimerDelete(timer, 0);
        // If no timer thread existed here, the null check after shutdown would prove nothing.
        EXPECT_NE(ITimerGetThread(), nullptr);

        ExeApiShutdown();
        EXPECT_EQ(IoPerfGetCounter(IOPERF_THREADS_RUNNING), 0u);
        EXPECT_EQ(CountListed(), 0u);
        EXPECT_EQ(ITimerGetThread(), nullptr);
        EXPECT_EQ(IThreadGetWatchdogThread(), nullptr);
        ExeApiShutdown();
    }
};

// Registered during static initialization, before the tests run. googletest takes ownership and
// deletes the object.
testing::Environment* const s_shutdownCheck = testing::AddGlobalTestEnvironment(new ExeShutdownCheck);

}  // namespace
