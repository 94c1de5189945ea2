// The program's time sources and the per-thread slot of the current property
// context.
//
// TimeGetMs is the millisecond clock that every timeout, timer and frame time
// is based on. Its origin is chosen so that the 32-bit value wraps (across the
// signed or the unsigned boundary) within the first 65.5 seconds of a run:
// code that compares times takes the signed 32-bit difference and is made to
// meet the wrap early rather than after weeks. TimeGetFileTime is wall-clock
// UTC. A worker clock (COsWorkerClock) gives a finer millisecond reading built
// on the performance counter but kept on TimeGetMs's origin.
#pragma once

#include <cstdint>

struct PropContext;

// Milliseconds: the system's multimedia time plus the process-wide offset
// (mod 2^32). The offset is chosen at the first call, which a static
// initializer makes before the main function. Any thread may call.
uint32_t TimeGetMs();

// The current UTC time as a FILETIME: 100-ns units since 1601-01-01 00:00.
uint64_t TimeGetFileTime();

// A millisecond clock read from the performance counter, kept within 100 ms of
// TimeGetMs and never stepping back. It belongs to the one thread that reads
// it (each worker thread keeps one on its stack).
class COsWorkerClock {
public:
    // Takes the counter's frequency and the base: the current counter and
    // TimeGetMs. A failed counter query is fatal ("result").
    COsWorkerClock();

    // The current reading: the counter's time while it stays within 100 ms of
    // TimeGetMs's progress; when the two part, TimeGetMs's value, or the last
    // reading while that is ahead. Never below a reading returned before.
    uint32_t Read();

private:
    uint64_t m_frequency;  // counter ticks per second
    uint64_t m_baseCount;  // counter value at the base
    uint32_t m_baseMs;     // TimeGetMs value at the base
    uint32_t m_lastMs;     // the last value Read returned
};

// The calling thread's current property context, or null (every new thread
// starts with none). The value PROP_CONTEXT_FORBIDDEN marks a thread on which
// no context may be used.
PropContext* PropContextGet();

// Makes context (null allowed) the calling thread's current one. The previous
// one is neither released nor remembered: callers restore what they replaced.
void PropContextSet(PropContext* context);

#define PROP_CONTEXT_FORBIDDEN ((PropContext*)~(uintptr_t)0)

// The performance counter (fatal "result" when the query fails).
uint64_t OsTimeGetCounter();

// counts * 1000 / frequency (64-bit product and quotient), truncated to 32
// bits. Queries the frequency on every call (fatal "result" when that fails).
uint32_t OsTimeCountsToMs(uint64_t counts);

// counts * 1000000 / frequency, truncated to 32 bits: the high half of the
// result is always 0. Queries the frequency as OsTimeCountsToMs does.
uint64_t OsTimeCountsToUs(uint64_t counts);

// A broken-down date and time.
struct OsTimeDesc {
    int32_t year;
    int32_t month;      // 1-12
    int32_t day;        // 1-31
    int32_t dayOfWeek;  // 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
};
static_assert(sizeof(OsTimeDesc) == 28);

// The FILETIME of a packed day and minute: the low 16 bits are days since
// 1900-01-01, the high 16 bits minutes into that day.
uint64_t OsTimeFromDayMinute(uint32_t packed);

// The UTC date and time of a FILETIME. A null desc is fatal ("desc").
void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc);

// As OsTimeToDesc after conversion to the user's local time.
void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc);

enum : uint32_t {
    OS_TIME_FORMAT_24_HOUR   = 1,  // the format has an upper-case 'H'
    OS_TIME_FORMAT_AM_PM     = 2,  // no 'H', and a 't' (AM/PM marker)
    OS_TIME_FORMAT_TWO_DIGIT = 4,  // "hh" in either case
};

// The OS_TIME_FORMAT_ flags of the user's time format (locale setting).
uint32_t OsTimeGetFormatFlags();
