// The block-format row converters, blends and transcodes.
#include <cstring>
#include <vector>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint8_t GAP = 0xCD;

uint32_t BlockBytes(uint32_t format) {
    return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
}

const CImgBltConverter* Find(uint32_t dest, uint32_t source, uint32_t flags) {
    const CImgBltConverter* c = ImgBltFindConverter(dest, source, flags);
    EXPECT_TRUE(c) << dest << " " << source << " " << flags;
    return c;
}

// Runs a converter on one block (or a 4 x 4 pixel area) of each side.
void Convert(uint32_t dest, uint32_t source, uint32_t flags, void* destBits, uint32_t destPitch,
         const void* sourceBits, uint32_t sourcePitch, Coord2u dims) {
    if (const CImgBltConverter* c = Find(dest, source, flags))
        c->Convert(destBits, nullptr, nullptr, destPitch, sourceBits, nullptr, sourcePitch, dims);
}

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out(words.size() * 4);
    memcpy(out.data(), words.begin(), out.size());
    return out;
}

// Block over block on one block; returns the destination block.
std::vector<uint8_t> BlockOverBlock(uint32_t dest, uint32_t source, uint32_t flags,
                                    std::vector<uint8_t> d, const std::vector<uint8_t>& s) {
    Convert(dest, source, flags, d.data(), (uint32_t)d.size(), s.data(), (uint32_t)s.size(),
        Coord2u{4, 4});
    return d;
}

// Alpha exactly, the colour channels within `tolerance`.
void ExpectPixelNear(uint32_t actual, uint32_t expected, uint32_t tolerance, uint32_t i) {
    EXPECT_EQ(actual >> 24, expected >> 24) << i;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR((double)((actual >> shift) & 0xFF), (double)((expected >> shift) & 0xFF),
                    (double)tolerance)
            << "pixel " << i << " shift " << shift;
}

std::vector<uint32_t> DecodeAs(uint32_t format, const uint8_t* block) {
    static const uint32_t s_pairs[8][2] = {{1, 0}, {2, 1}, {2, 0}, {3, 1},
                                           {3, 0}, {3, 3}, {3, 2}, {3, 0}};
    uint32_t pixels[16];
    ImgDxtDecodeBlock(pixels, block, s_pairs[format - GR_FORMAT_DXT1][0],
                      s_pairs[format - GR_FORMAT_DXT1][1]);
    return std::vector<uint32_t>(pixels, pixels + 16);
}

TEST(ImgDxtConverters, UnpackersWriteOnlyThePixelsInside) {
    // 1 x 1 DXT1: one pixel written, the rest of the 4 x 4 area untouched.
    const std::vector<uint8_t> block = Bytes({0x0000F800, 0xFFFFFFFE});
    uint32_t dest[16];
    memset(dest, GAP, sizeof dest);
    Convert(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT1, 0, dest, 16, block.data(), 8, Coord2u{1, 1});
    EXPECT_EQ(dest[0], 0xFFAA0000u);  // index 2: a third of the way from red to black
    for (uint32_t i = 1; i < 16; ++i)
        EXPECT_EQ(dest[i], 0xCDCDCDCDu) << i;
    // DXTA: white with the block's alpha.
    const std::vector<uint8_t> dxta = Bytes({90 | 90 << 8, 0});
    Convert(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTA, 0, dest, 16, dxta.data(), 8, Coord2u{4, 4});
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(dest[i], 0x5AFFFFFFu);
}

TEST(ImgDxtConverters, PackersRepeatTheLastGatheredPixel) {
    // 2 x 2 into DXT1: p00 p01 p01 p01 / p10 p11 p11 p11 / two rows of p11.
    const uint32_t p00 = 0xFF102030, p01 = 0xFFF0E0D0, p10 = 0xFF00FF00, p11 = 0xFF8000FF;
    const uint32_t source[4] = {p00, p01, p10, p11};
    uint8_t packed[8];
    Convert(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, 0, packed, 8, source, 8, Coord2u{2, 2});
    uint32_t expected[16] = {p00, p01, p01, p01, p10, p11, p11, p11,
                             p11, p11, p11, p11, p11, p11, p11, p11};
    uint32_t words[4], count;
    ImgDxtEncodeBlock(words, &count, expected, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(memcmp(packed, words, 8), 0);
}

TEST(ImgDxtConverters, DxtnCarriesRedInItsSingleChannel) {
    uint32_t source[16], back[16];
    for (uint32_t i = 0; i < 16; ++i)
        source[i] = 0x40000000u | (i * 17) << 16 | 0x8040;
    uint8_t block[16];
    Convert(GR_FORMAT_DXTN, GR_FORMAT_ARGB_8888, 0, block, 16, source, 16, Coord2u{4, 4});
    Convert(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTN, 0, back, 16, block, 16, Coord2u{4, 4});
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(back[i] >> 24, 255u);
        EXPECT_NEAR((double)((back[i] >> 16) & 0xFF), i * 17.0, 19.0) << i;
        EXPECT_NEAR((double)((back[i] >> 8) & 0xFF), 0x80, 4.0);
        EXPECT_NEAR((double)(back[i] & 0xFF), 0x40, 4.0);
    }
}

