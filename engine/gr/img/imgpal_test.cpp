/*
 * Checks the inverse palette against stored checksums for varied palettes, and against small
 * palettes whose right answers can be worked out by hand. Table tests build through a guard object
 * that also frees the result, then read bytes by 5:6:5 index or through ImgPalLookup. Between them
 * they pin the tie rule, the alpha threshold of 128 and the fallback for palettes with no opaque
 * entry.
 */
#include "engine/gr/img/imgpal.h"

#include <cstring>

#include "engine/gr/img/img_test.h"
#include "testsupport/vh_test.h"

using namespace imgtest;

namespace {

// Frees the table when the test ends, even when a check fails on the way.
struct Inverse {
    explicit Inverse(const uint32_t* palette) : bytes(ImgPalBuildInverse(palette)) {}
    ~Inverse() { ImgPalFreeInverse(bytes); }
    uint8_t* bytes;
};

// The arguments must already fit 5, 6 and 5 bits; nothing is masked.
uint32_t Rgb565(uint32_t r5, uint32_t g6, uint32_t b5) {
    return r5 << 11 | g6 << 5 | b5;
}

TEST(ImgPal, InverseMatchesReferenceOverVariedPalettes) {
    for (const ImgInverseCase& c : s_imgInverseCases) {
        Inverse inverse(s_imgPalettes[c.palette]);
        // The checksum also covers the transparent byte; the separate check below shows when that
        // byte is the one that differs.
        EXPECT_EQ(CrcCompute(0, inverse.bytes, IMG_PAL_INVERSE_BYTES), c.crc) << c.palette;
        EXPECT_EQ(inverse.bytes[IMG_PAL_INVERSE_TRANSPARENT], c.transparent) << c.palette;
    }
}

TEST(ImgPal, OpaqueEntriesOnlyInTheColourBytes) {
    for (const ImgInverseCase& c : s_imgInverseCases) {
        const uint32_t* palette = s_imgPalettes[c.palette];
        bool anyOpaque = false;
        // The same threshold as the builder's decides which of the two promises the palette must
        // meet.
        for (int i = 0; i < 256; ++i)
            anyOpaque |= (palette[i] >> 24) >= 128;
        Inverse inverse(palette);
        for (uint32_t v = 0; v < 65536; ++v) {
            const uint32_t entry = palette[inverse.bytes[v]];
            if (anyOpaque)
                ASSERT_GE(entry >> 24, 128u) << c.palette << " " << v;
            else  // nothing can be shown: every colour is the transparent index
                ASSERT_EQ(inverse.bytes[v], inverse.bytes[IMG_PAL_INVERSE_TRANSPARENT]);
        }
    }
}

TEST(ImgPal, PureRedOwnsTheRedCorner) {
    uint32_t palette[256];
    // These entries all have red 0, so near the red corner they are over 200 away in red alone and
    // entry 5 must win.
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (uint32_t)(i % 8) * 0x000010u | (uint32_t)(i % 16) << 8;
    palette[5] = 0xFFFF0000;
    Inverse inverse(palette);
    for (uint32_t r = 28; r < 32; ++r)
        for (uint32_t g = 0; g < 4; ++g)
            for (uint32_t b = 0; b < 4; ++b)
                EXPECT_EQ(inverse.bytes[Rgb565(r, g, b)], 5) << r << " " << g << " " << b;
}

TEST(ImgPal, IdenticalEntriesGiveTheLowerIndex) {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u;  // black everywhere...
    // 0x40 >> 3, 0xC0 >> 2 and 0x80 >> 3 are 8, 48 and 16, the centre of the range checked below.
    palette[7] = palette[9] = 0xFF40C080;  // ...but two equal entries
    palette[0] = 0xFFFFFFFF;
    Inverse inverse(palette);
    // The colour itself and its neighbours.
    for (uint32_t r = 7; r <= 9; ++r)
        for (uint32_t g = 47; g <= 49; ++g)
            for (uint32_t b = 15; b <= 17; ++b)
                EXPECT_EQ(inverse.bytes[Rgb565(r, g, b)], 7) << r << " " << g << " " << b;
    // Black is shared by 253 entries: the lowest of them.
    EXPECT_EQ(inverse.bytes[0], 1);
}

TEST(ImgPal, TransparentIndexIsTheFirstLowestAlpha) {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (uint32_t)i;
    // Entry 40 is low but not lowest; 90, 91 and 200 tie at alpha 0, so the first of them must win
    // whatever its colour.
    palette[40] = 0x30FFFFFF;
    palette[90] = 0x00123456;
    palette[91] = 0x00000000;
    palette[200] = 0x00FFFFFF;
    Inverse inverse(palette);
    EXPECT_EQ(inverse.bytes[IMG_PAL_INVERSE_TRANSPARENT], 90);
    // Alpha 127 maps there whatever the colour.
    for (uint32_t colour : {0x7FFFFFFFu, 0x7F000000u, 0x7F00FF00u, 0u})
        EXPECT_EQ(ImgPalLookup(inverse.bytes, colour), 90) << colour;
    // Alpha 128 is opaque.
    EXPECT_NE(ImgPalLookup(inverse.bytes, 0x80FFFFFF), 90);
}

TEST(ImgPal, NoOpaqueEntryGivesTheTransparentIndexEverywhere) {
    uint32_t palette[256];
    // Alpha falls from 127 to 28 and restarts at entries 100 and 200, so none reaches 128, and 99
    // and 199 tie for the lowest.
    for (int i = 0; i < 256; ++i)
        palette[i] = (uint32_t)(127 - i % 100) << 24 | (uint32_t)i * 0x010101u;
    Inverse inverse(palette);
    const uint8_t transparent = inverse.bytes[IMG_PAL_INVERSE_TRANSPARENT];
    EXPECT_EQ(transparent, 99);  // the first entry of alpha 28
    for (uint32_t v = 0; v < 65536; ++v)
        ASSERT_EQ(inverse.bytes[v], transparent) << v;
}

TEST(ImgPal, HasAlpha) {
    uint32_t palette[256];
    for (uint32_t& entry : palette)
        entry = 0xFF123456;
    EXPECT_EQ(ImgPalHasAlpha(palette), 0u);
    // Alpha 254 in the last entry proves both that nearly opaque counts and that the scan reaches
    // the end.
    palette[255] = 0xFEFFFFFF;
    EXPECT_EQ(ImgPalHasAlpha(palette), 1u);
    palette[255] = 0x00FFFFFF;
    palette[0] = 0x00000000;
    EXPECT_EQ(ImgPalHasAlpha(palette), 1u);
}

TEST(ImgPal, FreeingNullAsserts) {
    EXPECT_ASSERTS(ImgPalFreeInverse(nullptr), "inverse");
}

}  // namespace
