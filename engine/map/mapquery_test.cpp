// The map facade's queries on the default map (flat ground at -100) with
// path maps and sight data put in place.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/mapstandin.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathtest.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/terrain_int.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

class MapQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        m_map = MapGetData();
    }
    void TearDown() override { MapDestroy(); }
    // Replaces the map's path object: one trapezoid over most of the map,
    // or the given chunk.
    void SetPath(const pathtest::Bytes& chunk) {
        PathDestroy(m_map->path);
        m_map->path = pathtest::Import(chunk);
        ASSERT_TRUE(m_map->path);
    }
    void SetOpenGround() {
        pathtest::Chunk c;
        c.maps = {pathtest::OneTrapezoid(-3000, 3000, -3000, 3000)};
        SetPath(pathtest::Write(c));
    }
    MapData* m_map = nullptr;
};

AgentPoint MapqueryAt(float x, float y, uint32_t plane = 0) {
    return {{x, y}, plane, 0};
}

}  // namespace

TEST_F(MapQueryTest, FindPathIsBoundedAndSymmetric) {
    SetOpenGround();
    EXPECT_NEAR(MapFindPath(MapqueryAt(10, 10), MapqueryAt(10.9f, 10), 100, false), 0.9f, 1e-6f);
    EXPECT_EQ(MapFindPath(MapqueryAt(0, 0), MapqueryAt(250, 0), 100, false), 101.0f);
    EXPECT_NEAR(MapFindPath(MapqueryAt(0, 0), MapqueryAt(250, 0), 1000, false), 250.0f, 1e-3f);
    EXPECT_NEAR(MapFindPath(MapqueryAt(0, 0), MapqueryAt(30, 40), 1000, true), 50.0f, 1e-6f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-2500, 2500);
    for (int i = 0; i < 50; ++i) {
        const AgentPoint a = MapqueryAt(coord(rng), coord(rng)), b = MapqueryAt(coord(rng), coord(rng));
        EXPECT_EQ(MapFindPath(a, b, 3000, false), MapFindPath(b, a, 3000, false)) << i;
    }
    // The agents' two-point form: +infinity beyond its limit only.
    EXPECT_NEAR(MapFindPath(MapqueryAt(0, 0), MapqueryAt(0, 300)), 300.0f, 1e-3f);
}

TEST_F(MapQueryTest, FindPathToItselfAndWalks) {
    SetOpenGround();
    AgentPoint points[4];
    ASSERT_EQ(MapFindPathTo(MapqueryAt(5, 5), MapqueryAt(5, 5), 100, points, 4), 1u);
    EXPECT_EQ(points[0].position.x, 5.0f);
    EXPECT_EQ(points[0].position.y, 5.0f);
    // A straight walk that reaches the goal ends exactly on it.
    const unsigned count = MapFindPathTo(MapqueryAt(0, 0), MapqueryAt(300, 400), 1000, points, 4);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(points[count - 1].position.x, 300.0f);
    EXPECT_EQ(points[count - 1].position.y, 400.0f);
    // A zero direction gives the start; a walk goes its length.
    ASSERT_EQ(MapWalkDir(MapqueryAt(7, 8), {0, 0}, points, 4), 1u);
    EXPECT_EQ(points[0].position.x, 7.0f);
    const unsigned walked = MapWalkDir(MapqueryAt(0, 0), {100, 0}, points, 4);
    ASSERT_GE(walked, 1u);
    EXPECT_NEAR(points[walked - 1].position.x, 100.5f, 1e-3f);
    EXPECT_ASSERTS(MapWalkDir(MapqueryAt(0, 0), {1, 0}, points, 0), "maxCount");
}

