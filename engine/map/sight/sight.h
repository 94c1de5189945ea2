// Line of sight, the vis height data and the visibility grid as the map
// passes and the facade reach them. Until they come, sightstandin.cpp makes
// empty objects, answers "recomputed, no water" from the visibility grid (a
// test may script it) and records every call (engine/map/mapstandin.h).
// Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapprogress.h"
#include "engine/map/vis/visdata.h"

struct Sight;
struct MapVisData;
struct MapBloatState;
struct Props;
struct Zones;

Sight* SightCreate(const uint32_t guid[4], const MapParams* params);
// Null when the chunk is corrupt.
Sight* SightImportData(unsigned bytes, const void* data);
void SightDestroy(Sight* sight);
// Builds the bloated sight data (nothing appended: keep the bytes).
bool SightBloatData(MapBloatState* state, uint32_t flags, unsigned bytes, const void* data,
                    Props* props, Zones* zones, MapProgress* progress, TArray<uint8_t>* target);

// The vis height data (engine/map/vis/visdata.h).

// The visibility grid of the current camera: whether it recomputed, and in
// *waterVisible whether water is in view.
bool MapVisUpdate(const MathVec3& eye, float waterLevel, bool* waterVisible);
void MapVisSetAllVisible();
// The per-map debug state (reset at each map creation) and its textures.
void MapVisResetDebug();
void MapVisReleaseDebugTextures();
void MapVisDebugDraw();
void MapVisAddDebugBoxes(TArray<HGrModel>* models);
void MapVisAddDebugQuad(TArray<HGrModel>* models);

// For tests: what MapVisUpdate answers (true, true at start).
void MapVisStandInSetResult(bool recomputed, bool waterVisible);
