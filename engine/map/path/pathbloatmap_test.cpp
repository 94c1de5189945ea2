// Path maps made by the map bloat from a stripped map with the generator's
// ground props (gen_map.py bloatmap_props: thin and broken polylines, shapes
// alone), ground cover zones (zones1, with their models) and collision
// walls, loaded as the client loads a map: routes between ground points
// keep to walkable trapezoids, never cross a collision wall, are never
// shorter than the straight line, and meet their goal; the ground cover's
// circles are in the obstacle grid. The test also writes the bloated Path
// chunk with its answers to random routes and walks into
// VH_PATHBLOAT_WRITE_DIR, where tools/refs/pathref.py check compares them with the
// reference bit for bit (the test engine_map_pathbloat_reference).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/map/mapdata.h"
#include "engine/map/maptest_images.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathroute.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using maptest::Bytes;

struct PathbloatmapWall {
    double x0, y0, x1, y1;
};

std::vector<std::vector<std::string>> PathbloatmapLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;)
            fields.push_back(w);
        if (!fields.empty())
            lines.push_back(fields);
    }
    return lines;
}

// A map dependency list of the names (signature, version 1, UTF-16 names
// with their terminators).
Bytes PathbloatmapDeps(const std::vector<std::string>& names) {
    Bytes out;
    maptest::Put32(&out, 0x29939830);
    out.push_back(1);
    for (const std::string& name : names) {
        for (char c : name) {
            out.push_back((uint8_t)c);
            out.push_back(0);
        }
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// A Collision chunk (magic, version 0, line and point counts, then per line
// its point count and points {i32 x, i32 y, u8 flags}, flags 0: walls only).
Bytes PathbloatmapCollision(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& lines) {
    Bytes out;
    maptest::Put32(&out, 0xFA9A8550);
    out.push_back(0);
    size_t points = 0;
    for (const auto& line : lines)
        points += line.size();
    out.push_back((uint8_t)lines.size());
    out.push_back((uint8_t)(lines.size() >> 8));
    out.push_back((uint8_t)points);
    out.push_back((uint8_t)(points >> 8));
    for (const auto& line : lines) {
        out.push_back((uint8_t)line.size());
        for (const auto& p : line) {
            maptest::Put32(&out, (uint32_t)p.first);
            maptest::Put32(&out, (uint32_t)p.second);
            out.push_back(0);
        }
    }
    return out;
}

// The stripped Path chunk with one start point and no stored checksum.
Bytes PathbloatmapStripped(float x, float y) {
    Bytes b;
    maptest::Put32(&b, 0xEEFE704C);
    b.push_back(12);
    maptest::Put32(&b, 5);
    b.push_back(7);
    b.push_back(1);
    b.push_back(0);
    maptest::PutF32(&b, x);
    maptest::PutF32(&b, y);
    b.push_back(14);
    maptest::Put32(&b, 0);
    b.push_back(0);
    b.push_back(255);
    return b;
}

double PathbloatmapOrient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool PathbloatmapCrosses(const PathPoint& a, const PathPoint& b, const PathbloatmapWall& w) {
    return PathbloatmapOrient(a.x, a.y, b.x, b.y, w.x0, w.y0) * PathbloatmapOrient(a.x, a.y, b.x, b.y, w.x1, w.y1) <
               0 &&
           PathbloatmapOrient(w.x0, w.y0, w.x1, w.y1, a.x, a.y) * PathbloatmapOrient(w.x0, w.y0, w.x1, w.y1, b.x, b.y) <
               0;
}

TEST(PathBloatMap, RoutesOnAMapWithPropsZonesAndCollisionKeepToItsPathMaps) {
    const std::string zonesDir = VH_ZONES_TESTDATA, propsDir = VH_PROPS_TESTDATA;
    const Bytes zones = maptest::ReadFile(zonesDir + "/zones1.chunk");
    const Bytes zoneNames = maptest::ReadFile(zonesDir + "/zones1.deps");
    const Bytes props = maptest::ReadFile(propsDir + "/bloatmap_props.chunk");
    const auto zonesExpect = PathbloatmapLines(zonesDir + "/zones1.expect");
    const auto propNames = PathbloatmapLines(propsDir + "/props.names");
    ASSERT_FALSE(zones.empty() || zoneNames.empty() || props.empty() || zonesExpect.empty() || propNames.empty())
        << "generator output missing";
    ASSERT_EQ(zonesExpect[0][0], "rect");
    const float rect[4] = {std::stof(zonesExpect[0][1]), std::stof(zonesExpect[0][2]), std::stof(zonesExpect[0][3]),
                           std::stof(zonesExpect[0][4])};

    // Dependency names: the models in the generator's folders.
    std::vector<std::string> zoneDeps, propDeps;
    std::string name;
    for (size_t i = 0; i + 1 < zoneNames.size(); i += 2) {
        if (zoneNames[i] == 0 && zoneNames[i + 1] == 0) {
            zoneDeps.push_back(zonesDir + "/" + name);
            name.clear();
        } else {
            name += (char)zoneNames[i];
        }
    }
    for (const auto& line : propNames)
        propDeps.push_back(line[0] == "grass.dds" ? line[0] : propsDir + "/" + line[0]);

    // Collision walls: a long slanted one, a level one and a zigzag, each
    // with free ends.
    const std::vector<std::vector<std::pair<int32_t, int32_t>>> lines = {
        {{-4000, -1000}, {-1000, 1500}},
        {{2500, 3000}, {5500, 3000}},
        {{-5000, 4000}, {-4200, 2500}, {-3400, 4000}, {-2600, 2500}}};
    std::vector<PathbloatmapWall> walls;
    for (const auto& line : lines)
        for (size_t i = 0; i + 1 < line.size(); ++i)
            walls.push_back({(double)line[i].first, (double)line[i].second, (double)line[i + 1].first,
                             (double)line[i + 1].second});
    const Bytes collision = PathbloatmapCollision(lines);

    const float startX = rect[0] + 700.0f, startY = rect[3] - 700.0f;
    const uint32_t STRIP = MAP_STAGE_STRIP;
    const maptest::Chunks chunks = {
        {maptest::Id(MAP_KIND_HEADER, 0, STRIP), maptest::HeaderChunk()},
        {maptest::Id(MAP_KIND_PARAMS, 0, STRIP), maptest::ParamsChunk(rect[0], rect[1], rect[2], rect[3])},
        {maptest::Id(MAP_KIND_ZONES, 0, STRIP), zones},
        {maptest::Id(MAP_KIND_ZONES, 1, STRIP), PathbloatmapDeps(zoneDeps)},
        {maptest::Id(MAP_KIND_PROPS, 0, STRIP), props},
        {maptest::Id(MAP_KIND_PROPS, 1, STRIP), PathbloatmapDeps(propDeps)},
        {maptest::Id(MAP_KIND_COLLISION, 0, STRIP), collision},
        {maptest::Id(MAP_KIND_PATH, 0, STRIP), PathbloatmapStripped(startX, startY)}};
    const Bytes stripped = maptest::Container(chunks, MAP_RIFF_TYPE);
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated;
    {
        vhtest::LogCapture log;
        const bool ok = MapDataBloat(L"maps\\bloatmap.map", (unsigned)stripped.size(), stripped.data(),
                                     MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &bloated, nullptr, nullptr);
        std::string lines;
        for (const auto& line : log.Lines())
            lines += std::string(line.second.begin(), line.second.end()) + "\n";
        ASSERT_TRUE(ok) << lines;
    }
    MapProgressInit(&progress, nullptr, 0);
    MapData* map = MapDataLoad(MAP_TYPE_CLIENT, L"maps\\bloatmap.map", bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->path && map->path->staticData);
    PathState* path = map->path;
    const PathStaticData* data = path->staticData;
    ASSERT_GE(data->map.Count(), 1u);
    EXPECT_GT(data->map[0].trapezoidCount, 10u);
    // The ground cover of the zones from level 2 up is in the obstacle grid.
    EXPECT_GT(data->obstacleCircles.Count(), 0u);

    // Routes between ground points that lie on the ground map.
    uint32_t s = 7, routes = 0, bent = 0;
    auto next = [&]() {
        s = s * 1103515245u + 12345u;
        return (float)(s >> 8 & 0xFFFF) / 65536.0f;
    };
    PathPoint out[64];
    for (int i = 0; i < 2000 && routes < 300; ++i) {
        const PathPoint a = {rect[0] + (rect[2] - rect[0]) * next(), rect[1] + (rect[3] - rect[1]) * next(), 0,
                             nullptr};
        const PathPoint b = {rect[0] + (rect[2] - rect[0]) * next(), rect[1] + (rect[3] - rect[1]) * next(), 0,
                             nullptr};
        const PathTrapezoid* ta = FindBufferTrapezoid(path, a);
        const PathTrapezoid* tb = FindBufferTrapezoid(path, b);
        if (!ta || !tb || PathTrapezoidDistanceSq(a, ta) > 0 || PathTrapezoidDistanceSq(b, tb) > 0)
            continue;
        uint32_t count = 0;
        PathQueryRoute(path, a, b, 1e7f, 64, &count, out);
        ASSERT_GT(count, 0u) << i;
        ASSERT_LT(count, 64u) << i;
        ++routes;
        bent += count > 1;
        EXPECT_EQ(out[count - 1].x, b.x) << i;
        EXPECT_EQ(out[count - 1].y, b.y) << i;
        double length = 0;
        PathPoint from = a;
        for (uint32_t k = 0; k < count; ++k) {
            length += std::hypot((double)out[k].x - from.x, (double)out[k].y - from.y);
            if (from.map == 0 && out[k].map == 0) {
                for (int t = 1; t < 16; ++t) {
                    const float f = (float)t / 16.0f;
                    const PathPoint p = {from.x + (out[k].x - from.x) * f, from.y + (out[k].y - from.y) * f, 0,
                                         nullptr};
                    const PathTrapezoid* trap = FindBufferTrapezoid(path, p);
                    ASSERT_TRUE(trap) << i;
                    EXPECT_LE(PathTrapezoidDistanceSq(p, trap), 1e-2f) << i << " leg " << k;
                }
                for (const PathbloatmapWall& w : walls)
                    EXPECT_FALSE(PathbloatmapCrosses(from, out[k], w)) << i << " leg " << k;
            }
            from = out[k];
        }
        EXPECT_GE(length, std::hypot((double)b.x - a.x, (double)b.y - a.y) - 1e-2) << i;
    }
    EXPECT_GE(routes, 300u);
    EXPECT_GT(bent, 20u);

    // Across the middle of each wall: the route goes round it.
    for (const PathbloatmapWall& w : walls) {
        const double mx = (w.x0 + w.x1) / 2, my = (w.y0 + w.y1) / 2;
        const double dx = w.x1 - w.x0, dy = w.y1 - w.y0, length = std::hypot(dx, dy);
        const PathPoint a = {(float)(mx - dy / length * 30), (float)(my + dx / length * 30), 0, nullptr};
        const PathPoint b = {(float)(mx + dy / length * 30), (float)(my - dx / length * 30), 0, nullptr};
        uint32_t count = 0;
        PathQueryRoute(path, a, b, 1e7f, 64, &count, out);
        ASSERT_GT(count, 1u) << mx << ", " << my;
        double around = 0;
        PathPoint from = a;
        for (uint32_t k = 0; k < count; ++k) {
            EXPECT_FALSE(PathbloatmapCrosses(from, out[k], w)) << mx << ", " << my << " leg " << k;
            around += std::hypot((double)out[k].x - from.x, (double)out[k].y - from.y);
            from = out[k];
        }
        EXPECT_GT(around, 60.0 + 100.0) << mx << ", " << my;
    }
    // Random routes and walks with their answers for the reference, in its
    // routes layout: head {u8 kind, u8 mode, u16 blocked map, f32 start x,
    // y, u32 start map, f32 goal x, y (a walk: direction), u32 goal map, f32
    // distance, u32 maxCount, u32 count}, then {f32 x, y, u32 map, i32
    // trapezoid id} per way point.
    Bytes answers;
    auto put = [&answers](const void* p, size_t n) {
        answers.insert(answers.end(), (const uint8_t*)p, (const uint8_t*)p + n);
    };
    const float limits[4] = {25.0f, 525.0f, 5000.0f, 100000.0f};
    const uint32_t counts[5] = {1, 2, 3, 8, 64};
    for (int i = 0; i < 1200; ++i) {
        const uint8_t kind = i % 3 == 2 ? 1 : 0, mode = (uint8_t)((i / 3) % 2);
        const uint16_t blocked = 0xFFFF;
        const PathPoint a = {rect[0] + (rect[2] - rect[0]) * next(), rect[1] + (rect[3] - rect[1]) * next(), 0,
                             nullptr};
        float gx, gy, distance;
        const uint32_t gmap = 0, maxCount = counts[i % 5];
        if (kind == 0) {
            gx = i % 4 == 0 ? a.x + (next() - 0.5f) * 600.0f : rect[0] + (rect[2] - rect[0]) * next();
            gy = i % 4 == 0 ? a.y + (next() - 0.5f) * 600.0f : rect[1] + (rect[3] - rect[1]) * next();
            distance = limits[i % 4];
        } else {
            const float angle = next() * 6.2831853f;
            gx = std::cos(angle), gy = std::sin(angle);
            distance = next() * 3000.0f;
        }
        uint32_t count = 0;
        if (kind == 0)
            PathQueryRoute(path, a, {gx, gy, gmap, nullptr}, distance, maxCount, &count, out);
        else
            PathWalkDir(path, a, gx, gy, distance, mode, maxCount, &count, out);
        ASSERT_LE(count, maxCount);
        put(&kind, 1);
        put(&mode, 1);
        put(&blocked, 2);
        put(&a.x, 4);
        put(&a.y, 4);
        put(&a.map, 4);
        put(&gx, 4);
        put(&gy, 4);
        put(&gmap, 4);
        put(&distance, 4);
        put(&maxCount, 4);
        put(&count, 4);
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t id = out[k].trapezoid ? (int32_t)out[k].trapezoid->id : -1;
            put(&out[k].x, 4);
            put(&out[k].y, 4);
            put(&out[k].map, 4);
            put(&id, 4);
        }
    }
#ifdef VH_PATHBLOAT_WRITE_DIR
    uint8_t type = 0;
    const Bytes image(bloated.Ptr(), bloated.Ptr() + bloated.Count());
    Bytes pathChunk;
    for (const auto& chunk : maptest::ReadContainer(image, &type))
        if (chunk.first == maptest::Id(MAP_KIND_PATH, 0, MAP_STAGE_BLOAT))
            pathChunk = chunk.second;
    ASSERT_FALSE(pathChunk.empty());
    const std::string dir = VH_PATHBLOAT_WRITE_DIR;
    auto write = [](const std::string& file, const Bytes& bytes) {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
        return (bool)f;
    };
    char info[160];
    std::snprintf(info, sizeof(info), "rect %.9g %.9g %.9g %.9g\n", rect[0], rect[1], rect[2], rect[3]);
    EXPECT_TRUE(write(dir + "/bloatmap.chunk", pathChunk));
    EXPECT_TRUE(write(dir + "/bloatmap.info", Bytes(info, info + std::strlen(info))));
    EXPECT_TRUE(write(dir + "/bloatmap.answers", answers));
#endif
    MapDataDestroy(map);
}

}  // namespace