TEST_F(MapQueryTest, AltitudeOutsideTheMapIsLoggedAndClamped) {
    float inside = 0.0f, outside = 0.0f;
    // MapqueryAt the corner the default ground runs up to 0: the clamped point
    // answers with its own altitude.
    ASSERT_TRUE(MapQueryAltitude(3071, -3071, 0, 1.0f, &inside, nullptr));
    EXPECT_NE(inside, MapGetAltitude(3000, -3000, 0, 1.0f));
    vhtest::LogCapture capture;
    EXPECT_TRUE(MapQueryAltitude(3072 + 10, -3072 - 10, 0, 1.0f, &outside, nullptr));
    EXPECT_EQ(outside, inside);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"MapQueryAltitude() invalid params point=(3082.000000,-3082.000000,0) "
                                            L"mapRect=(-3072.000000,-3072.000000,3072.000000,3072.000000)"),
              1u);
    EXPECT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(MapGetAltitude(0, 0, 0, 1.0f), -100.0f);
    MathVec3 normal;
    MapGetSurfaceNormal(MapqueryAt(0, 0), 1.0f, &normal);
    EXPECT_LT(normal.z, -0.9f);
}

// A plane from the server that is none of the map's path maps reaches no
// fatal assertion: every query answers it as the ground.
TEST_F(MapQueryTest, AnUnknownPlaneIsTheGround) {
    pathtest::Chunk c;
    c.maps = {pathtest::OneTrapezoid(-3000, 3000, -3000, 3000), pathtest::OneTrapezoid(0, 10, 0, 10)};
    c.props = {0xFFFF, 3};
    SetPath(pathtest::Write(c));
    vhtest::LogCapture capture;
    float altitude = 1.0f;
    EXPECT_TRUE(MapQueryAltitude(10, 10, 9, 1.0f, &altitude, nullptr));
    EXPECT_EQ(altitude, -100.0f);
    EXPECT_EQ(MapGetAltitude(10, 10, 0xFFFFFFFF, 1.0f), -100.0f);
    EXPECT_EQ(MapGetSurfaceType(MapqueryAt(10, 10, 9)), MapGetSurfaceType(MapqueryAt(10, 10, 0)));
    EXPECT_NEAR(MapFindPath(MapqueryAt(0, 0, 9), MapqueryAt(0, 200, 0), 1000, false), 200.0f, 1e-3f);
    unsigned logged = 0;
    for (const auto& line : capture.Lines())
        logged += line.second.find(L"plane") != std::wstring::npos;
    EXPECT_LE(logged, 1u);
}

TEST_F(MapQueryTest, SurfaceOfTheGround) {
    // The default map's tiles carry no surface bits: 4; off the terrain 0.
    EXPECT_EQ(MapGetSurfaceType(MapqueryAt(0, 0)), 4u);
    EXPECT_EQ(MapGetSurfaceType(MapqueryAt(-5000, 0)), 0u);
}

TEST_F(MapQueryTest, SightThroughTheFacade) {
    // One placement of a box x 700..800 (all y, z) at the root.
    std::vector<uint8_t> chunk;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            chunk.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto f32 = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    u32(SIGHT_MAGIC);
    u32(SIGHT_VERSION);
    chunk.push_back(0);
    u32(20);
    u32(0), u32(0), f32(0), u32(1), u32(0);
    chunk.push_back(1);
    u32(56);
    u32(0);
    const float rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (float f : rows)
        f32(f);
    u32(0xFFFFFFFF);
    chunk.push_back(2);
    u32(8 + 8 + 2 * 16);
    u32(1), u32(8);
    u32(SIGHT_MASK_DEFAULT), u32(2);
    f32(1), f32(0), f32(0), f32(-800);
    f32(-1), f32(0), f32(0), f32(700);
    chunk.push_back(255);
    u32(0);
    SightDestroy(m_map->sight);
    m_map->sight = SightImportData(static_cast<unsigned>(chunk.size()), chunk.data());
    ASSERT_TRUE(m_map->sight);

    const float from[3] = {0, 0, -200}, to[3] = {1000, 0, 50};
    float fraction = 0.5f;
    EXPECT_FALSE(MapQuerySight(from, from, 0x1C, &fraction, 0));
    EXPECT_EQ(fraction, 0.5f);
    EXPECT_TRUE(MapQuerySight(from, to, 0x8, &fraction, 0));
    EXPECT_NEAR(fraction, 0.7f, 1e-5f);
    // The ground at -100 is reached at 0.4, before the box.
    EXPECT_TRUE(MapQuerySight(from, to, 0x18, &fraction, 0));
    EXPECT_NEAR(fraction, 0.4f, 1e-4f);
    // The terrain alone, and a line that stays above it.
    EXPECT_TRUE(MapQuerySight(from, to, 0x14, &fraction, 0));
    EXPECT_NEAR(fraction, 0.4f, 1e-4f);
    const float high[3] = {1000, 0, -300};
    EXPECT_FALSE(MapQuerySight(from, high, 0x14, &fraction, 0));
}

