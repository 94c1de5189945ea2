// Program materials: each pass runs the material's pixel program (and its
// vertex program, or a generated vertex shader) over the textures of its
// stage definitions. The programs go into the context's shader cache by
// content; constant name i of a program is its register i. A program the
// device cannot run (a version above the device's, a malformed token
// stream, a shader the device refuses) leaves the material without passes:
// invalid, never drawn, so that the material's maker can choose another.
#include <cstring>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9_int.h"

namespace {

constexpr uint32_t DX_PROGRAM_END_TOKEN = 0x0000FFFFu;
constexpr uint32_t DX_PROGRAM_NONE = 0xFFFFFFFFu;

// A program's tokens as the cache takes them, checked: the version token
// of its kind (0xFFFF pixel, 0xFFFE vertex) at or below the device's
// version, the end token last.
bool DxProgramTokens(uint32_t byteCount, const void* bytes, uint32_t kind, uint32_t deviceVersion,
                     std::vector<uint32_t>* tokens) {
    if (!bytes || byteCount < 8 || byteCount % 4)
        return false;
    tokens->resize(byteCount / 4);
    std::memcpy(tokens->data(), bytes, byteCount);
    const uint32_t version = (*tokens)[0];
    if (version >> 16 != kind || (version & 0xFFFF) > (deviceVersion & 0xFFFF))
        return false;
    return tokens->back() == DX_PROGRAM_END_TOKEN;
}

class CDxShaderProgram final : public CDxShader {
public:
    CDxShaderProgram(DxContext* context, uint32_t shaderId) : CDxShader(context, shaderId) {}
    ~CDxShaderProgram() override {
        ASSERT_TEXT(m_context->shaderArray[m_shaderId] == this,
                    "m_context->shaderArray[m_shaderId] == this");
        m_context->shaderArray[m_shaderId] = nullptr;
        ReleasePasses();
    }

    void Build();

    uint32_t ApplyPass(uint32_t pass, DxPassInfo* info) override;
    uint32_t GetPassCount() const override { return uint32_t(m_passes.size()); }
    void GetVertexShaderInfo(uint32_t pass, uint32_t* dataId, uint32_t* lightingFlags,
                             uint32_t* coordCount, const uint32_t** coords) const override {
        ASSERT_TEXT(pass < m_passes.size(), "passIndex < m_passes.Count()");
        const Pass& p = m_passes[pass];
        *dataId = p.vertexId;
        *lightingFlags = p.lighting;
        *coordCount = uint32_t(p.coords.size());
        *coords = p.coords.data();
    }
    uint32_t IsValid() const override { return !m_passes.empty(); }

private:
    struct Pass {
        uint32_t op = 0;
        uint32_t flags = 0;
        uint32_t lighting = 0;
        uint32_t pixelId = DX_PROGRAM_NONE;
        uint32_t vertexId = DX_PROGRAM_NONE;
        std::vector<uint32_t> coords;
        std::vector<int32_t> slots;
        std::vector<int32_t> transforms;
        std::vector<uint32_t> blocks;  // per sampler: its texture-stage block, then its sampler block
        std::vector<uint32_t> renderBlock;
    };

    bool BuildPass(uint32_t pass, uint32_t n, const DxStageDef* defs, uint32_t materialFlags,
                   Pass* out);
    uint32_t AddProgram(int32_t programId, bool vertex);
    void ReleasePasses() {
        for (const Pass& p : m_passes) {
            if (p.pixelId != DX_PROGRAM_NONE)
                IDxShaderCacheRelease(m_context->shaderCache, p.pixelId);
            if (p.vertexId != DX_PROGRAM_NONE)
                IDxShaderCacheRelease(m_context->shaderCache, p.vertexId);
        }
        m_passes.clear();
    }

