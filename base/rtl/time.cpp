/*
 * Answers time queries either from the platform clocks or from a simulated clock kept in the
 * current property context, and converts between FILETIMEs, seconds and minutes. A process-wide
 * mode picks the source on every read, and a context without a time record falls back to the
 * platform. A simulated clock must be set once before it is read or advanced.
 */
#include "base/rtl/time.h"

#include <atomic>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/prop.h"

namespace {

// A context's simulated clock (the time slot's state object).
struct TimeRecord {
    uint64_t realTime;  // FILETIME; 0 until TimeSetReal
    uint32_t ms;        // simulated millisecond counter
    uint32_t reserved;
};
static_assert(sizeof(TimeRecord) == 16);

enum : uint32_t {
    CLOCK_MODE_INITIAL = 0,  // real clocks
    CLOCK_MODE_CONTEXT = 1,
    CLOCK_MODE_REAL = 2,
};

// Written by the event system's thread, read by every thread; the readers need
// no ordering with anything else.
std::atomic<uint32_t> s_clockMode{CLOCK_MODE_INITIAL};

// Zeroed memory leaves realTime at 0, the unset state that TimeSetReal requires and the readers
// reject.
void* CreateTimeRecord() {
    return MEM_ALLOC(sizeof(TimeRecord), MEM_FLAG_ZERO);
}

void DestroyTimeRecord(void* record) {
    MemFree(record);
}

// These initialisers run for their side effect, registering the slot's create and destroy
// procedures during static initialisation.
[[maybe_unused]] const int s_createSlot = PropSetCreateProc(PROP_SLOT_TIME, CreateTimeRecord);
[[maybe_unused]] const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_TIME, DestroyTimeRecord);

// The record the current readers follow, or null for the real clocks.
TimeRecord* SimulatedClock() {
    if (s_clockMode.load(std::memory_order_relaxed) != CLOCK_MODE_CONTEXT)
        return nullptr;
    return (TimeRecord*)PropGet(PROP_SLOT_TIME);
}

// The current context's record, for the calls that change it.
TimeRecord* ContextRecord() {
    // The clock mode is not consulted, so a record can be set and advanced while readers still use
    // the real clocks.
    auto* context = (TimeRecord*)PropGet(PROP_SLOT_TIME);
    ASSERT(context);
    return context;
}

constexpr uint64_t FILE_TIME_PER_SECOND = 10000000;
constexpr uint64_t FILE_TIME_PER_MINUTE = 600000000;
constexpr uint64_t EPOCH_MINUTES = 210379680;  // TIME_EPOCH_FILETIME in minutes
static_assert(EPOCH_MINUTES * FILE_TIME_PER_MINUTE == TIME_EPOCH_FILETIME);

}  // namespace

uint32_t TimeGetCurrentMs() {
    if (TimeRecord* context = SimulatedClock()) {
        ASSERT(context->realTime);
        return context->ms;
    }
    return TimeGetMs();
}

uint32_t TimeGetRealMs() {
    return TimeGetMs();
}

uint64_t TimeGetCurrentFileTime() {
    if (TimeRecord* context = SimulatedClock()) {
        ASSERT(context->realTime);
        return context->realTime;
    }
    return TimeGetFileTime();
}

int64_t TimeGetSeconds() {
    return TimeFileTimeToSeconds(TimeGetCurrentFileTime());
}

int32_t TimeGetMinutes() {
    // Dividing before subtracting rounds times before the epoch down: one second before it gives
    // 210379679 - 210379680 = -1.
    return (int32_t)((int64_t)(TimeGetCurrentFileTime() / FILE_TIME_PER_MINUTE) - (int64_t)EPOCH_MINUTES);
}

int64_t TimeFileTimeToSeconds(uint64_t fileTime) {
    return (int64_t)(fileTime - TIME_EPOCH_FILETIME) / (int64_t)FILE_TIME_PER_SECOND;
}

uint64_t TimeSecondsToFileTime(int64_t seconds) {
    // Negative seconds wrap in the unsigned product and the addition wraps them back: -1 gives the
    // epoch less 10000000.
    return (uint64_t)seconds * FILE_TIME_PER_SECOND + TIME_EPOCH_FILETIME;
}

void TimeSetReal(uint64_t fileTime, uint32_t ms) {
    const uint64_t realTime = fileTime;
    ASSERT(realTime);
    TimeRecord* context = ContextRecord();
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = ms;
}

uint32_t TimeAdvance(uint32_t ms) {
    TimeRecord* context = ContextRecord();
    ASSERT(context->realTime);
    // One millisecond is 10000 units of 100 ns. The cast comes first because a 32-bit product
    // would overflow from 429497 ms on.
    context->realTime += (uint64_t)ms * 10000;
    context->ms += ms;
    return context->ms;
}

void TimeUseContextClock() {
    s_clockMode.store(CLOCK_MODE_CONTEXT, std::memory_order_relaxed);
}

void TimeUseRealClock() {
    s_clockMode.store(CLOCK_MODE_REAL, std::memory_order_relaxed);
}

void TimeSplitUnits(uint32_t seconds, TimeUnitCount* out) {
    static const uint32_t UNIT_SECONDS[TIME_NUM_UNITS] = {
        1, 60, 3600, 86400, 604800, 2629744, 31556926,
    };
    // Searches from years down; the bound on the unit ends the loop for 0 seconds. 3599 is below
    // 3600, so it stops at minutes with 3599 / 60 = 59.
    uint32_t unit = TIME_NUM_UNITS - 1;
    while (unit > TIME_UNIT_SECONDS && seconds < UNIT_SECONDS[unit])
        --unit;
    out->unit = unit;
    out->count = seconds / UNIT_SECONDS[unit];
}
