/*
 * Pins the item tables and the dye colour code to known values: bounds, row layouts, the bit
 * fields of PvP code words, the unpacking of a 16-bit colour word into five shift components, and
 * the mixing of dye nibbles. Small helpers turn the calls with an out parameter into expressions,
 * so a result can be compared within a tolerance against reference rows or exactly against another
 * result. The reference rows come from the included .inc, which needs the two case structs
 * declared ahead of it. The tests share constant data only and can run in any order.
 */
#include "game/const/constitem.h"

#include <cmath>
#include <set>

#include "game/const/constdata.h"
#include "testsupport/vh_test.h"

namespace {

// One expected result: c lists the components in the order of ColorShift::c, so the index k pairs
// both sides in ExpectShift.
struct DyeCase {
    uint32_t word;
    uint32_t material;
    double c[5];
};
// Only the first count rows of c hold answers and MatchesOne reads no further, so count must not
// exceed 8.
struct DyeMixCase {
    uint32_t word;
    uint32_t material;
    uint32_t count;     // results the reference allows
    double c[8][5];
};
#include "game/const/constitem_reference.inc"

constexpr double CONSTITEM_PI = 3.14159265358979323846;

// The tolerance is absolute and the check not fatal, so one wrong component does not hide the
// others. Taking want as a reference to an array makes a list of any other length fail to compile.
void ExpectShift(const ColorShift& got, const double (&want)[5], const char* what, uint32_t word,
                 uint32_t material) {
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(got.c[k], want[k], 1e-5)
            << what << " word 0x" << std::hex << word << std::dec << " material " << material
            << " component " << k;
    }
}

// Goes straight to the mixer, so the words 14 and 15 assert here, while Unpacked with the dyed
// flag accepts them.
ColorShift Mixed(uint32_t word, uint32_t material) {
    ColorShift shift;
    ConstItemColorMix(word, material, &shift);
    return shift;
}

// The flags decide how the word is read: with ITEM_FLAG_DYE_COLORS as nibbles naming dyes, without
// it as packed bit fields.
ColorShift Unpacked(uint32_t word, uint32_t flags, uint32_t material) {
    ColorShift shift;
    ConstItemColorUnpack(word, flags, material, &shift);
    return shift;
}

// Whether a result equals one the reference allows.
bool MatchesOne(const ColorShift& got, const DyeMixCase& c) {
    // All five components must match within the same allowed answer; a result that takes some from
    // one answer and the rest from another is refused.
    for (uint32_t a = 0; a < c.count; ++a) {
        bool all = true;
        for (int k = 0; k < 5; ++k)
            all = all && std::fabs(got.c[k] - c.c[a][k]) < 1e-5;
        if (all)
            return true;
    }
    return false;
}

// Exact on purpose: it compares results that should come out of the same arithmetic, where even a
// last-bit difference means another path was taken.
bool Same(const ColorShift& a, const ColorShift& b) {
    for (int k = 0; k < 5; ++k) {
        if (a.c[k] != b.c[k])
            return false;
    }
    return true;
}

}  // namespace

