// Chunk light maps and low-resolution chunk textures: the texel fill, the
// DXT5 and DXT1 block rules, and the texture task's phases 1-4 on a chunk,
// with the images decoded by the image library's DXT decoder and compared
// with references worked out here in floating point.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/map/terrain/terrainlight.h"
#include "engine/map/terrain/terrainlod_testutil.h"
#include "testsupport/logcapture.h"

namespace {

void TerrainlightWriteFile(const std::string& path, const void* data, size_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    EXPECT_EQ(std::fwrite(data, 1, bytes, f), bytes);
    std::fclose(f);
}

uint32_t TerrainlightAlpha(uint32_t argb) {
    return argb >> 24;
}

// Runs the task's phases until it reaches phase `until` (at most 100 calls).
void RunPhases(Terrain* terrain, TerrainTask* task, uint32_t until, uint32_t* calls = nullptr) {
    uint32_t n = 0;
    while (task->phase < until && n < 100) {
        TerrainAllowance allowance = 1000;
        ASSERT_TRUE(TerrainTexStep(terrain, task, &allowance));
        ++n;
    }
    if (calls)
        *calls = n;
}

class TerrainLightTest : public TerrainLodFixture {
protected:
    void SetUp() override {
        TerrainLodFixture::SetUp();
        chunk = TerrainChunkGetOrCreate(&terrain->work->chunkMgr, {2, 1});
        chunk->flags &= ~CHUNK_FLAG_FULL_DETAIL;
    }
    void TearDown() override {
        TerrainTexReleaseImages(&terrain->tex);
        TerrainLodFixture::TearDown();
    }
    uint8_t& I(uint32_t x, uint32_t y) { return terrain->mapMgr.intensity.At(64 + x, 32 + y); }
    void Intensities(uint8_t v) {
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x)
                I(x, y) = v;
    }
    TerrainTask Task(uint32_t level) {
        chunk->textureBand = (int32_t)level;
        return TerrainTask{0, 2, 1, 1, 0};
    }
    // Texel (x, y) of level m of the light map after decoding.
    uint32_t LightTexel(uint32_t m, uint32_t x, uint32_t y) {
        const TerrainTexState& s = terrain->tex;
        const uint32_t size = s.lightDims >> m, across = size / 4 ? size / 4 : 1;
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, (const uint8_t*)s.lightLevels[m] + 16 * ((y / 4) * across + x / 4),
                          IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
        return pixels[4 * (y % 4) + x % 4];
    }
    TerrainChunk* chunk = nullptr;
};

TEST(TerrainLightSteps, TexelsOfACellFollowItsTwoPlanes) {
    struct Case {
        uint32_t n, a, b, c, d;
        std::vector<uint32_t> texels;  // row by row
    } cases[] = {
        {2, 0, 255, 255, 0, {0, 128, 128, 255}},
        {2, 10, 20, 30, 40, {10, 15, 20, 25}},
        {1, 77, 0, 0, 255, {77}},
        {4, 0, 0, 0, 0, std::vector<uint32_t>(16, 0)},
    };
    for (const Case& k : cases) {
        TerrainLightFill fill = {0, k.a, k.b, k.c, k.d, k.n == 8 ? 0u : k.n == 4 ? 1u : k.n == 2 ? 2u : 3u, k.n};
        for (uint32_t j = 0; j < k.n; ++j)
            for (uint32_t i = 0; i < k.n; ++i) {
                uint32_t t = 0;
                TerrainTexLightTexel(fill, i, j, &t);
                EXPECT_EQ(t, k.texels[j * k.n + i]) << k.n << " (" << i << ", " << j << ")";
            }
    }
}

TEST(TerrainLightSteps, EqualValuesGiveEqualAlphasAndCodeZero) {
    for (uint32_t v : {0u, 1u, 128u, 254u, 255u}) {
        uint8_t values[16], block[16];
        memset(values, (int)v, 16);
        TerrainTexEncodeLightBlock(values, 0x12345678u, block);
        EXPECT_EQ(block[0], 255 - v);
        EXPECT_EQ(block[1], 255 - v);
        for (int i = 2; i < 8; ++i)
            EXPECT_EQ(block[i], 0) << v;
        EXPECT_EQ(block[8], 0x78);
        EXPECT_EQ(block[11], 0x12);
        EXPECT_EQ(block[12] | block[13] | block[14] | block[15], 0);
    }
}

