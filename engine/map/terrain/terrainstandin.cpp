// The parts of the terrain that are still to come: preferences record their
// calls (engine/map/mapstandin.h).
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
