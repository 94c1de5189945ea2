/*
 * Checks the row converters and the blits built on them. The first half fetches converters from
 * the registry and compares their output with stored checksums, tables of edge cases and
 * hand-computed pixels, watching that filler bytes around the output survive. The second half
 * fills mip chains with repeatable bytes, runs ImgBlt and ImgBltRect, and compares each result
 * with a reference put together from single converter calls and ImgMipBuild. Chains of the same
 * format, size and seed are identical, which is how a test knows what the destination held before
 * a blit.
 */
#include "engine/gr/img/imgblt.h"

#include <cstring>
#include <limits>
#include <set>
#include <tuple>

#include "base/os/osalloc.h"
#include "engine/gr/img/img_test.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "testsupport/vh_test.h"

using namespace imgtest;

namespace {

// Meant for formats of whole bytes per pixel. DXT1 with its 4 bits would give 0, so the tests work
// out block sizes separately.
uint32_t PixelBytes(uint32_t format) {
    return ImgFmtGetBitCount(format) / 8;
}

// Converts `count` source pixels (ROW_WIDTH a row) into `dest`, with pitches
// wider than the rows, and checks that the gaps between rows are untouched.
constexpr uint32_t ROW_WIDTH = 256;
// The two gaps differ, so a converter that steps one image by the other's pitch reads or writes
// the wrong bytes. The odd source gap also puts rows at odd offsets: with 4-byte pixels the source
// pitch is 256 * 4 + 5 = 1029.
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
    // The count has to be a multiple of ROW_WIDTH, as a remainder would be dropped without notice.
    const uint32_t rows = count / ROW_WIDTH;
    const uint32_t destPitch = ROW_WIDTH * db + DEST_GAP;
    const uint32_t sourcePitch = ROW_WIDTH * sb + SOURCE_GAP;
    // Both images start out as filler. An empty `dest` leaves the filler in the pixels as well,
    // which matters only to converters that read the destination.
    std::vector<uint8_t> sourceImage(sourcePitch * rows, GAP_BYTE);
    std::vector<uint8_t> destImage(destPitch * rows, GAP_BYTE);
    for (uint32_t y = 0; y < rows; ++y) {
        memcpy(&sourceImage[y * sourcePitch], &source[y * ROW_WIDTH * sb], ROW_WIDTH * sb);
        if (!dest.empty())
            memcpy(&destImage[y * destPitch], &dest[y * ROW_WIDTH * db], ROW_WIDTH * db);
    }
    // All rows go through a single call, so the converter itself has to step by both pitches.
    converter->Convert(destImage.data(), destPalette, destInverse, destPitch, sourceImage.data(),
                       sourcePalette, sourcePitch, Coord2u{ROW_WIDTH, rows});
    // Only the pixels are collected. The gaps are compared here and left out, so a checksum of the
    // result does not depend on the pitches.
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
    // The tables are built once for the suite and only read by its tests, so the tests can share
    // them in any order.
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

// Replays each row case through the registered converter and compares a checksum of the packed
// result. A failure tells which triple is off but not which pixel; the edge case test below
// reports single pixels.
TEST_F(ImgBltReference, EveryConverterBetweenUncompressedFormatsMatches) {
    std::vector<uint32_t> source, dest;
    uint32_t cases = 0;
    for (const ImgRowCase& c : s_imgRowCases) {
        const CImgBltConverter* converter = ImgBltFindConverter(c.dest, c.source, c.flags);
        ASSERT_TRUE(converter) << c.dest << " " << c.source << " " << c.flags;
        // One scheme yields both value lists. The destination is filled even for converters that
        // replace it, so a converter that wrongly keeps old bytes changes the checksum.
        SchemeValues(c.scheme, &source, &dest);
        // Blends get a destination palette different from the source's, so a converter that mixes
        // up the two palettes gives other colours.
        const bool blend = c.flags & GR_BLT_BLEND;
        const uint32_t* destPalette = blend ? s_imgPalettes[1] : s_imgPalettes[0];
        const uint8_t* destInverse = blend ? s_inverse1 : s_inverse0;
        std::vector<uint8_t> result =
            ConvertRows(converter, PackValues(source, PixelBytes(c.source)),
                        PackValues(dest, PixelBytes(c.dest)), (uint32_t)source.size(),
                        destPalette, destInverse, s_imgPalettes[0]);
        EXPECT_EQ(Crc(result), c.crc) << ImgFmtGetName(c.dest) << " from "
                                      << ImgFmtGetName(c.source) << " flags " << c.flags;
        // The total is compared afterwards, 14 + 13 + 3 + 14 + 12 = 56, so a table that lost rows
        // cannot pass by testing less.
        ++cases;
    }
    // 14 unpackers, 13 packers, 3 direct, 14 blends (9 mixing, 5 copying)
    // and 12 blends of ARGB 8888 into the others.
    EXPECT_EQ(cases, 56u);
}

// Each case lists pixels with the destination before and after. Rows are as short as the case
// demands, so the gaps of 7 and 3 bytes follow directly on the pixels under test.
TEST_F(ImgBltReference, EdgeCasesAtPitchesWiderThanTheRows) {
    for (const ImgEdgeCase& c : s_imgEdgeCases) {
        SCOPED_TRACE(c.what);
        const CImgBltConverter* converter = ImgBltFindConverter(c.dest, c.source, c.flags);
        ASSERT_TRUE(converter);
        const uint32_t db = PixelBytes(c.dest), sb = PixelBytes(c.source);
        // Two equal rows, each followed by a gap.
        const uint32_t destPitch = c.width * db + 7, sourcePitch = c.width * sb + 3;
        std::vector<uint8_t> source(sourcePitch * 2, GAP_BYTE), dest(destPitch * 2, GAP_BYTE);
        // The second row repeats the first, so it comes out right only if the converter advances
        // both images by their pitches.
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
                // Cleared first because a narrow format fills only some of its bytes; the rest
                // must be 0 for the comparison with the listed value.
                uint32_t pixel = 0;
                memcpy(&pixel, &dest[y * destPitch + x * db], db);
                EXPECT_EQ(pixel, c.destAfter[x]) << "row " << y << " pixel " << x;
            }
            for (uint32_t i = c.width * db; i < destPitch; ++i)
                EXPECT_EQ(dest[y * destPitch + i], GAP_BYTE) << "row " << y << " byte " << i;
        }
    }
}

