// Exe timers and their thread, "ExeTimer".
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
#include "base/rtl/log.h"
#include "base/rtl/priq.h"

// Runs timer procedures one at a time on a single thread, which the first TimerCreate starts.
// Armed timers sit in a priority queue, and the thread sleeps until the earliest is due or
// s_wakeEvent is set. Callers change the queue under s_timerLock and set the event when their
// timer ends up first. TimerDelete only links a timer for deletion; the thread, or TimerShutdown
// after it, frees the memory. Due times are wrapping 32-bit milliseconds, so they are compared by
// signed difference.
struct ExeTimer {
    TPriorityTime<ExeTimer> priority;  // queued while armed; the due time
    TimerProc proc;
    void* param;
    PropContext* context;              // current on the timer thread while proc runs
    TLink<ExeTimer> deleteLink;        // linked from TimerDelete until freed
    bool warned;                       // a negative delay was logged
};

namespace {

constexpr int32_t NEGATIVE_DELAY_MS = 120000;

// Guards everything below except the running procedure.
CStaticCritSect s_timerLock;

struct TimerQueue {
    TimerQueue() { queue.SetLinkOffset(PRIORITY_LINK_OFFSET(ExeTimer, priority)); }
    TPriQueue<ExeTimer, TPriorityTime<ExeTimer>> queue;
};
TimerQueue s_timerProcs;                       // armed timers, earliest first
LIST_DECLARE(ExeTimer, deleteLink) s_deleteList;  // in TimerDelete order

HANDLE s_thread;
HANDLE s_wakeEvent;  // auto reset
bool s_run;

// The procedure of the callback running on the timer thread, or null. Read by
// TimerDelete without the lock.
std::atomic<TimerProc> s_runningProc{nullptr};

// ITimerSync's hand-shake: the sequence number of the last request, and of
// the request that the last finished pass had taken when it began.
uint32_t s_syncRequested;
uint32_t s_syncDone;
HANDLE s_syncEvent;  // auto reset, set after each pass that took a request

// Needs s_timerLock held, since the destructor changes both shared lists. An armed timer may be
// passed, so TimerDelete need not disarm it first.
void FreeTimer(ExeTimer* timer) {
    timer->~ExeTimer();  // leaves the queue and the delete list
    MemFree(timer);
}

// Takes the place of a negative delay (other than "not armed"); logged once
// per timer.
int32_t CheckDelay(ExeTimer* timer, int32_t ms) {
    if (ms >= TIMER_NOT_ARMED)
        return ms;
    if (!timer->warned) {
        timer->warned = true;
        LogMsgA(LOG_DIAGNOSTIC, "ExeTimer: negative sleep from %p", reinterpret_cast<void*>(timer->proc));
    }
    return NEGATIVE_DELAY_MS;
}

// Needs s_timerLock held. A timer that is already queued has to be moved to its new place rather
// than inserted a second time.
void Arm(ExeTimer* timer, uint32_t due) {
    timer->priority.SetTime(due);
    if (timer->priority.IsLinked())
        s_timerProcs.queue.Reprioritize(timer);
    else
        s_timerProcs.queue.Insert(timer);
}

uint32_t TimerThread(ThreadRecord*) {
    for (;;) {
        CritSectEnter(&s_timerLock.section);
        if (!s_run) {
            CritSectLeave(&s_timerLock.section);
            return 0;
        }
        // Taken before any work, so a request that arrives during a callback waits for the next
        // pass. With 4 taken here and 5 added meanwhile, this pass reports only 4.
        const uint32_t syncSequence = s_syncRequested;
        uint32_t now = TimeGetMs();
        DWORD sleep;
        for (;;) {
            // Repeated before each look at the queue, so a timer deleted during another's callback
            // is freed before it can fire.
            while (ExeTimer* timer = s_deleteList.Head())
                FreeTimer(timer);

            ExeTimer* timer = s_timerProcs.queue.Top();
            if (!timer) {
                sleep = INFINITE;
                break;
            }
            // The signed difference survives the clock's wrap: due 0x10 with now 0xFFFFFFF0 gives
            // 32 ms to wait.
            const int32_t wait = (int32_t)(timer->priority.GetTime() - now);
            if (wait > 0) {
                sleep = (DWORD)wait;
                break;
            }

            // Unlinked before the call, so that IsLinked afterwards tells whether the timer was
            // armed again meanwhile.
            s_timerProcs.queue.Remove(timer);
            // Stored before the lock is left: a TimerDelete that gets the lock next either sees
            // this procedure running or has its timer freed before it fires.
            s_runningProc.store(timer->proc);
            CritSectLeave(&s_timerLock.section);
            PropContextSet(timer->context);
            int32_t delay = timer->proc(timer->param);
            s_runningProc.store(nullptr);
            PropContextSet(nullptr);
            CritSectEnter(&s_timerLock.section);
            // The callback may have taken long, so the new delay counts from its return.
            now = TimeGetMs();

            if (delay == TIMER_NOT_ARMED)
                continue;
            delay = CheckDelay(timer, delay);
            // A result of 0 is due at once and runs again before the thread sleeps. If the
            // callback set 10 ms and returns 1000, the 10 stands; if it set 5000, the 1000 wins.
            const uint32_t due = now + (uint32_t)delay;
            // A timer the callback re-armed keeps the earlier due time.
            if (!timer->priority.IsLinked() || (int32_t)(due - timer->priority.GetTime()) < 0)
                Arm(timer, due);
        }
        if (syncSequence != s_syncDone) {
            s_syncDone = syncSequence;
            if (s_syncEvent)
                SetEvent(s_syncEvent);
        }
        const HANDLE wakeEvent = s_wakeEvent;
        CritSectLeave(&s_timerLock.section);
        // The event stays set until a wait consumes it, so a wake sent after the lock was left is
        // not lost.
        WaitForSingleObject(wakeEvent, sleep);
    }
}

}  // namespace

