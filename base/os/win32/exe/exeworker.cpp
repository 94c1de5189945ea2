// The two worker threads, their events and request queue, and the run loop's
// start and end.
#include <windows.h>

#include <atomic>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/osclock.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/rtl/list.h"

namespace {

constexpr unsigned WORKER_COUNT = 2;

// Guards everything below except the tick ownership counter and the hook.
CStaticCritSect s_workerLock;

HANDLE s_destroyEvent;   // manual reset; set ends the workers
HANDLE s_signalEvent;    // auto reset; a queued request or ExeRun's start wakes one worker
HANDLE s_shutdownEvent;  // manual reset; ExeRun waits on it
// A shutdown request, kept from ExeRequestShutdown until ExeRun returns, so
// that a request made before the event exists or before ExeRun is reached is
// not lost.
bool s_shutdownRequested;
bool s_destroying;       // from the start of destroy until the next initialise
OsThread s_workers[WORKER_COUNT];

struct RequestWaiter {
    HANDLE event;  // auto reset, set when the request has finished
    TLink<RequestWaiter> link;
};

struct ExeWorkerRequest {
    ExeRequestTarget* target;  // holds one reference while the request exists
    void* operation;
    uint32_t key;              // never 0
    LIST_DECLARE(RequestWaiter, link) waiters;
    TLink<ExeWorkerRequest> queueLink;  // pending list, then running list
};

LIST_DECLARE(ExeWorkerRequest, queueLink) s_pending;  // oldest first
LIST_DECLARE(ExeWorkerRequest, queueLink) s_running;
uint32_t s_keyCounter;

// A worker holds the tick while its own increment returned 0.
std::atomic<int32_t> s_tickOwner{-1};

std::atomic<const ExeTestHooks*> s_testHooks{nullptr};

HANDLE CreateEventOrFatal(BOOL manualReset, BOOL initialState, const char* text) {
    HANDLE event = CreateEventW(nullptr, manualReset, initialState, nullptr);
    if (!event)
        ErrReportAssertion(text, __FILE__, __LINE__);
    return event;
}

ExeWorkerRequest* FindRequest(uint32_t key) {
    for (ExeWorkerRequest* r = s_pending.Head(); r; r = s_pending.Next(r)) {
        if (r->key == key)
            return r;
    }
    for (ExeWorkerRequest* r = s_running.Head(); r; r = s_running.Next(r)) {
        if (r->key == key)
            return r;
    }
    return nullptr;
}

uint32_t WorkerBody(ThreadRecord* record) {
    const uint32_t worker = (uint32_t)(uintptr_t)record->param + 1;
    COsWorkerClock clock;
    bool holdsTick = false;
    const HANDLE destroyEvent = s_destroyEvent;
    const HANDLE signalEvent = s_signalEvent;

    for (;;) {
        uint32_t wait = TICK_NO_LIMIT;
        bool ranPass = false;
        bool served = false;

        if (!holdsTick) {
            if (s_tickOwner.fetch_add(1) + 1 == 0)
                holdsTick = true;
            else
                s_tickOwner.fetch_sub(1);
        }
        if (holdsTick) {
            wait = TimerRunTickProcs(clock.Read(), worker);
            ranPass = true;
            if (wait) {
                s_tickOwner.fetch_sub(1);
                holdsTick = false;
            }
        }
        // A holder whose pass asked for no wait goes straight on to its next
        // pass: it serves nothing until a pass returns nonzero.
        if (!holdsTick && IExeServeOneRequest()) {
            served = true;
            wait = 0;
        }

        if (auto hook = IExeGetTestHooks().workerWait)
            hook(worker, ranPass, served, wait);

        DWORD result;
        if (!wait) {
            result = WaitForSingleObject(destroyEvent, 0);
        } else {
            const HANDLE events[2] = {destroyEvent, signalEvent};
            result = WaitForMultipleObjects(2, events, FALSE, wait);
        }
        if (result == WAIT_OBJECT_0)
            break;
    }

    // Give the tick back, so that workers started by a later initialise can
    // take it.
    if (holdsTick)
        s_tickOwner.fetch_sub(1);
    return 0;
}

}  // namespace

