// The path API: creation, prop maps, map flags and the debug model over the
// recording fake of the graphics layer.
#include <gtest/gtest.h>

#include "engine/map/map.h"
#include "engine/map/mapstandin.h"
#include "engine/map/path/pathtest.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

using namespace pathtest;

namespace {

// The ground: one trapezoid x 0..100 at y 0..100 with a portal on its left
// side (no wall there), and a second map; one obstacle circle.
Bytes WallFixture() {
    Chunk c;
    c.maps = {OneTrapezoid(0, 100, 0, 100), OneTrapezoid(0, 100, -100, 0)};
    c.maps[0].traps[0].portalLeft = 0;
    c.maps[0].refs = {0};
    c.maps[0].portals = {{1, 0, 1, 3, 0}};
    c.maps[1].traps[0].portalRight = 0;
    c.maps[1].refs = {0};
    c.maps[1].portals = {{1, 0, 0, 3, 0}};
    c.props = {0xFFFF, 12};
    c.gridWidth = c.gridHeight = 1;
    c.cells = {{1, 0}};
    c.circles = {{50, 50, 8}};
    return Write(c);
}

}  // namespace

TEST(PathApi, CreateKeepsTheStartPoints) {
    PathState* path = PathCreate(GUID, 0, nullptr);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->staticData->map.Count(), 0u);
    EXPECT_EQ(path->staticData->startPoints.Count(), 0u);
    PathDestroy(path);
    const PathStartPoint points[2] = {{1, 2}, {3, 4}};
    path = PathCreate(GUID, 2, points);
    ASSERT_EQ(path->staticData->startPoints.Count(), 2u);
    EXPECT_EQ(path->staticData->startPoints[1].y, 4.0f);
    PathDestroy(path);
    EXPECT_ASSERTS(PathCreate(GUID, 1, nullptr), "!startCount || startPoints");
    EXPECT_ASSERTS(PathImportData(GUID, nullptr, 4, nullptr), "bloatData || !bloatDataLength");
    EXPECT_FALSE(PathImportData(GUID, nullptr, 0, nullptr));
}

TEST(PathApi, PropsAndMapFlags) {
    PathState* path = Import(WallFixture());
    ASSERT_TRUE(path);
    int32_t prop = 0, layer = 0;
    PathGetProp(path, 1, &prop, &layer);
    EXPECT_EQ(prop, 12);
    EXPECT_EQ(layer, 0);
    PathGetProp(path, 0, &prop, &layer);
    EXPECT_EQ(prop, -1);
    EXPECT_EQ(layer, -1);
    {
        // The second line names the current map's mission.
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        MapSetMissionId(42);
        vhtest::LogCapture capture;
        EXPECT_ASSERTS(PathGetProp(path, 2, &prop, &layer), "map < path.staticData->map.Count()");
        EXPECT_EQ(capture.Count(LOG_WARNING, L"PathGetProp: Map=2 (guid=11111111-22222222-33333333-44444444)"), 1u);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"PathGetProp: mission=42 map=2"), 1u);
        MapDestroy();
    }
    EXPECT_EQ(PathGetMapIndex(path, 12, 0), 1u);
    PathSetMapFlag(path, 1);
    EXPECT_EQ(path->mapFlags[1], PATH_MAP_BLOCKED);
    EXPECT_EQ(path->mapFlags[0], 0u);
    PathClearMapFlag(path, 1);
    EXPECT_EQ(path->mapFlags[1], 0u);
    EXPECT_ASSERTS(PathSetMapFlag(path, 2), "map < path.staticData->map.Count()");
    PathDestroy(path);
}

