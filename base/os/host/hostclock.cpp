// Clocks and the thread's property context for the native build, from the
// POSIX monotonic and real-time clocks. The millisecond clock keeps the
// product's early wrap, so that code under test meets it here too.
#include "base/os/osclock.h"

#include <time.h>

#include <atomic>

namespace {

constexpr uint64_t NS_PER_SECOND = 1000000000ull;
// FILETIME of 1970-01-01 00:00 UTC.
constexpr uint64_t UNIX_EPOCH_FILE_TIME = 116444736000000000ull;

std::atomic<uint32_t> s_offset{0};
thread_local PropContext* t_propContext = nullptr;

uint64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * NS_PER_SECOND + (uint64_t)now.tv_nsec;
}

// The same choice as the product's: the clock crosses 0x7FFFFFFF/0x80000000
// or 0xFFFFFFFF/0 within 65536 ms of the start.
uint32_t ChooseOffset(uint32_t t) {
    const uint32_t x = 0x7FFF0000u | (t & 0xFFFFu) | ((t & 0x80u) ? 0u : 0x80000000u);
    return (x - t) | 1u;
}

[[maybe_unused]] const uint32_t s_startMs = TimeGetMs();

}  // namespace

uint32_t TimeGetMs() {
    const uint32_t t = (uint32_t)(MonotonicNs() / 1000000u);
    uint32_t offset = s_offset.load(std::memory_order_relaxed);
    if (!offset) {
        uint32_t expected = 0;
        offset = ChooseOffset(t);
        if (!s_offset.compare_exchange_strong(expected, offset, std::memory_order_relaxed))
            offset = expected;
    }
    return t + offset;
}

uint64_t TimeGetFileTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return UNIX_EPOCH_FILE_TIME + (uint64_t)now.tv_sec * 10000000u + (uint64_t)now.tv_nsec / 100u;
}

// The monotonic clock is both fine and steady, so the worker clock only
// guards against a reading below an earlier one.
COsWorkerClock::COsWorkerClock() {
    m_frequency = NS_PER_SECOND;
    m_baseCount = OsTimeGetCounter();
    m_baseMs = m_lastMs = TimeGetMs();
}

uint32_t COsWorkerClock::Read() {
    const uint32_t now = TimeGetMs();
    if ((int32_t)(now - m_lastMs) > 0)
        m_lastMs = now;
    return m_lastMs;
}

PropContext* PropContextGet() {
    return t_propContext;
}

void PropContextSet(PropContext* context) {
    t_propContext = context;
}

uint64_t OsTimeGetCounter() {
    return MonotonicNs();
}

uint32_t OsTimeCountsToMs(uint64_t counts) {
    return (uint32_t)(counts * 1000 / NS_PER_SECOND);
}

uint64_t OsTimeCountsToUs(uint64_t counts) {
    return (uint32_t)(counts * 1000000 / NS_PER_SECOND);
}
