#include "base/os/osclock.h"

#include <atomic>
#include <thread>

#include "base/os/win32/osclock_int.h"
#include "testsupport/vh_test.h"

namespace {

// The time sources the tests set by hand.
struct FakeTime {
    uint32_t systemMs = 0;
    uint64_t fileTime = 0;
    uint64_t counter = 0;
    uint64_t frequency = 1000000;  // 1 MHz: one tick per microsecond
    bool counterFails = false;
    bool frequencyFails = false;
};

FakeTime g_fake;

uint32_t FakeSystemMs() {
    return g_fake.systemMs;
}

uint64_t FakeFileTime() {
    return g_fake.fileTime;
}

bool FakeCounter(uint64_t* count) {
    if (g_fake.counterFails)
        return false;
    *count = g_fake.counter;
    return true;
}

bool FakeFrequency(uint64_t* frequency) {
    if (g_fake.frequencyFails)
        return false;
    *frequency = g_fake.frequency;
    return true;
}

class FakeClockTest : public testing::Test {
protected:
    void SetUp() override {
        m_savedOffset = IClockGetOffset();
        g_fake = FakeTime();
        const ClockSources sources = {FakeSystemMs, FakeFileTime, FakeCounter, FakeFrequency};
        IClockSetSources(&sources);
    }

    void TearDown() override {
        IClockSetSources(nullptr);
        IClockSetOffset(m_savedOffset);
    }

    // Chooses the offset afresh at the system time t; returns the first reading.
    uint32_t StartAt(uint32_t t) {
        IClockSetOffset(0);
        g_fake.systemMs = t;
        return TimeGetMs();
    }

    // Lets both clocks run by ms.
    void Run(uint32_t ms) {
        g_fake.systemMs += ms;
        g_fake.counter += (uint64_t)ms * g_fake.frequency / 1000;
    }

private:
    uint32_t m_savedOffset = 0;
};

TEST_F(FakeClockTest, TheOffsetPutsTheFirstReadingNearAWrap) {
    struct Case {
        uint32_t systemMs;
        uint32_t offset;
        uint32_t firstReading;
    };
    const Case cases[] = {
        {0x00001234, 0xFFFF0001, 0xFFFF1235},  // bit 7 clear: near the unsigned wrap
        {0x000012B4, 0x7FFF0001, 0x7FFF12B5},  // bit 7 set: near the signed wrap
        {0x00000000, 0xFFFF0001, 0xFFFF0001},
        {0x0000FFFF, 0x7FFF0001, 0x80000000},
        {0xABCD0080, 0xD4320001, 0x7FFF0081},
        {0x12340001, 0xEDCB0001, 0xFFFF0002},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartAt(c.systemMs), c.firstReading) << std::hex << c.systemMs;
        EXPECT_EQ(IClockGetOffset(), c.offset) << std::hex << c.systemMs;
        // Every reading from then on is the system time plus that offset.
        g_fake.systemMs += 0x10000;
        EXPECT_EQ(TimeGetMs(), c.firstReading + 0x10000);
    }
}

TEST_F(FakeClockTest, TheClockCrossesAWrapWithinTheFirst65536Ms) {
    for (uint32_t t : {0u, 0x7Fu, 0x80u, 0x1234u, 0xFFFFu, 0xFFFF0000u, 0x80000080u}) {
        // From the millisecond before the first reading to 65535 ms after it.
        const uint32_t before = StartAt(t) - 1;
        const uint32_t later = before + 65536;
        const bool crossesSigned = (int32_t)before >= 0 && (int32_t)later < 0;
        const bool crossesUnsigned = later < before;
        EXPECT_TRUE(crossesSigned || crossesUnsigned) << std::hex << t;
        EXPECT_EQ(IClockGetOffset() & 1, 1u);
    }
}

TEST_F(FakeClockTest, WorkerClockFollowsTheCounterWhileTheClocksAgree) {
    g_fake.counter = 5000000;
    const uint32_t start = StartAt(0x4000);
    COsWorkerClock clock;
    Run(0);
    g_fake.counter += 1234;  // 1.234 ms: finer than the millisecond clock
    EXPECT_EQ(clock.Read(), start + 1);
    Run(40);
    g_fake.counter += 500;
    EXPECT_EQ(clock.Read(), start + 41);
    // The counter ahead of the millisecond clock by 100 ms is still trusted.
    g_fake.counter += 100000 - 1734;
    EXPECT_EQ(clock.Read(), start + 140);
}

TEST_F(FakeClockTest, WorkerClockMovesItsBaseOnAfterASecond) {
    g_fake.counter = 1;
    const uint32_t start = StartAt(0x4000);
    COsWorkerClock clock;
    // fine 1500 ms, coarse elapsed 1450 ms.
    g_fake.counter += 1500000;
    g_fake.systemMs += 1450;
    EXPECT_EQ(clock.Read(), start + 1500);
    // From the moved base the same instant still reads the same.
    EXPECT_EQ(clock.Read(), start + 1500);
    Run(2000);
    EXPECT_EQ(clock.Read(), start + 3500);
}

