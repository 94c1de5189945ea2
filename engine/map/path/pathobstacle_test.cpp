// The obstacle grid: which cells a circle is listed in, the point test, and
// the first-hit query of a moving circle against the cases of the rules and
// against a brute-force first hit over all circles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "base/rtl/random.h"
#include "engine/map/path/pathobstacle.h"
#include "engine/map/zones/zones.h"
#include "testsupport/vh_test.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
const float pathobstacle_kRect[4] = {0, 0, 4096, 4096};
const uint32_t pathobstacle_kGuid[4] = {1, 2, 3, 4};

struct PathDeleter {
    void operator()(PathState* path) const { PathDestroy(path); }
};
using PathPtr = std::unique_ptr<PathState, PathDeleter>;

struct Circle {
    float x, y, r;
};

PathObstacleGrid Build(const float rect[4], const std::vector<Circle>& circles) {
    std::vector<ZonePlacement> placements;
    for (const Circle& c : circles) {
        ZonePlacement p = {};
        p.position = {c.x, c.y, 0};
        p.radius = c.r;
        placements.push_back(p);
    }
    PathObstacleGrid grid;
    PathBuildObstacleGrid(rect, (uint32_t)placements.size(), placements.data(), &grid);
    return grid;
}

PathPtr PathWith(const PathObstacleGrid& grid) {
    PathPtr path(PathCreate(pathobstacle_kGuid, 0, nullptr));
    PathObstacleGridInstall(path->staticData, grid);
    return path;
}

// The cells (column, row) that list a circle at (x, y).
std::vector<std::pair<uint32_t, uint32_t>> CellsOf(const PathObstacleGrid& grid, float x, float y) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t row = 0; row < grid.height; ++row)
        for (uint32_t column = 0; column < grid.width; ++column) {
            const PathObstacleRun& run = grid.cells[row * grid.width + column];
            for (uint32_t i = 0; i < run.count; ++i)
                if (grid.circles[run.first + i].x == x && grid.circles[run.first + i].y == y)
                    out.push_back({column, row});
        }
    return out;
}

// The first touch of the moving circle over all circles, no cells.
float BruteForce(const std::vector<Circle>& circles, const MathVec2& p, const MathVec2& v, float agent,
                 int* which) {
    float best = INF;
    *which = -1;
    const float a = v.x * v.x + v.y * v.y;
    for (size_t i = 0; i < circles.size(); ++i) {
        const Circle& c = circles[i];
        if (c.r <= 0)
            continue;
        const float wx = p.x - c.x, wy = p.y - c.y;
        const float m = wx * v.x + wy * v.y;
        if (m >= 0)
            continue;
        const float reach = agent + c.r;
        const float wSq = wx * wx + wy * wy;
        if (reach * reach > wSq) {
            *which = (int)i;
            return 0;
        }
        const float d = m * m - a * (wSq - reach * reach);
        if (!(d > 0))
            continue;
        const float t = (-m - std::sqrt(d)) / a;
        if (t >= 0 && t < best) {
            best = t;
            *which = (int)i;
        }
    }
    return best;
}

const MathRect kBounds = {0, 0, 4096, 4096};

