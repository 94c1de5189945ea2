#include "engine/gr/img/imgscale.h"

#include <cstdlib>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

struct ImgScaleRow {
    uint32_t srcW, srcH, dstW, dstH;
    float sharpness;
    uint32_t seed, firstPixel;
};

#include "engine/gr/img/img_scale_reference.inc"

struct ScaleXorshift {
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

std::vector<uint32_t> SourceImage(uint32_t w, uint32_t h, uint32_t seed) {
    ScaleXorshift rng{seed};
    std::vector<uint32_t> img(w * h);
    for (uint32_t& p : img) {
        p = rng.Next();
        const uint32_t m = rng.Next() % 4;
        if (m == 0)
            p |= 0xFF000000u;
        else if (m == 1)
            p &= 0x00FFFFFFu;
    }
    return img;
}

// Every channel within 1 of the reference (single against double precision).
void ExpectNear(uint32_t got, uint32_t want, const char* what, uint32_t i) {
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const int g = (int)(got >> shift & 0xFF), w = (int)(want >> shift & 0xFF);
        EXPECT_LE(std::abs(g - w), 1) << what << " pixel " << i << " channel " << shift / 8
                                      << std::hex << ": 0x" << got << " against 0x" << want;
    }
}

TEST(ImgScaleReference, BothPathsMatchCubicConvolution) {
    for (const ImgScaleRow& row : s_imgScaleRows) {
        const std::vector<uint32_t> src = SourceImage(row.srcW, row.srcH, row.seed);
        std::vector<uint32_t> dst(row.dstW * row.dstH, 0xDEADBEEF);
        ImgScale(dst.data(), Coord2u{row.dstW, row.dstH}, src.data(), Coord2u{row.srcW, row.srcH},
                 row.sharpness);
        const std::string what = std::to_string(row.srcW) + " x " + std::to_string(row.srcH) +
                                 " to " + std::to_string(row.dstW) + " x " +
                                 std::to_string(row.dstH) + " at " +
                                 std::to_string(row.sharpness);
        for (uint32_t i = 0; i < dst.size(); ++i)
            ExpectNear(dst[i], s_imgScalePixels[row.firstPixel + i], what.c_str(), i);
    }
}

uint32_t Grey(uint32_t v) {
    return 0xFF000000u | v * 0x010101u;
}

TEST(ImgScaleCases, KnownAnswers) {
    // Sharpness 0 on the half path: the four centre pixels, a quarter each;
    // 0.5 rounds to even.
    static const struct {
        uint32_t pixels[4];
        uint32_t result;
    } halves[] = {{{0, 1, 0, 1}, 0}, {{1, 1, 1, 2}, 1}, {{3, 3, 3, 4}, 3}, {{3, 4, 3, 4}, 4}};
    for (const auto& c : halves) {
        const uint32_t src[4] = {Grey(c.pixels[0]), Grey(c.pixels[1]), Grey(c.pixels[2]),
                                 Grey(c.pixels[3])};
        uint32_t dst = 0;
        ImgScale(&dst, Coord2u{1, 1}, src, Coord2u{2, 2}, 0.0f);
        EXPECT_EQ(dst, Grey(c.result)) << c.pixels[0] << c.pixels[1] << c.pixels[2] << c.pixels[3];
    }

    // The same size gives the same pixels (t = 0 takes the middle tap alone).
    const std::vector<uint32_t> src = SourceImage(8, 4, 77);
    for (float sharpness : {0.0f, 0.5f, 1.0f}) {
        std::vector<uint32_t> dst(32);
        ImgScale(dst.data(), Coord2u{8, 4}, src.data(), Coord2u{8, 4}, sharpness);
        for (uint32_t i = 0; i < 32; ++i) {
            // Fully transparent pixels keep their colour too.
            EXPECT_EQ(dst[i], src[i]) << sharpness << " pixel " << i;
        }
    }

    // A hard black-white edge at sharpness 1 overshoots and is clamped.
    std::vector<uint32_t> edge(16 * 16);
    for (uint32_t i = 0; i < edge.size(); ++i)
        edge[i] = (i % 16) < 8 ? Grey(0) : Grey(255);
    std::vector<uint32_t> up(37 * 23);
    ImgScale(up.data(), Coord2u{37, 23}, edge.data(), Coord2u{16, 16}, 1.0f);
    bool sawBlack = false, sawWhite = false;
    for (uint32_t p : up) {
        EXPECT_EQ(p >> 24, 255u);
        sawBlack |= (p & 0xFFFFFF) == 0;
        sawWhite |= (p & 0xFFFFFF) == 0xFFFFFF;
    }
    EXPECT_TRUE(sawBlack && sawWhite);

    // Halving a 4 x 4 image wraps: the left column takes the right column
    // with weight b03 = -1/8 (sharpness 1): 200 x -1/8 + 100 x (5/8 + 5/8 -
    // 1/8) = 87.5, which rounds to 88.
    uint32_t square[16];
    for (uint32_t i = 0; i < 16; ++i)
        square[i] = Grey(i % 4 == 3 ? 200 : 100);
    uint32_t half[4];
    ImgScale(half, Coord2u{2, 2}, square, Coord2u{4, 4}, 1.0f);
    EXPECT_EQ(half[0], Grey(88));
    EXPECT_EQ(half[2], Grey(88));

    // 5 x 3 to 10 x 6: the first row samples at sy = -0.25 and reads source
    // rows 1, 2, 0, 1 with the weights at t = 0.75: at sharpness 1 row 1
    // weighs -0.046875 - 0.140625, row 2 0.296875 and row 0 0.890625.
    const uint32_t values[3] = {100, 200, 40};
    std::vector<uint32_t> rows(15);
    for (uint32_t i = 0; i < 15; ++i)
        rows[i] = Grey(values[i / 5]);
    std::vector<uint32_t> tall(60);
    ImgScale(tall.data(), Coord2u{10, 6}, rows.data(), Coord2u{5, 3}, 1.0f);
    for (uint32_t x = 0; x < 10; ++x)
        EXPECT_EQ(tall[x], Grey(63)) << x;  // 63.4375
}

TEST(ImgScaleCases, AlphaWeighting) {
    // Opaque red beside transparent green, halved at sharpness 0: alpha
    // 127.5 rounds to 128, and the colour is red alone (green has no weight).
    const uint32_t src[4] = {0xFFFF0000, 0x0000FF00, 0xFFFF0000, 0x0000FF00};
    uint32_t dst = 0;
    ImgScale(&dst, Coord2u{1, 1}, src, Coord2u{2, 2}, 0.0f);
    EXPECT_EQ(dst, 0x80FF0000u);
    // All transparent: alpha 0 and the plain colour mean.
    const uint32_t clear[4] = {0x00FF0000, 0x0000FF00, 0x00FF0000, 0x0000FF00};
    ImgScale(&dst, Coord2u{1, 1}, clear, Coord2u{2, 2}, 0.0f);
    EXPECT_EQ(dst, 0x00808000u);
}

}  // namespace
