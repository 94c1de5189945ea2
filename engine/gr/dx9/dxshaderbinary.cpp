// Compiled-shader materials: the "DX9S" chunk of a material file holds
// pixel- and vertex-shader tokens, sampler settings and techniques of passes
// for the quality levels. The chunk comes from a file, so it is checked
// whole before use; a material whose chunk fails draws through the
// fixed-function stages instead. The object picks the technique for the
// quality setting and the device, shares its shaders through the shader
// cache and sets each pass's states.
#include <cstring>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9_int.h"

namespace {

// One pass decoded out of the chunk. BuildPasses fills it once and nothing changes it after the
// constructor, so ApplyPass and GetVertexShaderInfo can hand out pointers into its vectors for as
// long as the object lives.
struct RuntimePass {
    uint32_t cullMode;
    // Ids from the shader cache, with one reference held per pass for each. A vertexShaderId of
    // 0xFFFFFFFF means that the pass has no vertex shader of its own and holds no reference.
    uint32_t pixelShaderId;
    uint32_t vertexShaderId;
    uint32_t lightFlags;
    std::vector<int32_t> textureSlots;
    std::vector<int32_t> texTransforms;
    std::vector<uint32_t> samplerBlocks;  // n, n offsets, then the blocks
    std::vector<uint32_t> texGen;         // the record's generator words
    // An offset into the chunk, not a pointer. ApplyPass still reads the render states and pass
    // flags through it.
    uint64_t record;                      // the PASS record
};

// State numbers as D3DSAMPLERSTATETYPE counts them. Each serves as a bit position in the mask that
// opens a sampler block.
enum : uint32_t {
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MAXANISOTROPY = 10,
    UPGRADE_BITS = 1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER | 1u << SAMP_MAXANISOTROPY,
};

class CDxShaderBinary : public CDxShader {
public:
    CDxShaderBinary(DxContext* context, uint32_t shaderId);
    ~CDxShaderBinary() override;

    uint32_t ApplyPass(uint32_t pass, DxPassInfo* info) override;
    uint32_t GetPassCount() const override { return uint32_t(m_passes.size()); }
    void GetVertexShaderInfo(uint32_t pass, uint32_t* dataId, uint32_t* lightingFlags,
                             uint32_t* coordCount, const uint32_t** coords) const override;
    // m_technique is set as the constructor's last step but one, so any early return there leaves
    // the object invalid with no passes.
    uint32_t IsValid() const override { return m_technique != 0xFFFFFFFFu; }

    uint32_t Technique() const { return m_technique; }
    // The index is not checked; it must be below GetPassCount().
    const std::vector<uint32_t>& SamplerBlocks(uint32_t pass) const {
        return m_passes[pass].samplerBlocks;
    }

private:
    void BuildPasses(const CDxChunkReader& r, uint64_t technique, uint32_t materialFlags,
                     uint32_t transformCount, const uint32_t* transforms);
    // Owns the arrays that data points into. Filling the copy again overwrites them, so data holds
    // only until the next call of Shader with the same copy.
    struct ShaderCopy {
        std::vector<uint32_t> tokens;
        std::vector<uint32_t> constants;
        std::vector<const char*> names;
        DxShaderData data;
    };
    static void Shader(const CDxChunkReader& r, uint64_t shad, ShaderCopy* copy);

