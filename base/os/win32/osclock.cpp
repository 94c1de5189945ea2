#include "base/os/osclock.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>

#include "base/os/oserr.h"
#include "base/os/win32/osclock_int.h"
#include "base/os/win32/oswin.h"

namespace {

uint32_t SystemMs() {
    return timeGetTime();
}

uint64_t SystemFileTime() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return OsFileTimeToU64(ft);
}

bool SystemCounter(uint64_t* count) {
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value))
        return false;
    *count = (uint64_t)value.QuadPart;
    return true;
}

bool SystemFrequency(uint64_t* frequency) {
    LARGE_INTEGER value;
    if (!QueryPerformanceFrequency(&value) || value.QuadPart <= 0)
        return false;
    *frequency = (uint64_t)value.QuadPart;
    return true;
}

constexpr ClockSources SYSTEM_SOURCES = {SystemMs, SystemFileTime, SystemCounter, SystemFrequency};

// Constant-initialised, so the sources are in place before any static
// initializer reads a clock.
ClockSources s_sources = SYSTEM_SOURCES;

// 0 until chosen; once chosen it is odd, so never 0 again.
std::atomic<uint32_t> s_offset{0};

// The thread's property context lives in a Windows TLS slot: the compiler's
// thread_local goes through an emulation that takes a lock on every read,
// and the context is read on every property lookup.
DWORD OsPropContextSlot() {
    static const DWORD s_propContextSlot = TlsAlloc();
    return s_propContextSlot;
}

// The offset that puts the first reading at X (+1), where X keeps the low 16
// bits of the system time t, sets bits 16 to 30, and sets bit 31 when bit 7
// of t is clear. The clock then crosses 0x7FFFFFFF/0x80000000 or
// 0xFFFFFFFF/0 within 65536 ms of the start.
uint32_t ChooseOffset(uint32_t t) {
    const uint32_t x = 0x7FFF0000u | (t & 0xFFFFu) | ((t & 0x80u) ? 0u : 0x80000000u);
    return (x - t) | 1u;
}

uint64_t QueryFrequency() {
    uint64_t frequency = 0;
    const bool result = s_sources.queryFrequency(&frequency);
    ASSERT(result);
    return frequency;
}

// The static initializer fixes the offset before other threads exist.
[[maybe_unused]] const uint32_t s_startMs = TimeGetMs();

}  // namespace

uint32_t TimeGetMs() {
    const uint32_t t = s_sources.getSystemMs();
    uint32_t offset = s_offset.load(std::memory_order_relaxed);
    if (!offset) {
        uint32_t expected = 0;
        offset = ChooseOffset(t);
        // Threads racing at the very first call chose from nearly the same
        // time; the first one's choice stands.
        if (!s_offset.compare_exchange_strong(expected, offset, std::memory_order_relaxed))
            offset = expected;
    }
    return t + offset;
}

uint64_t TimeGetFileTime() {
    return s_sources.getFileTime();
}

COsWorkerClock::COsWorkerClock() {
    m_frequency = QueryFrequency();
    m_baseCount = OsTimeGetCounter();
    m_baseMs = m_lastMs = TimeGetMs();
}

// The counter is fine-grained but may drift or jump (power states, processor
// migration); the millisecond clock is coarse but steady. The counter's time
// is trusted while the two agree within 100 ms; when they part, the base is
// restarted at this read from the millisecond clock, or from the last value
// returned when that is ahead, so that readings never go back.
uint32_t COsWorkerClock::Read() {
    const uint64_t count = OsTimeGetCounter();
    const uint32_t coarse = TimeGetMs();
    const uint32_t fine = (uint32_t)((count - m_baseCount) * 1000 / m_frequency);
    const uint32_t coarseElapsed = coarse - m_baseMs;

    if (fine - coarseElapsed <= 100 || coarseElapsed - fine <= 100) {
        const uint32_t result = m_baseMs + fine;
        m_lastMs = result;
        // Moving the base keeps the counter difference, and so the product
        // above, small.
        if (fine > 1000 && coarseElapsed > 1000) {
            m_baseCount += m_frequency;
            m_baseMs += 1000;
        }
        return result;
    }

    uint32_t result = coarse;
    if (m_lastMs - coarse < 0x7FFFFFFFu)
        result = m_lastMs;  // not behind the millisecond clock: hold it
    m_baseCount = count;
    m_baseMs = m_lastMs = result;
    return result;
}

