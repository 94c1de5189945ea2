// The map view on the recording graphics fake: its draw groups and alphas
// by detail amount, the overlay's fade, the border's outer rectangle, the
// quest markers and the worlds without parchment.
#include <cmath>
#include <string>
#include <vector>

#include "game/const/constmission.h"
#include "game/ui/game/map/gmmap_test.h"
#include "game/ui/game/map/gmmapview.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/vh_test.h"

namespace {

std::vector<uint32_t> s_viewTestBits;

MapExploredGrid ViewTestGrid(uint32_t) {
    MapExploredGrid grid;
    s_viewTestBits.assign(64 / 32 * 128, 0xFFFFFFFFu);  // world 1, all explored
    grid.bits = s_viewTestBits.data();
    grid.words = (uint32_t)s_viewTestBits.size();
    grid.width = 64;
    grid.height = 128;
    return grid;
}

// The footprint grid a test sets: w x h words.
std::vector<uint16_t> s_viewTestFootprints;
uint32_t s_viewTestFootprintW = 0, s_viewTestFootprintH = 0;

void ViewTestFootprints(uint32_t* w, uint32_t* h, const uint16_t** cells) {
    *w = s_viewTestFootprintW;
    *h = s_viewTestFootprintH;
    *cells = s_viewTestFootprints.empty() ? nullptr : s_viewTestFootprints.data();
}

uint32_t ViewTestNoPort(uint32_t) {
    return MISSIONS;
}

MapRuleState ViewTestRules() {
    MapRuleState state;
    state.row = ConstMissionGet;
    state.chapterPort = ViewTestNoPort;
    return state;
}

bool ViewTestChunkPath(uint32_t, uint32_t column, uint32_t row, const wchar_t** path) {
    static std::wstring paths[64];
    std::wstring& p = paths[(row * 4 + column) % 64];
    p = L"C:\\map\\v" + std::to_wstring(column) + L"_" + std::to_wstring(row) + L".dds";
    *path = p.c_str();
    return true;
}

std::vector<uint8_t> ViewTestDds() {
    std::vector<uint8_t> bytes(128 + 16, 0);
    const uint32_t words[] = {124, 0, 512, 512, 0, 0, 1};
    std::memcpy(bytes.data(), "DDS ", 4);
    std::memcpy(&bytes[4], words, sizeof words);
    std::memcpy(&bytes[84], "DXT1", 4);
    return bytes;
}

// The models of each draw call since the last reset, by the fake's names.
std::vector<std::string> ViewTestDrawCalls() {
    std::vector<std::string> out;
    for (const std::string& call : vhtest::FakeGrCalls())
        if (call.compare(0, 19, "GrDeviceDrawModels(") == 0)
        {
            // "GrDeviceDrawModels(null, COUNT, MODELS, FLAGS)": the models.
            const size_t count = call.find(", ") + 2, models = call.find(", ", count) + 2;
            out.push_back(call.substr(models, call.rfind(", ") - models));
        }
    return out;
}

std::string ViewTestName(HGrModel model) {
    return vhtest::FakeGrModelName(model);
}

uint32_t ViewTestAlpha(HGrModel model) {
    return vhtest::FakeGrModelColor(model) >> 24;
}

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        vhtest::FakeGrSetMaterialsValid(true);
        for (uint32_t row = 0; row < 8; ++row)
            for (uint32_t column = 0; column < 4; ++column) {
                const wchar_t* path = nullptr;
                ViewTestChunkPath(0, column, row, &path);
                files.SetFile(path, ViewTestDds());
            }
    }
    void TearDown() override {
        view.Destroy();
        files.CompleteAll();
    }
    void Open(uint32_t world, bool animated) {
        MapViewSources sources;
        sources.grid = ViewTestGrid;
        sources.rules = ViewTestRules;
        sources.chunkPath = ViewTestChunkPath;
        sources.footprints = ViewTestFootprints;
        view.Create(world, animated, sources);
        view.SetTransparency(1);
        const float visible[4] = {0, 0, 1000, 1000};
        view.SetVisibleRect(visible);  // the first request: chunks (0..2, 0..2) at once
        view.SetViewRect(visible);
    }
    // The draw calls of one Draw at the detail amount.
    std::vector<std::string> DrawAt(float amount) {
        view.SetDetailAmount(amount);
        vhtest::FakeGrReset();
        vhtest::FakeGrSetMaterialsValid(true);
        view.Draw();
        return ViewTestDrawCalls();
    }
    std::string Chunks() {
        std::string names;
        for (uint32_t row = 0; row < 3; ++row)
            for (uint32_t column = 0; column < 3; ++column) {
                CMapChunk* chunk = view.Chunks().Find(column, row);
                if (chunk && chunk->model)
                    names += (names.empty() ? "" : " ") + ViewTestName(chunk->model);
            }
        return names;
    }

    vhtest::FakeExeFiles files;
    CMapView view;
};

