// The map facade: lifecycle, preferences and wrappers (map.h).
#include "engine/map/map.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"  // MapGetVisGrid
#include "engine/map/props/props.h"
#include "engine/map/props/props_int.h"
#include "engine/map/sight/sight.h"
#include "engine/map/sound/mapsounds.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"

namespace {

// Keeps one current map in a property slot and passes calls on to its terrain, props, zones and
// sound. MapCreate has the new map complete before it destroys the old one and refills the slot;
// calls that need the map look it up there each time, and either assert on it or return quietly
// without one. Preferences outlive the map: the terrain holds reflections and texture quality, and
// statics here hold the visibility debug value and the detail boost.
constexpr float MAP_DEFAULT_DIMS = 6144.0f;
constexpr uint32_t MAP_STOP_FADE_MS = 500;
constexpr unsigned MAP_ARCHIVE_BUFFER_GROWTH = 256;

int32_t s_visDebug;
// The state last given to ApplyDetailBoost, which must run only on a change: the model layer
// counts its suspend and full detail requests, and a repeated call would leave those counts
// unbalanced.
bool s_detailBoost;

MapData* RequireMap() {
    MapData* map = MapGetData();
    ASSERT(map);
    return map;
}

// Switching off sets fixed values (1 for the scales) and does not bring back whatever was set
// before the boost.
void ApplyDetailBoost(bool on) {
    EnvSetFogScale(on ? 1.55f : 1.0f);
    ZonesSetQuality(on ? 2 : 1);
    PropsSetDetail(on ? 2 : 1);
    TerrainSetDetailScale(on ? 2.0f : 1.0f);
    MapData* map = MapGetData();
    // This call alone takes a terrain; without a map it is still made, with null.
    TerrainSetLodScale(map ? map->terrain : nullptr, on ? 10.0f : 1.0f);
    ModelSetImpostorsSuspended(on ? 1 : 0);
    ModelSetForceFullDetail(on ? 1 : 0);
}

}  // namespace

// Reflections and texture quality are the terrain's preferences (and
// defaults); the map keeps no copy of them.
int32_t MapGetReflectionLevel() {
    return TerrainGetPref(TERRAIN_PREF_REFLECTIONS);
}

int32_t MapGetVisDebug() {
    return s_visDebug;
}

void MapSetPref(uint32_t pref, int32_t value) {
    switch (pref) {
    case MAP_PREF_VIS_DEBUG:
        s_visDebug = value;
        break;
    case MAP_PREF_REFLECTIONS:
        TerrainSetPref(TERRAIN_PREF_REFLECTIONS, value);
        break;
    case MAP_PREF_TERRAIN_QUALITY:
        TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, value);
        break;
    case MAP_PREF_NO_LOD: {
        // Reduced to on or off before the comparison, so a value of 7 after 1 changes nothing.
        const bool on = value != 0;
        if (on != s_detailBoost) {
            s_detailBoost = on;
            ApplyDetailBoost(on);
        }
        break;
    }
    default:
        break;
    }
}

int32_t MapGetPref(uint32_t pref) {
    switch (pref) {
    case MAP_PREF_VIS_DEBUG:
        return s_visDebug;
    case MAP_PREF_REFLECTIONS:
        return TerrainGetPref(TERRAIN_PREF_REFLECTIONS);
    case MAP_PREF_TERRAIN_QUALITY:
        return TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
    default:
        // Pref 3 ends here as well: the boost can be set but not asked for.
        ASSERT_TEXT(false, "No valid case for switch variable 'pref'");
        return TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
    }
}

void MapApplyPrefs() {
    if (MapData* map = MapGetData())
        TerrainApplyPrefs(map->terrain);
}