// The texels against a count of every sub-tile unit under each texel.
TEST(MapWalkableTexels, RedFollowsTheCoveredShare) {
    struct Case {
        uint32_t columns, rows, width, height;
    };
    const Case cases[] = {{3, 5, 8, 8}, {5, 3, 8, 4}, {7, 7, 8, 8}, {1, 1, 1, 1}, {4, 4, 4, 4}, {9, 2, 16, 2}};
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::vector<uint8_t> tiles(c.columns * c.rows);
        for (uint8_t& t : tiles)
            t = rng() & 1;
        std::vector<uint16_t> texels(c.width * c.height);
        MapWalkableTexels(tiles.data(), c.columns, c.rows, c.width, c.height, texels.data());
        for (uint32_t i = 0; i < c.height; ++i)
            for (uint32_t j = 0; j < c.width; ++j) {
                uint16_t expected;
                if (c.width == c.columns && c.height == c.rows) {
                    expected = tiles[i * c.columns + j] ? 0x7800 : 0;
                } else {
                    // Units of 1/width of a tile across, 1/height down.
                    uint64_t sum = 0;
                    for (uint64_t v = i * c.rows; v < (i + 1) * c.rows; ++v)
                        for (uint64_t u = j * c.columns; u < (j + 1) * c.columns; ++u)
                            sum += tiles[(v / c.height) * c.columns + u / c.width] * 256;
                    const uint64_t w = uint64_t(c.columns) * c.rows;
                    expected = static_cast<uint16_t>((((w / 2 + sum) / w * 15 + 128) >> 8) << 11);
                }
                EXPECT_EQ(texels[i * c.width + j], expected) << c.columns << "x" << c.rows << " " << i << "," << j;
            }
    }
    uint16_t one;
    const uint8_t tile = 1;
    EXPECT_ASSERTS(MapWalkableTexels(&tile, 1, 1, 3, 4, &one), "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    EXPECT_ASSERTS(MapWalkableTexels(&tile, 3, 1, 2, 1, &one), "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
}

TEST(MapElementSize, ChunkAndCellOnly) {
    MathVec2 size = {1, 1};
    MapGetElementSize(&size, 0);
    EXPECT_EQ(size.x, 3072.0f);
    EXPECT_EQ(size.y, 3072.0f);
    MapGetElementSize(&size, 1);
    EXPECT_EQ(size.x, 96.0f);
    EXPECT_EQ(size.y, 96.0f);
    EXPECT_ASSERTS(MapGetElementSize(&size, MAP_ELEMENTS), "element < MAP_ELEMENTS");
    EXPECT_EQ(size.x, 0.0f);
    EXPECT_EQ(size.y, 0.0f);
}

// The server's prop commands may arrive before any map is loaded.
TEST(MapQueryNoMap, PropCommandsWithoutAMapDoNothing) {
    ASSERT_EQ(MapGetData(), nullptr);
    MapSetPathMapFlag(7, 0, true);
    MapSetPathMapFlag(7, 1, false);
    MapSetSightState(7, 2);
    EXPECT_EQ(MapGetData(), nullptr);
}

