// Empty shores until they come (shore.h).
#include "engine/map/shore/shore.h"

#include "engine/map/mapstandin.h"

// Puts each shore call on record through MapStandInRecord and does nothing else with it, so
// ShoreRender leaves the model list as it was. ShoreCreate and ShoreImport hand out a heap object
// that ShoreDestroy deletes.
struct Shore {
    uint32_t count;
};

Shore* ShoreCreate(const MapParams* params) {
    MapStandInRecord("ShoreCreate(%g, %g)", params->x1 - params->x0, params->y1 - params->y0);
    return new Shore();
}

Shore* ShoreImport(unsigned bytes, const void* data) {
    MapStandInRecord("ShoreImport(%u)", bytes);
    // The call is recorded before the bytes are checked, so an import that ends in null shows up
    // too.
    return MapStandInRecordsValid(bytes, data) ? new Shore() : nullptr;
}

void ShoreDestroy(Shore* shore) {
    MapStandInRecord("ShoreDestroy()");
    delete shore;
}

void ShoreUpdate(Shore*, float elapsed, float waterZ, const MathVec3&) {
    MapStandInRecord("ShoreUpdate(%g, %g)", elapsed, waterZ);
}

void ShoreSetLight(Shore*, const EnvLight*, const MathVec3&) {
    MapStandInRecord("ShoreSetLight()");
}

void ShoreRender(Shore*, TArray<HGrModel>*) {
    MapStandInRecord("ShoreRender()");
}
