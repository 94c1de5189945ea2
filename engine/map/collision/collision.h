// The map's collision lines: hand-placed polylines (walls, cliff edges and
// the portal points where path maps meet) that the path-map builder takes
// as segments of the ground map. The loaded map keeps an empty object; only
// the bloat of the Path kind reads the lines, from the copied chunk.
//
// Collision chunk (kind 14, the same in every stage), little-endian and
// unaligned: u32 magic 0xFA9A8550, u8 version 0, u16 polyline count, u16
// total point count, then each polyline as a count byte c and c points of
// {i32 x, i32 y, u8 flags} (bit 0 portal open on the first side, bit 1 on
// the second). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"

// One input point of the path-map builder (24 bytes). Consecutive points
// form polylines.
struct PathInputPoint {
    float x, y, z;
    uint32_t map;       // path map index (0 the ground)
    uint32_t flags;     // PATH_INPUT_*
    uint16_t pairKey;   // portal pair key, 0 none
    uint16_t otherMap;  // the path map on the portal's other side
};
static_assert(sizeof(PathInputPoint) == 24, "path input point layout");

enum : uint32_t {
    PATH_INPUT_START = 0x01,        // a reachability seed of its map, no segment
    PATH_INPUT_END = 0x02,          // last point of a polyline: no segment starts here
    PATH_INPUT_PORTAL = 0x04,       // the segment starting here is a portal
    PATH_INPUT_OPEN_FIRST = 0x08,   // the portal is open on the first side
    PATH_INPUT_OPEN_SECOND = 0x10,  // ... and on the second
};

constexpr uint32_t MAP_COLLISION_MAGIC = 0xFA9A8550;
// The first portal pair key of the collision lines.
constexpr uint16_t MAP_COLLISION_FIRST_PAIR_KEY = 0x8000;

struct MapCollision;

MapCollision* MapCollisionCreate();
// parse false (the load): an empty object whatever the chunk holds. parse
// true (the bloat): the chunk's lines, or null when it is corrupt.
MapCollision* MapCollisionImport(unsigned bytes, const void* data, bool parse);
void MapCollisionDestroy(MapCollision* object);
// Appends every line to the builder's input as points of map 0; a portal
// point and the point after it also go to portalPoints. Nothing for null.
void MapCollisionToPathSegments(const MapCollision* object, TArray<PathInputPoint>* points,
                                TArray<MathVec2>* portalPoints);
// For tests: the number of polylines and points held.
unsigned MapCollisionGetLineCount(const MapCollision* object);
unsigned MapCollisionGetPointCount(const MapCollision* object);