TEST(ImgDxtConverters, PartialPackersAndAlphaTransfersKeepTheOtherHalf) {
    const std::vector<uint8_t> dxt5 = Bytes({0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00});
    // DXTA into DXT5, flags 0 and 4: the alpha half replaced, colour kept.
    const std::vector<uint8_t> dxta = Bytes({0x12345678, 0x9ABCDEF0});
    for (uint32_t flags : {0u, (uint32_t)GR_BLT_PRESERVE_DEST_RGB}) {
        const std::vector<uint8_t> out = BlockOverBlock(GR_FORMAT_DXT5, GR_FORMAT_DXTA, flags,
                                                        dxt5, dxta);
        EXPECT_EQ(0, memcmp(out.data(), dxta.data(), 8));
        EXPECT_EQ(0, memcmp(out.data() + 8, dxt5.data() + 8, 8));
    }
    // DXTA into DXT3: each alpha as its nibble; colour kept.
    std::vector<uint8_t> out =
        BlockOverBlock(GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, dxt5,
                       Bytes({200 | 200 << 8, 0}));
    EXPECT_EQ(0, memcmp(out.data(), Bytes({0xCCCCCCCC, 0xCCCCCCCC}).data(), 8));
    EXPECT_EQ(0, memcmp(out.data() + 8, dxt5.data() + 8, 8));
    // ARGB 8888 into the alpha half of DXT3 and DXT5.
    uint32_t pixels[16];
    for (uint32_t& p : pixels)
        p = 0x88123456;
    for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        std::vector<uint8_t> d = dxt5;
        Convert(format, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB, d.data(), 16, pixels, 16,
            Coord2u{4, 4});
        EXPECT_EQ(0, memcmp(d.data() + 8, dxt5.data() + 8, 8));
        EXPECT_EQ(DecodeAs(format, d.data())[3] >> 24, 0x88u);
    }
    // DXT1 keeping the destination's alpha (2) or colour (4).
    const std::vector<uint8_t> dxt1 = Bytes({0x001F0000, 0xFFFF0000});  // half transparent
    for (uint32_t& p : pixels)
        p = 0xFFFF0000;
    std::vector<uint8_t> d = dxt1;
    Convert(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_ALPHA, d.data(), 8, pixels, 16,
        Coord2u{4, 4});
    std::vector<uint32_t> decoded = DecodeAs(GR_FORMAT_DXT1, d.data());
    for (uint32_t i = 0; i < 16; ++i) {
        if (i < 8)
            ExpectPixelNear(decoded[i], 0xFFFF0000u, 4, i);
        else
            EXPECT_EQ(decoded[i] >> 24, 0u) << i;
    }
    d = dxt1;
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = i % 2 ? 0xFFFF0000 : 0x00FF0000;
    Convert(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB, d.data(), 8, pixels, 16,
        Coord2u{4, 4});
    decoded = DecodeAs(GR_FORMAT_DXT1, d.data());
    const std::vector<uint32_t> before = DecodeAs(GR_FORMAT_DXT1, dxt1.data());
    for (uint32_t i = 0; i < 16; ++i) {
        if (i % 2)
            ExpectPixelNear(decoded[i], before[i] | 0xFF000000u, 4, i);
        else
            EXPECT_EQ(decoded[i] >> 24, 0u) << i;
    }
}