TEST(PathObstacle, CirclesAreListedInTheCellsOfTheirGrownSquare) {
    const PathObstacleGrid grid = Build(pathobstacle_kRect, {{1030, 1030, 10}, {3000, 3000, 0}, {50, 4090, 5}});
    EXPECT_EQ(grid.width, 4u);
    EXPECT_EQ(grid.height, 4u);
    const std::vector<std::pair<uint32_t, uint32_t>> cells = {{0, 2}, {1, 2}, {0, 3}, {1, 3}};
    EXPECT_EQ(CellsOf(grid, 1030, 1030), cells);
    EXPECT_TRUE(CellsOf(grid, 3000, 3000).empty()) << "radius 0 adds nothing";
    const std::vector<std::pair<uint32_t, uint32_t>> corner = {{0, 0}};
    EXPECT_EQ(CellsOf(grid, 50, 4090), corner) << "clipped to the map rect";
    EXPECT_EQ(grid.circles.size(), 5u);
    // A rect that is not a whole number of cells.
    const float odd[4] = {-100, -100, 2000, 1100};
    const PathObstacleGrid small = Build(odd, {{-90, 1090, 20}});
    EXPECT_EQ(small.width, 3u);
    EXPECT_EQ(small.height, 2u);
    const std::vector<std::pair<uint32_t, uint32_t>> top = {{0, 0}};
    EXPECT_EQ(CellsOf(small, -90, 1090), top);
    // A negative radius breaks the build's invariant; placements with one
    // (model data) add nothing.
    PathObstacleBuild build;
    PathObstacleBuildInit(&build, pathobstacle_kRect);
    EXPECT_ASSERTS(PathObstacleGridAddCircle(&build, 10, 10, -1), "radius >= 0");
    EXPECT_TRUE(Build(pathobstacle_kRect, {{100, 100, -8}}).circles.empty());
}

TEST(PathObstacle, PointTest) {
    PathPtr path = PathWith(Build(pathobstacle_kRect, {{0, 2000, 50}, {1030, 1030, 10}}));
    const struct {
        float x, y;
        bool inside;
    } cases[] = {
        {1030, 1030, true}, {1039, 1030, true}, {1041, 1030, false}, {0, 2000, false},  // on the rect's edge
        {1, 2000, true},    {-1, 2000, false},  {1030, 4096, false},
    };
    for (const auto& c : cases) {
        const PathPoint p = {c.x, c.y, 0, nullptr};
        EXPECT_EQ(PathObstacleContains(path.get(), pathobstacle_kRect, p), c.inside) << c.x << ", " << c.y;
    }
}

TEST(PathObstacle, MovesAgainstTheRules) {
    PathPtr path = PathWith(Build(pathobstacle_kRect, {{1030, 1030, 10}, {2500, 500, 40}}));
    MathVec2 centre;
    float radius;
    // Starting within agent radius + radius, moving toward it: 0.
    EXPECT_EQ(PathQueryObstacle(path.get(), pathobstacle_kRect, {1045, 1030}, {-100, 0}, 10, kBounds, &centre, &radius), 0.0f);
    EXPECT_EQ(centre.x, 1030.0f);
    EXPECT_EQ(centre.y, 1030.0f);
    EXPECT_EQ(radius, 10.0f);
    // Moving away (m >= 0), even from inside: nothing.
    EXPECT_EQ(PathQueryObstacle(path.get(), pathobstacle_kRect, {1045, 1030}, {100, 0}, 10, kBounds, &centre, &radius), INF);
    EXPECT_EQ(centre.x, INF);
    EXPECT_EQ(centre.y, INF);
    EXPECT_EQ(radius, 0.0f);
    // Head on: the centres are 40 + 5 apart after 1000 - 45 units.
    const float t = PathQueryObstacle(path.get(), pathobstacle_kRect, {1500, 500}, {2000, 0}, 5, kBounds, &centre, &radius);
    EXPECT_NEAR(t, 955.0f / 2000.0f, 1e-6);
    EXPECT_EQ(centre.x, 2500.0f);
    EXPECT_EQ(radius, 40.0f);
    // Passing by; no move; a move outside the map.
    EXPECT_EQ(PathQueryObstacle(path.get(), pathobstacle_kRect, {1500, 600}, {2000, 0}, 5, kBounds, &centre, &radius), INF);
    EXPECT_EQ(PathQueryObstacle(path.get(), pathobstacle_kRect, {2400, 500}, {0, 0}, 5, kBounds, &centre, &radius), INF);
    EXPECT_EQ(PathQueryObstacle(path.get(), pathobstacle_kRect, {5000, 500}, {100, 0}, 5, kBounds, &centre, &radius), INF);
    EXPECT_ASSERTS(PathQueryObstacle(path.get(), pathobstacle_kRect, {0, 0}, {1, 0}, 5, kBounds, nullptr, &radius),
                   "obstacleCenter");
    EXPECT_ASSERTS(PathQueryObstacle(path.get(), pathobstacle_kRect, {0, 0}, {1, 0}, 5, kBounds, &centre, nullptr),
                   "obstacleRadius");
}

