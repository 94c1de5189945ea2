// The world map before it exists: its settings are only kept and logged
// ("Stand-in: ..."); a created map is an empty 4096 x 4096 world that draws
// nothing (a test may make the creation fail, mapstandin.h).
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/map/mapstandin.h"

struct Map {
    uint32_t missionId;
};

namespace {

uint32_t s_prefs[MAP_PREF_NO_LOD + 1];
Map s_map;
bool s_created;
bool s_createFails;

}  // namespace

void MapSetPref(uint32_t type, uint32_t value) {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapSetPref(%u, %u)", type, value);
    if (type <= MAP_PREF_NO_LOD)
        s_prefs[type] = value;
}

uint32_t MapGetPref(uint32_t type) {
    return type <= MAP_PREF_NO_LOD ? s_prefs[type] : 0;
}

void MapApplyPrefs() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapApplyPrefs()");
}

void MapStandInSetCreateFails(bool fails) {
    s_createFails = fails;
}

Map* MapCreate(const wchar_t* fileName) {
    LogMsg(LOG_VERBOSE, L"Stand-in: MapCreate(%s)", fileName ? fileName : L"");
    if (s_createFails || !fileName)
        return nullptr;
    s_map = Map();
    s_created = true;
    return &s_map;
}

void MapDestroy() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapDestroy()");
    s_created = false;
}

bool MapIsCreated() {
    return s_created;
}

void MapSetMissionId(uint32_t missionId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapSetMissionId(%u)", missionId);
    s_map.missionId = missionId;
}

void MapGetRect(float out[4]) {
    out[0] = -2048.0f;
    out[1] = -2048.0f;
    out[2] = 2048.0f;
    out[3] = 2048.0f;
}

void MapUpdate(float, const float*, const float*) {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapUpdate()");
}

void MapRenderBegin() {}

void MapRender() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapRender()");
}

// --- Stand-ins of the expansion of downloaded maps and terrain textures:
// they count the call and give the scripted result. The download code
// (game/download/dnexpand.h) declares them and the script alike.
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
bool MapCheckTerrainTexture(uint32_t, uint32_t, const void*, TArray<uint8_t>*);
bool MapBloatToArchive(uint32_t, uint32_t, const void*, TArray<uint8_t>* out) {
    if (g_mapStandInBloat.mapOutBytes)
        *out = TArray<uint8_t>(g_mapStandInBloat.mapOut, g_mapStandInBloat.mapOutBytes);
    return ++g_mapStandInBloat.mapCalls, g_mapStandInBloat.mapResult;
}
bool MapCheckTerrainTexture(uint32_t, uint32_t, const void*, TArray<uint8_t>*) {
    return ++g_mapStandInBloat.terrainCalls, g_mapStandInBloat.terrainResult;
}