// The walls of the ground (three sides: the left one is a portal), each an
// upright quad 100 above and below the map's altitude (-100 on the
// flat default map), and a sphere for the obstacle; toggled twice, everything is
// freed again.
TEST(PathApi, DebugModelShowsTheWallsAndIsFreedWhenToggledOff) {
    vhtest::FakeGrReset();
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    const uint32_t live = vhtest::FakeGrLiveObjects();
    PathState* path = Import(WallFixture());
    ASSERT_TRUE(path);
    const GrColor red = {0xFFFF0000};
    PathToggleDebugModel(path, red);
    ASSERT_TRUE(path->debugModel);
    TArray<HGrModel> models;
    PathAddDebugModel(path, &models);
    ASSERT_EQ(models.Count(), 1u);
    EXPECT_EQ(vhtest::FakeGrModelName(models[0]), vhtest::FakeGrModelName(path->debugModel));
    // The list's entry is the caller's to close, as the map does after each
    // frame; the path keeps its model.
    const uint32_t withModel = vhtest::FakeGrLiveObjects();
    HandleClose(models[0]);
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), withModel);
    ASSERT_EQ(vhtest::FakeGrModelGeosetCount(path->debugModel), 2u);
    const vhtest::FakeGrGeoset& walls = vhtest::FakeGrModelGeosetAt(path->debugModel, 0);
    ASSERT_EQ(walls.indices.size(), 18u);
    ASSERT_EQ(walls.vertices.size(), 12u * 5);
    // Right side first: (100, 100) down to (100, 0).
    const float right[4][3] = {{100, 100, 0}, {100, 100, -200}, {100, 0, -200}, {100, 0, 0}};
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(walls.vertices[v * 5 + k], right[v][k]) << v << " " << k;
    const std::vector<uint16_t> quad = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(std::vector<uint16_t>(walls.indices.begin(), walls.indices.begin() + 6), quad);
    const auto& calls = vhtest::FakeGrCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GrBuildTextureColor(0xffff0000)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GrBuildSphere(50, 50, 8, -200, -100, 16)"), calls.end());

    // Recolouring keeps the model.
    const HGrModel model = path->debugModel;
    PathSetDebugModel(path, true, {0xFF00FF00});
    EXPECT_EQ(path->debugModel, model);
    EXPECT_EQ(calls.back(), "GrModelSetMaterial(" + vhtest::FakeGrModelName(model) + ")");

    PathToggleDebugModel(path, red);
    EXPECT_FALSE(path->debugModel);
    models.Truncate(0);
    PathAddDebugModel(path, &models);
    EXPECT_EQ(models.Count(), 0u);
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
    PathDestroy(path);
    MapDestroy();
}

TEST(PathApi, NoDebugModelWithoutPathMaps) {
    vhtest::FakeGrReset();
    PathState* path = PathCreate(GUID, 0, nullptr);
    PathToggleDebugModel(path, {0xFFFFFFFF});
    EXPECT_FALSE(path->debugModel);
    EXPECT_TRUE(vhtest::FakeGrCalls().empty());
    PathDestroy(path);
}

// A geoset is closed once it holds more than 60,000 indices: 2,600 lone
// trapezoids of four walls each give 62,400 indices in two geosets.
TEST(PathApi, DebugModelSplitsLargeGeosets) {
    vhtest::FakeGrReset();
    Chunk c;
    Map m = OneTrapezoid(0, 10, 0, 10);
    const Trap lone = m.traps[0];
    m.traps.clear();
    for (int i = 0; i < 2600; ++i) {
        Trap t = lone;
        t.bottomLeft = t.topLeft = 20.0f * i;
        t.bottomRight = t.topRight = 20.0f * i + 10;
        m.traps.push_back(t);
    }
    c.maps = {m};
    PathState* path = Import(Write(c));
    ASSERT_TRUE(path);
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    PathSetDebugModel(path, true, {0xFF0000FF});
    ASSERT_TRUE(path->debugModel);
    ASSERT_EQ(vhtest::FakeGrModelGeosetCount(path->debugModel), 2u);
    const size_t first = vhtest::FakeGrModelGeosetAt(path->debugModel, 0).indices.size();
    const size_t second = vhtest::FakeGrModelGeosetAt(path->debugModel, 1).indices.size();
    EXPECT_EQ(first, 60006u);
    EXPECT_EQ(first + second, 2600u * 4 * 6);
    PathSetDebugModel(path, false, {0});
    EXPECT_FALSE(path->debugModel);
    PathDestroy(path);
    MapDestroy();
}
