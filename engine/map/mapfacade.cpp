// The map facade's plain wrappers (mapfacade.h).
#include "engine/map/mapfacade.h"

#include "base/os/oserr.h"
#include "engine/map/mapdata.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/terrain/terrainlight.h"
#include "engine/map/vis/mapvis.h"

namespace {

// Forwards plain calls to the components of the current map. Each wrapper first fetches the map
// through the one helper here, whose assertion treats a call without a map as a programming error,
// and most then take a component pointer from it and pass the arguments on. Where a wrapper tests
// that pointer, a missing component gives zeroes, null, false or no action. Nothing is stored
// between calls, so every call sees whichever map is current at that moment.
MapData* MapFacadeRequire() {
    MapData* map = MapGetData();
    ASSERT_TEXT(map, "map");
    return map;
}

}  // namespace

void MapGetTerrainInfo(TerrainVertexRect* out) {
    Terrain* terrain = MapFacadeRequire()->terrain;
    if (!terrain) {
        *out = {};
        return;
    }
    TerrainGetVertexBounds(out, terrain);
}

bool MapGetVertexRect(const MathRect& worldRect, uint32_t alignment, TerrainVertexRect* vertexRect,
                      TerrainVertexCoord* centre, TerrainVertexCoord* size) {
    Terrain* terrain = MapFacadeRequire()->terrain;
    // The assertion names the misuse; the test after it keeps a null from reaching the terrain
    // call if execution goes on.
    ASSERT_TEXT(vertexRect, "vertexRect");
    if (!vertexRect || !terrain)
        return false;
    return TerrainGetVertexRect(terrain, worldRect, alignment, vertexRect, centre, size);
}

void MapGetTerrainRect(TerrainRowIter<float>* out, const TerrainRect& rect) {
    TerrainGetRect(out, MapFacadeRequire()->terrain, rect);
}

void MapGetTerrainTileRect(TerrainRowIter<uint8_t>* out, const TerrainRect& rect) {
    TerrainGetTileRect(out, MapFacadeRequire()->terrain, rect);
}

const uint32_t* MapGetTerrainDims(uint32_t* count) {
    Terrain* terrain = MapFacadeRequire()->terrain;
    *count = 0;
    // The count is already zeroed, so a caller without a terrain gets null with 0 entries and no
    // stale number.
    return terrain ? TerrainGetTileTypes(terrain, count) : nullptr;
}

const uint16_t* MapGetTerrainTable(uint32_t* count) {
    Terrain* terrain = MapFacadeRequire()->terrain;
    *count = 0;
    return terrain ? TerrainGetTileTable(terrain, count) : nullptr;
}

HGrTexture MapGetTerrainLight(TerrainDims coord) {
    Terrain* terrain = MapFacadeRequire()->terrain;
    int32_t level = 0;
    return terrain ? TerrainGetLightEntry(terrain, coord, &level) : nullptr;
}

bool MapQueryTerrainLine(const MathVec3& start, const MathVec3& end, TArray<TerrainLineVertex>* vertices) {
    Terrain* terrain = MapFacadeRequire()->terrain;
    // Without a terrain the right side does not run, and the vertices array stays as the caller
    // passed it.
    return terrain && TerrainQueryLine(terrain, start, end, vertices);
}

bool MapIntersectTerrain(const MathVec3& start, const MathVec3& direction, float* distance) {
    Terrain* terrain = MapFacadeRequire()->terrain;
    return terrain && TerrainIntersectSegment(terrain, start, direction, distance);
}

void MapUpdateTerrain(uint32_t budget) {
    Terrain* terrain = MapFacadeRequire()->terrain;
    if (terrain)
        TerrainSetBudget(terrain, budget);
}

void MapGetEnvironmentRecord(uint32_t type, EnvLightRecord* out) {
    Environment* environment = MapFacadeRequire()->environment;
    // The type is checked before the environment, so a bad one is reported even on a map without
    // an environment. Type 2, for example, fails the assertion and then becomes 1, which selects
    // the global light below.
    if (type > 1) {
        ASSERT_TEXT(type <= 1, "No valid case for switch variable 'type'");
        type = 1;
    }
    if (!environment) {
        *out = {};
        return;
    }
    if (type == 0)
        EnvGetLightRecord(environment, out);
    else
        EnvGetGlobalLight(environment, out);
}

void MapSetEnvironmentValue(uint32_t zone) {
    Environment* environment = MapFacadeRequire()->environment;
    if (environment)
        EnvSelectLightZone(environment, zone);
}

uint32_t MapGetEnvironmentValue() {
    Environment* environment = MapFacadeRequire()->environment;
    return environment ? EnvGetWaterMode(environment) : 0;
}

float MapGetWaterLevel() {
    MapWater* water = MapFacadeRequire()->water;
    // A result of 0 can also mean that the map has no water.
    return water ? MapWaterGetZ(water) : 0.0f;
}

void MapToggleDebugGrid() {
    // Called only for its check that a map is current; the switch itself takes no map.
    MapFacadeRequire();
    MapVisToggleVisData();
}

void MapPrintStats() {
    Occluders* occluders = MapFacadeRequire()->occluders;
    if (occluders)
        OccludersToggleDisplay(occluders);
}

void MapTogglePathDebug(const GrColor& color) {
    MapData* map = MapFacadeRequire();
    if (map->path)
        PathToggleDebugModel(map->path, color);
}
