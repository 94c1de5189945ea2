// The check of compiled-shader material chunks: every table, record, name,
// state block, index and count must lie inside the chunk and in range, so
// that nothing built from an accepted chunk reads outside it or trips an
// assertion on data.
#include "engine/gr/dx9/dxshadercheck.h"

#include <vector>

// A linear search of the short default table. NODEF doubles as the answer for an unknown state,
// which is how BlockFits recognises a state that could not be put back.
uint32_t DxShaderRenderStateDefault(uint32_t renderState) {
    for (const DxStateDefault& d : DX_RS_DEFAULTS)
        if (d.state == renderState)
            return d.value;
    return NODEF;
}

uint32_t DxShaderSamplerDefault(uint32_t samplerState) {
    for (const DxStateDefault& d : DX_SAMPLER_DEFAULTS)
        if (d.state == samplerState)
            return d.value;
    return NODEF;
}

namespace {

// U32 copies four bytes as they lie in memory, so on a little-endian machine the first character
// is the low byte: 0x44 is the D of DX9S.
constexpr uint32_t ID_DX9S = 0x53395844;  // "DX9S"
constexpr uint32_t ID_SHAD = 0x44414853;  // "SHAD"
constexpr uint32_t ID_TECH = 0x48434554;  // "TECH"
constexpr uint32_t ID_PASS = 0x53534150;  // "PASS"
// Minimum sizes that cover the fixed fields read below. The last header field starts at 28 and
// needs four bytes, hence 32; once a size has been checked, those fields are read without further
// tests.
constexpr uint32_t HEADER_BYTES = 32;
constexpr uint32_t SAMPLER_BYTES = 12;
constexpr uint32_t SHAD_BYTES = 28;
constexpr uint32_t TECH_BYTES = 28;
constexpr uint32_t PASS_BYTES = 52;

// A table of count entries at pos, each the relative offset of a record of
// at least minBytes: every record's position, or false.
bool Table(const CDxChunkReader& r, uint64_t pos, uint32_t count, uint64_t minBytes,
           std::vector<uint64_t>* records) {
    // The count is widened before the multiplication. In 32 bits a count of 0x40000000 would wrap
    // to zero bytes and pass.
    if (!r.Fits(pos, uint64_t(count) * 4))
        return false;
    // The technique loop hands in the same vector for one technique after another, so old
    // positions must go first.
    records->clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t record = r.Rel(pos + 4 * uint64_t(i));
        if (!r.Fits(record, minBytes))
            return false;
        records->push_back(record);
    }
    return true;
}

// A state block of count words at pos: one mask word (two for render
// states) and one value per set bit; every named state must have a default
// so that a later block can put it back.
bool BlockFits(const CDxChunkReader& r, uint64_t pos, uint32_t count, bool renderStates) {
    if (!r.Fits(pos, uint64_t(count) * 4))
        return false;
    const uint32_t masks = renderStates ? 2 : 1;
    if (count < masks)
        return false;
    uint32_t bits = 0;
    for (uint32_t m = 0; m < masks; ++m) {
        const uint32_t mask = r.U32(pos + 4 * m);
        bits += DxBitCount(mask);
        for (uint32_t i = 0; i < 32; ++i) {
            if (!(mask & (1u << i)))
                continue;
            // Bit i of mask word m stands for state 32 * m + i, so bit 2 of the second word is
            // render state 34.
            const uint32_t def = renderStates ? DxShaderRenderStateDefault(32 * m + i)
                                              : DxShaderSamplerDefault(i);
            if (def == NODEF)
                return false;
        }
    }
    // The count must match exactly. Render-state masks 0x08000100 and 0 name states 8 and 27, so
    // the block has two masks and two values, four words.
    return count == masks + bits;
}

// Follows the token offset without a check of its own, so it may be called only once the shader
// loop has accepted the record.
bool IsPixelShader(const CDxChunkReader& r, uint64_t shad) {
    return (r.U32(r.Rel(shad + 12)) >> 16) == 0xFFFF;
}

}  // namespace

