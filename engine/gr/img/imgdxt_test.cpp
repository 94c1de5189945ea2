#include "engine/gr/img/imgdxt.h"

#include <cstring>
#include <vector>

#include "engine/gr/img/img_test.h"
#include "testsupport/vh_test.h"

namespace {

struct ImgDxtRefRow {
    uint32_t format, seed, crc;
};

#include "engine/gr/img/img_dxt_reference.inc"

// The reference script's generator.
struct DxtXorshift {
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

uint32_t BlockWords(uint32_t format) {
    return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 2 : 4;
}

uint32_t DxtCrc(const std::vector<uint32_t>& words) {
    return CrcCompute(0, words.data(), words.size() * 4);
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// The script's pixel_block().
void PixelBlock(DxtXorshift* rng, uint32_t pixels[16]) {
    uint32_t c0[3], c1[3];
    for (uint32_t& c : c0)
        c = rng->Next() & 255;
    for (uint32_t& c : c1)
        c = rng->Next() & 255;
    const int noise = (int)(rng->Next() % 24);
    const uint32_t kind = rng->Next() % 5;
    const uint32_t baseAlpha = rng->Next() & 255;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t t = rng->Next() % 16;
        uint32_t c[3];
        for (uint32_t k = 0; k < 3; ++k) {
            int v = (int)((c0[k] * (15 - t) + c1[k] * t) / 15);
            if (noise)
                v += (int)(rng->Next() % (2 * noise + 1)) - noise;
            c[k] = v < 0 ? 0 : v > 255 ? 255 : (uint32_t)v;
        }
        const uint32_t r = rng->Next();
        uint32_t alpha;
        switch (kind) {
        case 0: alpha = 255; break;
        case 1: alpha = r & 255; break;
        case 2: alpha = r & 1 ? 255 : 0; break;
        case 3: alpha = baseAlpha + r % 20 < 255 ? baseAlpha + r % 20 : 255; break;
        default: {
            const uint32_t levels[4] = {0, baseAlpha, 255, 128};
            alpha = levels[r % 4];
        }
        }
        pixels[i] = Argb(alpha, c[0], c[1], c[2]);
    }
}

TEST(ImgDxtReference, DecodesRandomBlocksOfEveryFormat) {
    for (const ImgDxtRefRow& row : s_imgDxtDecodeRows) {
        const ImgDxtEncoding enc = ImgDxtGetEncoding(row.format);
        DxtXorshift rng{row.seed};
        std::vector<uint32_t> pixels;
        for (uint32_t b = 0; b < IMG_DXT_REF_DECODE_BLOCKS; ++b) {
            uint32_t words[4];
            for (uint32_t i = 0; i < BlockWords(row.format); ++i)
                words[i] = rng.Next();
            const uint32_t colour = enc.alphaEnc == IMG_DXT_ALPHA_PUNCH ? 0 : 2;
            if (b % 4 == 1 && enc.colorMode != IMG_DXT_COLOR_NONE)
                words[colour] = (words[colour] & 0xFFFF) * 0x10001;
            if (b % 4 == 2 && enc.alphaEnc == IMG_DXT_ALPHA_INTERP)
                words[0] = (words[0] & ~0xFF00u) | (words[0] & 0xFF) << 8;
            uint32_t out[16];
            ImgDxtDecodeBlock(out, words, enc.alphaEnc, enc.colorMode);
            pixels.insert(pixels.end(), out, out + 16);
        }
        EXPECT_EQ(DxtCrc(pixels), row.crc) << ImgFmtGetName(row.format);
    }
}

TEST(ImgDxtReference, EncodesRandomBlocksOfEveryFormat) {
    for (const ImgDxtRefRow& row : s_imgDxtEncodeRows) {
        const ImgDxtEncoding enc = ImgDxtGetEncoding(row.format);
        DxtXorshift rng{row.seed};
        std::vector<uint32_t> words;
        for (uint32_t b = 0; b < IMG_DXT_REF_ENCODE_BLOCKS; ++b) {
            uint32_t pixels[16], out[4], count = 0;
            PixelBlock(&rng, pixels);
            ImgDxtEncodeBlock(out, &count, pixels, enc.alphaEnc, enc.colorMode);
            ASSERT_EQ(count, BlockWords(row.format));
            words.insert(words.end(), out, out + count);
        }
        EXPECT_EQ(DxtCrc(words), row.crc) << ImgFmtGetName(row.format);
    }
}

// Decodes one block given as words.
std::vector<uint32_t> ImgdxtDecode(uint32_t format, std::initializer_list<uint32_t> words) {
    const ImgDxtEncoding enc = ImgDxtGetEncoding(format);
    uint32_t block[4] = {};
    std::copy(words.begin(), words.end(), block);
    uint32_t pixels[16];
    ImgDxtDecodeBlock(pixels, block, enc.alphaEnc, enc.colorMode);
    return std::vector<uint32_t>(pixels, pixels + 16);
}

TEST(ImgDxtDecode, ColourBlockRules) {
    // All 0xFF: both endpoints 0xFFFF, three-colour rule, index 3 is white
    // with alpha 0 (not transparent black).
    EXPECT_EQ(ImgdxtDecode(GR_FORMAT_DXT1, {0xFFFFFFFF, 0xFFFFFFFF}),
              std::vector<uint32_t>(16, 0x00FFFFFFu));
    // Red 0xF800 over black, indices 0, 1, 2, 3: rounded thirds 170 and 85.
    const std::vector<uint32_t> red = ImgdxtDecode(GR_FORMAT_DXT1, {0x0000F800, 0xE4});
    EXPECT_EQ(red[0], 0xFFFF0000u);
    EXPECT_EQ(red[1], 0xFF000000u);
    EXPECT_EQ(red[2], 0xFFAA0000u);
    EXPECT_EQ(red[3], 0xFF550000u);
    // Equal endpoints: indices 2 and 3 give the endpoint colour, 3 with alpha 0.
    const std::vector<uint32_t> equal = ImgdxtDecode(GR_FORMAT_DXT1, {0x001F001F, 0xE4});
    EXPECT_EQ(equal[2], 0xFF0000FFu);
    EXPECT_EQ(equal[3], 0x000000FFu);
    // DXT3 with ascending endpoints: three-colour rule too, average rounded
    // up, opaque; alpha from the nibbles.
    const std::vector<uint32_t> dxt3 =
        ImgdxtDecode(GR_FORMAT_DXT3, {0x0000FEDC, 0, 0x00010000, 0xE4});
    EXPECT_EQ(dxt3[2], 0xEE000004u);  // (0 + 8 + 1) / 2 = 4
    EXPECT_EQ(dxt3[3], 0xFF000004u);
    EXPECT_EQ(dxt3[0], 0xCC000000u);
    EXPECT_EQ(dxt3[1], 0xDD000008u);
    EXPECT_EQ(dxt3[4] >> 24, 0u);
}

TEST(ImgDxtDecode, AlphaAndColourModes) {
    // DXT5 a0 = a1 = 0, codes 6 and 7 (pixel 0 code 6, pixel 1 code 7).
    const std::vector<uint32_t> dxt5 = ImgdxtDecode(GR_FORMAT_DXT5, {(6 | 7 << 3) << 16, 0, 0, 0});
    EXPECT_EQ(dxt5[0] >> 24, 0u);
    EXPECT_EQ(dxt5[1] >> 24, 255u);
    // DXT2: blue 8 at alpha 17 divides back to 120.
    EXPECT_EQ(ImgdxtDecode(GR_FORMAT_DXT2, {0x11111111, 0x11111111, 0x00000001, 0})[0],
              0x11000078u);
    // DXTL: (c x L + 128) / 255, opaque: 0xFC00 expands to (255, 130, 0),
    // which at brightness 128 gives (128, 65, 0).
    EXPECT_EQ(ImgdxtDecode(GR_FORMAT_DXTL, {128 | 128 << 8, 0, 0x0000FC00, 0})[0], 0xFF804100u);
    // DXTA through the block decoder: black with the alpha.
    EXPECT_EQ(ImgdxtDecode(GR_FORMAT_DXTA, {77 | 77 << 8, 0})[5], 0x4D000000u);
}

TEST(ImgDxtDecode, UnknownAlphaEncodingIsFatal) {
    uint32_t pixels[16];
    const uint32_t block[4] = {};
    EXPECT_ASSERTS(ImgDxtDecodeBlock(pixels, block, 0, IMG_DXT_COLOR_PLAIN),
                      "No valid case for switch variable 'alphaEnc'");
}

uint32_t InterpAlpha(std::initializer_list<uint32_t> alphas, uint32_t block[2]) {
    uint32_t pixels[16];
    for (uint32_t k = 0; k < 16; ++k)
        pixels[k] = alphas.begin()[k % alphas.size()] << 24;
    ImgDxtEncodeInterpAlpha(block, pixels);
    return block[0] & 0xFFFF;
}

TEST(ImgDxtEncode, InterpolatedAlphaModes) {
    uint32_t block[2];
    // Eight values: max first.
    EXPECT_EQ(InterpAlpha({10, 20, 30, 40}, block), 40u | 10u << 8);
    // 0 and 255 only: six values 254/255, codes 6 and 7.
    EXPECT_EQ(InterpAlpha({0, 255}, block), 254u | 255u << 8);
    EXPECT_EQ((block[0] >> 16) & 0x3F, 6u | 7u << 3);
    // One value: 100/101, every code 0.
    EXPECT_EQ(InterpAlpha({100}, block), 100u | 101u << 8);
    EXPECT_EQ(block[0] >> 16, 0u);
    EXPECT_EQ(block[1], 0u);
    // Every alpha comes back within the mode's step.
    uint32_t pixels[16];
    for (uint32_t k = 0; k < 16; ++k)
        pixels[k] = (k * 17) << 24 | 0x123456;
    ImgDxtEncodeInterpAlpha(block, pixels);
    uint32_t decoded[16];
    memcpy(decoded, pixels, sizeof pixels);
    ImgDxtDecodeInterpAlpha(decoded, block);
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(decoded[k] & 0xFFFFFF, 0x123456u);
        EXPECT_NEAR((double)(decoded[k] >> 24), k * 17.0, 19.0);
    }
}

TEST(ImgDxtEncode, SolidAndTransparentColourBlocks) {
    // One opaque colour: rounded down and up (different endpoints), one index.
    uint32_t pixels[16];
    for (uint32_t& p : pixels)
        p = 0xFF8040C0;
    uint32_t endpoints, indices;
    ImgDxtEncodeColorBlock(&endpoints, &indices, pixels, 0);
    const uint32_t e0 = endpoints & 0xFFFF, e1 = endpoints >> 16;
    // (128, 64, 192) rounded up, (15, 15, 23) down, the larger first.
    EXPECT_EQ(e0, 16u << 11 | 16u << 5 | 24u);
    EXPECT_EQ(e1, 15u << 11 | 15u << 5 | 23u);
    EXPECT_EQ(indices % 4 * 0x55555555u, indices);
    uint32_t block[2] = {endpoints, indices}, out[16];
    ImgDxtDecodeBlock(out, block, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
    for (uint32_t shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR((double)((out[0] >> shift) & 0xFF), (double)((0xFF8040C0 >> shift) & 0xFF), 4);
    // Every alpha below 128: (c - 1, c) from pixel 0, all indices 3.
    for (uint32_t& p : pixels)
        p = 0x7F8040C0;
    ImgDxtEncodeColorBlock(&endpoints, &indices, pixels, 128);
    const uint32_t c = 16 << 11 | 16 << 5 | 23;  // (0x80, 0x40, 0xC0) rounded to 5:6:5
    EXPECT_EQ(endpoints, (c - 1) | c << 16);
    EXPECT_EQ(indices, 0xFFFFFFFFu);
    for (uint32_t& p : pixels)
        p = 0;
    ImgDxtEncodeColorBlock(&endpoints, &indices, pixels, 128);
    EXPECT_EQ(endpoints, 1u << 16);
    // Some transparent: ascending endpoints, transparent pixels index 3, the
    // others 0-2.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i % 3 ? 0xFF000000u : 0) | i * 0x0F0F0F;
    ImgDxtEncodeColorBlock(&endpoints, &indices, pixels, 128);
    EXPECT_LT(endpoints & 0xFFFF, endpoints >> 16);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(((indices >> (2 * i)) & 3) == 3, i % 3 == 0) << i;
}

TEST(ImgDxtEncode, PremultipliedAndLuminanceColour) {
    // DXT2: colour premultiplied by the stored nibble x 17: alpha 100 is
    // nibble 6 (102), so white is stored as 102 per channel, and decodes
    // back to white.
    uint32_t pixels[16], out[4], count;
    for (uint32_t& p : pixels)
        p = 0x64FFFFFF;
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(out[0], 0x66666666u);
    uint32_t decoded[16];
    ImgDxtDecodeBlock(decoded, out, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_NEAR((double)(decoded[0] & 0xFF), 102.0, 4.0);
    ImgDxtDecodeBlock(decoded, out, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED);
    EXPECT_EQ(decoded[0], 0x66FFFFFFu);
    // DXTL: (128, 64, 0) is brightness 128 and colour (255, 128, 0); black
    // is brightness 0; the block decodes to the pixels again.
    uint32_t original[16];
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = original[i] = i < 8 ? 0xFF804000u : 0xFF000000u;
    ImgDxtEncodeBlock(out, &count, pixels, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMINANCE);
    // The encoder works on the pixels in place: brightness and full colour.
    EXPECT_EQ(pixels[0], 0x80FF8000u);
    EXPECT_EQ(pixels[15], 0u);
    ImgDxtDecodeBlock(decoded, out, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_NONE);
    EXPECT_EQ(decoded[0] >> 24, 128u);
    EXPECT_EQ(decoded[15] >> 24, 0u);
    ImgDxtDecodeBlock(decoded, out, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMINANCE);
    for (uint32_t i = 0; i < 16; ++i) {
        for (uint32_t shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((double)((decoded[i] >> shift) & 0xFF),
                        (double)((original[i] >> shift) & 0xFF), 2.0)
                << i;
        EXPECT_EQ(decoded[i] >> 24, 255u);
    }
}

TEST(ImgDxtEncode, SolidBlocks) {
    uint32_t block[2];
    ImgDxtSolidAlphaBlock(block, 77);
    EXPECT_EQ(block[0], 77u | 77u << 8);
    EXPECT_EQ(block[1], 0u);
    EXPECT_ASSERTS(ImgDxtSolidAlphaBlock(block, 256), "alpha <= 0xff");
    // Half-way on the one channel that differs: three colours, index 2.
    ImgPrecSolidColorBlock(block, 0xFF000004, true);
    EXPECT_EQ(block[0], 0x00010000u);
    EXPECT_EQ(block[1], 0xAAAAAAAAu);
    // Without three colours: four, the larger endpoint first.
    ImgPrecSolidColorBlock(block, 0xFF000004, false);
    EXPECT_GT(block[0] & 0xFFFF, block[0] >> 16);
    // White and black exactly, from every setting.
    for (bool three : {false, true}) {
        for (uint32_t colour : {0xFFFFFFFFu, 0xFF000000u, 0xFF8040C0u, 0xFF123456u}) {
            ImgPrecSolidColorBlock(block, colour, three);
            uint32_t out[16];
            ImgDxtDecodeBlock(out, block, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
            EXPECT_EQ(out[0] >> 24, 255u);
            for (uint32_t shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR((double)((out[7] >> shift) & 0xFF),
                            (double)((colour >> shift) & 0xFF), 3.0)
                    << std::hex << colour;
            if (colour == 0xFFFFFFFFu || colour == 0xFF000000u) {
                EXPECT_EQ(out[3], colour);
            }
        }
    }
}

}  // namespace
