/*
 * Checks the mip-map builder against stored reference results, then against answers worked out by
 * hand, then the driver's choice of filter and its fatal errors. The reference tests regenerate
 * each input from a seed with a small generator, build the levels and compare checksums or encoded
 * blocks. For block formats the expected texels pass through the library's own encoder first, so
 * those tests judge the averaging and not the encoder. The driver test records calls through the
 * hook, which is state shared by the whole program and is removed at the end.
 */
#include "engine/gr/img/imgmip.h"

#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/crc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip_int.h"
#include "testsupport/vh_test.h"

namespace {

// A pixel-format case: the seed regenerates level 0, and crc covers levels 1 and up, chained in
// order.
struct ImgMipChainRow {
    uint32_t format, width, height, seed, crc;
};
// A block-format case: its averaged texels start at firstTexel in the shared texel table, 16 for
// each of the blocks of level 1.
struct ImgMipBlockRow {
    uint32_t format, width, height, seed, firstTexel, blocks;
};

#include "engine/gr/img/img_mip_reference.inc"

struct MipXorshift {
    uint32_t x;
    // The order and the distances of the three shifts define the sequence the reference was made
    // from, so changing one changes the inputs. A state of zero would stay zero, so a seed must
    // not be zero.
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

// The weight field the reference's input generator sets or clears.
struct Weight {
    uint32_t shift, width;
};
// Gives the alpha field, or byte 3 for XRGB 8888, which its filter weighs by as well. Width 0
// marks a format without weights, whose pixels stay fully random.
Weight InputWeight(uint32_t format) {
    switch (format) {
    case GR_FORMAT_ARGB_8888:
    case GR_FORMAT_XRGB_8888: return {24, 8};
    case GR_FORMAT_ARGB_4444: return {12, 4};
    case GR_FORMAT_ARGB_1555: return {15, 1};
    case GR_FORMAT_AL_88: return {8, 8};
    case GR_FORMAT_AL_44: return {4, 4};
    default: return {0, 0};
    }
}

uint32_t ImgmipPixelBytes(uint32_t format) {
    return ImgFmtGetBitCount(format) / 8;
}

// An image block whose level 0 holds the reference's input, for the pixel
// formats.
void** PixelInput(uint32_t format, Coord2u dims, uint32_t seed) {
    void** table = ImgMemAlloc(format, dims, 0, nullptr);
    const uint32_t bytes = ImgmipPixelBytes(format);
    const Weight weight = InputWeight(format);
    MipXorshift rng{seed};
    uint8_t* p = (uint8_t*)table[0];
    // Each pixel draws two numbers even when the format has no weight, so the sequence of numbers
    // does not depend on the format.
    for (uint32_t i = 0; i < dims.x * dims.y; ++i, p += bytes) {
        uint32_t v = rng.Next();
        const uint32_t pick = rng.Next() % 4;
        // With width 0 the mask is 0 and the conditions below leave v alone. Otherwise about half
        // the pixels get full weight, a quarter none and a quarter a random one. For ARGB 8888 the
        // mask is 255 << 24 = 0xFF000000.
        const uint32_t mask = ((1u << weight.width) - 1) << weight.shift;
        if (weight.width && (pick == 1 || pick == 2))
            v |= mask;
        else if (weight.width && pick == 3)
            v &= ~mask;
        // Copies the low-order bytes, in the order the filters read them, which relies on a
        // little-endian host.
        memcpy(p, &v, bytes);
    }
    return table;
}

uint32_t CrcOfLevels(void* const* table, uint32_t format, Coord2u dims, uint32_t first) {
    uint32_t crc = 0;
    // The loop relies on a null entry after the last level. Chaining the checksum through the
    // levels makes one value cover their contents and their order.
    for (uint32_t i = first; table[i]; ++i)
        crc = CrcCompute(crc, table[i], (size_t)ImgCalcFormatLevelSize(format, dims, i));
    return crc;
}

TEST(ImgMipReference, PixelFormatChainsMatch) {
    for (const ImgMipChainRow& row : s_imgMipChainRows) {
        SCOPED_TRACE(testing::Message() << ImgFmtGetName(row.format) << " " << row.width << " x "
                                        << row.height);
        const Coord2u dims = {row.width, row.height};
        void** table = PixelInput(row.format, dims, row.seed);
        const uint32_t levels = ImgCalcLevelCount(dims);
        ImgMipBuild(table, row.format, dims, nullptr, 1, levels);
        EXPECT_EQ(CrcOfLevels(table, row.format, dims, 1), row.crc);

        // The same chain with rows wider than the pixels: the gaps stay.
        const uint32_t bytes = ImgmipPixelBytes(row.format);
        std::vector<std::vector<uint8_t>> wide(levels);
        std::vector<uint32_t> pitches(levels);
        std::vector<void*> wideTable(levels + 1, nullptr);
        for (uint32_t i = 0; i < levels; ++i) {
            const uint32_t w = dims.x >> i ? dims.x >> i : 1, h = dims.y >> i ? dims.y >> i : 1;
            // The padding differs from level to level, so using the pitch of a neighbouring level
            // would misplace rows. A row of 4 pixels of 3 bytes on level 1 takes 12 + 5 + 1 = 18
            // bytes.
            pitches[i] = w * bytes + 5 + i;
            wide[i].assign((size_t)pitches[i] * h, 0xA5);
            wideTable[i] = wide[i].data();
            if (i == 0) {
                for (uint32_t y = 0; y < h; ++y)
                    memcpy(&wide[0][(size_t)y * pitches[0]], (uint8_t*)table[0] + y * w * bytes,
                           w * bytes);
            }
        }
        ImgMipBuild(wideTable.data(), row.format, dims, pitches.data(), 1, levels);
        for (uint32_t i = 1; i < levels; ++i) {
            const uint32_t w = dims.x >> i ? dims.x >> i : 1, h = dims.y >> i ? dims.y >> i : 1;
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* r = &wide[i][(size_t)y * pitches[i]];
                EXPECT_EQ(memcmp(r, (uint8_t*)table[i] + y * w * bytes, w * bytes), 0)
                    << "level " << i << " row " << y;
                // The gap bytes still hold the fill value unless a filter wrote past the end of
                // its row.
                for (uint32_t g = w * bytes; g < pitches[i]; ++g)
                    EXPECT_EQ(r[g], 0xA5) << "level " << i << " row " << y;
            }
        }
        MemFree(table);
    }
}

void Encoding(uint32_t format, uint32_t* alphaEnc, uint32_t* colorMode) {
    *alphaEnc = IMG_DXT_ALPHA_INTERP;
    *colorMode = IMG_DXT_COLOR_PLAIN;
    if (format == GR_FORMAT_DXT1)
        *alphaEnc = IMG_DXT_ALPHA_PUNCH;
    if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3)
        *alphaEnc = IMG_DXT_ALPHA_EXPLICIT;
    if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT4)
        *colorMode = IMG_DXT_COLOR_PREMULTIPLIED;
    if (format == GR_FORMAT_DXTA)
        *colorMode = IMG_DXT_COLOR_NONE;
}

