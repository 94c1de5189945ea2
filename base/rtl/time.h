// The clock front end every module reads.
//
// By default the readers pass the platform clocks through (TimeGetMs, a
// wrapping millisecond counter, and TimeGetFileTime, UTC in 100-ns units since
// 1601). When the event system switches to context clocks, each property
// context carries a simulated clock in its time slot, which the event loop
// sets once and advances every tick; the "current" readers then return that
// context's time, so that a recorded run replays with its recorded time.
// A thread without a context reads the default context, whose time slot is
// empty, and so gets the real clocks.
//
// The program's epoch for seconds and minutes is 2001-01-01 00:00 UTC.
#pragma once

#include <cstdint>

#include "base/os/osclock.h"

// 100-ns units from 1601-01-01 to 2001-01-01.
constexpr uint64_t TIME_EPOCH_FILETIME = 126227808000000000ull;

// The current context's milliseconds in context-clock mode when it has a time
// record (one that was never set is fatal: "context->realTime"); else TimeGetMs.
uint32_t TimeGetCurrentMs();

// TimeGetMs, never simulated.
uint32_t TimeGetRealMs();

// The current context's FILETIME in context-clock mode when it has a time
// record (fatal when never set); else TimeGetFileTime.
uint64_t TimeGetCurrentFileTime();

// Whole seconds since the epoch of the current FILETIME.
int64_t TimeGetSeconds();

// Whole minutes since the epoch of the current FILETIME.
int32_t TimeGetMinutes();

int64_t TimeFileTimeToSeconds(uint64_t fileTime);
uint64_t TimeSecondsToFileTime(int64_t seconds);

// Sets the calling thread's current context's clock, once: fileTime must be
// non-zero ("realTime") and the clock not set before ("!context->realTime").
void TimeSetReal(uint64_t fileTime, uint32_t ms);

// Advances the current context's clock by ms and returns its new millisecond
// value. Fatal when the clock was never set ("context->realTime").
uint32_t TimeAdvance(uint32_t ms);

// Process-wide clock mode, written by the event system.
void TimeUseContextClock();
void TimeUseRealClock();

// Units of TimeSplitUnits, smallest first.
enum : uint32_t {
    TIME_UNIT_SECONDS,
    TIME_UNIT_MINUTES,
    TIME_UNIT_HOURS,
    TIME_UNIT_DAYS,
    TIME_UNIT_WEEKS,
    TIME_UNIT_MONTHS,  // 30.43685 days
    TIME_UNIT_YEARS,   // 365.2422 days
    TIME_NUM_UNITS
};

struct TimeUnitCount {
    uint32_t unit;   // TIME_UNIT_
    uint32_t count;  // whole units
};

// Expresses seconds in the largest unit of which at least one fits (truncated
// count); below a minute the unit is seconds.
void TimeSplitUnits(uint32_t seconds, TimeUnitCount* out);
