// Text bands, colour ramps and glyph conversion: where the visible strip is
// cut into bands and pages, what the ramp gives each level, which ramp entry
// each converter picks, and the quads of a laid-out text.
#include "engine/gr/fnt/fntband.h"

#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/fnt/fntcolor.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

const float WIDE_CLIP[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
const float ORIGIN[2] = {0, 0};

// A band over a strip of width x height pixels drawn at its pixel size.
void InitStrip(FntBand* band, uint32_t width, uint32_t height, const float* clip = WIDE_CLIP) {
    const uint32_t size[2] = {width, height};
    band->Init((float)height, ORIGIN, clip, size);
}

std::vector<int32_t> Clip(const FntBand& band, uint32_t index) {
    int32_t clip[4];
    if (!band.GetBand(index, nullptr, clip, nullptr))
        return {};
    return {clip[0], clip[1], clip[2], clip[3]};
}

TEST(FntBand, CutsTheVisibleStripIntoBandsSharingAColumn) {
    FntBand band;
    InitStrip(&band, 254, 10);
    EXPECT_EQ(band.GetDims()[0], 256u);
    EXPECT_EQ(band.GetDims()[1], 16u);
    EXPECT_EQ(Clip(band, 0), (std::vector<int32_t>{-1, 0, 255, 10}));
    EXPECT_TRUE(Clip(band, 1).empty());
    uint32_t pages, full[2], last[2], fullLevels, lastLevels;
    band.CalcPages(&pages, full, last, &fullLevels, &lastLevels);
    EXPECT_EQ(pages, 1u);

    InitStrip(&band, 255, 10);
    EXPECT_EQ(Clip(band, 0), (std::vector<int32_t>{-1, 0, 255, 10}));
    EXPECT_EQ(Clip(band, 1), (std::vector<int32_t>{254, 0, 256, 10}));
    EXPECT_TRUE(Clip(band, 2).empty());
    uint32_t dims[2];
    int32_t next;
    ASSERT_TRUE(band.GetBand(0, dims, nullptr, &next));
    EXPECT_EQ(next, 254);
    ASSERT_TRUE(band.GetBand(1, dims, nullptr, nullptr));
    EXPECT_EQ(dims[0], 4u);

    // A clip box cuts the window: 100 of 400 columns on the left, the
    // bottom quarter of 20 rows.
    const float clip[4] = {100, 5, 1e6f, 1e6f};
    InitStrip(&band, 400, 20, clip);
    EXPECT_EQ(std::vector<uint32_t>(band.GetWindow(), band.GetWindow() + 4), (std::vector<uint32_t>{100, 0, 400, 15}));
}

TEST(FntBand, StacksBandsInPagesOfAtMost256Rows) {
    struct Case {
        uint32_t width, height;  // of the strip
        uint32_t bandHeight, pages, full[2], last[2];
    };
    const Case cases[] = {
        // Band height 256: one band a page.
        {600, 200, 256, 3, {256, 256}, {256, 256}},
        // Band height 4: 64 bands share a page; 70 bands make two pages.
        {70 * 255 - 10, 3, 4, 2, {256, 256}, {256, 32}},
        // One narrow band: the page is kept at most 8:1 by doubling its height.
        {200, 3, 4, 1, {256, 32}, {256, 32}},
        {20, 3, 4, 1, {32, 4}, {32, 4}},
        // Two bands on one page.
        {300, 10, 16, 1, {256, 32}, {256, 32}},
    };
    for (const Case& c : cases) {
        FntBand band;
        InitStrip(&band, c.width, c.height);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(band.GetDims()[1], c.bandHeight);
        uint32_t pages, full[2], last[2], fullLevels, lastLevels;
        band.CalcPages(&pages, full, last, &fullLevels, &lastLevels);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(std::vector<uint32_t>(full, full + 2), std::vector<uint32_t>(c.full, c.full + 2));
        EXPECT_EQ(std::vector<uint32_t>(last, last + 2), std::vector<uint32_t>(c.last, c.last + 2));
    }
    FntBand band;
    InitStrip(&band, 70 * 255 - 10, 3);
    uint32_t page, position[2];
    band.GetBandPosition(63, &page, position);
    EXPECT_EQ(page, 0u);
    EXPECT_EQ(position[1], 252u);
    band.GetBandPosition(64, &page, position);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(position[1], 0u);
    InitStrip(&band, 600, 200);
    band.GetBandPosition(1, &page, position);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(position[1], 0u);
}

TEST(FntBand, TextWhollyClippedGivesOnePageWithABandWithoutRows) {
    const float clip[4] = {500, 500, 600, 600};
    FntBand band;
    InitStrip(&band, 100, 20, clip);
    EXPECT_EQ(std::vector<uint32_t>(band.GetWindow(), band.GetWindow() + 4), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(band.GetDims()[0], 4u);
    EXPECT_EQ(band.GetDims()[1], 4u);
    uint32_t pages, full[2], last[2], fullLevels, lastLevels;
    band.CalcPages(&pages, full, last, &fullLevels, &lastLevels);
    EXPECT_EQ(pages, 1u);
    const std::vector<int32_t> c = Clip(band, 0);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1], c[3]);
    EXPECT_TRUE(Clip(band, 1).empty());
}

