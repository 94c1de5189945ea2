// Fixed-function materials: each pass's stage definitions become ready-made
// state blocks (texture-stage and sampler blocks per stage, a render-state
// block per pass) and the words the draw code reads (texture slots,
// coordinate generation, texture transforms). A pass the device cannot do is
// asked for again with one stage fewer, so that the graphics layer spreads
// the material over more passes; two definitions (one texture stage) is the
// least a pass can have, and a pass that cannot be built with them leaves
// the material without passes: invalid, never drawn.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/oserr.h"
#include "engine/gr/dx9/dx9_int.h"

namespace {

// Where the words of a pass lie in the state array.
enum : uint32_t {
    // With n definitions in a pass, the coordinate words start at 3, the slots at 3 + n, the
    // transform references at 3 + 2n and the blocks at 3 + 3n; for n = 3 that is 3, 6, 9 and 12.
    // ApplyPass works these offsets out from n alone, so BuildPass must push exactly n entries
    // into each list, the closing definition included.
    PASS_OP = 0,
    PASS_FLAGS = 1,
    PASS_LIGHTING = 2,
    PASS_COORDS = 3,  // n words, then n slots, n transform references, blocks
};

// Index of the bump row in TEXOP_MAP. Stages using it are refused on devices flagged as having no
// bump mapping, and they never get anisotropic filtering.
constexpr uint32_t TEXOP_BUMP = 23;
constexpr uint32_t ALPHAOP_KEEP = 16;
constexpr uint32_t CLOSING_ALPHAOP = 24;

// How one operation number maps to Direct3D. swap exchanges the two arguments, for operations that
// treat them differently: row 22 is row 21's blend by current alpha with the sides reversed.
// complement inverts the first argument, so row 15 gives (1 - a) x b from a plain modulate.
struct TexOp {
    uint8_t op;  // D3DTEXTUREOP; D3DTOP_DISABLE when the device has no such operation
    uint8_t swap;
    uint8_t complement;
};
constexpr TexOp TEXOP_MAP[GR_TEXOPS] = {
    {D3DTOP_SELECTARG1, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_ADD, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, 0, 0},
    {D3DTOP_ADDSMOOTH, 0, 0},
    {D3DTOP_BLENDTEXTUREALPHA, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_BLENDTEXTUREALPHAPM, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_MODULATE, 0, 0},
    {D3DTOP_MODULATE2X, 0, 0},
    {D3DTOP_MODULATE, 0, 1},
    {D3DTOP_SELECTARG2, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, 1, 0},
    {D3DTOP_DISABLE, 0, 0},
    {D3DTOP_BLENDCURRENTALPHA, 0, 0},
    {D3DTOP_BLENDCURRENTALPHA, 1, 0},
    {D3DTOP_BUMPENVMAP, 0, 0},
};

// Frame-buffer blend for the closing definition's colorOp: D3DBLEND factors, and whether the alpha
// test is on.
struct PassBlend {
    uint8_t src;
    uint8_t dest;
    uint8_t alphaTest;
};
// Row 7, {5, 6, 1}, blends source alpha against inverse source alpha with the alpha test on. The
// factors of row 0 are never set, because DxStageRenderBlock leaves blending off for operation 0.
constexpr PassBlend PASS_BLEND[GR_TEXOPS] = {
    {2, 1, 0}, {2, 1, 1}, {2, 1, 1}, {2, 2, 0}, {5, 2, 1}, {2, 5, 1}, {2, 4, 0}, {5, 6, 1},
    {6, 5, 1}, {3, 4, 0}, {4, 3, 0}, {2, 6, 0}, {6, 2, 1}, {9, 1, 0}, {9, 3, 0}, {1, 4, 0},
    {1, 2, 0}, {2, 1, 1}, {2, 1, 1}, {5, 2, 1}, {2, 5, 1}, {5, 6, 1}, {6, 5, 1}, {1, 1, 0},
};

}  // namespace

