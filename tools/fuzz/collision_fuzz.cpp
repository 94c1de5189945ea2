// The Collision chunk over hostile bytes: the parse of the bloat and the
// load's empty object.
//
// Properties: neither stops the program; a parsed object holds no more
// points than the chunk announced and gives one path input point per point,
// the last of each polyline flagged as its end, and portal points in pairs
// or with one open end; the load's object gives nothing.
#include <vector>

#include "engine/map/collision/collision.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    TArray<PathInputPoint> points;
    TArray<MathVec2> portals;
    MapCollision* loaded = MapCollisionImport((unsigned)size, data, false);
    FUZZ_CHECK(loaded);
    MapCollisionToPathSegments(loaded, &points, &portals);
    FUZZ_CHECK(!points.Count() && !portals.Count());
    MapCollisionDestroy(loaded);
    MapCollision* object = MapCollisionImport((unsigned)size, data, true);
    if (!object)
        return 0;
    FUZZ_CHECK(size >= 9);
    const unsigned announced = data[7] | data[8] << 8;
    FUZZ_CHECK(MapCollisionGetPointCount(object) <= announced);
    MapCollisionToPathSegments(object, &points, &portals);
    FUZZ_CHECK(points.Count() == MapCollisionGetPointCount(object));
    unsigned ends = 0, portalPoints = 0;
    for (unsigned i = 0; i < points.Count(); ++i) {
        ends += (points[i].flags & PATH_INPUT_END) != 0;
        portalPoints += (points[i].flags & PATH_INPUT_PORTAL) != 0;
    }
    FUZZ_CHECK(ends <= MapCollisionGetLineCount(object));
    FUZZ_CHECK(portals.Count() == 2 * portalPoints || portals.Count() + 1 == 2 * portalPoints);
    MapCollisionDestroy(object);
    return 0;
}
