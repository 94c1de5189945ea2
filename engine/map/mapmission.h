// Mission start points: three lists of places where a mission puts things
// when it starts, and the start view that the interface frames the map with.
// The lists live in MapData (member mission) and are read through the facade
// below. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/math.h"

constexpr uint32_t MAP_MISSION_START_TYPES = 3;

struct MapMissionStart {
    float x, y;
    float facing;  // radians
    uint32_t value;
};

struct MapMission {
    std::vector<MapMissionStart> lists[MAP_MISSION_START_TYPES];
    MathVec3 view[2];
};

// One zero start point per list and the default view.
void MapMissionInit(MapMission* mission);
// Reads a Mission chunk (Bloated stage): false on a short header, another
// magic or version. A list that does not fit stops that list only.
bool MapMissionImport(MapMission* mission, unsigned bytes, const void* data);

// The facade: the current map's start view and points. A kind of 3 or more
// is a programming error; an index past the list gives null.
void MapGetStartView(MathVec3* view0, MathVec3* view1);
const MapMissionStart* MapGetStartPoint(uint32_t kind, uint32_t index);
uint32_t MapGetStartCount(uint32_t kind);