// Picks the fog colour that leaves the frame buffer alone where a blended pass is fully fogged, so
// that haze is not added once per pass. Additive blends such as 3 (one, one) need black, and
// multiplying ones such as 13 (destination colour, zero) need white. Operation 14 yields 2 x
// source x destination, so mid grey is neutral: 2 x 127 / 255 is about 1.
uint32_t DxStagePassFogColor(uint32_t op, uint32_t hazeColor) {
    switch (op) {
        case 3: case 4: case 5: case 6: case 9: case 11: case 12: case 15: case 19: case 20:
            return 0;
        case 10: case 13:
            return 0xFFFFFFFFu;
        case 14:
            return 0xFF7F7F7Fu;
        default:
            return hazeColor;
    }
}

namespace {

// A block under construction: states in any order, written as masks and
// values with the states equal to their defaults left out.
class CBlock {
public:
    // The state number must be below 64, the size of the array and of the mask. Setting a state
    // again replaces its earlier value.
    void Set(uint32_t state, uint32_t value) {
        m_values[state] = value;
        m_set |= uint64_t(1) << state;
    }
    // Appends mask word(s) and values; words 2 for render states.
    template <class Default>
    void Write(std::vector<uint32_t>* out, uint32_t words, Default defaultOf) const {
        // Values follow the mask in ascending state order, and their number is the mask's bit
        // count; readers rely on both to find the end of a block. If only states 1 and 4 differ
        // from their defaults, one mask word 0x12 and two values are written, three words in all.
        uint64_t mask = 0;
        for (uint32_t i = 0; i < 32 * words; ++i) {
            if ((m_set >> i & 1) && m_values[i] != defaultOf(i))
                mask |= uint64_t(1) << i;
        }
        out->push_back(uint32_t(mask));
        if (words == 2)
            out->push_back(uint32_t(mask >> 32));
        for (uint32_t i = 0; i < 32 * words; ++i) {
            if (mask >> i & 1)
                out->push_back(m_values[i]);
        }
    }

private:
    uint32_t m_values[64] = {};
    uint64_t m_set = 0;
};

// Direct3D takes the mipmap bias as a DWORD holding the float's bits, so the value must be copied
// bitwise and not converted: 0.5f becomes 0x3F000000.
uint32_t DxstageFloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class CDxShaderStage final : public CDxShader {
public:
    CDxShaderStage(DxContext* context, uint32_t shaderId) : CDxShader(context, shaderId) {}
    ~CDxShaderStage() override {
        // The context's slot must still point to this object. Clearing it here lets
        // IDxShaderStageCreate delete the object and hand the same slot to a program shader.
        ASSERT_TEXT(m_context->shaderArray[m_shaderId] == this,
                    "m_context->shaderArray[m_shaderId] == this");
        m_context->shaderArray[m_shaderId] = nullptr;
    }

    void Build();

    uint32_t ApplyPass(uint32_t pass, DxPassInfo* info) override;
    uint32_t GetPassCount() const override { return m_passCount; }
    // Leaves out the closing definition, hence the count less one. The coordinate pointer leads
    // into m_states and lasts only as long as this object.
    void GetVertexShaderInfo(uint32_t pass, uint32_t* dataId, uint32_t* lightingFlags,
                             uint32_t* coordCount, const uint32_t** coords) const override {
        ASSERT(pass < m_passCount);
        const uint32_t* words = &m_states[m_stateOffset[pass]];
        *dataId = 0xFFFFFFFFu;
        *lightingFlags = words[PASS_LIGHTING];
        *coordCount = m_stageCount[pass] - 1;
        *coords = words + PASS_COORDS;
    }
    uint32_t IsValid() const override { return m_passCount != 0; }
    bool WantsProgram() const { return m_wantsProgram; }

    // Returns null for a pass out of range and then leaves both counts unwritten.
    const uint32_t* Words(uint32_t pass, uint32_t* count, uint32_t* stageCount) const {
        if (pass >= m_passCount)
            return nullptr;
        // Passes are stored back to back in order, so a pass ends where the next begins, and the
        // last one at the end of the array.
        const uint32_t end = pass + 1 < m_passCount ? m_stateOffset[pass + 1]
                                                     : uint32_t(m_states.size());
        *count = end - m_stateOffset[pass];
        *stageCount = m_stageCount[pass];
        return &m_states[m_stateOffset[pass]];
    }

private:
    bool BuildPass(uint32_t pass, uint32_t n, const DxStageDef* defs, uint32_t materialFlags);
    bool BuildStage(uint32_t stage, const DxStageDef& d, uint32_t* alphaRef);

    // Stays 0 until the last pass has been built, so a failure in a later pass leaves the whole
    // material invalid even though words of earlier passes may remain in m_states.
    uint32_t m_passCount = 0;
    bool m_wantsProgram = false;
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    std::vector<uint32_t> m_states;
};

// Builds the passes in order until the query reports the last one. There are three ways out: all
// passes built, the material left invalid with no passes, or m_wantsProgram set and the words
// dropped so that the caller makes a program shader instead.
void CDxShaderStage::Build() {
    const uint32_t limit = m_context->info.textureStages;
    for (uint32_t pass = 0; !m_passCount; ++pass) {
        ASSERT_TEXT(pass < SHADER_MAX_PASSES, "pass < SHADER_MAX_PASSES");
        ASSERT_TEXT(!m_stateOffset[pass], "!m_stateOffset[pass]");
        // One more than the device's texture stages, because the closing definition carries the
        // blend and takes no texture stage. A device with 4 stages is first asked for 5
        // definitions, then 4, 3 and 2 as attempts fail.
        m_stageCount[pass] = std::min<uint32_t>(limit + 1, SHADER_MAX_STAGES);
        ASSERT_TEXT(m_stageCount[pass] <= SHADER_MAX_STAGES, "m_stageCount[pass] <= SHADER_MAX_STAGES");
        m_stateOffset[pass] = static_cast<uint32_t>(m_states.size());
        uint32_t lastPass = 0;
        for (;;) {
            DxStageDef defs[SHADER_MAX_STAGES];
            uint32_t materialFlags = 0;
            const int found =
                DxQueryPassState(m_shaderId, pass, m_stageCount, defs, &materialFlags, &lastPass);
            if (materialFlags & DX_SHADER_FLAG_PROGRAM) {
                // The material's passes run programs: no stage can draw them.
                m_wantsProgram = true;
                m_states.clear();
                return;
            }
            if (!found) {
                DxQueryMarkDevice(m_context, DDI_ID_MATERIAL_SHADER, m_shaderId);
                return;
            }
            // Read only after the query, which was handed the whole array of counts, so the pass
            // is built from the count that stands there now.
            const uint32_t n = m_stageCount[pass];
            ASSERT(n <= SHADER_MAX_STAGES);
            // BuildPass runs before the limit is checked, so a program pass is recognised even
            // when it has too many definitions.
            if (BuildPass(pass, n, defs, materialFlags) && n - 1 <= limit)
                break;
            // Must come before the retry: a program pass also makes BuildPass return false, but
            // fewer stages would not help it.
            if (m_wantsProgram) {
                m_states.clear();
                return;
            }
            // BuildPass may have pushed part of the pass before failing. Cutting back to the
            // pass's start keeps its offset right for the next attempt.
            m_states.resize(m_stateOffset[pass]);
            if (n <= 2) {
                // One texture stage is the least a pass has: the material
                // cannot be drawn on this device.
                DxQueryMarkDevice(m_context, DDI_ID_MATERIAL_SHADER, m_shaderId);
                return;
            }
            m_stageCount[pass] = n - 1;
        }
        // Taken from the successful query, since a pass with fewer stages may no longer be the
        // last one. Setting the count also ends the outer loop.
        if (lastPass) {
            m_passCount = pass + 1;
            m_states.shrink_to_fit();
        }
    }
    DxQueryMarkDevice(m_context, DDI_ID_MATERIAL_SHADER, m_shaderId);
}

// Appends one pass to m_states in the PASS_ layout. On false the appended words are incomplete and
// the caller must remove them.
bool CDxShaderStage::BuildPass(uint32_t pass, uint32_t n, const DxStageDef* defs,
                               uint32_t materialFlags) {
    ASSERT_TEXT(n >= 2, "stage");
    // The last definition describes the pass as a whole: its colorOp is the frame-buffer blend,
    // and it also supplies the program numbers and the wireframe flag.
    const DxStageDef& closing = defs[n - 1];
    if (closing.program != -1 || closing.vertexProgram != -1) {
        // A program pass: drawn by the program object, never by stages.
        m_wantsProgram = true;
        return false;
    }
    const uint32_t passOp = closing.colorOp;
    if (passOp >= GR_TEXOPS)
        return false;  // no blend of that number

    uint32_t lighting = 0;
    const uint32_t passFlags = DxStagePassFlags(pass, n, defs, materialFlags, &lighting);
    m_states.push_back(passOp);
    m_states.push_back(passFlags);
    m_states.push_back(lighting);

    for (uint32_t s = 0; s < n; ++s) {
        const DxStageDef& d = defs[s];
        // A definition without a texture still gets a word, to keep the list n entries long.
        if (d.textureSlot == -1) {
            m_states.push_back(0xFFFFFFFFu);
            continue;
        }
        const uint32_t word = DxStageCoordWord(d);
        m_states.push_back(word);
    }
    for (uint32_t s = 0; s < n; ++s)
        m_states.push_back(uint32_t(defs[s].textureSlot));
    for (uint32_t s = 0; s < n; ++s)
        m_states.push_back(DxStageTransformRef(defs[s]));

    uint32_t alphaRef = 0;  // the last alpha-writing stage's texFlags 0x40000
    // The closing definition is skipped here. Stages run in order, so alphaRef ends up with the
    // flag of the last one that has an alpha operation of its own; a later stage without the flag
    // sets it back to 0.
    for (uint32_t s = 0; s + 1 < n; ++s) {
        if (!BuildStage(s, defs[s], &alphaRef))
            return false;
    }
    m_states.push_back(0);  // the closing stage returns to its defaults
    m_states.push_back(0);

    DxStageRenderBlock(passOp, alphaRef, materialFlags, closing.texFlags, &m_states);
    return true;
}

// Colour or alpha argument of a stage by its flag bits: texture, diffuse,
// texture factor, else the current value.
uint32_t Argument(uint32_t flags, uint32_t texture, uint32_t diffuse, uint32_t factor) {
    // The first matching bit wins, in the order texture, diffuse, factor. A mask of 0 rules a
    // source out, which is how second arguments are kept from naming the texture.
    if (flags & texture)
        return D3DTA_TEXTURE;
    if (flags & diffuse)
        return D3DTA_DIFFUSE;
    if (flags & factor)
        return D3DTA_TFACTOR;
    return D3DTA_CURRENT;
}

// Turns one definition into a texture-stage block followed by a sampler block. It returns false
// when the device or TEXOP_MAP has no such operation, which makes Build try the pass with fewer
// stages.
bool CDxShaderStage::BuildStage(uint32_t stage, const DxStageDef& d, uint32_t* alphaRef) {
    const uint32_t compat = m_context->info.compatFlags;
    if (d.colorOp >= GR_TEXOPS || (d.alphaOp >= GR_TEXOPS && d.alphaOp != ALPHAOP_KEEP))
        return false;
    if ((d.colorOp == TEXOP_BUMP || d.alphaOp == TEXOP_BUMP) && (compat & DX_COMPAT_NO_BUMP_MAPPING))
        return false;
    const TexOp& color = TEXOP_MAP[d.colorOp];
    if (color.op == D3DTOP_DISABLE)
        return false;

    CBlock tss;
    tss.Set(D3DTSS_COLOROP, color.op);
    uint32_t a = Argument(d.argFlags, 0x1, 0x10, 0x4);
    // The first stage has no earlier result to read, so its first argument must name a real
    // source.
    ASSERT_TEXT(stage || a != D3DTA_CURRENT, "stage");
    // The flag and the table's complement cancel each other: operation 15 with flag 0x40 set
    // becomes a plain modulate.
    if (((d.argFlags & 0x40) != 0) != (color.complement != 0))
        a |= D3DTA_COMPLEMENT;
    uint32_t b = Argument(d.argFlags, 0, 0x400, 0x100);
    if (d.argFlags & 0x1000)
        b |= D3DTA_COMPLEMENT;
    // The complement was applied before the exchange, so it stays with its argument whichever slot
    // that lands in.
    tss.Set(color.swap ? D3DTSS_COLORARG2 : D3DTSS_COLORARG1, a);
    tss.Set(color.swap ? D3DTSS_COLORARG1 : D3DTSS_COLORARG2, b);

    // Passes alpha through: ALPHAARG2 is not set, and its Direct3D default is the current value.
    // alphaRef also keeps what an earlier stage gave it.
    if (d.alphaOp == ALPHAOP_KEEP) {
        tss.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    } else {
        const TexOp& alpha = TEXOP_MAP[d.alphaOp];
        if (alpha.op == D3DTOP_DISABLE)
            return false;
        tss.Set(D3DTSS_ALPHAOP, alpha.op);
        uint32_t aa = Argument(d.argFlags, 0x2, 0x20, 0x8);
        ASSERT_TEXT(stage || aa != D3DTA_CURRENT, "stage");
        if (((d.argFlags & 0x80) != 0) != (alpha.complement != 0))
            aa |= D3DTA_COMPLEMENT;
        uint32_t ab = Argument(d.argFlags, 0, 0x800, 0x200);
        if (d.argFlags & 0x2000)
            ab |= D3DTA_COMPLEMENT;
        tss.Set(alpha.swap ? D3DTSS_ALPHAARG2 : D3DTSS_ALPHAARG1, aa);
        tss.Set(alpha.swap ? D3DTSS_ALPHAARG1 : D3DTSS_ALPHAARG2, ab);
        *alphaRef = d.texFlags & 0x40000;
    }
    const bool textured = d.textureSlot != -1;
    if (textured && (d.texFlags & 0x1000))
        tss.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);


