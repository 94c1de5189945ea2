// Internal to the exe API: the operation table, the workers' request queue
// that the asynchronous files plug into, the thread list, and the seams the
// tests use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/os/exe.h"
#include "base/os/exefile.h"
#include "base/rtl/list.h"

// ---------------------------------------------------------------------------
// The operation table. Public entry points call through it; slots without a
// public entry are filled but called by nothing else. The slot order is fixed.

struct ExeSocket;
struct ExeAddress;
// Socket notifications; nonzero keeps the connection.
using SocketNotifyProc = int (*)(ExeSocket* socket, uint32_t code, void* view, uint32_t* userWord);

struct ExeApi {
    void (*requestShutdown)();                                       // 0
    void (*run)();                                                   // 1
    void (*initialize)();                                            // 2
    void (*destroy)(uint32_t ms);                                    // 3
    void (*sleep)(uint32_t ms);                                      // 4
    void (*reserved5)();                                             // 5
    void* (*allocBuffer)(uint32_t bytes);                            // 6
    void (*freeBuffer)(void* buffer);                                // 7
    ExeFile* (*fileOpen)(const wchar_t* fullPath, FileNotifyProc notifyProc, uint32_t* error,
                         uint32_t flags, uint32_t reserved, uint32_t userWord, uint64_t* size,
                         uint64_t* lastWriteTime);                   // 8
    ExeFile* (*fileOpenEx)(const wchar_t* path, FileNotifyProc notifyProc, uint32_t* error,
                           uint32_t access, uint32_t creation, uint32_t share, uint32_t attributes,
                           uint32_t userWord, uint64_t* size, uint64_t* lastWriteTime);  // 9
    void (*fileClose)(ExeFile* file, uint64_t size);                 // 10
    uint32_t (*fileRead)(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes,
                         uint32_t flags, uint32_t param);            // 11
    uint32_t (*fileWrite)(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                          uint32_t flags, uint32_t param);           // 12
    uint32_t (*fileFlush)(ExeFile* file, uint32_t notify, uint64_t size, uint32_t param);  // 13
    int (*reserved14)();                                             // 14
    int (*fileWaitRequest)(ExeFile* file, uint32_t key, uint32_t ms);  // 15
    uint32_t (*fileQueueNotify)(ExeFile* file, uint32_t notify, uint32_t param);  // 16
    void (*fileSetTime)(ExeFile* file, uint64_t lastWriteTime);      // 17
    int (*socketConnect)(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc notifyProc,
                         uint32_t reserved1, uint32_t connectParam, const void* initialData,
                         uint32_t initialBytes, uint32_t reserved2, uint32_t reserved3,
                         uint32_t sendBufferBytes, uint32_t receiveBufferBytes);  // 18
    void (*socketCancelConnect)(SocketNotifyProc notifyProc, uint32_t socketId);  // 19
    int (*socketSend)(ExeSocket* socket, const void* data, uint32_t bytes);  // 20
    int (*socketSendNotify)(ExeSocket* socket, const void* data, uint32_t bytes,
                            uint32_t param);                         // 21
    void (*socketDisconnect)(ExeSocket* socket, int post);           // 22
    void (*socketDelete)(ExeSocket* socket);                         // 23
    void (*socketSetNotifyProc)();                                   // 24
    void (*reserved25)();                                            // 25
    void (*socketSetNagle)(ExeSocket* socket, int on);               // 26
    int (*reserved27)();                                             // 27
    void (*reserved28)();                                            // 28
    void (*reserved29)();                                            // 29
};
static_assert(sizeof(ExeApi) == 30 * sizeof(void*));

// The filled table (filled once, at static initialisation).
const ExeApi* IExeGetApi();

// The slots of the worker module (exeworker.cpp).
void IExeWorkerRequestShutdown();
void IExeWorkerRun();
void IExeWorkerInitialize();
void IExeWorkerDestroy(uint32_t ms);
int IExeWorkerWaitRequestSlot(ExeFile* file, uint32_t key, uint32_t ms);

