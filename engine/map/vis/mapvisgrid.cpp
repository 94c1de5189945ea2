// The facade's grid accessor (engine/map/mapstandin.h declares it for the
// components that read it): the rows of the visibility grid, and the test
// seam that writes level 4 of both views.
#include <cstring>

#include "engine/map/mapstandin.h"
#include "engine/map/vis/mapvis.h"

const uint32_t* MapGetVisGrid(uint32_t viewIndex, uint32_t level, const uint32_t** end) {
    return MapVisGetGrid(viewIndex, level, end);
}

void MapStandInSetVisGrid(const uint32_t* rows) {
    if (!rows) {
        MapVisSetAllGridVisible();
        return;
    }
    for (uint32_t type = 0; type < 2; ++type) {
        const uint32_t* end = nullptr;
        uint32_t* level4 = const_cast<uint32_t*>(MapVisGetGrid(type, MAP_VIS_MIP_LEVELS - 1, &end));
        std::memcpy(level4, rows, sizeof(uint32_t) * (size_t)(end - level4));
    }
}