// The facade's path calls answer from the loaded path data: a point is
// walkable on its map or within 50 units of it, also inside an obstacle
// circle, while only a point on the map and outside every circle is on the
// path; the chunk's checksum flag makes the data inconsistent.
TEST_F(MapQueryTest, PathCallsOfTheFacade) {
    pathtest::Chunk c;
    c.maps = {pathtest::BoundedTrapezoid(-1000, 1000, -1000, 1000)};
    // One circle at (200, 200) in the 6 x 6 grid over the default map.
    c.gridWidth = c.gridHeight = 6;
    c.cells.assign(36, {0, 0});
    c.cells[2 * 6 + 3] = {1, 0};
    c.circles = {{200, 200, 40}};
    SetPath(pathtest::Write(c));
    const struct {
        float x, y;
        bool walkable, onPath;
    } points[] = {
        {0, 0, true, true},     {0, 1030, true, false}, {0, -1030, true, false},
        {0, 1060, false, false}, {200, 210, true, false}, {200, 250, true, true},
    };
    for (const auto& p : points) {
        EXPECT_EQ(MapIsPointWalkable(MapqueryAt(p.x, p.y)), p.walkable) << p.x << "," << p.y;
        EXPECT_EQ(MapIsPointOnPath(MapqueryAt(p.x, p.y)), p.onPath) << p.x << "," << p.y;
    }
    EXPECT_FALSE(MapIsPointOnPath(MapqueryAt(0, 0, 7)));
    EXPECT_FALSE(MapHasNoPathMaps());
    EXPECT_TRUE(MapIsPathConsistent());
    c.differs = 1;
    SetPath(pathtest::Write(c));
    EXPECT_FALSE(MapIsPathConsistent());

    PathDestroy(m_map->path);
    m_map->path = nullptr;
    EXPECT_TRUE(MapHasNoPathMaps());
    EXPECT_TRUE(MapIsPathConsistent());
    EXPECT_FALSE(MapIsPointOnPath(MapqueryAt(0, 0)));
    MathVec2 center{};
    float radius = 1.0f;
    EXPECT_EQ(MapQueryObstacle(MapqueryAt(0, 0), {1, 0}, 10, MathRect{-3072, -3072, 3072, 3072}, &center, &radius),
              HUGE_VALF);
    EXPECT_EQ(radius, 0.0f);
}

// A cinematic's terrain switch reaches the terrain's chunk work.
TEST_F(MapQueryTest, TerrainUpdateSwitch) {
    MapStandInReset();
    MapSetTerrainUpdate(0);
    MapSetTerrainUpdate(1);
    EXPECT_EQ(MapStandInCallsOf("TerrainSetEnabled"),
              (std::vector<std::string>{"TerrainSetEnabled(0)", "TerrainSetEnabled(1)"}));
}

// Without a map the calls the server's messages reach do nothing.
TEST(MapQueryNoMapPath, PathCallsWithoutAMap) {
    ASSERT_FALSE(MapIsCreated());
    EXPECT_TRUE(MapHasNoPathMaps());
    EXPECT_TRUE(MapIsPathConsistent());
    EXPECT_FALSE(MapIsPointOnPath(MapqueryAt(0, 0)));
    MapSetTerrainUpdate(0);
}

// The ground type is the one of the point's nearest vertex: it switches
// halfway between two samples, and holds 48 units past the terrain's edge.
TEST_F(MapQueryTest, SurfaceOfTheNearestVertex) {
    Terrain* terrain = m_map->terrain;
    TerrainMapMgr& tiles = terrain->mapMgr;
    tiles.tileTypes.SetCount(0, 0);
    tiles.tileTypes.Add(0x10);
    tiles.tileTypes.Add(0x08);
    tiles.tiles.SetCount(0, 0);
    tiles.tiles.Add(0);
    tiles.tiles.Add(1);
    for (uint32_t y = 0; y <= terrain->dims.y; ++y)
        for (uint32_t x = 0; x <= terrain->dims.x; ++x)
            tiles.tileIds.At(x, y) = x == 1 ? 1 : 0;
    const float x0 = terrain->rect.x0, y = terrain->rect.y1 - 96.0f * 5 - 10.0f;
    const struct {
        float dx;
        uint32_t type;
    } cases[] = {{40, 0x10}, {47, 0x10}, {49, 0x08}, {60, 0x08}, {140, 0x08}, {150, 0x10},
                 {-30, 0x10}, {-47, 0x10}, {-60, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MapGetSurfaceType(MapqueryAt(x0 + c.dx, y)), c.type) << c.dx;
}
