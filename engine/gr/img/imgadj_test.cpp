/*
 * Checks the colour matrix builders and their in-place application, against stored reference
 * results and against values that can be worked out by hand. The reference tests rebuild each
 * matrix from a table of steps, compare its floats bit for bit, and run it over pseudo-random
 * levels whose bytes are reduced to one CRC. The other tests send single pixels, single DXT blocks
 * and small luminance levels through the same entry point. The stored CRCs hold only while the
 * generator, the filling order and the level sizes stay as they are.
 */
#include "engine/gr/img/imgadj.h"

#include <cstring>
#include <vector>

#include "base/rtl/crc.h"
#include "engine/gr/img/imgdxt.h"
#include "testsupport/vh_test.h"

namespace {

// The op number picks the builder in BuildCase and args holds its arguments in call order; a
// builder that takes fewer than four leaves the rest unread.
struct ImgAdjStep {
    int op;
    float args[4];
};
// The matrix field is an index into s_imgAdjSteps, and crc is the value expected over all five
// levels after the adjustment.
struct ImgAdjRow {
    uint32_t matrix, format, seed, crc;
};

#include "engine/gr/img/img_adj_reference.inc"

// A state of 0 stays 0 through all three shifts, so a seed has to be non-zero to give varied
// bytes.
struct Xorshift {
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

ImgAdjMatrix BuildCase(const ImgAdjStep (&steps)[2]) {
    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    for (const ImgAdjStep& s : steps) {
        switch (s.op) {
        case 0: ImgAdjMatrixBrightnessContrast(s.args[0], s.args[1], &m); break;
        case 1: ImgAdjMatrixBrightnessRgb(s.args[0], s.args[1], s.args[2], s.args[3], &m); break;
        case 2: ImgAdjMatrixScaleRgb(s.args[0], s.args[1], s.args[2], &m); break;
        case 3: ImgAdjMatrixHueSaturation(s.args[0], s.args[1], s.args[2], &m); break;
        case 4:
            // Overwrites all twelve values, offsets included, so what an earlier step built is
            // lost, while a later step still builds on the result.
            for (auto& row : m.m)
                for (float& v : row)
                    v = s.args[0];
            break;
        default: break;
        }
    }
    return m;
}

// Compressed sizes round up to whole 4 x 4 blocks: a 16 x 4 DXT1 level takes 4 x 1 x 8 = 32 bytes
// and a 1 x 1 level still takes 8. Otherwise the bits are multiplied out before the division by 8.
uint64_t LevelBytes(uint32_t format, Coord2u dims) {
    if (ImgFmtClassify(format) & IMG_FMT_COMPRESSED)
        return (uint64_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4) * (format == GR_FORMAT_DXT1 ? 8 : 16);
    return (uint64_t)dims.x * dims.y * ImgFmtGetBitCount(format) / 8;
}

// Each level halves the one before and stops at 1. Only the first entry is passed to
// ImgAdjApplyMatrix, so the others must equal the sizes it derives itself, or the buffers would
// not fit.
constexpr Coord2u LEVEL_DIMS[5] = {{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};

TEST(ImgAdjReference, BuildersMakeTheReferenceMatrices) {
    static_assert(sizeof(s_imgAdjSteps) / sizeof(s_imgAdjSteps[0]) ==
                  sizeof(s_imgAdjMatrixBits) / sizeof(s_imgAdjMatrixBits[0]));
    for (size_t c = 0; c < sizeof(s_imgAdjSteps) / sizeof(s_imgAdjSteps[0]); ++c) {
        const ImgAdjMatrix m = BuildCase(s_imgAdjSteps[c]);
        // Comparing bit patterns instead of floats makes a difference in the last place fail, and
        // tells -0 from 0.
        uint32_t bits[12];
        memcpy(bits, m.m, sizeof(bits));
        for (uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(bits[i], s_imgAdjMatrixBits[c][i]) << "case " << c << " value " << i;
    }
}

// Every adjuster, five levels down to 1 x 1, every matrix case (among them
// coefficients of +-100, whose sums a 32-bit form would overflow).
TEST(ImgAdjReference, EveryAdjusterMatchesOnEveryLevel) {
    for (const ImgAdjRow& row : s_imgAdjRows) {
        SCOPED_TRACE(testing::Message() << ImgFmtGetName(row.format) << " matrix " << row.matrix);
        const ImgAdjMatrix m = BuildCase(s_imgAdjSteps[row.matrix]);
        Xorshift rng{row.seed};
        std::vector<std::vector<uint8_t>> levels;
        void* table[5];
        for (uint32_t i = 0; i < 5; ++i) {
            const uint64_t n = LevelBytes(row.format, LEVEL_DIMS[i]);
            // Rounded up to whole words so that the four-byte copies stay inside; the resize below
            // cuts the surplus. One RGB 565 pixel has n = 2: four bytes are filled and two are
            // kept, and the generator still advances by one word.
            std::vector<uint8_t> level((n + 3) / 4 * 4);
            for (size_t b = 0; b < level.size(); b += 4) {
                const uint32_t w = rng.Next();
                memcpy(&level[b], &w, 4);
            }
            level.resize(n);
            levels.push_back(std::move(level));
            // The pointer stays valid when the outer vector grows, because moving an inner vector
            // hands over its heap buffer without copying it.
            table[i] = levels.back().data();
        }
        ImgAdjApplyMatrix(table, row.format, LEVEL_DIMS[0], 5, &m);
        uint32_t crc = 0;
        // Each result seeds the next call, so one value covers the levels in order.
        for (const auto& level : levels)
            crc = CrcCompute(crc, level.data(), level.size());
        EXPECT_EQ(crc, row.crc);
    }
}

// One ARGB 8888 or RGB 888 pixel through a builder's matrix.
uint32_t AdjustOne(uint32_t format, uint32_t pixel, const ImgAdjMatrix& m) {
    // The by-value parameter itself serves as level 0, so the caller's pixel stays unchanged and
    // the adjusted copy is returned.
    void* table[1] = {&pixel};
    ImgAdjApplyMatrix(table, format, Coord2u{1, 1}, 1, &m);
    return pixel;
}

TEST(ImgAdjBuilders, BrightnessContrastAndHue) {
    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    // The offset is (2 x 0.5 + 1 - 1) x 128 = 128, so 0x10 becomes 0x90, while 0xC0 + 0x80 passes
    // 255 and clamps to 0xFF.
    ImgAdjMatrixBrightnessContrast(0.5f, 1.0f, &m);
    EXPECT_EQ(AdjustOne(GR_FORMAT_ARGB_8888, 0x40102030, m), 0x4090A0B0u);
    EXPECT_EQ(AdjustOne(GR_FORMAT_RGB_888, 0x00C00010, m), 0x00FF8090u);

    ImgAdjMatrixIdentity(&m);
    // The offset of 256 alone exceeds the channel range, so even black clamps to white, and the
    // alpha byte stays.
    ImgAdjMatrixBrightnessContrast(1.0f, 1.0f, &m);
    for (uint32_t pixel : {0x00000000u, 0x7F123456u, 0xFFFFFFFFu})
        EXPECT_EQ(AdjustOne(GR_FORMAT_ARGB_8888, pixel, m), (pixel & 0xFF000000u) | 0xFFFFFF);

    ImgAdjMatrixIdentity(&m);
    // With contrast 0 the diagonal vanishes and only the offset of 128 remains, so every colour
    // turns into 0x80.
    ImgAdjMatrixBrightnessContrast(0.0f, 0.0f, &m);
    EXPECT_EQ(AdjustOne(GR_FORMAT_ARGB_8888, 0x12FF0040, m), 0x12808080u);

    // Saturation 0: grey at the mean, within the error of the constants.
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixHueSaturation(0.0f, 0.0f, 1.0f, &m);
    static const uint32_t colours[] = {0xFF102030, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                       0xFFC08040, 0xFF7F7F7F};
    for (uint32_t c : colours) {
        // For 0xFFC08040 this is (192 + 128 + 64) / 3 = 128. The division truncates, which the
        // tolerance of 1 below also has to cover.
        const uint32_t mean = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
        const uint32_t out = AdjustOne(GR_FORMAT_ARGB_8888, c, m);
        for (uint32_t shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((int)(out >> shift & 0xFF), (int)mean, 1) << std::hex << c;
    }
    // Saturation and value 1 at angle 0: the colours stay.
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixHueSaturation(0.0f, 1.0f, 1.0f, &m);
    for (uint32_t c : colours) {
        const uint32_t out = AdjustOne(GR_FORMAT_ARGB_8888, c, m);
        for (uint32_t shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((int)(out >> shift & 0xFF), (int)(c >> shift & 0xFF), 1) << std::hex << c;
    }

    // Coefficients of 100: every channel saturates, none wraps.
    static const struct {
        float value;
        // A black pixel shows the offset alone, 100 = 0x64, while white sums to 3 x 255 x 100 +
        // 100 = 76600 and clamps. In 16.16 form 1e9 is about 6.6e13, far beyond 32 bits.
        uint32_t white, black;  // what a white and a black pixel become
    } large[] = {
        {100.0f, 0x80FFFFFF, 0x80646464},
        {-100.0f, 0x80000000, 0x80000000},
        {1e9f, 0x80FFFFFF, 0x80FFFFFF},
        {-1e9f, 0x80000000, 0x80000000},
    };
    for (const auto& c : large) {
        for (auto& row : m.m)
            for (float& x : row)
                x = c.value;
        EXPECT_EQ(AdjustOne(GR_FORMAT_ARGB_8888, 0x80FFFFFF, m), c.white) << c.value;
        EXPECT_EQ(AdjustOne(GR_FORMAT_ARGB_8888, 0x80000000, m), c.black) << c.value;
    }
}

// The colour block of a DXT1 block, or the colour half of a 16-byte block.
struct BlockCase {
    const char* what;
    uint32_t format;
    // The low half of the endpoint word is the first endpoint and the high half the second; in
    // DXT1 a first endpoint above the second selects four colours, otherwise three and a
    // transparent entry.
    uint32_t endpoints, indices;
    uint32_t wantEndpoints, wantIndices;
};

// The stored bits may change under the identity as long as the picture does not. With equal
// endpoints, indices 0 and 1 name the same colour, so 0xE4 may become 0xE1. Exchanging the
// endpoints of a four-colour block exchanges entries 0 with 1 and 2 with 3, which is an XOR of 1
// on each two-bit index.
TEST(ImgAdjBlocks, IdentityKeepsWhatTheBlocksShow) {
    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    static const BlockCase cases[] = {
        {"DXT1 four colours stay", GR_FORMAT_DXT1, 0x1234F800, 0xE4E4E4E4, 0x1234F800, 0xE4E4E4E4},
        {"DXT1 three colours stay", GR_FORMAT_DXT1, 0xF8001234, 0xE4E4E4E4, 0xF8001234, 0xE4E4E4E4},
        {"DXT1 equal pair: indices 0 and 1 exchange", GR_FORMAT_DXT1, 0x12341234, 0xE4E4E4E4,
         0x12341234, 0xE1E1E1E1},
        {"DXT5 descending stays", GR_FORMAT_DXT5, 0x1234F800, 0x1B1B1B1B, 0x1234F800, 0x1B1B1B1B},
        {"DXT5 ascending: swapped, indices XOR 0x55555555", GR_FORMAT_DXT5, 0xF8001234, 0x1B1B1B1B,
         0x1234F800, 0x1B1B1B1B ^ 0x55555555},
        {"DXT2 equal: solid", GR_FORMAT_DXT2, 0x43214321, 0xFFFFFFFF, 0x43214321, 0},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t block[4] = {0x76543210, 0xFEDCBA98, 0, 0};
        // A DXT1 block is only the first two words, so its colour replaces the alpha pattern; in
        // 16-byte blocks the pattern stays in front to reveal stray writes.
        uint32_t* colour = c.format == GR_FORMAT_DXT1 ? block : block + 2;
        colour[0] = c.endpoints;
        colour[1] = c.indices;
        uint32_t before[16], after[16];
        if (c.format == GR_FORMAT_DXT1)
            ImgDxtDecodeBlock(before, block, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        void* table[1] = {block};
        ImgAdjApplyMatrix(table, c.format, Coord2u{4, 4}, 1, &m);
        EXPECT_EQ(colour[0], c.wantEndpoints);
        EXPECT_EQ(colour[1], c.wantIndices);
        if (c.format == GR_FORMAT_DXT1) {
            ImgDxtDecodeBlock(after, block, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
            EXPECT_EQ(memcmp(before, after, sizeof(before)), 0);
        } else {
            EXPECT_EQ(block[0], 0x76543210u);  // the alpha block is not touched
            EXPECT_EQ(block[1], 0xFEDCBA98u);
        }
    }
}

// A four-colour DXT1 block whose endpoints meet is solid, never transparent.
TEST(ImgAdjBlocks, FourColourBlockTurningEqualIsSolid) {
    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixBrightnessContrast(1.0f, 1.0f, &m);  // everything white
    // Red over black is a four-colour block with every index 3. Once both endpoints are 0xFFFF the
    // block reads as three-colour, where index 3 is transparent, so the indices have to become 0.
    uint32_t block[2] = {0x0000F800, 0xFFFFFFFF};
    void* table[1] = {block};
    ImgAdjApplyMatrix(table, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, &m);
    EXPECT_EQ(block[0], 0xFFFFFFFFu);
    EXPECT_EQ(block[1], 0u);
    uint32_t pixels[16];
    ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0xFFFFFFFFu);
}

TEST(ImgAdjApply, LevelsDownToOnePixelAndCallerErrors) {
    ImgAdjMatrix m;
    ImgAdjMatrixIdentity(&m);
    ImgAdjMatrixBrightnessContrast(0.0f, 0.0f, &m);
    // 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1 pixels with a guard byte after each.
    std::vector<std::vector<uint8_t>> levels;
    void* table[5];
    for (uint32_t i = 0; i < 5; ++i) {
        // L 8 takes one byte a pixel. Everything starts at 0 and the matrix turns pixels into 128,
        // so a write past the level's end shows in the last byte.
        levels.emplace_back(LEVEL_DIMS[i].x * LEVEL_DIMS[i].y + 1, 0);
        table[i] = levels.back().data();
    }
    ImgAdjApplyMatrix(table, GR_FORMAT_L_8, LEVEL_DIMS[0], 5, &m);
    for (uint32_t i = 0; i < 5; ++i) {
        for (size_t b = 0; b + 1 < levels[i].size(); ++b)
            ASSERT_EQ(levels[i][b], 128) << "level " << i;
        EXPECT_EQ(levels[i].back(), 0) << "level " << i;
    }

    // Each call breaks one rule and keeps the other arguments valid, so the expected text
    // identifies the check that fired.
    EXPECT_ASSERTS(ImgAdjApplyMatrix(table, GR_FORMAT_A_8, LEVEL_DIMS[0], 1, &m),
                   "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)");
    EXPECT_ASSERTS(ImgAdjApplyMatrix(table, GR_FORMAT_P_8, LEVEL_DIMS[0], 1, &m),
                   "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    EXPECT_ASSERTS(ImgAdjApplyMatrix(table, GR_FORMAT_L_8, LEVEL_DIMS[0], 0, &m), "levels");
    EXPECT_ASSERTS(ImgAdjApplyMatrix(table, GR_FORMAT_L_8, LEVEL_DIMS[0], 1, nullptr), "matrix");
    EXPECT_ASSERTS(ImgAdjApplyMatrix(table, GR_FORMAT_R_32F, LEVEL_DIMS[0], 1, &m), "adj");
}

}  // namespace