// The reference gives the averaged texels; both sides are encoded by the
// library's encoder.
TEST(ImgMipReference, BlockLevelsEncodeTheAveragedTexels) {
    for (const ImgMipBlockRow& row : s_imgMipBlockRows) {
        SCOPED_TRACE(testing::Message() << ImgFmtGetName(row.format) << " " << row.width << " x "
                                        << row.height);
        const Coord2u dims = {row.width, row.height};
        void** table = ImgMemAlloc(row.format, dims, 2, nullptr);
        MipXorshift rng{row.seed};
        const uint64_t bytes = ImgCalcFormatLevelSize(row.format, dims, 0);
        for (uint64_t i = 0; i < bytes; i += 4) {
            const uint32_t w = rng.Next();
            memcpy((uint8_t*)table[0] + i, &w, 4);
        }
        ImgMipBuild(table, row.format, dims, nullptr, 1, 2);
        const uint32_t blockBytes = row.format == GR_FORMAT_DXT1 || row.format == GR_FORMAT_DXTA ? 8 : 16;
        // A fatal check, as the loop below reads row.blocks blocks from level 1 and would run past
        // it if the level were smaller.
        ASSERT_EQ(ImgCalcFormatLevelSize(row.format, dims, 1), (uint64_t)row.blocks * blockBytes);
        uint32_t alphaEnc, colorMode;
        Encoding(row.format, &alphaEnc, &colorMode);
        for (uint32_t b = 0; b < row.blocks; ++b) {
            uint32_t texels[16], words[4] = {}, count = 0;
            memcpy(texels, &s_imgMipBlockTexels[row.firstTexel + 16 * b], sizeof(texels));
            ImgDxtEncodeBlock(words, &count, texels, alphaEnc, colorMode);
            ASSERT_EQ(count * 4, blockBytes);
            EXPECT_EQ(memcmp((uint8_t*)table[1] + b * blockBytes, words, blockBytes), 0)
                << "block " << b;
        }
        MemFree(table);
    }
}

