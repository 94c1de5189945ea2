// The terrain's frame passes, drawing and preferences until they come:
// they record every call (engine/map/mapstandin.h) and draw nothing.
#include "engine/map/terrain/terrain.h"

#include "base/os/oserr.h"
#include "engine/map/mapstandin.h"

namespace {

int32_t s_prefs[3] = {0, 2, 3};

}  // namespace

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