TEST_F(MapViewTest, DrawGroupsAndAlphasByDetailAmount) {
    Open(1, true);
    const std::string parchment = ViewTestName(view.ParchmentModel());
    const std::string satellite = ViewTestName(view.SatelliteModel());
    const std::string pattern = ViewTestName(view.PatternModel());
    const std::string last = ViewTestName(view.OverlayModel(1)) + " " + ViewTestName(view.OverlayModel(0)) + " " +
                             ViewTestName(view.BorderModel());
    const std::string chunks = Chunks();
    ASSERT_EQ(std::count(chunks.begin(), chunks.end(), 'm'), 9);  // shown at once
    EXPECT_EQ(view.Chunks().Find(2, 2)->fadeTime, 0);

    // Detail 0: parchment, then the satellite layer in full; marker 1.
    EXPECT_EQ(DrawAt(0), std::vector<std::string>({parchment, satellite, pattern, last}));
    EXPECT_EQ(ViewTestAlpha(view.SatelliteModel()), 255u);
    EXPECT_EQ(view.DrawnMarker(), 1u);
    EXPECT_EQ(view.MarkerAlpha(), 255u);
    EXPECT_EQ(vhtest::FakeGrModelColor(view.PatternModel()), 0u);  // grey of d x T = 0

    // Detail 0.5: chunks at 0.5^(1/4) (214), the satellite layer after them at 127.
    EXPECT_EQ(DrawAt(0.5f), std::vector<std::string>({parchment, chunks, satellite, pattern, last}));
    EXPECT_EQ(ViewTestAlpha(view.Chunks().Find(1, 1)->model), 214u);
    EXPECT_EQ(ViewTestAlpha(view.SatelliteModel()), 127u);
    EXPECT_EQ(view.MarkerAlpha(), 127u);
    EXPECT_EQ(vhtest::FakeGrModelColor(view.PatternModel()), 0x7F7F7F7Fu);

    // Detail 1: the chunks in full, no satellite pass; marker 0 when present.
    EXPECT_EQ(DrawAt(1), std::vector<std::string>({parchment, chunks, pattern, last}));
    EXPECT_EQ(ViewTestAlpha(view.Chunks().Find(0, 0)->model), 255u);
    EXPECT_EQ(view.DrawnMarker(), 1u);
    view.SetQuestMarkers(3, MapPoint{100, 100}, MapPointAbsent());
    DrawAt(1);
    EXPECT_EQ(view.DrawnMarker(), 0u);
    EXPECT_EQ(view.MarkerAlpha(), 255u);

    // Half transparent: every alpha halves.
    view.SetTransparency(0.5f);
    DrawAt(0);
    EXPECT_EQ(ViewTestAlpha(view.ParchmentModel()), 127u);
    EXPECT_EQ(vhtest::FakeGrModelColor(view.BorderModel()), 0x7F7F7F7Fu);
}

TEST_F(MapViewTest, OverlayFadesOutBetweenThreeQuartersAndNinetyFivePercent) {
    Open(1, true);
    struct Case {
        float amount;
        uint32_t alpha;
    };
    const Case cases[] = {{0, 255}, {0.75f, 255}, {0.85f, 127}, {0.95f, 0}, {1, 0}};
    for (const Case& c : cases) {
        DrawAt(c.amount);
        EXPECT_EQ(ViewTestAlpha(view.OverlayModel(0)), c.alpha) << c.amount;
    }
    EXPECT_ASSERTS(view.SetDetailAmount(1.5f), "amount >= 0.0f && amount <= 1.0f");
}

