// The check of compiled-shader material chunks ("DX9S") and the state
// defaults it relies on. Pure code without the operating system's headers,
// so that the native sanitizer build can fuzz it: the chunk comes from a
// material file and is checked whole before anything is built from it.
#pragma once

#include <cstdint>
#include <cstring>

enum : uint32_t {
    SHADER_RS_COUNT = 64,
    SHADER_SAMPLER_STATE_COUNT = 32,
    SHADER_TSS_COUNT = 32,
    SHADER_MAX_STAGES = 7,
    SHADER_MAX_PASSES = 8,
    SHADER_MAX_VS_CONST = 53,
    SHADER_MAX_PS_CONST = 8,
    SHADER_BUILTIN_CONSTS = 54,
};

// A state without a default.
constexpr uint32_t NODEF = 0xFFFFFFFFu;

// A state number and its default value, by the Direct3D 9 numbers (the
// back end checks each against the runtime's names).
struct DxStateDefault {
    uint32_t state;
    uint32_t value;
};
// Render states with a default: fill mode solid, alpha test off, source
// blend one, destination blend zero, cull counter-clockwise, alpha
// reference 0, alpha function always, alpha blending off, fog colour 0,
// stencil pass keep, stencil function always.
inline constexpr DxStateDefault DX_RS_DEFAULTS[] = {
    {8, 3}, {15, 0}, {19, 2}, {20, 1}, {22, 3}, {24, 0},
    {25, 8}, {27, 0}, {34, 0}, {55, 1}, {56, 8},
};
// Sampler states with a default: address U and V wrap, magnification and
// minification point, no mip filter, mip bias 0, anisotropy 1.
inline constexpr DxStateDefault DX_SAMPLER_DEFAULTS[] = {
    {1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 0}, {8, 0}, {10, 1},
};

// Defaults by state number (NODEF without one).
uint32_t DxShaderRenderStateDefault(uint32_t renderState);
uint32_t DxShaderSamplerDefault(uint32_t samplerState);

// True when the "DX9S" chunk at chunk (available bytes readable) is whole:
// its tables, records, names, blocks, indices and counts all inside it and
// in range, so that building and drawing from it cannot fail on data.
bool DxShaderBinaryCheck(const uint8_t* chunk, uint64_t available);

inline uint32_t DxBitCount(uint32_t v) {
    uint32_t n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

// Reads of a chunk whose extent is known; every position is checked before
// it is read.
class CDxChunkReader {
public:
    CDxChunkReader(const uint8_t* base, uint64_t size) : m_base(base), m_size(size) {}

    bool Fits(uint64_t pos, uint64_t bytes) const { return pos <= m_size && bytes <= m_size - pos; }
    uint32_t U32(uint64_t pos) const {
        uint32_t v;
        std::memcpy(&v, m_base + pos, 4);
        return v;
    }
    // The position a relative offset at pos names (an offset is added to
    // the address of the field that holds it).
    uint64_t Rel(uint64_t pos) const { return pos + U32(pos); }
    // A NUL-terminated name inside the chunk.
    bool NameFits(uint64_t pos) const {
        if (pos >= m_size)
            return false;
        return std::memchr(m_base + pos, 0, size_t(m_size - pos)) != nullptr;
    }
    const uint8_t* At(uint64_t pos) const { return m_base + pos; }

private:
    const uint8_t* m_base;
    uint64_t m_size;
};