// Every value of a block decodes within the seven-step quantisation of its
// darkness.
TEST(TerrainLightSteps, LightBlocksDecodeWithinOneStep) {
    std::mt19937 rng(2);
    for (int k = 0; k < 200; ++k) {
        uint8_t values[16], block[16];
        const uint32_t lo = rng() % 256, span = rng() % (256 - lo);
        for (uint8_t& v : values)
            v = (uint8_t)(lo + rng() % (span + 1));
        TerrainTexEncodeLightBlock(values, 0, block);
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
        for (int p = 0; p < 16; ++p)
            EXPECT_LE(std::abs((int)TerrainlightAlpha(pixels[p]) - (255 - values[p])), (int)span / 14 + 1);
    }
}

TEST_F(TerrainLightTest, FullLightWithoutShadowsHasNoDarkness) {
    Intensities(255);
    TerrainTask task = Task(0);
    RunPhases(terrain, &task, 3);
    EXPECT_EQ(task.phase, 3u);  // a far chunk goes on to its colour texture
    ASSERT_TRUE(terrain->tex.m_lightMap);
    EXPECT_EQ(terrain->tex.lightDims, 256u);
    EXPECT_EQ(terrain->tex.lightLevelCount, 9u);
    for (uint32_t m = 0; m < 9; ++m)
        for (uint32_t y = 0; y < std::max(1u, 256u >> m); y += 3)
            for (uint32_t x = 0; x < std::max(1u, 256u >> m); x += 5)
                ASSERT_EQ(TerrainlightAlpha(LightTexel(m, x, y)), 0u) << m;
}

TEST_F(TerrainLightTest, AFullShadowCellIsDarkWhateverItsIntensities) {
    Intensities(255);
    uint8_t* block = terrain->mapMgr.shadow.blocks.Ptr() + TERRAIN_SHADOW_BLOCK_BYTES * (1 * 8 + 2);
    block[4 * 5 + 1] |= 0x80 >> 3;  // cell (11, 5)
    TerrainTask task = Task(0);
    RunPhases(terrain, &task, 3);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 64; x < 112; ++x) {
            const bool inCell = x >= 88 && x < 96 && y >= 40 && y < 48;
            ASSERT_EQ(TerrainlightAlpha(LightTexel(0, x, y)), inCell ? 255u : 0u) << x << ", " << y;
        }
}

