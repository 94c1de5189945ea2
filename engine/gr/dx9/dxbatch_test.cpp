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

    void TearDown() override {
        DxBatchSetTestHooks(nullptr);
        context()->driverError = 0;
        context()->devLost = 0;
    }

    // What the device had set at one draw of a batch.
    struct Draw {
        uint32_t color;  // the item's colour tells the items apart
        uint32_t pass;
        uint32_t zFunc, zWrite, zEnable, colorWrite;
        uint32_t hazeOff;
        size_t callsBefore;  // recorded device calls before the draw
    };
    inline static std::vector<Draw> s_draws;
    inline static HRESULT s_drawResult = D3D_OK;
    inline static uint32_t s_failAt = 0xFFFFFFFF;

    static HRESULT Record(DxContext* c, HRESULT real) {
        const DxSelected& sel = c->selected;
        const auto item = DdiCmdRead<DdiCmdDrawGeometry>(static_cast<const uint8_t*>(sel.item));
        s_draws.push_back({item.color, sel.pass, sel.zFunc, sel.zWrite, sel.zEnable,
                           sel.colorWrite, sel.itemFlags & 0x100, wrap().calls.size()});
        return s_draws.size() - 1 == s_failAt ? s_drawResult : real;
    }

    static void Recording() {
        s_draws.clear();
        s_failAt = 0xFFFFFFFF;
        static const DxBatchTestHooks HOOKS = {nullptr, Record};
        DxBatchSetTestHooks(&HOOKS);
    }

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
            if (grfvf & 0x8) {
                float color;
                std::memcpy(&color, &v.color, 4);
                words.push_back(color);
            }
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

TEST_F(DxBatchTest, PassesRunOverAllItemsOfAMaterialAndLaterPassesCompareEqual) {
    // Two passes; item 0xFF000002 opts out of the equal compare.
    queries().materials[21].passes = {FlatPass(), FlatPass()};
    AddQuad(50, 0xFF102030, 0.5f);
    Recording();
    BeginFrame(0);
    ASSERT_EQ(Run(Batch({{21, 0, 50, 0, 0xFF000001},
                         {21, 0, 50, 0x40, 0xFF000002},
                         {21, 0, 50, 0, 0xFF000003}})),
              DX_OK);
    ASSERT_EQ(s_draws.size(), 6u);
    const uint32_t want[6][3] = {{1, 0, D3DCMP_LESSEQUAL}, {2, 0, D3DCMP_LESSEQUAL},
                                 {3, 0, D3DCMP_LESSEQUAL}, {1, 1, D3DCMP_EQUAL},
                                 {2, 1, D3DCMP_LESSEQUAL}, {3, 1, D3DCMP_EQUAL}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s_draws[i].color & 0xFF, want[i][0]) << i;
        EXPECT_EQ(s_draws[i].pass, want[i][1]) << i;
        EXPECT_EQ(s_draws[i].zFunc, want[i][2]) << i;
    }
    EXPECT_EQ(queries().counterSum[GR_COUNTER_DRAW_CALLS], 6u);
    EXPECT_EQ(queries().counterSum[GR_COUNTER_MATERIALS], 1u);
    EXPECT_EQ(queries().counterSum[GR_COUNTER_MATERIAL_PASSES], 2u);

    // A material whose later passes keep their own compare.
    queries().materials[22].passes = {FlatPass(), FlatPass()};
    queries().materials[22].flags = 0x40000000;
    s_draws.clear();
    ASSERT_EQ(Run(Batch({{22, 0, 50}})), DX_OK);
    ASSERT_EQ(s_draws.size(), 2u);
    EXPECT_EQ(s_draws[1].zFunc, uint32_t(D3DCMP_LESSEQUAL));
}