TEST_F(MapViewTest, BorderGrowsWithALargerViewAndKeepsItsSize) {
    Open(1, false);
    // World 1's mapped rectangle, 286, 190 .. 1536, 1440 (view space y
    // negated), grown by the first view rectangle, 0, 0 .. 1000, 1000.
    const float* outer = view.BorderOuterRect();
    EXPECT_EQ(std::vector<float>(outer, outer + 4), std::vector<float>({0, -1440, 1536, 0}));
    vhtest::FakeGrReset();
    const float larger[4] = {-100, 0, 2000, 1500};
    view.SetViewRect(larger);
    EXPECT_EQ(std::vector<float>(outer, outer + 4), std::vector<float>({-100, -1500, 2000, 0}));
    EXPECT_EQ(gmmaptest::CallCount("GrModelSetSubmodelGeoset("), 1u);
    const vhtest::FakeGrGeoset& g = vhtest::FakeGrModelGeoset(view.BorderModel());
    ASSERT_EQ(g.vertices.size(), MAP_BORDER_VERTICES * 5u);
    EXPECT_EQ(g.indices.size(), MAP_BORDER_INDICES * 1u);
    EXPECT_FLOAT_EQ(g.vertices[12 * 5], -100);  // outer corner (X0, Y1)
    EXPECT_FLOAT_EQ(g.vertices[12 * 5 + 1], 0);
    const float smaller[4] = {400, 400, 600, 600};
    view.SetViewRect(smaller);
    EXPECT_EQ(std::vector<float>(outer, outer + 4), std::vector<float>({-100, -1500, 2000, 0}));
    EXPECT_EQ(gmmaptest::CallCount("GrModelSetSubmodelGeoset("), 1u);
    // A new content rectangle starts the outer rectangle over.
    const float content[4] = {300, 200, 1500, 1400};
    view.SetContentRect(content);
    EXPECT_EQ(std::vector<float>(outer, outer + 4), std::vector<float>({300, -1400, 1500, -200}));
}

TEST_F(MapViewTest, QuestMarkersTurnAndFadeNearThePlayer) {
    Open(1, false);
    // Marker 1 turns once in 16 seconds, its angle falling.
    view.SetQuestMarkers(2, MapPointAbsent(), MapPoint{500, 500});
    EXPECT_EQ(vhtest::FakeGrModelShown(view.MarkerModel(1)), 1u);
    EXPECT_EQ(vhtest::FakeGrModelShown(view.MarkerModel(0)), 0u);
    view.Update(4);
    EXPECT_NEAR(view.MarkerAngle(1), 1.5f * 3.14159265f, 1e-4);
    for (int i = 0; i < 12; ++i)
        view.Update(1);
    EXPECT_NEAR(std::fmod(view.MarkerAngle(1), 2 * 3.14159265f), 0, 1e-3);
    EXPECT_GE(view.MarkerAngle(1), 0);

    // Marker 0 at detail 1 fades within 36 units of the player.
    const uint32_t mission[4] = {0, 0, 1000, 1000};
    view.SetMissionRect(mission);
    view.SetPlayerPosition(MapPoint{100, 100});
    view.SetQuestMarkers(2, MapPoint{118, 100}, MapPointAbsent());
    struct Case {
        float playerX;
        uint32_t alpha;
    };
    const Case cases[] = {{118, 0}, {109, 63}, {100, 127}, {82, 255}, {0, 255}};
    for (const Case& c : cases) {
        view.SetPlayerPosition(MapPoint{c.playerX, 100});
        DrawAt(1);
        view.DrawMarker();
        EXPECT_EQ(ViewTestAlpha(view.MarkerModel(0)), c.alpha) << c.playerX;
    }
    // Below detail 1 the satellite pass makes marker 1 the drawn one: absent,
    // nothing is drawn.
    DrawAt(0.9f);
    vhtest::FakeGrReset();
    view.DrawMarker();
    EXPECT_EQ(gmmaptest::CallCount("GrDeviceDrawModels("), 0u);
    // Cleared: both hidden.
    view.ClearQuestMarkers();
    EXPECT_EQ(vhtest::FakeGrModelShown(view.MarkerModel(0)), 0u);
}

