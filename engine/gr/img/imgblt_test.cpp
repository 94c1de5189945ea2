#include "engine/gr/img/imgblt.h"

#include <cstring>
#include <limits>
#include <set>
#include <tuple>

#include "engine/gr/img/img_test.h"
#include "engine/gr/img/imgpal.h"
#include "testsupport/vh_test.h"

using namespace imgtest;

namespace {

uint32_t PixelBytes(uint32_t format) {
    return ImgFmtGetBitCount(format) / 8;
}

// Converts `count` source pixels (ROW_WIDTH a row) into `dest`, with pitches
// wider than the rows, and checks that the gaps between rows are untouched.
constexpr uint32_t ROW_WIDTH = 256;
constexpr uint32_t DEST_GAP = 12;
constexpr uint32_t SOURCE_GAP = 5;
constexpr uint8_t GAP_BYTE = 0xCD;

std::vector<uint8_t> ConvertRows(const CImgBltConverter* converter,
                                 const std::vector<uint8_t>& source,
                                 const std::vector<uint8_t>& dest, uint32_t count,
                                 const uint32_t* destPalette, const uint8_t* destInverse,
                                 const uint32_t* sourcePalette) {
    const uint32_t db = PixelBytes(converter->GetDestFormat());
    const uint32_t sb = PixelBytes(converter->GetSourceFormat());
    const uint32_t rows = count / ROW_WIDTH;
    const uint32_t destPitch = ROW_WIDTH * db + DEST_GAP;
    const uint32_t sourcePitch = ROW_WIDTH * sb + SOURCE_GAP;
    std::vector<uint8_t> sourceImage(sourcePitch * rows, GAP_BYTE);
    std::vector<uint8_t> destImage(destPitch * rows, GAP_BYTE);
    for (uint32_t y = 0; y < rows; ++y) {
        memcpy(&sourceImage[y * sourcePitch], &source[y * ROW_WIDTH * sb], ROW_WIDTH * sb);
        if (!dest.empty())
            memcpy(&destImage[y * destPitch], &dest[y * ROW_WIDTH * db], ROW_WIDTH * db);
    }
    converter->Convert(destImage.data(), destPalette, destInverse, destPitch, sourceImage.data(),
                       sourcePalette, sourcePitch, Coord2u{ROW_WIDTH, rows});
    std::vector<uint8_t> result;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = &destImage[y * destPitch];
        result.insert(result.end(), row, row + ROW_WIDTH * db);
        for (uint32_t i = 0; i < DEST_GAP; ++i)
            EXPECT_EQ(row[ROW_WIDTH * db + i], GAP_BYTE) << "row " << y;
    }
    return result;
}

class ImgBltReference : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The script's P 8 rows: the first palette is the source's (and the
        // packers' destination), the second the blends' destination.
        s_inverse0 = ImgPalBuildInverse(s_imgPalettes[0]);
        s_inverse1 = ImgPalBuildInverse(s_imgPalettes[1]);
    }
    static void TearDownTestSuite() {
        ImgPalFreeInverse(s_inverse0);
        ImgPalFreeInverse(s_inverse1);
    }
    static uint8_t* s_inverse0;
    static uint8_t* s_inverse1;
};
uint8_t* ImgBltReference::s_inverse0;
uint8_t* ImgBltReference::s_inverse1;

TEST_F(ImgBltReference, EveryConverterBetweenUncompressedFormatsMatches) {
    std::vector<uint32_t> source, dest;
    uint32_t cases = 0;
    for (const ImgRowCase& c : s_imgRowCases) {
        const CImgBltConverter* converter = ImgBltFindConverter(c.dest, c.source, c.flags);
        ASSERT_TRUE(converter) << c.dest << " " << c.source << " " << c.flags;
        SchemeValues(c.scheme, &source, &dest);
        const bool blend = c.flags & GR_BLT_BLEND;
        const uint32_t* destPalette = blend ? s_imgPalettes[1] : s_imgPalettes[0];
        const uint8_t* destInverse = blend ? s_inverse1 : s_inverse0;
        std::vector<uint8_t> result =
            ConvertRows(converter, PackValues(source, PixelBytes(c.source)),
                        PackValues(dest, PixelBytes(c.dest)), (uint32_t)source.size(),
                        destPalette, destInverse, s_imgPalettes[0]);
        EXPECT_EQ(Crc(result), c.crc) << ImgFmtGetName(c.dest) << " from "
                                      << ImgFmtGetName(c.source) << " flags " << c.flags;
        ++cases;
    }
    // 14 unpackers, 13 packers, 3 direct, 14 blends (9 mixing, 5 copying)
    // and 12 blends of ARGB 8888 into the others.
    EXPECT_EQ(cases, 56u);
}

