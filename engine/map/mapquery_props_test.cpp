// The map's queries over drawn prop models: surface codes from the models'
// class flags, altitudes on the props' layers, the first hit of props and
// terrain along a segment and the pick of drawn props, on the default map
// (flat ground at z -100) with props of the generator's query models
// (tools/content/gen_map.py querymodels, made at build time into VH_QUERY_TESTDATA)
// and path maps owned by them. The graphics layer is the real one, over a
// recording back end, so that rays meet the models' triangles.
//
// Every query model, in model space (z downward): collision layer 1 the
// square [-100, 100]^2 at z -40, layer 2 the same at z -80, the drawn square
// at z -120, the bounding cylinder of radius 150 from z 0 up to z -200. The
// props stand unrotated and unscaled, so in the world each of these is the
// model's value plus the prop's position. The expected hits below are
// worked out by hand from that geometry.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathtest.h"
#include "engine/map/props/props_int.h"
#include "engine/model/model.h"
#include "testsupport/vh_test.h"

#ifndef VH_QUERY_TESTDATA
#error "VH_QUERY_TESTDATA names the folder of the generated query models"
#endif

namespace {

std::wstring ModelPath(const char* name) {
    const std::string path = std::string(VH_QUERY_TESTDATA) + "/" + name;
    return std::wstring(path.begin(), path.end());
}

AgentPoint At(float x, float y, uint32_t plane) {
    return {{x, y}, plane, 0};
}

MathVec3 Unit(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

// The props of the fixture: model file, position, whether drawn every frame.
struct PropSpec {
    const char* model;
    MathVec3 position;
    bool drawn;
};
const PropSpec kProps[] = {
    {"query_28.mdl", {0, 0, -100}, true},       // 0: layers at -140, -180; drawn at -220
    {"query_40.mdl", {1000, 0, -100}, true},    // 1
    {"query_12.mdl", {2000, 0, -100}, true},    // 2
    {"query_0.mdl", {-1000, 0, -100}, true},    // 3
    {"query_28.mdl", {0, 1000, 100}, true},     // 4: layers at 60, 20, under the ground at -100
    {"query_28.mdl", {0, -2000, -100}, false},  // 5: never drawn, no model
    {"query_0.mdl", {0, -1000, -300}, true},    // 6: layers at -340, -380; drawn at -420
};

// Path maps: 0 the ground, then (prop, layer): 1 (0, 0), 2 (0, 1), 3 (4, 0),
// 4 (1, 0), 5 (2, 0), 6 (3, 0), 7 (5, 0). Prop 6 has none.
const uint16_t kOwners[] = {0xFFFF, 0, 0, 4, 1, 2, 3, 5};

class MapQueryPropsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        m_map = MapGetData();
        pathtest::Chunk chunk;
        for (size_t i = 0; i < sizeof(kOwners) / sizeof(kOwners[0]); ++i)
            chunk.maps.push_back(pathtest::OneTrapezoid(-3000, 3000, -3000, 3000));
        chunk.props.assign(std::begin(kOwners), std::end(kOwners));
        PathDestroy(m_map->path);
        m_map->path = pathtest::Import(pathtest::Write(chunk));
        ASSERT_TRUE(m_map->path);

        Props* props = PropsCreate();
        for (const PropSpec& spec : kProps) {
            std::unique_ptr<Prop> prop(new Prop());
            prop->index = (uint32_t)props->propArray.size();
            prop->position = spec.position;
            prop->forward = {0, 1, 0};
            prop->up = {0, 0, -1};
            prop->flags = spec.drawn ? (uint32_t)PROP_FLAG_ALWAYS : 0u;
            prop->modelData = PropsFindModelData(props, ModelPath(spec.model).c_str());
            props->propArray.push_back(std::move(prop));
        }
        PropsDestroy(m_map->props);
        m_map->props = props;
        Draw();
        for (size_t i = 0; i < sizeof(kProps) / sizeof(kProps[0]); ++i) {
            const Prop& prop = *props->propArray[i];
            ASSERT_EQ(prop.model != nullptr, kProps[i].drawn) << i;
            if (prop.model) {
                ASSERT_EQ(ModelIsLoaded(prop.model), 1) << i;
            }
        }
    }
    void TearDown() override { MapDestroy(); }

