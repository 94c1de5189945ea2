// Flag markers: the marker models the compass window places on the ground
// where the player flags a position for the party (AvFlagSet, AvFlagClear in
// av.h); each is a ghost. Game thread only.
#pragma once

#include <cstdint>

// The archive file of a flag's marker model (flag below AV_FLAGS).
uint32_t AvFlagModelFile(uint32_t flag);

// For tests: the table's entries (0 before the first flag is set) and
// whether a flag has a marker.
uint32_t AvFlagCount();
bool AvFlagHasMarker(uint32_t flag);
