/*
 * Tests the DXT5 alpha sampler and the in-place alpha rewriting on blocks built by hand.
 * SetAlphaBlock writes chosen endpoints and one texel code, and DecodedAlpha reads a texel back
 * through the separate block decoder, which gives an independent value to compare with. The
 * rewriting tests also check the bytes around the alpha, since colour, skipped blocks and memory
 * past a level must stay unchanged.
 */
#include "engine/gr/img/imgunpack.h"

#include <cstring>
#include <vector>

#include "engine/gr/img/imgdxt.h"
#include "testsupport/vh_test.h"

namespace {

// A DXT5 block whose alpha endpoints are a0, a1 and whose texel t has code m
// (every other texel code 0).
void SetAlphaBlock(uint8_t* block, uint32_t a0, uint32_t a1, uint32_t t, uint32_t m) {
    // Texel t owns bits 3t to 3t + 2 of a 48-bit number, which the loop stores low byte first. For
    // t = 15 and m = 7 only the top three bits of block[7] are set.
    const uint64_t codes = (uint64_t)m << (3 * t);
    block[0] = (uint8_t)a0;
    block[1] = (uint8_t)a1;
    for (uint32_t i = 0; i < 6; ++i)
        block[2 + i] = (uint8_t)(codes >> (8 * i));
}

uint32_t DecodedAlpha(const uint8_t* block, uint32_t t) {
    uint32_t pixels[16];
    ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
    return pixels[t] >> 24;
}

TEST(ImgSampleAlpha, FindsTheTexelsBlockAndCode) {
    struct Case {
        const char* what;
        Coord2u dims;
        ImgUv uv;
        uint32_t block, texel;
    };
    // In the first case texel (255, 255) is in block 63 + 63 x 64 = 4095, at 3 + 4 x 3 = 15 inside
    // it. Sizes that are no multiple of 4 check that the blocks per row are rounded up.
    const Case cases[] = {
        {"last texel of 256 x 256", {256, 256}, {1, 1}, 4095, 15},
        {"middle of 4 x 4", {4, 4}, {0.5f, 0.5f}, 0, 5},
        {"first texel", {16, 16}, {0, 0}, 0, 0},
        // Two blocks a row: texel (5, 7) is in block 1 + 1 x 2, not in
        // block 1 + (1 x 6) / 4.
        {"6 x 8", {6, 8}, {1, 1}, 3, 13},
        {"5 x 1", {5, 1}, {1, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t blocks = ((c.dims.x + 3) / 4) * ((c.dims.y + 3) / 4);
        std::vector<uint8_t> level(16 * blocks, 0);
        // Every block reads 77 everywhere but the wanted one's texel, 200.
        for (uint32_t b = 0; b < blocks; ++b)
            SetAlphaBlock(&level[16 * b], 77, 77, 0, 0);
        SetAlphaBlock(&level[16 * c.block], 200, 100, c.texel, 0);
        // Code 1 selects the second endpoint for the wanted texel alone: it reads 200, its
        // neighbours 100 and the other blocks 77, so a wrong texel and a wrong block fail with
        // different values.
        SetAlphaBlock(&level[16 * c.block], 100, 200, c.texel, 1);
        EXPECT_EQ(ImgSampleAlphaDxt5(level.data(), GR_FORMAT_DXT5, c.dims, c.uv), 200u);
    }
}

TEST(ImgSampleAlpha, InterpolantsAgainstTheBlockDecoder) {
    struct Case {
        uint32_t a0, a1, m, sampled, decoded;
    };
    // For 10, 22 and code 2 the sampler computes (4 x 10 + 22 + 3) / 5 = 13 where the decoder
    // gives 12. The first endpoint being larger switches to eight values: 40, 10 and code 7 give
    // (40 + 6 x 10 + 3) / 7 = 14.
    const Case cases[] = {
        {10, 20, 2, 12, 12},  // six values: both round alike here
        {10, 22, 2, 13, 12},  // the sampler adds 3 before dividing by 5
        {10, 22, 6, 0, 0},   {10, 22, 7, 255, 255}, {40, 10, 2, 36, 36},
        {40, 10, 7, 14, 14}, {40, 10, 1, 10, 10},   {40, 10, 0, 40, 40},
    };
    uint8_t block[16] = {};
    for (const Case& c : cases) {
        SetAlphaBlock(block, c.a0, c.a1, 0, c.m);
        EXPECT_EQ(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT5, Coord2u{4, 4}, ImgUv{0, 0}), c.sampled)
            << c.a0 << " " << c.a1 << " " << c.m;
        EXPECT_EQ(DecodedAlpha(block, 0), c.decoded) << c.a0 << " " << c.a1 << " " << c.m;
    }
}

// Each call breaks one condition only, so the expected text names the assertion that fired. A
// width of 0 would otherwise wrap in dims.x - 1.
TEST(ImgSampleAlpha, CallerContracts) {
    uint8_t block[16] = {};
    EXPECT_ASSERTS(ImgSampleAlphaDxt5(nullptr, GR_FORMAT_DXT5, Coord2u{4, 4}, ImgUv{0, 0}),
                   "bits");
    EXPECT_ASSERTS(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT3, Coord2u{4, 4}, ImgUv{0, 0}),
                   "format == GR_FORMAT_DXT5");
    EXPECT_ASSERTS(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT5, Coord2u{0, 4}, ImgUv{0, 0}),
                   "dims.x && dims.y");
    EXPECT_ASSERTS(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT5, Coord2u{4, 4}, ImgUv{1.5f, 0}),
                   "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1");
}

