// The grid walker against brute-force known answers, its corner rule, entry
// from outside, zero-length and bounded walks; the polygon tests.
#include "engine/services/gridwalker.h"

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

#include "engine/services/gridwalker_reference.inc"

using Cells = std::vector<std::pair<uint32_t, uint32_t>>;

// Every cell of a walk, the first included; empty when it does not begin.
Cells GridwalkerWalk(const MathRect& world, uint32_t cx, uint32_t cy, MathVec2 start, MathVec2 end) {
    // Runs the begin-then-step loop a caller would use: the cell is read before each step, because
    // a successful begin already stands in the first one.
    GridWalker w;
    GridWalkerInit(&w, world, cx, cy);
    Cells cells;
    if (!GridWalkerBegin(&w, start, end))
        return cells;
    do {
        cells.push_back({w.cell[0], w.cell[1]});
        // Stops a walk that fails to end, so the comparison reports it instead of the test
        // hanging.
        if (cells.size() > 1000)
            break;
    } while (GridWalkerNext(&w));
    return cells;
}

TEST(GridWalker, RandomSegmentsMatchTheBruteForceCells) {
    unsigned walks = 0;
    for (const GridWalkRef& r : GRID_WALK_REF) {
        const MathRect world{r.world[0], r.world[1], r.world[2], r.world[3]};
        const Cells got = GridwalkerWalk(world, r.cells[0], r.cells[1], {r.start[0], r.start[1]},
                               {r.end[0], r.end[1]});
        Cells expected;
        // The reference cells lie in one flat array of column and row values. Since first counts
        // pairs, cell i of a case sits at 2 * (first + i) and the number after it.
        for (uint32_t i = 0; i < r.count; ++i)
            expected.push_back({GRID_WALK_REF_CELLS[2 * (r.first + i)],
                                GRID_WALK_REF_CELLS[2 * (r.first + i) + 1]});
        // The reference's address minus the start of the table is the index of the failing case.
        EXPECT_EQ(got, expected) << "case " << (&r - GRID_WALK_REF);
        walks += r.count > 0;
    }
    // Counts the cases that expect at least one cell, so the test cannot pass on a table made up
    // mostly of misses.
    EXPECT_GT(walks, 50u);
}