TEST(ImgDxtConverters, DirectDecodersEqualUnpackingAndPacking) {
    struct Case {
        uint32_t dest, source;
    };
    const Case cases[] = {{GR_FORMAT_RGB_565, GR_FORMAT_DXT1},   {GR_FORMAT_RGB_565, GR_FORMAT_DXTL},
                          {GR_FORMAT_L_8, GR_FORMAT_DXT1},       {GR_FORMAT_A_8, GR_FORMAT_DXT1},
                          {GR_FORMAT_ARGB_1555, GR_FORMAT_DXT1}, {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT2},
                          {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT3}, {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT4},
                          {GR_FORMAT_ARGB_4444, GR_FORMAT_DXT5}, {GR_FORMAT_ARGB_4444, GR_FORMAT_DXTA}};
    // 9 x 6 pixels: 3 x 2 blocks, the last column and row partly outside.
    const Coord2u dims{9, 6};
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dest << " from " << c.source);
        const uint32_t bb = BlockBytes(c.source), pitch = 3 * bb;
        std::vector<uint8_t> blocks(pitch * 2);
        for (uint8_t& b : blocks) {
            seed = seed * 1103515245 + 12345;
            b = (uint8_t)(seed >> 16);
        }
        const uint32_t pb = ImgFmtGetBitCount(c.dest) / 8;
        std::vector<uint32_t> argb(dims.x * dims.y);
        Convert(GR_FORMAT_ARGB_8888, c.source, 0, argb.data(), dims.x * 4, blocks.data(), pitch, dims);
        std::vector<uint8_t> viaArgb(dims.x * dims.y * pb, GAP), direct(dims.x * dims.y * pb, GAP);
        Convert(c.dest, GR_FORMAT_ARGB_8888, 0, viaArgb.data(), dims.x * pb, argb.data(), dims.x * 4,
            dims);
        Convert(c.dest, c.source, 0, direct.data(), dims.x * pb, blocks.data(), pitch, dims);
        EXPECT_EQ(direct, viaArgb);
    }
}

TEST(ImgDxtConverters, Dxt1Blends) {
    const std::vector<uint8_t> dest = Bytes({0x001F07E0, 0x12345678});
    // A four-colour source replaces the block bit for bit.
    const std::vector<uint8_t> four = Bytes({0x0000F800, 0x9ABCDEF0});
    EXPECT_EQ(BlockOverBlock(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND, dest, four), four);
    // All transparent: the destination stays, with either flag set.
    const std::vector<uint8_t> clear = Bytes({0xF8000000, 0xFFFFFFFF});
    for (uint32_t flags : {1u, 3u})
        EXPECT_EQ(BlockOverBlock(GR_FORMAT_DXT1, GR_FORMAT_DXT1, flags, dest, clear), dest);
    // Half transparent red over an opaque green block: red where the
    // source is opaque, green elsewhere; flags 3 keeps the destination alpha.
    const std::vector<uint8_t> green = Bytes({0x000007E0, 0});
    const std::vector<uint8_t> half = Bytes({0xF800F800, 0xFFFF0000});
    std::vector<uint32_t> out =
        DecodeAs(GR_FORMAT_DXT1, BlockOverBlock(GR_FORMAT_DXT1, GR_FORMAT_DXT1, 1, green, half).data());
    for (uint32_t i = 0; i < 16; ++i)
        ExpectPixelNear(out[i], i < 8 ? 0xFFFF0000u : 0xFF00FF00u, 8, i);
    // Flags 3 over a half-transparent destination: the source colour under
    // the destination's alpha.
    const std::vector<uint8_t> blueHalf = Bytes({0x001F001F, 0x0000FFFF});
    const std::vector<uint8_t> red = Bytes({0x0000F800, 0});
    out = DecodeAs(GR_FORMAT_DXT1,
                   BlockOverBlock(GR_FORMAT_DXT1, GR_FORMAT_DXT1, 3, blueHalf, red).data());
    for (uint32_t i = 0; i < 16; ++i) {
        if (i < 8)
            EXPECT_EQ(out[i] >> 24, 0u) << i;
        else
            ExpectPixelNear(out[i], 0xFFFF0000u, 8, i);
    }
}