TEST_F(FakeClockTest, WorkerClockRestartsFromTheMillisecondClockWhenTheCounterLags) {
    g_fake.counter = 0;
    const uint32_t start = StartAt(0x4000);
    COsWorkerClock clock;
    Run(50);
    EXPECT_EQ(clock.Read(), start + 50);
    // The counter stalls while the millisecond clock runs on 300 ms.
    g_fake.systemMs += 300;
    EXPECT_EQ(clock.Read(), start + 350);
    // New base at that read: the counter counts from there.
    Run(20);
    EXPECT_EQ(clock.Read(), start + 370);
}

TEST_F(FakeClockTest, WorkerClockHoldsItsLastValueWhenTheCounterRanAhead) {
    g_fake.counter = 0;
    const uint32_t start = StartAt(0x4000);
    COsWorkerClock clock;
    Run(50);
    EXPECT_EQ(clock.Read(), start + 50);
    // The counter jumps 90 ms ahead (still trusted), then 300 ms more.
    g_fake.counter += 90000;
    EXPECT_EQ(clock.Read(), start + 140);
    g_fake.counter += 300000;
    // Disagreement: the last value (140) is ahead of the millisecond clock
    // (50), so it is held; it never goes back.
    EXPECT_EQ(clock.Read(), start + 140);
    uint32_t last = start + 140;
    for (int i = 0; i < 200; ++i) {
        g_fake.systemMs += 1;
        g_fake.counter += 5000;  // the counter runs five times too fast
        const uint32_t reading = clock.Read();
        EXPECT_LE(last - start, reading - start) << "read " << i;
        last = reading;
    }
    // The millisecond clock has caught up; readings follow it again.
    EXPECT_GE(last - start, 250u - 100u);
    EXPECT_LE(last - start, 250u + 100u);
}

TEST_F(FakeClockTest, WorkerClockNeverStepsBackAcrossTheWrap) {
    g_fake.counter = 0;
    const uint32_t start = StartAt(0x1234);  // first reading 0xFFFF1235
    COsWorkerClock clock;
    uint32_t last = clock.Read();
    for (int i = 0; i < 70; ++i) {
        Run(1000);
        if (i % 7 == 3)
            g_fake.counter += 400000;  // counter jumps forward
        const uint32_t reading = clock.Read();
        EXPECT_LT((int32_t)(last - reading), 0) << "read " << i;
        last = reading;
    }
    EXPECT_LT(last, start);  // the clock has wrapped
}

TEST_F(FakeClockTest, FailedCounterQueriesAreFatal) {
    g_fake.frequencyFails = true;
    EXPECT_ASSERTS(COsWorkerClock(), "result");
    EXPECT_ASSERTS(OsTimeCountsToMs(1), "result");
    EXPECT_ASSERTS(OsTimeCountsToUs(1), "result");
    g_fake.frequencyFails = false;
    g_fake.counterFails = true;
    EXPECT_ASSERTS(OsTimeGetCounter(), "result");
    EXPECT_ASSERTS(COsWorkerClock(), "result");
}

TEST_F(FakeClockTest, CountsConvertWithTheFrequency) {
    g_fake.frequency = 3579545;  // the ACPI timer's rate
    g_fake.counter = 0x123456789ull;
    EXPECT_EQ(OsTimeGetCounter(), 0x123456789ull);
    EXPECT_EQ(OsTimeCountsToMs(3579545), 1000u);
    EXPECT_EQ(OsTimeCountsToMs(3579544), 999u);
    EXPECT_EQ(OsTimeCountsToUs(3579545), 1000000u);
    EXPECT_EQ(OsTimeCountsToUs(7), 1u);
    // Microseconds keep only 32 bits: 5000 s is 5e9 us.
    EXPECT_EQ(OsTimeCountsToUs(3579545ull * 5000), 5000000000ull & 0xFFFFFFFFu);
}

TEST(ClockTest, TheRealClocksRun) {
    const uint32_t a = TimeGetMs();
    const uint32_t b = TimeGetMs();
    EXPECT_GE((int32_t)(b - a), 0);
    EXPECT_EQ(IClockGetOffset() & 1, 1u);  // chosen by the static initializer
    EXPECT_GT(TimeGetFileTime(), 133536836960000000ull);  // after 2024-02-29
    const uint64_t c1 = OsTimeGetCounter();
    const uint64_t c2 = OsTimeGetCounter();
    EXPECT_GE(c2, c1);
    COsWorkerClock clock;
    const uint32_t r = clock.Read();
    EXPECT_LE(r - a, TimeGetMs() - a + 100);
}

struct DateCase {
    int32_t year, month, day, dayOfWeek, hour, minute, second;
    uint64_t fileTime;
};