TEST(ConstItemTest, TablesAndBounds) {
    // The ids run on from 2156 to 2166 for colours 0 to 10, but the last three stand apart, so
    // they cannot be computed from the index.
    const uint32_t colorTexts[ITEM_COLORS] = {2156, 2157, 2158, 2159, 2160, 2161, 2162,
                                              2163, 2164, 2165, 2166, 53231, 53649, 92318};
    for (uint32_t c = 0; c < ITEM_COLORS; ++c)
        EXPECT_EQ(ConstItemGetColor(c), colorTexts[c]);
    // Slots are not dye indices: slot 0 gives dye 9, while slots 1 to 7 give their own number plus
    // one.
    const uint32_t palette[] = {9, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ConstItemColorGetDye(i), palette[i]);
    // A slot past the palette is answered rather than asserted: ITEM_COLORS, one past the last
    // colour, stands for no dye.
    EXPECT_EQ(ConstItemColorGetDye(8), ITEM_COLORS);
    EXPECT_EQ(ConstItemColorGetDye(0xFFFFFFFF), ITEM_COLORS);

    EXPECT_ASSERTS(ConstItemGetAttribute(549), "attribute < ITEM_ATTRIBUTES");
    EXPECT_ASSERTS(ConstItemGetDescription(355), "description < ITEM_DESCRIPTIONS");
    EXPECT_ASSERTS(ConstItemGetColor(14), "color < ITEM_COLORS");
    EXPECT_ASSERTS(ConstItemGetColorMaterial(14, 0), "color < ITEM_COLORS");
    EXPECT_ASSERTS(ConstItemGetColorMaterial(0, 50), "material < ITEM_MATERIALS");
    EXPECT_ASSERTS(ConstItemGetElement(41), "element < ITEM_ELEMENTS");
    EXPECT_ASSERTS(ConstItemGetBook(33), "book < ITEM_BOOKS");
    EXPECT_ASSERTS(ConstItemGetFormula(1498), "formula < ITEM_FORMULAS");
    EXPECT_ASSERTS(ConstItemPvpGetItem(340), "index < ITEM_PVP_ITEM_COUNT");
    EXPECT_ASSERTS(ConstItemPvpGetUnlock(390), "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    uint32_t second = 0;
    // Chapters count from 1, so 0 has a check of its own and the upper bound is inclusive;
    // profession and type count from 0.
    EXPECT_ASSERTS(ConstItemGetStarterItem(0, 1, 0, &second), "chapter");
    EXPECT_ASSERTS(ConstItemGetStarterItem(6, 1, 0, &second), "chapter <= MISSION_CHAPTER_COUNT");
    EXPECT_ASSERTS(ConstItemGetStarterItem(1, 11, 0, &second), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERTS(ConstItemGetStarterItem(1, 1, 6, &second), "type < ITEM_STARTER_TYPES");

    // Starter rows: (chapter - 1) x 66 + type x 11 + profession, each once.
    std::set<uint32_t> rows;
    for (uint32_t chapter = 1; chapter <= MISSION_CHAPTER_COUNT; ++chapter) {
        for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type) {
            for (uint32_t prof = 0; prof < CHAR_PROFESSIONS; ++prof) {
                // For example chapter 2, type 3, profession 4 is row 66 + 33 + 4 = 103.
                const uint32_t row = (chapter - 1) * 66 + type * 11 + prof;
                // The set drops repeated rows, so the size check after the loops fails if two
                // combinations share a row or a table row is never reached.
                rows.insert(row);
                EXPECT_EQ(ConstItemGetStarterItem(chapter, prof, type, &second),
                          s_itemStarterItems[row]);
                EXPECT_EQ(second, s_itemStarterSeconds[row]);
                // The second item is optional: a null pointer must be accepted and leave the first
                // item unchanged.
                EXPECT_EQ(ConstItemGetStarterItem(chapter, prof, type, nullptr),
                          s_itemStarterItems[row]);
            }
        }
    }
    EXPECT_EQ(rows.size(), ITEM_STARTER_ROWS);

    // Books: {kind, pages} by index, -1 for the empty rows (book ITEM_BOOKS,
    // kind 4, no pages); pages numbered from 0.
    const int32_t bookShapes[ITEM_BOOKS][2] = {
        {0, 4}, {3, 3}, {2, 3}, {1, 1}, {2, 7}, {-1, 0}, {2, 6}, {0, 13}, {0, 18}, {0, 18}, {0, 16},
        {0, 16}, {1, 9}, {3, 1}, {3, 1}, {3, 1}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {0, 6}, {0, 6},
        {0, 6}, {0, 6}, {0, 5}, {0, 11}, {0, 11}, {0, 17}, {0, 17}, {0, 18}, {0, 18}, {0, 13}, {3, 1}};
    for (uint32_t b = 0; b < ITEM_BOOKS; ++b) {
        const ItemBookData& book = *ConstItemGetBook(b);
        // An empty row is still returned, not null; it is known by a bookId that differs from its
        // index. The checks below hold for filled rows only, hence the continue.
        if (bookShapes[b][0] < 0) {
            EXPECT_EQ(book.bookId, ITEM_BOOKS) << b;
            EXPECT_EQ(book.value, 4u) << b;
            EXPECT_EQ(book.pagesBegin, book.pagesEnd) << b;
            continue;
        }
        EXPECT_EQ(book.bookId, b);
        EXPECT_EQ(book.value, (uint32_t)bookShapes[b][0]) << b;
        ASSERT_EQ(book.pagesEnd - book.pagesBegin, bookShapes[b][1]) << b;
        // Reads as 1 for books 0 and 6, 3 for books 20 to 24 and 0 for the rest. Those same five
        // books are the ones with a file id.
        EXPECT_EQ(book.flags, b == 0 || b == 6 ? 1u : b >= 20 && b <= 24 ? 3u : 0u) << b;
        EXPECT_EQ(book.fileId != 0, b >= 20 && b <= 24) << b;
        uint32_t page = 0;
        for (const ItemBookPage* p = book.pagesBegin; p != book.pagesEnd; ++p)
            EXPECT_EQ(p->page, page++) << b;
    }
    for (uint32_t f = 0; f < ITEM_FORMULAS; ++f) {
        const ItemFormulaData& formula = *ConstItemGetFormula(f);
        EXPECT_GE(formula.materialCount, 1u);
        EXPECT_LE(formula.materialCount, 4u);
        // Materials fill their slots from the front, so each slot below materialCount must ask for
        // at least one.
        for (uint32_t m = 0; m < formula.materialCount; ++m)
            EXPECT_GT(formula.materials[m].count, 0u);
    }
}

// A PvP item's code words are item modifiers: 630 holds the row's own index,
// 633 an attribute of the item's profession and a rank; unlocks carry
// upgrade words.
TEST(ConstItemTest, PvpItemCodeWords) {
    for (uint32_t i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
        const ItemPvpItemData& row = *ConstItemPvpGetItem(i);
        SCOPED_TRACE(i);
        EXPECT_LT(row.profession, CHAR_PROFESSIONS);
        EXPECT_LE(row.chapter, 5u);
        EXPECT_LT(row.itemType, 46u);
        ASSERT_GE(row.codeCount, 1u);
        // Reset for each row, so a row without a 630 word fails after its words are read, even if
        // the row before had one.
        bool index = false;
        for (uint32_t w = 0; w < row.codeCount; ++w) {
            const uint32_t word = row.code[w];
            // Values from 0xC0000000 up are those with both top bits set, which no code word may
            // have.
            EXPECT_LT(word, 0xC0000000u);
            // The modifier sits in bits 20 to 29. For example 0x27600005 gives 0x276 = 630, and
            // its low 18 bits give 5, so that word belongs to row 5.
            const uint32_t modifier = (word >> 20) & 0x3FF;
            EXPECT_GE(modifier, 557u);
            EXPECT_LE(modifier, 649u);
            if (modifier == 630) {
                EXPECT_EQ(word & 0x3FFFF, i);
                index = true;
            }
            if (modifier == 633) {
                const uint32_t attribute = (word >> 8) & 0x3FF;
                // Fatal, because the attribute is used for a lookup on the next line.
                ASSERT_LT(attribute, CHAR_ATTRIBS);
                EXPECT_EQ(ConstAttribGetProfession(attribute), row.profession);
            }
        }
        EXPECT_TRUE(index);
    }
    EXPECT_EQ(ConstItemPvpGetItem(0)->model, 0u);
    for (uint32_t u = 0; u < ITEM_PVP_UNLOCK_COUNT; ++u) {
        const ItemPvpUnlockData& row = *ConstItemPvpGetUnlock(u);
        EXPECT_LT(row.profession, CHAR_PROFESSIONS);
        // Unlike codeCount, upgradeCount may be 0; such a row passes without a check of its words.
        for (uint32_t w = 0; w < row.upgradeCount; ++w)
            EXPECT_LT(row.upgrades[w], 0xC0000000u);
    }
}

// The fields of an undyed word, each scaled onto its range.
TEST(ConstItemTest, UnpackUndyedWords) {
    struct Case {
        uint32_t word;
        double c[5];
    };
    // c3 has five bits, hence 31 steps from 0 to 2.214. Step 14 gives about 0.99987, the nearest
    // the field comes to 1.
    const double c3Step = 2.214 / 31;
    // From the top bit down the fields are c0 (2 bits), c1 (2), c2 (5), c3 (5) and c4 (2). 0xE038
    // splits into 3, 2, 0, 14, 0: c0 = -0.25 + 3 * 0.25 / 3 = 0, c1 = 0.5 + 2 * 0.25 = 1 and c4 =
    // 1 + 0 * 0.1 = 1.
    const Case cases[] = {
        {0xE038, {0.0, 1.0, 0.0, 14 * c3Step, 1.0}},
        {0x0000, {-0.25, 0.5, 0.0, 0.0, 1.0}},
        {0xFFFF, {0.0, 1.25, 2 * CONSTITEM_PI, 2.214, 1.3}},
        // c0 1, c1 3, c2 16, c3 1, c4 2.
        {(1u << 14) | (3u << 12) | (16u << 7) | (1u << 2) | 2u,
         {-0.25 + 0.25 / 3, 1.25, 16 * 2 * CONSTITEM_PI / 31, c3Step, 1.2}},
    };
    for (const Case& c : cases)
        ExpectShift(Unpacked(c.word, 0, 3), c.c, "undyed", c.word, 3);
    // 0xE038 is the identity {0, 1, 0, 1, 1} to within the 5-bit step.
    const ColorShift identity = Unpacked(0xE038, 0, 0);
    const float want[5] = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(identity.c[k], want[k], 2e-4) << k;
    // The identity word depends on the flag: 0xE038 for an undyed item, 0 for a dyed one, where
    // 0xE038 would name dyes 8 and 3.
    EXPECT_TRUE(ConstItemColorIsIdentity(0xE038, 0));
    EXPECT_FALSE(ConstItemColorIsIdentity(0, 0));
    EXPECT_TRUE(ConstItemColorIsIdentity(0, ITEM_FLAG_DYE_COLORS));
    EXPECT_FALSE(ConstItemColorIsIdentity(0xE038, ITEM_FLAG_DYE_COLORS));
}

// Every colour on every material against the record formulas, by the table,
// by mixing and by a dyed item's word.
TEST(ConstItemTest, ColourMaterialComponentsMatchTheReference) {
    // Ties the reference to the table sizes: a colour or material added without new reference rows
    // stops the build.
    static_assert(sizeof(COLOR_MATERIAL_CASES) / sizeof(COLOR_MATERIAL_CASES[0]) ==
                  ITEM_COLORS * ITEM_MATERIALS);
    for (const DyeCase& c : COLOR_MATERIAL_CASES) {
        // Three routes must reach the same row. This works because c.word is a colour index below
        // 14, which read as a dye word has at most one nonzero nibble, so there is nothing to
        // average.
        ColorShift shift;
        ConstColorRecordToShift(ConstItemGetColorMaterial(c.word, c.material), &shift);
        ExpectShift(shift, c.c, "record", c.word, c.material);
        ExpectShift(Mixed(c.word, c.material), c.c, "mix", c.word, c.material);
        ExpectShift(Unpacked(c.word, ITEM_FLAG_DYE_COLORS, c.material), c.c, "dyed", c.word,
                    c.material);
    }
}

// Mixed dye words against colorsys: the colours of the nibbles through RGB,
// averaged, and back. Where a rounding lies within 1e-3 of a half, the
// reference allows either side.
TEST(ConstItemTest, DyeMixingMatchesTheReference) {
    // Counts the cases with one allowed answer; the bound at the end keeps a reference full of
    // alternatives from emptying the test of meaning.
    uint32_t exact = 0;
    for (const DyeMixCase& c : DYE_MIX_CASES) {
        // A further flag bit goes along with the dyed one; the result must still equal that of the
        // mixer, which takes no flags.
        const ColorShift dyed = Unpacked(c.word, ITEM_FLAG_DYE_COLORS | 0x4, c.material);
        EXPECT_TRUE(MatchesOne(dyed, c))
            << "word 0x" << std::hex << c.word << std::dec << " material " << c.material << ": "
            << dyed.c[0] << " " << dyed.c[1] << " " << dyed.c[2] << " " << dyed.c[3] << " "
            << dyed.c[4] << " (first allowed: " << c.c[0][0] << " " << c.c[0][1] << " "
            << c.c[0][2] << " " << c.c[0][3] << " " << c.c[0][4] << ")";
        // The mixer asserts on these two words, so only the unpacked result is checked for them.
        if (c.word != 14 && c.word != 15) {
            EXPECT_TRUE(Same(Mixed(c.word, c.material), dyed));
        }
        exact += c.count == 1;
    }
    // Most cases leave a single answer.
    EXPECT_GT(exact, 200u);
}

TEST(ConstItemTest, DyeMixingRules) {
    // One step is 1/256 of a turn, about 0.0245 radians. Two steps are allowed below because
    // averaging passes through rounded RGB values.
    const double hueStep = 2 * CONSTITEM_PI / 256;
    for (uint32_t m = 0; m < ITEM_MATERIALS; ++m) {
        // Two nibbles of one colour keep that colour's hue.
        const ColorShift one = Mixed(3, m);
        const ColorShift twice = Mixed(0x33, m);
        EXPECT_NEAR(twice.c[2], one.c[2], 2 * hueStep) << m;
        // Where the nibbles stand and skipped nibbles change nothing.
        EXPECT_TRUE(Same(Mixed(0x35, m), Mixed(0x53, m))) << m;
        // 0xF305 holds 15, 3, 0, 5 and the next word 3, 14, 5, 0; without the skipped 0, 14 and 15
        // both leave 3 and 5.
        EXPECT_TRUE(Same(Mixed(0x35, m), Mixed(0xF305, m))) << m;
        EXPECT_TRUE(Same(Mixed(0x35, m), Mixed(0x3E50, m))) << m;
    }
    // Materials above 49 mix as material 1.
    bool differs = false;
    for (uint32_t word : {1u, 5u, 0x33u, 0x1234u, 0xD9u}) {
        for (uint32_t material : {50u, 60u, 255u, 0xFFFFFFFFu})
            EXPECT_TRUE(Same(Mixed(word, material), Mixed(word, 1))) << word << " " << material;
        // One word on which materials 1 and 2 differ is enough. Without it the loop above could
        // not tell a fallback to material 1 from one to material 2.
        differs |= !Same(Mixed(word, 1), Mixed(word, 2));
    }
    EXPECT_TRUE(differs);
    EXPECT_ASSERTS(Mixed(ITEM_COLOR_IDENTITY, 0), "packed != ITEM_COLOR_IDENTITY");
    EXPECT_ASSERTS(Mixed(14, 0), "color < ITEM_COLORS");
    EXPECT_ASSERTS(Mixed(15, 0), "color < ITEM_COLORS");
    EXPECT_ASSERTS(ConstItemColorMix(1, 0, nullptr), "shift");
}

// Dye words come from the server: with the dyed flag, words 14 and 15 (no
// colour) give the undyed shift like a word of skipped nibbles, and 0xE038
// mixes its nibbles like any word; nothing asserts.
TEST(ConstItemTest, ServerDyeWordsNeverAssert) {
    // c3 is 1.0 to within 1e-5 here, so these words cannot simply be answered by unpacking 0xE038,
    // whose c3 is only 0.99987.
    const double identity[5] = {0.0, 1.0, 0.0, 1.0, 1.0};
    for (uint32_t material : {0u, 7u, 49u, 60u}) {
        ExpectShift(Unpacked(14, ITEM_FLAG_DYE_COLORS, material), identity, "dyed", 14, material);
        ExpectShift(Unpacked(15, ITEM_FLAG_DYE_COLORS, material), identity, "dyed", 15, material);
        // The nibbles are 15, 14, 15 and 0, all skipped, so no colour is left to mix.
        ExpectShift(Unpacked(0xFEF0, ITEM_FLAG_DYE_COLORS, material), identity, "dyed", 0xFEF0,
                    material);
        // 0xE038: nibbles 8 and 3, as the word 0x38.
        EXPECT_TRUE(Same(Unpacked(0xE038, ITEM_FLAG_DYE_COLORS, material), Mixed(0x38, material)));
    }
    // The step is odd, so every value of the low nibble comes up among the 9363 words, and word %
    // 64 also reaches materials past the table's 50. The results are dropped: only an assert could
    // fail here.
    for (uint32_t word = 0; word <= 0xFFFF; word += 7)
        Unpacked(word, ITEM_FLAG_DYE_COLORS, word % 64);
}
