/*
 * Checks the coded time texts by building each expected string from literal text ids and parameter
 * slots and comparing its words with the function's result, both copied out of scratch storage by
 * Coded. Tests of dates and times of day first replace the time conversions with a fixed zone or a
 * fixed hour and minute, so the machine's own zone has no effect. Dates and elapsed units are
 * compared with tables of reference cases.
 */
#include "game/const/consttime.h"

#include "base/os/osclock.h"
#include "game/const/consttest.h"

namespace {

struct DateFields {
    int32_t year, month, day, dayOfWeek, hour, minute;
};
struct DateCase {
    uint64_t fileTime;
    DateFields universal, local;
};
// The unit is an offset from text 1636 in the expected string, so its numbering has to match
// TIME_UNIT_.
struct ElapsedCase {
    uint32_t seconds;
    uint32_t unit, count;
};
#include "game/const/consttext_reference.inc"

// File times count steps of 100 nanoseconds: 60 seconds × 10,000,000 steps.
constexpr uint64_t FILE_TIME_MINUTE = 600000000ull;

// Local time is a fixed zone east of universal time.
const ConstTestHooks ZONE = {
    nullptr, nullptr, nullptr, OsTimeToDesc, [](uint64_t fileTime, OsTimeDesc* desc) {
        // The offset is added before the split, so a shift past midnight carries into day, month,
        // year and day of week.
        OsTimeToDesc(fileTime + LOCAL_OFFSET_MINUTES * FILE_TIME_MINUTE, desc);
    }};

// A file time of a day at hh:mm in both universal and local time.
uint64_t s_fixedHour, s_fixedMinute;
// Lambdas without captures convert to the plain function pointers of the hooks, so the hour and
// minute come through file-level variables. Both entries yield the same fields, and the file time
// is ignored.
const ConstTestHooks FIXED = {
    nullptr, nullptr, nullptr,
    [](uint64_t, OsTimeDesc* desc) { *desc = {2020, 5, 4, 1, (int32_t)s_fixedHour, (int32_t)s_fixedMinute, 0}; },
    [](uint64_t, OsTimeDesc* desc) { *desc = {2020, 5, 4, 1, (int32_t)s_fixedHour, (int32_t)s_fixedMinute, 0}; }};

using ConstTimeTest = ConstTextTest;

TEST_F(ConstTimeTest, ClockDurations) {
    const struct {
        uint32_t seconds;
        uint32_t text;
        const wchar_t *hours, *minutes, *secs;
    } cases[] = {
        {0, 31896, nullptr, L"00", L"00"},   {59, 31896, nullptr, L"00", L"59"},
        {61, 31896, nullptr, L"01", L"01"},  {3599, 31896, nullptr, L"59", L"59"},
        {3600, 31895, L"01", L"00", L"00"},  {3725, 31895, L"01", L"02", L"05"},
        {360000, 31895, L"100", L"00", L"00"},
    };
    // A null hours entry marks a duration below an hour, which expects the text without an hour
    // slot; 3599 and 3600 sit on either side of the switch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::wstring want =
            c.hours ? Coded(c.text, {{TEXT_PARAM_STR1, c.hours}, {TEXT_PARAM_STR1 + 1, c.minutes},
                                     {TEXT_PARAM_STR1 + 2, c.secs}})
                    : Coded(c.text, {{TEXT_PARAM_STR1 + 1, c.minutes}, {TEXT_PARAM_STR1 + 2, c.secs}});
        EXPECT_EQ(Coded(ConstTimeFormatClock(c.seconds)), want);
    }
}

TEST_F(ConstTimeTest, TimesOfDay) {
    ConstSetTestHooks(&FIXED);
    // Flags are 1 for 24 hours, 2 for am or pm, 4 for two digits, 8 for universal time. Hour 0
    // with flag 2 expects 12 and am, noon 12 and pm.
    const struct {
        uint32_t hour, minute, flags;
        uint32_t text;
        const wchar_t* hourText;
        uint32_t amPm;
    } cases[] = {
        {0, 5, 2, 1634, L"12", 1632},      {13, 5, 2 | 4, 1634, L"01", 1633},
        {13, 5, 0, 100275, L"1", 1633},    {12, 0, 2, 1634, L"12", 1633},
        {11, 59, 2, 1634, L"11", 1632},    {23, 59, 1, 100275, L"23", 1633},
        {9, 7, 1 | 4, 100275, L"09", 1632}, {0, 0, 1, 100275, L"0", 1632},
        {0, 0, 1 | 4 | 8, 100275, L"00", 1632},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << " flags " << c.flags);
        s_fixedHour = c.hour;
        s_fixedMinute = c.minute;
        wchar_t minutes[3] = {(wchar_t)(L'0' + c.minute / 10), (wchar_t)(L'0' + c.minute % 10), 0};
        // The am or pm slot is expected with text 100275 as well, because the function fills it in
        // either case.
        const std::wstring want =
            Coded(c.text, {{TEXT_PARAM_STR1, c.hourText},
                           {TEXT_PARAM_STR1 + 1, minutes},
                           {TEXT_PARAM_CODED1 + 2, TextEncodeId(c.amPm)}});
        EXPECT_EQ(Coded(ConstTimeFormatTimeOfDay(0, c.flags)), want);
    }
    EXPECT_ASSERTS(ConstTimeFormatTimeOfDay(0, 3), "!showAmPm || !use24");
}

