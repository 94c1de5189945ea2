// The frontier's line types on the recording graphics fake: materials,
// models rebuilt only when dirty, and the control points of the mission
// table; the generated world's field written out for the contour check.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/const/constmission.h"
#include "game/ui/game/map/gmmap_test.h"
#include "game/ui/game/map/gmmapfrontier.h"
#include "game/ui/game/map/gmmaphelpers.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

std::map<uint32_t, MissionClientData> s_frontierRows;

const MissionClientData* FrontierRow(uint32_t mapId) {
    static const MissionClientData empty{};
    auto it = s_frontierRows.find(mapId);
    return it == s_frontierRows.end() ? &empty : &it->second;
}

uint32_t FrontierNoPort(uint32_t) {
    return MISSIONS;
}

class MapFrontierTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        s_frontierRows.clear();
        state.row = FrontierRow;
        state.chapterPort = FrontierNoPort;
        uint32_t count = 0;
        ids = ConstMissionGetWorldMissions(MAP_FACTION_WORLD, &count);
        ASSERT_GE(count, 3u);
    }
    void TearDown() override { frontier.Destroy(); }
    // A location of the world's list: its map point and faction word.
    void Place(uint32_t index, uint32_t faction, uint32_t x, uint32_t y) {
        MissionClientData& row = s_frontierRows[ids[index]];
        row.region = MAP_FACTION_WORLD;
        row.small[1] = faction;
        row.markerX = x;
        row.markerY = y;
    }
    // The fake's names of the models given (their references released).
    std::vector<std::string> Models() {
        TArray<HGrModel> list;
        frontier.BuildModels(&list);
        std::vector<std::string> out;
        for (unsigned i = 0; i < list.Count(); ++i) {
            out.push_back(vhtest::FakeGrModelName(list[i]));
            HandleClose(list[i]);
        }
        return out;
    }

    const uint32_t* ids = nullptr;
    MapRuleState state;
    CMapFrontier frontier;
};

TEST_F(MapFrontierTest, LineTypesOnlyInTheRivalsWorld) {
    frontier.Create(0, state);
    EXPECT_EQ(frontier.LineTypeCount(), 0u);
    EXPECT_TRUE(Models().empty());
    frontier.Destroy();

    vhtest::FakeGrSetMaterialsValid(true);
    frontier.Create(MAP_FACTION_WORLD, state);
    EXPECT_EQ(frontier.LineTypeCount(), 2u);
    EXPECT_EQ(gmmaptest::CallCount("GrTextureCreateFromFile("), 2u);
    EXPECT_EQ(gmmaptest::CallCount("GrMaterialCreatePasses("), 2u);
    EXPECT_EQ(gmmaptest::CallCount("GrMaterialCreate("), 0u);
    frontier.Destroy();

    // A device that cannot draw the two-stage material gets one layer.
    vhtest::FakeGrReset();
    frontier.Create(MAP_FACTION_WORLD, state);
    EXPECT_EQ(gmmaptest::CallCount("GrMaterialCreate(1"), 2u);
    frontier.Destroy();
    // Worlds without a location list have no control points (and ask for none).
    frontier.Create(7, state);
    EXPECT_EQ(frontier.Field().ControlPointCount(), 0u);
}