// A circle listed in the first cell along the move is hit late; a nearer one
// of the second cell is never looked at.
TEST(PathObstacle, TheFirstCellWithAHitDecides) {
    const std::vector<Circle> circles = {{1600, 3001, 500}, {1200, 3500, 10}};
    PathPtr path = PathWith(Build(pathobstacle_kRect, circles));
    const MathVec2 p = {100, 3500}, v = {3000, 0};
    MathVec2 centre;
    float radius;
    const float t = PathQueryObstacle(path.get(), pathobstacle_kRect, p, v, 0, kBounds, &centre, &radius);
    int which;
    const float brute = BruteForce(circles, p, v, 0, &which);
    EXPECT_EQ(which, 1);
    EXPECT_NEAR(brute, 1090.0f / 3000.0f, 1e-6);
    EXPECT_EQ(centre.x, 1600.0f) << "found in the first cell";
    EXPECT_GT(t, brute);
    // Started past the first cell, the query finds the small circle.
    const float later = PathQueryObstacle(path.get(), pathobstacle_kRect, {1050, 3500}, v, 0, kBounds, &centre, &radius);
    EXPECT_EQ(centre.x, 1200.0f);
    EXPECT_NEAR(later, 140.0f / 3000.0f, 1e-6);
}

TEST(PathObstacle, RandomMovesAgreeWithBruteForce) {
    const float rect[4] = {-2048, -1024, 6144, 7168};
    const MathRect bounds = {-2048, -1024, 6144, 7168};
    CRandom random;
    random.Seed(77);
    std::vector<Circle> circles;
    for (int i = 0; i < 300; ++i)
        circles.push_back({-2048 + 8192 * random.Float(), -1024 + 8192 * random.Float(), 5 + 60 * random.Float()});
    PathPtr path = PathWith(Build(rect, circles));
    uint32_t same = 0, firstCell = 0, outside = 0, hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const MathVec2 p = {-2048 + 8192 * random.Float(), -1024 + 8192 * random.Float()};
        const MathVec2 v = {3000 * random.Float() - 1500, 3000 * random.Float() - 1500};
        const float agent = 100 * random.Float();
        MathVec2 centre;
        float radius;
        const float t = PathQueryObstacle(path.get(), rect, p, v, agent, bounds, &centre, &radius);
        int which;
        const float brute = BruteForce(circles, p, v, agent, &which);
        if (t == brute) {
            ++same;
            if (which >= 0) {
                ++hits;
                EXPECT_EQ(radius, circles[(size_t)which].r);
            }
            continue;
        }
        // Otherwise the brute-force touch lies beyond the map rect, where
        // the walk ends, or an earlier cell held a later hit: never an
        // earlier one, and always a real circle.
        EXPECT_GT(t, brute) << i;
        const float tx = p.x + brute * v.x, ty = p.y + brute * v.y;
        if (!(tx > bounds.x0 && tx < bounds.x1 && ty > bounds.y0 && ty < bounds.y1)) {
            ++outside;
            continue;
        }
        ++firstCell;
        EXPECT_LT(t, INF) << i << ": from " << p.x << ", " << p.y << " by " << v.x << ", " << v.y << " agent "
                          << agent << " brute " << brute;
        bool known = false;
        for (const Circle& c : circles)
            known = known || (c.x == centre.x && c.y == centre.y && c.r == radius);
        EXPECT_TRUE(known) << i;
    }
    std::printf("obstacle queries: %u as brute force (%u hits), %u decided by the first cell, %u touching "
                "beyond the map\n",
                same, hits, firstCell, outside);
    EXPECT_GT(hits, 1000u);
    EXPECT_LT(firstCell, same / 20);
}

}  // namespace