TEST_F(ImgBltReference, EdgeCasesAtPitchesWiderThanTheRows) {
    for (const ImgEdgeCase& c : s_imgEdgeCases) {
        SCOPED_TRACE(c.what);
        const CImgBltConverter* converter = ImgBltFindConverter(c.dest, c.source, c.flags);
        ASSERT_TRUE(converter);
        const uint32_t db = PixelBytes(c.dest), sb = PixelBytes(c.source);
        // Two equal rows, each followed by a gap.
        const uint32_t destPitch = c.width * db + 7, sourcePitch = c.width * sb + 3;
        std::vector<uint8_t> source(sourcePitch * 2, GAP_BYTE), dest(destPitch * 2, GAP_BYTE);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                memcpy(&source[y * sourcePitch + x * sb], &c.sourcePixels[x], sb);
                memcpy(&dest[y * destPitch + x * db], &c.destBefore[x], db);
            }
        }
        const bool blend = c.flags & GR_BLT_BLEND;
        converter->Convert(dest.data(), blend ? s_imgPalettes[1] : s_imgPalettes[0],
                           blend ? s_inverse1 : s_inverse0, destPitch, source.data(),
                           s_imgPalettes[0], sourcePitch, Coord2u{c.width, 2});
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                uint32_t pixel = 0;
                memcpy(&pixel, &dest[y * destPitch + x * db], db);
                EXPECT_EQ(pixel, c.destAfter[x]) << "row " << y << " pixel " << x;
            }
            for (uint32_t i = c.width * db; i < destPitch; ++i)
                EXPECT_EQ(dest[y * destPitch + i], GAP_BYTE) << "row " << y << " byte " << i;
        }
    }
}

TEST(ImgBltRegistry, HoldsExactlyTheListedTriples) {
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> listed;
    for (const ImgTriple& t : s_imgConverterTriples) {
        EXPECT_TRUE(listed.insert({t.dest, t.source, t.flags}).second);
        const CImgBltConverter* converter = ImgBltFindConverter(t.dest, t.source, t.flags);
        EXPECT_TRUE(converter) << t.dest << " " << t.source << " " << t.flags;
        if (converter) {
            EXPECT_EQ(converter->GetDestFormat(), t.dest);
            EXPECT_EQ(converter->GetSourceFormat(), t.source);
            EXPECT_EQ(converter->GetFlags(), t.flags);
        }
    }
    EXPECT_EQ(listed.size(), 154u);
    // Nothing else is registered: every other triple finds nothing, including
    // those whose keys collide with registered ones.
    for (uint32_t dest = 0; dest < GR_FORMATS; ++dest)
        for (uint32_t source = 0; source < GR_FORMATS; ++source)
            for (uint32_t flags = 0; flags < 8; ++flags) {
                if (!listed.count({dest, source, flags})) {
                    EXPECT_FALSE(ImgBltFindConverter(dest, source, flags))
                        << dest << " " << source << " " << flags;
                }
            }
}

TEST(ImgBltRegistry, KeyMixesTheThreeFields) {
    EXPECT_EQ(ImgBltConverterKey(GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, 0), 5u << 6);
    EXPECT_EQ(ImgBltConverterKey(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_BLEND), 15u << 3 | 1);
    // Different triples may share a key.
    EXPECT_EQ(ImgBltConverterKey(8, 0, 0), ImgBltConverterKey(0, 1, 0));
}