// The file slots (exefile.cpp) and socket slots (exesocket.cpp).
ExeFile* IExeFileOpen(const wchar_t* fullPath, FileNotifyProc notifyProc, uint32_t* error,
                      uint32_t flags, uint32_t reserved, uint32_t userWord, uint64_t* size,
                      uint64_t* lastWriteTime);
ExeFile* IExeFileOpenEx(const wchar_t* path, FileNotifyProc notifyProc, uint32_t* error,
                        uint32_t access, uint32_t creation, uint32_t share, uint32_t attributes,
                        uint32_t userWord, uint64_t* size, uint64_t* lastWriteTime);
void IExeFileClose(ExeFile* file, uint64_t size);
uint32_t IExeFileRead(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                      uint32_t param);
uint32_t IExeFileWrite(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                       uint32_t flags, uint32_t param);
uint32_t IExeFileFlush(ExeFile* file, uint32_t notify, uint64_t size, uint32_t param);
uint32_t IExeFileQueueNotify(ExeFile* file, uint32_t notify, uint32_t param);
void IExeFileSetTime(ExeFile* file, uint64_t lastWriteTime);

int IExeSocketConnect(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc notifyProc,
                      uint32_t reserved1, uint32_t connectParam, const void* initialData,
                      uint32_t initialBytes, uint32_t reserved2, uint32_t reserved3,
                      uint32_t sendBufferBytes, uint32_t receiveBufferBytes);
void IExeSocketCancelConnect(SocketNotifyProc notifyProc, uint32_t socketId);
int IExeSocketSend(ExeSocket* socket, const void* data, uint32_t bytes);
int IExeSocketSendNotify(ExeSocket* socket, const void* data, uint32_t bytes, uint32_t param);
void IExeSocketDisconnect(ExeSocket* socket, int post);
void IExeSocketDelete(ExeSocket* socket);
void IExeSocketSetNagle(ExeSocket* socket, int on);

// Ends the socket thread; called by the workers' destroy.
void ExeSocketShutdown();
// Ends the host-name lookups; called by ExeApiShutdown.
void IExeLookupShutdown();

// ---------------------------------------------------------------------------
// The workers' request queue.
//
// A request runs one operation against a target. Requests are served one per
// worker turn, oldest first. Queuing sets the workers' signal event, which
// wakes one sleeping worker. A key (1 to 0xFFFFFFFF, wrapping to 1) names a
// request from queuing until it has finished.

// The worker lock as the run step of a request receives it: held on entry.
// The target leaves it (once) before it performs its transfer or calls a
// notification, so that no lock of this layer is held while outside code
// runs; a target that takes a lock of its own to keep its requests in order
// takes it before it leaves this one. Returning with it still held is fatal
// ("!workerLock->IsHeld()").
class ExeWorkerLock {
public:
    void Leave();
    bool IsHeld() const { return m_held; }

private:
    friend bool IExeServeOneRequest();
    ExeWorkerLock() = default;
    bool m_held = true;
};

// A reference-counted object that requests run against. The count starts at
// 1 for the creator; each queued request holds one more reference until it
// has finished.
class ExeRequestTarget {
public:
    ExeRequestTarget() = default;
    ExeRequestTarget(const ExeRequestTarget&) = delete;
    ExeRequestTarget& operator=(const ExeRequestTarget&) = delete;

    // Called (outside the worker lock) when the count drops to 0.
    virtual void Destroy() = 0;
    // Performs an operation on a worker; see ExeWorkerLock.
    virtual void Run(void* operation, ExeWorkerLock* workerLock, uint32_t key) = 0;
    // Frees an operation after its run step, outside every lock of this layer.
    virtual void Release(void* operation) = 0;

    uint32_t RefCount() const;

protected:
    ~ExeRequestTarget() = default;

private:
    friend uint32_t IExeQueueRequest(ExeRequestTarget*, void*);
    friend void IExeReleaseTarget(ExeRequestTarget*);
    friend bool IExeServeOneRequest();
    std::atomic<long> m_refCount{1};
};