bool MapCreate(const wchar_t* fileName, MapProgressCallback callback, uint32_t user) {
    ASSERT_TEXT(fileName, "filename");
    if (!fileName)
        return false;
    MapVisResetDebug();
    MapProgress progress;
    MapProgressInit(&progress, callback, user);
    MapData* map = MapLoad(fileName, MAP_TYPE_CLIENT, &progress);
    if (!map) {
        // Event playback makes the same default map but leaves the line out of the log.
        if (!EventIsPlayback())
            LogMsg(LOG_DIAGNOSTIC, L"Creating default map");
        // Puts the progress back to the start, as the failed load may have moved it.
        MapProgressSet(&progress, 0.0f);
        map = MapDataCreate(MAP_TYPE_CLIENT, MapDims{MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, &progress);
        ASSERT(map);
        if (!map)
            return false;
    }
    // Reached only with a new map in hand: when none could be made, the return above leaves the
    // old map current. Both maps exist at once up to this point.
    if (MapData* old = MapGetData())
        MapDataDestroy(old);
    PropSet(MAP_PROP_SLOT, map);
    return true;
}

void MapDestroy() {
    MapVisReleaseDebugTextures();
    // Runs with or without a map, so MapDestroy may be called again after the map has gone.
    SndStopAll(MAP_STOP_FADE_MS);
    if (MapData* map = MapGetData())
        MapDataDestroy(map);
    PropSet(MAP_PROP_SLOT, nullptr);
}

bool MapIsCreated() {
    return MapGetData() != nullptr;
}

void MapSetPaused() {
    MapData* map = RequireMap();
    map->paused = 1;
    TerrainSetBudget(map->terrain, 1);
    PropsSetFadeEnabled(map->props, false);
    ZonesSetRunning(map->zones, false);
    MapSoundsSetEnabled(map->sound, false, true);
}

void MapSetRunning() {
    MapData* map = MapGetData();
    if (!map)
        return;
    map->paused = 0;
    TerrainSetBudget(map->terrain, 0);
    // MapSetPaused leaves this switch alone; setting it here also ends an earlier
    // MapSetTerrainUpdate(0).
    TerrainSetEnabled(map->terrain, 1);
    PropsSetFadeEnabled(map->props, true);
    ZonesSetRunning(map->zones, true);
    MapSoundsSetEnabled(map->sound, true, true);
}

void MapSetTerrainUpdate(uint32_t on) {
    MapData* map = MapGetData();
    if (map && map->terrain)
        TerrainSetEnabled(map->terrain, on ? 1 : 0);
}

void MapSetMissionId(uint32_t missionId) {
    RequireMap()->missionId = missionId;
}

uint32_t MapGetMissionId() {
    return RequireMap()->missionId;
}

void MapGetRect(float out[4]) {
    const MapParams& params = RequireMap()->params;
    out[0] = params.x0;
    out[1] = params.y0;
    out[2] = params.x1;
    out[3] = params.y1;
}

void MapQueryVisibleCells(IPartition* partition, const MathVec3& eye, uint32_t cellRadius,
                          uint32_t level, std::vector<MapVisCell>* out) {
    // View 1 goes first and so owns tag bit 0, view 0 owns bit 1; exchanging the two calls would
    // exchange the tags in the result.
    const uint32_t* grid0 = MapGetVisGrid(1, level, nullptr);
    const uint32_t* grid1 = MapGetVisGrid(0, level, nullptr);
    PropsQueryRectAtLevel(partition, eye, cellRadius, level, grid0, grid1, out);
}

bool MapBloatToArchive(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>* buffer,
                       MapProgressCallback callback, uint32_t user) {
    ASSERT_TEXT(PropIsInteractive(), "PropIsInteractive()");
    MapProgress progress;
    MapProgressInit(&progress, callback, user);
    TArray<uint8_t> local;
    // Sets the growth step of the local array only; a caller's buffer keeps its own.
    local.SetChunkSize(MAP_ARCHIVE_BUFFER_GROWTH);
    return MapBloatFile(fileId, MAP_TYPE_CLIENT, bytes, data, buffer ? buffer : &local, &progress);
}
