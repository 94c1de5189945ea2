// Empty path data until the path maps come (path.h).
#include "engine/map/path/path.h"

#include "engine/map/mapstandin.h"

// A path here carries nothing but its GUID.
struct PathData {
    uint32_t guid[4];
};

namespace {

// The caller owns the result and gives it back through PathDestroy.
PathData* NewPath(const uint32_t guid[4]) {
    PathData* path = new PathData;
    for (int i = 0; i < 4; ++i)
        path->guid[i] = guid[i];
    return path;
}

}  // namespace

PathData* PathCreate(const uint32_t guid[4]) {
    MapStandInRecord("PathCreate()");
    return NewPath(guid);
}

PathData* PathImportData(unsigned bytes, const void* data, const uint32_t guid[4]) {
    MapStandInRecord("PathImportData(%u)", bytes);
    // Data that fails the record check gives null, so the caller must test the result.
    return MapStandInRecordsValid(bytes, data) ? NewPath(guid) : nullptr;
}

void PathDestroy(PathData* path) {
    MapStandInRecord("PathDestroy()");
    delete path;
}

// Reports success without touching the output array; the inputs named here serve the record line
// alone.
bool PathBloatData(uint32_t level, MapBloatState*, uint32_t, unsigned bytes, const void*, Terrain*, Props*,
                   Zones*, MapCollision* collision, MapProgress*, TArray<uint8_t>*) {
    MapStandInRecord("PathBloatData(%u, %u, %s)", level, bytes, collision ? "collision" : "no collision");
    return true;
}

void PathAddDebugModel(PathData*, TArray<HGrModel>*) {
    MapStandInRecord("PathAddDebugModel()");
}
