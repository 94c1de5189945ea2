// Empty objects until the component comes (pathengine.h).
#include "engine/map/pathengine/pathengine.h"

#include "engine/map/mapstandin.h"

// Hands out bridge objects whose count is 0. Each call is recorded first; a load gives an object
// only if MapStandInRecordsValid accepts the bytes. The caller owns it until PathEngineDestroy.
struct PathEngineBridge {
    uint32_t count;
};

PathEngineBridge* PathEngineCreate() {
    MapStandInRecord("PathEngineCreate()");
    return new PathEngineBridge();
}

PathEngineBridge* PathEngineLoad(unsigned bytes, const void* data) {
    MapStandInRecord("PathEngineLoad(%u)", bytes);
    return MapStandInRecordsValid(bytes, data) ? new PathEngineBridge() : nullptr;
}

void PathEngineDestroy(PathEngineBridge* object) {
    MapStandInRecord("PathEngineDestroy()");
    delete object;
}
