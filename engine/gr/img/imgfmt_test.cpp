/*
 * Tests the format queries and colour conversion, the precision tables behind the conversion, and
 * the alpha blend tables. Expected results come from tables of literals written here, from
 * reference data of the test support headers, or from rules such as narrowing undoing widening.
 * The startup checks are tested by handing them copies of the tables with one entry damaged and
 * expecting the assertion text of the broken rule. The tests share only constant data, so they do
 * not depend on the order in which they run.
 */
#include "engine/gr/img/imgfmt.h"

#include <string>

#include "engine/gr/img/img_int.h"
#include "engine/gr/img/img_test.h"
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgprec.h"
#include "testsupport/vh_test.h"

using namespace imgtest;

namespace {

// One expected answer for each query. flags is written as a number instead of IMG_FMT_ names, so
// that a changed flag value is noticed too: 0x0B2 is packed colour 0x2, colour 0x10, alpha 0x20
// and graded alpha 0x80. block is the edge length, used for both x and y.
struct FormatRow {
    uint32_t format;
    const wchar_t* name;
    uint32_t bits, alphaBits, flags;
    ImgFmtMasks masks;
    uint32_t block;
};

// The format table as the formats are documented.
const FormatRow s_formatRows[] = {
    {GR_FORMAT_ARGB_8888, L"ARGB 8888", 32, 8, 0x0B2, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 1},
    {GR_FORMAT_XRGB_8888, L"XRGB 8888", 32, 8, 0x012, {0xFF, 0xFF00, 0xFF0000, 0}, 1},
    {GR_FORMAT_ARGB_4444, L"ARGB 4444", 16, 4, 0x0B2, {0xF, 0xF0, 0xF00, 0xF000}, 1},
    {GR_FORMAT_ARGB_1555, L"ARGB 1555", 16, 1, 0x072, {0x1F, 0x3E0, 0x7C00, 0x8000}, 1},
    {GR_FORMAT_RGB_888, L"RGB 888", 24, 0, 0x012, {0xFF, 0xFF00, 0xFF0000, 0}, 1},
    {GR_FORMAT_RGB_565, L"RGB 565", 16, 0, 0x012, {0x1F, 0x7E0, 0xF800, 0}, 1},
    {GR_FORMAT_RGB_555, L"RGB 555", 16, 0, 0x012, {0x1F, 0x3E0, 0x7C00, 0}, 1},
    {GR_FORMAT_R_32F, L"R 32F", 32, 0, 0x100, {0, 0, 0, 0}, 1},
    {GR_FORMAT_AL_88, L"AL 88", 16, 8, 0x1A4, {0, 0, 0xFF, 0xFF00}, 1},
    {GR_FORMAT_AL_44, L"AL 44", 8, 4, 0x1A4, {0, 0, 0xF, 0xF0}, 1},
    {GR_FORMAT_AL_8, L"AL 8", 8, 8, 0x1A4, {0, 0, 0xFF, 0xFF}, 1},
    {GR_FORMAT_L_8, L"L 8", 8, 0, 0x104, {0, 0, 0xFF, 0}, 1},
    {GR_FORMAT_A_8, L"A 8", 8, 8, 0x0A2, {0, 0, 0, 0xFF}, 1},
    {GR_FORMAT_P_8, L"P 8", 8, 1, 0x078, {0, 0, 0, 0}, 1},
    {GR_FORMAT_VU_88, L"VU 88", 16, 0, 0x400, {0, 0xFF00, 0xFF, 0}, 1},
    {GR_FORMAT_DXT1, L"DXT1", 4, 1, 0x071, {0, 0, 0, 0}, 4},
    {GR_FORMAT_DXT2, L"DXT2", 8, 4, 0x0B1, {0, 0, 0, 0}, 4},
    {GR_FORMAT_DXT3, L"DXT3", 8, 4, 0x0B1, {0, 0, 0, 0}, 4},
    {GR_FORMAT_DXT4, L"DXT4", 8, 4, 0x0B1, {0, 0, 0, 0}, 4},
    {GR_FORMAT_DXT5, L"DXT5", 8, 4, 0x0B1, {0, 0, 0, 0}, 4},
    {GR_FORMAT_DXTA, L"DXTA", 4, 4, 0x0A1, {0, 0, 0, 0}, 4},
    {GR_FORMAT_DXTL, L"DXTL", 8, 0, 0x011, {0, 0, 0, 0}, 4},
    {GR_FORMAT_DXTN, L"DXTN", 8, 0, 0x201, {0, 0, 0, 0}, 4},
};
// Makes a newly added format fail to compile here until it has a row. A format listed twice would
// still pass the count.
static_assert(sizeof(s_formatRows) / sizeof(s_formatRows[0]) == GR_FORMATS);

// ImgFmtMasks has no operator==, so the four fields are compared one by one.
bool SameMasks(const ImgFmtMasks& a, const ImgFmtMasks& b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}

TEST(ImgFmt, TableAnswersEveryQuery) {
    for (const FormatRow& row : s_formatRows) {
        // Adds the format number to a failure message, since the expectations in the loop are the
        // same for each row.
        SCOPED_TRACE(row.format);
        // The wstring makes this a comparison of characters; two const wchar_t pointers would be
        // compared by address.
        EXPECT_EQ(std::wstring(ImgFmtGetName(row.format)), row.name);
        EXPECT_EQ(ImgFmtGetBitCount(row.format), row.bits);
        EXPECT_EQ(ImgFmtGetAlphaBits(row.format), row.alphaBits);
        EXPECT_EQ(ImgFmtClassify(row.format), row.flags);
        EXPECT_TRUE(SameMasks(ImgFmtGetMasks(row.format), row.masks));
        EXPECT_EQ(ImgFmtGetBlockSize(row.format).x, row.block);
        EXPECT_EQ(ImgFmtGetBlockSize(row.format).y, row.block);
    }
}

// The expected texts repeat the assertion expressions of imgfmt.cpp, so renaming a parameter or
// s_flags there means changing them here. GR_FORMATS is the first number out of range, and
// 0xFFFFFFFF is what -1 becomes as uint32_t.
TEST(ImgFmt, FormatNumbersOutsideTheTableAssert) {
    EXPECT_ASSERTS(ImgFmtClassify(GR_FORMATS), "format < GR_FORMATS");
    EXPECT_ASSERTS(ImgFmtGetBitCount(GR_FORMATS), "format < GR_FORMATS");
    EXPECT_ASSERTS(ImgFmtGetAlphaBits(99), "format < GR_FORMATS");
    EXPECT_ASSERTS(ImgFmtGetMasks(GR_FORMATS), "format < GR_FORMATS");
    EXPECT_ASSERTS(ImgFmtGetBlockSize(GR_FORMATS), "format < GR_FORMATS");
    EXPECT_ASSERTS(ImgFmtGetName(0xFFFFFFFF), "format < GR_FORMATS");
    EXPECT_ASSERTS(ImgFmtConvertColor(GR_FORMATS, 0, 0), "destFormat < GR_FORMATS");
    EXPECT_ASSERTS(ImgFmtConvertColor(0, GR_FORMATS, 0), "sourceFormat < GR_FORMATS");
    // From here on the format numbers are in range but one side is not a packed format, so the
    // range assertions pass and the flag assertions have to fire.
    EXPECT_ASSERTS(ImgFmtConvertColor(GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0),
                   "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    EXPECT_ASSERTS(ImgFmtConvertColor(GR_FORMAT_ARGB_8888, GR_FORMAT_R_32F, 0),
                   "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    EXPECT_ASSERTS(ImgFmtConvertColor(GR_FORMAT_ARGB_8888, GR_FORMAT_VU_88, 0),
                   "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
}

// The same masks are tried with both values of luminance where that matters: {0, 0, 0xFF, 0} is L
// 8 among the luminance formats and nothing among the colour formats.
TEST(ImgFmt, FindByMasks) {
    struct Case {
        ImgFmtMasks masks;
        bool luminance;
        uint32_t format;
    };
    const Case cases[] = {
        {{0, 0, 0xFF, 0xFF}, true, GR_FORMAT_AL_8},
        {{0, 0, 0xFF, 0}, true, GR_FORMAT_L_8},
        {{0, 0, 0xFF, 0xFF00}, true, GR_FORMAT_AL_88},
        {{0, 0, 0xF, 0xF0}, true, GR_FORMAT_AL_44},
        {{0, 0, 0, 0xFF}, false, GR_FORMAT_A_8},
        {{0x1F, 0x7E0, 0xF800, 0}, false, GR_FORMAT_RGB_565},
        {{0x1F, 0x7E0, 0xF800, 0}, true, GR_FORMATS},
        {{0x1F, 0x3E0, 0x7C00, 0}, false, GR_FORMAT_RGB_555},
        {{0x1F, 0x3E0, 0x7C00, 0x8000}, false, GR_FORMAT_ARGB_1555},
        // The 24-bit format is never found: XRGB 8888 has the same masks.
        {{0xFF, 0xFF00, 0xFF0000, 0}, false, GR_FORMAT_XRGB_8888},
        {{0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, GR_FORMAT_ARGB_8888},
        // VU 88 and the unpacked formats are not searched.
        {{0, 0xFF00, 0xFF, 0}, false, GR_FORMATS},
        {{0, 0, 0, 0}, false, GR_FORMATS},
        {{0, 0, 0, 0}, true, GR_FORMATS},
        {{0, 0, 0xFF, 0}, false, GR_FORMATS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImgFmtFindByMasks(c.masks, c.luminance), c.format)
            << c.masks.blue << " " << c.masks.green << " " << c.masks.red << " " << c.masks.alpha;
}

// Picks values at the edges of the rules. Alpha 0x7F and 0x80 lie on the two sides of the 1-bit
// threshold. AL 44 value 0xA5 has luminance 5 and alpha 0xA, widened to 0x55 and 0xAA, which gives
// 0xAA555555.
TEST(ImgFmt, ConvertColorEdgeCases) {
    struct Case {
        uint32_t dest, source, value, result;
    };
    const Case cases[] = {
        {GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0xFF808080, 0x8410},
        {GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, 0x7FFFFFFF, 0x7FFF},
        {GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, 0x80FFFFFF, 0xFFFF},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_1555, 0x7FFF, 0x00FFFFFF},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_1555, 0x8000, 0xFF000000},
        // Colour into luminance is the plain mean, floored.
        {GR_FORMAT_L_8, GR_FORMAT_ARGB_8888, 0xFF010203, 2},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_L_8, 0x40, 0xFF404040},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_AL_8, 0x40, 0x40404040},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_AL_44, 0xA5, 0xAA555555},
        {GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, 0x12FFFFFF, 0xFFFF},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, 0xFFFF, 0xFFFFFFFF},
        {GR_FORMAT_ARGB_8888, GR_FORMAT_A_8, 0x7F, 0x7FFFFFFF},
        {GR_FORMAT_A_8, GR_FORMAT_ARGB_8888, 0x7F123456, 0x7F},
        // Into AL 8 the byte is the luminance; the alpha is dropped.
        {GR_FORMAT_AL_8, GR_FORMAT_ARGB_8888, 0x00306090, 0x60},
        {GR_FORMAT_AL_88, GR_FORMAT_AL_8, 0x40, 0x4040},
        // Nothing is left above the destination's channels.
        {GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888, 0x80123456, 0x123456},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImgFmtConvertColor(c.dest, c.source, c.value), c.result)
            << c.dest << " from " << c.source << " value " << std::hex << c.value;
}

