// The map's terrain as the map passes and the facade reach it: creation from
// the map rect or from the bloated terrain data, the bloat of the stored data,
// and destruction (terrain.cpp, terraindata.cpp; the terrain's own record and
// codecs are in terrain_int.h), the frame update, drawing and budgets
// (terrainupdate.cpp), lighting and the drawing switches (terraintexmat.cpp).
// Preferences and their application are terrainprefs.cpp's. Every entry
// offers its call to the test record (engine/map/mapstandin.h), which keeps
// nothing in the product. Game thread only.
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

// Budgets of TerrainSetBudget: 3000, 5000 and 5000000; a frame's work
// allowance is 1000 times the budget.
constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;

// The terrain preferences of TerrainGetPref / TerrainSetPref.
enum : uint32_t {
    TERRAIN_PREF_REFLECTIONS = 1,
    TERRAIN_PREF_TEXTURE_QUALITY = 2,
};

// The flat terrain of a map without a Terrain chunk: the map rect's size in
// samples 96 units apart, rounded to whole chunks of 32 (none: 64 samples),
// at most 4096; heights -100, one tile. Never null.
Terrain* TerrainCreateFromMap(const MapParams* params, uint32_t flags);
// The terrain of a bloated chunk and its dependency list (null: none; with
// map flag 0x8 its first name is the shiny texture). No data (0 bytes) gives
// the flat terrain of the rect; data that does not import gives null after
// the log line "Terrain: Failed to import data.".
Terrain* TerrainCreate(const MapParams* params, uint32_t flags, unsigned bytes, const void* data,
                       const wchar_t* deps, MapProgress* progress);
void TerrainDestroy(Terrain* terrain);
// Appends the bloated content of a stripped chunk for the map rect of
// state->params (nothing for no data). False, with the target as it was,
// for data that does not bloat.
bool TerrainBloatData(MapBloatState* state, unsigned bytes, const void* data, MapProgress* progress,
                      TArray<uint8_t>* target);

// Per frame.
void TerrainUpdate(Terrain* terrain, const MathVec3& eye, const MathVec3& target, uint32_t flag);
// Appends a reference to each visible chunk model (the caller closes
// them): pass 0 main, 1 reflection.
void TerrainRender(Terrain* terrain, uint32_t pass, TArray<HGrModel>* models);
void TerrainSetLighting(Terrain* terrain, const EnvLight* light, const MathVec3& sunDirection);
// Budget index below MAP_TERRAIN_BUDGETS ("budget < MAP_TERRAIN_BUDGETS").
void TerrainSetBudget(Terrain* terrain, uint32_t budget);
// 1: chunk work runs; 0: paused (the window still follows the camera).
void TerrainSetEnabled(Terrain* terrain, uint32_t enable);

// Preferences (process-wide): reflections (TERRAIN_PREF_REFLECTIONS, 0 .. 3,
// 1 at start) and texture quality (TERRAIN_PREF_TEXTURE_QUALITY, 0 .. 4, 2 at
// start). Getting another type, or setting a value out of its range, is a
// fatal assertion (after storing it); setting another type does nothing.
// TerrainApplyPrefs hands a changed texture quality to a terrain's texturing
// and rebuilds its window at once.
int32_t TerrainGetPref(uint32_t pref);
void TerrainSetPref(uint32_t pref, int32_t value);
void TerrainApplyPrefs(Terrain* terrain);
// The detail boost's factors (1 normal).
void TerrainSetDetailScale(float factor);
void TerrainSetLodScale(Terrain* terrain, float scale);

// Drawing of the terrain's ground. Display mode 0 draws the lit tiles; 1 the
// tiles under the overlay texture (without light); 2 .. 4 are debug views.
// Setting the current mode again does nothing. A terrain of the client only.
void TerrainSetOverlayMode(Terrain* terrain, uint32_t mode);
// Holds its own reference to the texture (null: none) and redraws.
void TerrainSetOverlayTexture(Terrain* terrain, HGrTexture texture);
// One 5:6:5 colour per tile texture, in the order of the map's list.
const uint16_t* TerrainGetTileTable(Terrain* terrain, uint32_t* count);
// Switches the chunks' border outlines on or off (taken by the next
// geometry build).
void TerrainToggleBorderOverlay(Terrain* terrain);
