// The exe API: the spine of the process.
//
// The main thread does nothing but wait in ExeRun. Two worker threads
// ("W9xWorker") carry all game work: they take turns holding the tick, and the
// holder runs every registered tick procedure in registration order; between
// passes the workers serve queued asynchronous file requests. Exe timers run
// on their own thread ("ExeTimer"). Every long-lived thread is started through
// ThreadCreate, which names and counts it, and a watchdog thread can dump the
// listed threads when the user holds a key chord.
//
// No lock of this layer is held while a tick procedure, a timer procedure or a
// request's notification runs, so each of them may call any function here
// (except where a function says otherwise).
#pragma once

#include <cstdint>

#include "base/rtl/list.h"

struct PropContext;

// ---------------------------------------------------------------------------
// Provided by the client shell: the main function calls MainCliStartup before
// ExeRun and MainCliShutdown after it. Start-up returns in every case; it
// either starts the game or requests shutdown so that ExeRun returns at once.
void MainCliStartup();
void MainCliShutdown();

// ---------------------------------------------------------------------------
// Run loop.

// Ends ExeRun. Any thread may call, at any time: a request made before the
// main thread reaches ExeRun (even before the API is initialised) is kept and
// makes that ExeRun return at once. The request is consumed when ExeRun
// returns.
void ExeRequestShutdown();

// Initialises the API if needed, gives the workers their start signal and
// blocks the calling thread until shutdown is requested. Called by the main
// function.
void ExeRun();

// Creates the workers' events and starts the two workers, where not done yet;
// the first call also registers ExeApiShutdown to run at process exit. Any
// thread may call; later calls are cheap.
void ExeApiInitialize();

// Stops everything this layer runs, waiting without limit: drains the queued
// requests and joins the workers, then stops the timer thread, the host-name
// lookups, the watchdog and waits for the listed threads. Tick procedures
// must have been removed and timers deleted first (fatal "!s_idleProcs.Count()",
// "!s_timerProcs.Root()"). Runs at process exit; calling it earlier is allowed
// and the exit-time call then finds nothing left to do.
void ExeApiShutdown();

// Sleeps the calling thread.
void ThreadSleep(uint32_t ms);

// ---------------------------------------------------------------------------
// Tick procedures.

// now: the worker's millisecond clock (TimeGetMs's origin); worker: 1 or 2.
// Returns how long the calling worker may sleep before the next pass:
// 0 keeps the tick on this worker (the next pass starts at once), all ones
// means no limit. The smallest result of a pass counts.
using TickProc = uint32_t (*)(uint32_t now, uint32_t worker);

constexpr uint32_t TICK_NO_LIMIT = 0xFFFFFFFF;

// Initialises the API, then appends proc. No duplicate check: a procedure
// added twice runs twice per pass. Takes effect from the next pass.
void TimerAddTickProc(TickProc proc);

// Removes the first entry equal to proc by moving the last entry into its
// place (the order of the others is not kept). Absent procedures are ignored.
// A procedure removed during a pass still runs in that pass.
void TimerRemoveTickProc(TickProc proc);

// One pass over the tick procedures with (now, worker); returns the smallest
// result, all ones for an empty list. Called only by the worker loop.
uint32_t TimerRunTickProcs(uint32_t now, uint32_t worker);

// ---------------------------------------------------------------------------
// Performance counters: 1 = threads running a ThreadCreate body, 2 = threads
// started so far, 14 = host-name lookups in progress, 15 = lookups started;
// the others read 0. An id above 16 is fatal ("id < NUM_IOPERF_COUNTERS").
constexpr uint32_t NUM_IOPERF_COUNTERS = 17;

enum : uint32_t {
    IOPERF_THREADS_RUNNING = 1,
    IOPERF_THREADS_STARTED = 2,
    IOPERF_LOOKUPS_RUNNING = 14,
    IOPERF_LOOKUPS_STARTED = 15,
};

uint32_t IoPerfGetCounter(uint32_t id);

// ---------------------------------------------------------------------------
// Exe timers: a procedure called after a delay on the "ExeTimer" thread, one
// at a time, and re-armed from its result. Times are TimeGetMs milliseconds
// compared by signed 32-bit difference, so they order right across the wrap.

struct ExeTimer;

// Returns the next delay in milliseconds: -1 leaves the timer as the
// procedure left it (unarmed unless it called TimerSet on itself); a value
// below -1 is taken as 120000 and logged once per timer. When the procedure
// re-armed its own timer, the earlier of the two due times stands.
using TimerProc = int32_t (*)(void* param);

constexpr int32_t TIMER_NOT_ARMED = -1;

enum : uint32_t {
    TIMER_SET_ONLY_EARLIER = 1,  // TimerSet: move an armed timer only earlier
    TIMER_DELETE_WAIT = 1,       // TimerDelete: wait for a running callback
};

// Creates a timer and stores it in *timer before arming it; ms = -1 leaves it
// unarmed, any other value arms it at TimeGetMs() + ms (a delay below -1 lies
// in the past and fires at the thread's next pass). context is installed as
// the thread's property context while proc runs. The first call starts the
// timer thread. The timer lives until TimerDelete.
void TimerCreate(ExeTimer** timer, TimerProc proc, int32_t ms, void* param, PropContext* context);

