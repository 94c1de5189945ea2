// Performance counters over their frame history, and performance graphs.
#include "engine/gr/gr_test.h"

using namespace grtest;

namespace {

// The time the fake clock reports; it moves only when a test changes it.
uint32_t s_grperfMs;
uint32_t GrperfFakeMs() {
    return s_grperfMs;
}

class GrPerfTest : public GrTest {
protected:
    // The fake clock goes in before the reset, so the first record is stamped 50000 and not with
    // real time.
    void SetUp() override {
        GrTest::SetUp();
        s_grperfMs = 50000;
        m_oldMs = IGrPerfSetClock(GrperfFakeMs);
        IGrPerfReset();
    }
    // The old clock is back before the reset, so later users of the shared history start from a
    // record on that clock.
    void TearDown() override {
        IGrPerfSetClock(m_oldMs);
        IGrPerfReset();
        GrTest::TearDown();
    }
    GrPerfClockProc m_oldMs = nullptr;
};

// The last frame ends at 53000. The front record is then frame 20 at 52000, exactly one second
// older, so the history sums cover frames 21 to 30.
TEST_F(GrPerfTest, TheHistoryCoversJustOverOneSecond) {
    // Ten frames a second for three seconds, each drawing i calls.
    for (uint32_t frame = 1; frame <= 30; ++frame) {
        s_grperfMs += 100;
        GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, frame);
        GrPerfFrameStep();
    }
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 3), 10u);  // 11 records kept
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 0), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 4), 30u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 2), 30u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 3), 21u + 22 + 23 + 24 + 25 + 26 + 27 + 28 + 29 + 30);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 0), 26u);  // 255 / 10, rounded
    // The total since the reset, 1 + 2 + ... + 30 = 30 * 31 / 2.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 4), 465u);
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, 7);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 1), 7u);
    // No frame has ended since the 7 calls were added, so the last snapshot still holds the old
    // total.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 4), 465u);
}

// Walks through accepted and refused counter numbers; the refused ones include 4, the frame
// counter.
TEST_F(GrPerfTest, OnlyTheBackEndCountersTakeAdditions) {
    for (uint32_t counter : {2u, 6u, 7u, 14u, 15u, 16u, 17u})
        GrPerfAddCounter(counter, 1);
    for (uint32_t counter : {0u, 1u, 3u, 4u, 5u, 8u, 13u, 18u})
        EXPECT_ASSERTS(GrPerfAddCounter(counter, 1), "No valid case for switch variable 'counter'");
    // The refused addition to the frame counter must have left it unchanged.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 1), 0u);
    EXPECT_ASSERTS(GrPerfGetCounter(GR_COUNTERS, 0), "counter < GR_COUNTERS");
    EXPECT_ASSERTS(GrPerfGetCounter(0, GR_PERIODS), "period < GR_PERIODS");
}

// Both commands hold the address of the graph's one buffer, so after the flush the first record
// also reads the second sample, 3 and 4.
TEST_F(GrPerfTest, TwoSamplesBeforeAFlushPointAtOneBufferWithTheSecond) {
    GrDevice* device = QuietDevice();
    const wchar_t* names[2] = {L"a", L"b"};
    const uint32_t colors[2] = {1, 2};
    const float range[2] = {0, 10};
    HGrPerfGraph graph = GrPerfGraphCreate(L"Graph", 2, names, colors, range, 0, nullptr);
    ASSERT_TRUE(graph);
    const float first[2] = {1, 2}, second[2] = {3, 4};
    GrPerfGraphAddSample(graph, first);
    GrPerfGraphAddSample(graph, second);
    EXPECT_TRUE(GrDeviceFlushQueues(device));
    const auto records = CRecordingDdi::Records(rec.calls.at(0).bytes);
    ASSERT_EQ(records.size(), 2u);
    const auto a = DdiCmdRead<DdiCmdPerfGraph>(records[0].data());
    const auto b = DdiCmdRead<DdiCmdPerfGraph>(records[1].data());
    EXPECT_EQ(a.hdr.bytes, sizeof(DdiCmdPerfGraph));
    EXPECT_EQ(a.hdr.type, DDI_CMD_PERF_GRAPH);
    EXPECT_EQ(a.graphId, IGrPerfGraphId(graph));
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.samples[0], 3.0f);
    EXPECT_EQ(a.samples[1], 4.0f);

    // The back end's view of the graph, and of one that is gone.
    const wchar_t* title = nullptr;
    // The counts start at 9 so that a zero can only come from the call itself.
    uint32_t seriesCount = 9, toggleCount = 9, toggles = 0;
    const wchar_t* const* seriesNames = nullptr;
    const wchar_t* const* toggleNames = nullptr;
    const uint32_t* seriesColors = nullptr;
    const float* valueRange = nullptr;
    // Taken while the graph is alive, because the query after HandleClose needs the id and the
    // handle can no longer supply it.
    const uint32_t id = IGrPerfGraphId(graph);
    IGrPerfGraphSetToggles(id, 5);
    IGrPerfGraphGetData(id, &title, &seriesCount, &seriesNames, &seriesColors, &valueRange,
                        &toggleCount, &toggleNames, &toggles);
    EXPECT_STREQ(title, L"Graph");
    EXPECT_EQ(seriesCount, 2u);
    EXPECT_STREQ(seriesNames[1], L"b");
    EXPECT_EQ(seriesColors[1], 2u);
    EXPECT_EQ(valueRange[1], 10.0f);
    EXPECT_EQ(toggleCount, 0u);
    EXPECT_EQ(toggles, 5u);
    HandleClose(graph);
    // Set to 9 again, so the zeros below prove that the query for a closed graph writes both
    // counts.
    seriesCount = toggleCount = 9;
    IGrPerfGraphGetData(id, &title, &seriesCount, &seriesNames, &seriesColors, &valueRange,
                        &toggleCount, &toggleNames, &toggles);
    EXPECT_EQ(seriesCount, 0u);
    EXPECT_EQ(toggleCount, 0u);
}

// Each call breaks one argument and keeps the others valid, so the expected assert text identifies
// the check. 33 is one more than the limit, and the null toggle names are not read because
// creation stops first.
TEST_F(GrPerfTest, GraphsNeedATitleSeriesAndAtMostThirtyTwoToggles) {
    const wchar_t* names[1] = {L"a"};
    const uint32_t colors[1] = {1};
    const float range[2] = {0, 1};
    EXPECT_ASSERTS(GrPerfGraphCreate(nullptr, 1, names, colors, range, 0, nullptr), "title");
    EXPECT_ASSERTS(GrPerfGraphCreate(L"t", 0, names, colors, range, 0, nullptr), "seriesCount");
    EXPECT_ASSERTS(GrPerfGraphCreate(L"t", 1, nullptr, colors, range, 0, nullptr), "seriesName");
    EXPECT_ASSERTS(GrPerfGraphCreate(L"t", 1, names, nullptr, range, 0, nullptr), "seriesColor");
    EXPECT_ASSERTS(GrPerfGraphCreate(L"t", 1, names, colors, range, 33, nullptr), "toggleCount <= 32");
}

}  // namespace