// Checks the registry in both directions: each listed triple is found and reports its own fields,
// and each triple that is not listed finds nothing.
TEST(ImgBltRegistry, HoldsExactlyTheListedTriples) {
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> listed;
    for (const ImgTriple& t : s_imgConverterTriples) {
        // insert reports false for a triple already in the set, so a duplicate row in the table
        // fails here instead of hiding a missing one.
        EXPECT_TRUE(listed.insert({t.dest, t.source, t.flags}).second);
        const CImgBltConverter* converter = ImgBltFindConverter(t.dest, t.source, t.flags);
        EXPECT_TRUE(converter) << t.dest << " " << t.source << " " << t.flags;
        if (converter) {
            EXPECT_EQ(converter->GetDestFormat(), t.dest);
            EXPECT_EQ(converter->GetSourceFormat(), t.source);
            EXPECT_EQ(converter->GetFlags(), t.flags);
        }
    }
    // Adding or removing a converter means changing the table and this number together.
    EXPECT_EQ(listed.size(), 154u);
    // Nothing else is registered: every other triple finds nothing, including
    // those whose keys collide with registered ones.
    for (uint32_t dest = 0; dest < GR_FORMATS; ++dest)
        for (uint32_t source = 0; source < GR_FORMATS; ++source)
            for (uint32_t flags = 0; flags < 8; ++flags) {
                // Flags run through all eight combinations of the three bits, including those no
                // converter uses. The lookup answers null for them and must not assert.
                if (!listed.count({dest, source, flags})) {
                    EXPECT_FALSE(ImgBltFindConverter(dest, source, flags))
                        << dest << " " << source << " " << flags;
                }
            }
}

// The last expectation fixes a collision: (0 << 3 | 8) << 3 and (1 << 3 | 0) << 3 are both 64. It
// is the reason why a lookup compares the fields after the key.
TEST(ImgBltRegistry, KeyMixesTheThreeFields) {
    // This holds with ARGB 8888 as format 0 and RGB 565 as 5: (5 << 3 | 0) << 3 = 320, which is 5
    // << 6.
    EXPECT_EQ(ImgBltConverterKey(GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, 0), 5u << 6);
    // With DXT1 as 15 and source 0, the key is 15 << 3 = 120 with the blend flag in the low bits,
    // 121.
    EXPECT_EQ(ImgBltConverterKey(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_BLEND), 15u << 3 | 1);
    // Different triples may share a key.
    EXPECT_EQ(ImgBltConverterKey(8, 0, 0), ImgBltConverterKey(0, 1, 0));
}

// One pixel through the registered converter of a triple.
uint32_t ConvertPixel(uint32_t dest, uint32_t source, uint32_t flags, uint32_t sourceValue,
                      uint32_t destValue = 0, const uint32_t* destPalette = nullptr,
                      const uint8_t* destInverse = nullptr,
                      const uint32_t* sourcePalette = nullptr) {
    // A missing converter fails the test and returns 0, so the calling test can go on without
    // using a null pointer.
    const CImgBltConverter* converter = ImgBltFindConverter(dest, source, flags);
    EXPECT_TRUE(converter);
    if (!converter)
        return 0;
    uint8_t s[4], d[4];
    memcpy(s, &sourceValue, 4);
    // The destination is loaded even for plain conversions, since blends and converters that
    // preserve a channel start from it.
    memcpy(d, &destValue, 4);
    converter->Convert(d, destPalette, destInverse, 4, s, sourcePalette, 4, Coord2u{1, 1});
    uint32_t result = 0;
    // Only the bytes of one destination pixel are taken, so the result of a narrow format has
    // zeros above it.
    memcpy(&result, d, PixelBytes(dest));
    return result;
}

// The two directions are not inverses: the packer carries the top byte 0x12 along, while the
// unpacker ignores it and writes 0xFF.
TEST(ImgBltConverters, XrgbKeepsItsTopByteWhenPackedAndReadsItAsOpaque) {
    EXPECT_EQ(ConvertPixel(GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888, 0, 0x12345678), 0x12345678u);
    EXPECT_EQ(ConvertPixel(GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, 0, 0x12345678), 0xFF345678u);
}

TEST(ImgBltConverters, PackingIntoP8UsesTheInverseTable) {
    uint8_t inverse[IMG_PAL_INVERSE_BYTES];
    // A made-up table in place of a real inverse palette, so the expected index can be calculated.
    // The multiplication wraps to a byte, so neighbouring entries differ by 31.
    for (uint32_t i = 0; i < 65536; ++i)
        inverse[i] = (uint8_t)(i * 31 + 7);
    // The transparent colours below would otherwise look up 7, 232, 157 and 7, none of which is
    // 201. A packer that ignored the alpha would thus be caught.
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = 201;
    // Alpha 127: the transparent index, whatever the colour.
    for (uint32_t colour : {0x7F000000u, 0x7FFFFFFFu, 0x7F123456u, 0u})
        EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0, colour, 0, nullptr, inverse),
                  201u);
    // Alpha 128: the 5:6:5 entry of the colour.
    const uint32_t c565 = 0x8410;
    // Colour 0x80 gives 16, 32 and 16 in 5:6:5, packed as 16 << 11 | 32 << 5 | 16 = 0x8410. The
    // entry there is 33808 * 31 + 7, whose low byte is 247.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0, 0x80808080, 0, nullptr, inverse),
              (uint8_t)(c565 * 31 + 7));
}

// The expectations pin the rounding and tie rules at the ends of the alpha range. The A 8 loops
// step by 15 and 17, which both reach 0 and 255, so equal pairs and both extremes are among the
// 288 combinations.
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
    // 0x8001 has the top bit set and replaces the pixel whole; 0x7FFF above lacks it and is
    // ignored in spite of its full colour.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555, GR_BLT_BLEND, 0x8001, 0x1234),
              0x8001u);
}