// Known answers of single pixels: level 0 as given, the one pixel of level 1.
TEST(ImgMipFilters, SinglePixelsOfEachFamily) {
    // In the 4444 case the alphas are 15, 1, 1, 1: the alpha is 18 / 4 = 4 and the red 8 * 15 / 18
    // = 6, so 0x4600. In the 565 case red and blue give (3 * 31 + 2) / 4 = 23 and green (3 * 63 +
    // 2) / 4 = 47.
    static const struct {
        const char* what;
        uint32_t format;
        Coord2u dims;
        uint32_t pixels[4];
        uint32_t expected;
    } cases[] = {
        {"opaque 10, 11, 11, 11 rounds to 11", GR_FORMAT_ARGB_8888, {2, 2},
         {0xFF0A0A0A, 0xFF0B0B0B, 0xFF0B0B0B, 0xFF0B0B0B}, 0xFF0B0B0B},
        {"transparent pixels do not darken", GR_FORMAT_ARGB_8888, {2, 2},
         {0xFFC80000, 0x00000000, 0x00000000, 0x00000000}, 0x3FC80000},
        {"weights truncate", GR_FORMAT_ARGB_8888, {2, 1}, {0x03030303, 0x02000000}, 0x02010101},
        {"XRGB weighs by byte 3 too", GR_FORMAT_XRGB_8888, {1, 2}, {0x01640000, 0x03000000},
         0x02190000},
        {"4444 weights are nibbles", GR_FORMAT_ARGB_4444, {2, 2}, {0xF800, 0x1000, 0x1000, 0x1000},
         0x4600},
        {"1555 one opaque: its colour, transparent", GR_FORMAT_ARGB_1555, {2, 2},
         {0x8000 | 9 << 10, 0x001F, 0x001F, 0x001F}, 9 << 10},
        {"1555 two opaque: their mean rounded down, opaque", GR_FORMAT_ARGB_1555, {2, 2},
         {0x8000 | 9 << 10, 0x8000 | 4 << 10, 0x001F, 0x001F}, 0x8000 | 6 << 10},
        {"1555 mixed pair: the opaque pixel", GR_FORMAT_ARGB_1555, {2, 1}, {0x7FFF, 0x8123},
         0x8123},
        {"1555 equal pair rounds up", GR_FORMAT_ARGB_1555, {1, 2}, {0x0001, 0x0002}, 0x0002},
        {"565 rounds each field", GR_FORMAT_RGB_565, {2, 2}, {0xFFFF, 0xFFFF, 0xFFFF, 0x0000},
         (23u << 11) | (47u << 5) | 23u},
        {"555 clears bit 15", GR_FORMAT_RGB_555, {2, 2}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x7FFF},
        {"AL 88 weighs luminance", GR_FORMAT_AL_88, {2, 1}, {0xFF80, 0x0010}, 0x7F80},
        {"AL 44 weighs luminance", GR_FORMAT_AL_44, {2, 1}, {0xF8, 0x11}, 0x87},
        {"A 8 is plain", GR_FORMAT_A_8, {2, 2}, {1, 2, 2, 2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        void** table = ImgMemAlloc(c.format, c.dims, 2, nullptr);
        const uint32_t bytes = ImgmipPixelBytes(c.format);
        for (uint32_t i = 0; i < c.dims.x * c.dims.y; ++i)
            memcpy((uint8_t*)table[0] + i * bytes, &c.pixels[i], bytes);
        ImgMipBuild(table, c.format, c.dims, nullptr, 1, 2);
        uint32_t result = 0;
        memcpy(&result, table[1], bytes);
        EXPECT_EQ(result, c.expected);
        MemFree(table);
    }
}

// One DXT block of level 0 (2 x 2 or 4 x 4 texels used), level 1 decoded.
TEST(ImgMipFilters, BlockTexelsOfTheRules) {
    // Premultiplied colour (64, 64, 64) at alpha 128 reads as 127.
    uint32_t texels[16] = {0x80404040, 0x00404040, 0xFFFFFFFF, 0x02FF0000};
    // The second texel has alpha 0 and is left as it is; the last would give 255 * 255 / 2 = 32512
    // and is held at 255. The twelve texels not listed are zero and pass unchanged.
    ImgMipUnpremultiply(texels);
    EXPECT_EQ(texels[0], 0x807F7F7Fu);
    EXPECT_EQ(texels[1], 0x00404040u);
    EXPECT_EQ(texels[2], 0xFFFFFFFFu);
    EXPECT_EQ(texels[3], 0x02FF0000u);

    // DXT4: the stored colour (66, 68, 66) at alpha 128 is divided, averaged
    // and multiplied by the alpha again: the stored form comes back.
    const uint32_t block[4] = {128 | 128 << 8, 0, 0x4208 | 0x4208u << 16, 0};
    void** table = ImgMemAlloc(GR_FORMAT_DXT4, Coord2u{4, 4}, 0, nullptr);
    memcpy(table[0], block, 16);
    ImgMipBuild(table, GR_FORMAT_DXT4, Coord2u{4, 4}, nullptr, 1, 3);
    uint32_t decoded[16], words[4], count = 0;
    for (uint32_t level = 1; level < 3; ++level) {
        ImgDxtDecodeBlock(decoded, table[level], IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
        // Within the encoder's rounding of a solid colour; undivided it
        // would be about (131, 135, 131).
        EXPECT_EQ(decoded[0] >> 24, 128u) << "level " << level;
        const int stored[3] = {66, 68, 66};
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR((int)(decoded[0] >> (16 - 8 * c) & 0xFF), stored[c], 4) << "level " << level;
    }
    MemFree(table);

    // DXT1 quarters: all transparent stays transparent; two opaque and two
    // transparent become opaque.
    static const struct {
        uint32_t quad[4];
        uint32_t alpha;
    } quarters[] = {
        {{0x00000000, 0x00000000, 0x00000000, 0x00000000}, 0},
        {{0xFFFFFFFF, 0x00000000, 0xFFFFFFFF, 0x00000000}, 255},
        {{0xFFFFFFFF, 0x00000000, 0x00000000, 0x00000000}, 0},
    };
    for (const auto& q : quarters) {
        uint32_t pixels[16];
        // Repeats the quad over the 4 x 4 block: i = 6 is column 2 of row 1 and takes entry 0 + 2
        // * 1 = 2. Whichever 2 x 2 group is averaged, it holds the same four pixels.
        for (uint32_t i = 0; i < 16; ++i)
            pixels[i] = q.quad[(i & 1) + 2 * ((i >> 2) & 1)];
        ImgDxtEncodeBlock(words, &count, pixels, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        void** chain = ImgMemAlloc(GR_FORMAT_DXT1, Coord2u{4, 4}, 2, nullptr);
        memcpy(chain[0], words, 8);
        ImgMipBuild(chain, GR_FORMAT_DXT1, Coord2u{4, 4}, nullptr, 1, 2);
        ImgDxtDecodeBlock(decoded, chain[1], IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        EXPECT_EQ(decoded[0] >> 24, q.alpha);
        MemFree(chain);
    }
}

// The shrink operations the driver picks, level by level.
std::vector<std::pair<uint32_t, Coord2u>> s_calls;

TEST(ImgMipDriver, ShrinkPathsFollowTheShape) {
    // Static, because the driver keeps the pointer. The lambda captures nothing, as it has to
    // convert to a plain function pointer, and so it records into a namespace-scope vector.
    static const ImgMipTestHooks hooks = {
        [](uint32_t op, Coord2u dims) { s_calls.push_back({op, dims}); }};
    ImgMipSetTestHooks(&hooks);
    static const struct {
        Coord2u dims;
        // For 8 x 2 the levels built are 4 x 1, 2 x 1 and 1 x 1: both sides halve once, then just
        // the width.
        uint32_t ops[3];
    } cases[] = {
        {{8, 1}, {IMG_MIP_SHRINK_X, IMG_MIP_SHRINK_X, IMG_MIP_SHRINK_X}},
        {{1, 8}, {IMG_MIP_SHRINK_Y, IMG_MIP_SHRINK_Y, IMG_MIP_SHRINK_Y}},
        {{8, 2}, {IMG_MIP_SHRINK_XY, IMG_MIP_SHRINK_X, IMG_MIP_SHRINK_X}},
    };
    for (const auto& c : cases) {
        void** table = ImgMemAlloc(GR_FORMAT_ARGB_8888, c.dims, 0, nullptr);
        memset(table[0], 0x40, c.dims.x * c.dims.y * 4);
        s_calls.clear();
        ImgMipBuild(table, GR_FORMAT_ARGB_8888, c.dims, nullptr, 1, 4);
        ASSERT_EQ(s_calls.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(s_calls[i].first, c.ops[i]) << c.dims.x << " x " << c.dims.y << " " << i;
            const uint32_t w = c.dims.x >> (i + 1), h = c.dims.y >> (i + 1);
            EXPECT_EQ(s_calls[i].second.x, w ? w : 1);
            EXPECT_EQ(s_calls[i].second.y, h ? h : 1);
        }
        // Nothing is asked for when every level is there.
        s_calls.clear();
        ImgMipBuild(table, GR_FORMAT_ARGB_8888, c.dims, nullptr, 4, 4);
        EXPECT_TRUE(s_calls.empty());
        MemFree(table);
    }
    // The hook is global; left in place it would go on recording the builds of later tests.
    ImgMipSetTestHooks(nullptr);
}

TEST(ImgMipDriver, CallerErrors) {
    void** table = ImgMemAlloc(GR_FORMAT_ARGB_8888, Coord2u{6, 6}, 0, nullptr);
    memset(table[0], 0, 6 * 6 * 4);
    // The 3 x 3 level is built, then cannot be halved.
    EXPECT_ASSERTS(ImgMipBuild(table, GR_FORMAT_ARGB_8888, Coord2u{6, 6}, nullptr, 1, 4),
                   "(prevDims.x == 1) || !(prevDims.x & 1)");
    // Level 1 was written before the failure, since the sides are checked round by round and not
    // up front.
    EXPECT_EQ(*(uint32_t*)table[1], 0u);
    // The check comes before the driver computes levelsProvided - 1, which would wrap round to a
    // huge level number.
    EXPECT_ASSERTS(ImgMipBuild(table, GR_FORMAT_ARGB_8888, Coord2u{6, 6}, nullptr, 0, 2),
                   "levelsProvided");
    EXPECT_ASSERTS(ImgMipBuild(table, GR_FORMAT_ARGB_8888, Coord2u{6, 6}, nullptr, 3, 2),
                   "levelsProvided <= levelsRequested");
    // The lookup fails before the table is touched, so a table allocated for another format will
    // do.
    for (uint32_t format : {GR_FORMAT_R_32F, GR_FORMAT_VU_88, GR_FORMAT_DXTN})
        EXPECT_ASSERTS(ImgMipBuild(table, format, Coord2u{2, 2}, nullptr, 1, 2), "shrink");
    // P 8 has no filter either, but the palette check comes first and so gives its own message.
    EXPECT_ASSERTS(ImgMipBuild(table, GR_FORMAT_P_8, Coord2u{2, 2}, nullptr, 1, 2),
                   "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    MemFree(table);
}

}  // namespace
