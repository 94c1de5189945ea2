// Segment soups through the path-map builder: collinear overlaps, shared
// ends, near-level segments and portals between two maps.
//
// Properties: a build ends in success or in a failed map, never in a stop of
// the program; a built pair of maps imports again, with bounded trapezoids
// whose neighbour links are symmetric and a point location that stays
// within the map it is asked about.
//
// Input: a flag byte (bit 0: a closed outer wall around map 0, bit 1 the
// same for map 1), two start points per map (signed bytes x 8), then
// records of five bytes: kind, x0, y0, x1, y1 (signed bytes x 8). Kind bits:
// 0-1 nudge the far end up by 0.004 x the value (near-level ends), 2 a
// portal, 3 the segment continues from the previous end, 4 map 1, 5 the
// portal leads into its own map, 6-7 its side bits.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/map/mapchunk.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathmap.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const uint32_t s_guid[4] = {1, 2, 3, 4};

struct MapInput {
    std::vector<PathSegment> segments;
    std::vector<PathPortalDef> portals;
    std::vector<PathBuildStart> starts;
};

void Add(MapInput* m, int map, double x0, double y0, double x1, double y1, uint16_t portal) {
    PathSegment s;
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    s.startX = x0;
    s.startY = y0;
    s.endX = x1;
    s.endY = y1;
    s.vectorX = x1 - x0;
    s.vectorY = y1 - y0;
    s.map = (int16_t)map;
    s.portal = portal;
    if (s.vectorX != 0.0 || s.vectorY != 0.0)
        m->segments.push_back(s);
}

void Box(MapInput* m, int map, double r) {
    Add(m, map, -r, -r, r, -r, 0xFFFF);
    Add(m, map, r, -r, r, r, 0xFFFF);
    Add(m, map, r, r, -r, r, 0xFFFF);
    Add(m, map, -r, r, -r, -r, 0xFFFF);
}

void Append(std::vector<uint8_t>* c, const void* p, size_t n) {
    c->insert(c->end(), (const uint8_t*)p, (const uint8_t*)p + n);
}

std::vector<uint8_t> Wrap(const TArray<uint8_t>& maps, uint32_t mapCount) {
    std::vector<uint8_t> c;
    const uint32_t head[3] = {0xEEFE704C, 12, 1};
    Append(&c, head, 12);
    const uint8_t starts[7] = {7, 2, 0, 0, 0, 0, 0};
    Append(&c, starts, 7);
    c.push_back(8);
    const uint32_t size = 4 + maps.Count();
    Append(&c, &size, 4);
    Append(&c, &mapCount, 4);
    Append(&c, maps.Ptr(), maps.Count());
    const uint8_t tail[] = {12, 6, 0, 0, 0, 2, 0, 0xFF, 0xFF, 3, 0, 13, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            14, 5, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
    std::vector<uint8_t> t(tail, tail + sizeof(tail));
    if (mapCount == 1) {
        t[1] = 4;  // prop list of one entry
        t[5] = 1;
        t.erase(t.begin() + 9, t.begin() + 11);
    }
    c.insert(c.end(), t.begin(), t.end());
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    CFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    MapInput maps[2];
    for (int m = 0; m < 2; ++m) {
        if (flags & (1 << m))
            Box(&maps[m], m, 1100.0 - 200.0 * m);
        for (int i = 0; i < 2; ++i) {
            const double x = (int8_t)in.Byte() * 8.0, y = (int8_t)in.Byte() * 8.0;
            maps[m].starts.push_back({x, y, m});
        }
    }
    double lastX = 0, lastY = 0;
    while (in.Left() >= 5) {
        const uint8_t kind = in.Byte();
        double x0 = (int8_t)in.Byte() * 8.0, y0 = (int8_t)in.Byte() * 8.0;
        const double x1 = (int8_t)in.Byte() * 8.0;
        const double y1 = (int8_t)in.Byte() * 8.0 + 0.004 * (kind & 3);
        if (kind & 0x08) {
            x0 = lastX;
            y0 = lastY;
        }
        lastX = x1;
        lastY = y1;
        const int m = (kind >> 4) & 1;
        uint16_t portal = 0xFFFF;
        if (kind & 0x04) {
            portal = (uint16_t)maps[m].portals.size();
            PathPortalDef def{};
            def.map = (int16_t)m;
            def.otherMap = (int16_t)((kind & 0x20) ? m : 1 - m);
            // Keys pair the portals of the two maps by index; a portal into
            // its own map pairs with its copy only.
            def.key = (int16_t)((kind & 0x20) ? 0x4000 + portal : portal);
            def.sides = (uint8_t)(kind >> 6);
            maps[m].portals.push_back(def);
        }
        Add(&maps[m], m, x0, y0, x1, y1, portal);
    }

    PathSpanTable spans;
    TArray<uint8_t> output;
    uint32_t built = 0;
    for (int m = 0; m < 2; ++m) {
        if (maps[m].segments.empty())
            break;
        if (!PathBuildMap(MAP_STAGE_BLOAT, m, (uint32_t)maps[m].segments.size(), maps[m].segments.data(),
                          (uint32_t)maps[m].portals.size(), maps[m].portals.data(),
                          (uint32_t)maps[m].starts.size(), maps[m].starts.data(), nullptr, &spans, &output))
            return 0;
        ++built;
    }
    if (!built)
        return 0;
    // A portal into a map that was not built makes a chunk that the import
    // refuses (the gathering never gives one).
    for (uint32_t m = 0; m < built; ++m)
        for (const PathPortalDef& def : maps[m].portals)
            if ((uint32_t)def.otherMap >= built)
                return 0;

    const std::vector<uint8_t> chunk = Wrap(output, built);
    PathState* path = PathImportData(s_guid, chunk.data(), (uint32_t)chunk.size(), nullptr);
    FUZZ_CHECK(path);
    FUZZ_CHECK(path->staticData->map.Count() == built);
    for (uint32_t m = 0; m < built; ++m) {
        const PathMap& map = path->staticData->map[m];
        for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
            const PathTrapezoid* t = &map.trapezoids[i];
            FUZZ_CHECK(std::isfinite(t->top.y) && std::isfinite(t->bottom.y) && std::isfinite(t->top.xLeft) &&
                       std::isfinite(t->top.xRight) && std::isfinite(t->bottom.xLeft) &&
                       std::isfinite(t->bottom.xRight));
            FUZZ_CHECK(t->top.y >= t->bottom.y && t->top.xLeft <= t->top.xRight &&
                       t->bottom.xLeft <= t->bottom.xRight);
            for (const PathTrapezoid* a : t->above)
                FUZZ_CHECK(!a || a->below[0] == t || a->below[1] == t);
            for (const PathTrapezoid* b : t->below)
                FUZZ_CHECK(!b || b->above[0] == t || b->above[1] == t);
        }
        for (const PathBuildStart& s : maps[m].starts) {
            PathPoint p{(float)s.x, (float)s.y, m, nullptr};
            const PathTrapezoid* t = FindTrapezoid(path, p);
            FUZZ_CHECK(!t || (t >= map.trapezoids && t < map.trapezoids + map.trapezoidCount));
            FUZZ_CHECK(!path->nodeStack.Count());
        }
    }
    PathDestroy(path);
    return 0;
}
