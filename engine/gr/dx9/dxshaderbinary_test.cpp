// Compiled-shader materials from the chunk that tools/refs/gen_dx9s_fixtures.py
// lays out: the check refuses each corruption of its table, the technique
// follows the quality setting, the sampler blocks gain anisotropic
// filtering, and the material draws the colour its pixel shader computes.
#include <cstring>

#include "engine/gr/dx9/dx9_draw_test.h"
#include "testsupport/logcapture.h"

namespace {

#include "engine/gr/dx9/dxshaderbinary_fixture.inc"

TEST(DxShaderBinaryCheck, TheFixtureIsWholeAndEachCorruptionIsRefused) {
    EXPECT_TRUE(DxShaderBinaryCheck(DX9S_FIXTURE, sizeof(DX9S_FIXTURE)));
    EXPECT_FALSE(DxShaderBinaryCheck(DX9S_FIXTURE, sizeof(DX9S_FIXTURE) - 1));
    EXPECT_FALSE(DxShaderBinaryCheck(nullptr, 0));
    for (const Dx9sCorruption& c : DX9S_CORRUPTIONS) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(DX9S_FIXTURE, DX9S_FIXTURE + sizeof(DX9S_FIXTURE));
        ASSERT_LE(c.offset + 4, bytes.size());
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        EXPECT_FALSE(DxShaderBinaryCheck(bytes.data(), bytes.size()));
    }
}

// The material's chunk as the graphics layer hands it out.
std::vector<uint8_t> s_chunk;
uint32_t s_transforms[2] = {5, 6};

int IsBinary(uint32_t) {
    return 1;
}

const void* ShaderBinary(uint32_t, uint32_t chunkId, uint32_t* flags, uint32_t* count,
                         const uint32_t** transforms) {
    *flags = 0;
    *count = 2;
    *transforms = s_transforms;
    return chunkId == 0x53395844u && !s_chunk.empty() ? s_chunk.data() : nullptr;
}

class BinaryTest : public DxDrawTest {
protected:
    void SetUp() override {
        DxDrawTest::SetUp();
        m_saved = *queries().Table();
        queries().SetSlot(DDI_QUERY_MATERIAL_IS_BINARY, reinterpret_cast<DdiQueryProc>(IsBinary));
        queries().SetSlot(DDI_QUERY_MATERIAL_GET_SHADER_BINARY,
                          reinterpret_cast<DdiQueryProc>(ShaderBinary));
        DxQueriesSet(queries().Table());
        s_chunk.assign(DX9S_FIXTURE, DX9S_FIXTURE + sizeof(DX9S_FIXTURE));
        m_quality = context()->shaderQuality;
    }
    void TearDown() override {
        IDxShaderDestroyAll(context());
        IDxShaderResetStates(context());
        context()->shaderQuality = m_quality;
        queries().SetSlot(DDI_QUERY_MATERIAL_IS_BINARY,
                          m_saved.slot[DDI_QUERY_MATERIAL_IS_BINARY]);
        queries().SetSlot(DDI_QUERY_MATERIAL_GET_SHADER_BINARY,
                          m_saved.slot[DDI_QUERY_MATERIAL_GET_SHADER_BINARY]);
        queries().Set(DEVICE, GR_MODE_WINDOWED, 12, 0);
        DxQueriesSet(queries().Table());
    }

    DdiQueryTable m_saved{};
    uint32_t m_quality = 0;
};

TEST_F(BinaryTest, QualityPicksTheTechnique) {
    // {quality, whether "low" needs a pixel-shader version no device has,
    // the technique chosen}: without a runnable "low", quality 1 takes the
    // last runnable one.
    const uint32_t CASES[][3] = {{3, 0, 0}, {2, 0, 1}, {1, 0, 2}, {9, 0, 0}, {1, 1, 1}};
    uint32_t id = 10;
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::Message() << "quality " << c[0] << ", low runnable " << !c[1]);
        context()->shaderQuality = c[0];
        s_chunk.assign(DX9S_FIXTURE, DX9S_FIXTURE + sizeof(DX9S_FIXTURE));
        if (c[1]) {
            const uint16_t unreachable = 0x7F00;
            std::memcpy(s_chunk.data() + DX9S_TECHNIQUES[2] + 24, &unreachable, 2);
        }
        CDxShader* shader = IDxShaderGet(context(), ++id);
        ASSERT_TRUE(shader->IsValid());
        ASSERT_EQ(shader->GetPassCount(), 1u);
        EXPECT_EQ(DxShaderBinaryTechnique(shader), c[2]);
        uint32_t dataId = 0, lighting = 1, coordCount = 0;
        const uint32_t* coords = nullptr;
        shader->GetVertexShaderInfo(0, &dataId, &lighting, &coordCount, &coords);
        // Medium's vertex shader is generated.
        EXPECT_EQ(dataId == 0xFFFFFFFFu, c[2] == 1);
        EXPECT_EQ(lighting, 0u);
        ASSERT_EQ(coordCount, 1u);
        EXPECT_EQ(coords[0], 0u);
    }
}