TEST(ImgUnpack, Argb8888MapsEveryLevelsAlpha) {
    struct Case {
        uint32_t flag, before, after;
    };
    // The values sit at the edges of the two masks: 127 is the last that doubles under flag 1, and
    // 255 under flag 0 reaches only 2 x 127 = 254.
    const Case cases[] = {{1, 64, 128}, {1, 127, 254}, {1, 200, 255}, {1, 0, 0},
                          {0, 200, 144}, {0, 128, 0},  {0, 100, 0},   {0, 255, 254}};
    for (const Case& c : cases) {
        // 4 x 2, 2 x 1 and 1 x 1 levels.
        std::vector<uint32_t> l0(8, c.before << 24 | 0x123456), l1(2, c.before << 24 | 0xABCDEF),
            l2(1, c.before << 24);
        l1.push_back(0x22222222);  // past the level: untouched
        void* levels[3] = {l0.data(), l1.data(), l2.data()};
        ImgUnpack(levels, GR_FORMAT_ARGB_8888, Coord2u{4, 2}, 3, c.flag);
        for (uint32_t p : l0)
            EXPECT_EQ(p, c.after << 24 | 0x123456) << c.flag << " " << c.before;
        EXPECT_EQ(l1[0], c.after << 24 | 0xABCDEF);
        EXPECT_EQ(l1[1], c.after << 24 | 0xABCDEF);
        EXPECT_EQ(l1[2], 0x22222222u);
        EXPECT_EQ(l2[0], c.after << 24);
    }
}

TEST(ImgUnpack, Dxt5ReencodesTheAlphaBlocks) {
    // Alpha {0, 127, 128} with flag 1 becomes {0, 254, 255}; the colour half
    // stays. A block whose first endpoint is 0 stays as it is.
    uint32_t pixels[16];
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i % 3 == 0 ? 0u : i % 3 == 1 ? 127u : 128u) << 24;
    uint32_t alpha[2];
    ImgDxtEncodeInterpAlpha(alpha, pixels);
    uint8_t level[32];
    memcpy(level, alpha, 8);
    memset(level + 8, 0x5A, 8);
    // Endpoint 0 below 200 selects six values, where code 7 means 255. The block thus holds an
    // alpha that is not 0, and only the test on its first byte keeps it from being mapped.
    SetAlphaBlock(level + 16, 0, 200, 0, 7);
    memset(level + 24, 0x6B, 8);
    uint8_t before[32];
    memcpy(before, level, 32);
    void* levels[1] = {level};
    ImgUnpack(levels, GR_FORMAT_DXT5, Coord2u{8, 4}, 1, 1);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(DecodedAlpha(level, i), i % 3 == 0 ? 0u : i % 3 == 1 ? 254u : 255u) << i;
    // The 24 bytes are the first block's colour half and the whole second block.
    EXPECT_EQ(0, memcmp(level + 8, before + 8, 24));
    // Flag 0 on the same block: {0, 0, 0}.
    memcpy(level, before, 32);
    ImgUnpack(levels, GR_FORMAT_DXT5, Coord2u{8, 4}, 1, 0);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(DecodedAlpha(level, i), 0u) << i;
}

// Flag 2 hashes to the same key as flag 0, so this also checks that the lookup compares the flag
// itself. The assertion stops each call before the level is touched.
TEST(ImgUnpack, OnlyTheRegisteredFormatsAndFlags) {
    uint32_t pixel = 0;
    void* levels[1] = {&pixel};
    EXPECT_ASSERTS(ImgUnpack(levels, GR_FORMAT_ARGB_8888, Coord2u{1, 1}, 1, 2), "unpack");
    EXPECT_ASSERTS(ImgUnpack(levels, GR_FORMAT_DXT3, Coord2u{1, 1}, 1, 1), "unpack");
    EXPECT_ASSERTS(ImgUnpack(levels, GR_FORMAT_XRGB_8888, Coord2u{1, 1}, 1, 0), "unpack");
}

}  // namespace