    // Defaults depend on the stage number, so the block is only valid for the stage it was built
    // for.
    tss.Write(&m_states, 1, [stage](uint32_t state) { return DxShaderStageDefault(stage, state); });
    DxStageSamplerBlock(m_context, d, &m_states);
    return true;
}

// Makes the pass current: stage and sampler blocks, then render states, fog colour and pixel
// shader. The pointers put into info lead into m_states, so they must not outlive this object.
uint32_t CDxShaderStage::ApplyPass(uint32_t pass, DxPassInfo* info) {
    ASSERT(pass < m_passCount);
    const uint32_t n = m_stageCount[pass];
    const uint32_t* words = &m_states[m_stateOffset[pass]];
    info->psConstMap = nullptr;
    info->psConstCount = 0;
    info->samplerCount = n - 1;
    info->coordCount = n - 1;
    info->coords = words + PASS_COORDS;
    info->textureSlots = reinterpret_cast<const int32_t*>(words + PASS_COORDS + n);
    info->texTransforms = reinterpret_cast<const int32_t*>(words + PASS_COORDS + 2 * n);
    info->passFlags = words[PASS_FLAGS];
    const uint32_t* block = DxStageApplyBlocks(m_context, n, words + PASS_COORDS + 3 * n);
    // Two mask words plus one value for each bit set, matching what CBlock::Write produces for
    // render states.
    const uint32_t rsWords = 2 + __builtin_popcount(block[0]) + __builtin_popcount(block[1]);
    IDxShaderApplyRenderStates(m_context, rsWords, block);
    // After the block, which may have put a fog colour of a compiled pass
    // back to its default.
    if (m_context->hazeEnabled)
        IDxShaderSetFogColor(m_context, DxStagePassFogColor(words[PASS_OP], m_context->hazeColorArgb));
    // Fixed-function stages take effect only while no pixel shader is bound.
    if (m_context->currentPixelShader) {
        DxCheck(m_context->device->SetPixelShader(nullptr));
        m_context->currentPixelShader = nullptr;
    }
    return 1;
}

}  // namespace