TEST_F(DxBatchTest, DepthAndColourWriteStatesFollowMaterialPassAndItemFlags) {
    struct Case {
        const char* name;
        uint32_t materialFlags;  // as the layer reports them (pass flags come from these)
        uint32_t recordFlags;    // in the batch's material record
        uint32_t itemFlags;
        uint32_t zFunc, zWrite, zEnable, colorWrite;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, D3DCMP_LESSEQUAL, 1, 1, 15},
        {"depth test off", 0, 0x80, 0, D3DCMP_LESSEQUAL, 1, 0, 15},
        {"depth write off", 0, 0x100, 0, D3DCMP_LESSEQUAL, 0, 1, 15},
        {"item depth equal", 0, 0, 0x4, D3DCMP_EQUAL, 1, 1, 15},
        {"unsorted, no write", 0, 0x4000000, 0, D3DCMP_LESSEQUAL, 0, 1, 15},
        {"kept write", 0, 0x4400000, 0, D3DCMP_LESSEQUAL, 1, 1, 15},
        {"no colour", 0x20, 0, 0, D3DCMP_LESSEQUAL, 1, 1, 0},
        {"alpha only", 0x40, 0, 0, D3DCMP_LESSEQUAL, 1, 1, D3DCOLORWRITEENABLE_ALPHA},
    };
    uint32_t id = 30;
    AddQuad(51, 0xFF102030, 0.5f);
    for (const Case& c : cases) {
        queries().materials[id].passes = {FlatPass()};
        queries().materials[id].flags = c.materialFlags;
        Recording();
        BeginFrame(0);
        ASSERT_EQ(Run(Batch({{id, c.recordFlags, 51, c.itemFlags}})), DX_OK) << c.name;
        ASSERT_EQ(s_draws.size(), 1u) << c.name;
        EXPECT_EQ(s_draws[0].zFunc, c.zFunc) << c.name;
        EXPECT_EQ(s_draws[0].zWrite, c.zWrite) << c.name;
        EXPECT_EQ(s_draws[0].zEnable, c.zEnable) << c.name;
        EXPECT_EQ(s_draws[0].colorWrite, c.colorWrite) << c.name;
        ++id;
    }
}

TEST_F(DxBatchTest, DepthStatesDecideWhichItemShowsAndColourWriteOffKeepsTheFrame) {
    // A near blue quad first, then a far red one: with the depth test the
    // blue stays, without it (material flag 0x80) the red covers it.
    queries().materials[40].passes = {FlatPass()};
    queries().materials[41].passes = {FlatPass()};
    queries().materials[42].passes = {FlatPass()};
    queries().materials[42].flags = 0x20;  // no colour writes
    AddQuad(52, 0xFF0000FF, 0.25f);
    AddQuad(53, 0xFFFF0000, 0.75f);
    AddQuad(54, 0xFF00FF00, 0.1f);
    struct Case {
        uint32_t farMaterial, farRecordFlags, want;
    };
    const Case cases[] = {{40, 0, 0xFF0000FF}, {41, 0x80, 0xFFFF0000}, {42, 0, 0xFF0000FF}};
    for (const Case& c : cases) {
        BeginFrame(0xFF000000);
        device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        DxBatchResetSelected(context());
        device()->SetRenderState(D3DRS_ZENABLE, TRUE);
        const uint32_t top = c.farMaterial == 42 ? 54 : 53;
        ASSERT_EQ(Run(Batch({{40, 0, 52}, {c.farMaterial, c.farRecordFlags, top}})), DX_OK);
        EXPECT_EQ(Pixel(100, 60), c.want) << c.farMaterial;
    }
}

