// The obstacle grid: building it from the ground cover's placements and the
// first-hit query of a moving circle along the grid cells of a move.
#include "engine/map/path/pathobstacle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/os/oserr.h"
#include "engine/map/zones/zones.h"
#include "engine/services/gridwalker.h"

namespace {

// Sorts obstacle circles into a grid of square cells and finds the first one a moving circle
// touches. Building collects a list per cell, then flattens the lists into one circle array with a
// run per cell, which can be trimmed to the record's limits. Installing copies the result into the
// path's static data, where cells point straight at their circles. The query walks those cells
// along the move and solves a quadratic for each circle it meets.
constexpr float PATH_OBSTACLE_INFINITE = std::numeric_limits<float>::infinity();

uint32_t CellCount(float extent) {
    // Written as a negation so that a NaN extent also gives 0 cells. A partial cell counts as a
    // whole one: 2100 units make 3.
    if (!(extent > 0))
        return 0;
    return (uint32_t)std::ceil(extent / PATH_OBSTACLE_CELL);
}

}  // namespace

void PathObstacleBuildInit(PathObstacleBuild* build, const float mapRect[4]) {
    ASSERT_TEXT(build, "build");
    ASSERT_TEXT(mapRect, "mapRect");
    for (int i = 0; i < 4; ++i)
        build->rect[i] = mapRect[i];
    build->width = CellCount(mapRect[2] - mapRect[0]);
    build->height = CellCount(mapRect[3] - mapRect[1]);
    build->cells.assign((size_t)build->width * build->height, {});
    build->added = 0;
}

void PathObstacleGridAddCircle(PathObstacleBuild* build, float x, float y, float radius) {
    ASSERT_TEXT(radius >= 0, "radius >= 0");
    if (radius == 0)
        return;
    const float* rect = build->rect;
    // For a circle at (1030, 1030) with radius 10 in a 4096 square, the grown square runs from 920
    // to 1140 on both axes, giving columns 0 to 1 and rows 2 to 3, so four records.
    const float left = std::fmax(x - radius - PATH_OBSTACLE_MARGIN, rect[0]);
    const float right = std::fmin(x + radius + PATH_OBSTACLE_MARGIN, rect[2]);
    const float bottom = std::fmax(y - radius - PATH_OBSTACLE_MARGIN, rect[1]);
    const float top = std::fmin(y + radius + PATH_OBSTACLE_MARGIN, rect[3]);
    // A square outside the map rect, or of no area, lists nothing.
    if (!(left < right && bottom < top))
        return;
    const int64_t c0 = (int64_t)std::floor((left - rect[0]) / PATH_OBSTACLE_CELL);
    // The ceil minus 1 keeps a square that ends exactly on a cell border out of the next cell: an
    // offset of 2048 gives column 1, not 2.
    const int64_t c1 = (int64_t)std::ceil((right - rect[0]) / PATH_OBSTACLE_CELL) - 1;
    // Rows count downward from the rect's top edge, so the square's top gives the first row and
    // its bottom the last.
    const int64_t r0 = (int64_t)std::floor((rect[3] - top) / PATH_OBSTACLE_CELL);
    const int64_t r1 = (int64_t)std::ceil((rect[3] - bottom) / PATH_OBSTACLE_CELL) - 1;
    for (int64_t row = r0 < 0 ? 0 : r0; row <= r1 && row < build->height; ++row) {
        for (int64_t column = c0 < 0 ? 0 : c0; column <= c1 && column < build->width; ++column) {
            build->cells[(size_t)row * build->width + (size_t)column].push_back({x, y, radius});
            ++build->added;
        }
    }
}

void PathObstacleBuildFinish(PathObstacleBuild* build, PathObstacleGrid* grid) {
    grid->width = build->width;
    grid->height = build->height;
    grid->cells.clear();
    grid->circles.clear();
    grid->circles.reserve(build->added);
    for (const std::vector<PathObstacleCircle>& cell : build->cells) {
        // The run starts at the array's size before the cell is appended. Cells of 2, 0 and 3
        // circles give runs (0, 2), (2, 0) and (2, 3).
        grid->cells.push_back({(uint32_t)grid->circles.size(), (uint32_t)cell.size()});
        grid->circles.insert(grid->circles.end(), cell.begin(), cell.end());
    }
    build->cells.clear();
    build->added = 0;
}