TEST(ImgDxtBlends, BlockOverBlock) {
    // Opaque DXT3 over DXT3 copies the block bit for bit.
    const std::vector<uint8_t> dxt3 = Bytes({0x01234567, 0x89ABCDEF, 0x001F07E0, 0x11111111});
    const std::vector<uint8_t> opaque3 = Bytes({0xFFFFFFFF, 0xFFFFFFFF, 0x0000F800, 0x9ABCDEF0});
    EXPECT_EQ(BlockOverBlock(GR_FORMAT_DXT3, GR_FORMAT_DXT3, 1, dxt3, opaque3), opaque3);
    // A transparent source leaves it.
    const std::vector<uint8_t> clear3 = Bytes({0, 0, 0x0000F800, 0x9ABCDEF0});
    EXPECT_EQ(BlockOverBlock(GR_FORMAT_DXT3, GR_FORMAT_DXT3, 1, dxt3, clear3), dxt3);
    // DXT5 over DXT5, flags 3, opaque source (a0 255, codes 0): the alpha
    // bytes stay, the colour block is the source's.
    const std::vector<uint8_t> dxt5 = Bytes({0x76543210, 0xFEDCBA98, 0x001F07E0, 0x11111111});
    const std::vector<uint8_t> opaque5 = Bytes({0x000000FF, 0, 0x0000F800, 0x9ABCDEF0});
    std::vector<uint8_t> out = BlockOverBlock(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 3, dxt5, opaque5);
    EXPECT_EQ(0, memcmp(out.data(), dxt5.data(), 8));
    EXPECT_EQ(0, memcmp(out.data() + 8, opaque5.data() + 8, 8));
    // Flags 5: the source alpha block, the destination colour block.
    out = BlockOverBlock(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 5, dxt5, opaque5);
    EXPECT_EQ(0, memcmp(out.data(), opaque5.data(), 8));
    EXPECT_EQ(0, memcmp(out.data() + 8, dxt5.data() + 8, 8));
    // DXT2 over opaque white DXT2: stored source white at weight 8 plus
    // 7/15 of white is past 255 and saturates: white again, not wrapped.
    const std::vector<uint8_t> white2 = Bytes({0xFFFFFFFF, 0xFFFFFFFF, 0x0000FFFF, 0});
    const std::vector<uint8_t> half2 = Bytes({0x88888888, 0x88888888, 0x0000FFFF, 0});
    out = BlockOverBlock(GR_FORMAT_DXT2, GR_FORMAT_DXT2, 1, white2, half2);
    for (uint32_t p : DecodeAs(GR_FORMAT_DXT2, out.data()))
        EXPECT_EQ(p, 0xFFFFFFFFu);
}

TEST(ImgDxtBlends, ArgbOverBlocksBlendsOnlyThePixelsInside) {
    // Opaque black DXT5 block; ARGB 8888 white at alpha 255 over its 2 x 2
    // corner: those pixels white, the other 12 stay black.
    const std::vector<uint8_t> black = Bytes({0x000000FF, 0, 0x00000001, 0x55555555});
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    std::vector<uint8_t> d = black;
    Convert(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, 1, d.data(), 16, white, 8, Coord2u{2, 2});
    const std::vector<uint32_t> out = DecodeAs(GR_FORMAT_DXT5, d.data());
    for (uint32_t i = 0; i < 16; ++i) {
        const bool inside = (i & 3) < 2 && i < 8;
        EXPECT_EQ(out[i], inside ? 0xFFFFFFFFu : 0xFF000000u) << i;
    }
}

TEST(ImgDxtBlends, Argb4444IntoDxt5AndKeptDestinationAlpha) {
    // ARGB 4444 packs as its widened pixels would (a 3 x 2 area: the
    // missing pixels repeat the last one gathered).
    const uint16_t source[6] = {0xF123, 0x8F00, 0x00F0, 0x1234, 0xFFFF, 0x7777};
    uint8_t block[16];
    Convert(GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, 0, block, 16, source, 6, Coord2u{3, 2});
    uint32_t widened[16];
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t row = i >> 2 < 2 ? i >> 2 : 1, column = (i & 3) < 3 ? i & 3 : 2;
        const uint32_t v = source[i >> 2 < 2 ? row * 3 + column : 5];
        widened[i] = ((v >> 12) & 0xF) * 0x11000000u | ((v >> 8) & 0xF) * 0x110000u |
                     ((v >> 4) & 0xF) * 0x1100u | (v & 0xF) * 0x11u;
    }
    uint32_t words[4], count;
    ImgDxtEncodeBlock(words, &count, widened, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(0, memcmp(block, words, 16));
    // Blended with flags 1: a fully transparent source leaves the decoded
    // pixels (re-encoded); an opaque one replaces them.
    const std::vector<uint8_t> grey = Bytes({0x00008080, 0, 0x00008410, 0});
    std::vector<uint8_t> d = grey;
    const uint16_t clear[16] = {};
    Convert(GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, 1, d.data(), 16, clear, 8, Coord2u{4, 4});
    EXPECT_EQ(DecodeAs(GR_FORMAT_DXT5, d.data()), DecodeAs(GR_FORMAT_DXT5, grey.data()));
    uint16_t red[16];
    for (uint16_t& p : red)
        p = 0xFF00;
    Convert(GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, 1, d.data(), 8, red, 8, Coord2u{4, 4});
    for (uint32_t p : DecodeAs(GR_FORMAT_DXT5, d.data()))
        EXPECT_EQ(p, 0xFFFF0000u);
    // ARGB 8888 over DXT5 with flags 3: the destination's alpha stays.
    d = grey;
    uint32_t white[16];
    for (uint32_t& p : white)
        p = 0xFFFFFFFF;
    Convert(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, 3, d.data(), 16, white, 16, Coord2u{4, 4});
    for (uint32_t p : DecodeAs(GR_FORMAT_DXT5, d.data()))
        EXPECT_EQ(p, 0x80FFFFFFu);
}