    std::vector<Pass> m_passes;
};

uint32_t CDxShaderProgram::AddProgram(int32_t programId, bool vertex) {
    uint32_t byteCount = 0, nameCount = 0;
    const void* bytes = nullptr;
    const char* const* names = nullptr;
    if (programId < 0 ||
        !DxQueryMaterialProgram(uint32_t(programId), vertex, &byteCount, &bytes, &nameCount, &names))
        return DX_PROGRAM_NONE;
    const DxDeviceInfo& info = m_context->info;
    const bool usable = vertex ? (info.devCaps & DX_CAP_VERTEX_SHADERS) != 0
                               : (info.devCaps & DX_CAP_PIXEL_SHADER_11) != 0;
    std::vector<uint32_t> tokens;
    if (!usable || !DxProgramTokens(byteCount, bytes, vertex ? 0xFFFE : 0xFFFF,
                                    vertex ? info.vertexShaderVersion : info.pixelShaderVersion,
                                    &tokens)) {
        LogMsgA(LOG_WARNING, "Material %u: its %s program cannot run on this device.", m_shaderId,
                vertex ? "vertex" : "pixel");
        return DX_PROGRAM_NONE;
    }
    // Name i is register i; a pixel program reads no register beyond the
    // ones the context keeps.
    const uint32_t limit = vertex ? uint32_t(SHADER_MAX_VS_CONST) : uint32_t(SHADER_MAX_PS_CONST);
    std::vector<uint32_t> registers;
    std::vector<const char*> kept;
    for (uint32_t i = 0; i < nameCount && i < limit; ++i) {
        if (!names || !names[i])
            continue;
        registers.push_back(i | 1u << 16);
        kept.push_back(names[i]);
    }
    DxShaderData data = {};
    data.tokens = tokens.data();
    data.tokenCount = uint32_t(tokens.size());
    data.constants = registers.data();
    data.constantCount = uint32_t(registers.size());
    data.names = kept.data();
    return IDxShaderCacheAddData(m_context->shaderCache, data);
}

bool CDxShaderProgram::BuildPass(uint32_t pass, uint32_t n, const DxStageDef* defs,
                                 uint32_t materialFlags, Pass* out) {
    if (n < 1 || n > SHADER_MAX_STAGES)
        return false;
    const DxStageDef& closing = defs[n - 1];
    if (closing.colorOp >= GR_TEXOPS)
        return false;
    out->op = closing.colorOp;
    out->flags = DxStagePassFlags(pass, n, defs, materialFlags, &out->lighting);
    static const uint32_t DX_PROGRAM_PROJECTED[2] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS,
                                                     D3DTTFF_PROJECTED};
    for (uint32_t s = 0; s + 1 < n; ++s) {
        const DxStageDef& d = defs[s];
        out->coords.push_back(DxStageCoordWord(d));
        out->slots.push_back(d.textureSlot);
        out->transforms.push_back(int32_t(DxStageTransformRef(d)));
        if (d.textureSlot != -1 && (d.texFlags & 0x1000))
            out->blocks.insert(out->blocks.end(), DX_PROGRAM_PROJECTED, DX_PROGRAM_PROJECTED + 2);
        else
            out->blocks.push_back(0);
        DxStageSamplerBlock(m_context, d, &out->blocks);
    }
    DxStageRenderBlock(out->op, 0, materialFlags, closing.texFlags, &out->renderBlock);

    out->pixelId = AddProgram(closing.program, false);
    if (out->pixelId == DX_PROGRAM_NONE)
        return false;
    // The pixel shader is made now, so that a program the device refuses
    // makes the material invalid instead of drawing nothing.
    const uint32_t (*map)[2] = nullptr;
    uint32_t mapCount = 0;
    if (!IDxShaderCacheGetPixelShader(m_context->shaderCache, out->pixelId, &map, &mapCount))
        return false;
    if (closing.vertexProgram != -1) {
        out->vertexId = AddProgram(closing.vertexProgram, true);
        if (out->vertexId == DX_PROGRAM_NONE)
            return false;
    }
    return true;
}

void CDxShaderProgram::Build() {
    if (m_context->shaderCache) {
        for (uint32_t pass = 0; pass < SHADER_MAX_PASSES; ++pass) {
            uint32_t counts[SHADER_MAX_PASSES];
            for (uint32_t& count : counts)
                count = SHADER_MAX_STAGES;
            DxStageDef defs[SHADER_MAX_STAGES];
            uint32_t materialFlags = 0, lastPass = 0;
            m_passes.emplace_back();
            if (!DxQueryPassState(m_shaderId, pass, counts, defs, &materialFlags, &lastPass) ||
                !BuildPass(pass, counts[pass], defs, materialFlags, &m_passes.back())) {
                ReleasePasses();
                break;
            }
            if (lastPass)
                break;
            if (pass + 1 == SHADER_MAX_PASSES)
                ReleasePasses();  // more passes than an object holds
        }
    }
    DxQueryMarkDevice(m_context, DDI_ID_MATERIAL_SHADER, m_shaderId);
}

uint32_t CDxShaderProgram::ApplyPass(uint32_t pass, DxPassInfo* info) {
    if (pass >= m_passes.size())
        return 0;
    const Pass& p = m_passes[pass];
    const uint32_t samplers = uint32_t(p.slots.size());
    info->samplerCount = samplers;
    info->textureSlots = p.slots.data();
    info->coordCount = samplers;
    info->coords = p.coords.data();
    info->texTransforms = p.transforms.data();
    info->passFlags = p.flags;

    DxStageApplyBlocks(m_context, samplers, p.blocks.data());
    IDxShaderApplyRenderStates(m_context, uint32_t(p.renderBlock.size()), p.renderBlock.data());
    if (m_context->hazeEnabled)
        IDxShaderSetFogColor(m_context, DxStagePassFogColor(p.op, m_context->hazeColorArgb));

    const uint32_t (*map)[2] = nullptr;
    uint32_t mapCount = 0;
    IDirect3DPixelShader9* shader =
        IDxShaderCacheGetPixelShader(m_context->shaderCache, p.pixelId, &map, &mapCount);
    info->psConstMap = map ? &map[0][0] : nullptr;
    info->psConstCount = mapCount;
    if (shader != m_context->currentPixelShader) {
        DxCheck(m_context->device->SetPixelShader(shader));
        m_context->currentPixelShader = shader;
    }
    return 1;
}

}  // namespace

CDxShader* IDxShaderProgramCreate(DxContext* context, uint32_t shaderId) {
    auto* shader = new CDxShaderProgram(context, shaderId);
    // The slot holds the object while it is built, as its destructor expects.
    context->shaderArray[shaderId] = shader;
    shader->Build();
    return shader;
}
