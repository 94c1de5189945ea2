// Ground-cover zones: polygons drawn on the map that name zone definitions
// (layers of model files with a size, a density and a distribution
// pattern). A zone set holds a map's definitions, its zones with their BSP
// trees and coverage rasters, the zone partition and the level windows.
// The map passes and the facade reach it through the calls below. Props are
// generated cell by cell and level by level, the same on every client; the
// path and sight expansions collect the large ones over the whole map
// (ZonesGetPlacements). The camera windows stay empty and nothing is drawn
// yet. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapparams.h"

struct Zones;
struct Terrain;
struct Environment;
struct MapBloatState;

// One collected prop.
struct ZonePlacement {
    const wchar_t* file;  // the model file name, owned by the zone set's definition
    MathVec3 position;
    MathVec3 forward;
    MathVec3 up;
    float radius;  // scale x the model's collision radius
    float scale;
};

// An empty zone set over the map rectangle (a map without a Zones chunk):
// level grids at the program's quality and an empty zone partition.
Zones* ZonesCreate(const MapParams* params, uint32_t flags);
// A zone set from the Bloated content of a Zones chunk. deps is the chunk's
// double-null-terminated list of model file names (null: none). Null, with
// nothing left behind, when the data is corrupt or does not fit the names.
// Asserts "!bloatDataLength || bloatData".
Zones* ZonesImport(const MapParams* params, uint32_t flags, unsigned bytes, const void* data,
                   const wchar_t* deps);
void ZonesDestroy(Zones* zones);
// Appends the Bloated form of a stripped Zones chunk to target (coverage
// computed over state->params' rectangle). False when the stripped data is
// corrupt; target may then hold a partial record. Asserts
// "!stripDataLength || stripData" and "buffer".
bool ZonesBloat(MapBloatState* state, uint32_t flags, unsigned bytes, const void* data,
                TArray<uint8_t>* target);
void ZonesSetTerrain(Zones* zones, Terrain* terrain);
void ZonesSetEnvironment(Zones* zones, Environment* environment);
// Once per frame, before rendering.
void ZonesUpdate(Zones* zones, const MathVec3& eye, const MathVec3& target);
// View 0 the normal view, 1 the reflection view. Asserts "models".
void ZonesRender(Zones* zones, uint32_t pass, float elapsed, float windStrength, uint32_t frame,
                 TArray<HGrModel>* models);
// 0 pauses the see-through fading of props hiding the camera's target.
void ZonesSetRunning(Zones* zones, bool running);
// The program's quality: 1 normal, 2 with the detail boost; 0 counts as 1.
// Read when a zone set is made; loaded maps keep their windows.
void ZonesSetQuality(uint32_t quality);
// Appends one placement for every prop that population makes at levels
// minLevel..4 over the whole map, without models; with skipZeroRadius, props
// of radius 0 are left out. Asserts "minMipLevel < ZONE_LEVEL_COUNT" and
// "placementArray".
void ZonesGetPlacements(Zones* zones, uint32_t minLevel, bool skipZeroRadius, TArray<ZonePlacement>* placements);
