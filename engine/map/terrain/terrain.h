// The map's terrain as the map passes and the facade reach it. The terrain
// itself comes later; until then terrainstandin.cpp makes empty terrains that
// draw nothing, keep the terrain preferences and record every call
// (engine/map/mapstandin.h). Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapprogress.h"

struct Terrain;
struct MapBloatState;
struct EnvLight;

// Work budgets of TerrainSetBudget: 3000, 5000, 5000000 units.
constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;

// The terrain preferences of TerrainGetPref / TerrainSetPref.
enum : uint32_t {
    TERRAIN_PREF_REFLECTIONS = 1,
    TERRAIN_PREF_TEXTURE_QUALITY = 2,
};

// The empty terrain of a map without a Terrain chunk.
Terrain* TerrainCreateFromMap(const MapParams* params, uint32_t flags);
// The terrain of a bloated chunk and its dependency list (null: none); null
// when the chunk is corrupt.
Terrain* TerrainCreate(const MapParams* params, uint32_t flags, unsigned bytes, const void* data,
                       const wchar_t* deps, MapProgress* progress);
void TerrainDestroy(Terrain* terrain);
// Appends the bloated content of a stripped chunk (nothing: keep the bytes).
bool TerrainBloatData(MapBloatState* state, unsigned bytes, const void* data, MapProgress* progress,
                      TArray<uint8_t>* target);

// Per frame.
void TerrainUpdate(Terrain* terrain, const MathVec3& eye, const MathVec3& target, uint32_t flag);
// Appends the visible chunk models: pass 0 main, 1 reflection.
void TerrainRender(Terrain* terrain, uint32_t pass, TArray<HGrModel>* models);
void TerrainSetLighting(Terrain* terrain, const EnvLight* light, const MathVec3& sunDirection);
// Budget index below MAP_TERRAIN_BUDGETS ("budget < MAP_TERRAIN_BUDGETS").
void TerrainSetBudget(Terrain* terrain, uint32_t budget);
// 1: chunk work runs; 0: paused.
void TerrainSetPaused(Terrain* terrain, uint32_t on);

// Preferences (process-wide): reflections (2 at start) and texture quality
// (3 at start); re-applied to a terrain by TerrainApplyPrefs.
int32_t TerrainGetPref(uint32_t pref);
void TerrainSetPref(uint32_t pref, int32_t value);
void TerrainApplyPrefs(Terrain* terrain);
// The detail boost's factors (1 normal).
void TerrainSetDetailScale(float factor);
void TerrainSetLodScale(Terrain* terrain, float scale);