PropContext* PropContextGet() {
    const DWORD slot = OsPropContextSlot();
    if (slot == TLS_OUT_OF_INDEXES)
        return nullptr;
    // A read clears the thread's last error: the caller's stays.
    const DWORD error = GetLastError();
    void* const context = TlsGetValue(slot);
    SetLastError(error);
    return static_cast<PropContext*>(context);
}

void PropContextSet(PropContext* context) {
    const DWORD slot = OsPropContextSlot();
    ASSERT_TEXT(slot != TLS_OUT_OF_INDEXES, "no thread slot for the property context");
    const DWORD error = GetLastError();
    TlsSetValue(slot, context);
    SetLastError(error);
}

uint64_t OsTimeGetCounter() {
    uint64_t count = 0;
    const bool result = s_sources.queryCounter(&count);
    ASSERT(result);
    return count;
}

uint32_t OsTimeCountsToMs(uint64_t counts) {
    const uint64_t frequency = QueryFrequency();
    return (uint32_t)(counts * 1000 / frequency);
}

uint64_t OsTimeCountsToUs(uint64_t counts) {
    const uint64_t frequency = QueryFrequency();
    return (uint32_t)(counts * 1000000 / frequency);
}

uint64_t OsTimeFromDayMinute(uint32_t packed) {
    const uint64_t days = packed & 0xFFFFu;
    const uint64_t minutes = packed >> 16;
    return days * 864000000000ull + minutes * 600000000ull + 94354848000000000ull;
}

static void DescFromSystemTime(const SYSTEMTIME& st, OsTimeDesc* desc) {
    desc->year = st.wYear;
    desc->month = st.wMonth;
    desc->day = st.wDay;
    desc->dayOfWeek = st.wDayOfWeek;
    desc->hour = st.wHour;
    desc->minute = st.wMinute;
    desc->second = st.wSecond;
}

void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    const FILETIME ft = OsFileTimeFromU64(fileTime);
    SYSTEMTIME st = {};
    // A value beyond the system's range (the top bit set) leaves a zero date.
    FileTimeToSystemTime(&ft, &st);
    DescFromSystemTime(st, desc);
}

void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    const FILETIME ft = OsFileTimeFromU64(fileTime);
    SYSTEMTIME utc = {};
    SYSTEMTIME local = {};
    // The zone's rule for that date (daylight saving included), not today's
    // bias.
    if (FileTimeToSystemTime(&ft, &utc) && !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        local = utc;
    DescFromSystemTime(local, desc);
}

uint32_t IOsTimeFormatFlagsOf(const wchar_t* format) {
    uint32_t flags = 0;
    bool upperH = false;
    bool marker = false;
    for (const wchar_t* p = format; *p; ++p) {
        if ((p[0] == L'h' || p[0] == L'H') && (p[1] == L'h' || p[1] == L'H'))
            flags |= OS_TIME_FORMAT_TWO_DIGIT;
        if (*p == L'H')
            upperH = true;
        if (*p == L't')
            marker = true;
    }
    if (upperH)
        flags |= OS_TIME_FORMAT_24_HOUR;
    else if (marker)
        flags |= OS_TIME_FORMAT_AM_PM;
    return flags;
}

uint32_t OsTimeGetFormatFlags() {
    wchar_t format[81] = {};
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 80))
        format[0] = 0;
    format[80] = 0;
    return IOsTimeFormatFlagsOf(format);
}

void IClockSetSources(const ClockSources* sources) {
    s_sources = sources ? *sources : SYSTEM_SOURCES;
}

const ClockSources* IClockGetSystemSources() {
    return &SYSTEM_SOURCES;
}

void IClockSetOffset(uint32_t offset) {
    s_offset.store(offset, std::memory_order_relaxed);
}

uint32_t IClockGetOffset() {
    return s_offset.load(std::memory_order_relaxed);
}
