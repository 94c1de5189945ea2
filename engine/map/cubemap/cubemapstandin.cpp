// Empty objects until the component comes (cubemap.h).
#include "engine/map/cubemap/cubemap.h"

#include "engine/map/mapstandin.h"

// Logs create, import and destroy through MapStandInRecord and returns zeroed objects without
// samples; import gives null when MapStandInRecordsValid rejects the chunk.
struct CubeMap {
    uint32_t count;
};

CubeMap* CubeMapCreate() {
    MapStandInRecord("CubeMapCreate()");
    return new CubeMap();
}

CubeMap* CubeMapImport(unsigned bytes, const void* data) {
    MapStandInRecord("CubeMapImport(%u)", bytes);
    return MapStandInRecordsValid(bytes, data) ? new CubeMap() : nullptr;
}

void CubeMapDestroy(CubeMap* object) {
    MapStandInRecord("CubeMapDestroy()");
    delete object;
}