void TimerCreate(ExeTimer** timer, TimerProc proc, int32_t ms, void* param, PropContext* context) {
    ASSERT(timer);
    ASSERT(proc);
    void* memory = MEM_ALLOC(sizeof(ExeTimer), 0);
    ExeTimer* t = new (memory) ExeTimer;
    t->proc = proc;
    t->param = param;
    t->context = context;
    t->warned = false;
    t->priority.SetTime(TimeGetMs() + (uint32_t)ms);
    *timer = t;

    // The caller's pointer is filled in before this point because the procedure may run, and use
    // it, before TimerCreate returns.
    CritSectEnter(&s_timerLock.section);
    if (!s_thread) {
        s_run = true;
        s_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!s_wakeEvent) {
            const DWORD error = GetLastError();
            CritSectLeave(&s_timerLock.section);
            ErrFatalPrintf("CreateEvent %u", (unsigned)error);
        }
        s_thread = ThreadCreate(TimerThread, nullptr, L"ExeTimer");
    }
    if (ms != TIMER_NOT_ARMED)
        s_timerProcs.queue.Insert(t);
    // A timer behind the first needs no wake, as the thread already gets up earlier than that.
    const bool top = s_timerProcs.queue.Top() == t;
    const HANDLE wakeEvent = s_wakeEvent;
    CritSectLeave(&s_timerLock.section);
    if (top)
        SetEvent(wakeEvent);
}

void TimerSet(ExeTimer* timer, int32_t ms, uint32_t flags) {
    ASSERT(timer);
    const bool onlyEarlier = (flags & TIMER_SET_ONLY_EARLIER) != 0;
    CritSectEnter(&s_timerLock.section);
    if (ms == TIMER_NOT_ARMED) {
        if (!onlyEarlier && timer->priority.IsLinked())
            s_timerProcs.queue.Remove(timer);
    } else {
        ms = CheckDelay(timer, ms);
        const uint32_t due = TimeGetMs() + (uint32_t)ms;
        // With the flag, a timer due in 50 ms ignores a request for 100, while one due in 500
        // moves to 100.
        if (!timer->priority.IsLinked() || !onlyEarlier ||
            (int32_t)(timer->priority.GetTime() - due) >= 0)
            Arm(timer, due);
    }
    const bool top = s_timerProcs.queue.Top() == timer;
    const HANDLE wakeEvent = s_wakeEvent;
    CritSectLeave(&s_timerLock.section);
    if (top && wakeEvent)
        SetEvent(wakeEvent);
}