CDxShader* IDxShaderStageCreate(DxContext* context, uint32_t shaderId) {
    auto* shader = new CDxShaderStage(context, shaderId);
    // The slot holds the object while it is built, as its destructor expects.
    context->shaderArray[shaderId] = shader;
    shader->Build();
    // Deleting first empties the slot through the destructor, before the program shader is created
    // for the same number. A material that merely failed to build is still returned, with IsValid
    // giving 0.
    if (shader->WantsProgram()) {
        delete shader;
        return IDxShaderProgramCreate(context, shaderId);
    }
    return shader;
}

const uint32_t* DxShaderStageWords(const CDxShader* shader, uint32_t pass, uint32_t* count,
                                   uint32_t* stageCount) {
    // The cast gives null for a null pointer or another kind of shader, and the result is then
    // null too.
    const auto* stage = dynamic_cast<const CDxShaderStage*>(shader);
    return stage ? stage->Words(pass, count, stageCount) : nullptr;
}

// ---------------------------------------------------------------------------
// The parts of a pass that stage and program passes share.

uint32_t DxStageCoordWord(const DxStageDef& d) {
    if (d.textureSlot == -1)
        return 0xFFFFFFFFu;
    // Negative texArray values select generated coordinates; others are the number of a vertex set
    // and go into the low bits unchanged.
    uint32_t word;
    switch (d.texArray) {
        case -1: word = 0x2C; break;
        case -2: word = 0x2B; break;
        case -3: word = 0x2028; break;
        default:
            ASSERT_TEXT(d.texArray >= 0, "No valid case for switch variable 'texArray'");
            word = uint32_t(d.texArray);
            break;
    }
    // The same flag makes BuildStage ask for projected coordinates. It is accepted only with
    // generated, three-component coordinates.
    if (d.texFlags & 0x1000) {
        ASSERT_TEXT(d.texFlags & DDI_TEXFLAG_PROCEDURAL_3D, "texFlags & DDI_TEXFLAG_PROCEDURAL_3D");
        ASSERT_TEXT(d.texArray < 0, "texArray < 0");
        word |= 0x100;
    }
    // A transform decides the component count by its own bit, 2D or 3D; only generated coordinates
    // without one get 0x200. So texArray -1 alone gives 0x22C, and vertex set 1 with a 2D
    // transform gives 0x8001.
    if (d.texTransform != -1)
        word |= (d.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
    else if (d.texArray < 0)
        word |= 0x200;
    return word;
}

// No transform stays 0xFFFFFFFF. Otherwise flag 0x800000 moves the reference up by 0x100, so
// transform 3 becomes 0x103.
uint32_t DxStageTransformRef(const DxStageDef& d) {
    uint32_t ref = uint32_t(d.texTransform);
    if (d.texTransform != -1 && (d.texFlags & 0x800000))
        ref += 0x100;
    return ref;
}

// Derives the pass's flag word, and sets lighting to 1 when a stage needs it. The closing
// definition is not examined for either.
uint32_t DxStagePassFlags(uint32_t pass, uint32_t n, const DxStageDef* defs,
                          uint32_t materialFlags, uint32_t* lighting) {
    uint32_t passFlags = 0;
    // Never set for the first pass. The loop below only clears this bit, so a single textured
    // stage with flag 0x80000 removes it for the whole pass.
    if (pass && (materialFlags & 0x44000000))
        passFlags |= 0x10;
    if (materialFlags & 0x1800020)
        passFlags |= 0x4;
    else if (materialFlags & 0x40)
        passFlags |= 0x8;
    *lighting = 0;
    for (uint32_t s = 0; s + 1 < n; ++s) {
        const DxStageDef& d = defs[s];
        if (d.textureSlot != -1 && (d.texFlags & 0x80000))
            passFlags &= ~0x10u;
        if (d.texTransform != -1) {
            passFlags |= 0x800;
            if (d.texFlags & 0x800000)
                passFlags |= 0x400;
        }
        // Bits 0x30 are those by which BuildStage picks diffuse as the first colour or alpha
        // argument, so such a stage needs a lit vertex colour.
        if ((d.texFlags & 0x60) || (d.argFlags & 0x30))
            *lighting = 1;
    }
    return passFlags;
}

void DxStageRenderBlock(uint32_t passOp, uint32_t alphaRef, uint32_t materialFlags,
                        uint32_t closingTexFlags, std::vector<uint32_t>* out) {
    ASSERT(passOp < GR_TEXOPS);
    CBlock rs;
    if (passOp) {
        rs.Set(D3DRS_ALPHABLENDENABLE, 1);
        rs.Set(D3DRS_SRCBLEND, PASS_BLEND[passOp].src);
        rs.Set(D3DRS_DESTBLEND, PASS_BLEND[passOp].dest);
    }
    if (PASS_BLEND[passOp].alphaTest) {
        rs.Set(D3DRS_ALPHATESTENABLE, 1);
        // A reference of 0 with greater-or-equal lets every alpha value pass.
        if (passOp == 5) {
            rs.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
            rs.Set(D3DRS_ALPHAREF, 0);
        } else {
            // Operations 2 and 8 test the other way round, so their reference is mirrored: 128
            // becomes at most 127, 1 becomes at most 254, and 192 becomes at most 63.
            const uint32_t r = alphaRef ? 192 : (passOp == 1 || passOp == 2) ? 128 : 1;
            if (passOp == 2 || passOp == 8) {
                rs.Set(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
                rs.Set(D3DRS_ALPHAREF, 255 - r);
            } else {
                rs.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                rs.Set(D3DRS_ALPHAREF, r);
            }
        }
    }
    // When both cull flags are set, 0x4 wins.
    rs.Set(D3DRS_CULLMODE, (materialFlags & 0x4) ? D3DCULL_CCW
                           : (materialFlags & 0x8) ? D3DCULL_CW
                                                   : D3DCULL_NONE);
    // The first matching flag wins. Flag 0x2000000 changes the comparison and leaves the pass
    // operation at its default. Whether stencilling is enabled is not set in this block.
    if (materialFlags & 0x800000)
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    else if (materialFlags & 0x1000000)
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    else if (materialFlags & 0x2000000)
        rs.Set(D3DRS_STENCILFUNC, D3DCMP_LESS);
    else
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    if (closingTexFlags & 0x400000)
        rs.Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    rs.Write(out, 2, DxShaderRenderStateDefault);
}

void DxStageSamplerBlock(const DxContext* context, const DxStageDef& d,
                         std::vector<uint32_t>* out) {
    const bool textured = d.textureSlot != -1;
    CBlock sampler;
    sampler.Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    uint32_t metric12 = 0;
    // The metric counts only if the query succeeds and gives exactly 1. It then asks for linear
    // mipmapping below as well, even if the device cannot filter anisotropically.
    const bool wantAniso = DxQueryModeMetric(context, 12, &metric12) && metric12 == 1;
    const uint32_t devCaps = context->info.devCaps;
    if (((d.texFlags & 0x2000) || wantAniso) && (devCaps & 0x2) && d.colorOp != TEXOP_BUMP &&
        d.alphaOp != TEXOP_BUMP) {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        // The highest level whose capability bit is present; with bit 0x2 alone it is 4.
        sampler.Set(D3DSAMP_MAXANISOTROPY, (devCaps & 0x8) ? 16 : (devCaps & 0x4) ? 8 : 4);
    } else {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    // Flag 0x10000 forces point mipmapping over every request for linear.
    const bool linearMip =
        (context->trilinearFilter || (d.texFlags & 0x20000) || wantAniso) && !(d.texFlags & 0x10000);
    sampler.Set(D3DSAMP_MIPFILTER, linearMip ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    // The negative bias picks larger, sharper mip levels and wins if both flags are set.
    if (d.texFlags & 0x8000)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, DxstageFloatBits(-0.5f));
    else if (d.texFlags & 0x4000)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, DxstageFloatBits(0.5f));
    if (textured && (d.texFlags & 0x80))
        sampler.Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    if (textured && (d.texFlags & 0x100))
        sampler.Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    sampler.Write(out, 1, DxShaderSamplerDefault);
}

// Blocks carry no length, so each one's size comes from its mask and must be added before the next
// can be read. The returned pointer is just past the last stage, where ApplyPass expects the
// render-state block; stages must therefore include the closing one.
const uint32_t* DxStageApplyBlocks(DxContext* context, uint32_t stages, const uint32_t* blocks) {
    for (uint32_t s = 0; s < stages; ++s) {
        const uint32_t stageWords = 1 + __builtin_popcount(blocks[0]);
        IDxShaderApplyStageStates(context, s, stageWords, blocks);
        blocks += stageWords;
        const uint32_t samplerWords = 1 + __builtin_popcount(blocks[0]);
        IDxShaderApplySamplerStates(context, s, samplerWords, blocks);
        blocks += samplerWords;
    }
    return blocks;
}
