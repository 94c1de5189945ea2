#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/exe.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/exe/exe_test.h"
#include "testsupport/vh_test.h"

using exetest::Event;
using exetest::HANDOFF_MS;

namespace {

unsigned CountListedThreads(const wchar_t* name) {
    struct Count {
        const wchar_t* name;
        unsigned count;
    } count = {name, 0};
    IThreadForEach(
        [](ThreadRecord* record, void* context) {
            Count* c = (Count*)context;
            if (!wcscmp(record->name, c->name))
                ++c->count;
        },
        &count);
    return count.count;
}

// Each test starts with running workers and ends by destroying them, so that
// no worker state leaks from one test into the next.
class ExeWorkerTest : public testing::Test {
protected:
    void SetUp() override {
        ExeApiInitialize();
        EXPECT_EQ(CountListedThreads(L"W9xWorker"), 2u);
    }
    void TearDown() override {
        for (TickProc proc : m_procs)
            TimerRemoveTickProc(proc);
        ExeSetTestHooks(nullptr);
        IExeGetApi()->destroy(INFINITE);
        // Both workers have been joined.
        EXPECT_EQ(CountListedThreads(L"W9xWorker"), 0u);
    }
    // Registers a tick procedure for the test's length and wakes a worker:
    // a worker whose last pass asked for no limit sleeps until a request is
    // queued (or ExeRun's start signal).
    void AddTick(TickProc proc) {
        TimerAddTickProc(proc);
        m_procs.push_back(proc);
        static exetest::NullTarget wake;
        IExeQueueRequest(&wake, nullptr);
    }
    std::vector<TickProc> m_procs;
};

// A target whose requests record the thread that ran them and can be held
// inside the run step until released.
struct RecordingOp {
    DWORD thread = 0;
    bool ran = false;
    bool lockFreeDuringNotify = false;
    Event* hold = nullptr;     // when set, the run step waits for it
    Event* entered = nullptr;  // set when the run step has begun
};

class RecordingTarget : public ExeRequestTarget {
public:
    // A request holds a reference until its worker has finished with the
    // target (its Release and the reference's drop come after the run step),
    // so a test must wait for its requests' keys, or destroy the workers,
    // before its target goes out of scope.
    ~RecordingTarget() { EXPECT_LE(RefCount(), 1u) << "a request still refers to this target"; }
    void Destroy() override { destroyed = true; }
    void Run(void* operation, ExeWorkerLock* workerLock, uint32_t) override {
        RecordingOp* op = (RecordingOp*)operation;
        workerLock->Leave();
        op->thread = GetCurrentThreadId();
        if (checkLocks)
            op->lockFreeDuringNotify = exetest::OtherThreadTakesEveryLock();
        if (op->entered)
            op->entered->Set();
        if (op->hold)
            op->hold->Wait();
        op->ran = true;
        if (++served == expected)
            allServed.Set();
    }
    void Release(void*) override { ++released; }

