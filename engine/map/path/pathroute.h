// The route search, the way-point funnel and walking in a direction: their
// scratch state and the internal entries that the path API and the tests
// use (engine/map/path only).
//
// The route search is an A* over trapezoids: one search node per trapezoid
// reached, found through the path object's per-trapezoid array, taken from a
// fixed-size element pool whose blocks stay with the path object, and kept in
// a binary heap of node pointers. Nothing else is allocated per query.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/spare.h"
#include "engine/map/path/pathmap.h"

// One trapezoid reached by the current route search.
struct PathNode {
    uint32_t closed;     // 0 while open, 1 once expanded
    float g;             // route length from the start to the entry point
    uint32_t heapIndex;  // position in the open list while queued
    bool queued;
    float priority;  // -(g + h): the largest comes out first
    PathPoint entry;  // where the route enters the trapezoid
    PathNode* parent;  // reached from; after the chain is reversed, the next node
};

// A portal gate passed by the funnel since its apex: the gate from its top
// point (x, y) by (dx, dy) to its bottom point, and the map and trapezoid
// entered there.
struct PathCrossing {
    float x, y;
    float dx, dy;
    uint32_t map;
    PathTrapezoid* trapezoid;
};

// The reach grid: over the bounding box of every trapezoid, square cells
// holding the bounding box (grown by a unit) of the trapezoids that overlap
// the cell. Any trapezoid that holds a point lies in the box of its cell, so
// the straight distance from an entry point to that box is a lower bound of
// the rest of a route from there to the goal's trapezoid or to any
// trapezoid that holds the goal's position. Made on the first search over
// the static data.
struct PathReachGrid {
    const PathStaticData* data = nullptr;  // what it was made for
    uint32_t trapezoids = 0;
    float x0 = 0, y0 = 0;
    float cell = 1;
    uint32_t columns = 0, rows = 0;
    TArray<float> boxes;  // x0, y0, x1, y1 per cell; x0 > x1 when no trapezoid overlaps it
};

struct PathRouteScratch {
    TArray<PathNode*> open;  // binary heap, largest priority at 0
    CSpareAlloc nodePool;
    TArray<PathNode*> allocated;  // every node of the current search
    TArray<PathCrossing> crossings;
    uint32_t expanded = 0;  // nodes taken from the open list by the last search
    PathReachGrid reach;
    bool bounded = true;  // entries that cannot reach the goal within the limit are not pushed
    // The map rect of the walk's end-point test when no map is loaded (a
    // path object used by the tests, the benchmark or a tool).
    bool hasRect = false;
    float rect[4] = {};
};

// The path object's route scratch, made on first use.
PathRouteScratch* IPathRoute(PathState* path);
// Frees it (with the path object).
void IPathRouteFree(PathState* path);
// Sets the rect that the walk's end-point test uses while no map is loaded.
void IPathSetWalkRect(PathState* path, const float rect[4]);
// The limit messages are logged once per run; the tests start them afresh.
void IPathResetLimitLogs();

// The way-point funnel over the chain of search nodes from the start's
// trapezoid to the goal's (parent fields already reversed into "next").
void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, uint32_t maxCount,
              uint32_t* count, PathPoint* out);

// Walks from start along (dx, dy) for distance: mode 1 stops at the first
// wall, mode 0 slides along walls. Way points at portal crossings, wall
// contacts, sliding corners and the end; 0 on any failure.
enum : uint32_t {
    PATH_DIR_SLIDE = 0,
    PATH_DIR_STOP = 1,
};
void PathDir(PathState* path, const PathPoint& start, float dx, float dy, float distance, uint32_t mode,
             uint32_t maxCount, uint32_t* count, PathPoint* out);

// Nodes taken from the open list by the path object's last route search.
uint32_t IPathRouteExpanded(const PathState* path);
// Whether the route search leaves out entries from which no route within
// its limit can reach the goal (on unless a benchmark compares the two).
void IPathSetRouteBounded(PathState* path, bool bounded);
bool* IPathFindLimitFlag();
bool* IPathDirLimitFlag();
// The loop limits of the exact and the tolerant point location
// (pathlocate.cpp).
bool* IPathLocateLimitFlag();
bool* IPathBufferLimitFlag();

// Whether a recorded event log replays now (pathplayback.cpp).
bool IPathIsPlayback();

// Whether a limit message may be written now (not while a recorded event
// log replays, and only the first time for this flag).
bool IPathLimitLogOnce(bool* logged);
