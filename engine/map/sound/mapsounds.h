// The map's sound sources as the map passes and the facade reach them. Until
// they come, mapsoundsstandin.cpp makes empty sets that play nothing and
// records every call (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/map/mapparams.h"

struct MapSounds;
struct Environment;

MapSounds* MapSoundsCreate(const MapParams* params, Environment* environment);
// Null when the chunk is corrupt.
MapSounds* MapSoundsImport(unsigned bytes, const void* data, const wchar_t* deps);
void MapSoundsDestroy(MapSounds* sounds);
// The listener position of the sound layers.
void MapSoundsUpdate(MapSounds* sounds, const MathVec3& listener);
void MapSoundsSetEnabled(MapSounds* sounds, bool zoneLayer, bool blendLayer);