TEST_F(DxBatchTest, WithHazeOffEveryItemDrawsWithoutFog) {
    queries().materials[23].passes = {FlatPass()};
    AddQuad(55, 0xFF102030, 0.5f);
    BeginFrame(0);
    // Haze on: the first item switches fog on, an item opting out off again.
    ASSERT_EQ(Exec(DdiCmdFog{{sizeof(DdiCmdFog), DDI_CMD_FOG}, 0xFF808080, 1.0f, 10.0f, 1}), DX_OK);
    ASSERT_EQ(context()->hazeEnabled, 1u);
    Recording();
    wrap().calls.clear();
    ASSERT_EQ(Run(Batch({{23, 0, 55}, {23, 0, 55, 0x100}, {23, 0, 55}})), DX_OK);
    const std::vector<std::pair<uint32_t, uint32_t>> on = {
        {D3DRS_FOGENABLE, 1}, {D3DRS_FOGENABLE, 0}, {D3DRS_FOGENABLE, 1}};
    EXPECT_EQ(States(D3DRS_FOGENABLE), on);
    // Haze off (command 9 with end 0): every item without fog.
    ASSERT_EQ(Exec(DdiCmdFog{{sizeof(DdiCmdFog), DDI_CMD_FOG}, 0xFF808080, 0.0f, 0.0f, 1}), DX_OK);
    Recording();
    wrap().calls.clear();
    ASSERT_EQ(Run(Batch({{23, 0, 55}, {23, 0, 55, 0x100}, {23, 0, 55}})), DX_OK);
    ASSERT_EQ(s_draws.size(), 3u);
    for (const Draw& d : s_draws)
        EXPECT_EQ(d.hazeOff, 0x100u);
    const std::vector<std::pair<uint32_t, uint32_t>> off = {{D3DRS_FOGENABLE, 0}};
    EXPECT_EQ(States(D3DRS_FOGENABLE), off);
    context()->hazeEnabled = 0;
}

TEST_F(DxBatchTest, ItemsOfOneMaterialCostNoRepeatedCallsAndTheEndClearsTheDevice) {
    queries().materials[24].passes = {FlatPass()};
    AddQuad(56, 0xFF102030, 0.5f);
    AddQuad(57, 0xFF405060, 0.5f);
    Recording();
    BeginFrame(0);
    wrap().calls.clear();
    ASSERT_EQ(Run(Batch({{24, 0, 56}, {24, 0, 56}})), DX_OK);
    ASSERT_EQ(s_draws.size(), 2u);
    // Between the two draws of one geoset: nothing at all.
    EXPECT_EQ(s_draws[1].callsBefore, s_draws[0].callsBefore);
    // The end: no stream, no indices, no shaders.
    const auto& calls = wrap().calls;
    auto last = [&](vhtest::D3dWrapCallKind kind) {
        const vhtest::D3dWrapCall* found = nullptr;
        for (const auto& call : calls)
            if (call.kind == kind)
                found = &call;
        return found;
    };
    ASSERT_TRUE(last(vhtest::D3DWRAP_SET_STREAM_SOURCE));
    EXPECT_EQ(last(vhtest::D3DWRAP_SET_STREAM_SOURCE)->a, 0u);
    ASSERT_TRUE(last(vhtest::D3DWRAP_SET_VERTEX_SHADER));
    EXPECT_EQ(last(vhtest::D3DWRAP_SET_VERTEX_SHADER)->a, 0u);
    ASSERT_TRUE(last(vhtest::D3DWRAP_SET_PIXEL_SHADER));
    EXPECT_EQ(last(vhtest::D3DWRAP_SET_PIXEL_SHADER)->a, 0u);
    EXPECT_EQ(context()->selected.vertexBuffer, nullptr);
    EXPECT_EQ(context()->selected.indexBuffer, nullptr);
    EXPECT_EQ(context()->texBoundCount ? context()->texBound[0] : DDI_INVALID_ID, DDI_INVALID_ID);

    // A second item of another geoset sends its stream at most.
    Recording();
    wrap().calls.clear();
    ASSERT_EQ(Run(Batch({{24, 0, 56}, {24, 0, 57}})), DX_OK);
    ASSERT_EQ(s_draws.size(), 2u);
    for (size_t i = s_draws[0].callsBefore; i < s_draws[1].callsBefore; ++i)
        EXPECT_TRUE(calls[i].kind == vhtest::D3DWRAP_SET_STREAM_SOURCE ||
                    calls[i].kind == vhtest::D3DWRAP_SET_INDICES)
            << "call kind " << calls[i].kind;
}