TEST_F(BinaryTest, AnisotropyUpgradesTheSamplerBlock) {
    context()->shaderQuality = 3;
    queries().Set(DEVICE, GR_MODE_WINDOWED, 12, 1);
    queries().Set(DEVICE, GR_MODE_WINDOWED, 19, 0x8 | 0x4 | 0x2);
    CDxShader* shader = IDxShaderGet(context(), 40);
    ASSERT_TRUE(shader->IsValid());
    // {one stage at word 2: mask of MAG, MIN, MIP, MAXANISOTROPY; linear,
    // anisotropic, linear, 16}.
    EXPECT_EQ(DxShaderBinarySamplerBlocks(shader, 0),
              (std::vector<uint32_t>{1, 2, 1u << 5 | 1u << 6 | 1u << 7 | 1u << 10, 2, 3, 2, 16}));
    IDxShaderDestroy(context(), 40);

    queries().Set(DEVICE, GR_MODE_WINDOWED, 12, 0);
    shader = IDxShaderGet(context(), 41);
    EXPECT_EQ(DxShaderBinarySamplerBlocks(shader, 0),
              (std::vector<uint32_t>{1, 2, 1u << 5 | 1u << 6, 2, 2}));
}

TEST_F(BinaryTest, ACorruptChunkFallsBackToTheStages) {
    context()->shaderQuality = 3;
    uint32_t id = 50;
    for (const Dx9sCorruption& c : DX9S_CORRUPTIONS) {
        // The chunk's extent is the material file's to check.
        if (c.offset == 4)
            continue;
        SCOPED_TRACE(c.what);
        s_chunk.assign(DX9S_FIXTURE, DX9S_FIXTURE + sizeof(DX9S_FIXTURE));
        std::memcpy(s_chunk.data() + c.offset, &c.value, 4);
        vhtest::LogCapture log;
        ++id;
        queries().materials[id];  // no fixed-function passes
        CDxShader* shader = IDxShaderGet(context(), id);
        ASSERT_TRUE(shader);
        const std::wstring line = L"Invalid shader data for " + std::to_wstring(id) + L".";
        EXPECT_EQ(log.Count(2, line), 1u);
    }
}

HRESULT RefuseVertexShader(IDirect3DDevice9*, const uint32_t*, IDirect3DVertexShader9**) {
    return E_FAIL;
}
HRESULT RefusePixelShader(IDirect3DDevice9*, const uint32_t*, IDirect3DPixelShader9**) {
    return E_FAIL;
}

TEST_F(BinaryTest, AShaderTheDeviceRefusesLeavesTheMaterialToTheStages) {
    // High and low carry a vertex shader of their own, medium generates it:
    // a refused vertex shader costs high and low their compiled passes, a
    // refused pixel shader costs every technique. The fallback material has
    // no fixed-function pass here, so zero passes tell it from the compiled
    // technique's one.
    struct Case {
        const char* what;
        uint32_t quality;
        bool refuseVertex, refusePixel;
        uint32_t passes;
        const wchar_t* line;
    };
    const Case CASES[] = {
        {"nothing refused", 3, false, false, 1, nullptr},
        {"high, vertex shader refused", 3, true, false, 0,
         L"Failed to create vertex shader, result = 0x80004005."},
        {"low, vertex shader refused", 1, true, false, 0,
         L"Failed to create vertex shader, result = 0x80004005."},
        {"medium generates its vertex shader", 2, true, false, 1, nullptr},
        {"high, pixel shader refused", 3, false, true, 0,
         L"Failed to create pixel shader, result = 0x80004005."},
    };
    uint32_t id = 90;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        // A fresh cache each time: a refused shader is remembered as refused.
        IDxShaderDestroyAll(context());
        IDxShaderResetStates(context());
        context()->shaderQuality = c.quality;
        const DxShaderCacheTestHooks hooks = {c.refuseVertex ? RefuseVertexShader : nullptr,
                                              c.refusePixel ? RefusePixelShader : nullptr};
        DxShaderCacheSetTestHooks(&hooks);
        vhtest::LogCapture log;
        queries().materials[++id];
        CDxShader* shader = IDxShaderGet(context(), id);
        DxShaderCacheSetTestHooks(nullptr);
        ASSERT_TRUE(shader);
        EXPECT_EQ(shader->GetPassCount(), c.passes);
        if (c.line) {
            EXPECT_EQ(log.Count(2, c.line), 1u);
        }
    }
}

TEST_F(BinaryTest, TheMaterialDrawsItsPixelShadersColour) {
    context()->shaderQuality = 3;
    const uint32_t id = 70;
    DxPassInfo info{};
    uint32_t last = 0;
    BeginFrame(0xFF000000);
    ASSERT_EQ(IDxShaderBeginPass(context(), id, 0, &info, &last), 1u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(info.samplerCount, 1u);
    ASSERT_TRUE(info.texTransforms);
    EXPECT_EQ(info.texTransforms[0], -1);
    uint32_t registers[SHADER_BUILTIN_CONSTS];
    IDxShaderSetVertexShader(context(), id, 0, 0, 0x2, 0, 0, 0, nullptr, registers);
    const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    ExpectCentreColour(quad, sizeof(quad[0]), 0.25, 0.5, 0.75);
}

}  // namespace
