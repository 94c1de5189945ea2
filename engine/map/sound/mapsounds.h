// The map's looping sounds that depend on where the listener stands: local
// sources (circles with an inner, a middle and an outer radius) and two
// map-wide defaults, from the Sound chunk. Once a frame the listener's
// position becomes the playing sounds of two layers: the blend layer, where
// every source in range contributes and the first default fills up to full
// volume, and the zone layer, where one source wins and cross-fades with the
// second default. Each layer plays at most four sounds, their volumes
// normalised to a sum of at most 1. Game thread; the sound names are interned
// in a program-wide table whose reference counts change atomically.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/map/mapparams.h"
#include "engine/sound/snd.h"

struct MapSounds;
struct Environment;

// Most sounds that play at once in one layer.
constexpr unsigned MAP_SOUND_LAYER_VOICES = 4;

MapSounds* MapSoundsCreate(const MapParams* params, Environment* environment);
// Null when the chunk is corrupt; no content (only a file-name list stored)
// gives an empty set. Sources with an inner radius of 0 or radii
// out of order are skipped. deps: the chunk's file-name list (or null).
MapSounds* MapSoundsImport(unsigned bytes, const void* data, const wchar_t* deps);
void MapSoundsDestroy(MapSounds* sounds);
// The listener position of the sound layers.
void MapSoundsUpdate(MapSounds* sounds, const MathVec3& listener);
// A disabled layer fades its sounds out over 500 ms and forgets them.
void MapSoundsSetEnabled(MapSounds* sounds, bool zoneLayer, bool blendLayer);

// The sound calls the layers make: the sound system's by default. Tests set
// others (null: the defaults again).
struct MapSoundCalls {
    HSound (*play)(const wchar_t* file, uint32_t flags);
    void (*stop)(HSound sound, uint32_t fadeMs);
    void (*setVolume)(HSound sound, float volume);
    void (*close)(HSound sound);
};
void MapSoundsSetCalls(const MapSoundCalls* calls);

// For tests: the number of sources loaded, and the number of interned names.
uint32_t MapSoundsSourceCount(const MapSounds* sounds);
uint32_t MapSoundNameCount();
