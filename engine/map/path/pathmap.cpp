// The path object and its static data: creation, scratch sizing and
// destruction (pathmap.h).
#include "engine/map/path/pathmap.h"

#include <cstdlib>
#include <cstring>

#include "base/os/oserr.h"
#include "engine/map/path/pathroute.h"

// Creates path objects, sizes their scratch arrays, frees them, and reads or flips small per-map
// state. PathCreate builds empty static data, then calls IPathSizeScratch, which takes its sizes
// from that data, so it has to run again once maps are filled in. Teardown mirrors this:
// PathDestroy drops the path's reference, and the static data frees its maps when no reference is
// left.
PathStaticData::~PathStaticData() {
    // The map keys leave their table before their entries are freed.
    mapKeys.Destroy();
    // One free per map is enough, since a map's arrays all lie inside its storage block; that
    // block must therefore come from the malloc family.
    for (unsigned i = 0; i < map.Count(); ++i)
        std::free(map[i].storage);
}

PathState* IPathNewState(const uint32_t guid[4]) {
    PathStaticData* data = new PathStaticData;
    // Takes the reference that PathDestroy gives back through DecRef.
    data->IncRef();
    std::memcpy(data->guid, guid, sizeof(data->guid));
    data->mapKeys.Init(HASH_LINK_OFFSET(PathMapKeyEntry, link), 8);
    PathState* path = new PathState;
    path->staticData = data;
    path->perturbCounter = 0;
    path->nodeStack.SetChunkSize(64);
    path->debugModel = nullptr;
    return path;
}

void IPathSizeScratch(PathState* path) {
    const uint32_t maps = path->staticData->map.Count();
    path->mapFlags.SetCount(maps, maps);
    // Clearing here means that sizing again also drops every blocked flag set before.
    for (uint32_t i = 0; i < maps; ++i)
        path->mapFlags[i] = 0;
    const uint32_t total = path->staticData->trapezoidTotal;
    path->searchNodes.SetCount(total, total);
    for (uint32_t i = 0; i < total; ++i)
        path->searchNodes[i] = nullptr;
    path->nodeCache.Init(512);
    path->perturbCounter = 0;
}

PathState* PathCreate(const uint32_t guid[4], uint32_t startCount, const PathStartPoint* startPoints) {
    ASSERT_TEXT(guid, "guid");
    ASSERT_TEXT(!startCount || startPoints, "!startCount || startPoints");
    PathState* path = IPathNewState(guid);
    if (startCount)
        path->staticData->startPoints = TArray<PathStartPoint>(startPoints, startCount);
    IPathSizeScratch(path);
    return path;
}

void PathDestroy(PathState* path) {
    ASSERT_TEXT(path, "path");
    HandleCloseSafe(path->debugModel);
    IPathRouteFree(path);
    path->staticData->DecRef();
    delete path;
}

bool PathIsConsistent(const PathState* path) {
    ASSERT_TEXT(path, "path");
    return !path->staticData->inconsistent;
}

uint32_t PathGetMapIndex(const PathState* path, uint32_t propIndex, uint32_t propLayer) {
    ASSERT_TEXT(path, "path");
    // Prop 3, layer 1 gives 3 * 65536 + 1 = 196609. The layer must stay below 65536, or it would
    // spill into the prop bits.
    const uint32_t key = propIndex << 16 | propLayer;
    const PathMapKeyEntry* entry =
        path->staticData->mapKeys.FindMatch(key, [key](const PathMapKeyEntry* e) { return e->key == key; });
    // An unknown key falls back to map 0, the one map that belongs to no prop.
    return entry ? entry->mapIndex : 0;
}

void PathSetMapFlag(PathState* path, uint32_t mapIndex) {
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(mapIndex < path->mapFlags.Count(), "map < path.staticData->map.Count()");
    path->mapFlags[mapIndex] |= PATH_MAP_BLOCKED;
}

void PathClearMapFlag(PathState* path, uint32_t mapIndex) {
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(mapIndex < path->mapFlags.Count(), "map < path.staticData->map.Count()");
    path->mapFlags[mapIndex] &= ~PATH_MAP_BLOCKED;
}