namespace {

// A cell lists at most 255 circles and the record at most 65,535: a grid
// over either limit keeps each cell's largest circles, in their order.
struct PathobstacleFitCase {
    const char* what;
    uint32_t columns, rows;   // cells of 1024 units
    uint32_t perCell;         // circles placed near each cell's centre
    uint32_t keptPerCell;     // what each cell keeps
};

TEST(PathObstacle, AGridOverItsRecordKeepsTheLargestCirclesOfEachCell) {
    const PathobstacleFitCase cases[] = {
        {"within the record", 3, 2, 200, 200},
        {"one cell of 300", 1, 1, 300, 255},
        {"68,000 listed in 272 cells", 17, 16, 250, 240},
    };
    for (const PathobstacleFitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const float rect[4] = {0, 0, 1024.0f * c.columns, 1024.0f * c.rows};
        // Radii 1..perCell in a shuffled order (37 is prime to each count),
        // within 420 of the centre so that no grown square leaves its cell.
        std::vector<Circle> circles;
        for (uint32_t row = 0; row < c.rows; ++row)
            for (uint32_t column = 0; column < c.columns; ++column)
                for (uint32_t i = 0; i < c.perCell; ++i) {
                    const float x = 1024.0f * column + 512.0f + (float)(i % 20) * 20.0f - 200.0f;
                    const float y = 1024.0f * row + 512.0f + (float)(i / 20) * 20.0f - 200.0f;
                    circles.push_back({x, y, (float)((i * 37) % c.perCell + 1) / 64.0f});
                }
        PathObstacleGrid grid = Build(rect, circles);
        ASSERT_EQ(grid.circles.size(), circles.size());
        const PathObstacleGrid before = grid;
        const uint32_t left = PathObstacleGridFit(&grid);
        EXPECT_EQ(left, (c.perCell - c.keptPerCell) * c.columns * c.rows);
        EXPECT_EQ(grid.circles.size(), (size_t)c.keptPerCell * c.columns * c.rows);
        EXPECT_LE(grid.circles.size(), (size_t)PATH_OBSTACLE_LISTED_MOST);
        ASSERT_EQ(grid.cells.size(), before.cells.size());
        uint32_t next = 0;
        for (size_t k = 0; k < grid.cells.size(); ++k) {
            const PathObstacleRun& run = grid.cells[k];
            const PathObstacleRun& was = before.cells[k];
            ASSERT_EQ(run.first, next);
            ASSERT_EQ(run.count, c.keptPerCell);
            next += run.count;
            // The kept circles: the cell's largest, in their order.
            const float smallestKept = (float)(c.perCell - c.keptPerCell + 1) / 64.0f;
            uint32_t at = 0;
            for (uint32_t i = 0; i < was.count; ++i) {
                const PathObstacleCircle& old = before.circles[was.first + i];
                if (old.radius < smallestKept)
                    continue;
                ASSERT_LT(at, run.count);
                const PathObstacleCircle& kept = grid.circles[run.first + at++];
                EXPECT_EQ(kept.x, old.x);
                EXPECT_EQ(kept.y, old.y);
                EXPECT_EQ(kept.radius, old.radius);
            }
            EXPECT_EQ(at, run.count);
        }
        // The fitted grid installs and answers: a point inside the largest
        // circle of the first cell is inside an obstacle.
        PathPtr path = PathWith(grid);
        const PathObstacleCircle& largest = *std::max_element(
            grid.circles.begin(), grid.circles.begin() + c.keptPerCell,
            [](const PathObstacleCircle& a, const PathObstacleCircle& b) { return a.radius < b.radius; });
        EXPECT_TRUE(PathObstacleContains(path.get(), rect, {largest.x, largest.y + largest.radius / 2, 0, nullptr}));
    }
}

}  // namespace
