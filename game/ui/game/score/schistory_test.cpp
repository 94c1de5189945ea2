// The score chart's state over a fake history: no history, the extent and
// the view following the end, switching series off without a rebuild, the
// score kind, and labels made once per second value.
#include <map>
#include <vector>

#include "game/ui/game/score/scorecore.h"
#include "testsupport/vh_test.h"

namespace {

// Drives ScoreHistoryModel without a game: a global map of team histories stands behind the two
// source callbacks, since plain function pointers cannot carry state of their own. Each test fills
// the map before it builds a chart, because the model lists its teams in the constructor. The
// tests then call Layout, SetScroll, OnSlice and PreRender as a window would and check the extent,
// labels, geometry and counters.
struct ScoreHistoryFake {
    std::map<uint32_t, std::vector<uint32_t>> teams;  // team -> slices x 3 kinds
    int reads = 0;
};
ScoreHistoryFake s_scoreHistoryFake;

const ScoreHistorySource s_scoreHistoryFakeSource = {
    [](uint32_t* cursor, uint32_t* team) {
        // The cursor is the last team returned. It starts at 0 and upper_bound looks strictly
        // above it, so this source cannot list team 0.
        auto it = s_scoreHistoryFake.teams.upper_bound(*cursor);
        if (it == s_scoreHistoryFake.teams.end())
            return false;
        *cursor = *team = it->first;
        return true;
    },
    [](uint32_t team, uint32_t kind, TArray<uint32_t>* out) {
        ++s_scoreHistoryFake.reads;
        const std::vector<uint32_t>& values = s_scoreHistoryFake.teams[team];
        // Values lie interleaved by kind, three to a slice: kind 1 reads entries 1, 4, 7 and so
        // on.
        for (size_t k = kind; k < values.size(); k += 3)
            out->Add(values[k]);
    },
};

void ScoreHistoryFakeSlices(uint32_t team, uint32_t slices) {
    std::vector<uint32_t>& values = s_scoreHistoryFake.teams[team];
    for (uint32_t s = 0; s < slices; ++s) {
        // Kinds 0 and 1 rise and wrap at 256, while kind 2 is constant per team, 30 for team 3.
        values.push_back(s % 256);
        values.push_back((s * 3) % 256);
        values.push_back(team * 10);
    }
}

class ScoreHistoryTest : public ::testing::Test {
protected:
    // The fake is global, so teams left by one test would turn up as series in the next.
    void SetUp() override { s_scoreHistoryFake = {}; }
};

TEST_F(ScoreHistoryTest, NoHistoryHasLabelsOnlyAndExtentZero) {
    ScoreHistoryModel chart(&s_scoreHistoryFakeSource, 2);
    // Starts at a value that cannot be the answer, so the check for 0 proves Layout wrote it.
    uint32_t extent = 99;
    ASSERT_TRUE(chart.Layout(300, 200, &extent));
    EXPECT_EQ(extent, 0u);
    EXPECT_EQ(chart.SeriesCount(), 0u);
    // The dirty flag alone decides the result, so even a chart without series reports one rebuild.
    EXPECT_TRUE(chart.PreRender());
    EXPECT_GT(chart.LabelCount(), 0u);
    EXPECT_EQ(chart.LabelText(0), L"00:00");
    EXPECT_EQ(chart.LabelText(1), L"00:30");
    uint32_t again = 0;
    EXPECT_FALSE(chart.Layout(300, 200, &again)) << "the extent is told once";
}

TEST_F(ScoreHistoryTest, NewSlicesMoveTheViewOnlyAtTheEnd) {
    ScoreHistoryFakeSlices(1, 400);
    ScoreHistoryModel chart(&s_scoreHistoryFakeSource, 0);
    uint32_t extent = 0;
    ASSERT_TRUE(chart.Layout(500, 200, &extent));
    EXPECT_EQ(extent, 300u);  // 2 x 400 - 500

    // The window's scroll bar: range 0..0 at first.
    uint32_t position = 0, rangeMax = 0, newMax = 0, moveTo = 0;
    bool move = false;
    ASSERT_TRUE(ScoreChartOnExtent(extent, position, rangeMax, &newMax, &move, &moveTo));
    rangeMax = newMax;
    ASSERT_TRUE(move) << "a new window follows the end";
    // The bar is held to its range, while the chart gets the unclamped target, 300 + 64 = 364.
    position = std::min(moveTo, rangeMax);
    chart.SetScroll(moveTo);
    EXPECT_EQ(chart.Scroll(), 364u);

    // At the end: one more slice stays within the 32 units the view runs
    // ahead; twenty more move it.
    extent = chart.OnSlice(401);
    ASSERT_TRUE(ScoreChartOnExtent(extent, position, rangeMax, &newMax, &move, &moveTo));
    EXPECT_FALSE(move);
    rangeMax = newMax;
    // 421 slices give 2 x 421 - 500 = 342, far enough past the old end to move the view.
    extent = chart.OnSlice(421);
    ASSERT_TRUE(ScoreChartOnExtent(extent, position, rangeMax, &newMax, &move, &moveTo));
    EXPECT_TRUE(move);
    EXPECT_EQ(moveTo, 342u + 64u);
    rangeMax = newMax;
    position = std::min(moveTo, rangeMax);

    // Looking back: new slices extend the range but leave the view.
    position = 10;
    chart.SetScroll(position);
    extent = chart.OnSlice(402);
    ASSERT_TRUE(ScoreChartOnExtent(extent, position, rangeMax, &newMax, &move, &moveTo));
    EXPECT_FALSE(move);
    // 402 slices give an extent of 304, so the range ends at 336.
    EXPECT_EQ(newMax, extent + 32);
    EXPECT_EQ(chart.Scroll(), 10u);
}

TEST_F(ScoreHistoryTest, TeamZeroIsNotChartedAndEndsNothing) {
    ScoreHistoryFakeSlices(0, 10);
    ScoreHistoryFakeSlices(4, 10);
    // The fake source lists teams above its cursor: this one lists team 0
    // first, then team 4.
    ScoreHistorySource source = s_scoreHistoryFakeSource;
    // Here the cursor is an index into the order, not a team. Working on a copy keeps the shared
    // source intact for the other tests, and the copy outlives the chart that points to it.
    source.nextTeam = [](uint32_t* cursor, uint32_t* team) {
        static const uint32_t order[] = {0, 4};
        if (*cursor >= 2)
            return false;
        *team = order[(*cursor)++];
        return true;
    };
    ScoreHistoryModel chart(&source, 0);
    ASSERT_EQ(chart.SeriesCount(), 1u);
    EXPECT_EQ(chart.SeriesTeam(0), 4u);
}

TEST_F(ScoreHistoryTest, SwitchingASeriesOffNeedsNoRebuild) {
    ScoreHistoryFakeSlices(1, 50);
    ScoreHistoryFakeSlices(2, 50);
    ScoreHistoryModel chart(&s_scoreHistoryFakeSource, 1);
    ASSERT_EQ(chart.SeriesCount(), 2u);
    EXPECT_EQ(chart.SeriesTeam(0), 1u);
    EXPECT_EQ(chart.SeriesTeam(1), 2u);
    EXPECT_TRUE(chart.PreRender());
    // The first call cleared the flag and nothing has changed since.
    EXPECT_FALSE(chart.PreRender()) << "once per change";
    const uint32_t rebuilds = chart.Rebuilds();
    EXPECT_TRUE(chart.SetSeriesEnabled(1, false));
    EXPECT_FALSE(chart.SeriesEnabled(1));
    EXPECT_FALSE(chart.PreRender());
    EXPECT_EQ(chart.Rebuilds(), rebuilds);
    EXPECT_GT(chart.SeriesVertices(1).Count(), 0u) << "the geometry stays for switching on";
    // Two series have indices 0 and 1, so 2 is the first one refused.
    EXPECT_FALSE(chart.SetSeriesEnabled(2, false)) << "no third series";
}

TEST_F(ScoreHistoryTest, KindChangesRebuildAndBadKindsAreRefused) {
    ScoreHistoryFakeSlices(3, 20);
    // Kind 7 is out of range, so the constructor falls back to 2.
    ScoreHistoryModel chart(&s_scoreHistoryFakeSource, 7);
    EXPECT_EQ(chart.Kind(), 2u);
    chart.PreRender();
    // Kind 2 is flat at 30: every vertex near y(30).
    const float y30 = ScoreChartValueY(30, 256);
    // The tolerance is the strip's half width of 1.5 plus a little for float rounding.
    for (unsigned k = 2; k < chart.SeriesVertices(0).Count(); ++k)
        EXPECT_NEAR(chart.SeriesVertices(0)[k].y, y30, 1.5f + 1e-3f);
    EXPECT_FALSE(chart.SetKind(3));
    // A refused kind must leave the dirty flag clear as well as the kind unchanged.
    EXPECT_FALSE(chart.PreRender());
    EXPECT_TRUE(chart.SetKind(0));
    EXPECT_TRUE(chart.PreRender());
}

TEST_F(ScoreHistoryTest, LabelsAreMadeOncePerSecondValue) {
    ScoreHistoryModel chart(&s_scoreHistoryFakeSource, 2);
    uint32_t extent;
    chart.Layout(320, 200, &extent);
    // The constructor already made labels for the default width of 512, x 0 to 512 in steps of 32,
    // which is 17. The narrower 320 needs no new ones.
    const uint32_t first = chart.LabelsMade();
    for (uint32_t position = 0; position <= 640; position += 2)
        chart.SetScroll(position);
    const uint32_t scrolled = chart.LabelsMade();
    for (uint32_t position = 640; position > 0; position -= 2)
        chart.SetScroll(position);
    EXPECT_EQ(chart.LabelsMade(), scrolled) << "scrolling back makes none";
    // The last view starts at 640 and ends below 640 + 320 + 32: labels at
    // x 0 .. 960, seconds 0 .. 900.
    EXPECT_EQ(scrolled, 31u);
    EXPECT_GT(scrolled, first);
    // 32 units stand for 30 seconds, so one hour lies at 3840. That is a multiple of 32, so the
    // first label falls exactly on it.
    chart.SetScroll(3600 * 32 / 30);
    EXPECT_EQ(chart.LabelText(0), L"1:00:00");
    EXPECT_EQ(chart.LabelX(0), 3840u);
}

}  // namespace
