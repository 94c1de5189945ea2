// The parts of the terrain that are still to come: preferences record their
// calls (engine/map/mapstandin.h); the texturing that the build
// tasks drive charges the costs of its shadow, light-map and low-resolution
// steps (the light maps and low-resolution textures themselves are the
// stand-ins of terraintexmat.cpp).
#include <cstring>

#include "base/os/oserr.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terraintables.h"

namespace {

int32_t s_prefs[3] = {0, 2, 3};

}  // namespace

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

// ---------------------------------------------------------------------------
// Texturing: phases 1-4 charge the shadow, light-map and two blending steps.

void TerrainTexStartChunk(Terrain*, TerrainChunk*) {}

void TerrainTexAbortChunk(Terrain*) {}

bool TerrainTexStep(Terrain*, TerrainTask* task, TerrainAllowance* allowance) {
    static const uint32_t COSTS[5] = {0, 300, 1000, 1000, 265};
    ASSERT_TEXT(task, "task");
    const uint32_t cost = COSTS[task->phase];
    if (*allowance < cost)
        return false;
    *allowance -= cost;
    ++task->phase;
    task->step = 0;
    return true;
}