uint32_t PathObstacleGridFit(PathObstacleGrid* grid) {
    ASSERT_TEXT(grid, "grid");
    // The most circles every cell may keep: 255, or less when the cells
    // would list more than the record holds.
    uint32_t most = PATH_OBSTACLE_CELL_MOST;
    auto listed = [grid](uint32_t cap) {
        uint64_t total = 0;
        for (const PathObstacleRun& run : grid->cells)
            total += std::min(run.count, cap);
        return total;
    };
    // The total can only shrink as the cap falls, so the first cap that fits is the largest. With
    // 272 cells of 250 circles, 241 would list 65,552 and 240 lists 65,280, so 240 is kept.
    while (most && listed(most) > PATH_OBSTACLE_LISTED_MOST)
        --most;
    // Equal totals mean that no cell is over the cap, and the grid stays untouched.
    if (listed(most) == grid->circles.size())
        return 0;
    std::vector<PathObstacleCircle> kept;
    kept.reserve((size_t)listed(most));
    std::vector<uint32_t> order;
    for (PathObstacleRun& run : grid->cells) {
        const PathObstacleCircle* first = grid->circles.data() + run.first;
        const uint32_t keep = std::min(run.count, most);
        order.resize(run.count);
        for (uint32_t i = 0; i < run.count; ++i)
            order[i] = i;
        // With radii 5, 7, 9 and two to keep, the radius sort gives indexes 2, 1, 0; cutting
        // leaves 2, 1, and the index sort restores 1, 2.
        if (keep < run.count) {
            // The largest circles, the earlier of equal ones; then back in
            // their order.
            std::stable_sort(order.begin(), order.end(),
                             [first](uint32_t a, uint32_t b) { return first[a].radius > first[b].radius; });
            order.resize(keep);
            std::sort(order.begin(), order.end());
        }
        // The old start was already read into first above. The old array stays in place until the
        // swap after the loop, because first points into it.
        run.first = (uint32_t)kept.size();
        run.count = keep;
        for (uint32_t i : order)
            kept.push_back(first[i]);
    }
    const uint32_t left = (uint32_t)(grid->circles.size() - kept.size());
    grid->circles.swap(kept);
    return left;
}

void PathBuildObstacleGrid(const float mapRect[4], uint32_t count, const ZonePlacement* placements,
                           PathObstacleGrid* grid) {
    ASSERT_TEXT(!count || placements, "!count || placements");
    ASSERT_TEXT(grid, "grid");
    PathObstacleBuild build;
    PathObstacleBuildInit(&build, mapRect);
    for (uint32_t i = 0; i < count; ++i) {
        const ZonePlacement& p = placements[i];
        // Model data can make a negative radius: no obstacle.
        if (p.radius > 0)
            PathObstacleGridAddCircle(&build, p.position.x, p.position.y, p.radius);
    }
    PathObstacleBuildFinish(&build, grid);
}

void PathBuildObstacleGridFromZones(Zones* zones, const float mapRect[4], PathObstacleGrid* grid) {
    TArray<ZonePlacement> placements;
    placements.SetChunkSize(1024);
    placements.SetCount(64, 0);
    // A map without ground cover has no zones: an empty grid.
    if (zones)
        ZonesGetPlacements(zones, 2, true, &placements);
    PathBuildObstacleGrid(mapRect, placements.Count(), placements.Ptr(), grid);
}

void PathObstacleGridInstall(PathStaticData* data, const PathObstacleGrid& grid) {
    ASSERT_TEXT(data, "data");
    const unsigned circles = (unsigned)grid.circles.size(), cells = (unsigned)grid.cells.size();
    // The query indexes cells by row * width + column, so a cell count that differs from the
    // dimensions would break its lookups.
    ASSERT(cells == grid.width * grid.height);
    data->obstacleWidth = grid.width;
    data->obstacleHeight = grid.height;
    // The circles are sized before the cells take pointers into them. Resizing this array later
    // without rebuilding the cells would leave those pointers dangling.
    data->obstacleCircles.SetCount(circles, circles);
    for (unsigned i = 0; i < circles; ++i)
        data->obstacleCircles[i] = grid.circles[i];
    data->obstacleCells.SetCount(cells, cells);
    for (unsigned i = 0; i < cells; ++i) {
        const PathObstacleRun& run = grid.cells[i];
        ASSERT(run.first + run.count <= circles);
        data->obstacleCells[i] = {run.count, data->obstacleCircles.Ptr() + run.first};
    }
}

