// Plain decoders of DXT1 and DXT5 blocks for the benchmarks' checks, written
// from the block layout alone: the codec's own unpackers are what is checked.
#pragma once

#include <cstdint>

// A DXT5 block decoded plainly into 16 ARGB 8888 pixels (row by row): the
// alpha pair with eight or six-plus-two steps, the colour pair (5:6:5,
// bits repeated) with its two thirds.
inline void PlainDecodeDxt5(const uint8_t* block, uint32_t* out) {
    uint32_t alpha[8] = {block[0], block[1]};
    if (alpha[0] > alpha[1]) {
        for (uint32_t i = 1; i < 7; ++i)
            alpha[i + 1] = ((7 - i) * alpha[0] + i * alpha[1]) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            alpha[i + 1] = ((5 - i) * alpha[0] + i * alpha[1]) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t alphaBits = 0;
    for (uint32_t i = 0; i < 6; ++i)
        alphaBits |= (uint64_t)block[2 + i] << (8 * i);
    const uint32_t c0 = block[8] | block[9] << 8, c1 = block[10] | block[11] << 8;
    uint32_t rgb[4][3];
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t c = k ? c1 : c0;
        const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        rgb[k][0] = r << 3 | r >> 2;
        rgb[k][1] = g << 2 | g >> 4;
        rgb[k][2] = b << 3 | b >> 2;
    }
    for (uint32_t ch = 0; ch < 3; ++ch) {
        rgb[2][ch] = (2 * rgb[0][ch] + rgb[1][ch]) / 3;
        rgb[3][ch] = (rgb[0][ch] + 2 * rgb[1][ch]) / 3;
    }
    const uint32_t colourBits = block[12] | block[13] << 8 | block[14] << 16 | (uint32_t)block[15] << 24;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t* c = rgb[(colourBits >> (2 * i)) & 3];
        out[i] = alpha[(alphaBits >> (3 * i)) & 7] << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
}

// A DXT1 block: four colours when the first 5:6:5 colour is the greater,
// else three and transparent black.
inline void PlainDecodeDxt1(const uint8_t* block, uint32_t* out) {
    const uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    uint32_t rgb[4][3];
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t c = k ? c1 : c0;
        const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        rgb[k][0] = r << 3 | r >> 2;
        rgb[k][1] = g << 2 | g >> 4;
        rgb[k][2] = b << 3 | b >> 2;
    }
    uint32_t alpha[4] = {255, 255, 255, 255};
    for (uint32_t ch = 0; ch < 3; ++ch) {
        if (c0 > c1) {
            rgb[2][ch] = (2 * rgb[0][ch] + rgb[1][ch]) / 3;
            rgb[3][ch] = (rgb[0][ch] + 2 * rgb[1][ch]) / 3;
        } else {
            rgb[2][ch] = (rgb[0][ch] + rgb[1][ch]) / 2;
            rgb[3][ch] = 0;
        }
    }
    if (c0 <= c1)
        alpha[3] = 0;
    const uint32_t bits = block[4] | block[5] << 8 | block[6] << 16 | (uint32_t)block[7] << 24;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t k = (bits >> (2 * i)) & 3;
        out[i] = alpha[k] << 24 | rgb[k][0] << 16 | rgb[k][1] << 8 | rgb[k][2];
    }
}