TEST_F(MapFrontierTest, ModelsAreRebuiltOnlyWhenSomethingChanged) {
    frontier.Create(MAP_FACTION_WORLD, state);
    Place(0, 0, 1000, 1000);
    Place(1, 1, 1097, 1013);
    frontier.UpdateControlPoints(state);
    EXPECT_EQ(frontier.Field().ControlPointCount(), 2u);
    EXPECT_TRUE(frontier.IsDirty(0) && frontier.IsDirty(1));

    const std::vector<std::string> first = Models();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_FALSE(frontier.IsDirty(0) || frontier.IsDirty(1));
    const size_t geosets = gmmaptest::CallCount("GrGeosetCreate");
    EXPECT_EQ(geosets, 2u);
    // The strips lie in view space: map y negated.
    const vhtest::FakeGrGeoset& g = vhtest::FakeGrModelGeoset(frontier.Model(0));
    ASSERT_FALSE(g.vertices.empty());
    EXPECT_EQ(g.vertices.size() % 6, 0u);  // position, colour, one uv pair
    for (size_t k = 0; k < g.vertices.size(); k += 6) {
        EXPECT_NEAR(g.vertices[k], 1048, 120);
        EXPECT_NEAR(g.vertices[k + 1], -1006, 120);
    }

    // Nothing changed: the same models, nothing built.
    frontier.UpdateControlPoints(state);
    frontier.SetFalloff(20.001f, 500.005f, 1000, 0);
    EXPECT_FALSE(frontier.IsDirty(0) || frontier.IsDirty(1));
    EXPECT_EQ(Models(), first);
    EXPECT_EQ(gmmaptest::CallCount("GrGeosetCreate"), geosets);

    // A setting beyond its tolerance rebuilds both.
    frontier.SetFalloff(20, 520, 1000, 0);
    EXPECT_TRUE(frontier.IsDirty(0) && frontier.IsDirty(1));
    EXPECT_EQ(Models().size(), 2u);
    EXPECT_EQ(gmmaptest::CallCount("GrGeosetCreate"), geosets + 2);

    // The models list must come empty.
    TArray<HGrModel> full;
    full.Add(nullptr);
    EXPECT_ASSERTS(frontier.BuildModels(&full), "!models->Count()");
}

TEST_F(MapFrontierTest, ALocationTurningNeutralStopsRadiating) {
    frontier.Create(MAP_FACTION_WORLD, state);
    Place(0, 0, 1000, 1000);
    Place(1, 1, 1097, 1013);
    Place(2, 1, 903, 987);  // faction 1 on both sides of the faction-0 point
    Place(3, 0, 0, 1000);    // no map point: not a control point
    frontier.UpdateControlPoints(state);
    EXPECT_EQ(frontier.Field().ControlPointCount(), 3u);
    Models();
    const size_t before = vhtest::FakeGrModelGeoset(frontier.Model(0)).vertices.size();

    s_frontierRows[ids[2]].small[1] = MAP_FACTION_NONE;  // contested without threshold: none
    frontier.UpdateControlPoints(state);
    EXPECT_EQ(frontier.Field().ControlPointCount(), 2u);
    EXPECT_TRUE(frontier.IsDirty(0));
    Models();
    // One border left of two: the line moved.
    EXPECT_LT(vhtest::FakeGrModelGeoset(frontier.Model(0)).vertices.size(), before);

    // The last rival gone: nothing to draw.
    s_frontierRows[ids[1]].region = 3;
    frontier.UpdateControlPoints(state);
    EXPECT_TRUE(Models().empty());
}

// The generated rival world's field and crossings for faction 0, written
// for tools/checks/check_map_frontier.py (the zero crossings of the same
// samples, found there apart from the client).
TEST_F(MapFrontierTest, GeneratedWorldFieldWrittenForTheContourCheck) {
    state.row = ConstMissionGet;
    frontier.Create(MAP_FACTION_WORLD, state);
    frontier.UpdateControlPoints(state);
    const CMapFrontierField& field = frontier.Field();
    ASSERT_GE(field.ControlPointCount(), 2u);
    const MapFrontierRaster raster = field.RasterBounds();
    std::vector<float> values;
    field.SampleRaster(0, raster, &values);
    std::vector<MapFrontierNode> nodes;
    std::vector<int32_t> chains;
    field.Contour(0, raster, &nodes, &chains);
    ASSERT_FALSE(nodes.empty());

    std::error_code made;
    std::filesystem::create_directories(VH_MAP_CHECK_DIR, made);
    FILE* f = std::fopen(VH_MAP_CHECK_DIR "/frontier_field.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "raster %.9g %.9g %u %u %.9g\n", raster.x0, raster.y0, raster.columns, raster.rows,
                 raster.cellSize);
    for (size_t k = 0; k < values.size(); ++k)
        std::fprintf(f, "%.9g%c", values[k], (k + 1) % raster.columns ? ' ' : '\n');
    std::fprintf(f, "crossings %zu\n", nodes.size());
    for (const MapFrontierNode& n : nodes)
        std::fprintf(f, "%.9g %.9g\n", n.x, n.y);
    std::fclose(f);
}

}  // namespace