// Dates broken down by Python's datetime (tools/refs/gen_time_random_tables.py).
const DateCase DATES[] = {
#define CLOCK_TEST_DATES
#include "base/os/win32/osclock_test_table.inc"
#undef CLOCK_TEST_DATES
};

struct DayMinuteCase {
    uint32_t packed;
    uint64_t fileTime;
};

const DayMinuteCase DAY_MINUTES[] = {
#define CLOCK_TEST_DAY_MINUTES
#include "base/os/win32/osclock_test_table.inc"
#undef CLOCK_TEST_DAY_MINUTES
};

TEST(ClockTest, FileTimesBreakDownIntoUtcDates) {
    for (const DateCase& c : DATES) {
        OsTimeDesc desc = {};
        OsTimeToDesc(c.fileTime, &desc);
        EXPECT_EQ(desc.year, c.year) << c.fileTime;
        EXPECT_EQ(desc.month, c.month) << c.fileTime;
        EXPECT_EQ(desc.day, c.day) << c.fileTime;
        EXPECT_EQ(desc.dayOfWeek, c.dayOfWeek) << c.fileTime;
        EXPECT_EQ(desc.hour, c.hour) << c.fileTime;
        EXPECT_EQ(desc.minute, c.minute) << c.fileTime;
        EXPECT_EQ(desc.second, c.second) << c.fileTime;
    }
    EXPECT_ASSERTS(OsTimeToDesc(DATES[0].fileTime, nullptr), "desc");
    EXPECT_ASSERTS(OsTimeToLocalDesc(DATES[0].fileTime, nullptr), "desc");
}

TEST(ClockTest, LocalDatesDifferFromUtcByWholeQuarterHoursAtMost14Hours) {
    for (const DateCase& c : DATES) {
        OsTimeDesc local = {};
        OsTimeToLocalDesc(c.fileTime, &local);
        const int64_t utcMinutes = (int64_t)(c.day * 24 + c.hour) * 60 + c.minute;
        const int64_t localMinutes = (int64_t)(local.day * 24 + local.hour) * 60 + local.minute;
        EXPECT_EQ(local.second, c.second);
        // Across a month's end the day number jumps; compare within a day.
        if (local.day == c.day) {
            EXPECT_EQ((localMinutes - utcMinutes) % 15, 0);
            EXPECT_LE(localMinutes - utcMinutes, 14 * 60);
            EXPECT_GE(localMinutes - utcMinutes, -14 * 60);
        }
    }
}

TEST(ClockTest, DayMinuteValuesCountFrom1900) {
    for (const DayMinuteCase& c : DAY_MINUTES)
        EXPECT_EQ(OsTimeFromDayMinute(c.packed), c.fileTime) << std::hex << c.packed;
    EXPECT_EQ(OsTimeFromDayMinute(0), DATES[6].fileTime);  // 1900-01-01
}

TEST(ClockTest, TimeFormatFlags) {
    struct Case {
        const wchar_t* format;
        uint32_t flags;
    };
    const Case cases[] = {
        {L"HH:mm:ss", 5},
        {L"H:mm:ss", 1},
        {L"h:mm tt", 2},
        {L"hh:mm tt", 6},
        {L"h:mm:ss", 0},
        {L"Hh:mm", 5},
        {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IOsTimeFormatFlagsOf(c.format), c.flags) << testing::PrintToString(std::wstring(c.format));
    const uint32_t user = OsTimeGetFormatFlags();
    EXPECT_EQ(user & ~7u, 0u);
    EXPECT_NE(user & 3u, 3u);  // 24-hour and AM/PM exclude each other
}

TEST(ClockTest, EachThreadHasItsOwnPropertyContext) {
    auto* mine = reinterpret_cast<PropContext*>(0x1000);
    PropContextSet(mine);
    std::atomic<bool> newThreadStartsEmpty{false};
    std::atomic<bool> keepsItsOwn{false};
    std::thread other([&] {
        newThreadStartsEmpty = PropContextGet() == nullptr;
        auto* theirs = reinterpret_cast<PropContext*>(0x2000);
        PropContextSet(theirs);
        keepsItsOwn = PropContextGet() == theirs;
    });
    other.join();
    EXPECT_TRUE(newThreadStartsEmpty);
    EXPECT_TRUE(keepsItsOwn);
    EXPECT_EQ(PropContextGet(), mine);
    PropContextSet(nullptr);
    EXPECT_EQ(PropContextGet(), nullptr);
}

// A property lookup between a failed call and its GetLastError must not
// clear the error.
TEST(ClockTest, ThePropertyContextLeavesTheLastError) {
    auto* mine = reinterpret_cast<PropContext*>(0x1000);
    SetLastError(ERROR_FILE_NOT_FOUND);
    PropContextSet(mine);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(PropContextGet(), mine);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    PropContextSet(nullptr);
}

}  // namespace
