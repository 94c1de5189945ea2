// Map overlays on the default map: shapes, rebuilds, what is drawn, the
// layer checks and the pulses.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

class MapOverlayTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        // The terrain's chunks around the overlays become active.
        Terrain* terrain = MapGetData()->terrain;
        TerrainUpdate(terrain, {300, 300, -500}, {300, 200, -500}, 3000000);
        TerrainRunAllTasks(terrain);
        const uint32_t dims[2] = {8, 8};
        texture = GrTextureCreateEmpty(0, dims, 1, 0);
        MapStandInReset();
    }
    void TearDown() override {
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.Truncate(0);
        for (HMapOverlay o : overlays)
            HandleClose(o);
        HandleClose(texture);
        MapDestroy();
    }
    HMapOverlay Disc(float radius, uint32_t layers = 1, const uint32_t* flags = nullptr) {
        const HGrTexture textures[2] = {texture, texture};
        overlays.push_back(MapOverlayCreateScaled(radius, layers, textures, flags));
        return overlays.back();
    }
    unsigned Render(float elapsed = 0.0f) {
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.Truncate(0);
        MapOverlaysRenderTimed(&MapGetData()->overlays, elapsed, &models);
        return models.Count();
    }
    // The drawn model lies on the default map's flat ground (height -100):
    // whole triangles of positions.
    void ExpectOnTheGround(HGrModel model) {
        const vhtest::FakeGrGeoset& g = vhtest::FakeGrModelGeoset(model);
        EXPECT_EQ(g.format, (uint32_t)GR_FVF_POSITION);
        ASSERT_FALSE(g.vertices.empty());
        EXPECT_EQ(g.vertices.size() % 9, 0u);
        for (size_t k = 2; k < g.vertices.size(); k += 3)
            EXPECT_EQ(g.vertices[k], -100.0f);
    }
    unsigned Calls(const std::string& prefix) {
        unsigned n = 0;
        for (const std::string& line : MapStandInCalls())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
    HGrTexture texture = nullptr;
    std::vector<HMapOverlay> overlays;
    TArray<HGrModel> models;
};

TEST_F(MapOverlayTest, Shapes) {
    const HGrTexture textures[1] = {texture};
    HMapOverlay rect = MapOverlayCreate(MathRect{10, 20, 10.5f, 25}, 1, textures, nullptr);
    overlays.push_back(rect);
    const MathRect stored = MapOverlayGetRect(rect);
    EXPECT_EQ(stored.x1, 11.0f);
    EXPECT_EQ(stored.y1, 25.0f);
    EXPECT_EQ(MapOverlayGetRadius(Disc(0.25f)), 1.0f);
    EXPECT_EQ(MapOverlayGetRadius(Disc(30)), 30.0f);
    EXPECT_ASSERTS(MapOverlayCreate(MathRect{10, 20, 10, 25}, 1, textures, nullptr), "!MathRectIsEmpty(rect)");
    EXPECT_ASSERTS(MapOverlaySetScale(rect, 1.5f), "scale <= 1.0f");
}

// The same position and facing twice rebuild once; a hidden overlay or one
// of alpha 0 is neither rebuilt nor drawn.
TEST_F(MapOverlayTest, RebuildsAndDrawing) {
    HMapOverlay o = Disc(50);
    MapGetData()->overlays.dirty = 0;
    EXPECT_EQ(Render(), 0u);  // no geometry before the first placement
    const PathPoint at = {100, 200, 0, nullptr};
    MapOverlaySetPosition(o, at, MathVec2{1, 0});
    EXPECT_EQ(Render(), 1u);
    MapOverlaySetPosition(o, at, MathVec2{1, 0});
    EXPECT_EQ(Render(), 1u);
    EXPECT_EQ(MapOverlayRebuildCount(o), 1u);
    ExpectOnTheGround(models[0]);

    MapOverlayHide(o);
    MapOverlaySetPosition(o, PathPoint{300, 200, 0, nullptr}, MathVec2{1, 0});
    MapOverlaysSetDirty(&MapGetData()->overlays);
    EXPECT_EQ(Render(), 0u);
    MapOverlayShow(o);
    MapOverlaySetAlpha(o, 0);
    EXPECT_EQ(Render(), 0u);
    EXPECT_EQ(MapOverlayRebuildCount(o), 1u);
    MapOverlaySetAlpha(o, 255);
    EXPECT_EQ(Render(), 1u);
    EXPECT_EQ(MapOverlayRebuildCount(o), 2u);
    // A changed camera rebuilds every shown overlay.
    MapOverlaysSetDirty(&MapGetData()->overlays);
    Render();
    EXPECT_EQ(MapOverlayRebuildCount(o), 3u);
    Render();
    EXPECT_EQ(MapOverlayRebuildCount(o), 3u);
}