// Runs the source values of each reference case through the conversion and compares one checksum
// over all results. A failure therefore names the pair of formats but not the value that went
// wrong.
TEST(ImgFmt, ConvertColorMatchesReferenceForEveryPackedPair) {
    std::vector<uint32_t> source, unused;
    uint32_t pairs = 0;
    for (const ImgColorCase& c : s_imgColorCases) {
        SchemeValues(c.scheme, &source, &unused);
        // Limits the values to the bits a source pixel has. 32-bit formats are handled apart
        // because 1u << 32 is undefined.
        const uint32_t mask = ImgFmtGetBitCount(c.source) == 32
                                  ? 0xFFFFFFFF
                                  : (1u << ImgFmtGetBitCount(c.source)) - 1;
        std::vector<uint32_t> results;
        for (uint32_t v : source)
            results.push_back(ImgFmtConvertColor(c.dest, c.source, v & mask));
        EXPECT_EQ(Crc(PackValues(results, 4)), c.crc) << c.dest << " from " << c.source;
        ++pairs;
    }
    // Without the count, a shortened or empty case table would pass unnoticed.
    EXPECT_EQ(pairs, 144u);  // 12 packed formats, every ordered pair
}

TEST(ImgPrec, WideningAndNarrowingFollowTheRules) {
    // Spot values of each rule.
    EXPECT_EQ(ImgPrec(IMG_PREC_5_8, 4), 33u);
    // Bit replication appends the top bits of the value to itself: 16 is 010000 in 6 bits, its top
    // two bits are 01, and 01000001 is 65.
    EXPECT_EQ(ImgPrec(IMG_PREC_6_8, 16), 65u);
    EXPECT_EQ(ImgPrec(IMG_PREC_4_8, 2), 34u);
    // The lowest 8-bit value that narrows to 1, 2 and so on up to 15. The steps are 17 apart
    // except from 127 to 145, which is 18. Rounding value / 17 to the nearest number would not
    // reproduce them: 8 / 17 is below one half, yet 8 must give 1.
    const uint32_t firsts[] = {8, 25, 42, 59, 76, 93, 110, 127, 145, 162, 179, 196, 213, 230, 247};
    for (uint32_t step = 0; step < 15; ++step) {
        // Checking the first value of a step and the one just below it fixes each threshold
        // exactly.
        EXPECT_EQ(ImgPrec(IMG_PREC_8_4, firsts[step]), step + 1);
        EXPECT_EQ(ImgPrec(IMG_PREC_8_4, firsts[step] - 1), step);
    }
    EXPECT_EQ(ImgPrec(IMG_PREC_8_5, 3), 0u);
    EXPECT_EQ(ImgPrec(IMG_PREC_8_5, 4), 1u);
    EXPECT_EQ(ImgPrec(IMG_PREC_8_5, 27), 3u);
    // The 5-bit table is not plain nearest rounding either: 28 * 31 / 255 is about 3.4, yet the
    // result is 4.
    EXPECT_EQ(ImgPrec(IMG_PREC_8_5, 28), 4u);
    EXPECT_EQ(ImgPrec(IMG_PREC_8_5, 36), 4u);
    EXPECT_EQ(ImgPrec(IMG_PREC_8_5, 250), 30u);
    EXPECT_EQ(ImgPrec(IMG_PREC_8_5, 251), 31u);

    // Narrowing gives back every widened value and stays in range.
    struct Pair {
        // bits is the width of the narrow side, so 1 << bits values cover the whole input range of
        // the widening table.
        uint32_t up, down, bits;
    };
    const Pair pairs[] = {{IMG_PREC_4_8, IMG_PREC_8_4, 4}, {IMG_PREC_5_8, IMG_PREC_8_5, 5},
                          {IMG_PREC_6_8, IMG_PREC_8_6, 6}, {IMG_PREC_4_5, IMG_PREC_5_4, 4},
                          {IMG_PREC_4_6, IMG_PREC_6_4, 4}, {IMG_PREC_5_6, IMG_PREC_6_5, 5}};
    for (const Pair& p : pairs)
        for (uint32_t a = 0; a < (1u << p.bits); ++a)
            EXPECT_EQ(ImgPrec(p.down, ImgPrec(p.up, a)), a) << p.up << " " << a;
    // ImgFmtConvertColor ORs narrowed values into the pixel without masking them, so a result
    // above these limits would corrupt the neighbouring channel.
    for (uint32_t a = 0; a < 256; ++a) {
        EXPECT_LE(ImgPrec(IMG_PREC_8_4, a), 15u);
        EXPECT_LE(ImgPrec(IMG_PREC_8_5, a), 31u);
        EXPECT_LE(ImgPrec(IMG_PREC_8_6, a), 63u);
    }
}

