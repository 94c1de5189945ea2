// Line of sight, the vis height data and the visibility grid as the map
// passes and the facade reach them. Until the sight data comes,
// sightstandin.cpp makes empty objects and records every call
// (engine/map/mapstandin.h); the visibility calls are the grid's
// (engine/map/vis/mapvisframe.cpp). Game thread.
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

// The visibility grid of the current map (MapGetData) for the camera eye
// and the water plane z (the negated water level): whether the window moved
// or the visible sets were recomputed, and in *waterVisible whether a cell
// of the reflection set is in view.
bool MapVisUpdate(const MathVec3& eye, float waterPlaneZ, bool* waterVisible);
// Every cell of every level visible (a frame after a new map or a view).
void MapVisSetAllVisible();
// At each map creation, before the map loads: the grid starts over (height
// bias 240, no cached chunk) and the debug view's objects are released.
void MapVisResetDebug();
// At map destruction: the debug view's texture and models are released.
void MapVisReleaseDebugTextures();
// Debug view (map preference 0 = 1): builds the image of the window and the
// boxes of the cells around the camera from the last update.
void MapVisDebugDraw();
// Append a reference (the caller closes it) to the debug boxes, and to the
// screen quad of the image; nothing before the first MapVisDebugDraw.
void MapVisAddDebugBoxes(TArray<HGrModel>* models);
void MapVisAddDebugQuad(TArray<HGrModel>* models);
