// Program materials: a pass that names a pixel program runs it (tokens
// written by hand here, ps_1_1 "mov r0, c0"), with constant name i at
// register i; programs the device cannot run leave the material invalid.
#include "engine/gr/dx9/dx9_draw_test.h"
#include "testsupport/logcapture.h"

namespace {

constexpr int32_t DXPROGRAM_END = 0x7FFFFFFF;  // what the layer writes in closing records
constexpr uint32_t DXPROGRAM_ID = 7;

// ps_1_1; mov r0, c0; end.
const uint32_t DXPROGRAM_MOV_C0[] = {0xFFFF0101u, 0x00000001u, 0x800F0000u, 0xA0E40000u, 0x0000FFFFu};
// The index of a name is its register, so the program gets two constants, registers 0 and 1,
// although its one instruction reads only c0. The drawing test counts both.
const char* const DXPROGRAM_NAMES[] = {"progColour", "progUnused"};

// DxprogramGet hands out a pointer into this vector, so it must not change while a material is
// being built. AddProgram copies the tokens before it uses them.
std::vector<uint32_t> s_dxprogramTokens;
// A cut of 2 turns the 20 bytes of the program into 18, which DxProgramTokens rejects as no
// multiple of four.
uint32_t s_dxprogramByteCut = 0;  // bytes left off the end

// Installed in the query table through a cast, so nothing checks that this signature agrees with
// the caller's; change both together.
void DxprogramGet(uint32_t programId, uint32_t* byteCount, const void** bytes, uint32_t* constantCount,
                  const char* const** constantNames) {
    // An unknown id and an empty vector get the same answer, zero counts and null pointers. Two
    // cases below rest on that: program 99 and "no bytes".
    const bool known = programId == DXPROGRAM_ID && !s_dxprogramTokens.empty();
    *byteCount = known ? uint32_t(s_dxprogramTokens.size() * 4) - s_dxprogramByteCut : 0;
    *bytes = known ? s_dxprogramTokens.data() : nullptr;
    *constantCount = known ? 2 : 0;
    *constantNames = known ? DXPROGRAM_NAMES : nullptr;
}

// BuildPass asks for the pixel shader while the material is built, so a failure here empties the
// pass list at once instead of showing up at the first draw.
HRESULT DxprogramRefusePixelShader(IDirect3DDevice9*, const uint32_t*, IDirect3DPixelShader9**) {
    return E_FAIL;
}

DxStageDef DxprogramStage(int32_t slot) {
    return DxStageDef{3, 0, 16, 0, slot, 0, -1, -1, -1};
}

// BuildPass takes the operation and both program ids from this last record of a pass. The final -1
// names no vertex program, which leads to a generated vertex shader.
DxStageDef DxprogramClosing(uint32_t blend, int32_t program) {
    return DxStageDef{uint32_t(DXPROGRAM_END), blend, 24, 0, -1, DXPROGRAM_END, DXPROGRAM_END, program, -1};
}

class ProgramTest : public DxDrawTest {
protected:
    void SetUp() override {
        DxDrawTest::SetUp();
        // Kept so that TearDown can put the table back for tests outside this fixture.
        m_saved = queries().Table()->slot[DDI_QUERY_MATERIAL_PROGRAM_GET];
        queries().SetSlot(DDI_QUERY_MATERIAL_PROGRAM_GET, reinterpret_cast<DdiQueryProc>(DxprogramGet));
        DxQueriesSet(queries().Table());
        s_dxprogramTokens.assign(std::begin(DXPROGRAM_MOV_C0), std::end(DXPROGRAM_MOV_C0));
        s_dxprogramByteCut = 0;
        m_psVersion = context()->info.pixelShaderVersion;
    }
    // The device version and the hooks go back first, then the objects are destroyed. Destroying
    // them also drops the shader cache, and the reset after it makes a new one; in the other order
    // the context would be left without a cache.
    void TearDown() override {
        context()->info.pixelShaderVersion = m_psVersion;
        DxShaderCacheSetTestHooks(nullptr);
        IDxShaderDestroyAll(context());
        IDxShaderResetStates(context());
        queries().SetSlot(DDI_QUERY_MATERIAL_PROGRAM_GET, m_saved);
        DxQueriesSet(queries().Table());
    }
    // A one-pass program material of two textures.
    void Material(uint32_t id, uint32_t flags, int32_t program = int32_t(DXPROGRAM_ID)) {
        // Three records make n = 3 in BuildPass: the two before the closing one become samplers 0
        // and 1, hence the sampler and coordinate counts of 2 expected below.
        queries().materials[id].flags = flags;
        queries().materials[id].passes = {{DxprogramStage(0), DxprogramStage(1), DxprogramClosing(0, program)}};
    }