// An offset is the start of a sub-table plus the input value, so the cases include first and last
// entries: 31 is the largest 5-bit input and 255 the largest 8-bit one. The expected text names
// the destination width first, as in EQ_UP(5, 4, a) for IMG_PREC_4_5.
TEST(ImgPrec, StartupCheckNamesTheDamagedSubTable) {
    IImgPrecCheck(g_imgPrecTable);  // the library's own table passes
    struct Case {
        uint32_t offset;
        const char* text;
    };
    const Case cases[] = {
        {IMG_PREC_4_5 + 3, "g_imgPrecTable[offset] == EQ_UP(5, 4, a)"},
        {IMG_PREC_5_4 + 31, "g_imgPrecTable[offset] == EQ_DN(4, 5, a)"},
        {IMG_PREC_6_8 + 0, "g_imgPrecTable[offset] == EQ_UP(8, 6, a)"},
        {IMG_PREC_8_6 + 255, "g_imgPrecTable[offset] == EQ_DN(6, 8, a)"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, which keeps the library's table intact and leaves
        // exactly one wrong entry.
        std::array<uint32_t, IMG_PREC_ENTRIES> damaged = g_imgPrecTable;
        // Flipping the lowest bit changes the entry whatever its value is.
        damaged[c.offset] ^= 1;
        EXPECT_ASSERTS(IImgPrecCheck(damaged), c.text);
    }
}

// Compares all 16 x 256 blend entries with the reference and stops at the first difference, which
// avoids thousands of repeated failures.
TEST(ImgAlpha, BlendTableMatchesReference) {
    for (uint32_t a = 0; a < 16; ++a)
        for (uint32_t v = 0; v < 256; ++v)
            ASSERT_EQ(g_alphaBlendTable[a][v], s_imgAlphaBlendTable[a][v]) << a << " " << v;
    // The multiplication puts the 4-bit alpha into both nibbles of the top byte: 10 gives
    // 0xAA000000 and 15 gives 0xFF000000.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(g_alphaExpandTable[i], i * 0x11000000u);
    // A blend of equal values gives the value back, whatever the weight.
    for (uint32_t a = 0; a < 16; ++a)
        for (uint32_t v = 0; v < 256; ++v)
            ASSERT_EQ(ImgAlphaBlend(a, v, v), v);
    // The weight steps from 0 to 1 between 8 and 9, whereas IMG_PREC_8_4 already gives 1 for 8, so
    // one cannot stand in for the other.
    EXPECT_EQ(ImgAlphaBlendWeight(0), 0u);
    EXPECT_EQ(ImgAlphaBlendWeight(8), 0u);
    EXPECT_EQ(ImgAlphaBlendWeight(9), 1u);
    EXPECT_EQ(ImgAlphaBlendWeight(255), 15u);
}

TEST(ImgAlpha, StartupCheckNamesTheBrokenRule) {
    // The undamaged tables have to pass first; otherwise the assertions expected below would prove
    // nothing about the damage.
    IImgAlphaCheck(g_alphaBlendTable, g_alphaExpandTable);
    auto blend = g_alphaBlendTable;
    // The rule gives (100 * 3 + 8) / 15 = 20 for this entry, so adding one breaks it.
    blend[3][100] += 1;
    EXPECT_ASSERTS(IImgAlphaCheck(blend, g_alphaExpandTable),
                   "g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf");
    // Starting again from the good table takes out the damage to row 3, so that only row 12 is
    // wrong. Row 12 is reported through its complement, row 3: 100 - 20 = 80 is the value it
    // should hold.
    blend = g_alphaBlendTable;
    blend[12][100] += 1;
    EXPECT_ASSERTS(IImgAlphaCheck(blend, g_alphaExpandTable),
                   "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]");
    auto expand = g_alphaExpandTable;
    // The rule demands 0xFF000000 for alpha 15.
    expand[15] = 0xFE000000;
    EXPECT_ASSERTS(IImgAlphaCheck(g_alphaBlendTable, expand),
                   "g_alphaExpandTable[alpha] == 0x11000000 * alpha");
}

}  // namespace