bool DxShaderBinaryCheck(const uint8_t* chunk, uint64_t available) {
    if (!chunk || available < 8)
        return false;
    CDxChunkReader head(chunk, available);
    if (head.U32(0) != ID_DX9S)
        return false;
    // The stored size leaves out the eight bytes of tag and size. The sum is made in 64 bits so
    // that a huge stored size cannot wrap to a small one.
    const uint64_t size = 8 + uint64_t(head.U32(4));
    if (size > available || size < HEADER_BYTES)
        return false;
    // From here on the limit is the chunk's own size and not the bytes available, so an offset
    // cannot reach data that follows the chunk.
    const CDxChunkReader r(chunk, size);
    const uint32_t samplerCount = r.U32(8);
    const uint32_t shaderCount = r.U32(16);
    const uint32_t techniqueCount = r.U32(24);
    std::vector<uint64_t> samplers, shaders, techniques, passes;
    if (!Table(r, r.Rel(12), samplerCount, SAMPLER_BYTES, &samplers) ||
        !Table(r, r.Rel(20), shaderCount, SHAD_BYTES, &shaders) ||
        !Table(r, r.Rel(28), techniqueCount, TECH_BYTES, &techniques))
        return false;
    for (uint64_t s : samplers) {
        const uint32_t words = r.U32(s + 4);
        if (words && !BlockFits(r, r.Rel(s + 8), words, false))
            return false;
    }
    for (uint64_t s : shaders) {
        if (r.U32(s) != ID_SHAD || !r.Fits(s, 8 + uint64_t(r.U32(s + 4))))
            return false;
        const uint32_t tokenCount = r.U32(s + 8);
        const uint64_t tokens = r.Rel(s + 12);
        // A shader needs at least its version token and its end token, which are both read next.
        if (tokenCount < 2 || !r.Fits(tokens, uint64_t(tokenCount) * 4))
            return false;
        const uint32_t version = r.U32(tokens) >> 16;
        if ((version != 0xFFFE && version != 0xFFFF) ||
            r.U32(tokens + 4 * uint64_t(tokenCount - 1)) != 0x0000FFFF)
            return false;
        const uint32_t constantCount = r.U32(s + 16);
        if (!constantCount)
            continue;
        const uint64_t constants = r.Rel(s + 20);
        const uint64_t names = r.Rel(s + 24);
        if (!r.Fits(constants, uint64_t(constantCount) * 4) ||
            !r.Fits(names, uint64_t(constantCount) * 4))
            return false;
        // Constants land in the registers whose values the back end keeps.
        const uint32_t registers = version == 0xFFFF ? SHADER_MAX_PS_CONST : SHADER_MAX_VS_CONST;
        // The low half of the word is the first register and the high half the count. For a pixel
        // shader, register 7 with count 1 ends at 8 and passes, while count 2 ends at 9 and is
        // refused, as is a count of zero.
        for (uint32_t i = 0; i < constantCount; ++i) {
            const uint32_t word = r.U32(constants + 4 * uint64_t(i));
            if (!(word >> 16) || (word & 0xFFFF) + (word >> 16) > registers)
                return false;
            if (!r.NameFits(r.Rel(names + 4 * uint64_t(i))))
                return false;
        }
    }
    for (uint64_t t : techniques) {
        if (r.U32(t) != ID_TECH || !r.NameFits(r.Rel(t + 8)))
            return false;
        if (!Table(r, r.Rel(t + 20), r.U32(t + 16), PASS_BYTES, &passes))
            return false;
        for (uint64_t p : passes) {
            if (r.U32(p) != ID_PASS)
                return false;
            const uint32_t stateWords = r.U32(p + 8);
            if (stateWords && !BlockFits(r, r.Rel(p + 12), stateWords, true))
                return false;
            const uint32_t stages = r.U32(p + 16);
            if (stages > SHADER_MAX_STAGES)
                return false;
            if (stages) {
                const uint64_t list = r.Rel(p + 20);
                if (!r.Fits(list, uint64_t(stages) * 4))
                    return false;
                for (uint32_t i = 0; i < stages; ++i)
                    if (r.U32(list + 4 * uint64_t(i)) >= samplerCount)
                        return false;
            }
            const uint32_t pixelShader = r.U32(p + 24);
            // The range test comes first because it guards the lookup in shaders.
            if (pixelShader >= shaderCount || !IsPixelShader(r, shaders[pixelShader]))
                return false;
            const uint32_t vertexShader = r.U32(p + 28);
            // An index at or past shaderCount is accepted and names no compiled vertex shader; an
            // index in range must not name a pixel shader.
            if (vertexShader < shaderCount && IsPixelShader(r, shaders[vertexShader]))
                return false;
            const uint32_t texGenCount = r.U32(p + 32);
            // More than seven generators would trip the shader cache's assertion on the count.
            if (texGenCount > 7)
                return false;
            if (texGenCount && (!r.Fits(r.Rel(p + 36), uint64_t(texGenCount) * 4) ||
                                !r.Fits(r.Rel(p + 40), uint64_t(texGenCount) * 4)))
                return false;
        }
    }
    return true;
}

