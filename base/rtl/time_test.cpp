/*
 * Tests the clock front end: epoch and conversions against a table of known dates, simulated
 * clocks held by property contexts, and the choice between simulated and real time. The fixture
 * gives each of its tests a fresh context whose clock is not yet set, so a test calls TimeSetReal
 * before it reads simulated time. Real clock readings cannot be predicted, so they are checked
 * against bounds instead.
 */
#include "base/rtl/time.h"

#include "base/rtl/prop.h"
#include "testsupport/vh_test.h"

namespace {

// One moment in several forms. Tests pick rows 0, 1, 6 and 7 by index, so the order of the table
// matters.
struct DateCase {
    int year, month, day, hour, minute, second;
    uint64_t fileTime;
    int64_t seconds;  // since 2001-01-01 00:00 UTC, rounded down
    int32_t minutes;
};

// Dates converted by Python's datetime (tools/refs/gen_time_random_tables.py).
const DateCase DATES[] = {
#include "base/rtl/time_test_table.inc"
};

// A context of its own, current on the test's thread, with context clocks on.
class ContextClockTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClock();
    }

    // The clock mode is process-wide and would carry over into later tests. The context is
    // detached from the thread before it is destroyed, so that no destroyed context stays current.
    void TearDown() override {
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    PropContext* m_context = nullptr;
};

TEST(TimeTest, TheEpochIs2001InUtc) {
    ASSERT_EQ(DATES[0].year, 2001);
    ASSERT_EQ(DATES[0].seconds, 0);
    EXPECT_EQ(TIME_EPOCH_FILETIME, DATES[0].fileTime);
}

TEST(TimeTest, SecondsAndFileTimesConvertAgainstKnownDates) {
    for (const DateCase& c : DATES) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " "
                                        << c.hour << ":" << c.minute << ":" << c.second);
        EXPECT_EQ(TimeFileTimeToSeconds(c.fileTime), c.seconds);
        EXPECT_EQ(TimeSecondsToFileTime(c.seconds), c.fileTime);
    }
}

TEST_F(ContextClockTest, SecondsAndMinutesFollowTheContextsClock) {
    for (const DateCase& c : DATES) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " "
                                        << c.hour << ":" << c.minute << ":" << c.second);
        // Every row needs a new context, because TimeSetReal accepts a given clock only once.
        PropContext* context = PropContextCreate(0);
        PropContextSet(context);
        TimeSetReal(c.fileTime, 1234);
        EXPECT_EQ(TimeGetCurrentFileTime(), c.fileTime);
        EXPECT_EQ(TimeGetCurrentMs(), 1234u);
        EXPECT_EQ(TimeGetSeconds(), c.seconds);
        EXPECT_EQ(TimeGetMinutes(), c.minutes);
        PropContextSet(m_context);
        PropContextDestroy(context);
    }
}

TEST_F(ContextClockTest, AdvanceMovesMillisecondsAndFileTimeTogether) {
    // Starts 256 ms short of the wrap. Adding 250 gives 0xFFFFFFFA, still below it; adding 0x100
    // then passes 2^32 and leaves 0xFA, which is 250.
    TimeSetReal(DATES[0].fileTime, 0xFFFFFF00u);
    EXPECT_EQ(TimeAdvance(250), 0xFFFFFF00u + 250);
    EXPECT_EQ(TimeGetCurrentMs(), 0xFFFFFF00u + 250);
    EXPECT_EQ(TimeGetCurrentFileTime(), DATES[0].fileTime + 2500000);
    // The millisecond counter wraps; the FILETIME goes on.
    EXPECT_EQ(TimeAdvance(0x100), 250u);
    EXPECT_EQ(TimeGetCurrentFileTime(), DATES[0].fileTime + (250 + 256) * 10000ull);
}

TEST_F(ContextClockTest, ContextsKeepTheirOwnClocks) {
    TimeSetReal(DATES[0].fileTime, 100);
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    TimeSetReal(DATES[1].fileTime, 5000);
    TimeAdvance(10);
    PropContextSet(m_context);
    // Setting and advancing the other context's clock must leave this one at its own 100 ms.
    EXPECT_EQ(TimeGetCurrentMs(), 100u);
    EXPECT_EQ(TimeGetCurrentFileTime(), DATES[0].fileTime);
    PropContextSet(other);
    EXPECT_EQ(TimeGetCurrentMs(), 5010u);
    PropContextSet(m_context);
    PropContextDestroy(other);
}

