// The in-memory path maps and the path object: the internal model that the
// import, point location and the path API share. Only engine/map/path and
// its tests include this header.
//
// A path map is a planar subdivision of walkable area into trapezoids with
// horizontal top and bottom edges; a directed acyclic graph of X, Y and sink
// nodes locates the trapezoid under a point. All fixed arrays of one map live
// in one block, and every reference between them is a direct pointer, so
// that the queries follow pointers and never look anything up.
#pragma once

#include <cstdint>
#include <memory>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/services/idcache.h"
#include "engine/map/path/pathapi.h"

// Query node kinds (the root-type byte of the Path chunk names them too).
enum : uint32_t {
    PATH_X_NODE = 0,
    PATH_Y_NODE = 1,
    PATH_SINK_NODE = 2,
};

// Node references in the stored X and Y nodes.
constexpr uint32_t PATH_NODE_NONE = 0xFFFFFFFF;
constexpr uint32_t PATH_FIRST_X_NODE_INDEX = 0;
constexpr uint32_t PATH_FIRST_Y_NODE_INDEX = 0x40000000;
constexpr uint32_t PATH_FIRST_SINK_NODE_INDEX = 0x80000000;

constexpr uint16_t PATH_NO_PORTAL = 0xFFFF;
constexpr uint8_t PATH_PORTAL_CLOSED = 0x4;
constexpr uint32_t PATH_MAP_BLOCKED = 0x1;

// Point location gives up when it is about to examine this many nodes, so a
// cyclic structure from bad data ends the query instead of the client.
constexpr uint32_t PATH_LOCATE_LOOP_LIMIT = 50000;
// The tolerance of the buffered locator, in world units.
constexpr float PATH_LOCATE_BUFFER = 50.0f;

struct PathEdge {
    float xLeft;
    float xRight;
    float y;
};

struct PathTrapezoid {
    uint32_t id;  // over the trapezoids of all maps: indexes PathState's per-trapezoid arrays
    PathTrapezoid* above[2];  // sharing the top edge, in this map; null when none
    PathTrapezoid* below[2];  // sharing the bottom edge
    uint16_t portalLeft;      // index into the map's portals, PATH_NO_PORTAL when none
    uint16_t portalRight;
    PathEdge top;  // the edge with the larger y
    PathEdge bottom;
};

struct PathQueryNode {
    uint32_t type;  // PATH_X_NODE, PATH_Y_NODE or PATH_SINK_NODE
    uint32_t id;    // from 1 over all nodes of all maps; 0 is no id
};

// Splits by a segment from (ax, ay), its upper end, along (dx, dy). With
// s = (py - ay) * dx - (px - ax) * dy, left holds s < 0 and right s > 0.
struct PathXNode : PathQueryNode {
    float ax, ay;
    float dx, dy;
    PathQueryNode* left;
    PathQueryNode* right;
};

// Splits by a vertex: above holds the larger y (or equal y and larger x).
struct PathYNode : PathQueryNode {
    float x, y;
    PathQueryNode* above;
    PathQueryNode* below;
};

struct PathSinkNode : PathQueryNode {
    PathTrapezoid* trapezoid;
};

struct PathPortal {
    uint16_t map;       // the map that holds this portal
    uint16_t otherMap;  // the map on the other side
    uint8_t flags;      // PATH_PORTAL_CLOSED; other bits are carried
    PathPortal* pair;   // the matching portal of otherMap, null when none
    uint32_t trapezoidCount;
    PathTrapezoid** trapezoids;  // the first of its run in the map's trapezoid references
};

struct PathMap {
    int32_t propIndex;  // -1 for map 0
    int32_t propLayer;  // 0 for a prop's first map, 1 for its second, ...; -1 for map 0
    void* storage;      // the block that holds every array below
    uint32_t startPointCount;
    PathStartPoint* startPoints;
    uint32_t trapezoidCount;
    PathTrapezoid* trapezoids;
    uint32_t sinkNodeCount;
    PathSinkNode* sinkNodes;
    uint32_t xNodeCount;
    PathXNode* xNodes;
    uint32_t yNodeCount;
    PathYNode* yNodes;
    uint32_t trapezoidRefCount;
    PathTrapezoid** trapezoidRefs;
    uint32_t portalCount;
    PathPortal* portals;
    PathQueryNode* root;  // null when the map has no node of the root's kind
};

struct PathObstacleCircle {
    float x, y;
    float radius;
};

struct PathObstacleCell {
    uint32_t count;
    const PathObstacleCircle* circles;
};

// A path map found by (prop << 16) | layer.
struct PathMapKeyEntry {
    uint32_t key;
    THashLink<PathMapKeyEntry> link;
    uint32_t mapIndex;
};

// The path maps of one map, read-only once imported.
class PathStaticData : public CHandleObject {
public:
    ~PathStaticData() override;

    uint32_t guid[4] = {};
    TArray<PathMap> map;
    uint32_t obstacleWidth = 0;  // cells of 1024 units; row 0 at the top of the map rect
    uint32_t obstacleHeight = 0;
    TArray<PathObstacleCell> obstacleCells;
    TArray<PathObstacleCircle> obstacleCircles;
    std::unique_ptr<PathMapKeyEntry[]> mapKeyEntries;  // linked into mapKeys; never moved
    THash<PathMapKeyEntry, PathMapKeyEntry> mapKeys{HASH_DEFAULT_MAX_SLOTS};
    TArray<PathStartPoint> startPoints;
    uint32_t trapezoidTotal = 0;
    uint32_t inconsistent = 0;
};

// The path object: the static data and the scratch state of the queries.
struct PathState {
    PathStaticData* staticData;  // owned (one reference)
    TArray<uint32_t> mapFlags;   // PATH_MAP_BLOCKED, one per map
    TArray<void*> searchNodes;   // one per trapezoid, null outside a route search
    CIdCache nodeCache;          // query-node ids the buffered locator visited; empty between calls
    uint32_t perturbCounter;
    TArray<PathQueryNode*> nodeStack;  // point location's depth-first stack
    HGrModel debugModel;               // null while the debug display is off

    // The route search's and the funnel's scratch (pathroute.h), made on
    // first use and freed with the object.
    struct PathRouteScratch* route = nullptr;
};

// A new path object over new, empty static data with the GUID.
PathState* IPathNewState(const uint32_t guid[4]);

// Sizes the scratch state for the imported maps: flags and search nodes all
// zero, the node cache for 512 ids.
void IPathSizeScratch(PathState* path);

// The map of an index below the map count.
inline const PathMap& IPathMap(const PathState* path, uint32_t index) {
    return path->staticData->map[index];
}

// ---------------------------------------------------------------------------
// Point location (pathlocate.cpp). No allocation per call: the node stack
// and the node cache of the path object are reused.

PathTrapezoid* FindTrapezoid(PathState* path, const PathPoint& point);
PathTrapezoid* FindBufferTrapezoid(PathState* path, const PathPoint& point);
// Exact first, then within 50 units with the point moved onto the trapezoid.
PathTrapezoid* PathLocatePoint(PathState* path, const PathPoint& point, PathPoint* out);
bool PathTrapezoidContains(const PathPoint& point, const PathTrapezoid* trapezoid);
float PathTrapezoidDistanceSq(const PathPoint& point, const PathTrapezoid* trapezoid);
// Whether the point lies strictly inside some obstacle circle of the grid
// laid over mapRect.
bool PathObstacleContains(const PathState* path, const float mapRect[4], const PathPoint& point);
