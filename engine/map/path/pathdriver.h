// The front half of the Path bloat: the walkable ground traced from the
// terrain (pathflood.cpp), the gathering of every path map's segments,
// portals and start points from terrain, collision and props, and the
// driver that builds the maps in order (pathgather.cpp). Only
// engine/map/path and its tests include this header.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/collision/collision.h"
#include "engine/map/mapprogress.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathbuild.h"

struct Terrain;
struct Props;
struct MapCollision;

// Triangle flags of the flood's cell grid (one byte per triangle).
enum : uint8_t {
    PATH_TRI_WALKABLE = 0,
    PATH_TRI_BLOCKED = 1,
    PATH_TRI_STEEP = 2,
    PATH_TRI_CLASS = 0x03,
    PATH_TRI_REACHED = 0x04,
    PATH_TRI_CROSSED = 0x10,
    PATH_TRI_NEAR = 0x20,
};

constexpr float PATH_FLOOD_CELL = 96.0f;
// Flags word bit 0: ground whose first corner value is not negative is
// walkable whatever its slope.
constexpr uint32_t PATH_FLOOD_FLAG = 0x1;
// Start points must lie strictly inside this range on both axes.
constexpr float PATH_START_LIMIT = 131071.0f;

// The terrain's sample grid: dimsX x dimsY values, row by row; sample (row i,
// column j) lies at (x0 + 96 j, y1 - 96 i).
struct PathFloodGrid {
    uint32_t dimsX, dimsY;
    const float* values;
};

// Counters of the last flood on this thread, for tests and benchmarks.
struct PathFloodStats {
    uint32_t reachedTriangles;
    uint32_t traceEdges;
    uint32_t loops;
    uint64_t cellBytes;  // the triangle flags
    uint64_t peakBytes;  // the flood's largest own allocation total
    // Seconds of each phase: classification, flood, border edges, loops
    // followed, loops simplified.
    double classifySeconds, floodSeconds, edgeSeconds, followSeconds, simplifySeconds;
};
const PathFloodStats& PathFloodLastStats();

// Traces the walkable ground reached from the start points and appends its
// border as segments of map 0 (shuffled with a generator seeded with 0).
// portalPoints come in pairs (asserted). The triangle classes are kept in
// triangles when it is not null (for tests: two per cell, (w + 2) x (h + 2)
// cells row by row).
void PathFloodTerrain(uint32_t level, const PathFloodGrid& grid, float x0, float y1, uint32_t flags,
                      uint32_t startCount, const PathStartPoint* starts, uint32_t portalPointCount,
                      const MathVec2* portalPoints, TArray<PathSegment>* segments,
                      TArray<uint8_t>* triangles = nullptr);

// The slope angle (radians) of triangle k (0, 1) of cell (row, column) of the
// flood's cell grid over the sample grid.
float PathFloodTriangleAngle(const PathFloodGrid& grid, uint32_t row, uint32_t column, uint32_t k);

// Makes the segment from one input record to the next (see pathgather.cpp);
// false when it is degenerate (logged, nothing appended).
bool PathDataAddSegment(const PathInputPoint& record, const PathInputPoint& next, uint32_t portalBase,
                        TArray<PathSegment>* segments, TArray<PathPortalDef>* portals);
void PathDataAddPoints(uint32_t count, const PathInputPoint* records, TArray<PathSegment>* segments,
                       TArray<PathPortalDef>* portals, TArray<PathBuildStart>* starts);

// A start point of the path object snapped to the 4-unit lattice; false
// (logged) when it lies outside (-131071, 131071).
bool PathSnapStart(const PathStartPoint& point, PathBuildStart* out);

// The input of every path map: false, logged, when a start point is out of
// range or the flood finds no walkable ground.
struct PathGathered {
    TArray<PathSegment> segments;
    TArray<PathPortalDef> portals;
    TArray<PathBuildStart> starts;
    TArray<uint16_t> owners;
};
bool PathDataGatherSegments(uint32_t level, const float mapRect[4], uint32_t flags, uint32_t startCount,
                            const PathStartPoint* starts, Terrain* terrain, const MapCollision* collision,
                            const Props* props, MapProgress* progress, PathGathered* out);
// The same from a sample grid and ready input records (tests, fuzzing).
bool PathDataGatherFrom(uint32_t level, const float mapRect[4], uint32_t flags, uint32_t startCount,
                        const PathStartPoint* starts, const PathFloodGrid& grid, uint32_t recordCount,
                        const PathInputPoint* records, uint32_t portalPointCount, const MathVec2* portalPoints,
                        PathGathered* out);

// Appends the built-map count and every map; false, logged, when a map
// fails, the map indices have a gap, or fewer maps than expectedMaps were
// built. progress may be null.
bool PathDataBuildMaps(uint32_t stage, uint32_t expectedMaps, uint32_t segmentCount, const PathSegment* segments,
                       uint32_t portalCount, const PathPortalDef* portals, uint32_t startCount,
                       const PathBuildStart* starts, MapProgress* progress, TArray<uint8_t>* output);

// The bloat of a stripped chunk from gathered input: the steps after the
// gathering (tests and fuzzing call it with their own input).
bool PathBloatGathered(const uint8_t* strip, uint32_t stripLength, const float mapRect[4], Zones* zones,
                       uint32_t level, uint32_t flags, const PathFloodGrid& grid, uint32_t recordCount,
                       const PathInputPoint* records, uint32_t portalPointCount, const MathVec2* portalPoints,
                       const uint16_t* owners, uint32_t ownerCount, MapProgress* progress, TArray<uint8_t>* target);