    // Points into the chunk that the query returned, without copying it. The chunk must stay in
    // place while this object has passes, since ApplyPass reads it on each call.
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint32_t m_technique = 0xFFFFFFFFu;
    std::vector<RuntimePass> m_passes;
};

// An aligned copy of a SHAD record's tokens, constants and names.
void CDxShaderBinary::Shader(const CDxChunkReader& r, uint64_t shad, ShaderCopy* copy) {
    const uint32_t tokenCount = r.U32(shad + 8);
    const uint64_t tokens = r.Rel(shad + 12);
    copy->tokens.clear();
    for (uint32_t i = 0; i < tokenCount; ++i)
        copy->tokens.push_back(r.U32(tokens + 4 * uint64_t(i)));
    // Without constants the two offsets at +20 and +24 are not followed, and data carries a count
    // of 0.
    const uint32_t constantCount = r.U32(shad + 16);
    copy->constants.clear();
    copy->names.clear();
    if (constantCount) {
        const uint64_t constants = r.Rel(shad + 20);
        const uint64_t table = r.Rel(shad + 24);
        for (uint32_t i = 0; i < constantCount; ++i) {
            copy->constants.push_back(r.U32(constants + 4 * uint64_t(i)));
            // The names stay in the chunk and only their addresses are collected; AddData makes
            // the lasting copy.
            copy->names.push_back(
                reinterpret_cast<const char*>(r.At(r.Rel(table + 4 * uint64_t(i)))));
        }
    }
    // The addresses are taken after the last push_back, because a growing vector moves its
    // storage.
    copy->data = {copy->tokens.data(), tokenCount, copy->constants.data(), constantCount,
                  copy->names.data()};
}

// Picks a technique, builds its passes and has the cache create their shaders at once, so that a
// refusal shows here and not in the middle of a frame. Each way of failing ends with no passes and
// m_technique at 0xFFFFFFFF.
CDxShaderBinary::CDxShaderBinary(DxContext* context, uint32_t shaderId)
    : CDxShader(context, shaderId) {
    uint32_t materialFlags = 0, transformCount = 0;
    const uint32_t* transforms = nullptr;
    const uint8_t* chunk =
        DxQueryShaderBinary(shaderId, &materialFlags, &transformCount, &transforms);
    if (!chunk)
        return;
    uint32_t bytes;
    // The length word does not count the 8 bytes up to and including itself, hence the 8 added
    // below. memcpy reads it whatever the chunk's alignment.
    std::memcpy(&bytes, chunk + 4, 4);
    if (!DxShaderBinaryCheck(chunk, 8 + uint64_t(bytes))) {
        LogMsgA(2, "Invalid shader data for %u.", shaderId);
        return;
    }
    const CDxChunkReader r(chunk, 8 + uint64_t(bytes));
    // Settings above 3 count as 3; a setting of 0 turns compiled techniques off just below.
    const uint32_t quality = context->shaderQuality > 3 ? 3 : context->shaderQuality;
    const uint32_t techniqueCount = r.U32(24);
    if (!quality || !techniqueCount)
        return;
    // Direct3D puts a marker in the high word of a shader version, so only the low word compares:
    // 0xFFFF0300 becomes 0x0300 for 3.0.
    const uint32_t ps = context->info.pixelShaderVersion & 0xFFFF;
    const uint32_t vs = context->info.vertexShaderVersion & 0xFFFF;
    const uint64_t table = r.Rel(28);
    uint32_t chosen = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < techniqueCount; ++i) {
        const uint64_t t = r.Rel(table + 4 * uint64_t(i));
        // The low half is the pixel-shader version the technique needs, the high half the
        // vertex-shader version. Both must be within the device's.
        const uint32_t minimums = r.U32(t + 24);
        if ((minimums & 0xFFFF) > ps || (minimums >> 16) > vs)
            continue;
        // Recorded before the name is judged, so the last runnable technique remains as the answer
        // when no name fits. With h, m and l in that order, quality 2 passes over h and stops at
        // m; quality 1 with an l the device can't run ends on m.
        chosen = i;
        const char letter = char(*r.At(r.Rel(t + 8)));
        if (letter == 'h' || letter == 'm' || letter == 'l') {
            if ((letter == 'h' && quality >= 3) || (letter == 'm' && quality >= 2) ||
                (letter == 'l' && quality >= 1))
                break;
        } else {
            // An unknown first letter ends the search, and this technique is the one used.
            LogMsgA(2, "Invalid shader technique name for %u.", shaderId);
            break;
        }
    }
    if (chosen == 0xFFFFFFFFu)
        return;
    m_data = chunk;
    m_size = 8 + uint64_t(bytes);
    BuildPasses(r, r.Rel(table + 4 * uint64_t(chosen)), materialFlags, transformCount, transforms);
    // A pixel or vertex shader the device refuses leaves the material to
    // the fixed-function stages.
    for (const RuntimePass& pass : m_passes) {
        const uint32_t (*map)[2] = nullptr;
        uint32_t mapCount = 0;
        const bool pixelMade = IDxShaderCacheGetPixelShader(context->shaderCache,
                                                            pass.pixelShaderId, &map, &mapCount);
        // A shader with data of its own is cached under its data id alone, so the zero options
        // given here lead to the same entry that a later draw finds.
        const bool vertexMade =
            pass.vertexShaderId == 0xFFFFFFFFu ||
            IDxShaderCacheGetVertexShader(context->shaderCache, &map, &mapCount,
                                          pass.vertexShaderId, 0, 0, 0, nullptr, 0);
        if (pixelMade && vertexMade)
            continue;
        // BuildPasses has finished for the whole technique, so each pass holds its references by
        // now, including those after the refused one. All are given back here.
        for (const RuntimePass& made : m_passes) {
            IDxShaderCacheRelease(context->shaderCache, made.pixelShaderId);
            if (made.vertexShaderId != 0xFFFFFFFFu)
                IDxShaderCacheRelease(context->shaderCache, made.vertexShaderId);
        }
        // Clearing keeps the destructor from releasing the same ids again. It also ends the life
        // of the element the outer loop refers to, so the break must follow directly.
        m_passes.clear();
        break;
    }
    // Reached after a refused shader and also for a technique with no passes.
    if (m_passes.empty()) {
        m_data = nullptr;
        return;
    }
    m_technique = chosen;
    DxQueryMarkDevice(context, DDI_ID_MATERIAL_SHADER, shaderId);
}