float PathQueryObstacle(const PathState* path, const float mapRect[4], const MathVec2& start,
                        const MathVec2& move, float agentRadius, const MathRect& bounds, MathVec2* obstacleCenter,
                        float* obstacleRadius) {
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(mapRect, "mapRect");
    ASSERT_TEXT(obstacleCenter, "obstacleCenter");
    ASSERT_TEXT(obstacleRadius, "obstacleRadius");
    *obstacleCenter = {PATH_OBSTACLE_INFINITE, PATH_OBSTACLE_INFINITE};
    *obstacleRadius = 0;
    // A zero move has no direction to walk and would make the divisor a zero below.
    if (move.x == 0 && move.y == 0)
        return PATH_OBSTACLE_INFINITE;
    const PathStaticData* data = path->staticData;
    if (!data->obstacleWidth || !data->obstacleHeight)
        return PATH_OBSTACLE_INFINITE;
    // The walker's cells are the grid's: 1024 units from the rect's top
    // left corner.
    MathRect world;
    world.x0 = mapRect[0];
    world.y1 = mapRect[3];
    // This may reach past the map rect, as the grid holds whole cells. The rect passed in has to
    // be the one the grid was built over, or circles are looked up in the wrong cells.
    world.x1 = mapRect[0] + PATH_OBSTACLE_CELL * (float)data->obstacleWidth;
    world.y0 = mapRect[3] - PATH_OBSTACLE_CELL * (float)data->obstacleHeight;
    GridWalker walker;
    GridWalkerInit(&walker, world, data->obstacleWidth, data->obstacleHeight);
    MathVec2 direction;
    // The walker gets only the direction, not the length of the move, so the result can exceed 1:
    // a move of 100 units toward a touch 955 units away gives 9.55. Callers compare it with 1 to
    // learn whether this move gets there.
    MathNormalize2To(&direction, move);
    if (!GridWalkerBeginBounded(&walker, start, direction, bounds))
        return PATH_OBSTACLE_INFINITE;
    const float a = move.x * move.x + move.y * move.y;
    float best = PATH_OBSTACLE_INFINITE;
    do {
        const uint32_t column = walker.cell[0], row = walker.cell[1];
        // In a do-while loop, continue still evaluates the condition, so the walker advances past
        // a cell outside the grid.
        if (column >= data->obstacleWidth || row >= data->obstacleHeight)
            continue;
        const PathObstacleCell& cell = data->obstacleCells[row * data->obstacleWidth + column];
        for (uint32_t i = 0; i < cell.count; ++i) {
            const PathObstacleCircle& c = cell.circles[i];
            const float wx = start.x - c.x, wy = start.y - c.y;
            // The dot product is negative only while the move closes in on the centre. Skipping
            // the rest before the overlap test lets an agent that already overlaps a circle move
            // out of it.
            const float m = wx * move.x + wy * move.y;
            if (m >= 0)
                continue;
            const float reach = agentRadius + c.radius;
            const float reachSq = reach * reach;
            const float wSq = wx * wx + wy * wy;
            if (reachSq > wSq) {
                *obstacleCenter = {c.x, c.y};
                *obstacleRadius = c.radius;
                return 0;
            }
            const float k = wSq - reachSq;
            ASSERT_TEXT(!(k < 0), "c >= 0");
            // Touching means |w + t * move| = reach, or a * t² + 2 * m * t + k = 0, and d is a
            // quarter of its discriminant. A path that just grazes the circle has d = 0 and counts
            // as a miss.
            const float d = m * m - a * k;
            if (!(d > 0))
                continue;
            // The smaller root is the entry point. From (1500, 500) by (2000, 0) with agent radius
            // 5 against radius 40 at (2500, 500): m = -2,000,000, a = 4,000,000, the root of d is
            // 90,000, and t = 0.4775.
            const float t = (-m - std::sqrt(d)) / a;
            if (t < 0 || !(t < best))
                continue;
            best = t;
            *obstacleCenter = {c.x, c.y};
            *obstacleRadius = c.radius;
        }
        if (best < PATH_OBSTACLE_INFINITE)
            return best;
    } while (GridWalkerNext(&walker));
    return best;
}
