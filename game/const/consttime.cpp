// Time texts: dates, durations and times of day as coded text with the
// names of months, days and time units.
#include "game/const/consttime.h"

#include <cstddef>
#include <cstdio>

#include "base/os/oserr.h"
#include "engine/text/text.h"
#include "game/const/const_int.h"

namespace {

template <typename T, std::size_t N>
constexpr uint32_t ArrSize(const T (&)[N]) {
    return (uint32_t)N;
}

// Indexed by month 1..12; entry 0 is never used.
const uint32_t s_monthStr[] = {0, 1606, 1607, 1608, 1609, 1610, 1611, 1612, 1613, 1614, 1615, 1616, 1617};
const uint32_t s_monthShortStr[] = {0, 1618, 1619, 1620, 1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628, 1629};
// Indexed by day of week, 0 Sunday.
const uint32_t s_dayStr[] = {1592, 1593, 1594, 1595, 1596, 1597, 1598};
// Indexed by TIME_UNIT_.
const uint32_t s_unitStrs[] = {1636, 1637, 1638, 1639, 1640, 1641, 1642};
// A time unit added without a name here stops the build, so the run-time check in
// ConstTimeFormatElapsedDesc and the enumeration agree on the bound.
static_assert(sizeof(s_unitStrs) / sizeof(s_unitStrs[0]) == TIME_NUM_UNITS);
// MonthText checks its index against the long table only; equal sizes make that check cover the
// short table too.
static_assert(sizeof(s_monthStr) == sizeof(s_monthShortStr) && sizeof(s_monthStr) / sizeof(s_monthStr[0]) == 13);
static_assert(sizeof(s_dayStr) / sizeof(s_dayStr[0]) == 7);

constexpr uint32_t TEXT_DATE_LONG = 1631;
constexpr uint32_t TEXT_DATE_SHORT_NUMERIC = 1630;
constexpr uint32_t TEXT_DATE_SHORT = 61774;
constexpr uint32_t TEXT_CLOCK_HOURS = 31895;
constexpr uint32_t TEXT_CLOCK_MINUTES = 31896;
constexpr uint32_t TEXT_ELAPSED = 1635;
constexpr uint32_t TEXT_HOURS_MINUTES = 59835;
constexpr uint32_t TEXT_TIME_AM_PM = 1634;
constexpr uint32_t TEXT_TIME = 100275;
constexpr uint32_t TEXT_AM = 1632;
constexpr uint32_t TEXT_PM = 1633;

// Parameter slots.
constexpr unsigned P1 = TEXT_PARAM_NUM1, P2 = P1 + 1, P3 = P1 + 2, P4 = P1 + 3;
constexpr unsigned P7 = TEXT_PARAM_STR1, P8 = P7 + 1, P9 = P7 + 2;
constexpr unsigned P10 = TEXT_PARAM_CODED1, P11 = P10 + 1, P12 = P10 + 2;

// Holds the characters by value so that Format can return them. Twelve places fit the ten digits
// of 4294967295 and the terminator.
struct Digits {
    wchar_t text[12];
};
// The plain cast widens decimal digits correctly, and the zeroed array supplies the terminator the
// loop leaves uncopied. In %02u the width is a minimum: 5 gives 05, 100 stays 100.
Digits Format(const char* format, uint32_t value) {
    char narrow[12];
    snprintf(narrow, sizeof(narrow), format, value);
    Digits digits = {};
    for (unsigned i = 0; narrow[i]; ++i)
        digits.text[i] = (wchar_t)narrow[i];
    return digits;
}

// Month 0 needs its own assertion because the table has an entry 0, which the upper bound check
// lets through.
uint32_t MonthText(uint32_t month, bool abbreviated) {
    ASSERT(month);
    ASSERT_TEXT(month < ArrSize(s_monthStr), "month < arrsize(s_monthStr)");
    return abbreviated ? s_monthShortStr[month] : s_monthStr[month];
}

// The conversion comes from IConstHooks, so a test's hooks control the result; the description
// starts zeroed, so a field left unwritten reads as 0.
OsTimeDesc Split(uint64_t fileTime, bool universal) {
    OsTimeDesc desc = {};
    const ConstTestHooks hooks = IConstHooks();
    (universal ? hooks.timeToDesc : hooks.timeToLocalDesc)(fileTime, &desc);
    return desc;
}

}  // namespace

