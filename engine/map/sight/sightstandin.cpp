// Empty sight data until it comes (sight.h).
#include "engine/map/sight/sight.h"

#include "engine/map/mapstandin.h"

// Answers the sight calls without any sight data: each call is recorded, and a Sight holds just a
// guid, copied by SightCreate and zeroed by SightImportData.
struct Sight {
    uint32_t guid[4];
};

Sight* SightCreate(const uint32_t guid[4], const MapParams* params) {
    MapStandInRecord("SightCreate(%g, %g)", params->x1 - params->x0, params->y1 - params->y0);
    Sight* sight = new Sight;
    for (int i = 0; i < 4; ++i)
        sight->guid[i] = guid[i];
    return sight;
}

Sight* SightImportData(unsigned bytes, const void* data) {
    MapStandInRecord("SightImportData(%u)", bytes);
    // Data that fails the check gives null, and nothing is allocated.
    return MapStandInRecordsValid(bytes, data) ? new Sight() : nullptr;
}

void SightDestroy(Sight* sight) {
    MapStandInRecord("SightDestroy()");
    delete sight;
}

// Reports success while appending nothing to the target.
bool SightBloatData(MapBloatState*, uint32_t, unsigned bytes, const void*, Props*, Zones*, MapProgress*,
                    TArray<uint8_t>*) {
    MapStandInRecord("SightBloatData(%u)", bytes);
    return true;
}