// The conversion clamps to 0 .. 1, scales by 255 and cuts off the fraction: 0.5 gives 127.5 and so
// 127, and the largest float below 1 gives 254. A converter that rounded would fail on both.
TEST(ImgBltConverters, R32FClampsOutOfRangeValues) {
    struct Case {
        float value;
        uint32_t grey;
    };
    // NaN compares false with everything, so the order of the clamping comparisons decides its
    // result. The table fixes it at 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{0.0f, 0},  {1.0f, 255},   {0.5f, 127},        {-0.5f, 0},
                          {-1e30f, 0}, {1.5f, 255},  {2.0f, 255},        {1e30f, 255},
                          {nan, 0},    {-0.0f, 0},   {0.99999994f, 254}, {1.0f / 255, 1}};
    for (const Case& c : cases) {
        // The float travels as its bit pattern; a numeric conversion to uint32_t would hand the
        // converter a different value.
        uint32_t bits;
        memcpy(&bits, &c.value, 4);
        EXPECT_EQ(ConvertPixel(GR_FORMAT_ARGB_8888, GR_FORMAT_R_32F, 0, bits),
                  0xFF000000u | c.grey * 0x010101u)
            << c.value;
    }
}

// Runs over the whole list of triples, block formats included, because an empty area is a legal
// argument for each of them.
TEST(ImgBltConverters, EmptyAndSinglePixelAreas) {
    // Every registered converter: an empty area writes nothing, a one-pixel
    // area writes one pixel (one block), with nothing beyond it.
    uint8_t inverse[IMG_PAL_INVERSE_BYTES] = {};
    uint32_t palette[256] = {};
    for (const ImgTriple& t : s_imgConverterTriples) {
        const CImgBltConverter* converter = ImgBltFindConverter(t.dest, t.source, t.flags);
        // The registry test already reports a missing converter, so here it is passed over.
        if (!converter)
            continue;
        SCOPED_TRACE(testing::Message() << t.dest << " " << t.source << " " << t.flags);
        const bool blocks = ImgFmtClassify(t.dest) & IMG_FMT_COMPRESSED;
        // A block has 16 pixels, so its bytes are bits * 16 / 8, or bits * 2: 8 for DXT1 and 16
        // for DXT5. A block converter writes a full block even for one pixel.
        const uint32_t written = blocks ? ImgFmtGetBitCount(t.dest) * 2 : PixelBytes(t.dest);
        uint8_t source[64];
        for (uint8_t& b : source)
            b = 0x3C;
        uint8_t dest[64];
        // Each side is 0 once while the other is 5, so a converter that tests only one of them
        // writes into the filler and fails.
        for (const Coord2u dims : {Coord2u{0, 0}, Coord2u{0, 5}, Coord2u{5, 0}}) {
            memset(dest, GAP_BYTE, sizeof dest);
            converter->Convert(dest, palette, inverse, 16, source, palette, 16, dims);
            for (uint8_t b : dest)
                EXPECT_EQ(b, GAP_BYTE);
        }
        memset(dest, GAP_BYTE, sizeof dest);
        converter->Convert(dest, palette, inverse, 32, source, palette, 32, Coord2u{1, 1});
        // Only the bytes after the pixel or block are compared, because what is written inside
        // depends on the converter.
        for (uint32_t i = written; i < sizeof dest; ++i)
            EXPECT_EQ(dest[i], GAP_BYTE) << i;
    }
}

// The copier of a format has no colours to convert, so the test compares bytes: within a row they
// equal the source, elsewhere they are filler.
TEST(ImgBltConverters, CopiersKeepTheGapsBetweenRows) {
    // 3 x 2 pixels of RGB 888 at a pitch of 16, and 5 x 5 pixels of DXT5
    // (2 x 2 blocks) at a pitch of 40; also the same with packed rows.
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t rowBytes, rows;
    };
    // rowBytes and rows count blocks for DXT formats. A 5 x 5 DXT5 area rounds up to 2 x 2 blocks,
    // so a row has 2 * 16 = 32 bytes and there are 2 rows, not 5.
    const Case cases[] = {{GR_FORMAT_RGB_888, {3, 2}, 9, 2},
                          {GR_FORMAT_DXT5, {5, 5}, 32, 2},
                          {GR_FORMAT_DXT1, {4, 1}, 8, 1},
                          {GR_FORMAT_A_8, {7, 3}, 7, 3}};
    for (const Case& c : cases) {
        const CImgBltConverter* copier = ImgBltFindConverter(c.format, c.format, 0);
        ASSERT_TRUE(copier);
        // The first pitch leaves no gap, so rows touch each other and the area is one run of
        // bytes; the second puts 8 bytes between the rows.
        for (uint32_t pitch : {c.rowBytes, c.rowBytes + 8}) {
            // The destination is 8 bytes longer than its rows, so writing past the last row shows
            // even with the packed pitch.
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

// Copying and blending treat an index differently: a copy moves it unchanged, while a blend turns
// it into a colour and searches the destination's palette again.
TEST(ImgBltConverters, PalettedCopyKeepsIndicesAndBlendPicksOpaqueColours) {
    uint32_t palette[256];
    // Entries below 128 are opaque greys and the others have alpha 0x10, below the limit of 128
    // for an opaque pixel. Index 200 is therefore transparent and 66 and 3 are opaque.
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
    // Expected values go through ImgPalLookup too, since a colour is reduced to 5:6:5 on the way
    // back and need not return to the index it came from.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND, 200, 3, palette, inverse,
                           palette),
              ImgPalLookup(inverse, palette[3]));
    // Neither index is opaque here, so the destination's own colour, looked up again, ends at the
    // transparent index and not at 130.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND, 200, 130, palette, inverse,
                           palette),
              inverse[IMG_PAL_INVERSE_TRANSPARENT]);
    // RGB 888 from P 8: the palette's colour bytes.
    EXPECT_EQ(ConvertPixel(GR_FORMAT_RGB_888, GR_FORMAT_P_8, 0, 66, 0, nullptr, nullptr, palette),
              0x424242u);
    ImgPalFreeInverse(inverse);
}


// ---------------------------------------------------------------------------
// Whole images and rectangles.

// A chain of `format` whose every byte comes from a generator (any bytes are
// valid pixels and blocks).
struct Chain {
    uint32_t format;
    Coord2u dims;
    // One pointer per level. Releasing the table is all the destructor does, so the levels must
    // not be freed one by one.
    void** table;
    uint32_t levels;