TEST(GridWalker, HandPickedWalks) {
    // Row 0 spans y 20 to 30 and row 2 spans y 0 to 10, so a start at (1, 25) lies in cell (0, 0).
    const MathRect world{0, 0, 40, 30};  // 4 x 3 cells of 10
    struct Case {
        const char* name;
        MathVec2 start, end;
        Cells cells;
    };
    // The walk from (60, -10) to (32, 8) shows why entry checks the extent of each side. It meets
    // the line y = 0 at x of about 44.4, past the bottom side's end, and then x = 40 at y of about
    // 2.9, which enters cell (3, 2).
    const Case cases[] = {
        {"a row, left to right", {1, 25}, {35, 25}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"a row, ending inside a cell", {35, 5}, {12, 5}, {{3, 2}, {2, 2}, {1, 2}}},
        {"a column, upward", {15, 2}, {15, 29}, {{1, 2}, {1, 1}, {1, 0}}},
        // Through the corners (10, 10) and (20, 20): the cell above comes
        // before the diagonal one.
        {"up the diagonal", {5, 5}, {25, 25}, {{0, 2}, {0, 1}, {1, 1}, {1, 0}, {2, 0}}},
        {"down the diagonal", {25, 25}, {5, 5}, {{2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
        // From outside: entered through the nearest edge, then on.
        {"from the left", {-20, 15}, {15, 15}, {{0, 1}, {1, 1}}},
        {"from above", {35, 50}, {35, 12}, {{3, 0}, {3, 1}}},
        {"from below the right edge", {60, -10}, {32, 8}, {{3, 2}}},
        {"through and out again", {-5, 12}, {50, 12}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"a miss", {-5, -5}, {-1, 40}, {}},
        {"short of the grid", {-20, 15}, {-1, 15}, {}},
        {"a zero-length segment inside", {12, 12}, {12, 12}, {{1, 1}}},
        {"a zero-length segment outside", {-12, 12}, {-12, 12}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridwalkerWalk(world, 4, 3, c.start, c.end), c.cells) << c.name;
}

TEST(GridWalker, AZeroLengthWalkEndsAtTheFirstStep) {
    GridWalker w;
    GridWalkerInit(&w, {0, 0, 40, 30}, 4, 3);
    ASSERT_TRUE(GridWalkerBegin(&w, {12, 12}, {12, 12}));
    EXPECT_EQ(w.remaining, 0);
    EXPECT_EQ(w.direction.x, 0);
    EXPECT_EQ(w.direction.y, 0);
    // With both direction components 0, no edge is tested at all, so the step ends the walk and
    // leaves the cell in place for the check below.
    EXPECT_FALSE(GridWalkerNext(&w));
    MathRect r;
    GridWalkerGetCellRect(&w, &r);
    // The point (12, 12) is in column 1, and in row 1 because (30 - 12) / 10 rounds down to 1.
    // That cell spans 10 to 20 both ways.
    EXPECT_EQ(r.x0, 10);
    EXPECT_EQ(r.y0, 10);
    EXPECT_EQ(r.x1, 20);
    EXPECT_EQ(r.y1, 20);
}

TEST(GridWalker, CellRectAndEdgesFollowTheWalk) {
    GridWalker w;
    // A world that does not start at 0 shows up any place where its origin is left out. The cells
    // are 10 by 10, so their corners are exact in float and can be compared for equality.
    GridWalkerInit(&w, {-20, 5, 20, 35}, 4, 3);
    ASSERT_TRUE(GridWalkerBegin(&w, {-15, 32}, {15, 7}));
    do {
        MathRect r;
        GridWalkerGetCellRect(&w, &r);
        EXPECT_EQ(r.x0, -20 + 10 * (float)w.cell[0]);
        EXPECT_EQ(r.y1, 35 - 10 * (float)w.cell[1]);
        // The edges are shifted at each step while the rectangle is computed afresh from the
        // indices, so agreement here shows that the two stay together.
        EXPECT_EQ(w.edges[GRID_EDGE_TOP].origin.x, r.x0);
        EXPECT_EQ(w.edges[GRID_EDGE_TOP].origin.y, r.y1);
        EXPECT_EQ(w.edges[GRID_EDGE_BOTTOM].origin.x, r.x1);
        EXPECT_EQ(w.edges[GRID_EDGE_BOTTOM].origin.y, r.y0);
        // The walker stands inside the cell's closed rectangle.
        EXPECT_GE(w.point.x, r.x0 - 1e-4f);
        // The point is recomputed at each crossing and gathers rounding error, hence the tolerance
        // that the corners do not need.
        EXPECT_LE(w.point.x, r.x1 + 1e-4f);
        EXPECT_GE(w.point.y, r.y0 - 1e-4f);
        EXPECT_LE(w.point.y, r.y1 + 1e-4f);
    } while (GridWalkerNext(&w));
    // The end (15, 7) is 35 right of the left border and 28 below the top one, which gives column
    // 3 and row 2.
    EXPECT_EQ(w.cell[0], 3u);
    EXPECT_EQ(w.cell[1], 2u);
}

// A bounded walk visits what an endless walk along the same ray visits, up to
// the first cell outside the limit.
TEST(GridWalker, BoundedWalksStopAtTheLimit) {
    const MathRect world{0, 0, 160, 120};  // 16 x 12 cells of 10
    // A fixed seed repeats the same sequence on each run, so the walk number in a failure message
    // can be looked up again.
    std::mt19937 rng(77);
    // The ranges reach 30 beyond the world on each side, so starts and limits fall both inside and
    // outside it.
    std::uniform_real_distribution<float> px(-30, 190), py(-30, 150), angle(0, 6.2831853f);
    unsigned stopped = 0;
    for (int i = 0; i < 300; ++i) {
        const MathVec2 start{px(rng), py(rng)};
        const float a = angle(rng);
        const MathVec2 dir{std::cos(a), std::sin(a)};
        float lx0 = px(rng), lx1 = px(rng), ly0 = py(rng), ly1 = py(rng);
        // The two bounds are drawn independently and have to be put in order to form a rectangle.
        if (lx0 > lx1)
            std::swap(lx0, lx1);
        if (ly0 > ly1)
            std::swap(ly0, ly1);
        const MathRect limit{lx0, ly0, lx1, ly1};

        // The cell limit: the limit rectangle clipped to the world.
        const uint32_t cx0 = (uint32_t)std::floor(std::fmax(lx0, 0.0f) / 10);
        const uint32_t cy0 = (uint32_t)std::floor((120 - std::fmin(ly1, 120.0f)) / 10);
        const float right = std::ceil((std::fmin(lx1, 160.0f)) / 10);
        const float bottom = std::ceil((120 - std::fmax(ly0, 0.0f)) / 10);
        // A limit wholly left of the world or below... above it gives a bound of 0 or less, which
        // must not reach the unsigned cast as a negative number.
        const uint32_t cx1 = right > 0 ? (uint32_t)right : 0, cy1 = bottom > 0 ? (uint32_t)bottom : 0;
        auto inLimit = [&](const std::pair<uint32_t, uint32_t>& c) {
            return c.first >= cx0 && c.first < cx1 && c.second >= cy0 && c.second < cy1;
        };

        // A length of 1000 exceeds the distance from any start to the far side of the grid, at
        // most about 284, so this walk ends by leaving the grid and not by running out.
        const Cells endless =
            GridwalkerWalk(world, 16, 12, start, {start.x + dir.x * 1000, start.y + dir.y * 1000});
        Cells expected;
        for (const auto& c : endless) {
            // Stops at the first cell outside instead of skipping it, because a bounded walk that
            // enters the grid outside its limit does not begin, even if the ray would reach the
            // limit later.
            if (!inLimit(c))
                break;
            expected.push_back(c);
        }

        GridWalker w;
        GridWalkerInit(&w, world, 16, 12);
        Cells got;
        if (GridWalkerBeginBounded(&w, start, dir, limit)) {
            EXPECT_TRUE(std::isinf(w.remaining));
            // A straight line crosses at most 16 + 12 - 1 = 27 cells of this grid, so the cap of
            // 100 matters just for a walk that fails to end.
            do
                got.push_back({w.cell[0], w.cell[1]});
            while (GridWalkerNext(&w) && got.size() < 100);
        }
        EXPECT_EQ(got, expected) << "walk " << i;
        // Counts walks that began within the limit and ended before the endless walk did.
        stopped += !expected.empty() && expected.size() < endless.size();
    }
    EXPECT_GT(stopped, 10u);  // the limit really cut walks short
}

TEST(GridWalker, ALimitBeyondTheWorldAllowsNoCell) {
    GridWalker w;
    GridWalkerInit(&w, {0, 0, 40, 30}, 4, 3);
    // Left of the world, the upper column bound becomes 0. In the next call both column bounds
    // become 4. Each range is empty, though the start itself is inside the grid.
    EXPECT_FALSE(GridWalkerBeginBounded(&w, {5, 5}, {1, 0}, {-100, -100, -50, -50}));
    EXPECT_FALSE(GridWalkerBeginBounded(&w, {5, 5}, {1, 0}, {100, 100, 150, 150}));
    // Clipped, this limit covers columns 0 and 1 and rows 1 and 2, which include the start's cell
    // (0, 2).
    EXPECT_TRUE(GridWalkerBeginBounded(&w, {5, 5}, {1, 0}, {-100, -100, 15, 15}));
}

TEST(Polygon, ContainsPointByWinding) {
    TArray<MathVec2> square;
    for (MathVec2 p : {MathVec2{0, 0}, MathVec2{20, 0}, MathVec2{20, 20}, MathVec2{0, 20}})
        square.Add(p);
    TArray<MathVec2> clockwise;
    // The decrement happens in the test, so the unsigned index runs from 3 down to 0 without
    // wrapping inside the loop. Reversed order turns the winding number from 1 to -1, and both
    // must count as inside.
    for (unsigned i = square.Count(); i-- > 0;)
        clockwise.Add(square[i]);
    // A bow tie: two loops of opposite sense.
    TArray<MathVec2> bow;
    // At (10, 3), between the loops, the falling right edge adds -1 and the rising diagonal from
    // (20, 0) adds 1. The sum of 0 puts the point outside the bow, though the square contains it.
    for (MathVec2 p : {MathVec2{0, 0}, MathVec2{20, 20}, MathVec2{20, 0}, MathVec2{0, 20}})
        bow.Add(p);
    struct Case {
        MathVec2 p;
        bool square, bow;
    };
    const Case cases[] = {
        {{10, 10}, true, true},     // on both crossing edges of the bow tie: they add 0
        {{5, 10}, true, true},
        {{15, 10}, true, true},
        {{10, 3}, true, false},
        {{25, 10}, false, false},
        {{-1, 10}, false, false},
        {{10, 25}, false, false},
        {{10, 0}, true, false},      // the bottom edge counts, the top does not
        {{10, 20}, false, false},
        // Within the truncation band of the right edge: reported outside.
        {{19.97f, 10}, false, false},
        {{19.9f, 10}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PolygonContainsPoint(c.p, square), c.square) << c.p.x << "," << c.p.y;
        EXPECT_EQ(PolygonContainsPoint(c.p, clockwise), c.square) << c.p.x << "," << c.p.y;
        EXPECT_EQ(PolygonContainsPoint(c.p, bow), c.bow) << c.p.x << "," << c.p.y;
    }
    TArray<MathVec2> empty;
    // The function reads element 0 before its loop, so the array's own index check is what fires.
    EXPECT_ASSERTS(PolygonContainsPoint({0, 0}, empty), "index < m_count");
}

TEST(Polygon, CentreAndRadius) {
    struct Case {
        std::vector<MathVec2> points;
        MathVec2 centre;
        float radiusSq;
    };
    // A single point is its own centre with radius 0. These means and squares are whole numbers,
    // so the checks can ask for exact equality.
    const Case cases[] = {
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 1}, 2},
        {{{3, -4}}, {3, -4}, 0},
        {{{0, 0}, {6, 0}, {0, 3}}, {2, 1}, 17},
    };
    for (const Case& c : cases) {
        TArray<MathVec2> polygon;
        for (MathVec2 p : c.points)
            polygon.Add(p);
        MathVec2 centre;
        float radiusSq;
        PolygonGetCentre(polygon, &centre, &radiusSq);
        EXPECT_EQ(centre.x, c.centre.x);
        EXPECT_EQ(centre.y, c.centre.y);
        EXPECT_EQ(radiusSq, c.radiusSq);
    }
}

}  // namespace
