// The alpha blending tables every blending converter reads.
//
// A blend works with a 4-bit weight a (0-15). g_alphaBlendTable[a][v] is a
// channel value v (0-255) scaled by a / 15: for a = 0..7 it is
// floor((v * a + 8) / 15), for a = 8..15 it is v - [15 - a][v], so that
// [a][s] + [15 - a][d] never exceeds 255 and blending equal values returns
// that value exactly. g_alphaExpandTable[i] is the 4-bit alpha i as the alpha
// byte of an ARGB 8888 word (i * 0x11000000). Both are constant and checked
// against their rules at start-up.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::array<uint32_t, 256>, 16> g_alphaBlendTable;
extern const std::array<uint32_t, 16> g_alphaExpandTable;

// An 8-bit source alpha as a blend weight: floor((alpha * 15 + 128) / 255).
inline uint32_t ImgAlphaBlendWeight(uint32_t alpha) {
    return (alpha * 15 + 128) / 255;
}

// One channel of a blend by weight a4: a4 / 15 of s, the rest of d.
inline uint32_t ImgAlphaBlend(uint32_t a4, uint32_t s, uint32_t d) {
    return g_alphaBlendTable[a4][s] + g_alphaBlendTable[15 - a4][d];
}
