// The map's located points: two lists of placed points, each with a value
// and a facing angle, from the Locations chunk. The stripped chunk packs the
// value and angle; the bloat converts it to floats, and the load reads the
// bloated form. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"

struct LocationEntry {
    float x, y;
    float value;
    float angle;  // radians
};

struct Locations {
    std::vector<LocationEntry> lists[2];
};

Locations* LocationsCreate();
// Null when the chunk is corrupt (the data must be Bloated).
Locations* LocationsLoad(unsigned bytes, const void* data);
// A null object is a programming error.
void LocationsDestroy(Locations* object);
// Appends the bloated content of a stripped chunk; false when it is corrupt.
bool LocationsBloat(unsigned bytes, const void* data, TArray<uint8_t>* target);
