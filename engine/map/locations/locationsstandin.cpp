// Empty objects until the component comes (locations.h).
#include "engine/map/locations/locations.h"

#include "engine/map/mapstandin.h"

// Records each call and hands out zeroed objects that hold no location data; a load gives null
// when MapStandInRecordsValid refuses the image.
struct Locations {
    uint32_t count;
};

Locations* LocationsCreate() {
    MapStandInRecord("LocationsCreate()");
    return new Locations();
}

Locations* LocationsLoad(unsigned bytes, const void* data) {
    MapStandInRecord("LocationsLoad(%u)", bytes);
    return MapStandInRecordsValid(bytes, data) ? new Locations() : nullptr;
}

void LocationsDestroy(Locations* object) {
    MapStandInRecord("LocationsDestroy()");
    delete object;
}

// Reports success without touching the output array, so the caller finds nothing added to it.
bool LocationsBloat(unsigned bytes, const void*, TArray<uint8_t>*) {
    MapStandInRecord("LocationsBloat(%u)", bytes);
    return true;
}
