// Empty objects until the component comes (collision.h).
#include "engine/map/collision/collision.h"

#include "engine/map/mapstandin.h"

// Logs create, import and destroy through MapStandInRecord and hands out zeroed objects that hold
// no lines; import returns null when MapStandInRecordsValid rejects the chunk.
struct MapCollision {
    uint32_t count;
};

MapCollision* MapCollisionCreate() {
    MapStandInRecord("MapCollisionCreate()");
    return new MapCollision();
}

MapCollision* MapCollisionImport(unsigned bytes, const void* data) {
    MapStandInRecord("MapCollisionImport(%u)", bytes);
    return MapStandInRecordsValid(bytes, data) ? new MapCollision() : nullptr;
}

void MapCollisionDestroy(MapCollision* object) {
    MapStandInRecord("MapCollisionDestroy()");
    delete object;
}