// Level 3 light maps are 32 x 32 with 6 levels; the 2 x 2 and 1 x 1 levels
// come from the 4 x 4 texels at the buffer's origin.
TEST_F(TerrainLightTest, LevelThreeHasSixLevels) {
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            I(x, y) = (uint8_t)(5 * x + 2 * y);
    TerrainTask task = Task(3);
    RunPhases(terrain, &task, 3);
    EXPECT_EQ(terrain->tex.lightDims, 32u);
    ASSERT_EQ(terrain->tex.lightLevelCount, 6u);
    // Level 0: texel (x, y) is intensity (x, y); each level the 2 x 2 means
    // (rounded down) of the one before.
    std::vector<double> level(32 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            level[32 * y + x] = I(x, y);
    for (uint32_t m = 0, size = 32; m < 6; ++m, size = std::max(1u, size / 2)) {
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                EXPECT_NEAR((double)TerrainlightAlpha(LightTexel(m, x, y)), 255 - level[32 * y + x], 255 / 14.0 + 1)
                    << m << ": " << x << ", " << y;
        std::vector<double> next(32 * 32);
        for (uint32_t y = 0; y < size / 2; ++y)
            for (uint32_t x = 0; x < size / 2; ++x)
                next[32 * y + x] = std::floor((level[32 * (2 * y) + 2 * x] + level[32 * (2 * y) + 2 * x + 1] +
                                               level[32 * (2 * y + 1) + 2 * x] + level[32 * (2 * y + 1) + 2 * x + 1]) /
                                              4);
        if (size >= 2)
            level = next;
    }
}

TEST_F(TerrainLightTest, ABrokenShadowRecordGivesAnUnshadowedChunk) {
    Intensities(200);
    TerrainShadowStore& shadow = terrain->mapMgr.shadow;
    shadow.records[1 * 8 + 2] = {64, 0x7FFFFFF0u};  // past the stored codes
    vhtest::LogCapture log;
    TerrainTask task = Task(2);
    RunPhases(terrain, &task, 2);
    EXPECT_EQ(log.Count(2, L"Shadow decompression failure"), 1u);
    for (uint32_t i = 0; i < TERRAIN_SHADOW_IMAGE_BYTES; ++i)
        ASSERT_EQ(terrain->tex.shadowImage[i], 0) << i;
    RunPhases(terrain, &task, 3);
    EXPECT_EQ(TerrainlightAlpha(LightTexel(0, 10, 10)), 55u);
}

TEST_F(TerrainLightTest, TheLightEntryOfAChunkNotLoaded) {
    int32_t level = 9;
    EXPECT_EQ(TerrainGetLightEntry(terrain, {5, 200}, &level), nullptr);
    EXPECT_EQ(level, 0);
    chunk->textureBand = 2;
    EXPECT_EQ(TerrainGetLightEntry(terrain, {64 + 5, 32 + 31}, &level), nullptr);
    EXPECT_EQ(level, 2);
}

// ---------------------------------------------------------------------------
// Low-resolution textures.

uint32_t Pack(const uint8_t t[3]) {
    return (uint32_t)t[0] << 11 | (uint32_t)t[1] << 5 | t[2];
}

// A DXT3 block of one 5:6:5 colour and one 4-bit alpha.
std::vector<uint8_t> Dxt3(uint32_t colour, uint32_t alpha) {
    std::vector<uint8_t> b(16, 0);
    memset(b.data(), (int)(alpha * 17), 8);
    b[8] = b[10] = (uint8_t)colour;
    b[9] = b[11] = (uint8_t)(colour >> 8);
    return b;
}

TEST(TerrainLoResSteps, OneColourBlocksEncodeWithCodeZero) {
    for (uint32_t c : {0u, 0xFFFFu, 0x1234u, 0x07E0u}) {
        uint8_t texels[16][3], out[8];
        for (auto& t : texels) {
            t[0] = (uint8_t)(c >> 11);
            t[1] = (uint8_t)(c >> 5 & 63);
            t[2] = (uint8_t)(c & 31);
        }
        TerrainTexEncodeColorBlock(texels, out);
        EXPECT_EQ(out[0] | out[1] << 8, (int)c);
        EXPECT_EQ(out[2] | out[3] << 8, (int)c);
        EXPECT_EQ(out[4] | out[5] | out[6] | out[7], 0);
    }
}

// (5, 0, 0) and (0, 3, 0) both have key 15: the darkest is the first in
// column order, the brightest the last.
TEST(TerrainLoResSteps, EqualKeysTieByColumnOrder) {
    const uint8_t red[3] = {5, 0, 0}, green[3] = {0, 3, 0};
    uint8_t texels[16][3], out[8];
    for (int p = 0; p < 16; ++p)
        memcpy(texels[p], p == 0 ? red : green, 3);
    TerrainTexEncodeColorBlock(texels, out);
    // Darkest red (texel 0), brightest green (texel 15): red packs larger.
    EXPECT_EQ(out[0] | out[1] << 8, (int)Pack(red));
    EXPECT_EQ(out[2] | out[3] << 8, (int)Pack(green));
    // Range 0: every texel takes the darkest end, colour 0 here.
    EXPECT_EQ(out[4] | out[5] | out[6] | out[7], 0);
    // The other way round: green first in column order, red last.
    for (int p = 0; p < 16; ++p)
        memcpy(texels[p], p == 15 ? red : green, 3);
    TerrainTexEncodeColorBlock(texels, out);
    EXPECT_EQ(out[0] | out[1] << 8, (int)Pack(red));
    EXPECT_EQ(out[2] | out[3] << 8, (int)Pack(green));
    // The darkest end is colour 1 now: code 1 everywhere.
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(out[i], 0x55);
}

TEST(TerrainLoResSteps, OpaqueAndClearLayers) {
    const std::vector<uint8_t> base = Dxt3(0x1111, 15), layer = Dxt3(0x2222, 15), top = Dxt3(0x3333, 15);
    const std::vector<uint8_t> clear = Dxt3(0x4444, 0);
    struct Case {
        const std::vector<uint8_t>*b1, *b2, *want;
    } cases[] = {{&clear, &clear, &base}, {&layer, &clear, &layer}, {&clear, &top, &top}, {&layer, &top, &top}};
    for (const Case& k : cases) {
        uint8_t out[8];
        TerrainTexCombineBlocks(base.data(), k.b1->data(), k.b2->data(), out);
        EXPECT_EQ(memcmp(out, k.want->data() + 8, 8), 0);
    }
}

// Partial layers blend in floating point within the error of a DXT1 block:
// one partial layer over the base, or a partial top layer over an opaque
// middle one, so that the texels lie on a line of colours. Every case's
// three source blocks and the block made from them also go to
// VH_LIGHT_WRITE_DIR/lores.blocks, where tools/checks/check_terrain_light.py
// decodes them with Pillow and compares its own float blend.
TEST(TerrainLoResSteps, BlendsMatchAFloatBlend) {
    std::vector<uint8_t> written;
    std::mt19937 rng(4);
    auto expand = [](uint32_t c, int ch) {
        const double v[3] = {(double)(c >> 11), (double)(c >> 5 & 63), (double)(c & 31)};
        return v[ch] * 255.0 / (ch == 1 ? 63 : 31);
    };
    for (int k = 0; k < 60; ++k) {
        // Colours that grow together in every channel, so that the order of
        // the encoder's keys (3 R + 5 G + B) is the order along the line.
        uint32_t lo = 0, hi = 0;
        for (uint32_t bits : {5u, 6u, 5u}) {
            const uint32_t top = (1u << bits) - 1;
            const uint32_t a = rng() % (top + 1), b = a + rng() % (top - a + 1);
            lo = lo << bits | a;
            hi = hi << bits | b;
        }
        if (k % 4 >= 2)
            std::swap(lo, hi);
        const bool overOpaque = k % 2 != 0;
        const uint32_t c0 = overOpaque ? rng() & 0xFFFF : lo, c1 = overOpaque ? lo : hi, c2 = hi;
        std::vector<uint8_t> b0 = Dxt3(c0, 15), b1 = Dxt3(c1, overOpaque ? 15 : 0), b2 = Dxt3(c2, 0);
        std::vector<uint8_t>& partial = overOpaque ? b2 : b1;
        // Alphas rising across the block.
        uint32_t alphas[16];
        for (int p = 0; p < 16; ++p) {
            alphas[p] = (uint32_t)(p % 4) * 4 + (uint32_t)(p / 4);
            partial[p / 2] = (uint8_t)((partial[p / 2] & (p & 1 ? 0x0F : 0xF0)) | alphas[p] << (4 * (p & 1)));
        }
        uint8_t out[8];
        TerrainTexCombineBlocks(b0.data(), b1.data(), b2.data(), out);
        for (const std::vector<uint8_t>* b : {&b0, &b1, &b2})
            written.insert(written.end(), b->begin(), b->end());
        written.insert(written.end(), out, out + 8);
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, out, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        const uint32_t under = overOpaque ? c1 : c0, over = overOpaque ? c2 : c1;
        for (int ch = 0; ch < 3; ++ch) {
            // The thirds of the palette miss a point of the line by a sixth
            // of its length; the encoder's integer keys (green in finer
            // steps, the rounding term cut to an integer) move a texel up to
            // one more third; 5:6:5 rounding adds a step.
            const double tolerance = std::fabs(expand(over, ch) - expand(under, ch)) / 2 + 9;
            for (int p = 0; p < 16; ++p) {
                const double a = 17.0 * alphas[p] / 255;
                const double want = a * expand(over, ch) + (1 - a) * expand(under, ch);
                const int got = (int)(pixels[p] >> (16 - 8 * ch) & 0xFF);
                EXPECT_NEAR(got, want, tolerance) << k << " texel " << p << " channel " << ch;
            }
        }
    }
    TerrainlightWriteFile(std::string(VH_LIGHT_WRITE_DIR) + "/lores.blocks", written.data(), written.size());
}

// Downsampling a one-block level (the 2 x 2 and 1 x 1 levels) uses that block
// for all four.
TEST(TerrainLoResSteps, DownsampleOfOneColourKeepsIt) {
    const std::vector<uint8_t> b = Dxt3(0xA5A5, 15);
    const uint8_t* quad[4] = {b.data() + 8, b.data() + 8, b.data() + 8, b.data() + 8};
    uint8_t out[8];
    TerrainTexDownsampleBlocks(quad, out);
    EXPECT_EQ(memcmp(out, b.data() + 8, 8), 0);
}

// A whole far chunk at level 3: one blend call for the 32 cell rows, then
// the mip levels below 128 x 128, every level one colour on a terrain of
// the solid white tile.
TEST_F(TerrainLightTest, ALevelThreeChunkBlendsInOneCall) {
    Intensities(255);
    TerrainTask task = Task(3);
    RunPhases(terrain, &task, 3);
    uint32_t calls = 0;
    RunPhases(terrain, &task, 4, &calls);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(task.phase, 4u);
    ASSERT_TRUE(terrain->tex.m_loResBuffer);
    EXPECT_EQ(terrain->tex.loResDims, 128u);
    ASSERT_EQ(terrain->tex.loResLevelCount, 8u);
    RunPhases(terrain, &task, 5);
    uint32_t first[16];
    ImgDxtDecodeBlock(first, terrain->tex.loResLevels[0], IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
    for (uint32_t m = 0; m < 8; ++m) {
        const uint32_t across = std::max(1u, (128u >> m) / 4);
        const uint8_t* level = (const uint8_t*)terrain->tex.loResLevels[m];
        for (uint32_t b = 0; b < across * across; ++b) {
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, level + 8 * b, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
            for (int p = 0; p < 16; ++p)
                ASSERT_EQ(pixels[p], first[0]) << m << " block " << b << " texel " << p;
        }
    }
}

// A cell whose corners are all one type copies the base tile's variant
// blocks' colour halves unchanged.
TEST_F(TerrainLightTest, ACellOfOneTypeCopiesTheBaseVariant) {
    TerrainTileTexture* tile = TerrainTileTextureSolid();
    ASSERT_TRUE(tile && tile->loRes);
    TerrainTexState* state = &terrain->tex;
    const uint32_t tiles[4] = {0, 0, 0, 0};
    for (uint32_t level = 0; level < 4; ++level) {
        const uint32_t w = 8 >> level;
        std::vector<uint8_t> out(8 * w * w * 2, 0xEE);
        for (uint32_t v = 1; v < 4; ++v) {
            TerrainTexBlendCell(state, terrain, level, tiles, 0, v, out.data(), 2 * w);
            static const uint32_t BASE[4] = {12, 2, 5, 8};
            const uint8_t* src = (const uint8_t*)tile->loRes[level] + 16 * BASE[v] * w * w;
            for (uint32_t by = 0; by < w; ++by)
                for (uint32_t bx = 0; bx < w; ++bx)
                    ASSERT_EQ(memcmp(out.data() + 8 * (by * 2 * w + bx), src + 16 * (by * w + bx) + 8, 8), 0);
            // The blocks beside the cell are left alone.
            EXPECT_EQ(out[8 * w], 0xEE);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// For tools/checks/check_terrain_light.py: a chunk's inputs (33 x 33 intensities,
// the shadow image, the full-shadow mask) and level 0 of its light map at
// each level, into VH_LIGHT_WRITE_DIR.

namespace {

TEST_F(TerrainLightTest, WritesLightMapsForTheReadBack) {
    std::mt19937 rng(21);
    for (uint32_t level = 0; level < 4; ++level) {
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x)
                I(x, y) = (uint8_t)(rng() % 256);
        uint8_t* mask = terrain->mapMgr.shadow.blocks.Ptr() + TERRAIN_SHADOW_BLOCK_BYTES * (1 * 8 + 2);
        for (uint32_t i = 0; i < TERRAIN_SHADOW_BLOCK_BYTES; ++i)
            mask[i] = (uint8_t)(rng() % 7 == 0 ? 1u << (rng() % 8) : 0u);
        TerrainTask task = Task(level);
        RunPhases(terrain, &task, 2);
        // Shadow bits in patches, so that some texels are partly shadowed.
        uint8_t* image = terrain->tex.shadowImage.Ptr();
        for (uint32_t i = 0; i < TERRAIN_SHADOW_IMAGE_BYTES; ++i)
            image[i] = (i / 34 / 16 + i % 34 / 3) % 3 == 0 ? (uint8_t)rng() : 0;
        std::vector<uint8_t> inputs;
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x)
                inputs.push_back(I(x, y));
        inputs.insert(inputs.end(), image, image + TERRAIN_SHADOW_IMAGE_BYTES);
        inputs.insert(inputs.end(), mask, mask + TERRAIN_SHADOW_BLOCK_BYTES);
        RunPhases(terrain, &task, 3);
        ASSERT_TRUE(terrain->tex.m_lightMap);
        const std::string base = std::string(VH_LIGHT_WRITE_DIR) + "/light" + std::to_string(level);
        TerrainlightWriteFile(base + ".in", inputs.data(), inputs.size());
        const uint32_t size = 256 >> level;
        TerrainlightWriteFile(base + ".dxt5", terrain->tex.lightLevels[0], (size_t)size * size);
        TerrainTexReleaseImages(&terrain->tex);
    }
}

}  // namespace