void IExeWorkerRequestShutdown() {
    CCritSectLock lock(&s_workerLock.section);
    s_shutdownRequested = true;
    if (s_shutdownEvent)
        SetEvent(s_shutdownEvent);
}

void IExeWorkerRun() {
    ExeApiInitialize();
    CritSectEnter(&s_workerLock.section);
    const HANDLE shutdownEvent = s_shutdownEvent;
    const HANDLE signalEvent = s_signalEvent;
    CritSectLeave(&s_workerLock.section);

    SetEvent(signalEvent);
    WaitForSingleObject(shutdownEvent, INFINITE);

    CCritSectLock lock(&s_workerLock.section);
    s_shutdownRequested = false;
    if (s_shutdownEvent)
        ResetEvent(s_shutdownEvent);
}

// Runs under the API lock.
void IExeWorkerInitialize() {
    CritSectEnter(&s_workerLock.section);
    s_destroying = false;
    if (!s_destroyEvent)
        s_destroyEvent = CreateEventOrFatal(TRUE, FALSE, "s_destroyEvent");
    else
        ResetEvent(s_destroyEvent);
    if (!s_signalEvent)
        s_signalEvent = CreateEventOrFatal(FALSE, FALSE, "s_signalEvent");
    // Never reset here: that would undo a shutdown already requested.
    if (!s_shutdownEvent)
        s_shutdownEvent = CreateEventOrFatal(TRUE, s_shutdownRequested, "s_shutdownEvent");
    CritSectLeave(&s_workerLock.section);

    for (unsigned i = 0; i < WORKER_COUNT; ++i) {
        if (!s_workers[i])
            s_workers[i] = ThreadCreate(WorkerBody, (void*)(uintptr_t)i, L"W9xWorker");
    }
}

void IExeWorkerDestroy(uint32_t ms) {
    for (;;) {
        CritSectEnter(&s_workerLock.section);
        if (!s_pending.Head() && !s_running.Head())
            break;
        CritSectLeave(&s_workerLock.section);
        Sleep(10);
    }
    s_destroying = true;
    const HANDLE destroyEvent = s_destroyEvent;
    CritSectLeave(&s_workerLock.section);
    if (destroyEvent)
        SetEvent(destroyEvent);

    for (unsigned i = WORKER_COUNT; i-- > 0;) {
        if (s_workers[i]) {
            WaitForSingleObject(s_workers[i], ms);
            CloseHandle(s_workers[i]);
            s_workers[i] = nullptr;
        }
    }

    ExeSocketShutdown();

    CCritSectLock lock(&s_workerLock.section);
    for (HANDLE* event : {&s_destroyEvent, &s_shutdownEvent, &s_signalEvent}) {
        if (*event)
            CloseHandle(*event);
        *event = nullptr;
    }
}

int IExeWorkerWaitRequestSlot(ExeFile*, uint32_t key, uint32_t ms) {
    return IExeWaitRequest(key, ms);
}

void ExeWorkerLock::Leave() {
    ASSERT(m_held);
    m_held = false;
    CritSectLeave(&s_workerLock.section);
}

uint32_t ExeRequestTarget::RefCount() const {
    return (uint32_t)m_refCount.load();
}

uint32_t IExeQueueRequest(ExeRequestTarget* target, void* operation) {
    ASSERT(target);
    void* memory = MEM_ALLOC(sizeof(ExeWorkerRequest), 0);
    ExeWorkerRequest* request = new (memory) ExeWorkerRequest;
    request->target = target;
    request->operation = operation;

    CritSectEnter(&s_workerLock.section);
    if (s_destroying) {
        CritSectLeave(&s_workerLock.section);
        request->~ExeWorkerRequest();
        MemFree(request);
        ErrReportAssertion("!s_destroying", __FILE__, __LINE__);
    }
    target->m_refCount.fetch_add(1);
    s_keyCounter = s_keyCounter == 0xFFFFFFFF ? 1 : s_keyCounter + 1;
    const uint32_t key = request->key = s_keyCounter;
    s_pending.Link(request, LIST_LINK_BEFORE, nullptr);
    const HANDLE signalEvent = s_signalEvent;
    CritSectLeave(&s_workerLock.section);

    IExePerturb(EXE_POINT_QUEUED);
    if (signalEvent)
        SetEvent(signalEvent);
    return key;
}