// ms = -1 disarms the timer (with TIMER_SET_ONLY_EARLIER nothing changes);
// ms < -1 becomes 120000 (logged once per timer); otherwise the timer is due at
// TimeGetMs() + ms, except that with TIMER_SET_ONLY_EARLIER an armed timer
// keeps an earlier due time. Calling it on a deleted timer is a caller error.
void TimerSet(ExeTimer* timer, int32_t ms, uint32_t flags);

// Hands the timer back; it is disarmed and freed by the timer thread before it
// runs any due timer, so once this returns the procedure runs no more unless a
// callback of it is already running. With TIMER_DELETE_WAIT the call also
// waits while a callback with the same procedure runs (fatal "AssertCanWait"
// on a thread that may not wait); never from the timer's own procedure.
// Deleting twice is fatal ("!timer->deleteLink.IsLinked()").
void TimerDelete(ExeTimer* timer, uint32_t flags);

// Stops the timer thread (waiting up to ms), frees the deleted timers, and
// checks that no timer is armed ("!s_timerProcs.Root()") and no tick
// procedure is registered ("!s_idleProcs.Count()"). Called by ExeApiShutdown.
void TimerShutdown(uint32_t ms);

// ---------------------------------------------------------------------------
// Named threads.

// The operating system's thread handle.
using OsThread = void*;

struct ThreadRecord;

// A thread body receives its record (param is the caller's) and returns the
// thread's exit code.
using ThreadProc = uint32_t (*)(ThreadRecord* record);

constexpr unsigned THREAD_NAME_CHARS = 16;  // 15 characters and the terminator

// A thread's record (opaque): one per thread started by ThreadCreate; lives
// while the body runs and is freed by the thread itself when the body
// returns. The body reads what it was started with through these.
void* ThreadGetParam(const ThreadRecord* record);        // the caller's param
const wchar_t* ThreadGetName(const ThreadRecord* record);  // cut to 15 characters

// Starts body on a new thread with param and a short name (longer names are
// cut to 15 characters). The thread is listed and counted while its body
// runs. Failure to start a thread is fatal ("_beginthreadex"). The caller owns
// the returned handle and closes it.
OsThread ThreadCreate(ThreadProc body, void* param, const wchar_t* name);

// Waits without limit until the thread has ended, then closes its handle.
void ThreadWaitAndClose(OsThread thread);

// COM for the calling thread (single-threaded apartment). True when the
// thread must call ThreadComUninitialize before it ends (also when COM was
// already initialised there); false when COM refused.
bool ThreadComInitialize();
void ThreadComUninitialize();

// Raises the calling thread's priority one step above normal.
void ThreadSetPriorityAboveNormal();

// Watchdog flags.
enum : uint32_t {
    THREAD_WATCHDOG_KEY_CHORD = 1,  // dump the threads while Ctrl+Alt+Shift+D+L is held
};

// flags = (flags | set) & ~clear. A nonzero set starts the watchdog thread
// once; it checks the key chord every 5 seconds and writes a thread dump when
// it is held.
void ThreadEnableWatchdog(uint32_t set, uint32_t clear);

// Stops the watchdog (waiting up to ms), then waits up to 10 seconds for the
// listed threads to end; any still listed are reported as "Deadlock on
// shutdown" with a thread dump. Called by ExeApiShutdown.
void ThreadShutdown(uint32_t ms);

// ---------------------------------------------------------------------------
// Test seam: perturbation of the workers and the asynchronous files. A stress
// test installs perturb to widen the windows around the points where the
// workers take and leave their locks and complete requests (with short sleeps
// or yields), so that a race there shows within a short run. point names the
// place (EXE_POINT_*). The product never installs hooks.

enum : uint32_t {
    EXE_POINT_QUEUED = 1,   // a request was queued; its worker is not woken yet
    EXE_POINT_SERVE,        // a worker is about to take the worker lock to serve
    EXE_POINT_TRANSFER,     // a file request holds its file's lock, before the transfer
    EXE_POINT_NOTIFY,       // a file request's transfer is done, before its notification
    EXE_POINT_RAN,          // a request has run, before it is marked finished
    EXE_POINT_FINISHED,     // a request is finished and its waiters woken
    EXE_POINT_WAIT,         // a waiter has registered for a request, before it waits
    EXE_POINT_CLOSE,        // a file's opener is closing it
};

struct ExeTestHooks {
    // Called on any thread; no lock of this layer is held, except the
    // file's own lock at EXE_POINT_TRANSFER. May sleep.
    void (*perturb)(uint32_t point);
    // Called by each worker right before it waits: its number (1 or 2),
    // whether it ran a tick pass and whether it served a request in this
    // turn, and the wait's timeout (0: a check of the destroy event only;
    // all ones: no limit).
    void (*workerWait)(uint32_t worker, bool ranPass, bool served, uint32_t waitMs);
    // Called before every file transfer and flush (queued or immediate) with
    // its type (NOTIFY_FILE_READ, NOTIFY_FILE_WRITE, NOTIFY_FILE_FLUSH). 0
    // lets it run; any other value fails it as if the system call had failed
    // with that Windows error, before any byte is moved.
    uint32_t (*fileTransfer)(uint32_t type, uint64_t offset, uint32_t bytes);
    // Replaces what a write that failed for a full disk does (the product
    // shows "Disk full!" and ends the process); returning lets the write be
    // reported as failed.
    void (*fileDiskFull)();
};

// Installs hooks (kept by pointer: they must live while installed; a null
// table, or a null slot, removes them). Any thread may call; the workers
// read the table as they go.
void ExeSetTestHooks(const ExeTestHooks* hooks);