    // One frame of the props: selection and the main pass (the props with
    // the always flag are on the main list whatever the eye sees).
    void Draw() {
        PropsUpdate(m_map->props, {0, 0, -3000}, {0, 0, -100}, 50000);
        TArray<HGrModel> models;
        PropsRender(m_map->props, 0, 0.02f, ++m_frame, &models, nullptr);
        for (uint32_t i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
    }

    MapData* m_map = nullptr;
    uint32_t m_frame = 0;
};

// On a prop's path map the prop model's class flags give the code (0x190
// holds 0x100: 28; 0x90 holds 0x10: 40; 0x80: 12; 0x40: 0); a prop without
// a model gives 0, the ground of the default map 4.
TEST_F(MapQueryPropsTest, SurfaceCodesFromThePropModels) {
    const struct {
        uint32_t plane;
        uint32_t code;
    } cases[] = {{1, 28}, {2, 28}, {3, 28}, {4, 40}, {5, 12}, {6, 0}, {7, 0}, {0, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(MapGetSurfaceType(At(10, 20, c.plane)), c.code) << c.plane;
}

// The surface code reads the model's flags through a handle of its own and
// closes it again: asking does not keep the model alive.
TEST_F(MapQueryPropsTest, SurfaceCodeLeavesTheModelsReferencesAlone) {
    const HModel model = m_map->props->propArray[0]->model;
    const long before = HandleGetObject(model, MODEL_HANDLE_KEY)->RefCount();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(MapGetSurfaceType(At(10, 20, 1)), 28u);
    EXPECT_EQ(HandleGetObject(model, MODEL_HANDLE_KEY)->RefCount(), before);
}

// The altitude on a prop's layer is the higher (smaller z) of the layer's
// surface and the ground at -100.
TEST_F(MapQueryPropsTest, AltitudeOnThePropsLayers) {
    const struct {
        const char* what;
        float x, y;
        uint32_t plane;
        bool found;
        float altitude;
    } cases[] = {
        {"prop 0 layer 1 above the ground", 10, 20, 1, true, -140},
        {"prop 0 layer 2", -90, 95, 2, true, -180},
        {"prop 4 layer 1 under the ground keeps the ground's", 10, 1020, 3, true, -100},
        {"off the layer's square: the ground, not found", 500, 20, 1, false, -100},
        {"the ground itself", 500, 20, 0, true, -100},
    };
    for (const auto& c : cases) {
        float altitude = 1234;
        MathVec3 normal = {1, 1, 1};
        EXPECT_EQ(MapQueryAltitude(c.x, c.y, c.plane, 1.0f, &altitude, &normal), c.found) << c.what;
        EXPECT_NEAR(altitude, c.altitude, 1e-3f) << c.what;
        if (c.plane) {
            EXPECT_EQ(normal.x, 0.0f) << c.what;
            EXPECT_EQ(normal.z, -1.0f) << c.what;
        }
        EXPECT_NEAR(MapGetAltitude(c.x, c.y, c.plane, 1.0f), c.altitude, 1e-3f) << c.what;
    }
}

// The first hit along a segment: the props' collision layers (in layer
// order: a model's first layer that is hit wins, not its nearest), then the
// terrain when it is nearer still.
TEST_F(MapQueryPropsTest, SegmentHitsPropsAndTerrain) {
    const MathVec3 down = {0, 0, 1};
    const struct {
        const char* what;
        MathVec3 start, direction;
        bool hit;
        MathVec3 point;
        uint32_t plane;
    } cases[] = {
        // Down onto prop 0: layer 1 at z -140, 860 units on; its path map 1.
        {"down onto prop 0", {10, 20, -1000}, down, true, {10, 20, -140}, 1},
        // Slanting along (3, 0, 4) / 5 from (-200, 20, -340): layer 2 (z -180)
        // is met after 200 units at x -80, layer 1 (z -140) after 250 at
        // x -50; layer 1 is tested first and wins.
        {"slanting through both layers of prop 0", {-200, 20, -340}, Unit(3, 0, 4), true, {-50, 20, -140}, 1},
        // Prop 4's layers lie under the ground: the ground at 900 is nearer
        // than layer 1 at 1060.
        {"prop 4 under the ground", {10, 1010, -1000}, down, true, {10, 1010, -100}, 0},
        // Prop 6 has no path map: the hit on its layer 1 (z -340) is on plane 0.
        {"a prop layer without a path map", {10, -980, -1000}, down, true, {10, -980, -340}, 0},
        // Prop 5 was never drawn: the ground under it.
        {"an undrawn prop", {10, -2000, -1000}, down, true, {10, -2000, -100}, 0},
        // Level and high above everything, and upward from above the ground.
        {"nothing level", {-2500, 0, -1000}, {1, 0, 0}, false, {0, 0, 0}, 0},
        {"nothing upward", {500, 500, -150}, {0, 0, -1}, false, {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        MathVec3 point = {7, 7, 7};
        uint32_t plane = 99;
        EXPECT_EQ(MapIntersectSegment(c.start, c.direction, &point, &plane), c.hit) << c.what;
        EXPECT_NEAR(point.x, c.point.x, 0.01f) << c.what;
        EXPECT_NEAR(point.y, c.point.y, 0.01f) << c.what;
        EXPECT_NEAR(point.z, c.point.z, 0.01f) << c.what;
        EXPECT_EQ(plane, c.plane) << c.what;
    }
}

// The props' own segment test: along the main list (props 0, 1, 2, 3, 4, 6
// in that order) each hit shortens the reach, so the nearest prop wins with
// its layer; a reach that stops short finds nothing and keeps the reach.
TEST_F(MapQueryPropsTest, PropsSegmentKeepsTheNearest) {
    // Descending along (0, 5, 1) / sqrt(26) from (20, -1300, -400): prop 6's
    // layer 1 (z -340) after 60 sqrt(26) at y -1000; prop 0's layer 1
    // (z -140) after 260 sqrt(26) at y 0. Prop 0 comes first in the list,
    // prop 6 is nearer. (The layers 2 are met at y -1200 and -200, outside
    // their squares.)
    float distance = 25000;
    uint32_t index = 9, layer = 9;
    ASSERT_TRUE(PropsIntersectSegment(m_map->props, {20, -1300, -400}, Unit(0, 5, 1), &distance, &index, &layer));
    EXPECT_NEAR(distance, 60 * std::sqrt(26.0f), 0.01f);
    EXPECT_EQ(index, 6u);
    EXPECT_EQ(layer, 1u);
    // Descending along (0, 10, 1) / sqrt(101) from (20, 300, -10), past
    // prop 0: prop 4's layer 2 (z 20) after 30 sqrt(101) at y 600, outside
    // its square (y 900..1100); its layer 1 (z 60) after 70 sqrt(101) at
    // y 1000.
    const MathVec3 direction = Unit(0, 10, 1);
    distance = 25000;
    ASSERT_TRUE(PropsIntersectSegment(m_map->props, {20, 300, -10}, direction, &distance, &index, &layer));
    EXPECT_NEAR(distance, 70 * std::sqrt(101.0f), 0.01f);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(layer, 1u);
    // A reach short of the hit.
    distance = 500;
    index = layer = 9;
    EXPECT_FALSE(PropsIntersectSegment(m_map->props, {20, 300, -10}, direction, &distance, &index, &layer));
    EXPECT_EQ(distance, 500.0f);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 0u);
    EXPECT_ASSERTS(PropsIntersectSegment(m_map->props, {0, 0, 0}, direction, &distance, nullptr, &layer),
                   "propIndex");
}

// Picks: the drawn squares (prop 0 at z -220, prop 6 at z -420) along a ray
// descending along (0, 5, 1) / sqrt(26) from (20, -1100, -440): prop 6's
// square after 20 sqrt(26) at y -1000, prop 0's after 220 sqrt(26) at y 0.
// Prop 0 is tested first and hit, prop 6 later and nearer: the last hit wins.
TEST_F(MapQueryPropsTest, PickFindsTheNearestDrawnProp) {
    const MathVec3 start = {20, -1100, -440}, direction = Unit(0, 5, 1);
    float distance = 25000;
    uint32_t index = 9;
    ASSERT_TRUE(MapPickProp(start, direction, &distance, &index));
    EXPECT_EQ(index, 6u);
    EXPECT_NEAR(distance, 20 * std::sqrt(26.0f), 0.01f);
    // Starting past prop 6's square: prop 0's.
    const float past = 30 * std::sqrt(26.0f);
    const MathVec3 later = {start.x + direction.x * past, start.y + direction.y * past, start.z + direction.z * past};
    distance = 25000;
    ASSERT_TRUE(MapPickProp(later, direction, &distance, &index));
    EXPECT_EQ(index, 0u);
    EXPECT_NEAR(distance, 190 * std::sqrt(26.0f), 0.05f);
    // A reach short of both.
    distance = 100;
    index = 9;
    EXPECT_FALSE(MapPickProp(start, direction, &distance, &index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(distance, 100.0f);
}

// Only the props drawn in the latest main pass answer the model test.
TEST_F(MapQueryPropsTest, ModelTestNeedsTheLatestDraw) {
    const MathVec3 start = {20, -100, -230}, direction = Unit(0, 1, 1);
    float distance = 25000;
    // Prop 0's square (z -220) after 10 sqrt(2), at y -90.
    ASSERT_TRUE(PropsIntersectModel(m_map->props, 0, start, direction, &distance));
    EXPECT_NEAR(distance, 10 * std::sqrt(2.0f), 0.01f);
    distance = 25000;
    EXPECT_FALSE(PropsIntersectModel(m_map->props, 5, start, direction, &distance));  // never drawn
    // A main pass without prop 0 leaves its draw behind.
    m_map->props->alwaysList.clear();
    Draw();
    distance = 25000;
    EXPECT_FALSE(PropsIntersectModel(m_map->props, 0, start, direction, &distance));
    EXPECT_EQ(distance, 25000.0f);
}

}  // namespace
