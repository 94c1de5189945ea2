// Overlays on a prop's walkable surface, through the real pick of the prop
// model's layer: the default map with props of the generator's query models
// (tools/content/gen_map.py querymodels) and path maps owned by them, on the real
// graphics layer over a recording back end.
//
// Every query model, in model space (z downward): collision layer 1 the
// square [-100, 100]^2 at z -40, layer 2 the same at z -80. The props stand
// unrotated and unscaled, so a layer's corners in the world are the model's
// plus the prop's position.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo_int.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapoverlay_int.h"
#include "engine/map/path/pathtest.h"
#include "engine/map/props/props_int.h"
#include "engine/model/model.h"
#include "testsupport/vh_test.h"

#ifndef VH_QUERY_TESTDATA
#error "VH_QUERY_TESTDATA names the folder of the generated query models"
#endif

namespace {

std::wstring QueryModelPath(const char* name) {
    const std::string path = std::string(VH_QUERY_TESTDATA) + "/" + name;
    return std::wstring(path.begin(), path.end());
}

struct OverlayPropSpec {
    const char* model;
    MathVec3 position;
    bool drawn;
};
// 0 and 1 stand above the ground at -100, 2 with its layers below it, 3 is
// never drawn (no model).
const OverlayPropSpec kOverlayProps[] = {
    {"query_28.mdl", {0, 0, -100}, true},       // layers at -140, -180
    {"query_40.mdl", {1000, 0, -200}, true},    // layers at -240, -280
    {"query_28.mdl", {0, 1000, 100}, true},     // layers at 60, 20
    {"query_28.mdl", {0, -2000, -100}, false},
};
// Path maps: 0 the ground, then (prop, layer), a prop's layers counted along
// its run of maps: 1 (0, 0), 2 (0, 1), 3 (1, 0), 4 (1, 1), 5 (2, 0), 6 (3, 0).
const uint16_t kOverlayOwners[] = {0xFFFF, 0, 0, 1, 1, 2, 3};

class MapOverlayPropTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        m_map = MapGetData();
        pathtest::Chunk chunk;
        for (size_t i = 0; i < sizeof(kOverlayOwners) / sizeof(kOverlayOwners[0]); ++i)
            chunk.maps.push_back(pathtest::OneTrapezoid(-3000, 3000, -3000, 3000));
        chunk.props.assign(std::begin(kOverlayOwners), std::end(kOverlayOwners));
        PathDestroy(m_map->path);
        m_map->path = pathtest::Import(pathtest::Write(chunk));
        ASSERT_TRUE(m_map->path);

        Props* props = PropsCreate();
        for (const OverlayPropSpec& spec : kOverlayProps) {
            std::unique_ptr<Prop> prop(new Prop());
            prop->index = (uint32_t)props->propArray.size();
            prop->position = spec.position;
            prop->forward = {0, 1, 0};
            prop->up = {0, 0, -1};
            prop->flags = spec.drawn ? (uint32_t)PROP_FLAG_ALWAYS : 0u;
            prop->modelData = PropsFindModelData(props, QueryModelPath(spec.model).c_str());
            props->propArray.push_back(std::move(prop));
        }
        PropsDestroy(m_map->props);
        m_map->props = props;
        // One frame of the props: the drawn ones get their models.
        PropsUpdate(props, {0, 0, -3000}, {0, 0, -100}, 50000);
        TArray<HGrModel> models;
        PropsRender(props, 0, 0.02f, 1, &models, nullptr);
        for (uint32_t i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        const GrColor white = {0xFFFFFFFF};
        m_texture = GrBuildTextureColor(&white);
    }
    void TearDown() override {
        CloseModels();
        for (HMapOverlay o : m_overlays)
            HandleClose(o);
        HandleCloseSafe(m_texture);
        MapDestroy();
    }
    void CloseModels() {
        for (uint32_t i = 0; i < m_models.Count(); ++i)
            HandleClose(m_models[i]);
        m_models.Truncate(0);
    }
    HMapOverlay Disc(float radius) {
        m_overlays.push_back(MapOverlayCreateScaled(radius, 1, &m_texture, nullptr));
        return m_overlays.back();
    }
    uint32_t Render() {
        CloseModels();
        MapOverlaysRender(&m_map->overlays, &m_models);
        return m_models.Count();
    }
    // The overlay's triangles as world positions.
    static std::vector<MathVec3> Corners(HMapOverlay overlay) {
        std::vector<MathVec3> out;
        const HGrGeoset geometry = MapOverlayGet(overlay)->geometry;
        if (!geometry)
            return out;
        const uint32_t id = IGrGeosetGetId(IGrGeosetFromHandle(geometry));
        uint32_t count = 0, fvf = 0, indexCount = 0, used = 0;
        const void* data = nullptr;
        const uint16_t* indices = nullptr;
        IGrGeosetGetVertices(id, &count, &data, &fvf);
        IGrGeosetGetIndices(id, &indexCount, &indices, &used);
        const uint32_t stride = GrFvfGetVertexSize(fvf);
        for (uint32_t k = 0; k < indexCount; ++k) {
            EXPECT_LT(indices[k], count);
            if (indices[k] < count)
                out.push_back(*reinterpret_cast<const MathVec3*>(static_cast<const uint8_t*>(data) +
                                                                 stride * indices[k]));
        }
        return out;
    }

