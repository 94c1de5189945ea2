// The exe API's table, its process-wide set-up and tear-down, the tick
// procedures and the performance counters.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "base/os/osalloc.h"
#include "base/os/osclock.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/array.h"

namespace {

CStaticCritSect s_apiLock;       // serialises initialise
CStaticCritSect s_tickListLock;  // guards s_idleProcs

struct TickProcList {
    TickProcList() { procs.SetChunkSize(64); }
    TArray<TickProc> procs;
};
TickProcList s_idleProcs;

std::atomic<uint32_t> s_ioPerf[NUM_IOPERF_COUNTERS];

std::atomic<bool> s_shutdownRegistered{false};

DWORD s_tlsFailWaitCall = (DWORD)-1;
bool s_winsockStarted = false;

// Sleep takes a DWORD, a different type from uint32_t, so its address cannot fill the slot
// directly.
void SleepSlot(uint32_t ms) {
    Sleep(ms);
}

void NotImplementedSlot() {
    ErrReportAssertion("Not implemented", __FILE__, __LINE__);
}

// Buffers from this slot go back through FreeBufferSlot, which pairs MemFree with MEM_ALLOC.
void* AllocBufferSlot(uint32_t bytes) {
    return MEM_ALLOC(bytes, 0);
}

void FreeBufferSlot(void* buffer) {
    MemFree(buffer);
}

int ReturnOneSlot() {
    return 1;
}

int ReturnZeroSlot() {
    return 0;
}

void NothingSlot() {}

void SocketSetNotifyProcSlot() {
    ErrReportAssertion("SocketSetNotifyProc", __FILE__, __LINE__);
}

// Static storage starts zeroed, so each slot is null until s_staticInit, defined further down,
// fills the table.
ExeApi s_api;

// The module's set-up before the main function: the may-not-wait slot,
// Winsock 1.1, and the table.
struct ExeApiStaticInit {
    ExeApiStaticInit() {
        ASSERT_TEXT(s_tlsFailWaitCall == (DWORD)-1, "s_tlsFailWaitCall == (DWORD) -1");
        s_tlsFailWaitCall = TlsAlloc();
        ASSERT_TEXT(s_tlsFailWaitCall != TLS_OUT_OF_INDEXES, "s_tlsFailWaitCall != (DWORD) -1");

        WSADATA data;
        if (const int error = WSAStartup(MAKEWORD(1, 1), &data))
            ErrFatalPrintf("WSAStartup %#x", (unsigned)error);
        // Winsock may accept the request yet choose another version, so the version it settled on
        // is checked as well as the return code.
        if (data.wVersion != MAKEWORD(1, 1))
            ErrFatalPrintf("WSA version %#x", (unsigned)data.wVersion);
        // Records that a WSACleanup is owed; ExeApiShutdown clears it when paying.
        s_winsockStarted = true;

        // A slot already set here would mean the table is being filled a second time.
        ASSERT(!s_api.initialize);
        s_api.requestShutdown = IExeWorkerRequestShutdown;
        s_api.run = IExeWorkerRun;
        s_api.initialize = IExeWorkerInitialize;
        s_api.destroy = IExeWorkerDestroy;
        s_api.sleep = SleepSlot;
        s_api.reserved5 = NotImplementedSlot;
        s_api.allocBuffer = AllocBufferSlot;
        s_api.freeBuffer = FreeBufferSlot;
        s_api.fileOpen = IExeFileOpen;
        s_api.fileOpenEx = IExeFileOpenEx;
        s_api.fileClose = IExeFileClose;
        s_api.fileRead = IExeFileRead;
        s_api.fileWrite = IExeFileWrite;
        s_api.fileFlush = IExeFileFlush;
        s_api.reserved14 = ReturnOneSlot;
        s_api.fileWaitRequest = IExeWorkerWaitRequestSlot;
        s_api.fileQueueNotify = IExeFileQueueNotify;
        s_api.fileSetTime = IExeFileSetTime;
        s_api.socketConnect = IExeSocketConnect;
        s_api.socketCancelConnect = IExeSocketCancelConnect;
        s_api.socketSend = IExeSocketSend;
        s_api.socketSendNotify = IExeSocketSendNotify;
        s_api.socketDisconnect = IExeSocketDisconnect;
        s_api.socketDelete = IExeSocketDelete;
        s_api.socketSetNotifyProc = SocketSetNotifyProcSlot;
        s_api.reserved25 = NothingSlot;
        s_api.socketSetNagle = IExeSocketSetNagle;
        s_api.reserved27 = ReturnZeroSlot;
        s_api.reserved28 = NothingSlot;
        s_api.reserved29 = NothingSlot;
    }
};
ExeApiStaticInit s_staticInit;

void AtExitShutdown() {
    ExeApiShutdown();
}

}  // namespace

const ExeApi* IExeGetApi() {
    return &s_api;
}

void ExeRequestShutdown() {
    s_api.requestShutdown();
}

void ExeRun() {
    s_api.run();
}