// Decodes the technique's passes into m_passes. Each pass takes a cache reference on its pixel
// shader and, if it names one, on its vertex shader; the constructor's failure path or the
// destructor returns them.
void CDxShaderBinary::BuildPasses(const CDxChunkReader& r, uint64_t technique,
                                  uint32_t materialFlags, uint32_t transformCount,
                                  const uint32_t* transforms) {
    // Anisotropic filtering when the device mode asks for it, as strong as
    // the device allows.
    uint32_t anisotropy = 0;
    uint32_t metric = 0;
    if (DxQueryModeMetric(m_context, 12, &metric) && metric == 1) {
        uint32_t caps = 0;
        DxQueryModeMetric(m_context, 19, &caps);
        // The highest bit set wins: caps of 0xE give 16 and 0x6 gives 8. With none of the three
        // bits the value stays 0, which leaves the sampler blocks as the file has them.
        anisotropy = (caps & 0x8) ? 16 : (caps & 0x4) ? 8 : (caps & 0x2) ? 4 : 0;
    }
    const uint32_t passCount = r.U32(technique + 16);
    const uint64_t table = r.Rel(technique + 20);
    const uint64_t samplerTable = r.Rel(12);
    const uint64_t shaderTable = r.Rel(20);
    const uint32_t shaderCount = r.U32(16);
    ShaderCopy copy;
    m_passes.resize(passCount);
    for (uint32_t p = 0; p < passCount; ++p) {
        RuntimePass& pass = m_passes[p];
        const uint64_t rec = r.Rel(table + 4 * uint64_t(p));
        pass.record = rec;
        const uint32_t passFlags = r.U32(rec + 48);
        // The material's flags go before the pass's. Material flag 0x8 with pass flag 0x1 gives 2,
        // D3DCULL_CW, although the pass alone would give 3, D3DCULL_CCW. With no flag at all the
        // result is 1, D3DCULL_NONE.
        pass.cullMode = (materialFlags & 0x4)    ? 3
                        : (materialFlags & 0x8)  ? 2
                        : (materialFlags & 0x10) ? 1
                        : (passFlags & 0x1)      ? 3
                        : (passFlags & 0x2)      ? 2
                                                 : 1;
        const uint32_t stages = r.U32(rec + 16);
        const uint64_t list = stages ? r.Rel(rec + 20) : 0;
        std::vector<uint64_t> samplerRecords;
        for (uint32_t s = 0; s < stages; ++s) {
            // The pass lists indices into the chunk's one sampler table, so several passes can
            // share a sampler record.
            const uint64_t sampler = r.Rel(samplerTable + 4 * uint64_t(r.U32(list + 4 * uint64_t(s))));
            samplerRecords.push_back(sampler);
            pass.textureSlots.push_back(int32_t(r.U32(sampler)));
        }
        const uint32_t texGenCount = r.U32(rec + 32);
        const uint64_t refs = texGenCount ? r.Rel(rec + 40) : 0;
        for (uint32_t i = 0; i < texGenCount; ++i) {
            const uint32_t v = r.U32(refs + 4 * uint64_t(i));
            // The low byte picks one of the material's transforms and bit 0x100 is carried over
            // into the result. With transforms {5, 6}, 0x101 gives 6 + 0x100 = 262, while 0x102
            // asks for a third transform and gives -1.
            if (v == 0xFFFFFFFFu || (v & 0xFF) >= transformCount) {
                pass.texTransforms.push_back(-1);
            } else {
                pass.texTransforms.push_back(
                    int32_t(transforms[v & 0xFF] + ((v & 0x100) ? 0x100 : 0)));
            }
        }
        const uint64_t gen = texGenCount ? r.Rel(rec + 36) : 0;
        for (uint32_t i = 0; i < texGenCount; ++i)
            pass.texGen.push_back(r.U32(gen + 4 * uint64_t(i)));
        Shader(r, r.Rel(shaderTable + 4 * uint64_t(r.U32(rec + 24))), &copy);
        // AddData copies what it keeps, so the same copy can take the vertex shader next. Passes
        // with equal programs get the same id and a reference each.
        pass.pixelShaderId = IDxShaderCacheAddData(m_context->shaderCache, copy.data);
        const uint32_t vertexShader = r.U32(rec + 28);
        pass.vertexShaderId = 0xFFFFFFFFu;
        // An index outside the shader table means no vertex shader in the chunk; the id stays
        // 0xFFFFFFFF and the cache generates one from the draw options.
        if (vertexShader < shaderCount) {
            Shader(r, r.Rel(shaderTable + 4 * uint64_t(vertexShader)), &copy);
            pass.vertexShaderId = IDxShaderCacheAddData(m_context->shaderCache, copy.data);
        }
        pass.lightFlags = r.U32(rec + 44) | ((materialFlags & 0x1000) ? 0x10 : 0);

        // Sampler blocks; with anisotropy each stage is judged on its own.
        std::vector<uint32_t>& out = pass.samplerBlocks;
        // The offsets count from the start of the whole array. With two stages the first block
        // begins at word 3, after the count and two offsets.
        out.assign(1 + stages, 0);
        out[0] = stages;
        for (uint32_t s = 0; s < stages; ++s) {
            out[1 + s] = uint32_t(out.size());
            const uint64_t sampler = samplerRecords[s];
            const uint32_t words = r.U32(sampler + 4);
            std::vector<uint32_t> block;
            if (words) {
                const uint64_t at = r.Rel(sampler + 8);
                for (uint32_t w = 0; w < words; ++w)
                    block.push_back(r.U32(at + 4 * uint64_t(w)));
            } else {
                // A sampler without words becomes a lone zero mask, so that each stage has a block
                // to point at and block[0] exists.
                block.push_back(0);
            }
            const uint32_t mask = block[0];
            // A block is a mask followed by one value per set bit, lowest bit first, so a state's
            // place is the number of set bits below it. In {0x60, 2, 2}, state 6 has one lower bit
            // set and reads block[2]. The signed 64-bit result keeps -1 for "not set" apart from
            // any stored word.
            auto value = [&](uint32_t state) -> int64_t {
                if (!(mask & (1u << state)))
                    return -1;
                return block[1 + DxBitCount(mask & ((1u << state) - 1))];
            };
            // A stage with point filtering, or with mipmaps expressly off, keeps its look, as does
            // one that asks for more anisotropy than the device value. States the block doesn't
            // set read as -1 and don't stand in the way.
            const bool upgrade = anisotropy && value(SAMP_MINFILTER) != 1 &&
                                 value(SAMP_MIPFILTER) != 1 && value(SAMP_MIPFILTER) != 0 &&
                                 value(SAMP_MAXANISOTROPY) <= int64_t(anisotropy);
            if (!upgrade) {
                out.insert(out.end(), block.begin(), block.end());
                continue;
            }
            const uint32_t newMask = mask | UPGRADE_BITS;
            out.push_back(newMask);
            // Values must go out in bit order to match the mask. {0x60, 2, 2} at 16 becomes
            // {0x4E0, 2, 3, 2, 16}. The last branch meets only bits of the old mask, so value
            // never returns -1 there.
            for (uint32_t i = 0; i < 32; ++i) {
                if (!(newMask & (1u << i)))
                    continue;
                if (i == SAMP_MINFILTER)
                    out.push_back(3);
                else if (i == SAMP_MIPFILTER)
                    out.push_back(2);
                else if (i == SAMP_MAXANISOTROPY)
                    out.push_back(anisotropy);
                else
                    out.push_back(uint32_t(value(i)));
            }
        }
    }
}