// Dates of the table in local and universal time, against datetime.
TEST_F(ConstTimeTest, DatesAgainstTheReference) {
    ConstSetTestHooks(&ZONE);
    for (const DateCase& c : DATE_CASES) {
        SCOPED_TRACE(c.fileTime);
        const DateFields& l = c.local;
        // Day names start at 1592 with Sunday as 0; month names start at 1606 for month 1, hence
        // the base 1605.
        EXPECT_EQ(Coded(ConstTimeFormatDateLong(c.fileTime)),
                  Coded(1631, {{TEXT_PARAM_CODED1, TextEncodeId(1592 + l.dayOfWeek)},
                               {TEXT_PARAM_NUM1 + 1, (uint32_t)l.day},
                               {TEXT_PARAM_CODED1 + 2, TextEncodeId(1605 + l.month)},
                               {TEXT_PARAM_NUM1 + 3, (uint32_t)l.year}}));
        for (bool numeric : {true, false}) {
            EXPECT_EQ(Coded(ConstTimeFormatDateShort(c.fileTime, numeric)),
                      Coded(numeric ? 1630 : 61774, {{TEXT_PARAM_NUM1 + 1, (uint32_t)l.day},
                                                     {TEXT_PARAM_NUM1 + 2, (uint32_t)l.month},
                                                     {TEXT_PARAM_NUM1 + 3, (uint32_t)l.year}}));
        }
        // Flag 1 alone must give the local fields and 1 | 8 the universal ones. The hour is
        // unpadded since flag 4 is absent.
        for (const auto& [flags, fields] : {std::pair<uint32_t, DateFields>{1, c.local},
                                            std::pair<uint32_t, DateFields>{1 | 8, c.universal}}) {
            wchar_t hour[8], minute[8];
            swprintf(hour, 8, L"%d", fields.hour);
            swprintf(minute, 8, L"%02d", fields.minute);
            EXPECT_EQ(Coded(ConstTimeFormatTimeOfDay(c.fileTime, flags)),
                      Coded(100275, {{TEXT_PARAM_STR1, hour},
                                     {TEXT_PARAM_STR1 + 1, minute},
                                     {TEXT_PARAM_CODED1 + 2, TextEncodeId(fields.hour >= 12 ? 1633 : 1632)}}))
                << flags;
        }
    }
}

// The largest whole unit of each duration, against the reference's unit
// lengths (those of TimeSplitUnits).
TEST_F(ConstTimeTest, ElapsedUnitsAgainstTheReference) {
    for (const ElapsedCase& c : ELAPSED_CASES) {
        SCOPED_TRACE(c.seconds);
        TimeUnitCount split;
        TimeSplitUnits(c.seconds, &split);
        EXPECT_EQ(split.unit, c.unit);
        EXPECT_EQ(split.count, c.count);
        EXPECT_EQ(Coded(ConstTimeFormatElapsed(c.seconds)),
                  Coded(1635, {{TEXT_PARAM_NUM1, c.count}, {TEXT_PARAM_CODED1, TextEncodeId(1636 + c.unit)}}));
    }
    EXPECT_ASSERTS(ConstTimeFormatElapsedDesc({TIME_NUM_UNITS, 1}),
                   "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    // 3725 seconds are 1 hour and 2 minutes, the last 5 seconds dropped; 1638 names hours and 1637
    // minutes.
    EXPECT_EQ(Coded(ConstTimeFormatHoursMinutes(3725)),
              Coded(59835, {{TEXT_PARAM_NUM1, 1u}, {TEXT_PARAM_CODED1, TextEncodeId(1638)},
                            {TEXT_PARAM_NUM1 + 1, 2u}, {TEXT_PARAM_CODED1 + 1, TextEncodeId(1637)}}));
}

TEST_F(ConstTimeTest, MonthNames) {
    for (uint32_t month = 1; month <= 12; ++month) {
        EXPECT_EQ(Coded(ConstTimeGetMonthName(month, false)), Coded(1605 + month));
        EXPECT_EQ(Coded(ConstTimeGetMonthName(month, true)), Coded(1617 + month));
    }
    EXPECT_ASSERTS(ConstTimeGetMonthName(0, false), "month");
    // Month 13 asks for a short name, yet the message names the long table, whose size bounds
    // both.
    EXPECT_ASSERTS(ConstTimeGetMonthName(13, true), "month < arrsize(s_monthStr)");
}

}  // namespace
