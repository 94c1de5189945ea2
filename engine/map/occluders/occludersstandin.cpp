// Empty occluder sets until they come (occluders.h).
#include "engine/map/occluders/occluders.h"

#include "engine/map/mapstandin.h"

// Records each call and hands out occluder sets that hold nothing. Creating a set or importing a
// chunk that passes the record check allocates an object for OccludersDestroy to free, and a
// gather yields no quads whatever the set or eye.
struct Occluders {
    uint32_t count;
};

Occluders* OccludersCreate() {
    MapStandInRecord("OccludersCreate()");
    // The empty parentheses zero the struct, so count starts at 0.
    return new Occluders();
}

Occluders* OccludersImport(unsigned bytes, const void* data) {
    MapStandInRecord("OccludersImport(%u)", bytes);
    return MapStandInRecordsValid(bytes, data) ? new Occluders() : nullptr;
}

void OccludersDestroy(Occluders* occluders) {
    MapStandInRecord("OccludersDestroy()");
    delete occluders;
}

uint32_t OccludersGather(Occluders*, const MathVec3&, const MathVec3 (**quads)[4]) {
    MapStandInRecord("OccludersGather()");
    *quads = nullptr;
    return 0;
}

void OccludersAddDebugModels(Occluders*, TArray<HGrModel>*) {
    MapStandInRecord("OccludersAddDebugModels()");
}

void OccludersToggleDisplay(Occluders*) {
    MapStandInRecord("OccludersToggleDisplay()");
}