// Gives up the object's slot in the context and its cache references; the context's shader cache
// must therefore still exist at this point.
CDxShaderBinary::~CDxShaderBinary() {
    ASSERT_TEXT(m_shaderId < m_context->shaderArray.size() &&
                    m_context->shaderArray[m_shaderId] == this,
                "m_context->shaderArray[m_shaderId] == this");
    m_context->shaderArray[m_shaderId] = nullptr;
    for (const RuntimePass& pass : m_passes) {
        IDxShaderCacheRelease(m_context->shaderCache, pass.pixelShaderId);
        if (pass.vertexShaderId != 0xFFFFFFFFu)
            IDxShaderCacheRelease(m_context->shaderCache, pass.vertexShaderId);
    }
}

// Sets the pass's states on the device and fills info with what the draw needs next. Returns 0
// without touching either when the index is out of range. The vertex shader is not set here.
uint32_t CDxShaderBinary::ApplyPass(uint32_t index, DxPassInfo* info) {
    if (index >= m_passes.size())
        return 0;
    ASSERT_TEXT(m_data, "m_data");
    ASSERT_TEXT(m_technique != 0xFFFFFFFFu, "m_technique != (unsigned)-1");
    const CDxChunkReader r(m_data, m_size);
    const RuntimePass& pass = m_passes[index];
    const uint64_t rec = pass.record;
    const uint32_t stages = r.U32(rec + 16);
    const uint32_t texGenCount = uint32_t(pass.texGen.size());
    const std::vector<uint32_t>& texGen = pass.texGen;
    info->samplerCount = stages;
    // The arrays in info are borrowed from this object and must not be used after it is destroyed.
    info->textureSlots = pass.textureSlots.data();
    info->coordCount = texGenCount;
    info->coords = texGen.data();
    info->texTransforms = pass.texTransforms.data();
    info->passFlags = r.U32(rec + 48);

    const uint32_t stateWords = r.U32(rec + 8);
    if (stateWords) {
        std::vector<uint32_t> block;
        const uint64_t at = r.Rel(rec + 12);
        // Copied word by word because the call takes an aligned array, which the chunk doesn't
        // promise.
        for (uint32_t w = 0; w < stateWords; ++w)
            block.push_back(r.U32(at + 4 * uint64_t(w)));
        IDxShaderApplyRenderStates(m_context, stateWords, block.data());
    } else {
        static const uint32_t NONE[2] = {0, 0};
        IDxShaderApplyRenderStates(m_context, 2, NONE);
    }
    // Comes after the pass's own state block, so the cull mode worked out in BuildPasses is the
    // one that stands.
    IDxShaderSetRenderState(m_context, D3DRS_CULLMODE, pass.cullMode);
    static const uint32_t PROJECTED[2] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED};
    static const uint32_t EMPTY[1] = {0};
    for (uint32_t s = 0; s < stages; ++s) {
        const bool projected =
            s < texGenCount && texGen[s] != 0xFFFFFFFFu && (texGen[s] & 0x100);
        if (projected)
            IDxShaderApplyStageStates(m_context, s, 2, PROJECTED);
        else
            IDxShaderApplyStageStates(m_context, s, 1, EMPTY);
    }
    const std::vector<uint32_t>& blocks = pass.samplerBlocks;
    for (uint32_t s = 0; s < stages; ++s) {
        const uint32_t at = blocks[1 + s];
        // The mask alone gives the block's length: 0x4E0 has four bits set, so five words are
        // passed.
        IDxShaderApplySamplerStates(m_context, s, 1 + DxBitCount(blocks[at]), &blocks[at]);
    }
    const uint32_t (*map)[2] = nullptr;
    uint32_t mapCount = 0;
    IDirect3DPixelShader9* shader =
        IDxShaderCacheGetPixelShader(m_context->shaderCache, pass.pixelShaderId, &map, &mapCount);
    // The map belongs to the cache's entry and lasts as long as this pass's reference to the
    // shader.
    info->psConstMap = map ? &map[0][0] : nullptr;
    info->psConstCount = mapCount;
    if (shader != m_context->currentPixelShader) {
        DxCheck(m_context->device->SetPixelShader(shader));
        m_context->currentPixelShader = shader;
    }
    if (m_context->hazeEnabled) {
        const uint32_t flags = info->passFlags;
        // The first matching bit decides, in the order 0x80, 0x100, 0x200; flags of 0x180 give 0.
        // The haze colour is used only when none of them is set.
        const uint32_t fog = (flags & 0x80)    ? 0u
                             : (flags & 0x100) ? 0xFF7F7F7Fu
                             : (flags & 0x200) ? 0xFFFFFFFFu
                                               : m_context->hazeColorArgb;
        IDxShaderSetFogColor(m_context, fog);
    }
    return 1;
}

