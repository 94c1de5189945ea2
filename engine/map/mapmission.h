// Mission start points: the start lists that the map holds in place. Until
// they are read from the Mission chunk the lists stay empty (a stand-in:
// MapMissionImport accepts the chunks of mapstandin.h and keeps nothing).
#pragma once

#include <cstdint>

struct MapMission {
    uint32_t startCount;
};

// Empty start lists.
void MapMissionInit(MapMission* mission);
// The start lists of a chunk; false when it is corrupt.
bool MapMissionImport(MapMission* mission, unsigned bytes, const void* data);
