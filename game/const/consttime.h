// Times and durations as coded game text: long and short dates, clock-style
// durations, a count and its unit, hours and minutes, times of day. A time
// is a 64-bit file time, split by the platform layer in local time (or in
// universal time where said). Every result is a scratch coded string (the
// text module's rule: valid until the next TextReleaseBuffers, on the thread
// of the current property context).
#pragma once

#include <cstdint>

#include "base/rtl/time.h"

// Flags of ConstTimeFormatTimeOfDay.
enum : uint32_t {
    CONST_TIME_24_HOUR = 1,  // the hour 0..23
    CONST_TIME_AM_PM = 2,    // text 1634 with am or pm (never with CONST_TIME_24_HOUR)
    CONST_TIME_TWO_DIGIT_HOUR = 4,
    CONST_TIME_UNIVERSAL = 8,  // split in universal time, not local time
};

// Text 1631: day-of-week name, day, month name, year (local time).
const wchar_t* ConstTimeFormatDateLong(uint64_t fileTime);
// Text 1630 (numeric set) or 61774 with day, month and year (local time).
const wchar_t* ConstTimeFormatDateShort(uint64_t fileTime, bool numeric);
// Minutes and seconds ("%02u"): below an hour text 31896, else text 31895
// with the hours ("%02u") too.
const wchar_t* ConstTimeFormatClock(uint32_t seconds);
// Text 1635: the count and the unit's name (asserts
// "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)").
const wchar_t* ConstTimeFormatElapsedDesc(const TimeUnitCount& simpleElapsedDesc);
// The seconds in their largest whole unit (TimeSplitUnits), as above.
const wchar_t* ConstTimeFormatElapsed(uint32_t seconds);
// Text 59835: hours and minutes with their unit names.
const wchar_t* ConstTimeFormatHoursMinutes(uint32_t seconds);
// The long name (or the short one with abbreviated set) of month 1..12 as
// a coded string (asserts "month" and "month < arrsize(s_monthStr)").
const wchar_t* ConstTimeGetMonthName(uint32_t month, bool abbreviated);
// Text 1634 (CONST_TIME_AM_PM) or 100275 with the hour and minutes and, for
// 1634, am (1632) or pm (1633). Asserts "!showAmPm || !use24".
const wchar_t* ConstTimeFormatTimeOfDay(uint64_t fileTime, uint32_t flags);
