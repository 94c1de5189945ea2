// The import of full Path chunks: a hand-checked fixture of props, layers
// and portal pairs, the generator's chunks, and a table of corruptions that
// must answer null (or, for a cyclic structure, stay bounded) without
// reading outside the data.
#include <gtest/gtest.h>

#include <functional>

#include "base/rtl/crc.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapprogress.h"
#include "engine/map/mapstandin.h"
#include "engine/map/maptest_images.h"
#include "engine/map/path/pathroute.h"
#include "engine/map/path/pathtest.h"
#include "testsupport/guardedbuffer.h"
#include "testsupport/logcapture.h"

using namespace pathtest;

namespace {

// Four maps (the ground and three of props) with prop list 0xFFFF, 5, 5, 7;
// the ground and map 3 each carry a portal of key 9 that names the other.
Chunk PropFixture() {
    Chunk c;
    for (int i = 0; i < 4; ++i)
        c.maps.push_back(OneTrapezoid(0.0f + 10 * i, 100.0f + 10 * i, 0.0f, 100.0f));
    c.maps[0].refs = {0};
    c.maps[0].portals = {{1, 0, 3, 9, 0}};
    c.maps[0].traps[0].portalLeft = 0;
    c.maps[3].refs = {0};
    c.maps[3].portals = {{1, 0, 0, 9, 4}};
    c.maps[3].traps[0].portalRight = 0;
    c.props = {0xFFFF, 5, 5, 7};
    return c;
}

// Imports from a buffer that ends at the last byte of the data, so that a
// read past it faults.
PathState* ImportGuarded(const Bytes& chunk) {
    vhtest::GuardedBuffer buffer(chunk.size());
    if (!chunk.empty())
        std::memcpy(buffer.Data(), chunk.data(), chunk.size());
    return PathImportData(GUID, buffer.Data(), (uint32_t)chunk.size(), nullptr);
}

}  // namespace

TEST(PathImport, PropsLayersKeysAndPortalPairs) {
    PathState* path = Import(Write(PropFixture()));
    ASSERT_TRUE(path);
    const TArray<PathMap>& maps = path->staticData->map;
    ASSERT_EQ(maps.Count(), 4u);
    const int32_t expected[4][2] = {{-1, -1}, {5, 0}, {5, 1}, {7, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(maps[i].propIndex, expected[i][0]) << i;
        EXPECT_EQ(maps[i].propLayer, expected[i][1]) << i;
    }
    EXPECT_EQ(PathGetMapIndex(path, 5, 1), 2u);
    EXPECT_EQ(PathGetMapIndex(path, 5, 0), 1u);
    EXPECT_EQ(PathGetMapIndex(path, 7, 0), 3u);
    EXPECT_EQ(PathGetMapIndex(path, 7, 1), 0u);
    EXPECT_EQ(PathGetMapIndex(path, 6, 0), 0u);

    PathPortal& ground = maps[0].portals[0];
    PathPortal& prop = maps[3].portals[0];
    EXPECT_EQ(ground.pair, &prop);
    EXPECT_EQ(prop.pair, &ground);
    EXPECT_EQ(ground.map, 0u);
    EXPECT_EQ(ground.otherMap, 3u);
    EXPECT_EQ(prop.flags, PATH_PORTAL_CLOSED);
    EXPECT_EQ(ground.trapezoidCount, 1u);
    EXPECT_EQ(ground.trapezoids[0], &maps[0].trapezoids[0]);
    EXPECT_EQ(maps[1].portalCount, 0u);

    // Ids run over all maps: trapezoids from 0, nodes from 1.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(maps[i].trapezoids[0].id, i);
        EXPECT_EQ(maps[i].root, &maps[i].sinkNodes[0]);
        EXPECT_EQ(maps[i].sinkNodes[0].id, i + 1);
    }
    EXPECT_EQ(path->staticData->trapezoidTotal, 4u);
    EXPECT_EQ(path->searchNodes.Count(), 4u);
    EXPECT_EQ(path->mapFlags.Count(), 4u);
    EXPECT_TRUE(PathIsConsistent(path));
    EXPECT_EQ(path->staticData->guid[3], GUID[3]);
    PathDestroy(path);
}

// Tag 7 is skipped whatever it holds; the differs byte marks the data
// inconsistent.
TEST(PathImport, StartRecordIsSkippedAndDiffersIsKept) {
    for (const Bytes& content : {Bytes{}, Bytes{0xFF, 0xFF, 1, 2, 3}, Bytes(1000, 0xEE)}) {
        Chunk c = PropFixture();
        c.startRecord = content;
        c.differs = 1;
        PathState* path = Import(Write(c));
        ASSERT_TRUE(path);
        EXPECT_FALSE(PathIsConsistent(path));
        PathDestroy(path);
    }
}