TEST_F(DxBatchTest, FiveVertexFormatsInAGroupDrawAsThreeChainsAndTheRestInRecordOrder) {
    queries().materials[25].passes = {FlatPass()};
    const uint32_t formats[5] = {0x109, 0x10D, 0x9, 0x309, 0xD};
    for (uint32_t f = 0; f < 5; ++f)
        AddQuad(60 + f, 0xFF000000, 0.5f, formats[f]);
    // Records: format index and item number.
    const uint32_t records[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5},
                                   {0, 6}, {3, 7}, {4, 8}, {2, 9}};
    std::vector<BatchItem> items;
    for (const auto& r : records)
        items.push_back({25, 0, 60 + r[0], 0, 0xFF000000u | r[1]});
    // A second group keeps its place after the first.
    items.push_back({25, 0, 60, 0, 0xFF00000Au, 1});
    Recording();
    BeginFrame(0);
    ASSERT_EQ(Run(Batch(items)), DX_OK);
    const uint32_t want[] = {1, 6, 2, 3, 9, 4, 5, 7, 8, 10};
    ASSERT_EQ(s_draws.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(s_draws[i].color & 0xFF, want[i]) << i;
}

TEST_F(DxBatchTest, AFailingDrawStopsTheBatchWithItsAnswer) {
    queries().materials[26].passes = {FlatPass()};
    AddQuad(58, 0xFF102030, 0.5f);
    struct Case {
        HRESULT result;
        uint32_t answer;
    };
    const Case cases[] = {{D3DERR_DRIVERINTERNALERROR, DX_DRIVER_ERROR},
                          {D3DERR_DEVICELOST, DX_LOST}};
    for (const Case& c : cases) {
        Recording();
        s_failAt = 0;
        s_drawResult = c.result;
        BeginFrame(0);
        // The entry folds these answers into 0; the dispatch shows them.
        const std::vector<uint8_t> batch = Batch({{26, 0, 58}, {26, 0, 58}, {26, 0, 58}});
        uint32_t step = 0;
        EXPECT_EQ(IDxDdiDispatch(DEVICE, context(), batch.data(), &step), c.answer);
        EXPECT_EQ(step, batch.size());
        EXPECT_EQ(s_draws.size(), 1u) << "the walk stops at the next item";
        EXPECT_EQ(context()->drawInBatch, 0u);
        EXPECT_EQ(context()->selected.vertexBuffer, nullptr);
        // Once the device is back, the next batch draws whole.
        context()->driverError = 0;
        context()->devLost = 0;
        Recording();
        EXPECT_EQ(Run(Batch({{26, 0, 58}, {26, 0, 58}})), DX_OK);
        EXPECT_EQ(s_draws.size(), 2u);
    }
}

TEST_F(DxBatchTest, LightListsKeepTheSevenHighestAndEveryLightAddsAmbient) {
    queries().materials[27].passes = {FlatPass()};
    AddQuad(59, 0xFF102030, 0.5f, 0x105);  // with normals, without colours
    for (uint32_t i = 0; i < 32; ++i) {
        context()->lights[i] = DxLight{};
        context()->lights[i].type = i < 10 ? 0 : 1;
        context()->lights[i].ambient[0] = 0.01f;
    }
    struct Case {
        uint32_t mask, itemFlags;
        uint32_t dirCount, pointCount;
        int32_t firstDir;
        float ambient;
    };
    const Case cases[] = {
        {0x3FF, 0, 7, 0, 9, 0.10f},          // ten directional: the seven highest
        {0xFFC00, 0, 0, 7, -1, 0.10f},       // ten omni
        {0x3FF, 0x1000, 0, 0, -1, 0.10f},    // no directional lights: ambient stays
        {0x00C03, 0, 2, 2, 1, 0.04f},
    };
    for (const Case& c : cases) {
        Recording();
        BeginFrame(0);
        ASSERT_EQ(Run(Batch({{27, 0x80000, 59, c.itemFlags, 0xFFFFFFFF, 0, c.mask}})), DX_OK);
        const DxSelected& sel = context()->selected;
        EXPECT_EQ(sel.dirLightCount, c.dirCount) << std::hex << c.mask;
        EXPECT_EQ(sel.pointLightCount, c.pointCount) << std::hex << c.mask;
        EXPECT_EQ(sel.dirLights[0], c.firstDir) << std::hex << c.mask;
        EXPECT_NEAR(sel.ambient[0], c.ambient, 1e-5f) << std::hex << c.mask;
    }
}