    Chain(uint32_t f, Coord2u d, uint32_t seed) : format(f), dims(d) {
        table = ImgMemAlloc(f, d, 0, nullptr);
        levels = ImgCalcLevelCount(d);
        // The generator runs on from level to level, so levels do not repeat each other. The
        // sequence depends on the seed alone, and two chains built with the same arguments are
        // equal byte for byte.
        uint32_t x = seed;
        for (uint32_t i = 0; i < levels; ++i) {
            uint8_t* p = (uint8_t*)table[i];
            for (uint64_t b = 0; b < Bytes(i); ++b) {
                x = x * 1103515245u + 12345u;
                // Takes the byte from the upper bits, because the low bits of such a generator
                // repeat after short periods.
                p[b] = (uint8_t)(x >> 23);
            }
        }
    }
    ~Chain() { MemFree(table); }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    uint64_t Bytes(uint32_t level) const { return ImgCalcFormatLevelSize(format, dims, level); }
    // Returns a copy, so a level taken before a blit can still be compared with the image
    // afterwards.
    std::vector<uint8_t> Level(uint32_t level) const {
        const uint8_t* p = (const uint8_t*)table[level];
        return std::vector<uint8_t>(p, p + Bytes(level));
    }
    // Sizes come from this chain, so the other one must have the same format and dimensions.
    void CopyFrom(const Chain& other) {
        for (uint32_t i = 0; i < levels; ++i)
            memcpy(table[i], other.table[i], (size_t)Bytes(i));
    }
};