// Queues operation against target (adding a reference to it), wakes a worker
// and returns the request's key. Fatal ("!s_destroying") between the start of
// the workers' destroy and the next initialise.
uint32_t IExeQueueRequest(ExeRequestTarget* target, void* operation);

// Drops one reference to target under the worker lock; the last one destroys
// it (after the lock is left).
void IExeReleaseTarget(ExeRequestTarget* target);

// Waits up to ms (all ones: no limit) until the request with this key has
// finished. 1 when it has finished (or was never queued), 0 when it is still
// queued or running at the end of the wait (at once for ms 0).
int IExeWaitRequest(uint32_t key, uint32_t ms);

// A worker's step 4: serves the oldest pending request, if any; true when one
// was served.
bool IExeServeOneRequest();

// Test seam: sets the key counter (the next key is counter + 1, or 1 after all ones).
void IExeSetKeyCounter(uint32_t counter);

// Calls the installed perturbation (ExeSetTestHooks) at point; nothing
// without one.
void IExePerturb(uint32_t point);
// The installed test hooks, or a table with every slot empty.
const ExeTestHooks& IExeGetTestHooks();

// ---------------------------------------------------------------------------
// Shared state of the API module (exeapi.cpp).

// The calling thread's may-not-wait mark (the s_tlsFailWaitCall slot).
bool IExeThreadMayWait();
void IExeSetThreadMayNotWait(bool mayNotWait);

void IIoPerfIncrement(uint32_t id);
void IIoPerfDecrement(uint32_t id);

// The number of registered tick procedures.
unsigned ITickProcCount();

// The multimedia timer period to begin for a device's minimum and maximum
// period: the minimum, at least 1 ms, capped at the maximum.
uint32_t IExeChooseTimerPeriod(uint32_t minPeriod, uint32_t maxPeriod);

// ---------------------------------------------------------------------------
// Named threads and the watchdog (exethread.cpp).

// Writes a dump of the listed threads; the caller holds the thread-list lock.
// The crash-report module installs the real writer; until then the dump is a
// log entry naming the listed threads.
using ThreadDumpProc = void (*)();
void IThreadSetDumpProc(ThreadDumpProc proc);

// A thread's record (base/os/exe.h keeps it opaque).
struct ThreadRecord {
    TLink<ThreadRecord> link;         // in the thread list, in start order
    ThreadProc body;
    OsThread handle;
    void* param;                      // the caller's
    wchar_t name[THREAD_NAME_CHARS];  // cut to 15 characters
};

// Runs fn for every listed thread, in start order, under the thread-list lock.
void IThreadForEach(void (*fn)(ThreadRecord* record, void* context), void* context);

// Whether the calling thread holds the thread-list lock, for the dump
// writers' assertions.
bool IThreadListIsLocked();

// Stops the watchdog thread (waiting up to ms) and closes its event; step one
// of ThreadShutdown.
void IThreadStopWatchdog(uint32_t ms);

// What tests observe of the watchdog: the flag word and the watchdog's thread
// handle (null when not running).
uint32_t IThreadGetWatchdogFlags();
OsThread IThreadGetWatchdogThread();

// Test seams of the watchdog; the product never installs them.
struct ThreadTestHooks {
    // The key source: true while the virtual key is held (null: the
    // keyboard's asynchronous state). Called on the watchdog thread.
    bool (*keyDown)(int virtualKey);
    // The check period in milliseconds (0: five seconds), read as each wait
    // starts.
    uint32_t watchdogPeriodMs;
};
// Installs hooks (kept by pointer: they must live while installed; null
// removes them). Any thread may call; the watchdog reads the table as it goes.
void IThreadSetTestHooks(const ThreadTestHooks* hooks);

// ---------------------------------------------------------------------------
// Timer seams (exetimer.cpp).

// True when the timer is armed, with its due time.
bool ITimerGetDue(const ExeTimer* timer, uint32_t* due);
// Wakes the timer thread and waits (up to 10 seconds) until it has finished a
// full pass that began after this call: every timer due at the current time
// has run and every deleted timer is freed. False on timeout.
bool ITimerSync();
// The timer thread's handle, or null while it does not run.
OsThread ITimerGetThread();
