// Ground-cover zones as the map passes and the facade reach them. Until the
// zones come, zonesstandin.cpp makes empty zone sets that place and draw
// nothing and records every call (engine/map/mapstandin.h). Game thread.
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

Zones* ZonesCreate(const MapParams* params, uint32_t flags);
// Null when the chunk is corrupt.
Zones* ZonesImport(unsigned bytes, const void* data, const wchar_t* deps);
void ZonesDestroy(Zones* zones);
// Appends the bloated content of a stripped chunk (nothing: keep the bytes).
bool ZonesBloat(MapBloatState* state, uint32_t flags, unsigned bytes, const void* data,
                TArray<uint8_t>* target);
void ZonesSetTerrain(Zones* zones, Terrain* terrain);
void ZonesSetEnvironment(Zones* zones, Environment* environment);
void ZonesUpdate(Zones* zones, const MathVec3& eye, const MathVec3& target);
void ZonesRender(Zones* zones, uint32_t pass, float elapsed, float windStrength, uint32_t frame,
                 TArray<HGrModel>* models);
void ZonesSetRunning(Zones* zones, bool running);
// 1 normal, 2 with the detail boost.
void ZonesSetQuality(uint32_t quality);