void ExeApiInitialize() {
    // exchange returns the old value, so just one caller registers the exit handler even when
    // several threads arrive together.
    if (!s_shutdownRegistered.exchange(true))
        atexit(AtExitShutdown);
    CCritSectLock lock(&s_apiLock.section);
    // Runs on every call, not just the first, so the worker module's initialise has to accept
    // repeated calls; the lock keeps them one at a time.
    s_api.initialize();
}

// Stops the users of shared resources before releasing these: workers (whose destroy also ends the
// socket thread), timers, lookups and named threads come first, then Winsock and the thread-local
// slot. The two guards let an explicit call be followed by the one at exit without a second
// WSACleanup or TlsFree.
void ExeApiShutdown() {
    s_api.destroy(INFINITE);
    TimerShutdown(INFINITE);
    IExeLookupShutdown();
    ThreadShutdown(INFINITE);
    if (s_winsockStarted) {
        WSACleanup();
        s_winsockStarted = false;
    }
    if (s_tlsFailWaitCall != (DWORD)-1) {
        TlsFree(s_tlsFailWaitCall);
        s_tlsFailWaitCall = (DWORD)-1;
    }
}

void ThreadSleep(uint32_t ms) {
    s_api.sleep(ms);
}

void TimerAddTickProc(TickProc proc) {
    // Done before the list lock is taken, so the API lock is never acquired here while the list
    // lock is held.
    ExeApiInitialize();
    CCritSectLock lock(&s_tickListLock.section);
    // Duplicates are not filtered: a procedure added twice runs twice per pass and needs two
    // removals.
    s_idleProcs.procs.Add(proc);
}

// Removes the first match only, and does nothing if there is none. A pass that has already copied
// the list may still call proc after this returns.
void TimerRemoveTickProc(TickProc proc) {
    CCritSectLock lock(&s_tickListLock.section);
    TArray<TickProc>& procs = s_idleProcs.procs;
    for (unsigned i = 0; i < procs.Count(); ++i) {
        if (procs[i] == proc) {
            procs.DeleteUnordered(i);
            return;
        }
    }
}

unsigned ITickProcCount() {
    CCritSectLock lock(&s_tickListLock.section);
    return s_idleProcs.procs.Count();
}

// The pass works on a copy of the list, so the procedures run without the
// list lock (they may add or remove procedures; that counts from the next
// pass) and a pass allocates nothing unless the list is unusually long.
uint32_t TimerRunTickProcs(uint32_t now, uint32_t worker) {
    // Cleared again after the loop, so a context set by a procedure does not outlast the pass;
    // between procedures nothing resets it.
    PropContextSet(nullptr);

    // Entered and left by hand because the copy must outlive the lock.
    CritSectEnter(&s_tickListLock.section);
    const unsigned count = s_idleProcs.procs.Count();
    Scratch<TickProc, 64> copy(count);
    for (unsigned i = 0; i < count; ++i)
        copy.Get()[i] = s_idleProcs.procs[i];
    CritSectLeave(&s_tickListLock.section);

    // The procedures may wait, so the mark is lifted around them. Afterwards it is set
    // unconditionally, not restored: the calling thread leaves marked may-not-wait whatever its
    // state on entry.
    IExeSetThreadMayNotWait(false);
    uint32_t wait = TICK_NO_LIMIT;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t result = copy.Get()[i](now, worker);
        // Keeps the shortest wait asked for: results of 500, 20 and 100 give 20. An empty list
        // gives TICK_NO_LIMIT.
        if (result < wait)
            wait = result;
    }
    IExeSetThreadMayNotWait(true);
    PropContextSet(nullptr);
    return wait;
}

bool IExeThreadMayWait() {
    // Without a slot, as after ExeApiShutdown, every thread may wait. With one, a thread that
    // never set its mark reads null and may wait too.
    if (s_tlsFailWaitCall == (DWORD)-1)
        return true;
    return !TlsGetValue(s_tlsFailWaitCall);
}

void IExeSetThreadMayNotWait(bool mayNotWait) {
    if (s_tlsFailWaitCall != (DWORD)-1)
        TlsSetValue(s_tlsFailWaitCall, (void*)(uintptr_t)(mayNotWait ? 1 : 0));
}

uint32_t IoPerfGetCounter(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return s_ioPerf[id].load();
}

void IIoPerfIncrement(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    s_ioPerf[id].fetch_add(1);
}

// The counter is unsigned, so a decrement at 0 wraps to 0xFFFFFFFF; each one needs an earlier
// increment.
void IIoPerfDecrement(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    s_ioPerf[id].fetch_sub(1);
}

uint32_t IExeChooseTimerPeriod(uint32_t minPeriod, uint32_t maxPeriod) {
    uint32_t period = minPeriod ? minPeriod : 1;
    // The cap comes last and wins over the 1 ms floor: (0, 10) gives 1, (20, 10) gives 10, and a
    // maximum of 0 gives 0.
    if (period > maxPeriod)
        period = maxPeriod;
    return period;
}