TEST_F(MapViewTest, FootprintsFromTheGridRebuiltWhenThePlayerChangesCell) {
    Open(1, false);
    const uint32_t mission[4] = {100, 200, 196, 272};  // 8 x 6 footprint cells of 12 units
    view.SetMissionRect(mission);
    view.ShowFootprints(true);
    // No trail yet: an empty grid draws nothing (and does not wrap the cell).
    s_viewTestFootprints.clear();
    s_viewTestFootprintW = s_viewTestFootprintH = 0;
    view.SetPlayerPosition(MapPoint{150, 250});
    DrawAt(1);
    EXPECT_TRUE(view.FootprintPoints().empty());
    EXPECT_EQ(view.FootprintRebuilds(), 0u);

    s_viewTestFootprintW = 8;
    s_viewTestFootprintH = 6;
    s_viewTestFootprints.assign(8 * 6, 0);
    s_viewTestFootprints[1 * 8 + 2] = (uint16_t)(21 | 42 << 6);  // cell (2, 1): x 21/63, y 42/63 of a cell
    s_viewTestFootprints[5 * 8 + 7] = (uint16_t)(63 | 0 << 6);
    const std::vector<std::string> calls = DrawAt(1);
    ASSERT_EQ(view.FootprintPoints().size(), 2u);
    EXPECT_NEAR(view.FootprintPoints()[0].x, 100 + (2 * 1152 + 384) / 96.0f, 1e-3);
    EXPECT_NEAR(view.FootprintPoints()[0].y, 272 - (1 * 1152 + 768) / 96.0f, 1e-3);
    EXPECT_NEAR(view.FootprintPoints()[1].x, 100 + (7 * 1152 + 1152) / 96.0f, 1e-3);
    EXPECT_NEAR(view.FootprintPoints()[1].y, 272 - 5 * 1152 / 96.0f, 1e-3);
    EXPECT_EQ(view.FootprintRebuilds(), 1u);
    // Drawn with the pattern's grey, before the border.
    EXPECT_NE(calls.back().find(ViewTestName(view.FootprintModel()) + " " + ViewTestName(view.BorderModel())),
              std::string::npos);
    // Within the same cell: not rebuilt; into the next: rebuilt.
    view.SetPlayerPosition(MapPoint{151, 251});
    DrawAt(1);
    EXPECT_EQ(view.FootprintRebuilds(), 1u);
    view.SetPlayerPosition(MapPoint{163, 251});
    DrawAt(1);
    EXPECT_EQ(view.FootprintRebuilds(), 2u);
    // Far outside the mission: clamped to the last cell, no wrap.
    view.SetPlayerPosition(MapPoint{9000, -9000});
    DrawAt(1);
    EXPECT_EQ(view.FootprintRebuilds(), 3u);
    view.SetPlayerPosition(MapPoint{9100, -9100});
    DrawAt(1);
    EXPECT_EQ(view.FootprintRebuilds(), 3u);
}

