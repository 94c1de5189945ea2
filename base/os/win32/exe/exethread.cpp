// Named threads, the thread list and the watchdog.
#include <windows.h>
#include <objbase.h>
#include <process.h>

#include <atomic>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Guards s_threadList. It is also held around each call of the dump procedure, so the records a
// dump reads cannot be unlinked or freed meanwhile.
CStaticCritSect s_threadListLock;
LIST_DECLARE(ThreadRecord, link) s_threadList;  // running bodies, in start order

// Until the crash-report module installs its writer, a dump is a log entry
// naming the listed threads.
void LogThreadDump() {
    ASSERT(CritSectIsHeld(&s_threadListLock.section));
    LogMsgA(LOG_DIAGNOSTIC, "Check Deadlock");
    for (ThreadRecord* record = s_threadList.Head(); record; record = s_threadList.Next(record))
        LogMsg(LOG_DIAGNOSTIC, L"Thread %s", record->name);
}

std::atomic<ThreadDumpProc> s_dumpProc{LogThreadDump};

// Watchdog state.
std::atomic<uint32_t> s_watchdogFlags{0};
std::atomic<bool> s_watchdogStarted{false};
std::atomic<bool> s_watchdogStop{false};
HANDLE s_watchdogEvent;
HANDLE s_watchdogThread;
constexpr uint32_t WATCHDOG_PERIOD_MS = 5000;

// Holds the caller's pointer, not a copy, so the hooks must stay alive for as long as the watchdog
// can read them.
std::atomic<const ThreadTestHooks*> s_exeThreadTestHooks{nullptr};
const ThreadTestHooks NO_TEST_HOOKS = {};

const ThreadTestHooks& TestHooks() {
    const ThreadTestHooks* hooks = s_exeThreadTestHooks.load();
    return hooks ? *hooks : NO_TEST_HOOKS;
}

// The body's result becomes the thread's exit code. The record is unlinked under the lock before
// it is destroyed, so a list walk never meets freed memory.
unsigned __stdcall ThreadStart(void* param) {
    ThreadRecord* record = (ThreadRecord*)param;
    IIoPerfIncrement(IOPERF_THREADS_STARTED);
    IIoPerfIncrement(IOPERF_THREADS_RUNNING);
    const uint32_t result = record->body(record);
    CritSectEnter(&s_threadListLock.section);
    s_threadList.Unlink(record);
    CritSectLeave(&s_threadListLock.section);
    record->~ThreadRecord();
    MemFree(record);
    // Comes after the free, so a started thread that ThreadShutdown no longer counts has already
    // given up its record.
    IIoPerfDecrement(IOPERF_THREADS_RUNNING);
    return result;
}

bool KeyDown(int virtualKey) {
    if (bool (*keyDown)(int) = TestHooks().keyDown)
        return keyDown(virtualKey);
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// Every key is sampled, so that one check reads the same five keys whatever
// their state.
bool IsChordHeld() {
    static const int keys[] = {'D', 'L', VK_MENU, VK_SHIFT, VK_CONTROL};
    bool held = true;
    for (int key : keys)
        held = KeyDown(key) && held;
    return held;
}

// A signalled event dumps at once; a timeout dumps only if the chord flag is set and all five keys
// are down. A hook period of 0 selects the default of 5000 ms.
unsigned __stdcall WatchdogThread(void*) {
    for (;;) {
        const uint32_t periodMs = TestHooks().watchdogPeriodMs;
        const DWORD result =
            WaitForSingleObject(s_watchdogEvent, periodMs ? periodMs : WATCHDOG_PERIOD_MS);
        // Checked before taking the list lock, so a stop request is neither taken for a dump
        // request nor held up by a thread that owns the lock.
        if (s_watchdogStop.load())
            return 0;
        CCritSectLock lock(&s_threadListLock.section);
        if (result == WAIT_OBJECT_0 ||
            ((s_watchdogFlags.load() & THREAD_WATCHDOG_KEY_CHORD) && IsChordHeld()))
            s_dumpProc.load()();
    }
}

}  // namespace

