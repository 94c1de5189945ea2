// The terrain's process-wide preferences and their application to a terrain.
#include "base/os/oserr.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"

namespace {

// Values past the last of each (TERRAIN_PREF_*).
constexpr int32_t TERRAIN_PREF_REFLECTIONS_TERM = 4;
constexpr int32_t TERRAIN_PREF_TEX_QUALITY_TERM = 5;

int32_t s_terrainReflections = 1;
int32_t s_terrainTexQuality = 2;

}  // namespace

int32_t TerrainGetPref(uint32_t pref) {
    switch (pref) {
        case TERRAIN_PREF_REFLECTIONS:
            return s_terrainReflections;
        case TERRAIN_PREF_TEXTURE_QUALITY:
            return s_terrainTexQuality;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'type'");
            return 0;
    }
}

void TerrainSetPref(uint32_t pref, int32_t value) {
    MapStandInRecord("TerrainSetPref(%u, %d)", pref, value);
    switch (pref) {
        case TERRAIN_PREF_REFLECTIONS:
            s_terrainReflections = value;
            ASSERT_TEXT(value >= 0 && value < TERRAIN_PREF_REFLECTIONS_TERM,
                        "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
            break;
        case TERRAIN_PREF_TEXTURE_QUALITY:
            s_terrainTexQuality = value;
            ASSERT_TEXT(value >= 0 && value < TERRAIN_PREF_TEX_QUALITY_TERM,
                        "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
            break;
        default:
            break;
    }
}

void TerrainApplyPrefs(Terrain* terrain) {
    MapStandInRecord("TerrainApplyPrefs()");
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    const uint32_t quality = (uint32_t)s_terrainTexQuality;
    if (quality == terrain->tex.quality)
        return;
    // Every chunk of the window is judged and textured again at the new
    // quality before the next frame draws, so no window shows both.
    TerrainTexSetQuality(&terrain->tex, quality);
    TerrainUpdateState* u = &terrain->work->update;
    TerrainRefreshRect(terrain, u->activeRect, 0);
    u->flags |= TERRAIN_UPDATE_REEVALUATE;
    TerrainRunAllTasks(terrain);
}