// Tiles row by row from the top; texture coordinates 0.5 / T .. 1 - 0.5 / T;
// with overlap a tile covers T - 1 texels.
TEST(MapTileGrid, TilesAndTheirTextureCoordinatesWithAndWithoutOverlap) {
    vhtest::FakeGrReset();
    const GrColor white{0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    const HGrMaterial materials[4] = {material, material, material, material};
    const float rect[4] = {0, -1024, 2048, 0};
    for (bool overlap : {false, true}) {
        HGrModel grid = MapBuildTileGrid(rect, 2, 2, 512, 512, overlap, materials);
        ASSERT_EQ(vhtest::FakeGrModelGeosetCount(grid), 4u);
        const float texelW = 2048.0f / 1024, texelH = 1024.0f / 1024;
        const float tileW = (overlap ? 511 : 512) * texelW, tileH = (overlap ? 511 : 512) * texelH;
        for (uint32_t k = 0; k < 4; ++k) {
            const std::vector<float>& v = vhtest::FakeGrModelGeosetAt(grid, k).vertices;
            ASSERT_EQ(v.size(), 20u);
            const float x0 = (k % 2) * tileW, y1 = -(float)(k / 2) * tileH;
            // Vertices (x0, y0), (x0, y1), (x1, y0), (x1, y1) with xyz uv.
            EXPECT_FLOAT_EQ(v[0], x0) << overlap << k;
            EXPECT_FLOAT_EQ(v[6], y1) << overlap << k;
            EXPECT_FLOAT_EQ(v[1], y1 - tileH) << overlap << k;
            EXPECT_FLOAT_EQ(v[10], x0 + tileW) << overlap << k;
            EXPECT_FLOAT_EQ(v[3], 0.5f / 512) << overlap << k;
            EXPECT_FLOAT_EQ(v[4], 1 - 0.5f / 512) << overlap << k;
            EXPECT_FLOAT_EQ(v[13], 1 - 0.5f / 512) << overlap << k;
            EXPECT_FLOAT_EQ(v[9], 0.5f / 512) << overlap << k;
        }
        HandleClose(grid);
    }
    HandleClose(material);
}

// In the rivals' world the frontier's two line types are drawn as their own
// group between the satellite layer and the pattern; a change of location
// control builds them again.
TEST_F(MapViewTest, FrontierGroupOfTheRivalsWorld) {
    Open(2, false);
    ASSERT_EQ(view.FrontierModels().size(), 2u);
    const std::string frontier =
        ViewTestName(view.FrontierModels()[0]) + " " + ViewTestName(view.FrontierModels()[1]);
    const std::vector<std::string> calls = DrawAt(0);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1], ViewTestName(view.SatelliteModel()));
    EXPECT_EQ(calls[2], frontier);
    EXPECT_EQ(calls[3], ViewTestName(view.PatternModel()));
    EXPECT_EQ(ViewTestAlpha(view.FrontierModels()[0]), 255u);
    // Nothing changed: the same models again, none built.
    vhtest::FakeGrReset();
    view.OnFrontierChanged();
    EXPECT_EQ(gmmaptest::CallCount("GrGeosetCreate"), 0u);
    ASSERT_EQ(view.FrontierModels().size(), 2u);
    EXPECT_EQ(ViewTestName(view.FrontierModels()[0]) + " " + ViewTestName(view.FrontierModels()[1]), frontier);
}

// Positions that are no number (from the game) change nothing.
TEST_F(MapViewTest, RectanglesThatAreNoNumberAreIgnored) {
    Open(1, false);
    const uint32_t before = view.Chunks().ChunkCount();
    const float nan[4] = {NAN, 0, 100, 100}, huge[4] = {0, 0, INFINITY, 100};
    view.SetVisibleRect(nan);
    view.SetVisibleRect(huge);
    view.OnExplorationChanged(nan);
    view.OnExplorationChanged(huge);
    view.Update(0.1f);
    EXPECT_EQ(view.Chunks().ChunkCount(), before);
    const float rect[4] = {NAN, NAN, NAN, NAN};
    const MapTexelRect t = MapExploredTexelRect(rect, 2048, 256);
    EXPECT_EQ(std::vector<int32_t>({t.x0, t.y0, t.x1, t.y1}), std::vector<int32_t>({0, 0, 0, 0}));
}

TEST_F(MapViewTest, WorldsWithoutParchmentGetBlackTiles) {
    for (uint32_t world : {7u, 8u}) {
        vhtest::FakeGrReset();
        Open(world, false);
        const WorldData& row = *ConstWorldGet(world);
        EXPECT_EQ(gmmaptest::CallCount("GrBuildTextureColor(0xff000000)"), row.parchmentCX * row.parchmentCY)
            << world;
        EXPECT_EQ(view.Chunks().Find(0, 0)->model, nullptr) << world;
        view.Destroy();
    }
}

}  // namespace