TEST_F(ContextClockTest, AClockMustBeSetOnceBeforeUse) {
    EXPECT_ASSERTS(TimeGetCurrentMs(), "context->realTime");
    EXPECT_ASSERTS(TimeGetCurrentFileTime(), "context->realTime");
    EXPECT_ASSERTS(TimeAdvance(1), "context->realTime");
    // The zero check comes before the check for an earlier set, so this fails on the argument and
    // leaves the clock unset for the valid call below.
    EXPECT_ASSERTS(TimeSetReal(0, 1), "realTime");
    TimeSetReal(DATES[0].fileTime, 1);
    EXPECT_ASSERTS(TimeSetReal(DATES[1].fileTime, 2), "!context->realTime");
    // The refused second call asserts before it writes, so the first time still stands.
    EXPECT_EQ(TimeGetCurrentFileTime(), DATES[0].fileTime);
}

// A reading of the real millisecond clock lies between two others.
void ExpectRealMs(uint32_t (*read)()) {
    // Unsigned differences from the first reading hold across a counter wrap: with before
    // 0xFFFFFFF0, reading 5 and after 10, 21 is compared with 26. A reading earlier than before
    // wraps to a huge difference and fails.
    const uint32_t before = TimeGetMs();
    const uint32_t reading = read();
    const uint32_t after = TimeGetMs();
    EXPECT_LE(reading - before, after - before);
}

TEST_F(ContextClockTest, ThreadsWithoutAContextReadTheRealClocks) {
    // 1900: far from the real time, so a mix-up cannot pass.
    const DateCase& old = DATES[6];
    // The offset of 0x40000000 ms, about 12 days, puts the simulated counter far outside the
    // bounds that ExpectRealMs allows.
    TimeSetReal(old.fileTime, TimeGetMs() + 0x40000000);
    PropContextSet(nullptr);
    ExpectRealMs(TimeGetCurrentMs);
    EXPECT_GT(TimeGetCurrentFileTime(), DATES[7].fileTime);  // after 2024
    PropContextSet(m_context);
    EXPECT_EQ(TimeGetCurrentFileTime(), old.fileTime);
}

TEST_F(ContextClockTest, RealClockModeIgnoresTheContextsClock) {
    const DateCase& old = DATES[6];
    TimeSetReal(old.fileTime, TimeGetMs() + 0x40000000);
    // The context stays current with its clock set, so only the mode can turn the readers to the
    // real clocks.
    TimeUseRealClock();
    ExpectRealMs(TimeGetCurrentMs);
    ExpectRealMs(TimeGetRealMs);
    EXPECT_GT(TimeGetCurrentFileTime(), DATES[7].fileTime);
    EXPECT_GT(TimeGetSeconds(), DATES[7].seconds);
    // Context clocks again: the record is still there.
    TimeUseContextClock();
    EXPECT_EQ(TimeGetCurrentFileTime(), old.fileTime);
    ExpectRealMs(TimeGetRealMs);
}

TEST(TimeTest, SplitUnitsPicksTheLargestUnitThatFits) {
    struct Case {
        uint32_t seconds;
        uint32_t unit;
        uint32_t count;
    };
    // Pairs straddle each threshold, one second below it and exactly on it. Twelve months make
    // 31556928 seconds, two more than a year, so 31556925 still counts as 11 months. The largest
    // input gives 4294967295 / 31556926 = 136 whole years.
    const Case cases[] = {
        {0, TIME_UNIT_SECONDS, 0},
        {59, TIME_UNIT_SECONDS, 59},
        {60, TIME_UNIT_MINUTES, 1},
        {3599, TIME_UNIT_MINUTES, 59},
        {3600, TIME_UNIT_HOURS, 1},
        {86399, TIME_UNIT_HOURS, 23},
        {86400, TIME_UNIT_DAYS, 1},
        {604799, TIME_UNIT_DAYS, 6},
        {604800, TIME_UNIT_WEEKS, 1},
        {2629743, TIME_UNIT_WEEKS, 4},
        {2629744, TIME_UNIT_MONTHS, 1},
        {31556925, TIME_UNIT_MONTHS, 11},
        {31556926, TIME_UNIT_YEARS, 1},
        {0xFFFFFFFF, TIME_UNIT_YEARS, 136},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a field that TimeSplitUnits failed to write would show up.
        TimeUnitCount out = {99, 99};
        TimeSplitUnits(c.seconds, &out);
        EXPECT_EQ(out.unit, c.unit) << c.seconds;
        EXPECT_EQ(out.count, c.count) << c.seconds;
    }
}

}  // namespace
