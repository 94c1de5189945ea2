// The shared record of the component stand-ins (mapstandin.h).
#include "engine/map/mapstandin.h"

#include <cstdarg>
#include <cstdio>

#include "engine/map/mapchunk.h"

namespace {

std::vector<std::string> s_calls;
MapStandInObserver s_observer;

}  // namespace

void MapStandInRecord(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_calls.push_back(line);
    if (s_observer)
        s_observer(s_calls.back());
}

bool MapStandInRecordsValid(unsigned bytes, const void* data) {
    if (!data || !bytes)
        return true;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    while (cursor < end) {
        if (!MapChunkSkip(MAP_STAGE_BLOAT, &cursor, end))
            return false;
    }
    return true;
}

const std::vector<std::string>& MapStandInCalls() {
    return s_calls;
}

void MapStandInReset() {
    s_calls.clear();
}

void MapStandInSetObserver(MapStandInObserver observer) {
    s_observer = observer;
}

// --- Stand-in of the expansion of downloaded maps: it counts the call and
// gives the scripted result. The download code (game/download/dnexpand.h)
// declares it and the script alike. Downloaded terrain textures go through
// the terrain's own bloat (terrain/terraintexcheck.cpp); the record's two
// terrain fields are no longer read.
#include "base/rtl/array.h"
struct MapStandInBloat {
    bool mapResult, terrainResult;
    unsigned mapCalls, terrainCalls;
    const uint8_t* mapOut;
    unsigned mapOutBytes;
};
extern MapStandInBloat g_mapStandInBloat;
MapStandInBloat g_mapStandInBloat = {true, true, 0, 0, nullptr, 0};
bool MapBloatToArchive(uint32_t, uint32_t, const void*, TArray<uint8_t>* out);
bool MapBloatToArchive(uint32_t, uint32_t, const void*, TArray<uint8_t>* out) {
    if (g_mapStandInBloat.mapOutBytes)
        *out = TArray<uint8_t>(g_mapStandInBloat.mapOut, g_mapStandInBloat.mapOutBytes);
    return ++g_mapStandInBloat.mapCalls, g_mapStandInBloat.mapResult;
}

// ---------------------------------------------------------------------------
// The mission client's map calls: the path query answers from the loaded
// map's state (no path component yet: a loaded map has no path maps). The
// environment calls are the environment's (environment/envmap.cpp).

#include "engine/map/map.h"

bool MapHasNoPathMaps() {
    MapStandInRecord("MapHasNoPathMaps()");
    return true;
}

// ---------------------------------------------------------------------------
// Walking before the path maps exist: no walk and no path finds a way point,
// nothing is walkable, and the length between two points is the straight
// distance when they share a plane.

#include <cmath>

#include "engine/map/map.h"

unsigned MapWalkDir(const AgentPoint& start, MathVec2 direction, AgentPoint*, unsigned) {
    MapStandInRecord("MapWalkDir(%g, %g, %g, %g)", (double)start.position.x,
                     (double)start.position.y, (double)direction.x, (double)direction.y);
    return 0;
}

unsigned MapFindPathTo(const AgentPoint& start, const AgentPoint& goal, float, AgentPoint*,
                       unsigned) {
    MapStandInRecord("MapFindPathTo(%g, %g, %g, %g)", (double)start.position.x,
                     (double)start.position.y, (double)goal.position.x, (double)goal.position.y);
    return 0;
}

float MapFindPath(const AgentPoint& from, const AgentPoint& to) {
    if (from.plane != to.plane)
        return HUGE_VALF;
    const float dx = to.position.x - from.position.x;
    const float dy = to.position.y - from.position.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool MapIsPointWalkable(const AgentPoint&) {
    return false;
}

// --- The altitude query (mapstandin.h).
namespace {
float s_standInAltitude;
}  // namespace

float MapGetAltitude(float x, float y, uint32_t plane, float referenceZ) {
    MapStandInRecord("MapGetAltitude(%g, %g, %u, %g)", x, y, plane, referenceZ);
    return s_standInAltitude;
}

void MapStandInSetAltitude(float altitude) {
    s_standInAltitude = altitude;
}

// ---------------------------------------------------------------------------
// Terrain updates during a cinematic: recorded until the terrain's switch.

void MapSetTerrainUpdate(uint32_t on) {
    MapStandInRecord("MapSetTerrainUpdate(%u)", on);
}

// ---------------------------------------------------------------------------
// The sight query until the map's line-of-sight test comes: nothing blocks
// any line.

bool MapQuerySight(const float from[3], const float to[3], uint32_t flags, float* fraction,
                   float radius) {
    MapStandInRecord("MapQuerySight(%g, %g, %g, %g, %g, %g, %#x, %g)", from[0], from[1], from[2],
                     to[0], to[1], to[2], flags, radius);
    if (fraction)
        *fraction = 1.0f;
    return false;
}

// Geometry under a map overlay on a prop (mapstandin.h): one flat quad.

namespace {

HGrGeoset FlatQuad(const MathVec2 corners[4], float z) {
    struct Vertex {
        float x, y, z, u, v;
    } vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {corners[i].x, corners[i].y, z, corners[i].x, corners[i].y};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
}

}  // namespace

HGrGeoset ModelPickGeoset(HModel, const MathVec3& centre, float radius, uint32_t layer, uint32_t* extra) {
    MapStandInRecord("ModelPickGeoset(%g, %g, %g, %u)", centre.x, centre.y, radius, layer);
    if (extra)
        *extra = 0;
    const MathVec2 corners[4] = {{centre.x - radius, centre.y - radius}, {centre.x + radius, centre.y - radius},
                                 {centre.x + radius, centre.y + radius}, {centre.x - radius, centre.y + radius}};
    return FlatQuad(corners, centre.z);
}

// ---------------------------------------------------------------------------
// Path blocking and sight of props until the map's path maps and sight come.

void MapSetPathMapFlag(uint32_t propId, uint32_t layer, bool open) {
    MapStandInRecord("MapSetPathMapFlag(%u, %u, %u)", propId, layer, open ? 1u : 0u);
}

void MapSetSightState(uint32_t id, uint32_t state) {
    MapStandInRecord("MapSetSightState(%u, %u)", id, state);
}
