// Path-finding over the trapezoid path maps of a loaded map: the only entry
// into it for the rest of the client. The map loader creates, imports and
// destroys the path object; the map facade forwards queries to it.
//
// A path object belongs to the thread that loaded its map (the game thread):
// its scratch state makes every query on it exclusive, and nothing is locked.
// Null pointer arguments named in a contract are fatal assertions; data from
// the map file never is (a broken chunk imports as null).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/map/mapprogress.h"

struct PathState;
struct PathTrapezoid;
struct MapBloatState;
struct Terrain;
struct Props;
struct Zones;
struct MapCollision;

// A position on the path maps: map is the index of the path map (0 the
// ground, the plane of an agent point); trapezoid is the one that holds the
// point, null when unset.
struct PathPoint {
    float x;
    float y;
    uint32_t map;
    PathTrapezoid* trapezoid;
};

struct PathStartPoint {
    float x;
    float y;
};

// ---------------------------------------------------------------------------
// Life cycle.

// A path object with no path maps that keeps the GUID and a copy of the start
// points (the map loader's object for a map without a Path chunk). startPoints
// may be null only with startCount 0 ("!startCount || startPoints").
PathState* PathCreate(const uint32_t guid[4], uint32_t startCount, const PathStartPoint* startPoints);

// Imports a full (bloated) Path chunk; null, with a log line naming the
// check that failed, when the chunk is broken in any way. progress may be
// null. Asserts "bloatData || !bloatDataLength".
PathState* PathImportData(const uint32_t guid[4], const void* bloatData, uint32_t bloatDataLength,
                          MapProgress* progress);

// Turns the stripped Path chunk into the full one from the map's terrain,
// collision lines, props and zones, appending it to target only when every
// step succeeds (pathgather.cpp). False, with a log line, when the stripped
// chunk is broken or the map's data gives no path maps. Never called for a
// server map.
bool PathBloatData(uint32_t level, MapBloatState* state, uint32_t flags, const void* stripData,
                   uint32_t stripDataLength, Terrain* terrain, Props* props, Zones* zones,
                   MapCollision* collision, MapProgress* progress, TArray<uint8_t>* target);

// Destroys the object with its path maps, scratch state and debug model
// ("path").
void PathDestroy(PathState* path);

// ---------------------------------------------------------------------------
// Point queries.

// Whether the point lies on its path map unmoved (PathLocatePoint finds it
// in place) and inside no obstacle circle of the grid over mapRect
// {x0, y0, x1, y1}.
bool PathIsPointOnMap(PathState* path, const float mapRect[4], const PathPoint& point);

// Whether the point is on its path map or within 50 units of it.
bool PathFindPoint(PathState* path, const PathPoint& point);

// False when the imported chunk said that the path data rebuilt at load
// differs from its stored checksum; an empty object is consistent.
bool PathIsConsistent(const PathState* path);

// ---------------------------------------------------------------------------
// Routes and walks. Both write at most maxCount way points (the start is
// never one of them) and their number in *count; each way point carries the
// map it lies on and its trapezoid.

// The route from start to goal over the path maps, no longer than
// maxDistance: the way points of the shortest polyline through the
// trapezoids that the search crossed, the last one the goal (moved onto its
// map when it was up to 50 units off). An unreachable goal ends in a straight
// walk toward it that stops at the first wall. maxCount is at least 1; count
// and out are not null ("pathCount", "pathArray").
void PathQueryRoute(PathState* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
                    uint32_t maxCount, uint32_t* count, PathPoint* out);

// Walks from start along the unit vector (dx, dy) for distance: mode 1 stops
// at the first wall, mode 0 slides along walls for the rest of the distance.
// 0 way points when the start is on no map or the walk runs into a limit.
void PathWalkDir(PathState* path, const PathPoint& start, float dx, float dy, float distance, uint32_t mode,
                 uint32_t maxCount, uint32_t* count, PathPoint* out);

// ---------------------------------------------------------------------------
// Path maps of props.

// The index of the path map of (prop, layer); 0 (the ground) when there is
// none.
uint32_t PathGetMapIndex(const PathState* path, uint32_t propIndex, uint32_t propLayer);

// The prop and layer of a path map (-1, -1 for the ground). The map index
// must be below the map count; an index beyond it is logged with the map's
// GUID and mission and is a broken invariant.
void PathGetProp(const PathState* path, uint32_t mapIndex, int32_t* propIndex, int32_t* propLayer);

// Blocks (sets bit 0 of the map's flag word) or opens a path map; the index
// must be below the map count.
void PathSetMapFlag(PathState* path, uint32_t mapIndex);
void PathClearMapFlag(PathState* path, uint32_t mapIndex);

// ---------------------------------------------------------------------------
// Walkable tiles: one byte per 96-unit tile over mapRect {x0, y0, x1, y1},
// row by row from the top edge; 0 where path map 0 has a trapezoid, else 1.
// tileDims receives the width and height in tiles (the rect's extents / 96,
// rounded). The object must hold at least one path map.
void PathBuildTileMap(const PathState* path, const float mapRect[4], uint32_t tileDims[2],
                      TArray<uint8_t>* tileMap);

// ---------------------------------------------------------------------------
// Debug model: the walls of the ground path map and the obstacle circles.

// On builds the model (or recolours it), off frees it. Nothing happens on an
// object without path maps.
void PathSetDebugModel(PathState* path, bool on, const GrColor& color);
// PathSetDebugModel with on = no model at present.
void PathToggleDebugModel(PathState* path, const GrColor& color);
// Appends the model to the list when it exists.
void PathAddDebugModel(PathState* path, TArray<HGrModel>* models);
