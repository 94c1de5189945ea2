// The score chart: the strip of a series (counts, where it lies, how it
// follows the values), the time labels and the scroll range.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/ui/game/score/scorecore.h"
#include "testsupport/vh_test.h"

namespace {

// The distance from q to the segment a-b.
float ScoreTestSegmentDistance(float qx, float qy, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // t is the place of q's projection along the segment, 0 at a and 1 at b. When a and b
    // coincide, t is 0 and the distance to a is returned without dividing by zero.
    float t = len2 > 0 ? ((qx - ax) * dx + (qy - ay) * dy) / len2 : 0;
    // Beyond either end the nearest point is the end itself. For a = (0, 0), b = (2, 0), q = (3,
    // 0), t is 6 / 4, clamped to 1, and the distance is 1.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const float px = ax + t * dx - qx, py = ay + t * dy - qy;
    return std::sqrt(px * px + py * py);
}

TEST(ScoreChart, SeriesCountsFollowTheSamplesFromTheScroll) {
    struct Case {
        uint32_t n, scroll;
        float width;
        uint32_t vertices, indices;
    };
    // With p = n - scroll / 2 - 1 points there are 3p + 1 vertices and three indices for each
    // vertex less 6. Ten samples from scroll 8 leave p = 5, so 16 and 42. At width 100.9 p is
    // capped at 100 - 1 = 99, so 298 and 888.
    const Case cases[] = {
        {0, 0, 512, 0, 0},
        {1, 0, 512, 0, 0},
        {2, 0, 512, 4, 6},
        {10, 0, 512, 28, 78},
        {10, 8, 512, 16, 42},   // first = 4
        {10, 9, 512, 16, 42},   // odd scroll: the same first slice
        {5, 8, 512, 0, 0},      // one sample from the first on
        {5, 100, 512, 0, 0},    // scrolled past the end
        {1000, 0, 100.9f, 298, 888},  // capped at 3 floor(width) - 2
    };
    for (const Case& c : cases) {
        // Starting at 99 makes the empty cases prove that both counts are written as 0, not left
        // alone.
        uint32_t v = 99, i = 99;
        ScoreChartSeriesCounts(c.n, c.scroll, c.width, &v, &i);
        EXPECT_EQ(v, c.vertices) << c.n << " from " << c.scroll;
        EXPECT_EQ(i, c.indices) << c.n << " from " << c.scroll;

        std::vector<uint32_t> samples(c.n);
        // The values climb by 37 and fall by 219 when they wrap, so longer series have both plain
        // joints and bevels.
        for (uint32_t k = 0; k < c.n; ++k)
            samples[k] = (k * 37) % 256;
        TArray<ScoreChartVertex> vertices;
        TArray<uint16_t> indices;
        // The counts are worked out apart from the building, so the builder is held to the same
        // numbers. With fewer than two samples left it returns before reading any.
        ScoreChartBuildSeries(samples.data(), c.n, c.scroll, c.width, 256, &vertices, &indices);
        EXPECT_EQ(vertices.Count(), c.vertices);
        ASSERT_EQ(indices.Count(), c.indices);
        for (unsigned k = 0; k < indices.Count(); ++k)
            ASSERT_LT(indices[k], vertices.Count());
    }
}

TEST(ScoreChart, LineAtTheLeftEdgeIsTheSampleAfterTheFirst) {
    // An even climb keeps every joint plain, so each point's pair lies mirrored about it and the
    // midpoint is the point itself; a bevelled pair would not be centred.
    const uint32_t samples[] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (uint32_t scroll : {0u, 4u, 6u}) {
        TArray<ScoreChartVertex> vertices;
        TArray<uint16_t> indices;
        ScoreChartBuildSeries(samples, 8, scroll, 512, 267, &vertices, &indices);
        ASSERT_GE(vertices.Count(), 4u);
        // The pair of point 0 is centred on it.
        const float cx = (vertices[2].x + vertices[3].x) / 2;
        // Vertices 0 and 1 are the opening pair, so point 0 starts at vertex 2. At height 267 a
        // value is drawn at 12 + value: scroll 6 puts sample 4, which is 50, at y 62.
        const float cy = (vertices[2].y + vertices[3].y) / 2;
        EXPECT_NEAR(cx, (float)scroll, 1e-4f) << scroll;
        EXPECT_NEAR(cy, ScoreChartValueY(samples[scroll / 2 + 1], 267), 1e-4f) << scroll;
    }
}

TEST(ScoreChart, ValuesAbove255AreDrawnAboveTheTop) {
    EXPECT_FLOAT_EQ(ScoreChartValueY(0, 267), 12);
    EXPECT_FLOAT_EQ(ScoreChartValueY(255, 267), 267);
    // Nothing clamps the values: 400 is drawn around 12 + 400 = 412, well over the 367 asked for
    // below.
    const uint32_t samples[] = {100, 400, 400, 100};
    TArray<ScoreChartVertex> vertices;
    TArray<uint16_t> indices;
    ScoreChartBuildSeries(samples, 4, 0, 512, 267, &vertices, &indices);
    float top = 0;
    for (unsigned k = 0; k < vertices.Count(); ++k)
        top = std::fmax(top, vertices[k].y);
    EXPECT_GT(top, 267 + 100);
}

TEST(ScoreChart, StripStaysWithinItsHalfWidthOfTheLineForRandomSeries) {
    // A fixed seed repeats the same series on each run with the same library, so a run number in a
    // failure can be found again.
    std::srand(25);
    for (int run = 0; run < 200; ++run) {
        const uint32_t n = 2 + std::rand() % 60;
        std::vector<uint32_t> samples(n);
        for (uint32_t& s : samples)
            s = std::rand() % (run % 2 ? 300 : 40);  // steep and gentle
        // The first slice can be any index up to n - 1. At n - 1 no sample follows it, and the
        // strip must be empty. With at most 61 samples, the width of 512 cuts nothing off.
        const uint32_t scroll = run % 3 == 0 ? 0 : 2 * (std::rand() % n);
        const float height = 100 + std::rand() % 300;
        TArray<ScoreChartVertex> vertices;
        TArray<uint16_t> indices;
        ScoreChartBuildSeries(samples.data(), n, scroll, 512, height, &vertices, &indices);
        const uint32_t first = scroll / 2;
        if (first + 1 >= n) {
            EXPECT_EQ(vertices.Count(), 0u);
            continue;
        }
        // The polyline: sample first one step left of the view, then the
        // samples from first + 1, then a flat step.
        std::vector<float> px, py;
        px.push_back((float)scroll - SCORE_CHART_SLICE_STEP);
        py.push_back(ScoreChartValueY(samples[first], height));
        for (uint32_t k = first + 1; k < n; ++k) {
            px.push_back((float)scroll + (float)(k - first - 1) * SCORE_CHART_SLICE_STEP);
            py.push_back(ScoreChartValueY(samples[k], height));
        }
        // The builder treats the last sample as going on level, so the reference line needs the
        // same extra step.
        px.push_back(px.back() + SCORE_CHART_SLICE_STEP);
        py.push_back(py.back());
        // The opening pair lies left of the view unless the scroll is 0.
        const unsigned from = scroll == 0 ? 0 : 2;
        // The opening pair is placed at x 0 whatever the scroll. At scroll 0 that is on point 0;
        // at any other scroll it is off the line and would fail the distance check.
        for (unsigned v = from; v < vertices.Count(); ++v) {
            float best = 1e30f;
            for (size_t s = 0; s + 1 < px.size(); ++s)
                best = std::fmin(best, ScoreTestSegmentDistance(vertices[v].x, vertices[v].y, px[s],
                                                                py[s], px[s + 1], py[s + 1]));
            // The small allowance is for float rounding. This only bounds how far vertices stray;
            // it does not show that the triangles cover the whole line, which the area check
            // further down is for.
            ASSERT_LE(best, SCORE_CHART_HALF_WIDTH + 1e-3f) << "run " << run << " vertex " << v;
        }
    }
}

TEST(ScoreChart, ScrollBarStepsStayInTheRange) {
    struct Case {
        uint32_t code, position, param, rangeMax;
        bool handled;
        uint32_t want;
    };
    // Codes 6 and 7 step by 32, 8 and 9 by 128, and 10 takes param as the position. The result is
    // held to 0..rangeMax: 100 - 128 gives 0, and 450 + 128 gives 500. Other codes are not
    // handled.
    const Case cases[] = {
        {6, 100, 0, 500, true, 132},  {7, 100, 0, 500, true, 68},   {8, 100, 0, 500, true, 228},
        {9, 100, 0, 500, true, 0},    // left of 0: 0, not the far end
        {7, 10, 0, 500, true, 0},     {6, 490, 0, 500, true, 500},  {8, 450, 0, 500, true, 500},
        {10, 0, 321, 500, true, 321}, {10, 0, 9999, 500, true, 500},
        {11, 100, 0, 500, false, 0},  {5, 100, 0, 500, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t got = 12345;
        EXPECT_EQ(ScoreChartScrollStep(c.code, c.position, c.param, c.rangeMax, &got), c.handled) << c.code;
        // An unhandled code leaves the output untouched, so there is no position to compare.
        if (c.handled) {
            EXPECT_EQ(got, c.want) << c.code << " from " << c.position;
        }
    }
}

TEST(ScoreChart, DropListItemsAndKinds) {
    const uint32_t kinds[] = {2, 0, 1};
    for (uint32_t item = 0; item < 3; ++item) {
        EXPECT_EQ(ScoreChartKindOfItem(item), kinds[item]);
        // The two lookups must undo each other, or the list would show another kind than the chart
        // draws.
        EXPECT_EQ(ScoreChartItemOfKind(kinds[item]), item);
    }
    // An item past the end gives SCORE_KINDS, which is no valid kind, so a caller has to check for
    // it.
    EXPECT_EQ(ScoreChartKindOfItem(3), SCORE_KINDS);
    EXPECT_EQ(ScoreChartKindOfItem(0xFFFFFFFFu), SCORE_KINDS);
}

TEST(ScoreChart, TimeLabels) {
    struct Case {
        uint32_t seconds;
        const wchar_t* want;
    };
    // The form changes at 3600 seconds: below it minutes and seconds, from there on hours without
    // a leading zero. 3690 is one hour and 90 seconds, so 1:01:30.
    const Case cases[] = {
        {0, L"00:00"},       {30, L"00:30"},        {90, L"01:30"},
        {3599, L"59:59"},    {3600, L"1:00:00"},    {3690, L"1:01:30"},
        {36000 * 10, L"100:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScoreChartLabelText(c.seconds), c.want) << c.seconds;
}

TEST(ScoreChart, LabelPlacesOfAView) {
    TArray<ScoreChartLabelPlace> places;
    // Labels stand every 32 units, 30 seconds apart. The scroll of 70 goes down to 64, whose time
    // is 64 * 30 / 32 = 60, so the first label may begin left of the view.
    ScoreChartLabelPlaces(70, 100.5f, &places);
    // start 64, end 100 + 64 + 32 = 196
    const ScoreChartLabelPlace want[] = {{64, 60}, {96, 90}, {128, 120}, {160, 150}, {192, 180}};
    ASSERT_EQ(places.Count(), 5u);
    for (unsigned k = 0; k < 5; ++k) {
        EXPECT_EQ(places[k].x, want[k].x);
        EXPECT_EQ(places[k].seconds, want[k].seconds);
    }
}

TEST(ScoreChart, ExtentAndTheViewFollowingTheEnd) {
    EXPECT_EQ(ScoreChartExtent(0, 512), 0u);
    EXPECT_EQ(ScoreChartExtent(10, 512), 0u);
    // Each slice is 2 units wide and the width loses its fraction: 600 - 512 = 88. A chart
    // narrower than the view gives 0 rather than wrapping.
    EXPECT_EQ(ScoreChartExtent(300, 512.7f), 88u);

    struct Case {
        uint32_t extent, position, rangeMax;
        bool changes;
        uint32_t newMax;
        bool move;
        uint32_t moveTo;
    };
    // The range becomes extent + 32, and a view within 32 of the old end moves to extent + 64.
    // With 200, 100 and 132, 100 reaches 132 - 32, so the range is 232 and the view goes to 264.
    // At position 10 it is left where it is.
    const Case cases[] = {
        {0, 0, 0, true, 32, false, 0},          // first extent: range 0..32, no move
        {100, 0, 32, true, 132, true, 164},     // at the end: follow
        {200, 10, 132, true, 232, false, 0},    // looking back: stay
        {200, 100, 132, true, 232, true, 264},  // within 32 of the end
        {100, 50, 132, false, 0, false, 0},     // same range: nothing
        {0, 0, 40, true, 32, false, 0},         // range shrinks, no move past
    };
    for (const Case& c : cases) {
        uint32_t newMax = 0, moveTo = 0;
        // Starts as true so that the cases without a move prove it is cleared.
        bool move = true;
        EXPECT_EQ(ScoreChartOnExtent(c.extent, c.position, c.rangeMax, &newMax, &move, &moveTo),
                  c.changes)
            << c.extent << " at " << c.position;
        // When the range stays the same, newMax is not written, so there is nothing more to
        // compare.
        if (!c.changes)
            continue;
        EXPECT_EQ(newMax, c.newMax);
        EXPECT_EQ(move, c.move);
        if (c.move) {
            EXPECT_EQ(moveTo, c.moveTo);
        }
    }
    // A slice takes 2 units, so the scroll drops its lowest bit and starts on a whole slice.
    EXPECT_EQ(ScoreChartScroll(7), 6u);
    EXPECT_EQ(ScoreChartScroll(8), 8u);
}

}  // namespace

namespace {

// Random series built at scroll 0; with VH_SCORE_STRIPS_OUT set, each line
// and its strip are written for tools/checks/check_score_strips.py, which
// compares the strip's area with a flat-capped, bevel-joined buffer of the
// same line.
TEST(ScoreChart, RandomStripsForTheAreaCheck) {
    std::srand(132);
    // Stays null unless the variable is set; the test then only checks the counts and writes no
    // file.
    FILE* out = nullptr;
    if (const char* path = std::getenv("VH_SCORE_STRIPS_OUT")) {
        out = std::fopen(path, "w");
        ASSERT_TRUE(out) << path;
    }
    for (int run = 0; run < 40; ++run) {
        const uint32_t n = 3 + std::rand() % 120;
        std::vector<uint32_t> samples(n);
        const uint32_t spread = run % 4 == 0 ? 8 : (run % 4 == 1 ? 60 : 256);
        uint32_t value = std::rand() % 256;
        for (uint32_t& s : samples) {
            const int step = std::rand() % (2 * (int)spread + 1) - (int)spread;
            // Worked out in signed arithmetic, so a step below 0 stops at 0 instead of wrapping; 5
            // with a step of -8 gives 0.
            value = (uint32_t)std::min(255, std::max(0, (int)value + step));
            // Odd runs draw every sample afresh, for sharp bends; even runs walk on from the value
            // before, for smoother lines.
            s = run % 2 ? std::rand() % 256 : value;
        }
        const float height = 120 + std::rand() % 300;
        TArray<ScoreChartVertex> vertices;
        TArray<uint16_t> indices;
        // Scroll 0 puts the opening pair on the line's first point, so the whole strip can be
        // compared with the line.
        ScoreChartBuildSeries(samples.data(), n, 0, 512, height, &vertices, &indices);
        uint32_t wantVertices, wantIndices;
        ScoreChartSeriesCounts(n, 0, 512, &wantVertices, &wantIndices);
        ASSERT_EQ(vertices.Count(), wantVertices);
        ASSERT_EQ(indices.Count(), wantIndices);
        if (!out)
            continue;
        // The line the strip follows: the samples from index 1 on.
        std::fprintf(out, "series %u\n", n - 1);
        for (uint32_t k = 1; k < n; ++k)
            std::fprintf(out, "%.6f %.6f\n", (double)((float)(k - 1) * SCORE_CHART_SLICE_STEP),
                         (double)ScoreChartValueY(samples[k], height));
        std::fprintf(out, "vertices %u\n", vertices.Count());
        for (unsigned k = 0; k < vertices.Count(); ++k)
            std::fprintf(out, "%.6f %.6f\n", (double)vertices[k].x, (double)vertices[k].y);
        std::fprintf(out, "indices %u\n", indices.Count());
        for (unsigned k = 0; k < indices.Count(); ++k)
            std::fprintf(out, "%u\n", (unsigned)indices[k]);
    }
    if (out) {
        // Buffered output may fail only when it is flushed, so the result of closing shows whether
        // the file is complete.
        ASSERT_EQ(std::fclose(out), 0);
    }
}

}  // namespace
