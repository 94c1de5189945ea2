// Draw batches through the executor on the shared device: the reference
// scenes drawn as geoset items, the order of passes over a material's items,
// the depth, haze and constant rules, the state caches between items, the
// regrouping by vertex format and the answers of a failing draw.
#include "engine/gr/dx9/dx9_draw_test.h"

namespace {

constexpr int32_t END = 0x7FFFFFFF;
constexpr uint32_t VIEW = 3;
constexpr uint32_t MODEL = 4;
constexpr uint32_t TEXTURES = 9;

DxStageDef Stage(uint32_t args, uint32_t colorOp, uint32_t alphaOp, int32_t slot = -1,
                 int32_t texArray = -1) {
    return DxStageDef{args, colorOp, alphaOp, 0, slot, texArray, -1, -1, -1};
}

DxStageDef Closing(uint32_t passOp) {
    return DxStageDef{uint32_t(END), passOp, 24, 0, -1, END, END, -1, -1};
}

// A pass that draws the vertex colour.
std::vector<DxStageDef> FlatPass() {
    return {Stage(0x411, 16, 16), Closing(0)};
}

template <class T>
void Append(std::vector<uint8_t>& out, const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    out.insert(out.end(), p, p + sizeof(T));
}

struct BatchItem {
    uint32_t material;
    uint32_t materialFlags;
    uint32_t geoset;
    uint32_t itemFlags = 0;
    uint32_t color = 0xFFFFFFFF;
    uint32_t group = 0;
    uint32_t lightMask = 0;
    const void* constants = nullptr;
    uint32_t constantCount = 0;
};

// Command 21 with a material record before each item whose material
// differs from the last one, and one textures record.
std::vector<uint8_t> Batch(const std::vector<BatchItem>& items, uint32_t ambient = 0) {
    std::vector<uint8_t> out;
    Append(out, DdiCmdDrawBatch{{sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH}, ambient, 0});
    Append(out, DdiCmdDrawTextures{{sizeof(DdiCmdDrawTextures), DDI_CMD_DRAW_TEXTURES}, TEXTURES,
                                   1.0f});
    uint32_t last = 0xFFFFFFFF;
    for (const BatchItem& item : items) {
        if (item.material != last) {
            Append(out, DdiCmdDrawShader{{sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER},
                                         item.material, item.materialFlags});
            last = item.material;
        }
        DdiCmdDrawGeometry draw{};
        draw.hdr = {sizeof(DdiCmdDrawGeometry), DDI_CMD_DRAW_GEOSET};
        draw.modelId = MODEL;
        draw.geometryId = item.geoset;
        draw.viewId = VIEW;
        draw.instanceFlags = item.itemFlags;
        draw.color = item.color;
        draw.order = item.group;
        draw.lightMask = item.lightMask;
        draw.constants = item.constants;
        draw.constantCount = item.constantCount;
        Append(out, draw);
    }
    const auto total = uint32_t(out.size());
    std::memcpy(out.data() + offsetof(DdiCmdDrawBatch, totalBytes), &total, 4);
    return out;
}

class DxBatchTest : public DxDrawTest {
protected:
    void SetUp() override {
        DxDrawTest::SetUp();
        auto& q = queries();
        q.idLists.clear();
        q.idLists[TEXTURES] = {};
        q.views.clear();
        vhtest::CFakeDdiQueries::View view{};
        for (int i = 0; i < 4; ++i)
            view.view[i * 5] = view.projection[i * 5] = 1.0f;
        q.views[VIEW] = view;
        q.modelMatrices.clear();
        q.modelMatrices[MODEL] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        DxBatchResetSelected(context());
        IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_NONE);
    }

    void TearDown() override { DxBatchSetTestHooks(nullptr); }

    // A geoset of screen-space vertices (y down) in clip space, so that the
    // identity view, projection and world put them where the scene says.
    static void AddGeoset(uint32_t id, const DxRasterVertex* vertices, uint32_t count,
                          uint32_t grfvf, float z = 0.5f) {
        vhtest::FakeGeoset g;
        g.fvf = grfvf;
        g.vertexCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            const DxRasterVertex& v = vertices[i];
            std::vector<float> words = {v.x * 2.0f / WIDTH - 1.0f, 1.0f - v.y * 2.0f / HEIGHT, z};
            if (grfvf & 0x4)
                words.insert(words.end(), {0.0f, 0.0f, -1.0f});
            float color;
            std::memcpy(&color, &v.color, 4);
            words.push_back(color);
            if (grfvf & 0x100)
                words.insert(words.end(), {v.u, v.v});
            const auto* p = reinterpret_cast<const uint8_t*>(words.data());
            g.vertices.insert(g.vertices.end(), p, p + words.size() * 4);
        }
        for (uint32_t i = 0; i < count; ++i)
            g.indices.push_back(uint16_t(i));
        g.usedVertices = count;
        queries().geosets[id] = g;
    }

    // A quad over the whole target in one colour.
    static void AddQuad(uint32_t id, uint32_t color, float z, uint32_t grfvf = 0x109) {
        const DxRasterVertex v[6] = {{0, 0, color, 0, 0},          {WIDTH, 0, color, 0, 0},
                                     {0, HEIGHT, color, 0, 0},     {WIDTH, 0, color, 0, 0},
                                     {WIDTH, HEIGHT, color, 0, 0}, {0, HEIGHT, color, 0, 0}};
        AddGeoset(id, v, 6, grfvf, z);
    }

    static uint32_t Run(const std::vector<uint8_t>& batch) {
        return DxDdiExecute(DEVICE, uint32_t(batch.size()), batch.data());
    }

    static uint32_t Pixel(uint32_t x, uint32_t y) {
        const std::vector<uint32_t> pixels = BackBuffer();
        return pixels.size() == size_t(WIDTH) * HEIGHT ? pixels[size_t(y) * WIDTH + x] : 0;
    }

    // The render states the batch set, in order.
    static std::vector<std::pair<uint32_t, uint32_t>> States(uint32_t state) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& call : wrap().CallsOf(vhtest::D3DWRAP_SET_RENDER_STATE))
            if (call.a == state)
                out.push_back({call.a, call.b});
        return out;
    }
};

TEST_F(DxBatchTest, FlatScenesDrawnAsBatchItemsMatchTheReference) {
    uint32_t geoset = 40;
    for (const DxRasterScene& scene : DX_RASTER_SCENES) {
        if (scene.kind != 0)
            continue;
        queries().materials[20].passes = {FlatPass()};
        AddGeoset(geoset, scene.vertices, scene.vertexCount, scene.fvf);
        BeginFrame(scene.background);
        DxBatchResetSelected(context());
        ASSERT_EQ(Run(Batch({{20, 0, geoset}})), DX_OK) << scene.name;
        EXPECT_EQ(CompareWithScene(scene), "") << scene.name;
        ++geoset;
    }
}

}  // namespace
