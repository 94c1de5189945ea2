// The grid walker visits, in order, the cells of a regular grid over a world
// rectangle that a segment or a ray crosses; path-finding and terrain walk
// their cell grids with it. Rows count downward from the rectangle's top
// edge (y1), columns rightward from its left edge (x0).
//
// Where a line leaves a cell exactly through a corner, the walker steps
// vertically first and then, from the same point, horizontally: the vertical
// neighbour comes before the diagonal cell.
//
// Beside it, two polygon functions for the world map: a winding-number point
// test and a polygon's centre and radius.
//
// Pure functions over caller memory; a walker belongs to one thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"

// One edge of the current cell: the points origin + u delta, u in [0, 1].
struct GridWalkerEdge {
    MathVec2 origin;
    MathVec2 delta;
};

enum : uint32_t {
    GRID_EDGE_TOP = 0,     // from (x0, y1) along (+w, 0)
    GRID_EDGE_BOTTOM = 1,  // from (x1, y0) along (-w, 0)
    GRID_EDGE_LEFT = 2,    // from (x0, y0) along (0, +h)
    GRID_EDGE_RIGHT = 3,   // from (x1, y1) along (0, -h)
};

struct GridWalker {
    uint32_t bounded;         // 1 when the walk is limited to limit
    uint32_t limit[4];        // cells a bounded walk may visit: x0, y0, x1, y1 (x1, y1 exclusive)
    float remaining;          // length left to walk; infinite for a bounded walk
    uint32_t cells[2];        // cell counts x, y
    MathRect world;
    MathVec2 point;           // where the walk stands
    MathVec2 direction;       // unit length, or zero for a zero-length segment
    uint32_t cell[2];         // the current cell's column and row
    GridWalkerEdge edges[4];  // the current cell's edges (GRID_EDGE_*)
    MathVec2 cellSize;
};

// A walker over cellsX x cellsY equal cells covering `world`.
void GridWalkerInit(GridWalker* walker, const MathRect& world, uint32_t cellsX, uint32_t cellsY);

// Starts a walk along the segment from start to end, entering the grid where
// the segment first meets it. False when the segment never reaches the grid
// (a zero-length segment outside it included).
bool GridWalkerBegin(GridWalker* walker, const MathVec2& start, const MathVec2& end);

// Starts an endless walk from start along the unit vector direction, limited
// to the cells of the world rectangle `limit` covers. False when the ray
// never reaches the grid or enters it outside the limit.
bool GridWalkerBeginBounded(GridWalker* walker, const MathVec2& start, const MathVec2& direction,
                            const MathRect& limit);

// Steps to the next cell crossed; false when the walk has ended (the length
// ran out, or the line left the grid or the limit).
bool GridWalkerNext(GridWalker* walker);

// The current cell's world rectangle.
void GridWalkerGetCellRect(const GridWalker* walker, MathRect* out);

// True when the winding number of the closed polygon around p is not 0. The
// cross product of each edge with the point is truncated toward zero to an
// integer, so an edge whose product lies within (-1, 1) of the point does not
// count: points very near an edge may be reported outside. An empty polygon
// is fatal.
bool PolygonContainsPoint(const MathVec2& p, const TArray<MathVec2>& polygon);

// The mean of the points and the largest squared distance of a point from
// it. An empty polygon is fatal.
void PolygonGetCentre(const TArray<MathVec2>& polygon, MathVec2* centre, float* radiusSq);