    bool destroyed = false;
    bool checkLocks = false;
    std::atomic<unsigned> served{0};
    std::atomic<unsigned> released{0};
    unsigned expected = 0;
    Event allServed;
};

// --- The holder keeps the tick while its passes return 0 ---------------------

std::atomic<DWORD> s_holderThread{0};
std::atomic<unsigned> s_zeroPasses{0};
std::atomic<unsigned> s_foreignPasses{0};
std::atomic<unsigned> s_servedWithWait{0};
std::atomic<unsigned> s_passTarget{0};
Event* s_holderKnown;
Event* s_passTargetReached;

uint32_t ZeroTick(uint32_t, uint32_t) {
    DWORD expected = 0;
    const DWORD self = GetCurrentThreadId();
    if (s_holderThread.compare_exchange_strong(expected, self))
        s_holderKnown->Set();
    else if (expected != self)
        ++s_foreignPasses;
    if (++s_zeroPasses == s_passTarget.load())
        s_passTargetReached->Set();
    return 0;
}

void CountServedWithWait(uint32_t, bool, bool served, uint32_t waitMs) {
    if (served && waitMs != 0)
        ++s_servedWithWait;
}

TEST_F(ExeWorkerTest, HolderKeepsTheTickAndTheOtherWorkerOnlyServesRequests) {
    Event holderKnown;
    Event passTargetReached;
    s_holderKnown = &holderKnown;
    s_passTargetReached = &passTargetReached;
    s_holderThread = 0;
    s_foreignPasses = 0;
    s_servedWithWait = 0;
    static const ExeTestHooks hooks = {nullptr, CountServedWithWait, nullptr, nullptr};
    ExeSetTestHooks(&hooks);
    AddTick(ZeroTick);
    ASSERT_TRUE(holderKnown.Wait());

    RecordingTarget target;
    constexpr unsigned N = 20;
    RecordingOp ops[N];
    uint32_t keys[N];
    target.expected = N;
    for (unsigned i = 0; i < N; ++i)
        keys[i] = IExeQueueRequest(&target, &ops[i]);
    ASSERT_TRUE(target.allServed.Wait());
    for (uint32_t key : keys)
        EXPECT_EQ(IExeWaitRequest(key, INFINITE), 1);
    // The holder goes on passing on its own thread.
    s_passTarget = s_zeroPasses.load() + 50;
    ASSERT_TRUE(passTargetReached.Wait());

    for (const RecordingOp& op : ops) {
        EXPECT_TRUE(op.ran);
        EXPECT_NE(op.thread, s_holderThread.load());
    }
    EXPECT_EQ(s_foreignPasses.load(), 0u);
    // A worker that has just served a request turns again at once.
    EXPECT_EQ(s_servedWithWait.load(), 0u);
    // Every request's reference has been dropped; the creator's remains.
    EXPECT_EQ(target.RefCount(), 1u);
    EXPECT_FALSE(target.destroyed);
}

// --- The holder sleeps at most the smallest result ---------------------------

thread_local bool t_sawFive;
thread_local bool t_sawNoLimit;
std::mutex s_waitsLock;
std::vector<uint32_t> s_waitsAfterPass;
Event* s_enoughWaits;

uint32_t FiveTick(uint32_t, uint32_t) {
    t_sawFive = true;
    return 5;
}

uint32_t NoLimitTick(uint32_t, uint32_t) {
    t_sawNoLimit = true;
    return TICK_NO_LIMIT;
}

void RecordWaitAfterPass(uint32_t, bool ranPass, bool served, uint32_t waitMs) {
    const bool both = t_sawFive && t_sawNoLimit;
    t_sawFive = t_sawNoLimit = false;
    // A turn that also served a request turns again at once.
    if (!ranPass || !both || served)
        return;
    std::lock_guard<std::mutex> lock(s_waitsLock);
    s_waitsAfterPass.push_back(waitMs);
    if (s_waitsAfterPass.size() == 4)
        s_enoughWaits->Set();
}

TEST_F(ExeWorkerTest, HolderSleepsAtMostTheSmallestResultOfAPass) {
    Event enough;
    s_enoughWaits = &enough;
    s_waitsAfterPass.clear();
    static const ExeTestHooks hooks = {nullptr, RecordWaitAfterPass, nullptr, nullptr};
    ExeSetTestHooks(&hooks);
    AddTick(FiveTick);
    AddTick(NoLimitTick);
    ASSERT_TRUE(enough.Wait());
    ExeSetTestHooks(nullptr);

    std::lock_guard<std::mutex> lock(s_waitsLock);
    for (uint32_t wait : s_waitsAfterPass)
        EXPECT_EQ(wait, 5u);
}

// --- A queued request wakes a sleeping worker --------------------------------

std::atomic<unsigned> s_sleepingWorkers{0};
std::atomic<bool> s_servedAfterPass{false};
Event* s_bothAsleep;
Event* s_servedTurn;

void WatchSleep(uint32_t worker, bool ranPass, bool served, uint32_t waitMs) {
    if (served) {
        s_servedAfterPass = ranPass;
        s_servedTurn->Set();
    }
    if (waitMs == TICK_NO_LIMIT && !served) {
        if ((s_sleepingWorkers.fetch_or(1u << worker) | (1u << worker)) == 6u)
            s_bothAsleep->Set();
    }
}

TEST_F(ExeWorkerTest, QueuedRequestWakesASleepingHolder) {
    Event bothAsleep;
    Event servedTurn;
    s_bothAsleep = &bothAsleep;
    s_servedTurn = &servedTurn;
    s_sleepingWorkers = 0;
    s_servedAfterPass = false;
    // Fresh workers, watched from their first turn: each goes to sleep
    // without limit, and nothing else wakes them here (ExeRun is not running).
    IExeGetApi()->destroy(INFINITE);
    static const ExeTestHooks hooks = {nullptr, WatchSleep, nullptr, nullptr};
    ExeSetTestHooks(&hooks);
    TimerAddTickProc(NoLimitTick);
    m_procs.push_back(NoLimitTick);
    ASSERT_TRUE(bothAsleep.Wait());

    RecordingTarget target;
    RecordingOp op;
    target.expected = 1;
    IExeQueueRequest(&target, &op);
    ASSERT_TRUE(servedTurn.Wait());
    EXPECT_TRUE(op.ran);
    // The woken worker found the tick free, ran a pass and then served.
    EXPECT_TRUE(s_servedAfterPass.load());
}

// --- Requests: keys, waits, drain --------------------------------------------

TEST_F(ExeWorkerTest, RequestKeysWaitsAndDrainOnDestroy) {
    RecordingTarget target;
    Event hold;
    Event entered1;
    Event entered2;
    RecordingOp ops[3];
    ops[0].hold = ops[1].hold = &hold;
    ops[0].entered = &entered1;
    ops[1].entered = &entered2;
    target.expected = 3;

    IExeSetKeyCounter(0xFFFFFFFE);
    const uint32_t key1 = IExeQueueRequest(&target, &ops[0]);
    const uint32_t key2 = IExeQueueRequest(&target, &ops[1]);
    EXPECT_EQ(key1, 0xFFFFFFFFu);
    EXPECT_EQ(key2, 1u);  // the key after all ones
    // Both workers are now held inside a run step, so the third stays pending.
    ASSERT_TRUE(entered1.Wait());
    ASSERT_TRUE(entered2.Wait());
    const uint32_t key3 = IExeQueueRequest(&target, &ops[2]);
    EXPECT_EQ(key3, 2u);
    EXPECT_EQ(target.RefCount(), 4u);

    EXPECT_EQ(IExeWaitRequest(key3, 0), 0);  // pending
    EXPECT_EQ(IExeWaitRequest(key1, 0), 0);  // running
    EXPECT_EQ(IExeWaitRequest(key3, 1), 0);  // timed out, waiter removed
    EXPECT_EQ(IExeWaitRequest(12345, 0), 1); // never queued

    int waited = -1;
    std::thread waiter([&] { waited = IExeWaitRequest(key3, INFINITE); });
    hold.Set();
    waiter.join();
    EXPECT_EQ(waited, 1);
    EXPECT_TRUE(ops[2].ran);
    ASSERT_TRUE(target.allServed.Wait());
    EXPECT_EQ(IExeWaitRequest(key1, INFINITE), 1);

    // Destroy serves what is queued before it stops the workers.
    RecordingTarget late;
    RecordingOp lateOps[5];
    late.expected = 5;
    for (RecordingOp& op : lateOps)
        IExeQueueRequest(&late, &op);
    IExeGetApi()->destroy(INFINITE);
    for (const RecordingOp& op : lateOps)
        EXPECT_TRUE(op.ran);
    EXPECT_EQ(late.RefCount(), 1u);
    EXPECT_EQ(late.released.load(), 5u);

    // Between destroy and the next initialise nothing may be queued.
    EXPECT_ASSERTS(IExeQueueRequest(&late, &lateOps[0]), "!s_destroying");
}

TEST_F(ExeWorkerTest, TheLastReferenceDestroysTheTarget) {
    RecordingTarget target;
    RecordingOp op;
    target.expected = 1;
    Event hold;
    op.hold = &hold;
    const uint32_t key = IExeQueueRequest(&target, &op);
    IExeReleaseTarget(&target);  // the creator's reference; the request keeps it alive
    EXPECT_FALSE(target.destroyed);
    hold.Set();
    EXPECT_EQ(IExeWaitRequest(key, INFINITE), 1);
    ASSERT_TRUE(target.allServed.Wait());
    IExeGetApi()->destroy(INFINITE);  // the request has surely dropped its reference
    EXPECT_TRUE(target.destroyed);
}

// --- No lock of the layer is held while outside code runs --------------------

std::atomic<int> s_tickLocksFree{-1};
Event* s_tickChecked;

uint32_t CheckLocksTick(uint32_t, uint32_t) {
    if (s_tickLocksFree.load() == -1) {
        s_tickLocksFree = exetest::OtherThreadTakesEveryLock() ? 1 : 0;
        s_tickChecked->Set();
    }
    return TICK_NO_LIMIT;
}

void LingerAfterRun(uint32_t point) {
    if (point == EXE_POINT_RAN)
        Sleep(50);
}

TEST_F(ExeWorkerTest, NoLockIsHeldWhileATickProcedureOrANotificationRuns) {
    Event checked;
    s_tickChecked = &checked;
    s_tickLocksFree = -1;
    AddTick(CheckLocksTick);
    ASSERT_TRUE(checked.Wait());
    EXPECT_EQ(s_tickLocksFree.load(), 1);

    // A worker that is slow to finish a request after its run step (as on a
    // loaded machine) must not find the target gone.
    static const ExeTestHooks hooks = {LingerAfterRun, nullptr, nullptr, nullptr};
    ExeSetTestHooks(&hooks);
    RecordingTarget target;
    RecordingOp op;
    target.expected = 1;
    target.checkLocks = true;
    const uint32_t key = IExeQueueRequest(&target, &op);
    ASSERT_TRUE(target.allServed.Wait());
    EXPECT_TRUE(op.lockFreeDuringNotify);
    // The run step has returned, but the worker still uses the target.
    EXPECT_EQ(IExeWaitRequest(key, INFINITE), 1);
    EXPECT_EQ(target.RefCount(), 1u);
}

// --- One pass of the tick procedures -----------------------------------------

DWORD s_testThread;
std::vector<char> s_calls;
bool s_mayWaitInside;
PropContext* s_contextInside;

template <char NAME, uint32_t RESULT>
uint32_t NamedTick(uint32_t now, uint32_t worker) {
    if (GetCurrentThreadId() != s_testThread)
        return TICK_NO_LIMIT;  // the workers' own passes
    EXPECT_EQ(now, 1234u);
    EXPECT_EQ(worker, 7u);
    s_calls.push_back(NAME);
    s_mayWaitInside = IExeThreadMayWait();
    s_contextInside = PropContextGet();
    return RESULT;
}

uint32_t RemovesOthersTick(uint32_t, uint32_t) {
    if (GetCurrentThreadId() != s_testThread)
        return TICK_NO_LIMIT;
    s_calls.push_back('r');
    TimerRemoveTickProc(NamedTick<'b', 7>);
    TimerAddTickProc(NamedTick<'d', 3>);
    return 40;
}

TEST_F(ExeWorkerTest, APassRunsTheProceduresInOrderAndKeepsTheSmallestResult) {
    s_testThread = GetCurrentThreadId();
    EXPECT_EQ(TimerRunTickProcs(1234, 7), TICK_NO_LIMIT);  // no procedures
    IExeSetThreadMayNotWait(false);

    TimerAddTickProc(NamedTick<'a', 30>);
    TimerAddTickProc(NamedTick<'b', 7>);
    TimerAddTickProc(NamedTick<'c', 12>);
    int context = 0;
    PropContextSet((PropContext*)&context);
    s_calls.clear();
    EXPECT_EQ(TimerRunTickProcs(1234, 7), 7u);
    EXPECT_EQ(s_calls, (std::vector<char>{'a', 'b', 'c'}));
    // Procedures may wait and start with no property context; after the pass
    // the worker may not wait.
    EXPECT_TRUE(s_mayWaitInside);
    EXPECT_EQ(s_contextInside, nullptr);
    EXPECT_FALSE(IExeThreadMayWait());
    EXPECT_EQ(PropContextGet(), nullptr);
    IExeSetThreadMayNotWait(false);

    // Removing the first of three moves the last into its place.
    TimerRemoveTickProc(NamedTick<'a', 30>);
    s_calls.clear();
    TimerRunTickProcs(1234, 7);
    EXPECT_EQ(s_calls, (std::vector<char>{'c', 'b'}));

    // A procedure removed during a pass still runs in it; one added runs from
    // the next pass.
    TimerAddTickProc(RemovesOthersTick);
    s_calls.clear();
    EXPECT_EQ(TimerRunTickProcs(1234, 7), 7u);
    EXPECT_EQ(s_calls, (std::vector<char>{'c', 'b', 'r'}));
    s_calls.clear();
    EXPECT_EQ(TimerRunTickProcs(1234, 7), 3u);
    EXPECT_EQ(s_calls, (std::vector<char>{'c', 'r', 'd'}));
    IExeSetThreadMayNotWait(false);

    TimerRemoveTickProc(RemovesOthersTick);
    TimerRemoveTickProc(NamedTick<'c', 12>);
    TimerRemoveTickProc(NamedTick<'d', 3>);
    TimerRemoveTickProc(NamedTick<'d', 3>);  // absent: ignored
    EXPECT_EQ(ITickProcCount(), 0u);
}

// --- The run loop's start and end --------------------------------------------

// Runs ExeRun on its own thread; true when it returned within the hand-off
// time. A hung ExeRun is released so the test program can go on.
bool ExeRunReturns() {
    Event returned;
    std::thread runner([&] {
        ExeRun();
        returned.Set();
    });
    const bool ok = returned.Wait();
    if (!ok)
        ExeRequestShutdown();
    runner.join();
    return ok;
}

std::atomic<bool> s_requestFromTick{false};

uint32_t ShutdownTick(uint32_t, uint32_t) {
    if (s_requestFromTick.exchange(false))
        ExeRequestShutdown();
    return 1;
}

TEST_F(ExeWorkerTest, ShutdownRequestedFromAnotherThreadEndsExeRun) {
    s_requestFromTick = true;
    AddTick(ShutdownTick);
    EXPECT_TRUE(ExeRunReturns());
}

TEST_F(ExeWorkerTest, ShutdownRequestedBeforeExeRunIsKeptAcrossInitialise) {
    ExeRequestShutdown();
    // Every use of the files, sockets, tick list or lookups initialises the
    // API again; that must not undo the request.
    ExeApiInitialize();
    TimerAddTickProc(exetest::NeverCalledTick);
    TimerRemoveTickProc(exetest::NeverCalledTick);
    EXPECT_TRUE(ExeRunReturns());
}

TEST_F(ExeWorkerTest, ShutdownRequestedBeforeTheApiExistsEndsExeRun) {
    IExeGetApi()->destroy(INFINITE);  // no events, no workers
    ExeRequestShutdown();
    EXPECT_TRUE(ExeRunReturns());
    // ExeRun started the workers it gave its start signal to.
    EXPECT_EQ(CountListedThreads(L"W9xWorker"), 2u);
}

// --- The table and small services --------------------------------------------

TEST(ExeApiTable, TrivialSlotsAndCounters) {
    const ExeApi* api = IExeGetApi();
    EXPECT_ASSERTS(api->reserved5(), "Not implemented");
    EXPECT_EQ(api->reserved14(), 1);
    EXPECT_ASSERTS(api->socketSetNotifyProc(), "SocketSetNotifyProc");
    api->reserved25();
    EXPECT_EQ(api->reserved27(), 0);
    api->reserved28();
    api->reserved29();
    void* buffer = api->allocBuffer(100);
    ASSERT_NE(buffer, nullptr);
    api->freeBuffer(buffer);
    EXPECT_ASSERTS(api->fileOpen(L"C:\\x", nullptr, nullptr, 0, 0, 0, nullptr, nullptr),
                   "notifyProc");
    EXPECT_ASSERTS(api->socketSend(nullptr, nullptr, 0), "socket");
    // The wait slot is the queue's: an unknown key has finished.
    EXPECT_EQ(api->fileWaitRequest(nullptr, 0, 0), 1);

    EXPECT_ASSERTS(IoPerfGetCounter(NUM_IOPERF_COUNTERS), "id < NUM_IOPERF_COUNTERS");
    EXPECT_EQ(IoPerfGetCounter(0), 0u);
    EXPECT_EQ(IoPerfGetCounter(16), 0u);
}

TEST(ExeApiTable, TimerPeriodIsTheDeviceMinimumAtLeastOneAndAtMostTheMaximum) {
    struct Case {
        uint32_t min, max, period;
    } const cases[] = {
        {0, 1000000, 1}, {1, 1000000, 1}, {5, 1000000, 5}, {10, 4, 4}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IExeChooseTimerPeriod(c.min, c.max), c.period) << c.min << " " << c.max;
}

}  // namespace
