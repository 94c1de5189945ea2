// The facade's plain wrappers on the default map (flat ground at -100):
// each answers what its component answers.
#include "engine/map/mapfacade.h"

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/path/pathtest.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// Runs the wrappers on a map created from the name "(null)" and compares their answers with direct
// component calls or with values the test has put into the components. The fixture resets the fake
// graphics layer, creates the map and keeps its data pointer before each test, then destroys the
// map afterwards. Tests can therefore change components without affecting one another through the
// map.
class MapWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        m_map = MapGetData();
        // The tests use these three pointers unchecked; a fatal failure here keeps the test body
        // from running.
        ASSERT_TRUE(m_map->terrain && m_map->environment && m_map->water);
    }
    void TearDown() override { MapDestroy(); }
    MapData* m_map = nullptr;
};

}  // namespace

TEST_F(MapWrapperTest, TerrainWrappersAnswerAsTheTerrain) {
    TerrainVertexRect bounds{}, expect{};
    MapGetTerrainInfo(&bounds);
    TerrainGetVertexBounds(&expect, m_map->terrain);
    EXPECT_TRUE(bounds.x1 == expect.x1 && bounds.y1 == expect.y1 && bounds.x1 > 0);

    // Straight down onto the ground at -100 (z grows downward).
    float distance = 5000.0f;
    // From z = -1000 to the ground at -100 is 900 along +z, within the 5000 allowed, so the call
    // shortens the distance to 900.
    EXPECT_TRUE(MapIntersectTerrain({10, 20, -1000}, {0, 0, 1}, &distance));
    EXPECT_NEAR(distance, 900.0f, 0.01f);
    // The hit overwrote the distance, so it is set again. A reach of 500 ends at z = -500, short
    // of the ground.
    distance = 500.0f;
    EXPECT_FALSE(MapIntersectTerrain({10, 20, -1000}, {0, 0, 1}, &distance));

    TArray<TerrainLineVertex> line, direct;
    EXPECT_TRUE(MapQueryTerrainLine({-500, 10, 0}, {500, 10, 0}, &line));
    ASSERT_TRUE(TerrainQueryLine(m_map->terrain, {-500, 10, 0}, {500, 10, 0}, &direct));
    // Two empty results would also equal each other, so the count gets its own lower bound.
    EXPECT_GE(line.Count(), 2u);
    EXPECT_EQ(line.Count(), direct.Count());

    TerrainVertexRect rect{};
    EXPECT_TRUE(MapGetVertexRect(MathRect{-100, -100, 100, 100}, 1, &rect, nullptr, nullptr));
    EXPECT_GT(rect.x1, rect.x0);
    EXPECT_ASSERTS(MapGetVertexRect(MathRect{-100, -100, 100, 100}, 1, nullptr, nullptr, nullptr), "vertexRect");

    uint32_t count = 0, expectCount = 0;
    // This compares addresses: the wrapper hands out the same array as the terrain call, not a
    // copy.
    EXPECT_EQ(MapGetTerrainDims(&count), TerrainGetTileTypes(m_map->terrain, &expectCount));
    EXPECT_EQ(count, expectCount);
    EXPECT_EQ(MapGetTerrainTable(&count), TerrainGetTileTable(m_map->terrain, &expectCount));
    EXPECT_EQ(count, expectCount);

    // The record is reset first because the expected list holds just the two budget calls, in
    // order.
    MapStandInReset();
    MapUpdateTerrain(2);
    MapUpdateTerrain(0);
    EXPECT_EQ(MapStandInCallsOf("TerrainSetBudget"),
              (std::vector<std::string>{"TerrainSetBudget(2)", "TerrainSetBudget(0)"}));
}

TEST_F(MapWrapperTest, EnvironmentWaterAndDebugWrappers) {
    // The global and applied records get different values, so reading the wrong one would show in
    // the checks below.
    Environment* env = m_map->environment;
    env->global.v.ambientColor = {0x11, 0x22, 0x33};
    env->global.v.ambientIntensity = 0.25f;
    env->global.v.sunColor = {0x44, 0x55, 0x66};
    env->global.v.sunIntensity = 1.5f;
    env->global.v.sunAngle = 0.75f;
    env->applied.ambientColor = {1, 2, 3};
    env->applied.sunAngle = -0.5f;
    env->applied.waterMode = 3;
    EnvLightRecord record{};
    MapGetEnvironmentRecord(1, &record);
    // The first colour component lands in the lowest byte: 0x11, 0x22, 0x33 reads as 0x332211.
    EXPECT_EQ(record.ambientColor, 0x332211u);
    EXPECT_EQ(record.ambientIntensity, 0.25f);
    EXPECT_EQ(record.sunColor, 0x665544u);
    EXPECT_EQ(record.sunIntensity, 1.5f);
    EXPECT_EQ(record.sunAngle, 0.75f);
    MapGetEnvironmentRecord(0, &record);
    EXPECT_EQ(record.ambientColor, 0x030201u);
    EXPECT_EQ(record.sunAngle, -0.5f);
    EXPECT_ASSERTS(MapGetEnvironmentRecord(2, &record), "No valid case for switch variable 'type'");
    EXPECT_EQ(MapGetEnvironmentValue(), 3u);
    MapSetEnvironmentValue(2);
    MapSetEnvironmentValue(0);

    EXPECT_EQ(MapGetWaterLevel(), MapWaterGetZ(m_map->water));

    vhtest::LogCapture log;
    MapPrintStats();
    EXPECT_EQ(log.Count(LOG_SEVERE, L"Occlusion plane rendering is only enabled for Dev. build versions."), 1u);
    MapToggleDebugGrid();
    MapToggleDebugGrid();

    // The path-map debug model: nothing without path maps; with one,
    // built, then freed.
    MapTogglePathDebug(GrColor{0xFFFF0000u});
    EXPECT_FALSE(m_map->path && m_map->path->debugModel);
    pathtest::Chunk chunk;
    chunk.maps = {pathtest::BoundedTrapezoid(-1000, 1000, -1000, 1000)};
    // The old path state is destroyed before its pointer is overwritten, as nothing could reach it
    // afterwards.
    PathDestroy(m_map->path);
    m_map->path = pathtest::Import(pathtest::Write(chunk));
    ASSERT_TRUE(m_map->path);
    MapTogglePathDebug(GrColor{0xFFFF0000u});
    EXPECT_TRUE(m_map->path->debugModel);
    MapTogglePathDebug(GrColor{0xFFFF0000u});
    EXPECT_FALSE(m_map->path->debugModel);
}