// One pixel through the registered converter of a triple.
uint32_t ConvertPixel(uint32_t dest, uint32_t source, uint32_t flags, uint32_t sourceValue,
                      uint32_t destValue = 0, const uint32_t* destPalette = nullptr,
                      const uint8_t* destInverse = nullptr,
                      const uint32_t* sourcePalette = nullptr) {
    const CImgBltConverter* converter = ImgBltFindConverter(dest, source, flags);
    EXPECT_TRUE(converter);
    if (!converter)
        return 0;
    uint8_t s[4], d[4];
    memcpy(s, &sourceValue, 4);
    memcpy(d, &destValue, 4);
    converter->Convert(d, destPalette, destInverse, 4, s, sourcePalette, 4, Coord2u{1, 1});
    uint32_t result = 0;
    memcpy(&result, d, PixelBytes(dest));
    return result;
}

TEST(ImgBltConverters, XrgbKeepsItsTopByteWhenPackedAndReadsItAsOpaque) {
    EXPECT_EQ(ConvertPixel(GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888, 0, 0x12345678), 0x12345678u);
    EXPECT_EQ(ConvertPixel(GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, 0, 0x12345678), 0xFF345678u);
}

TEST(ImgBltConverters, PackingIntoP8UsesTheInverseTable) {
    uint8_t inverse[IMG_PAL_INVERSE_BYTES];
    for (uint32_t i = 0; i < 65536; ++i)
        inverse[i] = (uint8_t)(i * 31 + 7);
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = 201;
    // Alpha 127: the transparent index, whatever the colour.
    for (uint32_t colour : {0x7F000000u, 0x7FFFFFFFu, 0x7F123456u, 0u})
        EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0, colour, 0, nullptr, inverse),
                  201u);
    // Alpha 128: the 5:6:5 entry of the colour.
    const uint32_t c565 = 0x8410;
    EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0, 0x80808080, 0, nullptr, inverse),
              (uint8_t)(c565 * 31 + 7));
}

TEST(ImgBltConverters, BlendEdgeCases) {
    // A source alpha of 8 still weighs 0; the destination's larger alpha stays.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888, GR_BLT_BLEND, 0x08FFFFFF,
                           0x20000000),
              0x20000000u);
    // ARGB 8888 with alpha 0 over RGB 565 leaves it unchanged.
    for (uint32_t d : {0x0000u, 0xFFFFu, 0x8410u, 0x1234u, 0xF81Fu})
        EXPECT_EQ(ConvertPixel(GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, GR_BLT_BLEND, 0x00FFFFFF, d),
                  d);
    // A 8 over A 8 keeps the larger of each pair.
    for (uint32_t s = 0; s < 256; s += 15)
        for (uint32_t d = 0; d < 256; d += 17)
            EXPECT_EQ(ConvertPixel(GR_FORMAT_A_8, GR_FORMAT_A_8, GR_BLT_BLEND, s, d), s > d ? s : d);
    // ARGB 1555: only a source with its alpha bit replaces.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555, GR_BLT_BLEND, 0x7FFF, 0x1234),
              0x1234u);
    EXPECT_EQ(ConvertPixel(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555, GR_BLT_BLEND, 0x8001, 0x1234),
              0x8001u);
}

TEST(ImgBltConverters, R32FClampsOutOfRangeValues) {
    struct Case {
        float value;
        uint32_t grey;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{0.0f, 0},  {1.0f, 255},   {0.5f, 127},        {-0.5f, 0},
                          {-1e30f, 0}, {1.5f, 255},  {2.0f, 255},        {1e30f, 255},
                          {nan, 0},    {-0.0f, 0},   {0.99999994f, 254}, {1.0f / 255, 1}};
    for (const Case& c : cases) {
        uint32_t bits;
        memcpy(&bits, &c.value, 4);
        EXPECT_EQ(ConvertPixel(GR_FORMAT_ARGB_8888, GR_FORMAT_R_32F, 0, bits),
                  0xFF000000u | c.grey * 0x010101u)
            << c.value;
    }
}

