// Internal seam of the clocks: tests replace the system's time sources so that
// they can set the time instead of waiting for it.
#pragma once

#include <cstdint>

// The sources behind TimeGetMs, TimeGetFileTime and the performance counter.
// A counter or frequency query returns false when it fails.
struct ClockSources {
    uint32_t (*getSystemMs)();
    uint64_t (*getFileTime)();
    bool (*queryCounter)(uint64_t* count);
    bool (*queryFrequency)(uint64_t* frequency);
};

// Installs sources (copied); null restores the system's. Used only while no
// other thread reads the clocks.
void IClockSetSources(const ClockSources* sources);

// The system's own sources, for a replacement that keeps some of them.
const ClockSources* IClockGetSystemSources();

// Sets the offset; 0 makes the next TimeGetMs choose it again from the system
// time it reads then.
void IClockSetOffset(uint32_t offset);

// The offset in use (0 while none has been chosen).
uint32_t IClockGetOffset();

// The OS_TIME_FORMAT_ flags of a time format string such as "HH:mm:ss".
uint32_t IOsTimeFormatFlagsOf(const wchar_t* format);
