// Full Path chunks through the path import, and point location on what it
// builds.
//
// Properties: the import never stops the program on chunk data and reads
// nothing outside it; an imported object's scratch state is sized for its
// maps and trapezoids; point location answers trapezoids of the point's own
// map, stays bounded on any structure (cyclic ones included) and leaves its
// stack and node cache empty; every object is destroyed (the leak check sees
// what the import forgets).
#include <cstring>
#include <vector>

#include "engine/map/path/pathmap.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const uint32_t s_guid[4] = {1, 2, 3, 4};

bool InMap(const PathMap& map, const PathTrapezoid* t) {
    return t >= map.trapezoids && t < map.trapezoids + map.trapezoidCount;
}

void Probe(PathState* path, const PathPoint& p) {
    const uint32_t maps = path->staticData->map.Count();
    PathTrapezoid* exact = FindTrapezoid(path, p);
    PathPoint out;
    PathTrapezoid* located = PathLocatePoint(path, p, &out);
    FUZZ_CHECK(!path->nodeStack.Count() && !path->nodeCache.Count());
    if (p.map >= maps) {
        FUZZ_CHECK(!exact && !located);
        return;
    }
    const PathMap& map = path->staticData->map[p.map];
    FUZZ_CHECK(!exact || InMap(map, exact));
    FUZZ_CHECK(!located || InMap(map, located));
    FUZZ_CHECK(out.map == p.map && out.trapezoid == located);
    FUZZ_CHECK(!exact || located == exact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // An exact copy, so that a read past the data is a read past the block.
    std::vector<uint8_t> chunk(data, data + size);
    PathState* path = PathImportData(s_guid, chunk.empty() ? nullptr : chunk.data(), (uint32_t)chunk.size(), nullptr);
    if (!path)
        return 0;
    const PathStaticData* s = path->staticData;
    FUZZ_CHECK(s->map.Count() && path->mapFlags.Count() == s->map.Count());
    FUZZ_CHECK(path->searchNodes.Count() == s->trapezoidTotal);
    // Around the corners and centre of the first trapezoids of each map.
    for (uint32_t m = 0; m < s->map.Count() && m < 8; ++m) {
        const PathMap& map = s->map[m];
        for (uint32_t i = 0; i < map.trapezoidCount && i < 4; ++i) {
            const PathTrapezoid& t = map.trapezoids[i];
            const float cx = (t.top.xLeft + t.top.xRight + t.bottom.xLeft + t.bottom.xRight) / 4;
            const float cy = (t.top.y + t.bottom.y) / 2;
            for (const float d : {0.0f, 30.0f, -30.0f})
                Probe(path, {cx + d, cy - d, m, nullptr});
            Probe(path, {t.top.xLeft - 10, t.top.y, m, nullptr});
        }
    }
    Probe(path, {0, 0, s->map.Count(), nullptr});
    PathDestroy(path);
    return 0;
}
