// The map's placed point lights (the Light chunk): each record becomes an
// omni light of the graphics layer that the map owns for its life. Light i
// of the graphics layer is record i of the chunk. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/grlight.h"

struct MapLightInfo {
    float x, y, z;
    uint8_t color[4];  // the three stored bytes in stored order, then 0
    float intensity;
    float nearRange, farRange;
};

struct MapLights {
    std::vector<MapLightInfo> infos;
    std::vector<HGrLight> lights;
};

MapLights* MapLightsCreate();
// False when the chunk is shorter than its header or its records, or has
// another magic or version; every record is added otherwise.
bool MapLightsImport(MapLights* lights, unsigned bytes, const void* data);
// Appends the record and its light; returns its index.
uint32_t MapLightsAdd(MapLights* lights, const MapLightInfo& info);
// Closes every light (null allowed).
void MapLightsDestroy(MapLights* lights);