TEST(ImgDxtBlends, Transcodes) {
    // DXT1 from DXTL with luminance 0: opaque black, 01 00 00 00 55 55 55 55.
    const std::vector<uint8_t> dark = Bytes({0x00000000, 0, 0x0000FFFF, 0});
    std::vector<uint8_t> d(8, GAP);
    Convert(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, d.data(), 8, dark.data(), 16, Coord2u{4, 4});
    EXPECT_EQ(d, Bytes({0x00000001, 0x55555555}));
    // Full luminance: the colour block.
    const std::vector<uint8_t> bright = Bytes({0x000000FF, 0, 0x0000FFFF, 0x12345678});
    Convert(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, d.data(), 8, bright.data(), 16, Coord2u{4, 4});
    EXPECT_EQ(d, Bytes({0x0000FFFF, 0x12345678}));
    // DXT1 from an opaque DXT3 block with ascending endpoints: the colour
    // block as it is, so index 3 reads transparent in DXT1.
    const std::vector<uint8_t> ascending = Bytes({0xFFFFFFFF, 0xFFFFFFFF, 0xF8000000, 0xC0});
    Convert(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, d.data(), 8, ascending.data(), 16, Coord2u{4, 4});
    EXPECT_EQ(d, Bytes({0xF8000000, 0xC0}));
    EXPECT_EQ(DecodeAs(GR_FORMAT_DXT1, d.data())[3] >> 24, 0u);
    // DXT3 and DXT5 from a three-colour DXT1 block: index 3 transparent.
    const std::vector<uint8_t> punch = Bytes({0xF800001F, 0xC0});
    std::vector<uint8_t> d16(16, GAP);
    Convert(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, d16.data(), 16, punch.data(), 8, Coord2u{4, 4});
    EXPECT_EQ(d16, Bytes({0xFFFF0FFF, 0xFFFFFFFF, 0xF800001F, 0xC0}));
    Convert(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, d16.data(), 16, punch.data(), 8, Coord2u{4, 4});
    std::vector<uint32_t> out = DecodeAs(GR_FORMAT_DXT5, d16.data());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i] >> 24, i == 3 ? 0u : 255u) << i;
    // DXT5 from four-colour DXT1: eight bytes 0xFF.
    const std::vector<uint8_t> four = Bytes({0x0000F800, 0xC0});
    Convert(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, d16.data(), 16, four.data(), 8, Coord2u{4, 4});
    EXPECT_EQ(d16, Bytes({0xFFFFFFFF, 0xFFFFFFFF, 0x0000F800, 0xC0}));
    // DXT3 from DXT5: alpha 200 as nibble 12.
    const std::vector<uint8_t> dxt5 = Bytes({200 | 200 << 8, 0, 0x0000F800, 0xC0});
    Convert(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, d16.data(), 16, dxt5.data(), 16, Coord2u{4, 4});
    EXPECT_EQ(d16, Bytes({0xCCCCCCCC, 0xCCCCCCCC, 0x0000F800, 0xC0}));
}

TEST(ImgDxtBlends, Dxt1AlphaCopy) {
    // A four-colour source over a three-colour destination: index 0 everywhere,
    // the endpoints smallest first.
    const std::vector<uint8_t> four = Bytes({0x0000F800, 0xC0});
    const std::vector<uint8_t> three = Bytes({0x07E0001F, 0xFFFFFFFF});
    EXPECT_EQ(BlockOverBlock(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, three, four),
              Bytes({0x07E0001F, 0}));
    // Both four-colour: unchanged. A half-transparent source over a
    // four-colour destination: index 3 where the source is transparent.
    const std::vector<uint8_t> dest4 = Bytes({0x001F07E0, 0x12345678});
    EXPECT_EQ(BlockOverBlock(GR_FORMAT_DXT1, GR_FORMAT_DXT1, 4, dest4, four), dest4);
    EXPECT_EQ(BlockOverBlock(GR_FORMAT_DXT1, GR_FORMAT_DXT1, 4, dest4,
                             Bytes({0xF800F800, 0xFFFF0000})),
              Bytes({0x07E0001F, 0xFFFF0000}));
    // DXT3 and DXT5 alpha copies: the alpha half only.
    const std::vector<uint8_t> a = Bytes({1, 2, 3, 4}), b = Bytes({5, 6, 7, 8});
    for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5})
        EXPECT_EQ(BlockOverBlock(format, format, 4, a, b), Bytes({5, 6, 3, 4}));
}

}  // namespace