// Broken data of the hand-made form: each answers null with a log line.
TEST(PathImport, BrokenFixturesAreRefused) {
    const struct {
        const char* name;
        std::function<void(Chunk*)> edit;
    } cases[] = {
        {"a third portal with the paired key",
         [](Chunk* c) {
             c->maps[3].portals.push_back({1, 0, 0, 9, 0});
         }},
        {"no map", [](Chunk* c) { c->maps.clear(), c->props = {0xFFFF}; }},
        {"root type 3", [](Chunk* c) { c->maps[1].rootType = 3; }},
        {"fast-save sequence", [](Chunk* c) { c->sequence = 0xFFFFFFFF; }},
        {"magic", [](Chunk* c) { c->magic ^= 1; }},
        {"version 11", [](Chunk* c) { c->version = 11; }},
        {"prop count above the map count", [](Chunk* c) { c->props.push_back(8); }},
        {"portal to the map count", [](Chunk* c) { c->maps[3].portals[0].otherMap = 4; }},
        {"portal run past the references", [](Chunk* c) { c->maps[3].portals[0].first = 1; }},
        {"portal count of 0xFFFF", [](Chunk* c) { c->maps[3].portals[0].count = 0xFFFF; }},
        {"trapezoid portal index", [](Chunk* c) { c->maps[1].traps[0].portalRight = 0; }},
        {"obstacle cell past the circles",
         [](Chunk* c) {
             c->gridWidth = c->gridHeight = 1;
             c->cells = {{2, 0}};
             c->circles = {{1, 2, 3}};
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Chunk c = PropFixture();
        k.edit(&c);
        vhtest::LogCapture capture;
        EXPECT_FALSE(ImportGuarded(Write(c)));
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Path: corrupt Path chunk ("), 1u);
    }
}

// The generator's chunks import with what its .info files say.
TEST(PathImport, GeneratedChunksImport) {
    for (const char* name : {"path_small", "path_medium"}) {
        SCOPED_TRACE(name);
        const Bytes chunk = ReadFile(DataPath((std::string(name) + ".chunk").c_str()));
        ASSERT_FALSE(chunk.empty());
        auto info = ReadInfo((std::string(name) + ".info").c_str());
        MapProgress progress;
        static std::vector<float> s_positions;
        s_positions.clear();
        MapProgressInit(&progress, [](uint32_t, uint32_t, float p) { s_positions.push_back(p); }, 0);
        PathState* path = PathImportData(GUID, chunk.data(), (uint32_t)chunk.size(), &progress);
        ASSERT_TRUE(path);
        const PathStaticData* data = path->staticData;
        ASSERT_EQ(data->map.Count(), (uint32_t)std::stoul(info["maps"][0]));
        uint32_t total = 0;
        for (uint32_t i = 0; i < data->map.Count(); ++i) {
            EXPECT_EQ(data->map[i].trapezoidCount, (uint32_t)std::stoul(info["trapezoids"][i]));
            for (uint32_t t = 0; t < data->map[i].trapezoidCount; ++t)
                ASSERT_EQ(data->map[i].trapezoids[t].id, total + t);
            total += data->map[i].trapezoidCount;
            // Every bridge is paired with the ground.
            for (uint32_t p = 0; p < data->map[i].portalCount; ++p)
                EXPECT_TRUE(data->map[i].portals[p].pair) << i << " " << p;
        }
        EXPECT_EQ(data->trapezoidTotal, total);
        // Prop maps come in pairs of one prop: layers 0, 1, 0, 1, ...
        for (uint32_t i = 1; i < data->map.Count(); ++i) {
            EXPECT_EQ(data->map[i].propIndex, (int32_t)(5 + (i - 1) / 2));
            EXPECT_EQ(data->map[i].propLayer, (int32_t)((i - 1) % 2));
            EXPECT_EQ(PathGetMapIndex(path, 5 + (i - 1) / 2, (i - 1) % 2), i);
        }
        // Each circle of the .info file is in the grid at least once.
        const auto& circles = info["circle"];
        for (size_t i = 0; i + 2 < circles.size(); i += 3) {
            bool found = false;
            for (uint32_t k = 0; k < data->obstacleCircles.Count(); ++k)
                found |= data->obstacleCircles[k].x == std::stof(circles[i]) &&
                         data->obstacleCircles[k].y == std::stof(circles[i + 1]) &&
                         data->obstacleCircles[k].radius == std::stof(circles[i + 2]);
            EXPECT_TRUE(found) << circles[i];
        }
        EXPECT_TRUE(PathIsConsistent(path));
        // The stored checksum is zlib's CRC-32 of tag 8's content XOR that
        // of tag 13's (the generator's): the client's CRC agrees.
        const RecordOffsets at = FindRecords(chunk);
        const size_t maps = at.at({-1, 8}), grid = at.at({-1, 13}), sum = at.at({-1, 14});
        const uint32_t crc = CrcCompute(0, &chunk[maps + 5], ReadU32(chunk, maps + 1)) ^
                             CrcCompute(0, &chunk[grid + 5], ReadU32(chunk, grid + 1));
        EXPECT_EQ(crc, ReadU32(chunk, sum + 5));
        EXPECT_EQ(crc, (uint32_t)std::stoul(info["checksum"][0], nullptr, 16));
        ASSERT_FALSE(s_positions.empty());
        EXPECT_FLOAT_EQ(s_positions.back(), 1.0f);
        for (size_t i = 1; i < s_positions.size(); ++i)
            EXPECT_GE(s_positions[i], s_positions[i - 1]);
        PathDestroy(path);
    }
}

// Corruptions of a generated chunk: every one answers null.
TEST(PathImport, CorruptionsOfAGeneratedChunkAnswerNull) {
    const Bytes good = ReadFile(DataPath("path_small.chunk"));
    ASSERT_FALSE(good.empty());
    const RecordOffsets at = FindRecords(good);
    PathState* path = ImportGuarded(good);
    ASSERT_TRUE(path);
    const PathMap m0 = path->staticData->map[0];
    const uint32_t mapCount = path->staticData->map.Count();
    const uint32_t circleCount = path->staticData->obstacleCircles.Count();
    PathDestroy(path);
    ASSERT_GT(m0.portalCount, 0u);
    ASSERT_GT(circleCount, 0u);

    struct Case {
        std::string name;
        Bytes data;
    };
    std::vector<Case> cases;
    // Truncation at every record: inside its head, right after it, and one
    // byte short of its end.
    for (const auto& [key, offset] : at) {
        const uint32_t size = ReadU32(good, offset + 1);
        for (size_t cut : {offset, offset + 1, offset + 5, offset + 5 + size - (size ? 1 : 0)}) {
            if (cut >= good.size())
                continue;
            cases.push_back({"cut at " + std::to_string(cut) + " (map " + std::to_string(key.first) + " tag " +
                                 std::to_string(key.second) + ")",
                             Bytes(good.begin(), good.begin() + cut)});
        }
    }
    auto content = [&](int map, int tag) { return at.at({map, tag}) + 5; };
    auto with = [&](const std::string& name, size_t offset, uint32_t value, int bytes) {
        Bytes b = good;
        std::memcpy(&b[offset], &value, bytes);
        cases.push_back({name, b});
    };
    // Index fields one past their range (map 0's first element of each).
    with("trapezoid above", content(0, 2), m0.trapezoidCount, 4);
    with("trapezoid below", content(0, 2) + 12, m0.trapezoidCount, 4);
    with("trapezoid portalLeft", content(0, 2) + 16, m0.portalCount, 2);
    with("trapezoid portalRight", content(0, 2) + 18, m0.portalCount, 2);
    with("X node first vertex", content(0, 4), 0xFFFFFFFF, 4);
    with("X node second vertex", content(0, 4) + 4, 0x3FFFFFFF, 4);
    with("X node left child", content(0, 4) + 8, m0.xNodeCount, 4);
    with("X node right child Y", content(0, 4) + 12, PATH_FIRST_Y_NODE_INDEX + m0.yNodeCount, 4);
    with("Y node vertex", content(0, 5), 0x7FFFFFFF, 4);
    with("Y node above child sink", content(0, 5) + 4, PATH_FIRST_SINK_NODE_INDEX + m0.sinkNodeCount, 4);
    with("Y node below child", content(0, 5) + 8, 0xFFFFFFFE, 4);
    with("sink trapezoid", content(0, 6), m0.trapezoidCount, 4);
    with("trapezoid reference", content(0, 10), m0.trapezoidCount, 4);
    with("portal first reference", content(0, 9) + 2, m0.trapezoidRefCount, 2);
    with("portal reference count", content(0, 9), m0.trapezoidRefCount + 1, 2);
    with("portal other map", content(0, 9) + 4, mapCount, 2);
    with("obstacle cell first circle", content(-1, 13) + 6 + 1, circleCount + 1, 2);
    with("root type", content(0, 3), 3, 1);
    // Counts of 0xFFFFFFFF, and sizes that claim more than there is.
    for (int field = 0; field < 8; ++field)
        with("map header count " + std::to_string(field), content(0, 0) + 4 * field, 0xFFFFFFFF, 4);
    with("map count", content(-1, 8), 0xFFFFFFFF, 4);
    with("map count 0", content(-1, 8), 0, 4);
    with("map count + 1", content(-1, 8), mapCount + 1, 4);
    with("tag 8 size", at.at({-1, 8}) + 1, 0xFFFFFFFF, 4);
    with("trapezoid record size", at.at({0, 2}) + 1, 0xFFFFFFFF, 4);
    with("obstacle width", content(-1, 13), 0xFFFF, 2);
    with("obstacle circles", content(-1, 13) + 4, 0xFFFF, 2);
    with("prop count", content(-1, 12), 0xFFFF, 2);
    with("a wrong tag", at.at({1, 9}), 8, 1);
    with("start record size", at.at({-1, 7}) + 1, 0xFFFFFFFF, 4);

    ASSERT_GT(cases.size(), 100u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture capture;
        PathState* p = ImportGuarded(c.data);
        EXPECT_FALSE(p);
        if (p)
            PathDestroy(p);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Path: corrupt Path chunk ("), 1u);
    }
}

// A node structure that loops back to the root imports (nothing checks
// acyclicity), and point location stays bounded on it.
TEST(PathImport, ACyclicStructureStaysBounded) {
    Bytes chunk = ReadFile(DataPath("path_small.chunk"));
    ASSERT_FALSE(chunk.empty());
    const RecordOffsets at = FindRecords(chunk);
    // X node 0 is the left bound of the first row: left of it is outside.
    // Point it back at the root (Y node 0).
    const size_t xNodes = at.at({0, 4}) + 5;
    ASSERT_EQ(ReadU32(chunk, xNodes + 8), NONE);
    const uint32_t root = PATH_FIRST_Y_NODE_INDEX;
    std::memcpy(&chunk[xNodes + 8], &root, 4);
    PathState* path = ImportGuarded(chunk);
    ASSERT_TRUE(path);
    const PathTrapezoid& first = path->staticData->map[0].trapezoids[0];
    const PathPoint outside = {first.bottom.xLeft - 200.0f, (first.top.y + first.bottom.y) / 2, 0, nullptr};
    // A query every frame meets the loop: the line is written once.
    IPathResetLimitLogs();
    {
        vhtest::LogCapture capture;
        for (int i = 0; i < 100; ++i)
            EXPECT_FALSE(FindTrapezoid(path, outside));
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Path: FindTrapezoid loop count exceeded"), 1u);
        EXPECT_EQ(capture.Lines().size(), 1u);
    }
    {
        vhtest::LogCapture capture;
        PathPoint out;
        for (int i = 0; i < 100; ++i)
            EXPECT_FALSE(PathLocatePoint(path, outside, &out));
        EXPECT_EQ(path->nodeCache.Count(), 0u);
        EXPECT_EQ(path->nodeStack.Count(), 0u);
        // Already said.
        EXPECT_EQ(capture.Lines().size(), 0u);
    }
    // Inside, the loop is never taken.
    const PathPoint inside = {(first.bottom.xLeft + first.bottom.xRight + first.top.xLeft + first.top.xRight) / 4,
                              (first.top.y + first.bottom.y) / 2, 0, nullptr};
    EXPECT_EQ(FindTrapezoid(path, inside), &first);
    PathDestroy(path);
}

// The map loader imports a map's full Path chunk into the map's path object,
// and refuses the map when the chunk is broken.
TEST(PathImport, TheMapLoaderImportsThePathChunk) {
    const Bytes chunk = pathtest::ReadFile(DataPath("path_small.chunk"));
    using namespace maptest;
    ASSERT_FALSE(chunk.empty());
    auto load = [](const Bytes& path) {
        const Chunks chunks = {{Id(MAP_KIND_HEADER, 0, MAP_STAGE_BLOAT), HeaderChunk()},
                               {Id(MAP_KIND_PARAMS, 0, MAP_STAGE_BLOAT), ParamsChunk(-3072, -3072, 3072, 0)},
                               {Id(MAP_KIND_PATH, 0, MAP_STAGE_BLOAT), path}};
        const Bytes image = Container(chunks, MAP_RIFF_TYPE_CLIENT);
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        return MapDataLoad(MAP_TYPE_CLIENT, L"maps\\path.map", (unsigned)image.size(), image.data(), &progress);
    };
    MapData* map = load(chunk);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->path);
    EXPECT_EQ(map->path->staticData->map.Count(), 3u);
    EXPECT_EQ(map->path->staticData->guid[0], map->params.guid[0]);
    MapDataDestroy(map);
    MapStandInReset();

    vhtest::LogCapture capture;
    EXPECT_FALSE(load(Bytes(chunk.begin(), chunk.end() - 1)));
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Path: corrupt Path chunk (end record)"), 1u);
    MapStandInReset();
}