TEST(FntGeo, BuildsOneQuadPerBandOnItsPage) {
    FntBand band;
    InitStrip(&band, 300, 10);  // two bands of 16 rows on one 256 x 32 page
    const float origin[3] = {10, 20, 0.5f};
    const float clip[2] = {0, 0};
    const uint32_t size[2] = {300, 10};
    std::vector<float> v;
    std::vector<uint16_t> idx;
    std::vector<uint32_t> ends;
    FntGeoBuild(20.0f, origin, clip, size, band, 2, &v, &idx, &ends);
    ASSERT_EQ(v.size(), 40u);
    // Band 0: clip -1..255 (w 256), rows 0..10; scale 2.
    const std::vector<float> first(v.begin(), v.begin() + 20);
    EXPECT_EQ(first, (std::vector<float>{10, 40, 0.5f, 0, 0, 520, 40, 0.5f, 1, 0,
                                         10, 20, 0.5f, 0, 10.0f / 32, 520, 20, 0.5f, 1, 10.0f / 32}));
    // Band 1 starts where band 0's quad ends, one band height down the page.
    EXPECT_EQ(v[20], 520);
    EXPECT_EQ(v[24], 16.0f / 32);
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(ends, (std::vector<uint32_t>{0, 8}));
}

// ---------------------------------------------------------------------------
// Ramps and converters.

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

TEST(FntColor, RampRunsFromTransparentDarkThroughTheColourToLight) {
    FntColorSetConverter(nullptr);
    const uint8_t color[4] = {30, 60, 90, 200};  // blue, green, red, alpha
    const uint8_t pairA[2] = {40, 100};
    const uint8_t pairB[2] = {150, 220};
    const uint32_t* ramp = FntColorRampGet(0, color, pairA, pairB);
    // Dark = colour x 100 / 150; light = (5 c + max of the others) / 3.
    const uint32_t dark = Argb(0, 60, 40, 20);
    struct Case {
        uint32_t level, argb;
    };
    const Case cases[] = {
        {0, dark},
        {40, dark},                                   // at a0: transparent
        {41, Argb(200 * 1 / 60, 60, 40, 20)},         // alpha grows
        {100, Argb(200, 60, 40, 20)},                 // a1: full alpha, dark
        {125, Argb(200, 60 + 30 * 25 / 50, 40 + 20 * 25 / 50, 20 + 10 * 25 / 50)},
        {150, Argb(200, 90, 60, 30)},                 // b0: the colour
        {185, Argb(200, 90 + (170 - 90) * 35 / 70, 60 + (130 - 60) * 35 / 70, 30 + (80 - 30) * 35 / 70)},
        {220, Argb(200, 170, 130, 80)},               // b1: light
        {255, Argb(200, 170, 130, 80)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ramp[c.level], c.argb) << "level " << c.level;
    // Composed over black of strength 0 is the ramp itself; stronger black
    // raises the alpha of faint levels.
    for (uint32_t L = 0; L < 256; ++L)
        EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + L], ramp[L]);
    // Strength 64 (block 4): alpha(64) = 200 x 24 / 60 = 80 over a level
    // of alpha 0 gives alpha 80 and black; over alpha(50) = 33, 255 - 175 x
    // 222 / 255 = 103 with the dark colour scaled by 33 / 103.
    EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + 4 * 256 + 0], Argb(80, 0, 0, 0));
    EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + 4 * 256 + 50], Argb(103, 60 * 33 / 103, 40 * 33 / 103, 20 * 33 / 103));
    FntColorRampUpkeep(1);
}

uint32_t Packed(uint32_t format, uint32_t argb) {
    return format == 2 ? ((argb >> 28) << 12 | ((argb >> 20) & 15) << 8 | ((argb >> 12) & 15) << 4 | ((argb >> 4) & 15))
                       : argb;
}

