// The map facade's queries with work of their own (mapquery.h, map.h).
#include "engine/map/mapquery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/path/pathobstacle.h"
#include "engine/map/pathengine/pathengine.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainquery.h"
#include "engine/model/model.h"

namespace {

// The distance limit of the two-point MapFindPath of the agents (map.h).
constexpr float FIND_PATH_LIMIT = 100000.0f;

// For queries that make no sense without a map. Those that may run between maps call MapGetData
// themselves and handle null.
MapData* MapqueryRequireMap() {
    MapData* map = MapGetData();
    ASSERT_TEXT(map, "map");
    return map;
}

void MapRect(const MapData* map, float rect[4]) {
    rect[0] = map->params.x0;
    rect[1] = map->params.y0;
    rect[2] = map->params.x1;
    rect[3] = map->params.y1;
}

// The point's plane when it names one of the map's path maps, else the
// ground (logged the first time). A checked plane reads its prop and layer
// from the map itself (IPathMap).
uint32_t CheckedPlane(const MapData* map, uint32_t plane) {
    // Plane 0 is the ground and is valid even on a map without path data.
    if (!plane)
        return 0;
    // Without path data the count is 0, so any other plane falls back to the ground.
    const uint32_t count = map->path ? map->path->staticData->map.Count() : 0;
    if (plane < count)
        return plane;
    // Shared by all callers and never reset, so the message appears once per process however many
    // points are bad.
    static bool s_logged;
    if (!s_logged) {
        s_logged = true;
        LogMsgA(LOG_DIAGNOSTIC, "Map: plane %u of a point is not one of the %u path maps; taken as the ground",
                plane, count);
    }
    return 0;
}

// The plane is copied unchecked. Callers that use it as an index pass it through CheckedPlane or
// compare it with the count first.
PathPoint ToPath(const AgentPoint& p) {
    return {p.position.x, p.position.y, p.plane, nullptr};
}

AgentPoint ToAgent(const PathPoint& p) {
    return {{p.x, p.y}, p.map, 0};
}

float Horizontal(float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// ---------------------------------------------------------------------------
// Altitude.

bool MapQueryAltitude(float x, float y, uint32_t plane, float referenceZ, float* altitude, MathVec3* normal) {
    MapData* map = MapqueryRequireMap();
    // This branch passes on neither the plane nor referenceZ, and it skips the clamping below.
    if (PathEngineHasMesh(map->pathEngine)) {
        // The path library's mesh answers for every plane.
        if (normal)
            *normal = {0, 0, -1.0f};
        return PathEngineQueryAltitude(map->pathEngine, x, y, altitude);
    }
    const MapParams& r = map->params;
    // Points exactly on the border count as inside.
    if (x < r.x0 || y < r.y0 || x > r.x1 || y > r.y1) {
        LogMsgA(LOG_DIAGNOSTIC, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", x, y,
                plane, r.x0, r.y0, r.x1, r.y1);
        // The point is moved up to 1 unit inside the border: on a map from -3072 to 3072, x = 5000
        // becomes 3071. The margin never exceeds the extent itself.
        const float mx = std::fmin(1.0f, r.x1 - r.x0), my = std::fmin(1.0f, r.y1 - r.y0);
        x = std::fmin(std::fmax(x, r.x0 + mx), r.x1 - mx);
        y = std::fmin(std::fmax(y, r.y0 + my), r.y1 - my);
    }
    // Has to happen before IPathMap below, which is given the plane as an index.
    plane = CheckedPlane(map, plane);
    float terrainAltitude = 0.0f;
    float terrainNormal[3] = {0, 0, -1.0f};
    bool found = false;
    if (map->terrain)
        found = TerrainQueryAltitude(map->terrain, {x, y, referenceZ}, &terrainAltitude, normal ? terrainNormal : nullptr);
    // Puts the altitude back to 0, whatever the failed query left in it.
    if (!found)
        terrainAltitude = 0.0f;
    // On the ground the altitude is written even when the result is false.
    if (!plane) {
        if (normal)
            *normal = {terrainNormal[0], terrainNormal[1], terrainNormal[2]};
        *altitude = terrainAltitude;
        return found;
    }
    // A prop's surface reports the flat normal, not its slope. The terrain altitude is stored
    // first, so a false return below still leaves the caller a usable height.
    if (normal)
        *normal = {0, 0, -1.0f};
    *altitude = terrainAltitude;
    const PathMap& pathMap = IPathMap(map->path, plane);
    const int32_t propIndex = pathMap.propIndex, propLayer = pathMap.propLayer;
    // The smaller z wins at the end. Flat ground has the normal (0, 0, -1), so smaller means
    // higher: a prop at -150 over terrain at -100 gives -150.
    float propAltitude = 0.0f;
    // A negative index means the path map has no prop. It is tested first because the cast would
    // turn it into a huge index.
    if (propIndex < 0 || !map->props ||
        !PropsGetHeightAt(map->props, static_cast<uint32_t>(propIndex), static_cast<uint32_t>(propLayer),
                          {x, y, terrainAltitude}, referenceZ, &propAltitude))
        return false;
    *altitude = std::fmin(propAltitude, terrainAltitude);
    return true;
}

// Drops the success flag, so the caller cannot tell a fallback height from a real one.
float MapGetAltitude(float x, float y, uint32_t plane, float referenceZ) {
    float altitude = 0.0f;
    MapQueryAltitude(x, y, plane, referenceZ, &altitude, nullptr);
    return altitude;
}

// Asks the terrain alone, with no path engine mesh, props or clamping. The point must therefore
// lie where the terrain has an answer, or the assert fires.
float MapQueryGroundAltitude(float x, float y, float referenceZ) {
    MapData* map = MapqueryRequireMap();
    float altitude = 0.0f;
    const bool found = map->terrain && TerrainQueryAltitude(map->terrain, {x, y, referenceZ}, &altitude, nullptr);
    ASSERT_TEXT(found, "found");
    return altitude;
}

// ---------------------------------------------------------------------------
// Walking distance, walks and routes.

float MapFindPath(const AgentPoint& a, const AgentPoint& b, float limit, bool straight) {
    MapData* map = MapqueryRequireMap();
    // The canonical order: the higher plane, then the greater y, then the
    // greater x first.
    const bool swap = a.plane != b.plane           ? b.plane > a.plane
                      : a.position.y != b.position.y ? b.position.y > a.position.y
                                                     : b.position.x > a.position.x;
    const AgentPoint& first = swap ? b : a;
    const AgentPoint& second = swap ? a : b;
    const float dx = second.position.x - first.position.x, dy = second.position.y - first.position.y;
    float distance;
    // Points of one plane within 1 unit need no search; comparing squares saves the root. The
    // straight flag skips the search at any distance and across planes.
    if ((first.plane == second.plane && dx * dx + dy * dy <= 1.0f) || straight) {
        distance = std::sqrt(dx * dx + dy * dy);
    } else if (!map->path) {
        // limit + 1 is the answer for no route within the limit.
        distance = limit + 1.0f;
    } else {
        PathPoint start = ToPath(first), goal = ToPath(second);
        start.map = CheckedPlane(map, start.map);
        goal.map = CheckedPlane(map, goal.map);
        PathPoint way[20];
        uint32_t count = 0;
        // The search may run 500 units past the limit and return at most 20 points. The final line
        // still caps what the caller gets.
        PathQueryRoute(map->path, start, goal, limit + 500.0f, 20, &count, way);
        if (!count) {
            distance = limit + 1.0f;
        } else {
            distance = 0.0f;
            // Adds up the legs from the start through the way points to the goal. From (0, 0) by
            // (3, 4) to (3, 10) that is 5 + 6 = 11. If the last way point is the goal, the final
            // leg adds 0.
            float x = start.x, y = start.y;
            for (uint32_t i = 0; i < count; ++i) {
                distance += Horizontal(x, y, way[i].x, way[i].y);
                x = way[i].x;
                y = way[i].y;
            }
            distance += Horizontal(x, y, goal.x, goal.y);
        }
    }
    // Every result is at most limit + 1, so a caller tests for failure with distance > limit.
    return distance < limit + 1.0f ? distance : limit + 1.0f;
}

float MapFindPath(const AgentPoint& from, const AgentPoint& to) {
    const float distance = MapFindPath(from, to, FIND_PATH_LIMIT, false);
    // The capped value of 100001 is above the limit and becomes infinity, so callers need not know
    // the limit.
    return distance > FIND_PATH_LIMIT ? HUGE_VALF : distance;
}

unsigned MapWalkDir(const AgentPoint& start, MathVec2 direction, uint32_t mode, AgentPoint* points,
                    unsigned maxPoints) {
    ASSERT_TEXT(maxPoints, "maxCount");
    ASSERT_TEXT(points, "pathArray");
    MapData* map = MapqueryRequireMap();
    // The mesh takes the direction unnormalised and distinguishes only mode 1 from the rest.
    if (PathEngineHasMesh(map->pathEngine)) {
        std::vector<PathPoint> way(maxPoints);
        uint32_t count = 0;
        PathEngineWalkDir(map->pathEngine, ToPath(start), direction.x, direction.y, mode == 1, maxPoints, &count,
                          way.data());
        for (uint32_t i = 0; i < count; ++i)
            points[i] = ToAgent(way[i]);
        return count;
    }
    // The direction's length is also the distance to walk: (30, 40) becomes the unit vector (0.6,
    // 0.8) and a reach of 50.5.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // Returns before the division by length below; standing still is a path of one point.
    if (length == 0.0f) {
        points[0] = start;
        return 1;
    }
    if (!map->path)
        return 0;
    PathPoint from = ToPath(start);
    from.map = CheckedPlane(map, from.map);
    std::vector<PathPoint> way(maxPoints);
    uint32_t count = 0;
    PathWalkDir(map->path, from, direction.x / length, direction.y / length, length + 0.5f, mode, maxPoints, &count,
                way.data());
    // Checked before the copy, because points has room for only maxPoints entries.
    ASSERT_TEXT(count <= maxPoints, "*pathCount <= maxCount");
    for (uint32_t i = 0; i < count; ++i)
        points[i] = ToAgent(way[i]);
    return count;
}

// The short form walks with mode 0.
unsigned MapWalkDir(const AgentPoint& start, MathVec2 direction, AgentPoint* points, unsigned maxPoints) {
    return MapWalkDir(start, direction, 0, points, maxPoints);
}

unsigned MapFindPathTo(const AgentPoint& start, const AgentPoint& goal, float limit, AgentPoint* points,
                       unsigned maxPoints) {
    ASSERT_TEXT(maxPoints, "maxCount");
    ASSERT_TEXT(points, "pathArray");
    MapData* map = MapqueryRequireMap();
    const float dx = goal.position.x - start.position.x, dy = goal.position.y - start.position.y;
    const float distanceSq = dx * dx + dy * dy;
    // This is a squared distance. Returning here also keeps the divisions by distance below away
    // from zero.
    if (distanceSq <= 1.1920929e-07f) {
        points[0] = goal;
        return 1;
    }
    if (PathEngineHasMesh(map->pathEngine)) {
        std::vector<PathPoint> way(maxPoints);
        uint32_t count = 0;
        PathEngineQueryRoute(map->pathEngine, ToPath(start), ToPath(goal), false, maxPoints, &count, way.data());
        for (uint32_t i = 0; i < count; ++i)
            points[i] = ToAgent(way[i]);
        return count;
    }
    if (!map->path)
        return 0;
    PathPoint from = ToPath(start), to = ToPath(goal);
    from.map = CheckedPlane(map, from.map);
    to.map = CheckedPlane(map, to.map);
    std::vector<PathPoint> way(maxPoints);
    uint32_t count = 0;
    // A straight walk is tried before the route search. Its extra half unit lets it reach the full
    // distance despite rounding, which the test below demands.
    const float distance = std::sqrt(distanceSq);
    PathWalkDir(map->path, from, dx / distance, dy / distance, distance + 0.5f, 1, maxPoints, &count, way.data());
    float rect[4];
    MapRect(map, rect);
    if (count) {
        const PathPoint& last = way[count - 1];
        // Covering the distance is not enough: the walk must also end on the goal's plane, and the
        // goal itself must be on the path map. Otherwise the walk may have passed under or over
        // the goal.
        if (Horizontal(from.x, from.y, last.x, last.y) >= distance && last.map == to.map &&
            PathIsPointOnMap(map->path, rect, to)) {
            // The straight walk reaches the goal: end on it exactly.
            way[count - 1] = to;
            // Removes earlier points that coincide with the goal, so that it appears once, at the
            // end: A, G, G becomes A, G. Packing in place works because kept never overtakes i.
            uint32_t kept = 0;
            for (uint32_t i = 0; i + 1 < count; ++i) {
                if (way[i].x == to.x && way[i].y == to.y)
                    continue;
                way[kept++] = way[i];
            }
            way[kept++] = to;
            count = kept;
            for (uint32_t i = 0; i < count; ++i)
                points[i] = ToAgent(way[i]);
            return count;
        }
    }
    // The walk's points are dropped and their buffer is reused. The limit applies only to this
    // search, not to the straight walk above.
    count = 0;
    PathQueryRoute(map->path, from, to, limit, maxPoints, &count, way.data());
    for (uint32_t i = 0; i < count; ++i)
        points[i] = ToAgent(way[i]);
    return count;
}

bool MapIsPointWalkable(const AgentPoint& point) {
    MapData* map = MapqueryRequireMap();
    if (!map->path || !map->path->staticData->map.Count())
        return false;
    const PathPoint p = ToPath(point);
    // An unknown plane makes the point unwalkable here; it is not taken as the ground, as
    // CheckedPlane would do.
    if (p.map >= map->path->staticData->map.Count())
        return false;
    return PathFindPoint(map->path, p);
}

// The agents ask these two on every move, also in the moments between
// maps: without a map they answer as a map without path data does.
bool MapIsPointOnPath(const AgentPoint& point) {
    MapData* map = MapGetData();
    if (!map || !map->path || !map->path->staticData->map.Count())
        return false;
    const PathPoint p = ToPath(point);
    // Rejects an unknown plane before the path code can use it as an index.
    if (p.map >= map->path->staticData->map.Count())
        return false;
    float rect[4];
    MapRect(map, rect);
    return PathIsPointOnMap(map->path, rect, p);
}

float MapQueryObstacle(const AgentPoint& start, MathVec2 move, float radius, const MathRect& bounds,
                       MathVec2* center, float* obstacleRadius) {
    MapData* map = MapGetData();
    if (!map || !map->path) {
        *center = {HUGE_VALF, HUGE_VALF};
        *obstacleRadius = 0.0f;
        // An infinite distance, with the centre at infinity and a radius of 0, stands for no
        // obstacle.
        return HUGE_VALF;
    }
    float rect[4];
    MapRect(map, rect);
    return PathQueryObstacle(map->path, rect, start.position, move, radius, bounds, center, obstacleRadius);
}

// True without a map or path data as well, so callers need no check of their own.
bool MapHasNoPathMaps() {
    const MapData* map = MapGetData();
    return !map || !map->path || !map->path->staticData->map.Count();
}

// With no path data there is nothing to contradict, so the answer is true.
bool MapIsPathConsistent() {
    const MapData* map = MapGetData();
    return !map || !map->path || PathIsConsistent(map->path);
}

// ---------------------------------------------------------------------------
// Picks along a segment.

bool MapIntersectSegment(const MathVec3& start, const MathVec3& direction, MathVec3* point, uint32_t* plane) {
    ASSERT_TEXT(point, "point");
    ASSERT_TEXT(plane, "plane");
    MapData* map = MapqueryRequireMap();
    // Measured in multiples of direction, as the final point shows, so it is in world units only
    // for a unit direction. Props and terrain share it, which lets the terrain test start from the
    // props' hit.
    float distance = MAP_SEGMENT_REACH;
    bool hit = false;
    *plane = 0;
    uint32_t propIndex = 0, propLayer = 0;
    // The reported layer counts from 1, and 0 means no layer: layer 2 looks up path map layer 1,
    // and layer 0 leaves the plane at the ground.
    if (map->props && PropsIntersectSegment(map->props, start, direction, &distance, &propIndex, &propLayer)) {
        hit = true;
        *plane = map->path && propLayer ? PathGetMapIndex(map->path, propIndex, propLayer - 1) : 0;
    }
    // Must come after the props, since a terrain hit replaces the prop's plane with the ground.
    if (map->terrain && TerrainIntersectSegment(map->terrain, start, direction, &distance)) {
        hit = true;
        *plane = 0;
    }
    if (!hit) {
        *point = {0, 0, 0};
        return false;
    }
    *point = {start.x + direction.x * distance, start.y + direction.y * distance, start.z + direction.z * distance};
    return true;
}

// On entry *distance is the reach, which the caller must set; after a hit it is the distance of
// the nearest prop. *index is 0 on a miss as well, so only the result tells a miss from prop 0.
bool MapPickProp(const MathVec3& start, const MathVec3& direction, float* distance, uint32_t* index) {
    ASSERT_TEXT(distance, "distance");
    ASSERT_TEXT(index, "index");
    MapData* map = MapqueryRequireMap();
    *index = 0;
    if (!map->props)
        return false;
    bool hit = false;
    const uint32_t count = PropsGetCount(map->props);
    for (uint32_t i = 0; i < count; ++i) {
        // The bounding cylinder first, with a copy of the reach; then the
        // drawn models, which shorten it: the last hit is the nearest.
        float bound = *distance;
        if (PropsIntersectBounds(map->props, i, start, direction, &bound) &&
            PropsIntersectModel(map->props, i, start, direction, distance)) {
            *index = i;
            hit = true;
        }
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Surfaces.

uint32_t MapGetSurfaceType(const AgentPoint& point) {
    // A prop's plane takes its type from the model's flags, the ground from the terrain.
    MapData* map = MapqueryRequireMap();
    const uint32_t plane = CheckedPlane(map, point.plane);
    if (plane) {
        const int32_t propIndex = IPathMap(map->path, plane).propIndex;
        const HModel model =
            propIndex >= 0 && map->props ? PropsGetModel(map->props, static_cast<uint32_t>(propIndex)) : nullptr;
        if (!model)
            return 0;
        const uint32_t flags = ModelGetFlags(model);
        // The handle from PropsGetModel is closed here, once the flags have been read; the return
        // above has no handle to close.
        HandleClose(model);
        // The order decides when several flags are set: 0x110 gives 28, not 40.
        return flags & 0x100 ? 28 : flags & 0x10 ? 40 : flags & 0x80 ? 12 : 0;
    }
    Terrain* terrain = map->terrain;
    if (!terrain)
        return 0;
    // The ground type of the point's nearest vertex (48 units past the border too).
    TerrainVertexCoord coord;
    if (!TerrainGetCoord(terrain, {point.position.x, point.position.y}, &coord))
        return 0;
    // Keeps bits 2 to 5: 0x4B gives 8. A vertex with none of them, such as 0x43, reports 4, so 0
    // is left to mean that no type was found.
    const uint32_t bits = TerrainGetSurfaceType(terrain, coord.x, coord.y) & 0x3C;
    return bits ? bits : 4;
}

void MapGetSurfaceNormal(const AgentPoint& point, float referenceZ, MathVec3* normal) {
    MapData* map = MapqueryRequireMap();
    // Points on props, and maps without terrain, get the flat normal.
    if (CheckedPlane(map, point.plane) || !map->terrain) {
        *normal = {0, 0, -1.0f};
        return;
    }
    TerrainQueryCircleNormal(map->terrain, {point.position.x, point.position.y, referenceZ}, normal);
}

void MapGetElementSize(MathVec2* size, uint32_t element) {
    // The size is zeroed before the assert, so it is defined even if execution continues past it.
    if (element >= MAP_ELEMENTS) {
        *size = {0, 0};
        ASSERT_TEXT(element < MAP_ELEMENTS, "element < MAP_ELEMENTS");
        return;
    }
    float s[2];
    TerrainGetElementSize(s, element);
    *size = {s[0], s[1]};
}

// ---------------------------------------------------------------------------
// Line of sight.

bool MapQuerySight(const float from[3], const float to[3], uint32_t flags, float* fraction, float radius) {
    // A segment of no length is never blocked. This returns before a map is required and leaves
    // *fraction unwritten.
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2])
        return false;
    MapData* map = MapqueryRequireMap();
    bool blocked = map->sight && SightQuery(map->sight, from, to, flags, fraction, radius);
    float ground = 0.0f;
    // The terrain counts only when its flag is set, and the nearer hit wins: sight blocked at 0.6
    // and ground at 0.4 give 0.4. *fraction is compared only after SightQuery reported a block, so
    // the caller need not initialise it.
    if ((flags & SIGHT_QUERY_TERRAIN) && map->terrain &&
        TerrainIntersectRay(map->terrain, {from[0], from[1], from[2]}, {to[0], to[1], to[2]}, &ground) &&
        (!blocked || ground < *fraction)) {
        *fraction = ground;
        blocked = true;
    }
    return blocked;
}

// The prop switches come from the server, also while no map is loaded: as
// for the props' own switches, nothing happens then.
void MapSetSightState(int32_t id, int32_t value) {
    MapData* map = MapGetData();
    if (map && map->sight)
        SightSetState(map->sight, id, value);
}

void MapSetPathMapFlag(uint32_t propId, uint32_t layer, bool open) {
    MapData* map = MapGetData();
    if (!map || !map->props || !map->path)
        return;
    // The id leads to a prop index, and that with the layer to a path map. A miss at either step
    // is ignored silently.
    const int32_t prop = PropsFindById(map->props, propId);
    if (prop < 0)
        return;
    // Index 0 is the ground, which must not be opened or closed as a whole.
    const uint32_t index = PathGetMapIndex(map->path, static_cast<uint32_t>(prop), layer);
    if (!index)
        return;
    // A set flag marks the path map as closed, so opening clears it.
    if (open)
        PathClearMapFlag(map->path, index);
    else
        PathSetMapFlag(map->path, index);
}

// ---------------------------------------------------------------------------
// The walkable-tile debug display.

void MapWalkableTexels(const uint8_t* tiles, uint32_t columns, uint32_t rows, uint32_t width, uint32_t height,
                       uint16_t* texels) {
    // n & (n - 1) is zero for a power of two but also for 0, hence the separate test that both
    // sizes are nonzero.
    ASSERT_TEXT(width && height && !(width & (width - 1)) && !(height & (height - 1)),
                "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    ASSERT_TEXT(width >= columns && height >= rows, "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    // One texel per tile needs no blending. 0x7800 is 15 in the five red bits, the same value the
    // weighted path below gives a fully covered texel.
    if (width == columns && height == rows) {
        for (uint32_t i = 0; i < columns * rows; ++i)
            texels[i] = tiles[i] ? 0x7800 : 0;
        return;
    }
    // Texel (i, j) covers [j * columns / width, (j + 1) * columns / width)
    // across, measured in 1/width of a tile: [j * columns, (j + 1) *
    // columns); rows likewise in 1/height.
    const uint64_t total = static_cast<uint64_t>(columns) * rows;  // W: the weights add up to it
    for (uint32_t i = 0; i < height; ++i) {
        // With 3 tile rows and a height of 4, texel row 1 covers 3 to 6. Tile 0 spans 0 to 4 and
        // overlaps it by 1, tile 1 spans 4 to 8 and overlaps it by 2; the overlaps add up to rows,
        // which is 3.
        const uint64_t y0 = static_cast<uint64_t>(i) * rows, y1 = y0 + rows;
        for (uint32_t j = 0; j < width; ++j) {
            const uint64_t x0 = static_cast<uint64_t>(j) * columns, x1 = x0 + columns;
            uint64_t sum = 0;
            // Starts at the tile that holds y0 and stops at the first one beginning at or after
            // y1, so only overlapping tiles are visited.
            for (uint64_t ty = y0 / height; ty < rows && ty * height < y1; ++ty) {
                const uint64_t oy = std::min<uint64_t>(y1, (ty + 1) * height) - std::max<uint64_t>(y0, ty * height);
                for (uint64_t tx = x0 / width; tx < columns && tx * width < x1; ++tx) {
                    const uint64_t ox = std::min<uint64_t>(x1, (tx + 1) * width) - std::max<uint64_t>(x0, tx * width);
                    // The overlap area weights the tile's value, so a walkable tile counts fully
                    // when it is stored as 1. The factor 256 keeps fractions through the integer
                    // division below.
                    sum += ox * oy * tiles[ty * columns + tx] * 256;
                }
            }
            // Rounds twice, first to 256ths of coverage and then to 0 to 15. Full coverage gives
            // (256 * 15 + 128) >> 8 = 15, and half gives (128 * 15 + 128) >> 8 = 8.
            const uint64_t red = ((total / 2 + sum) / total * 15 + 128) >> 8;
            texels[i * width + j] = static_cast<uint16_t>(red << 11);
        }
    }
}

void MapToggleWalkableDebug() {
    MapData* map = MapqueryRequireMap();
    // Switching off only changes the mode; the texture is built again at the next switch on.
    if (map->walkableDebug) {
        if (map->terrain)
            TerrainSetOverlayMode(map->terrain, 0);
        map->walkableDebug = 0;
        return;
    }
    // With nothing to show, the display stays off and the next call tries again.
    if (!map->path || !map->path->staticData->map.Count() || !map->terrain)
        return;
    float rect[4];
    MapRect(map, rect);
    uint32_t tileDims[2];
    TArray<uint8_t> tiles;
    PathBuildTileMap(map->path, rect, tileDims, &tiles);
    if (!tileDims[0] || !tileDims[1])
        return;
    // The smallest power of two that is at least n: 96 gives 128, and 128 stays 128.
    // MapWalkableTexels asserts both conditions.
    auto pow2 = [](uint32_t n) {
        uint32_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    };
    uint32_t dims[2] = {pow2(tileDims[0]), pow2(tileDims[1])};
    // The width is raised to the height, but not the other way round: 64 by 128 becomes 128 by
    // 128, while 128 by 64 stays.
    if (dims[0] < dims[1])
        dims[0] = dims[1];
    void* level = nullptr;
    // bits owns the image, and level receives the address at which the texels are written.
    void* bits = GrImageAlloc(GR_FORMAT_RGB_565, dims, 1, &level);
    ASSERT_TEXT(bits, "bits");
    MapWalkableTexels(tiles.Ptr(), tileDims[0], tileDims[1], dims[0], dims[1], static_cast<uint16_t*>(level));
    const HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_RGB_565, dims, 1, 0);
    // Freed only after the texture has been created from it.
    GrImageFree(bits);
    TerrainSetOverlayTexture(map->terrain, texture);
    if (texture)
        HandleClose(texture);
    map->walkableDebug = 1;
    // The mode is switched on last, when the terrain already has the new texture.
    TerrainSetOverlayMode(map->terrain, 1);
}
