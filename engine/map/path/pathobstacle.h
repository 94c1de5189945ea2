// The obstacle grid of the path data: circles of large ground cover sorted
// into square cells of 1024 world units over the map rect (row 0 at the
// rect's top edge). The path bloat builds it from the zones' placements;
// agents' moves ask which obstacle they would touch first. Only
// engine/map/path and its tests include this header. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/path/pathmap.h"

struct ZonePlacement;
struct Zones;

constexpr float PATH_OBSTACLE_CELL = 1024.0f;
// Each circle is listed in every cell its bounding square, grown by this
// much, overlaps.
constexpr float PATH_OBSTACLE_MARGIN = 100.0f;

// One cell of a built grid: its run in the circle array.
struct PathObstacleRun {
    uint32_t first;
    uint32_t count;
};

// A built grid: width x height runs in row order and the circles they
// index, each cell's circles in the order they were added.
struct PathObstacleGrid {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<PathObstacleRun> cells;
    std::vector<PathObstacleCircle> circles;
};

// The grid while it is built: one list of circles per cell.
struct PathObstacleBuild {
    float rect[4];  // the map rect x0, y0, x1, y1
    uint32_t width, height;
    std::vector<std::vector<PathObstacleCircle>> cells;
    uint32_t added;  // circle records made over all cells
};

// An empty build over the map rect: ceil(extent / 1024) cells per axis.
void PathObstacleBuildInit(PathObstacleBuild* build, const float mapRect[4]);
// Lists the circle in every cell its grown square overlaps; radius 0 adds
// nothing. Asserts "radius >= 0".
void PathObstacleGridAddCircle(PathObstacleBuild* build, float x, float y, float radius);
// Copies the cells' lists into one circle array, in row order.
void PathObstacleBuildFinish(PathObstacleBuild* build, PathObstacleGrid* grid);

// What the Path chunk's obstacle record can hold: 255 circles per cell (a
// byte) and 65,535 listed circles (a 16-bit count and first index).
constexpr uint32_t PATH_OBSTACLE_CELL_MOST = 0xFF;
constexpr uint32_t PATH_OBSTACLE_LISTED_MOST = 0xFFFF;

// Fits a built grid into the obstacle record: a cell over 255 circles keeps
// its 255 largest, and when the listed circles still pass 65,535 every cell
// keeps at most the same number of its largest (the most that fits). Kept
// circles stay in their order. Answers how many listed circles were left
// out.
uint32_t PathObstacleGridFit(PathObstacleGrid* grid);

// The grid of the placements' circles (position x, y and radius); radii of
// 0 add nothing, and a negative one counts as 0.
void PathBuildObstacleGrid(const float mapRect[4], uint32_t count, const ZonePlacement* placements,
                           PathObstacleGrid* grid);
// The grid of the zones' ground cover from level 2 up, zero radii left out;
// null zones (a map without ground cover) give an empty grid.
void PathBuildObstacleGridFromZones(Zones* zones, const float mapRect[4], PathObstacleGrid* grid);

// Replaces the path data's obstacle grid with a copy of the built one.
void PathObstacleGridInstall(PathStaticData* data, const PathObstacleGrid& grid);

// The fraction t of the move V at which a circle of agentRadius moving from
// P first touches an obstacle, walking the grid cells along the move within
// bounds: 0 when it already overlaps one, +infinity when it meets none. The
// first cell along the move that holds a hit decides, so a nearer hit in a
// later cell is not seen. The centre starts as (+inf, +inf) and the radius
// as 0; both are set to the obstacle hit. Asserts "obstacleCenter" and
// "obstacleRadius".
float PathQueryObstacle(const PathState* path, const float mapRect[4], const MathVec2& start,
                        const MathVec2& move, float agentRadius, const MathRect& bounds, MathVec2* obstacleCenter,
                        float* obstacleRadius);
