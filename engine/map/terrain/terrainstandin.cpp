// Empty terrains until the terrain comes (terrain.h).
#include "engine/map/terrain/terrain.h"

#include "base/os/oserr.h"
#include "engine/map/mapstandin.h"

struct Terrain {
    float width, height;
};

namespace {

int32_t s_prefs[3] = {0, 2, 3};

Terrain* NewTerrain(const MapParams* params) {
    Terrain* terrain = new Terrain;
    terrain->width = params->x1 - params->x0;
    terrain->height = params->y1 - params->y0;
    return terrain;
}

}  // namespace

Terrain* TerrainCreateFromMap(const MapParams* params, uint32_t) {
    MapStandInRecord("TerrainCreateFromMap(%g, %g)", params->x1 - params->x0, params->y1 - params->y0);
    return NewTerrain(params);
}

Terrain* TerrainCreate(const MapParams* params, uint32_t, unsigned bytes, const void* data, const wchar_t* deps,
                       MapProgress*) {
    MapStandInRecord("TerrainCreate(%u, %s)", bytes, deps ? "deps" : "no deps");
    if (!MapStandInRecordsValid(bytes, data))
        return nullptr;
    return NewTerrain(params);
}

void TerrainDestroy(Terrain* terrain) {
    MapStandInRecord("TerrainDestroy()");
    delete terrain;
}

bool TerrainBloatData(MapBloatState*, unsigned bytes, const void*, MapProgress*, TArray<uint8_t>*) {
    MapStandInRecord("TerrainBloatData(%u)", bytes);
    return true;
}

void TerrainUpdate(Terrain*, const MathVec3&, const MathVec3&, uint32_t flag) {
    MapStandInRecord("TerrainUpdate(%u)", flag);
}

void TerrainRender(Terrain*, uint32_t pass, TArray<HGrModel>*) {
    MapStandInRecord("TerrainRender(%u)", pass);
}

void TerrainSetLighting(Terrain*, const EnvLight*, const MathVec3&) {
    MapStandInRecord("TerrainSetLighting()");
}

void TerrainSetBudget(Terrain*, uint32_t budget) {
    ASSERT(budget < MAP_TERRAIN_BUDGETS);
    MapStandInRecord("TerrainSetBudget(%u)", budget);
}

void TerrainSetPaused(Terrain*, uint32_t on) {
    MapStandInRecord("TerrainSetPaused(%u)", on);
}

int32_t TerrainGetPref(uint32_t pref) {
    return pref < 3 ? s_prefs[pref] : 0;
}

void TerrainSetPref(uint32_t pref, int32_t value) {
    MapStandInRecord("TerrainSetPref(%u, %d)", pref, value);
    if (pref < 3)
        s_prefs[pref] = value;
}

void TerrainApplyPrefs(Terrain*) {
    MapStandInRecord("TerrainApplyPrefs()");
}

void TerrainSetDetailScale(float factor) {
    MapStandInRecord("TerrainSetDetailScale(%g)", factor);
}

void TerrainSetLodScale(Terrain* terrain, float scale) {
    MapStandInRecord("TerrainSetLodScale(%s, %g)", terrain ? "terrain" : "null", scale);
}