void CDxShaderBinary::GetVertexShaderInfo(uint32_t index, uint32_t* dataId,
                                          uint32_t* lightingFlags, uint32_t* coordCount,
                                          const uint32_t** coords) const {
    // The index must be in range; unlike ApplyPass, there is no return value to refuse it with.
    // coords points into the pass.
    ASSERT_TEXT(index < m_passes.size(), "passIndex < m_passes.Count()");
    const RuntimePass& pass = m_passes[index];
    *dataId = pass.vertexShaderId;
    *lightingFlags = pass.lightFlags;
    *coordCount = uint32_t(pass.texGen.size());
    *coords = pass.texGen.data();
}

}  // namespace

CDxShader* IDxShaderBinaryCreate(DxContext* context, uint32_t shaderId) {
    return new CDxShaderBinary(context, shaderId);
}

// The cast is unchecked, so the shader must come from IDxShaderBinaryCreate.
uint32_t DxShaderBinaryTechnique(const CDxShader* shader) {
    return static_cast<const CDxShaderBinary*>(shader)->Technique();
}

const std::vector<uint32_t>& DxShaderBinarySamplerBlocks(const CDxShader* shader, uint32_t pass) {
    return static_cast<const CDxShaderBinary*>(shader)->SamplerBlocks(pass);
}