// The caller owns the returned handle and gives it up through ThreadWaitAndClose. The record
// belongs to the new thread, which frees it.
OsThread ThreadCreate(ThreadProc body, void* param, const wchar_t* name) {
    ASSERT(body);
    ASSERT(name);
    void* memory = MEM_ALLOC(sizeof(ThreadRecord), MEM_FLAG_ZERO);
    ThreadRecord* record = new (memory) ThreadRecord;
    record->body = body;
    record->param = param;
    StrCopy(record->name, name, THREAD_NAME_CHARS);

    // Starts suspended so that the handle and the list link are in place before the body runs.
    // After ResumeThread the record may already be freed, which is why the local handle is
    // returned.
    const uintptr_t handle = _beginthreadex(nullptr, 0, ThreadStart, record, CREATE_SUSPENDED, nullptr);
    if (!handle) {
        const DWORD error = GetLastError();
        LogMsgA(LOG_DIAGNOSTIC, "%s (%u)", __FILE__, (unsigned)error);
        ERR_LOG_OS_FAILURE(LOG_DIAGNOSTIC, "_beginthreadex", error, nullptr);
        ErrReportAssertion("_beginthreadex", __FILE__, __LINE__);
    }
    record->handle = (OsThread)handle;
    CritSectEnter(&s_threadListLock.section);
    s_threadList.Link(record, LIST_LINK_BEFORE, nullptr);
    CritSectLeave(&s_threadListLock.section);
    ResumeThread((HANDLE)handle);
    return (OsThread)handle;
}

void ThreadWaitAndClose(OsThread thread) {
    WaitForSingleObject((HANDLE)thread, INFINITE);
    CloseHandle((HANDLE)thread);
}

// Success includes the case where this thread was already initialized the same way, and each
// success needs its own ThreadComUninitialize.
bool ThreadComInitialize() {
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void ThreadComUninitialize() {
    CoUninitialize();
}

void ThreadSetPriorityAboveNormal() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

// A bit in both masks ends up clear: flags 0 with set 3 and clear 1 give 2. A failed exchange
// reloads flags and the loop tries again.
void ThreadEnableWatchdog(uint32_t set, uint32_t clear) {
    uint32_t flags = s_watchdogFlags.load();
    while (!s_watchdogFlags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
    }
    if (!set || s_watchdogStarted.exchange(true))
        return;

    // Auto-reset, so one signal gives one pass. It is created before the thread, which waits on it
    // straight away.
    s_watchdogEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s_watchdogEvent)
        ErrFatalPrintf("CreateEvent %#x", (unsigned)GetLastError());
    const uintptr_t thread = _beginthreadex(nullptr, 0, WatchdogThread, nullptr, 0, nullptr);
    if (!thread)
        ErrFatalPrintf("_beginthreadex %#x", (unsigned)GetLastError());
    s_watchdogThread = (HANDLE)thread;
    SetThreadPriority(s_watchdogThread, THREAD_PRIORITY_HIGHEST);
}

void IThreadStopWatchdog(uint32_t ms) {
    if (s_watchdogThread) {
        // Set before the event is signalled, or the woken thread could miss the stop and dump
        // instead.
        s_watchdogStop.store(true);
        SetEvent(s_watchdogEvent);
        WaitForSingleObject(s_watchdogThread, ms);
        CloseHandle(s_watchdogThread);
        s_watchdogThread = nullptr;
        s_watchdogStop.store(false);
        s_watchdogStarted.store(false);
    }
    if (s_watchdogEvent) {
        CloseHandle(s_watchdogEvent);
        s_watchdogEvent = nullptr;
    }
}

// Sleeps at most 1000 times 10 ms, about 10 seconds, for the running count to reach zero. Threads
// still listed after that are reported, not ended.
void ThreadShutdown(uint32_t ms) {
    IThreadStopWatchdog(ms);

    for (unsigned i = 0; i < 1000 && IoPerfGetCounter(IOPERF_THREADS_RUNNING); ++i)
        ThreadSleep(10);

    CCritSectLock lock(&s_threadListLock.section);
    if (s_threadList.Head()) {
        LogMsgA(LOG_DIAGNOSTIC, "Deadlock on shutdown");
        s_dumpProc.load()();
    }
}

void IThreadSetDumpProc(ThreadDumpProc proc) {
    s_dumpProc.store(proc ? proc : LogThreadDump);
}

// The lock is held for the whole walk, and fn must not unlink its record, because the link is read
// after fn returns.
void IThreadForEach(void (*fn)(ThreadRecord* record, void* context), void* context) {
    CCritSectLock lock(&s_threadListLock.section);
    for (ThreadRecord* record = s_threadList.Head(); record; record = s_threadList.Next(record))
        fn(record, context);
}

void IThreadSetTestHooks(const ThreadTestHooks* hooks) {
    s_exeThreadTestHooks.store(hooks);
}

bool IThreadListIsLocked() {
    return CritSectIsHeld(&s_threadListLock.section);
}

uint32_t IThreadGetWatchdogFlags() {
    return s_watchdogFlags.load();
}

// Null before the first start and after a stop, which closes this handle.
OsThread IThreadGetWatchdogThread() {
    return s_watchdogThread;
}

void* ThreadGetParam(const ThreadRecord* record) {
    ASSERT(record);
    return record->param;
}

const wchar_t* ThreadGetName(const ThreadRecord* record) {
    ASSERT(record);
    return record->name;
}