    MapData* m_map = nullptr;
    HGrTexture m_texture = nullptr;
    std::vector<HMapOverlay> m_overlays;
    TArray<HGrModel> m_models;
};

// The overlay lies on the layer that its plane's path map names: whole
// triangles of that layer's square at its height, the ground's only for the
// plane 0; moving to another plane rebuilds it there.
TEST_F(MapOverlayPropTest, TheGeometryFollowsThePropsLayer) {
    const struct {
        const char* what;
        float x, y;
        uint32_t plane;
        MathVec3 prop;  // the prop's position
        float z;        // the layer's height
    } cases[] = {
        {"prop 0, its first layer", 10, 20, 1, {0, 0, -100}, -140},
        {"prop 0, its second layer", -30, 40, 2, {0, 0, -100}, -180},
        {"prop 1, its second layer", 1020, -10, 4, {1000, 0, -200}, -280},
        {"prop 2, its first layer under the ground", 15, 990, 5, {0, 1000, 100}, 60},
    };
    HMapOverlay o = Disc(30);
    uint32_t rebuilds = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapOverlaySetPosition(o, PathPoint{c.x, c.y, c.plane, nullptr}, MathVec2{1, 0});
        ASSERT_EQ(Render(), 1u);
        EXPECT_EQ(MapOverlayRebuildCount(o), ++rebuilds);
        const std::vector<MathVec3> corners = Corners(o);
        ASSERT_FALSE(corners.empty());
        EXPECT_EQ(corners.size() % 3, 0u);
        for (const MathVec3& v : corners) {
            EXPECT_FLOAT_EQ(v.z, c.z);
            // A corner of the layer's square.
            EXPECT_FLOAT_EQ(std::abs(v.x - c.prop.x), 100.0f) << v.x;
            EXPECT_FLOAT_EQ(std::abs(v.y - c.prop.y), 100.0f) << v.y;
        }
    }
}

// A prop with no model yet leaves the overlay as it was: nothing is drawn
// until it has one; off every layer's triangles there is nothing either.
TEST_F(MapOverlayPropTest, NoModelOrNoLayerDrawsNothing) {
    HMapOverlay o = Disc(30);
    MapOverlaySetPosition(o, PathPoint{10, -1990, 6, nullptr}, MathVec2{1, 0});
    EXPECT_EQ(Render(), 0u);
    EXPECT_TRUE(Corners(o).empty());
    // Far off prop 0's square on its plane: the pick finds no triangle.
    MapOverlaySetPosition(o, PathPoint{600, 600, 1, nullptr}, MathVec2{1, 0});
    EXPECT_EQ(Render(), 0u);
    EXPECT_TRUE(Corners(o).empty());
    // Back onto the layer.
    MapOverlaySetPosition(o, PathPoint{10, 20, 1, nullptr}, MathVec2{1, 0});
    EXPECT_EQ(Render(), 1u);
    EXPECT_FALSE(Corners(o).empty());
}

}  // namespace