// Checks the reported pass count against the table, then repeats the conversion by hand with the
// chosen converters to prove that the blit used them.
TEST(ImgBltImage, PassesFollowFormatsPalettesAndFlags) {
    uint32_t paletteA[256], paletteB[256];
    for (uint32_t i = 0; i < 256; ++i) {
        paletteA[i] = 0xFF000000u | i * 0x010101u;
        paletteB[i] = 0xFF000000u | (255 - i) * 0x010101u;
    }
    static const struct {
        const char* what;
        uint32_t dest, source, flags;
        bool samePalette;
        uint32_t passes;
    } cases[] = {
        {"same format and palette: the copier", GR_FORMAT_P_8, GR_FORMAT_P_8, 0, true, 1},
        {"P 8 under two palettes: through ARGB 8888", GR_FORMAT_P_8, GR_FORMAT_P_8, 0, false, 2},
        {"P 8 under two palettes, blending: direct", GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND,
         false, 1},
        {"a palette of a format without one is ignored", GR_FORMAT_RGB_565, GR_FORMAT_RGB_565, 0,
         false, 1},
        {"no direct converter", GR_FORMAT_RGB_565, GR_FORMAT_AL_44, 0, true, 2},
        {"direct converter", GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Destination and expected image share seed 2, so the blending case starts from the same
        // pixels in both.
        Chain source(c.source, Coord2u{16, 8}, 1), dest(c.dest, Coord2u{16, 8}, 2);
        const uint32_t* sourcePalette = paletteA;
        const uint32_t* destPalette = c.samePalette ? paletteA : paletteB;
        uint32_t passes = 0;
        ImgBlt(dest.table, destPalette, c.dest, nullptr, source.table, sourcePalette, c.source,
               nullptr, Coord2u{16, 8}, source.levels, c.flags, &passes);
        EXPECT_EQ(passes, c.passes);

        // Each level as the chosen converters make it.
        Chain expected(c.dest, Coord2u{16, 8}, 2);
        const CImgBltConverter *one = nullptr, *two = nullptr;
        const bool paletted = ImgFmtClassify(c.dest) & IMG_FMT_PALETTED;
        // Repeats the rule of the blit: formats without a palette count as having the same one,
        // although the two pointers passed differ. The table pairs P 8 only with P 8, so the
        // destination's format speaks for the source as well.
        ImgBltChooseConverters(c.dest, c.source, c.flags,
                               !paletted || sourcePalette == destPalette, &one, &two);
        EXPECT_EQ(two != nullptr, c.passes == 2);
        uint8_t* inverse = paletted ? ImgPalBuildInverse(destPalette) : nullptr;
        uint32_t pitchD[MAX_LEVEL_COUNT], pitchS[MAX_LEVEL_COUNT];
        ImgBltCalcPitches(c.dest, 16, source.levels, pitchD);
        ImgBltCalcPitches(c.source, 16, source.levels, pitchS);
        for (uint32_t i = 0; i < source.levels; ++i) {
            // The 16 x 8 image has levels 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1; the height
            // reaches 1 before the width and stays there.
            const Coord2u d = {16u >> i ? 16u >> i : 1, 8u >> i ? 8u >> i : 1};
            if (!two) {
                one->Convert(expected.table[i], paletted ? destPalette : nullptr, inverse,
                             pitchD[i], source.table[i], paletted ? sourcePalette : nullptr,
                             pitchS[i], d);
            } else {
                // A fresh buffer for each level, where the blit reuses one. Equal results show
                // that nothing left from a larger level leaks into a smaller one.
                std::vector<uint32_t> buffer(d.x * d.y);
                one->Convert(buffer.data(), nullptr, nullptr, d.x * 4, source.table[i],
                             paletted ? sourcePalette : nullptr, pitchS[i], d);
                two->Convert(expected.table[i], paletted ? destPalette : nullptr, inverse,
                             pitchD[i], buffer.data(), nullptr, d.x * 4, d);
            }
            EXPECT_EQ(dest.Level(i), expected.Level(i)) << "level " << i;
        }
        if (inverse)
            ImgPalFreeInverse(inverse);
    }
}

// A chain of 15 levels is the longest that stays below MAX_LEVEL_COUNT. Flat images keep the
// memory small while the width still gives the full number of levels.
TEST(ImgBltImage, TheLongestChainsAFileMayHoldAreConvertedWhole) {
    // 13 levels (4096 wide, a DCX strip) and 15 (the largest side a file may
    // describe); whole images, and rectangles at the origin and inside.
    uint32_t palette[256];
    // The multiplier is odd, so the 256 colours are all different and a wrong index shows as a
    // wrong colour.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | i * 0x030507u;
    for (Coord2u dims : {Coord2u{4096, 1}, Coord2u{4096, 4}, Coord2u{IMG_MAX_SIDE, 2}}) {
        SCOPED_TRACE(testing::Message() << dims.x << " x " << dims.y);
        Chain source(GR_FORMAT_P_8, dims, 77);
        Chain dest(GR_FORMAT_ARGB_8888, dims, 5);
        ASSERT_GE(source.levels, 13u);
        uint32_t passes = 0;
        ImgBlt(dest.table, nullptr, GR_FORMAT_ARGB_8888, nullptr, source.table, palette,
               GR_FORMAT_P_8, nullptr, dims, source.levels, 0, &passes);
        EXPECT_EQ(passes, 1u);
        for (uint32_t level = 0; level < source.levels; ++level) {
            const std::vector<uint8_t> indices = source.Level(level);
            const std::vector<uint8_t> argb = dest.Level(level);
            // Guards the loop below, which indexes both arrays by pixel: four destination bytes
            // for each index.
            ASSERT_EQ(argb.size(), 4 * indices.size());
            for (size_t i = 0; i < indices.size(); ++i)
                ASSERT_EQ(memcmp(&argb[4 * i], &palette[indices[i]], 4), 0)
                    << "level " << level << " pixel " << i;
        }

        // The same chain in RGB 888, then all of it as a rectangle at the
        // origin: the levels where the rectangle still has rows are copied;
        // below them the strip is rebuilt from the level above.
        Chain rgb(GR_FORMAT_RGB_888, dims, 9), copy(GR_FORMAT_RGB_888, dims, 11);
        // The ARGB image just checked becomes the source, so the RGB 888 chain holds the colours
        // of real levels and not filler.
        ImgBlt(rgb.table, nullptr, GR_FORMAT_RGB_888, nullptr, dest.table, nullptr,
               GR_FORMAT_ARGB_8888, nullptr, dims, source.levels, 0, nullptr);
        ImgBltRect(copy.table, nullptr, GR_FORMAT_RGB_888, Coord2u{0, 0}, dims, nullptr,
                   rgb.table, nullptr, GR_FORMAT_RGB_888, Rect2u{0, 0, dims.x, dims.y}, dims,
                   nullptr, source.levels, 0, &passes);
        EXPECT_EQ(passes, 1u);
        // The loop stops where the height shifts to 0: after level 0 for height 1, level 1 for
        // height 2 and level 2 for height 4. The levels below are filtered, so they need not equal
        // the source's.
        for (uint32_t level = 0; dims.y >> level; ++level)
            EXPECT_EQ(copy.Level(level), rgb.Level(level)) << "level " << level;
    }
}

// Begins with the one legal odd case, no levels at all, and goes on to the broken contracts,
// naming for each the text of the assertion that has to fire.
TEST(ImgBltImage, LevelCountsAndPalettes) {
    Chain source(GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1), dest(GR_FORMAT_RGB_565, Coord2u{4, 4}, 2);
    const std::vector<uint8_t> before = dest.Level(0);
    // Starts at 99 to show that the pass count is written even when nothing is converted; the
    // converters are chosen before the loop over the levels.
    uint32_t passes = 99;
    ImgBlt(dest.table, nullptr, GR_FORMAT_RGB_565, nullptr, source.table, nullptr,
           GR_FORMAT_ARGB_8888, nullptr, Coord2u{4, 4}, 0, 0, &passes);
    EXPECT_EQ(dest.Level(0), before);
    EXPECT_EQ(passes, 1u);

    // The null pointers are never reached, since the level count is checked before the first level
    // is looked at.
    void* many[MAX_LEVEL_COUNT] = {};
    EXPECT_ASSERTS(ImgBlt(many, nullptr, GR_FORMAT_RGB_565, nullptr, many, nullptr,
                          GR_FORMAT_ARGB_8888, nullptr, Coord2u{4096, 4096}, MAX_LEVEL_COUNT, 0,
                          nullptr),
                   "levels < MAX_LEVEL_COUNT");
    EXPECT_ASSERTS(ImgBlt(dest.table, nullptr, GR_FORMAT_P_8, nullptr, source.table, nullptr,
                          GR_FORMAT_ARGB_8888, nullptr, Coord2u{4, 4}, 1, 0, nullptr),
                   "destPalette");
    EXPECT_ASSERTS(ImgBlt(dest.table, nullptr, GR_FORMAT_ARGB_8888, nullptr, source.table,
                          nullptr, GR_FORMAT_P_8, nullptr, Coord2u{4, 4}, 1, 0, nullptr),
                   "sourcePalette");
    // A 4 x 4 image has three levels: 4, 2 and 1. Asking for a fourth relies on a null entry after
    // the last level in the table.
    EXPECT_ASSERTS(ImgBlt(dest.table, nullptr, GR_FORMAT_RGB_565, nullptr, source.table, nullptr,
                          GR_FORMAT_ARGB_8888, nullptr, Coord2u{4, 4}, 4, 0, nullptr),
                   "destBits[level]");
    EXPECT_ASSERTS(ImgBltRect(dest.table, nullptr, GR_FORMAT_RGB_565, Coord2u{0, 0},
                              Coord2u{4, 4}, nullptr, source.table, nullptr, GR_FORMAT_ARGB_8888,
                              Rect2u{0, 0, 4, 4}, Coord2u{4, 4}, nullptr, 0, 0, nullptr),
                   "levels");
    // A position of 4 in a 4-pixel image passes the range check but leaves no room, so level 0 has
    // nothing to convert and the blit asserts.
    EXPECT_ASSERTS(ImgBltRect(dest.table, nullptr, GR_FORMAT_RGB_565, Coord2u{4, 0},
                              Coord2u{4, 4}, nullptr, source.table, nullptr, GR_FORMAT_ARGB_8888,
                              Rect2u{0, 0, 4, 4}, Coord2u{4, 4}, nullptr, 1, 0, nullptr),
                   "level");
    // Preserving the alpha makes no sense for RGB 565, which has none. The check on the flags
    // fires before the converters are looked up, so the message names the flag.
    EXPECT_ASSERTS(ImgBltRect(dest.table, nullptr, GR_FORMAT_RGB_565, Coord2u{0, 0},
                              Coord2u{4, 4}, nullptr, source.table, nullptr, GR_FORMAT_ARGB_8888,
                              Rect2u{0, 0, 4, 4}, Coord2u{4, 4}, nullptr, 1,
                              GR_BLT_PRESERVE_DEST_ALPHA, nullptr),
                   "!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & "
                   "IMG_FMT_ALPHA)");
}

// A rectangle wider than the room right of destPos is cut at the edge; what
// lies outside the rectangle keeps its pixels.
TEST(ImgBltImage, RectangleIsClippedToTheDestination) {
    // The source rectangle is 10 x 3 pixels, and right of and below (5, 2) an 8 x 8 image has room
    // for 3 x 6. The result is 3 x 3 pixels: only the width is cut.
    Chain source(GR_FORMAT_ARGB_8888, Coord2u{16, 16}, 1), dest(GR_FORMAT_ARGB_8888, Coord2u{8, 8}, 2);
    const std::vector<uint8_t> before = dest.Level(0);
    uint32_t passes = 0;
    ImgBltRect(dest.table, nullptr, GR_FORMAT_ARGB_8888, Coord2u{5, 2}, Coord2u{8, 8}, nullptr,
               source.table, nullptr, GR_FORMAT_ARGB_8888, Rect2u{4, 6, 14, 9}, Coord2u{16, 16},
               nullptr, 1, 0, &passes);
    EXPECT_EQ(passes, 1u);
    const uint32_t* d = (const uint32_t*)dest.table[0];
    const uint32_t* s = (const uint32_t*)source.table[0];
    const uint32_t* old = (const uint32_t*)before.data();
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // x needs no upper bound, because the clipped area reaches the right edge; y ends at 2
            // + 3 = 5. Destination (5, 2) takes source pixel (4, 6).
            const bool inside = x >= 5 && y >= 2 && y < 5;
            EXPECT_EQ(d[8 * y + x], inside ? s[16 * (y - 2 + 6) + x - 5 + 4] : old[8 * y + x])
                << x << ", " << y;
        }
    }
}