void IExeReleaseTarget(ExeRequestTarget* target) {
    ASSERT(target);
    CritSectEnter(&s_workerLock.section);
    const bool last = target->m_refCount.fetch_sub(1) == 1;
    CritSectLeave(&s_workerLock.section);
    if (last)
        target->Destroy();
}

int IExeWaitRequest(uint32_t key, uint32_t ms) {
    CritSectEnter(&s_workerLock.section);
    ExeWorkerRequest* request = FindRequest(key);
    if (!request || !ms) {
        CritSectLeave(&s_workerLock.section);
        return request ? 0 : 1;
    }
    RequestWaiter waiter;
    waiter.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!waiter.event) {
        const DWORD error = GetLastError();
        CritSectLeave(&s_workerLock.section);
        ErrFatalPrintf("CreateEvent %u", (unsigned)error);
    }
    request->waiters.Link(&waiter, LIST_LINK_BEFORE, nullptr);
    CritSectLeave(&s_workerLock.section);
    IExePerturb(EXE_POINT_WAIT);

    int finished = 1;
    if (WaitForSingleObject(waiter.event, ms) != WAIT_OBJECT_0) {
        // The request may have finished between the timeout and here; its
        // server unlinks every waiter as it finishes.
        CCritSectLock lock(&s_workerLock.section);
        if (waiter.link.IsLinked()) {
            waiter.link.Unlink();
            finished = 0;
        }
    }
    CloseHandle(waiter.event);
    return finished;
}

bool IExeServeOneRequest() {
    IExePerturb(EXE_POINT_SERVE);
    CritSectEnter(&s_workerLock.section);
    ExeWorkerRequest* request = s_pending.Head();
    if (!request) {
        CritSectLeave(&s_workerLock.section);
        return false;
    }
    s_pending.Unlink(request);
    s_running.Link(request, LIST_LINK_BEFORE, nullptr);

    ExeRequestTarget* target = request->target;
    ExeWorkerLock workerLock;
    target->Run(request->operation, &workerLock, request->key);
    ASSERT(!workerLock.IsHeld());
    target->Release(request->operation);
    IExePerturb(EXE_POINT_RAN);

    CritSectEnter(&s_workerLock.section);
    s_running.Unlink(request);
    // The reference goes first, so that a waiter finds the request wholly
    // finished.
    const bool last = target->m_refCount.fetch_sub(1) == 1;
    while (RequestWaiter* waiter = request->waiters.Head()) {
        request->waiters.Unlink(waiter);
        SetEvent(waiter->event);
    }
    CritSectLeave(&s_workerLock.section);
    IExePerturb(EXE_POINT_FINISHED);

    if (last)
        target->Destroy();
    request->~ExeWorkerRequest();
    MemFree(request);
    return true;
}

const ExeTestHooks& IExeGetTestHooks() {
    static const ExeTestHooks NO_HOOKS = {};
    const ExeTestHooks* hooks = s_testHooks.load(std::memory_order_acquire);
    return hooks ? *hooks : NO_HOOKS;
}

void IExePerturb(uint32_t point) {
    if (auto perturb = IExeGetTestHooks().perturb)
        perturb(point);
}

void ExeSetTestHooks(const ExeTestHooks* hooks) {
    s_testHooks.store(hooks, std::memory_order_release);
}

void IExeSetKeyCounter(uint32_t counter) {
    CCritSectLock lock(&s_workerLock.section);
    s_keyCounter = counter;
}