TEST_F(DxBatchTest, ARedLightLightsRed) {
    // A lit quad facing the viewer (normal 0, 0, -1), without vertex colours,
    // under one directional light whose colours come in the layer's r, g, b
    // order; the light shines along its direction.
    queries().materials[28].passes = {FlatPass()};
    AddQuad(59, 0xFF000000, 0.5f, 0x105);
    struct Light {
        DdiCmd hdr;
        uint32_t slot, type;
        float diffuse[3], ambient[3], vector[3], nearDistance, farDistance;
    };
    static_assert(sizeof(Light) == 60, "light records are 60 bytes");
    struct Case {
        float diffuse[3], ambient[3], z;
        uint32_t want;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 0}, 1, 0xFFFF0000},     // lit by a red light
        {{1, 0, 0}, {0, 0.5f, 0}, -1, 0xFF008000},  // turned away: its green ambient only
        {{0, 0, 1}, {0, 0, 0}, 1, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        const Light light{{60, DDI_CMD_LIGHTS},
                          2,
                          0,
                          {c.diffuse[0], c.diffuse[1], c.diffuse[2]},
                          {c.ambient[0], c.ambient[1], c.ambient[2]},
                          {0, 0, c.z},
                          1e30f,
                          1e30f};
        ASSERT_EQ(DxDdiExecute(DEVICE, sizeof(light), &light), DX_OK);
        BeginFrame(0xFF000000);
        ASSERT_EQ(Run(Batch({{28, 0x80000, 59, 0, 0xFFFFFFFF, 0, 1u << 2}})), DX_OK);
        EXPECT_EQ(context()->selected.dirLightCount, 1u);
        EXPECT_EQ(Pixel(128, 64), c.want) << std::hex << c.want;
    }
}

TEST_F(DxBatchTest, EmulatedAndHardwareClipPlanesCutAlike) {
    // A white quad over the whole target under the plane x >= 0.5 (clip
    // space, as the view and projection are identities): the kept part
    // starts at column 192 whether the device clips or the projection does.
    queries().materials[29].passes = {FlatPass()};
    AddQuad(61, 0xFFFFFFFF, 0.5f);
    const uint32_t compat = context()->info.compatFlags;
    for (const bool emulated : {false, true}) {
        SCOPED_TRACE(emulated ? "emulated" : "hardware");
        if (emulated)
            context()->info.compatFlags |= DX_COMPAT_NO_CLIP_PLANES;
        else
            context()->info.compatFlags &= ~DX_COMPAT_NO_CLIP_PLANES;
        struct {
            DdiCmdClipPlanes cmd;
            float planes[1][4];
        } record{{{sizeof(record), DDI_CMD_CLIP_PLANES}, 1, 1}, {{1, 0, 0, -0.5f}}};
        BeginFrame(0xFF000000);
        DxBatchResetSelected(context());
        ASSERT_EQ(DxDdiExecute(DEVICE, sizeof(record), &record), DX_OK);
        ASSERT_EQ(Run(Batch({{29, 0, 61}})), DX_OK);
        const std::vector<uint32_t> pixels = BackBuffer();
        ASSERT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
        for (uint32_t y = 8; y < HEIGHT; y += 24)
            for (uint32_t x = 0; x < WIDTH; ++x) {
                if (x + 2 >= 192 && x <= 193)
                    continue;  // the edge pixels themselves
                ASSERT_EQ(pixels[size_t(y) * WIDTH + x] & 0xFFFFFF, x >= 192 ? 0xFFFFFFu : 0u)
                    << x << ", " << y;
            }
        const DdiCmdClipPlanes none{{sizeof(DdiCmdClipPlanes), DDI_CMD_CLIP_PLANES}, 1, 0};
        ASSERT_EQ(DxDdiExecute(DEVICE, sizeof(none), &none), DX_OK);
    }
    context()->info.compatFlags = compat;
}

}  // namespace