// The touched blocks of `level` of an image whose level 0 rectangle is
// `rect` (pixels), in blocks of 4.
Rect2u TouchedBlocks(Rect2u rect, uint32_t level) {
    // Starts round down and ends round up, first to pixels of the level and then to blocks. The
    // rectangle 20, 12 to 40, 24 at level 1 is 10, 6 to 20, 12 in pixels, and blocks 2 .. 4 by 1
    // .. 2.
    const uint32_t x0 = rect.x0 >> level, y0 = rect.y0 >> level;
    const uint32_t x1 = (rect.x1 + (1u << level) - 1) >> level;
    const uint32_t y1 = (rect.y1 + (1u << level) - 1) >> level;
    return {x0 / 4, y0 / 4, (x1 + 3) / 4, (y1 + 3) / 4};
}

// A DXT1 rectangle at an odd block position, from a source whose start does
// not keep step with it below level 0: level 0 is converted directly and the
// touched area of every lower level is rebuilt from the level above, as the
// mip filter alone would do it.
TEST(ImgBltImage, RectangleAtAnOddBlockRebuildsTheLowerLevels) {
    // All three rectangles are 20 x 12 pixels, so the destination area is the same and only the
    // phase of the source differs. At level 1 the destination starts at 2 1/2 blocks, which none
    // of the sources matches.
    static const struct {
        uint32_t sourceFormat;
        Rect2u sourceRect;
    } cases[] = {
        {GR_FORMAT_ARGB_8888, {9, 3, 29, 15}},   // half a pixel off at level 1
        {GR_FORMAT_DXT1, {8, 16, 28, 28}},       // whole blocks, other phase
        {GR_FORMAT_DXT5, {0, 0, 20, 12}},
    };
    const Coord2u dims = {64, 64};
    const Coord2u pos = {20, 12};  // block (5, 3)
    for (const auto& c : cases) {
        SCOPED_TRACE(ImgFmtGetName(c.sourceFormat));
        Chain source(c.sourceFormat, dims, 7), dest(GR_FORMAT_DXT1, dims, 8),
            expected(GR_FORMAT_DXT1, dims, 8);
        expected.CopyFrom(dest);
        uint32_t passes = 0;
        ImgBltRect(dest.table, nullptr, GR_FORMAT_DXT1, pos, dims, nullptr, source.table, nullptr,
                   c.sourceFormat, c.sourceRect, dims, nullptr, dest.levels, 0, &passes);

        // The reference: level 0's rectangle converted, then each lower
        // level's touched blocks filtered from the level above.
        const uint32_t w = c.sourceRect.x1 - c.sourceRect.x0, h = c.sourceRect.y1 - c.sourceRect.y0;
        uint32_t pitchD[MAX_LEVEL_COUNT], pitchS[MAX_LEVEL_COUNT];
        ImgBltCalcPitches(GR_FORMAT_DXT1, dims.x, dest.levels, pitchD);
        ImgBltCalcPitches(c.sourceFormat, dims.x, dest.levels, pitchS);
        const uint32_t sourceBlock = ImgFmtGetBlockSize(c.sourceFormat).x;
        // Bytes of one pixel or one block, to turn a position counted in blocks into an offset.
        const uint32_t sourceBytes = c.sourceFormat == GR_FORMAT_ARGB_8888 ? 4
                                     : c.sourceFormat == GR_FORMAT_DXT1   ? 8
                                                                          : 16;
        // Points at the first block of the rectangle. For the DXT1 source that is row 16 / 4 = 4
        // at 128 bytes a row plus block 8 / 4 = 2 at 8 bytes, offset 528.
        std::vector<void*> sourceArea = {(uint8_t*)source.table[0] +
                                         c.sourceRect.y0 / sourceBlock * pitchS[0] +
                                         c.sourceRect.x0 / sourceBlock * sourceBytes};
        std::vector<void*> destArea = {(uint8_t*)expected.table[0] + pos.y / 4 * pitchD[0] +
                                       pos.x / 4 * 8};
        // The pitches must be those of the whole images. Left null, they would be calculated from
        // the width of the rectangle, and the second row of blocks would land in the wrong place.
        ImgBlt(destArea.data(), nullptr, GR_FORMAT_DXT1, pitchD, sourceArea.data(), nullptr,
               c.sourceFormat, pitchS, Coord2u{w, h}, 1, 0, nullptr);
        const Rect2u rect = {pos.x, pos.y, pos.x + w, pos.y + h};
        // Works downwards, since each level is filtered from the one just rebuilt and an error
        // would carry on into the lower levels.
        for (uint32_t level = 1; level < dest.levels; ++level) {
            const Rect2u b = TouchedBlocks(rect, level);
            const uint32_t upperW = dims.x >> (level - 1), upperH = dims.y >> (level - 1);
            // A block of this level is made from 2 x 2 blocks above, so both offsets into the
            // upper level are doubled.
            void* pair[2] = {(uint8_t*)expected.table[level - 1] + 2 * b.y0 * pitchD[level - 1] +
                                 2 * b.x0 * 8,
                             (uint8_t*)expected.table[level] + b.y0 * pitchD[level] + b.x0 * 8};
            Coord2u area = {8 * (b.x1 - b.x0), 8 * (b.y1 - b.y0)};
            // The last levels are smaller than two blocks: for level 5 the level above is 4 pixels
            // wide, not 8.
            area.x = area.x < upperW ? area.x : upperW;
            area.y = area.y < upperH ? area.y : upperH;
            const uint32_t pitches[2] = {pitchD[level - 1], pitchD[level]};
            ImgMipBuild(pair, GR_FORMAT_DXT1, area, pitches, 1, 2);
        }
        for (uint32_t level = 0; level < dest.levels; ++level)
            EXPECT_EQ(dest.Level(level), expected.Level(level)) << "level " << level;
    }
}