// A plane that names no path map of the map (server data) lies on the ground.
TEST_F(MapOverlayTest, AnUnknownPlaneDrawsOnTheGround) {
    HMapOverlay o = Disc(40);
    MapOverlaySetPosition(o, PathPoint{500, 600, 77, nullptr}, MathVec2{0, 1});
    ASSERT_EQ(Render(), 1u);
    ExpectOnTheGround(models[0]);
}

TEST_F(MapOverlayTest, LayerChecks) {
    const uint32_t flags[2] = {MAP_OVERLAY_ALPHA_PULSE, MAP_OVERLAY_ALPHA_PULSE | MAP_OVERLAY_SCALE_PULSE};
    HMapOverlay o = Disc(20, 2, flags);
    const MapOverlayParam same[2] = {{0, 2, 1.0f}, {1, 2, 1.0f}};
    MapOverlaySetParam(o, 2, same);
    struct Case {
        MapOverlayParam param;
        const char* failure;  // null: valid
    } cases[] = {
        {{1, 2, 3.0f}, "validated"},     // a second frequency
        {{1, 3, 0.0f}, "validated"},     // no scale depth
        {{1, 3, 1.0f}, nullptr},
        {{0, 0, 1.5f}, "validated"},     // a depth above 1
        {{2, 0, 0.5f}, "ptr->layerIndex < m_layerArray.Count()"},
        {{0, 7, 0.5f}, "ptr->param < MAP_OVERLAY_PARAMS"},
        {{0, 6, 3.0f}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.param.layerIndex << " " << c.param.param << " " << c.param.value);
        if (c.failure) {
            EXPECT_ASSERTS(MapOverlaySetParam(o, 1, &c.param), c.failure);
            // Back to valid layers (the records are stored before the check).
            const MapOverlayParam valid[5] = {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 2, 1.0f}, {1, 2, 1.0f}, {1, 3, 0.1f}};
            MapOverlaySetParam(o, 5, valid);
        } else {
            MapOverlaySetParam(o, 1, &c.param);
        }
    }
}

// p0 = 0.5 swings the alpha between half and all of it; p3 = 0.1 the
// texture scale between 1 and 2 / 1.8.
TEST_F(MapOverlayTest, Pulses) {
    const float params[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};
    uint8_t lowAlpha = 255, highAlpha = 0;
    float lowScale = 10, highScale = 0;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 100.0;
        const uint8_t a = MapOverlayPulseAlpha(200, params, t);
        lowAlpha = std::min(lowAlpha, a);
        highAlpha = std::max(highAlpha, a);
        const float s = MapOverlayPulseScale(params, t);
        lowScale = std::min(lowScale, s);
        highScale = std::max(highScale, s);
    }
    EXPECT_EQ(lowAlpha, 100);
    EXPECT_EQ(highAlpha, 200);
    EXPECT_EQ(MapOverlayPulseAlpha(200, params, 0.0), 100);
    EXPECT_EQ(MapOverlayPulseAlpha(200, params, 1.0), 200);
    EXPECT_NEAR(lowScale, 1.0f, 1e-6f);
    EXPECT_NEAR(highScale, 2.0f / 1.8f, 1e-6f);
}

}  // namespace