TEST(FntColor, RampsAreSharedAndFreedAfter6001IdleFrames) {
    FntColorSetConverter(Packed);
    const uint8_t color[4] = {255, 255, 255, 255};
    const uint8_t pairA[2] = {0, 255};
    const uint8_t pairB[2] = {255, 255};
    const uint8_t other[4] = {255, 255, 254, 255};
    const uint32_t* ramp = FntColorRampGet(2, color, pairA, pairB);
    EXPECT_EQ(ramp[255], 0xFFFFu);
    EXPECT_EQ(FntColorRampGet(2, color, pairA, pairB), ramp);
    // Same key sum, other colour: a ramp of its own.
    const uint8_t pairA2[2] = {1, 254};
    EXPECT_NE(FntColorRampGet(2, color, pairA2, pairB), ramp);
    FntColorRampGet(2, other, pairA, pairB);
    EXPECT_EQ(FntColorRampCount(), 3u);
    for (uint32_t i = 0; i < 6000; ++i)
        FntColorRampUpkeep(0);
    EXPECT_EQ(FntColorRampCount(), 3u);
    FntColorRampGet(2, color, pairA, pairB);  // used again: idle from 0
    FntColorRampUpkeep(0);
    EXPECT_EQ(FntColorRampCount(), 1u);
    FntColorRampUpkeep(1);
    EXPECT_EQ(FntColorRampCount(), 0u);
    FntColorSetConverter(nullptr);
}

TEST(FntColor, ConvertersPickTheRampEntryOfTheirEffect) {
    // A ramp whose entry j is j shows which entry each pixel took.
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    for (uint32_t j = 0; j < FONT_RAMP_ENTRIES; ++j)
        ramp[j] = j;
    // A 4 x 4 band with two inked pixels.
    std::vector<uint8_t> levels(16, 0);
    levels[1 * 4 + 1] = 200;
    levels[2 * 4 + 2] = 40;
    const uint8_t* bandLevels[1] = {levels.data()};
    const uint32_t bandDims[2] = {4, 4};
    const uint32_t position[2] = {0, 4};

    struct Case {
        uint32_t effects;
        uint32_t bytesPerPixel;
        std::vector<uint32_t> pixels;  // the entries taken, row by row
        bool logs;
    };
    const uint32_t B200 = ((200 >> 4) + 1) * 256, B40 = ((40 >> 4) + 1) * 256;
    const uint32_t H120 = ((120 >> 4) + 1) * 256, H100 = ((100 >> 4) + 1) * 256, H20 = ((20 >> 4) + 1) * 256;
    const Case cases[] = {
        {0, 2, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0}, false},
        {0, 4, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0}, false},
        {FONT_EFFECT_INVERT, 1,
         {255, 255, 255, 255, 255, 55, 255, 255, 255, 255, 215, 255, 255, 255, 255, 255}, false},
        {FONT_EFFECT_BOLD, 2, {0, 0, 0, 0, 0, 200, 200, 0, 0, 0, 40, 40, 0, 0, 0, 0}, false},
        {FONT_EFFECT_SHADOW, 2, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, B200 + 40, 0, 0, 0, 0, B40}, false},
        {FONT_EFFECT_SHADOW_UP, 2, {B200, 0, 0, 0, 0, B40 + 200, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0}, false},
        {FONT_EFFECT_HALO, 2,
         {H100, H100, H100, 0, H100, H120 + 200, H120, H20, H100, H120, H120 + 40, H20, 0, H20, H20, H20}, false},
        // Shadow and bold together have no converter: plain.
        {FONT_EFFECT_BOLD | FONT_EFFECT_SHADOW, 2, {0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0}, true},
        // Bit 0x02 chooses nothing.
        {0x02 | FONT_EFFECT_INVERT, 1,
         {255, 255, 255, 255, 255, 55, 255, 255, 255, 255, 215, 255, 255, 255, 255, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effects);
        // An 8-wide page of 12 rows; the band goes to rows 4-7.
        const uint32_t bpp = c.bytesPerPixel;
        std::vector<uint8_t> page(8 * 12 * bpp, 0xEE);
        uint8_t* pageLevels[1] = {page.data()};
        vhtest::LogCapture log;
        FontConvert(pageLevels, position, 8, bandLevels, bandDims, 1, c.effects, ramp.data(), bpp);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"FontConvert(): No converter available for effects 0x11"),
                  c.logs ? 1u : 0u);
        for (uint32_t y = 0; y < 12; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                uint32_t value = 0;
                for (uint32_t b = 0; b < bpp; ++b)
                    value |= (uint32_t)page[(y * 8 + x) * bpp + b] << (8 * b);
                uint32_t expected = bpp == 1 ? 0xEE : bpp == 2 ? 0xEEEE : 0xEEEEEEEE;
                if (y >= 4 && y < 8 && x < 4) {
                    const uint32_t entry = c.pixels[(y - 4) * 4 + x];
                    expected = bpp == 4 ? entry : entry & ((1u << (8 * bpp)) - 1);
                }
                EXPECT_EQ(value, expected) << "x " << x << " y " << y;
            }
        }
    }
}

}  // namespace