// A rectangle whose start keeps step with the source's: every level is
// converted from the source's own level inside the exact area, and nothing
// outside the touched blocks changes.
TEST(ImgBltImage, RectangleInStepConvertsEveryLevelDirectly) {
    // The positions 8 and 16 and the sides 16 and 8 all divide by 8, so the rectangle lies on
    // whole pixels down to level 3, the last one asked for. No rim is left to filter.
    const Coord2u dims = {32, 32};
    Chain source(GR_FORMAT_ARGB_8888, dims, 3), dest(GR_FORMAT_ARGB_4444, dims, 4);
    // Same format, size and seed as the destination, and never written, so it shows the pixels as
    // they were.
    const Chain before(GR_FORMAT_ARGB_4444, dims, 4);
    ImgBltRect(dest.table, nullptr, GR_FORMAT_ARGB_4444, Coord2u{8, 16}, dims, nullptr,
               source.table, nullptr, GR_FORMAT_ARGB_8888, Rect2u{16, 8, 32, 16}, dims, nullptr,
               4, 0, nullptr);
    const CImgBltConverter* pack = ImgBltFindConverter(GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_8888, 0);
    // Goes through all six levels although only four are converted; the last two must be
    // unchanged.
    for (uint32_t level = 0; level < 6; ++level) {
        const uint32_t side = 32 >> level;
        const uint16_t* d = (const uint16_t*)dest.table[level];
        const uint16_t* old = (const uint16_t*)before.table[level];
        const uint32_t* s = (const uint32_t*)source.table[level];
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                const bool inside = level < 4 && x >= (8u >> level) && x < (24u >> level) &&
                                    y >= (16u >> level) && y < (24u >> level);
                uint16_t want = old[side * y + x];
                if (inside) {
                    // Shifts the origin from destination to source at this level. At level 3 the
                    // rectangle starts at (1, 2) in the destination and (2, 1) in the source.
                    const uint32_t from = s[side * (y - (16u >> level) + (8u >> level)) + x -
                                            (8u >> level) + (16u >> level)];
                    pack->Convert(&want, nullptr, nullptr, 2, &from, nullptr, 4, Coord2u{1, 1});
                }
                ASSERT_EQ(d[side * y + x], want) << "level " << level << " at " << x << ", " << y;
            }
        }
    }
}

// ARGB 8888 into DXT1 at an odd block position with a source that keeps
// step: level 1 converts the whole blocks inside the exact area from the
// source's level 1 and rebuilds the half-covered blocks around them from
// level 0; nothing outside the touched blocks changes at any level.
TEST(ImgBltImage, RectangleRimsAreRebuiltAroundTheConvertedBlocks) {
    // Three areas must be told apart: blocks converted from the source, rim blocks filtered from
    // level 0, and blocks that keep their old contents.
    const Coord2u dims = {64, 64};
    Chain source(GR_FORMAT_ARGB_8888, dims, 5), dest(GR_FORMAT_DXT1, dims, 6),
        before(GR_FORMAT_DXT1, dims, 6);
    const Rect2u sourceRect = {8, 8, 28, 20};
    const Coord2u pos = {20, 12};
    ImgBltRect(dest.table, nullptr, GR_FORMAT_DXT1, pos, dims, nullptr, source.table, nullptr,
               GR_FORMAT_ARGB_8888, sourceRect, dims, nullptr, dest.levels, 0, nullptr);
    const Rect2u rect = {20, 12, 40, 24};
    for (uint32_t level = 0; level < dest.levels; ++level) {
        const Rect2u b = TouchedBlocks(rect, level);
        // Rounded up, so a level smaller than a block still has one block across and down.
        const uint32_t across = ((dims.x >> level) + 3) / 4, down = ((dims.y >> level) + 3) / 4;
        for (uint32_t by = 0; by < down; ++by) {
            for (uint32_t bx = 0; bx < across; ++bx) {
                if (bx >= b.x0 && bx < b.x1 && by >= b.y0 && by < b.y1)
                    continue;
                // Levels are packed, so the row pitch is the number of blocks across times 8
                // bytes.
                const size_t at = (by * across + bx) * 8;
                EXPECT_EQ(memcmp((uint8_t*)dest.table[level] + at,
                                 (uint8_t*)before.table[level] + at, 8),
                          0)
                    << "level " << level << " block " << bx << ", " << by;
            }
        }
    }

    // Level 1: blocks x 2 .. 4, y 1 .. 2 are touched; x 3 .. 4 of row 2 lie
    // wholly inside the area (level 1 pixels 12 .. 19, 8 .. 11, from the
    // source's level 1 pixels 6 .. 13, 6 .. 9).
    const uint32_t pitch1 = 8 * 8;
    const CImgBltConverter* pack = ImgBltFindConverter(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, 0);
    for (uint32_t by = 1; by < 3; ++by) {
        for (uint32_t bx = 2; bx < 5; ++bx) {
            uint8_t want[8];
            if (by == 2 && bx >= 3) {
                // The source's level 1 is 32 pixels wide. The rectangle starts at pixel 4 there,
                // plus the 2 pixels of the half block skipped in the destination, which gives
                // column and row 6.
                const uint32_t* s = (const uint32_t*)source.table[1] + 32 * (6 + 4 * (by - 2)) +
                                    6 + 4 * (bx - 3);
                pack->Convert(want, nullptr, nullptr, 8, s, nullptr, 32 * 4, Coord2u{4, 4});
            } else {
                // Level 0 of the result serves as input, since it is final before level 1 is made.
                // Its pitch is 16 blocks of 8 bytes.
                void* pair[2] = {(uint8_t*)dest.table[0] + 2 * by * 16 * 8 + 2 * bx * 8, want};
                const uint32_t pitches[2] = {16 * 8, 8};
                // The blit filters the upper strip of three blocks in one call, the test one block
                // at a time. Equal results rely on each block depending only on the four blocks
                // above it.
                ImgMipBuild(pair, GR_FORMAT_DXT1, Coord2u{8, 8}, pitches, 1, 2);
            }
            EXPECT_EQ(memcmp((uint8_t*)dest.table[1] + by * pitch1 + bx * 8, want, 8), 0)
                << "block " << bx << ", " << by;
        }
    }
}

