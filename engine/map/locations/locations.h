// The map's named locations as the map passes reach them. Until they come,
// locationsstandin.cpp makes empty objects and records every call
// (engine/map/mapstandin.h). Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct Locations;

Locations* LocationsCreate();
// Null when the chunk is corrupt.
Locations* LocationsLoad(unsigned bytes, const void* data);
void LocationsDestroy(Locations* object);
// Appends the bloated content of a stripped chunk (nothing: keep the bytes).
bool LocationsBloat(unsigned bytes, const void* data, TArray<uint8_t>* target);