void TimerDelete(ExeTimer* timer, uint32_t flags) {
    ASSERT(timer);
    ASSERT(!timer->deleteLink.IsLinked());
    // Read before the timer is handed over: the timer thread may free it at
    // any moment after that.
    const TimerProc proc = timer->proc;
    CritSectEnter(&s_timerLock.section);
    s_deleteList.Link(timer, LIST_LINK_BEFORE, nullptr);
    CritSectLeave(&s_timerLock.section);

    // Compares procedures, not timers, so it also waits for another timer that shares this one.
    // Calling it with this flag from inside that same procedure would never return.
    if (flags & TIMER_DELETE_WAIT) {
        ASSERT_TEXT(IExeThreadMayWait(), "AssertCanWait");
        while (s_runningProc.load() == proc)
            Sleep(1);
    }
}

void TimerShutdown(uint32_t ms) {
    // The lock must be left before the wait below, because the thread needs it to see that s_run
    // is false.
    CritSectEnter(&s_timerLock.section);
    s_run = false;
    const HANDLE thread = s_thread;
    s_thread = nullptr;
    CritSectLeave(&s_timerLock.section);
    if (thread) {
        SetEvent(s_wakeEvent);
        WaitForSingleObject(thread, ms);
        CloseHandle(thread);
    }

    CritSectEnter(&s_timerLock.section);
    if (s_wakeEvent) {
        CloseHandle(s_wakeEvent);
        s_wakeEvent = nullptr;
    }
    if (s_syncEvent) {
        CloseHandle(s_syncEvent);
        s_syncEvent = nullptr;
    }
    // The thread returns on a false s_run before it looks at this list, so leftovers are freed
    // here. Timers still queued afterwards were never deleted.
    while (ExeTimer* timer = s_deleteList.Head())
        FreeTimer(timer);
    const bool armed = s_timerProcs.queue.Top() != nullptr;
    CritSectLeave(&s_timerLock.section);

    ASSERT_TEXT(!armed, "!s_timerProcs.Root()");
    ASSERT_TEXT(!ITickProcCount(), "!s_idleProcs.Count()");
}

bool ITimerGetDue(const ExeTimer* timer, uint32_t* due) {
    // The time is written even for an unarmed timer; only the result tells whether it counts.
    CCritSectLock lock(&s_timerLock.section);
    *due = timer->priority.GetTime();
    return timer->priority.IsLinked();
}

// Returns true once a pass begun after this request has finished, or at once without a thread;
// false if a single wait lasts 10 seconds.
bool ITimerSync() {
    CritSectEnter(&s_timerLock.section);
    if (!s_thread) {
        CritSectLeave(&s_timerLock.section);
        return true;
    }
    if (!s_syncEvent)
        s_syncEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const uint32_t sequence = ++s_syncRequested;
    const HANDLE wakeEvent = s_wakeEvent;
    const HANDLE syncEvent = s_syncEvent;
    CritSectLeave(&s_timerLock.section);

    SetEvent(wakeEvent);
    for (;;) {
        CritSectEnter(&s_timerLock.section);
        // The event may stem from an earlier request, so the number decides: done 4 against
        // sequence 5 gives -1 and waits again.
        const bool done = (int32_t)(s_syncDone - sequence) >= 0;
        CritSectLeave(&s_timerLock.section);
        if (done)
            return true;
        if (WaitForSingleObject(syncEvent, 10000) != WAIT_OBJECT_0)
            return false;
    }
}

OsThread ITimerGetThread() {
    CCritSectLock lock(&s_timerLock.section);
    return s_thread;
}
