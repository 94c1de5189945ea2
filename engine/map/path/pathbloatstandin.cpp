// The bloat of the Path chunk until the path-map builder comes: it records
// the call (engine/map/mapstandin.h) and appends nothing, so the bloated map
// carries no Path chunk and loads with an empty path object.
#include "engine/map/mapstandin.h"
#include "engine/map/path/pathapi.h"

bool PathBloatData(uint32_t level, MapBloatState*, uint32_t, const void*, uint32_t stripDataLength, Terrain*,
                   Props*, Zones*, MapCollision* collision, MapProgress*, TArray<uint8_t>*) {
    MapStandInRecord("PathBloatData(%u, %u, %s)", level, stripDataLength, collision ? "collision" : "no collision");
    return true;
}
