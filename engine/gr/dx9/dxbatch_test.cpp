// Draw batches through the executor on the shared device: the reference
// scenes drawn as geoset items (flat and textured), the order of passes over
// a material's items, the depth, haze and constant rules, the state caches
// between items, the regrouping by vertex format, the answers of a failing
// draw, directional and omni lights, distance haze, the item colour as
// texture factor, texture transforms and bump matrices, and compiled-shader
// materials with their pixel constants and the time constant.
#include "engine/gr/dx9/dx9_draw_test.h"
#include "testsupport/logcapture.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"

namespace {

#include "engine/gr/dx9/dxshaderbinary_fixture.inc"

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
    uint32_t material;  // compiled-shader materials from 1000 on
    uint32_t materialFlags;
    uint32_t geoset;
    uint32_t itemFlags = 0;
    uint32_t color = 0xFFFFFFFF;
    uint32_t group = 0;
    uint32_t lightMask = 0;
    const void* constants = nullptr;
    uint32_t constantCount = 0;
    uint32_t textures = TEXTURES;  // id-list id of the item's textures record
    uint32_t type = DDI_CMD_DRAW_GEOSET;  // or DDI_CMD_DRAW_DYNASET
};

// Command 21 with a textures record before each item whose id list differs
// from the last one, and a material record before each item whose material
// differs.
std::vector<uint8_t> Batch(const std::vector<BatchItem>& items, uint32_t ambient = 0) {
    std::vector<uint8_t> out;
    Append(out, DdiCmdDrawBatch{{sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH}, ambient, 0});
    uint32_t last = 0xFFFFFFFF;
    uint32_t lastTextures = 0xFFFFFFFF;
    for (const BatchItem& item : items) {
        if (item.textures != lastTextures) {
            Append(out, DdiCmdDrawTextures{{sizeof(DdiCmdDrawTextures), DDI_CMD_DRAW_TEXTURES},
                                           item.textures, 1.0f});
            lastTextures = item.textures;
        }
        if (item.material != last) {
            Append(out, DdiCmdDrawShader{{sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER},
                                         item.material, item.materialFlags});
            last = item.material;
        }
        DdiCmdDrawGeometry draw{};
        draw.hdr = {sizeof(DdiCmdDrawGeometry), item.type};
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

// Command 29: one light of the 32 (type 0 directional, 1 omni).
struct LightRecord {
    DdiCmd hdr;
    uint32_t slot, type;
    float diffuse[3], ambient[3], vector[3], nearDistance, farDistance;
};
static_assert(sizeof(LightRecord) == 60, "light records are 60 bytes");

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
        // The reset template takes fog as off: a test that drew with haze
        // leaves it on.
        device()->SetRenderState(D3DRS_FOGENABLE, FALSE);
        IDxShaderSetRenderState(context(), D3DRS_CULLMODE, D3DCULL_NONE);
    }

    void TearDown() override {
        DxBatchSetTestHooks(nullptr);
        context()->driverError = 0;
        context()->devLost = 0;
        IDxTextureReleaseAll(context(), true);
        queries().textures.clear();
        queries().texTransforms.clear();
        queries().extraMatrices.clear();
    }

    // A one-level 32-bit texture of the layer with the given texels, and an
    // id list holding it alone.
    static void AddTexture(uint32_t id, uint32_t list, const uint32_t* texels, uint32_t width,
                           uint32_t height) {
        vhtest::FakeTexture t;
        t.type = DDI_TEXTURE_2D;
        t.width = width;
        t.height = height;
        t.formats = {GR_FORMAT_ARGB_8888};
        const auto* p = reinterpret_cast<const uint8_t*>(texels);
        t.bits.emplace_back(p, p + size_t(width) * height * 4);
        queries().textures[id] = t;
        queries().idLists[list] = {id};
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
        AddColumns(id, 0, WIDTH, color, z, grfvf);
    }

    // A quad over columns x0 to x1 of the target, full height, its texture
    // coordinates running 0 to 1 across it.
    static void AddColumns(uint32_t id, float x0, float x1, uint32_t color, float z = 0.5f,
                           uint32_t grfvf = 0x109) {
        const DxRasterVertex v[6] = {{x0, 0, color, 0, 0},      {x1, 0, color, 1, 0},
                                     {x0, HEIGHT, color, 0, 1}, {x1, 0, color, 1, 0},
                                     {x1, HEIGHT, color, 1, 1}, {x0, HEIGHT, color, 0, 1}};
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
        // The frame ends (a driver error is reported there and cleared) and
        // the next scene brings a lost device back: the next batch draws
        // whole.
        ASSERT_EQ(Exec(DdiCmdEndFrame{{sizeof(DdiCmdEndFrame), DDI_CMD_END_FRAME}, 0}), DX_OK);
        EXPECT_EQ(context()->driverError, 0u);
        Recording();
        EXPECT_EQ(Run(Batch({{26, 0, 58}, {26, 0, 58}})), DX_OK);
        EXPECT_EQ(context()->devLost, 0u);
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
        const LightRecord light{{60, DDI_CMD_LIGHTS},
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

TEST_F(DxBatchTest, OmniLightsLightWithinTheirRangeOnTheSideTheyFace) {
    // A lit quad at depth 0.5 facing the viewer (normal 0, 0, -1), without
    // vertex colours, under one omni light of eight times full colour: in
    // range and in front it saturates its channels, behind the quad or out
    // of range it adds nothing.
    queries().materials[75].passes = {FlatPass()};
    AddQuad(97, 0xFF000000, 0.5f, 0x105);
    struct Case {
        const char* name;
        float diffuse[3], z, range;
        uint32_t want;
    };
    const Case cases[] = {
        {"red in front", {8, 0, 0}, -0.5f, 32, 0xFFFF0000},
        {"green in front", {0, 8, 0}, -0.5f, 32, 0xFF00FF00},
        {"behind", {8, 8, 8}, 1.5f, 32, 0xFF000000},
        {"out of range", {8, 8, 8}, -0.5f, 0.5f, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LightRecord light{{60, DDI_CMD_LIGHTS},
                          12,
                          1,
                          {c.diffuse[0], c.diffuse[1], c.diffuse[2]},
                          {0, 0, 0},
                          {0, 0, c.z},
                          c.range,
                          c.range};
        ASSERT_EQ(DxDdiExecute(DEVICE, sizeof(light), &light), DX_OK);
        BeginFrame(0xFF808080);
        ASSERT_EQ(Run(Batch({{75, 0x80000, 97, 0, 0xFFFFFFFF, 0, 1u << 12}})), DX_OK);
        EXPECT_EQ(context()->selected.pointLightCount, 1u);
        EXPECT_EQ(Pixel(128, 64), c.want);
        EXPECT_EQ(Pixel(5, 120), c.want);
    }
}

TEST_F(DxBatchTest, DistanceHazeBlendsTheItemIntoTheHazeColour) {
    // A quad of 0xFF204060 at view depth 0.5 under haze of 0xFFC08040: the
    // haze factor (end - 0.5) / (end - start) is clamped to 0..1.
    queries().materials[76].passes = {FlatPass()};
    AddQuad(98, 0xFF204060, 0.5f);
    struct Case {
        const char* name;
        float start, end;
        uint32_t itemFlags;
        uint32_t want;
    };
    const Case cases[] = {
        {"before the start", 1.0f, 10.0f, 0, 0xFF204060},
        {"beyond the end", 0.1f, 0.2f, 0, 0xFFC08040},
        {"beyond the end, item without haze", 0.1f, 0.2f, 0x100, 0xFF204060},
        {"half way", 0.0f, 1.0f, 0, 0xFF706050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Exec(DdiCmdFog{{sizeof(DdiCmdFog), DDI_CMD_FOG}, 0xFFC08040, c.start, c.end, 1}),
                  DX_OK);
        BeginFrame(0xFF000000);
        ASSERT_EQ(Run(Batch({{76, 0, 98, c.itemFlags}})), DX_OK);
        const uint32_t got = Pixel(128, 64);
        // Exact at the ends; the blend half way may round either way.
        const int slack = c.start == 0.0f ? 1 : 0;
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.want >> shift & 0xFF), slack)
                << std::hex << got;
    }
    context()->hazeEnabled = 0;
}

TEST_F(DxBatchTest, ADynasetInObjectSpaceMovesWithItsModel) {
    // A quad over columns 0 to 64 as a dynaset; the model moves it half the
    // clip space (64 pixels) to the right. A dynaset whose fill answers that
    // its vertices are in world space already stays where they are.
    queries().materials[78].passes = {FlatPass()};
    AddColumns(60, 0, 64, 0xFF204060);
    vhtest::FakeDynaset d;
    d.fvf = queries().geosets[60].fvf;
    d.vertexCount = queries().geosets[60].vertexCount;
    d.vertices = queries().geosets[60].vertices;
    queries().modelMatrices[MODEL] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    struct Case {
        const char* name;
        uint32_t transformed;
        uint32_t atLeft, atRight;  // pixels at columns 32 and 96
    };
    const Case cases[] = {
        {"object space: moved", 0, 0xFF000000, 0xFF204060},
        {"world space: in place", 1, 0xFF204060, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.transformed = c.transformed;
        queries().dynasets[61] = d;
        BeginFrame(0xFF000000);
        BatchItem item{78, 0, 61};
        item.type = DDI_CMD_DRAW_DYNASET;
        ASSERT_EQ(Run(Batch({item})), DX_OK);
        EXPECT_EQ(Pixel(32, 64), c.atLeft);
        EXPECT_EQ(Pixel(96, 64), c.atRight);
    }
    queries().dynasets.erase(61);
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

// A stage of a textured pass: texture layer 0 through coordinate set 0.
DxStageDef TexStage(uint32_t args, uint32_t colorOp, uint32_t alphaOp, uint32_t texFlags = 0,
                    int32_t texTransform = -1) {
    return DxStageDef{args, colorOp, alphaOp, texFlags, 0, 0, texTransform, -1, -1};
}

TEST_F(DxBatchTest, TexturedScenesBoundThroughTheBatchMatchTheReference) {
    uint32_t id = 70, geoset = 80, texture = 200, list = 300;
    for (const DxRasterScene& scene : DX_RASTER_SCENES) {
        if (scene.kind != 2)
            continue;
        SCOPED_TRACE(scene.name);
        AddTexture(texture, list, scene.texels, scene.texWidth, scene.texHeight);
        // The generated vertex shader writes the vertex colour only for a
        // pass whose stages name it as first argument (0x10); the texture
        // still takes that argument, so the stage is the scene's own.
        queries().materials[id].passes = {
            {TexStage(scene.argFlags | 0x10, scene.colorOp, scene.alphaOp, scene.texFlags),
             Closing(scene.passOp)}};
        AddGeoset(geoset, scene.vertices, scene.vertexCount, scene.fvf);
        BeginFrame(scene.background);
        DxBatchResetSelected(context());
        BatchItem item{id, 0, geoset};
        item.textures = list;
        ASSERT_EQ(Run(Batch({item})), DX_OK);
        EXPECT_EQ(CompareWithScene(scene), "");
        ++id, ++geoset, ++texture, ++list;
    }
}

TEST_F(DxBatchTest, ItemsOfOneMaterialWithOtherTexturesRecordsRebindTheirTextures) {
    // One material over three items: left and right halves with a red and a
    // green texture, then the right quarter with the red one again.
    const uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    const uint32_t green[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    AddTexture(210, 310, red, 2, 2);
    AddTexture(211, 311, green, 2, 2);
    queries().materials[71].passes = {{TexStage(0x3, 0, 0), Closing(0)}};
    AddColumns(90, 0, WIDTH / 2, 0xFFFFFFFF);
    AddColumns(91, WIDTH / 2, WIDTH, 0xFFFFFFFF);
    AddColumns(92, WIDTH * 3 / 4, WIDTH, 0xFFFFFFFF);
    BatchItem left{71, 0, 90}, right{71, 0, 91}, again{71, 0, 92};
    left.textures = again.textures = 310;
    right.textures = 311;
    BeginFrame(0xFF000000);
    ASSERT_EQ(Run(Batch({left, right, again})), DX_OK);
    EXPECT_EQ(Pixel(10, 64), 0xFFFF0000u);
    EXPECT_EQ(Pixel(100, 64), 0xFFFF0000u);
    EXPECT_EQ(Pixel(150, 64), 0xFF00FF00u);
    EXPECT_EQ(Pixel(220, 64), 0xFFFF0000u);
}

TEST_F(DxBatchTest, TheItemColourBecomesTheTextureFactorWhereTheMaterialAsks) {
    // A pass that draws the texture factor; the cases run in order on one
    // device, so a factor the cache kept wrongly shows.
    queries().materials[72].passes = {{Stage(0xC, 0, 0), Closing(0)}};
    AddQuad(93, 0xFF000000, 0.5f);
    struct Case {
        uint32_t recordFlags, color, want;
    };
    const Case cases[] = {
        {0x20000, 0xFF336699, 0xFF336699}, {0x20000, 0x80C0FFEE, 0xFFC0FFEE},
        {0x40000, 0xFF123456, 0xFF000000}, {0x60000, 0xFF123456, 0xFF000000},
        {0x20000, 0xFF0000FF, 0xFF0000FF}, {0, 0xFF00FF00, 0xFF0000FF},  // the factor stays
    };
    for (const Case& c : cases) {
        BeginFrame(0xFF808080);
        ASSERT_EQ(Run(Batch({{72, c.recordFlags, 93, 0, c.color}})), DX_OK);
        EXPECT_EQ(Pixel(128, 64), c.want) << std::hex << c.recordFlags << " " << c.color;
    }
}

TEST_F(DxBatchTest, TextureTransformsMoveTheCoordinatesAndBumpStagesGetTheirMatrices) {
    // A 4 x 1 texture red, red, green, green: the transform puts every
    // coordinate on u 0.25 (red) or 0.75 (green), between equal texels.
    const uint32_t texels[4] = {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00};
    AddTexture(212, 312, texels, 4, 1);
    auto& q = queries();
    q.texTransforms.assign(32, 0.0f);
    q.texTransforms[8] = 0.25f;  // matrix 0, row 2: (0.25, 0.5)
    q.texTransforms[9] = 0.5f;
    q.texTransforms[16 + 8] = 0.75f;  // matrix 1
    q.texTransforms[16 + 9] = 0.5f;
    q.extraMatrices = {0.5f, -0.25f, 0.125f, 1.0f, -1.0f, 0.75f, 0.0f, 0.0625f};
    AddQuad(94, 0xFFFFFFFF, 0.5f);
    struct Case {
        int32_t transform;
        uint32_t texFlags;
        uint32_t want;
    };
    const Case cases[] = {{0, 0, 0xFFFF0000},
                          {1, 0, 0xFF00FF00},
                          {1, 0x800000, 0xFF00FF00},
                          {0, 0x800000, 0xFFFF0000}};
    uint32_t id = 73;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "matrix " << c.transform << ", bump " << !!c.texFlags);
        q.materials[id].passes = {{TexStage(0x3, 0, 0, c.texFlags, c.transform), Closing(0)}};
        BeginFrame(0xFF000000);
        wrap().calls.clear();
        BatchItem item{id, 0, 94};
        item.textures = 312;
        ASSERT_EQ(Run(Batch({item})), DX_OK);
        EXPECT_EQ(Pixel(10, 10), c.want);
        EXPECT_EQ(Pixel(250, 120), c.want);
        // The bump stage gets the 2 x 2 matrix of its index, bit for bit.
        std::vector<uint32_t> bump;
        for (const auto& call : wrap().CallsOf(vhtest::D3DWRAP_SET_STAGE_STATE))
            if (call.a == 0 && call.b >= D3DTSS_BUMPENVMAT00 && call.b <= D3DTSS_BUMPENVMAT11)
                bump.push_back(call.c);
        std::vector<uint32_t> want;
        if (c.texFlags)
            for (int k = 0; k < 4; ++k) {
                uint32_t bits;
                std::memcpy(&bits, &q.extraMatrices[size_t(c.transform) * 4 + size_t(k)], 4);
                want.push_back(bits);
            }
        EXPECT_EQ(bump, want);
        ++id;
    }
}

// Compiled-shader materials: ids from 1000 on come from the chunk whose
// pixel shader draws tint + grModelColor and whose vertex shader names
// grTime; the rest stay fixed-function.
class DxBatchBinaryTest : public DxBatchTest {
protected:
    static int IsBinary(uint32_t id) { return id >= 1000; }
    static const void* ShaderBinary(uint32_t, uint32_t chunkId, uint32_t* flags, uint32_t* count,
                                    const uint32_t** transforms) {
        static const uint32_t NONE[1] = {0xFFFFFFFF};
        *flags = 0;
        *count = 0;
        *transforms = NONE;
        return chunkId == 0x53395844u ? DX9S_SUM_FIXTURE : nullptr;
    }
    inline static uint64_t s_fileTime = 0;
    static uint64_t FileTime() { return s_fileTime; }

    void SetUp() override {
        DxBatchTest::SetUp();
        m_saved = *queries().Table();
        queries().SetSlot(DDI_QUERY_MATERIAL_IS_BINARY, reinterpret_cast<DdiQueryProc>(IsBinary));
        queries().SetSlot(DDI_QUERY_MATERIAL_GET_SHADER_BINARY,
                          reinterpret_cast<DdiQueryProc>(ShaderBinary));
        DxQueriesSet(queries().Table());
        m_quality = context()->shaderQuality;
        context()->shaderQuality = 3;
        // The compiled pass samples material layer 0.
        const uint32_t white[1] = {0xFFFFFFFF};
        AddTexture(220, TEXTURES, white, 1, 1);
        AddQuad(95, 0xFFFFFFFF, 0.5f);
    }
    void TearDown() override {
        DxBatchTest::TearDown();
        IDxShaderDestroyAll(context());
        IDxShaderResetStates(context());
        context()->shaderQuality = m_quality;
        queries().SetSlot(DDI_QUERY_MATERIAL_IS_BINARY,
                          m_saved.slot[DDI_QUERY_MATERIAL_IS_BINARY]);
        queries().SetSlot(DDI_QUERY_MATERIAL_GET_SHADER_BINARY,
                          m_saved.slot[DDI_QUERY_MATERIAL_GET_SHADER_BINARY]);
        DxQueriesSet(queries().Table());
        queries().idLists[TEXTURES] = {};
    }

    DdiQueryTable m_saved{};
    uint32_t m_quality = 0;
};

struct ItemConst {
    uint32_t id;
    float value[4];
};
static_assert(sizeof(ItemConst) == 20, "item constants are 20 bytes");

TEST_F(DxBatchBinaryTest, PixelConstantsComeFromTheItemTheDeviceOrZero) {
    const uint32_t tint = IDxShaderConstNumber("tint", 1) - SHADER_BUILTIN_CONSTS;
    // The item's constants sorted by id: tint alone, or one on each side of it.
    const ItemConst own[1] = {{tint, {0.2f, 0.4f, 0.6f, 1.0f}}};
    const ItemConst others[2] = {{tint ? tint - 1 : tint + 1, {1, 1, 1, 1}},
                                 {tint + 2, {1, 1, 1, 1}}};
    struct Case {
        const char* name;
        const ItemConst* constants;
        uint32_t constantCount;
        bool global;  // the device's tint (0.4, 0.2, 0, 1)
        uint32_t color;
        uint32_t want;
    };
    // In order on one device: a value the cache kept wrongly shows.
    const Case cases[] = {
        {"model colour alone", nullptr, 0, false, 0x00336699, 0xFF336699},
        {"the item's tint before the device's", own, 1, true, 0, 0xFF336699},
        {"the device's tint", nullptr, 0, true, 0, 0xFF663300},
        {"other constants of the item", others, 2, true, 0x00000010, 0xFF663310},
        {"neither: zero", others, 2, false, 0x00102030, 0xFF102030},
        {"neither, no constants: zero", nullptr, 0, false, 0x00000000, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queries().deviceConstants.assign(size_t(tint + 1) * 4, 0.0f);
        if (c.global) {
            const float value[4] = {0.4f, 0.2f, 0.0f, 1.0f};
            std::copy(value, value + 4, queries().deviceConstants.begin() + ptrdiff_t(tint) * 4);
        } else {
            queries().deviceConstants.resize(size_t(tint) * 4);
        }
        BeginFrame(0xFF808080);
        ASSERT_EQ(Run(Batch({{1000, 0, 95, 0, c.color, 0, 0, c.constants, c.constantCount}})),
                  DX_OK);
        EXPECT_EQ(Pixel(128, 64), c.want);
    }
    // A fixed-function material after the compiled one draws without its
    // pixel shader.
    queries().materials[74].passes = {FlatPass()};
    AddQuad(96, 0xFF204060, 0.5f);
    BeginFrame(0xFF808080);
    ASSERT_EQ(Run(Batch({{1001, 0, 95, 0, 0x00102030}, {74, 0, 96}})), DX_OK);
    EXPECT_EQ(Pixel(128, 64), 0xFF204060u);
}

TEST_F(DxBatchBinaryTest, ASamplerSlotBeyondTheMaterialsTexturesDrawsWithoutTexture) {
    // The compiled pass samples slot 0; this item's texture list is empty.
    // Its colour does not depend on the texture.
    constexpr uint32_t EMPTY_LIST = 301;
    queries().idLists[EMPTY_LIST] = {};
    vhtest::LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        BeginFrame(0xFF808080);
        ASSERT_EQ(Run(Batch({{1003, 0, 95, 0, 0x00336699, 0, 0, nullptr, 0, EMPTY_LIST}})),
                  DX_OK);
        EXPECT_EQ(Pixel(128, 64), 0xFF336699u);
    }
    EXPECT_EQ(log.Count(2, L"Sampler 0 of material 1003 names texture 0 of 0; drawn without "
                           L"texture."),
              1u)
        << "logged once";
}

TEST_F(DxBatchBinaryTest, FixedFunctionHazeKeepsItsColourAfterACompiledPass) {
    // Haze wholly beyond its end: a fixed-function item shows the haze
    // colour, in the batch of a compiled-shader item and in the next batch.
    queries().materials[77].passes = {FlatPass()};
    AddColumns(97, 0, WIDTH / 2, 0xFFFFFFFF);
    AddColumns(98, WIDTH / 2, WIDTH, 0xFF204060);
    AddQuad(99, 0xFF204060, 0.5f);
    ASSERT_EQ(Exec(DdiCmdFog{{sizeof(DdiCmdFog), DDI_CMD_FOG}, 0xFFC08040, 0.1f, 0.2f, 1}), DX_OK);
    BeginFrame(0xFF000000);
    ASSERT_EQ(Run(Batch({{1005, 0, 97, 0, 0x00336699}, {77, 0, 98}})), DX_OK);
    EXPECT_EQ(Pixel(3 * WIDTH / 4, 64), 0xFFC08040u) << "in the batch of the compiled pass";
    ASSERT_EQ(Run(Batch({{77, 0, 99}})), DX_OK);
    EXPECT_EQ(Pixel(WIDTH / 4, 64), 0xFFC08040u) << "in the next batch";
    // And the other way round: a fixed-function pass before the compiled
    // one, then fixed-function again.
    BeginFrame(0xFF000000);
    ASSERT_EQ(Run(Batch({{77, 0, 98}, {1005, 0, 97, 0, 0x00336699}, {77, 0, 98}})), DX_OK);
    EXPECT_EQ(Pixel(3 * WIDTH / 4, 64), 0xFFC08040u);
    context()->hazeEnabled = 0;
}

TEST_F(DxBatchBinaryTest, TheTimeConstantWrapsEveryEightHoursOfFileTime) {
    static const DxBatchTestHooks HOOKS = {FileTime, nullptr};
    DxBatchSetTestHooks(&HOOKS);
    constexpr uint64_t CYCLE = 288000000000ull;
    struct Case {
        uint64_t fileTime;
        float seconds;
    };
    const Case cases[] = {
        {0, 0.0f},
        {15000000, 1.5f},
        {CYCLE, 0.0f},
        {3 * CYCLE + 15000000, 1.5f},
        {2 * CYCLE - 10000000, 28799.0f},
        {0xFFFFFFFFFFFFFFFFull, float(201709551615.0 / 1e7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileTime);
        s_fileTime = c.fileTime;
        BeginFrame(0);
        float before[4];
        std::memcpy(before, context()->vsConstantCache[4], 16);
        wrap().calls.clear();
        ASSERT_EQ(Run(Batch({{1002, 0, 95}})), DX_OK);
        ASSERT_EQ(context()->selected.vsRegister[49], 4u | 1u << 16) << "grTime at c4";
        const float want[4] = {c.seconds, c.seconds, c.seconds, c.seconds};
        EXPECT_EQ(std::memcmp(context()->vsConstantCache[4], want, 16), 0)
            << context()->vsConstantCache[4][0];
        bool sent = false;
        for (const auto& call : wrap().CallsOf(vhtest::D3DWRAP_SET_VS_CONSTANT))
            sent |= call.a == 4 && call.b == 1;
        EXPECT_EQ(sent, std::memcmp(before, want, 16) != 0) << "sent only when it changed";
    }
}

}  // namespace
