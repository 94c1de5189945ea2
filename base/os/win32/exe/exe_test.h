// Shared by the exe API's tests.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "base/os/exe.h"
#include "base/os/win32/exe/exe_int.h"

namespace exetest {

// Generous: a hand-off between threads that takes this long has hung.
constexpr DWORD HANDOFF_MS = 10000;

struct Event {
    Event() : handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set() { SetEvent(handle); }
    bool Wait(DWORD ms = HANDOFF_MS) { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }
    HANDLE handle;
};

// A target whose requests do nothing but leave the worker lock.
class NullTarget : public ExeRequestTarget {
public:
    void Destroy() override { destroyed = true; }
    void Run(void*, ExeWorkerLock* workerLock, uint32_t) override { workerLock->Leave(); }
    void Release(void*) override {}
    bool destroyed = false;
};

inline uint32_t QuickThread(ThreadRecord*) {
    return 0;
}

inline int32_t NeverCalledTimer(void*) {
    return TIMER_NOT_ARMED;
}

inline uint32_t NeverCalledTick(uint32_t, uint32_t) {
    return TICK_NO_LIMIT;
}

// From another thread, takes every lock of the exe API once (tick list, API
// and worker locks, thread list, timer lock). True when that thread got
// through: a caller that held one of the locks would make it wait.
inline bool OtherThreadTakesEveryLock() {
    Event done;
    static NullTarget target;
    std::thread other([&] {
        TimerAddTickProc(NeverCalledTick);
        TimerRemoveTickProc(NeverCalledTick);
        IExeWaitRequest(IExeQueueRequest(&target, nullptr), INFINITE);
        ThreadWaitAndClose(ThreadCreate(QuickThread, nullptr, L"LockProbe"));
        IThreadForEach([](ThreadRecord*, void*) {}, nullptr);
        ExeTimer* timer = nullptr;
        TimerCreate(&timer, NeverCalledTimer, TIMER_NOT_ARMED, nullptr, nullptr);
        TimerSet(timer, 1000000, 0);
        TimerDelete(timer, 0);
        done.Set();
    });
    const bool ok = done.Wait();
    if (ok)
        other.join();
    else
        other.detach();
    return ok;
}

}  // namespace exetest