const wchar_t* ConstTimeFormatDateLong(uint64_t fileTime) {
    const OsTimeDesc desc = Split(fileTime, false);
    const uint32_t month = (uint32_t)desc.month;
    // A negative day of week becomes a huge unsigned number, so the upper bound check below
    // catches it too; MonthText does the same for the month.
    const uint32_t dayOfWeek = (uint32_t)desc.dayOfWeek;
    const uint32_t monthText = MonthText(month, false);
    ASSERT_TEXT(dayOfWeek < ArrSize(s_dayStr), "dayOfWeek < arrsize(s_dayStr)");
    return TextEncode(TEXT_DATE_LONG, {{P10, TextEncodeId(s_dayStr[dayOfWeek])},
                                       {P2, (uint32_t)desc.day},
                                       {P12, TextEncodeId(monthText)},
                                       {P4, (uint32_t)desc.year}});
}

const wchar_t* ConstTimeFormatDateShort(uint64_t fileTime, bool numeric) {
    const OsTimeDesc desc = Split(fileTime, false);
    return TextEncode(numeric ? TEXT_DATE_SHORT_NUMERIC : TEXT_DATE_SHORT,
                      {{P2, (uint32_t)desc.day}, {P3, (uint32_t)desc.month}, {P4, (uint32_t)desc.year}});
}

const wchar_t* ConstTimeFormatClock(uint32_t seconds) {
    const uint32_t hours = seconds / 3600;
    // The minutes wrap at 60 only where hours take the rest; below an hour seconds / 60 is already
    // under 60. For 3725 the three parts are 01, 02 and 05.
    const Digits minutes = Format("%02u", hours ? seconds / 60 % 60 : seconds / 60);
    const Digits secs = Format("%02u", seconds % 60);
    if (!hours)
        return TextEncode(TEXT_CLOCK_MINUTES, {{P8, minutes.text}, {P9, secs.text}});
    // Hours are not folded into days: 360000 seconds gives 100.
    const Digits hourDigits = Format("%02u", hours);
    return TextEncode(TEXT_CLOCK_HOURS, {{P7, hourDigits.text}, {P8, minutes.text}, {P9, secs.text}});
}

const wchar_t* ConstTimeFormatElapsedDesc(const TimeUnitCount& simpleElapsedDesc) {
    ASSERT_TEXT(simpleElapsedDesc.unit < ArrSize(s_unitStrs),
                "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    return TextEncode(TEXT_ELAPSED, {{P1, simpleElapsedDesc.count},
                                     {P10, TextEncodeId(s_unitStrs[simpleElapsedDesc.unit])}});
}

const wchar_t* ConstTimeFormatElapsed(uint32_t seconds) {
    TimeUnitCount split;
    TimeSplitUnits(seconds, &split);
    return ConstTimeFormatElapsedDesc(split);
}

// Leftover seconds are dropped and a zero part is still passed: 3725 gives 1 and 2, 59 gives 0 and
// 0.
const wchar_t* ConstTimeFormatHoursMinutes(uint32_t seconds) {
    return TextEncode(TEXT_HOURS_MINUTES, {{P1, seconds / 3600},
                                           {P10, TextEncodeId(s_unitStrs[TIME_UNIT_HOURS])},
                                           {P2, seconds / 60 % 60},
                                           {P11, TextEncodeId(s_unitStrs[TIME_UNIT_MINUTES])}});
}

const wchar_t* ConstTimeGetMonthName(uint32_t month, bool abbreviated) {
    return TextEncodeId(MonthText(month, abbreviated));
}

const wchar_t* ConstTimeFormatTimeOfDay(uint64_t fileTime, uint32_t flags) {
    const bool use24 = (flags & CONST_TIME_24_HOUR) != 0;
    const bool showAmPm = (flags & CONST_TIME_AM_PM) != 0;
    ASSERT(!showAmPm || !use24);
    const OsTimeDesc desc = Split(fileTime, (flags & CONST_TIME_UNIVERSAL) != 0);
    const uint32_t hour24 = (uint32_t)desc.hour;
    uint32_t hour = hour24;
    if (!use24) {
        // On the 12-hour clock 13 becomes 1, while 0 and 12 both leave remainder 0 and are shown
        // as 12.
        hour = hour24 % 12;
        if (!hour)
            hour = 12;
    }
    const Digits hourDigits = Format(flags & CONST_TIME_TWO_DIGIT_HOUR ? "%02u" : "%u", hour);
    const Digits minutes = Format("%02u", (uint32_t)desc.minute);
    // The choice uses hour24 because hour may already be folded and reads 12 at both midnight and
    // noon. The slot is filled for TEXT_TIME too. The Digits locals must outlive this call, which
    // gets pointers into them.
    return TextEncode(showAmPm ? TEXT_TIME_AM_PM : TEXT_TIME,
                      {{P7, hourDigits.text},
                       {P8, minutes.text},
                       {P12, TextEncodeId(hour24 >= 12 && hour24 <= 23 ? TEXT_PM : TEXT_AM)}});
}