    DdiQueryProc m_saved = nullptr;
    uint32_t m_psVersion = 0;
};

TEST_F(ProgramTest, TheProgramPassDrawsTheColourOfItsConstant) {
    Material(60, DX_SHADER_FLAG_PROGRAM);
    CDxShader* shader = IDxShaderGet(context(), 60);
    ASSERT_TRUE(shader->IsValid());
    ASSERT_EQ(shader->GetPassCount(), 1u);
    uint32_t dataId = 0, lighting = 0, coordCount = 0;
    const uint32_t* coords = nullptr;
    shader->GetVertexShaderInfo(0, &dataId, &lighting, &coordCount, &coords);
    EXPECT_EQ(dataId, 0xFFFFFFFFu) << "a generated vertex shader";
    ASSERT_EQ(coordCount, 2u);
    EXPECT_EQ(coords[0], 0u);
    EXPECT_EQ(coords[1], 0u);

    DxPassInfo info{};
    uint32_t last = 0;
    BeginFrame(0xFF000000);
    ASSERT_EQ(IDxShaderBeginPass(context(), 60, 0, &info, &last), 1u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(info.samplerCount, 2u);
    EXPECT_EQ(info.textureSlots[0], 0);
    EXPECT_EQ(info.textureSlots[1], 1);
    // Name i at register i: "progColour" is register 0.
    ASSERT_EQ(info.psConstCount, 2u);
    // The name lacks the "gr" prefix, so its number lies past the built-in ones. The map is flat
    // pairs of number and register word; AddProgram packs register 0 as 0x10000, so only the low
    // half is compared.
    const uint32_t colour = IDxShaderConstNumber("progColour", 1);
    bool mapped = false;
    for (uint32_t i = 0; i < info.psConstCount; ++i)
        if (info.psConstMap[2 * i] == colour)
            mapped = (info.psConstMap[2 * i + 1] & 0xFFFF) == 0;
    EXPECT_TRUE(mapped);
    ASSERT_TRUE(context()->currentPixelShader);

    const float value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Sent straight to the device, past the context's copy of the registers, which is why the test
    // ends with a reset.
    device()->SetPixelShaderConstantF(0, value, 1);
    uint32_t registers[SHADER_BUILTIN_CONSTS];
    // Positions and the one set of texture coordinates the passes read.
    IDxShaderSetVertexShader(context(), 60, 0, 0, D3DFVF_XYZ | D3DFVF_TEX1, 0, 0, 0, nullptr, registers);
    // The generated vertex shader places the quad by grWorldViewProj (5):
    // the identity, so that the quad is given in clip space.
    ASSERT_NE(registers[5], 0xFFFFFFFFu);
    // The low half of the word is the first register; the matrix fills four from there on.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device()->SetVertexShaderConstantF(registers[5] & 0xFFFF, identity, 4);
    const float quad[4][5] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    ExpectCentreColour(quad, sizeof(quad[0]), 0.25, 0.5, 0.75);
    const float zero[4] = {};
    device()->SetPixelShaderConstantF(0, zero, 1);
    // The caches hold the registers as last sent: send them again.
    IDxShaderResetStates(context());
}

// Every way a program can be beyond the device or broken leaves the
// material without passes (the validation command answers 7), and the
// stages never take a program pass.
TEST_F(ProgramTest, AProgramTheDeviceCannotRunLeavesTheMaterialInvalid) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<uint32_t> tokens;
        uint32_t cut;
        uint32_t deviceVersion;
        bool refuse;
        int32_t program;
        bool valid;
    };
    const std::vector<uint32_t> mov(std::begin(DXPROGRAM_MOV_C0), std::end(DXPROGRAM_MOV_C0));
    // Each copy differs from the working program in a single token, so a rejection can come only
    // from the check that the case names.
    std::vector<uint32_t> ps20 = mov, vs = mov, noEnd = mov;
    ps20[0] = 0xFFFF0200u;
    vs[0] = 0xFFFE0101u;
    noEnd.back() = 0;
    const Case cases[] = {
        {"a program the device runs", DX_SHADER_FLAG_PROGRAM, mov, 0, 0xFFFF0300u, false, int32_t(DXPROGRAM_ID), true},
        {"found by its closing record alone", 0, mov, 0, 0xFFFF0300u, false, int32_t(DXPROGRAM_ID), true},
        {"a version above the device's", DX_SHADER_FLAG_PROGRAM, ps20, 0, 0xFFFF0104u, false, int32_t(DXPROGRAM_ID),
         false},
        {"a vertex program in the pixel slot", DX_SHADER_FLAG_PROGRAM, vs, 0, 0xFFFF0300u, false,
         int32_t(DXPROGRAM_ID), false},
        {"no end token", DX_SHADER_FLAG_PROGRAM, noEnd, 0, 0xFFFF0300u, false, int32_t(DXPROGRAM_ID), false},
        {"a byte count that is no whole token", DX_SHADER_FLAG_PROGRAM, mov, 2, 0xFFFF0300u, false,
         int32_t(DXPROGRAM_ID), false},
        {"no bytes", DX_SHADER_FLAG_PROGRAM, {}, 0, 0xFFFF0300u, false, int32_t(DXPROGRAM_ID), false},
        {"an unknown program", DX_SHADER_FLAG_PROGRAM, mov, 0, 0xFFFF0300u, false, 99, false},
        {"refused by the device", DX_SHADER_FLAG_PROGRAM, mov, 0, 0xFFFF0300u, true, int32_t(DXPROGRAM_ID), false},
    };
    // Raised before use, so the nine cases take materials 71 to 79 and none finds an object left
    // by another.
    uint32_t id = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This empties the shader cache as well. The refused case uses the same tokens as the
        // first, and a shader kept from there could be returned without asking the device.
        IDxShaderDestroyAll(context());
        IDxShaderResetStates(context());
        s_dxprogramTokens = c.tokens;
        s_dxprogramByteCut = c.cut;
        context()->info.pixelShaderVersion = c.deviceVersion;
        // The version check compares low halves: 0x0200 is above 0x0104 and fails, while 0x0101 is
        // within 0x0300 and passes.
        const DxShaderCacheTestHooks hooks = {nullptr, c.refuse ? DxprogramRefusePixelShader : nullptr};
        DxShaderCacheSetTestHooks(&hooks);
        vhtest::LogCapture log;
        Material(++id, c.flags, c.program);
        const DdiCmdValidateMaterial cmd = {{sizeof(DdiCmdValidateMaterial), DDI_CMD_VALIDATE_MATERIAL}, id};
        EXPECT_EQ(DxCmdValidateMaterial(context(), reinterpret_cast<const uint8_t*>(&cmd)),
                  c.valid ? uint32_t(DX_OK) : uint32_t(DX_UNSUPPORTED));
        // The command above has already built the object, so this returns that same one, also when
        // it has no passes.
        CDxShader* shader = IDxShaderGet(context(), id);
        EXPECT_EQ(shader->GetPassCount(), c.valid ? 1u : 0u);
        uint32_t words = 0, stages = 0;
        EXPECT_EQ(DxShaderStageWords(shader, 0, &words, &stages), nullptr) << "never the stages";
        DxShaderCacheSetTestHooks(nullptr);
    }
}

}  // namespace