TEST(ImgBltConverters, EmptyAndSinglePixelAreas) {
    // Every registered converter: an empty area writes nothing, a one-pixel
    // area writes one pixel (one block), with nothing beyond it.
    uint8_t inverse[IMG_PAL_INVERSE_BYTES] = {};
    uint32_t palette[256] = {};
    for (const ImgTriple& t : s_imgConverterTriples) {
        const CImgBltConverter* converter = ImgBltFindConverter(t.dest, t.source, t.flags);
        if (!converter)
            continue;
        SCOPED_TRACE(testing::Message() << t.dest << " " << t.source << " " << t.flags);
        const bool blocks = ImgFmtClassify(t.dest) & IMG_FMT_COMPRESSED;
        const uint32_t written = blocks ? ImgFmtGetBitCount(t.dest) * 2 : PixelBytes(t.dest);
        uint8_t source[64];
        for (uint8_t& b : source)
            b = 0x3C;
        uint8_t dest[64];
        for (const Coord2u dims : {Coord2u{0, 0}, Coord2u{0, 5}, Coord2u{5, 0}}) {
            memset(dest, GAP_BYTE, sizeof dest);
            converter->Convert(dest, palette, inverse, 16, source, palette, 16, dims);
            for (uint8_t b : dest)
                EXPECT_EQ(b, GAP_BYTE);
        }
        memset(dest, GAP_BYTE, sizeof dest);
        converter->Convert(dest, palette, inverse, 32, source, palette, 32, Coord2u{1, 1});
        for (uint32_t i = written; i < sizeof dest; ++i)
            EXPECT_EQ(dest[i], GAP_BYTE) << i;
    }
}

TEST(ImgBltConverters, CopiersKeepTheGapsBetweenRows) {
    // 3 x 2 pixels of RGB 888 at a pitch of 16, and 5 x 5 pixels of DXT5
    // (2 x 2 blocks) at a pitch of 40; also the same with packed rows.
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t rowBytes, rows;
    };
    const Case cases[] = {{GR_FORMAT_RGB_888, {3, 2}, 9, 2},
                          {GR_FORMAT_DXT5, {5, 5}, 32, 2},
                          {GR_FORMAT_DXT1, {4, 1}, 8, 1},
                          {GR_FORMAT_A_8, {7, 3}, 7, 3}};
    for (const Case& c : cases) {
        const CImgBltConverter* copier = ImgBltFindConverter(c.format, c.format, 0);
        ASSERT_TRUE(copier);
        for (uint32_t pitch : {c.rowBytes, c.rowBytes + 8}) {
            std::vector<uint8_t> source(pitch * c.rows), dest(pitch * c.rows + 8, GAP_BYTE);
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = (uint8_t)(i * 7 + 1);
            copier->Convert(dest.data(), nullptr, nullptr, pitch, source.data(), nullptr, pitch,
                            c.dims);
            for (size_t i = 0; i < dest.size(); ++i) {
                const bool inRow = i < pitch * c.rows && i % pitch < c.rowBytes;
                EXPECT_EQ(dest[i], inRow ? source[i] : GAP_BYTE)
                    << ImgFmtGetName(c.format) << " pitch " << pitch << " byte " << i;
            }
        }
    }
}

TEST(ImgBltConverters, PalettedCopyKeepsIndicesAndBlendPicksOpaqueColours) {
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = (i < 128 ? 0xFF000000u : 0x10000000u) | i * 0x010101u;
    uint8_t* inverse = ImgPalBuildInverse(palette);
    // Copy: the indices.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_P_8, 0, 200, 3), 200u);
    // Blend: an opaque source colour is looked up again; a transparent one
    // leaves the destination's colour (looked up again too).
    EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND, 66, 3, palette, inverse,
                           palette),
              ImgPalLookup(inverse, palette[66]));
    EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND, 200, 3, palette, inverse,
                           palette),
              ImgPalLookup(inverse, palette[3]));
    EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND, 200, 130, palette, inverse,
                           palette),
              inverse[IMG_PAL_INVERSE_TRANSPARENT]);
    // RGB 888 from P 8: the palette's colour bytes.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_RGB_888, GR_FORMAT_P_8, 0, 66, 0, nullptr, nullptr, palette),
              0x424242u);
    ImgPalFreeInverse(inverse);
}

}  // namespace