// DXT5 into ARGB 8888 at a position half a source block off at level 1: the
// destination start moves on to the first pixel of a whole source block, and
// the pixels before it are rebuilt from level 0.
TEST(ImgBltImage, RectangleFromBlocksStartsAtAWholeSourceBlock) {
    // Here the source has the wider blocks, so the destination is the side that moves. The source
    // starts at half a block at level 1 and skips to block 1, that is 2 pixels, and the
    // destination goes from pixel 3 to 5.
    const Coord2u dims = {32, 32};
    Chain source(GR_FORMAT_DXT5, dims, 11), dest(GR_FORMAT_ARGB_8888, dims, 12),
        before(GR_FORMAT_ARGB_8888, dims, 12);
    ImgBltRect(dest.table, nullptr, GR_FORMAT_ARGB_8888, Coord2u{6, 2}, dims, nullptr,
               source.table, nullptr, GR_FORMAT_DXT5, Rect2u{4, 8, 12, 16}, dims, nullptr, 5, 0,
               nullptr);
    // Source levels 0 and 1 as pixels.
    const CImgBltConverter* unpack = ImgBltFindConverter(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT5, 0);
    // The source is unpacked whole, so the test can address single pixels without regard to
    // blocks.
    std::vector<uint32_t> src0(32 * 32), src1(16 * 16);
    unpack->Convert(src0.data(), nullptr, nullptr, 32 * 4, source.table[0], nullptr, 8 * 16,
                    Coord2u{32, 32});
    unpack->Convert(src1.data(), nullptr, nullptr, 16 * 4, source.table[1], nullptr, 4 * 16,
                    Coord2u{16, 16});
    const uint32_t* d0 = (const uint32_t*)dest.table[0];
    const uint32_t* d1 = (const uint32_t*)dest.table[1];
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // The rectangle is 8 x 8 pixels, and destination (6, 2) takes source pixel (4, 8).
            const bool inside = x >= 6 && x < 14 && y >= 2 && y < 10;
            const uint32_t want = inside ? src0[(y - 2 + 8) * 32 + x - 6 + 4]
                                         : ((const uint32_t*)before.table[0])[y * 32 + x];
            ASSERT_EQ(d0[y * 32 + x], want) << "level 0 at " << x << ", " << y;
        }
    }
    // Level 1: pixels 5 and 6 of rows 1 .. 4 from the source's level 1
    // (pixels 4 and 5 of rows 4 .. 7); pixels 3 and 4 filtered from level 0.
    uint32_t band[8];
    // The band is 2 pixels wide and 4 high at level 1, from (3, 1). Doubled, this is the 4 x 8
    // area of level 0 starting at pixel 6 of row 2.
    void* pair[2] = {(uint8_t*)dest.table[0] + (2 * 32 + 6) * 4, band};
    const uint32_t pitches[2] = {32 * 4, 2 * 4};
    ImgMipBuild(pair, GR_FORMAT_ARGB_8888, Coord2u{4, 8}, pitches, 1, 2);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // Starts from the old pixel; the two cases below replace it only within rows 1 .. 4.
            uint32_t want = ((const uint32_t*)before.table[1])[y * 16 + x];
            if (y >= 1 && y < 5 && x >= 5 && x < 7)
                want = src1[(y - 1 + 4) * 16 + x - 5 + 4];
            else if (y >= 1 && y < 5 && x >= 3 && x < 5)
                want = band[(y - 1) * 2 + x - 3];
            ASSERT_EQ(d1[y * 16 + x], want) << "level 1 at " << x << ", " << y;
        }
    }
    // Lower levels change only inside the touched pixels.
    const Rect2u rect = {6, 2, 14, 10};
    // At level 2 the destination starts at pixel 1 1/2, while the source's quarter block is one
    // whole pixel. They are out of step, so all touched pixels are filtered, and the test only
    // guards what lies around them.
    for (uint32_t level = 2; level < 5; ++level) {
        const uint32_t side = 32 >> level;
        // Level 2 touches pixels 1 .. 3 across and 0 .. 2 down: 6 >> 2 = 1 and (14 + 3) >> 2 = 4,
        // 2 >> 2 = 0 and (10 + 3) >> 2 = 3, with the ends exclusive.
        const uint32_t x0 = rect.x0 >> level, y0 = rect.y0 >> level;
        const uint32_t x1 = (rect.x1 + (1u << level) - 1) >> level;
        const uint32_t y1 = (rect.y1 + (1u << level) - 1) >> level;
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                if (x >= x0 && x < x1 && y >= y0 && y < y1)
                    continue;
                EXPECT_EQ(((const uint32_t*)dest.table[level])[y * side + x],
                          ((const uint32_t*)before.table[level])[y * side + x])
                    << "level " << level << " at " << x << ", " << y;
            }
        }
    }
}
}  // namespace
