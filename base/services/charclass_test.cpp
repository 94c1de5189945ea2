/*
 * Tests the character lookups mostly at their edges, where an off-by-one in a table or a
 * comparison would show. Tables of cases drive the range, letter and case-folding checks. The
 * ideograph data is tested in three ways: exact bytes at its start, usage bits of well-known
 * characters, and totals over the whole table.
 */
#include "base/services/charclass.h"

#include <cstdint>

#include "testsupport/vh_test.h"

namespace {

TEST(CharClass, RangeBoundaries) {
    // Range ends are paired with code units outside them. Ranges 14 and 15 touch, so U+FF64 and
    // U+FF65 must differ with no -1 between them.
    const struct {
        wchar_t ch;
        int range;
    } cases[] = {
        {0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x007E, 1},  {0x007F, -1}, {0x00A0, -1},
        {0x00A1, 2},  {0x017F, 2},  {0x0180, -1}, {0x0390, -1}, {0x0391, 3},  {0x045F, 3},
        {0x0460, -1}, {0x200F, -1}, {0x2010, 4},  {0x20B5, 4},  {0x20B6, -1}, {0x2100, 5},
        {0x266A, 5},  {0x266B, -1}, {0x3000, 6},  {0x301F, 6},  {0x3040, -1}, {0x3041, 7},
        {0x3094, 7},  {0x30A0, -1}, {0x30A1, 8},  {0x30FE, 8},  {0x3104, -1}, {0x3105, 9},
        {0x3129, 9},  {0x3130, -1}, {0x3131, 10}, {0x318E, 10}, {0x318F, -1}, {0x4DFF, -1},
        {0x4E00, 11}, {0x9FA5, 11}, {0x9FA6, -1}, {0xABFF, -1}, {0xAC00, 12}, {0xD7A3, 12},
        {0xD800, -1}, {0xF8FF, -1}, {0xF900, 13}, {0xFA6A, 13}, {0xFA6B, -1}, {0xFF00, -1},
        {0xFF01, 14}, {0xFF64, 14}, {0xFF65, 15}, {0xFF9F, 15}, {0xFFA0, -1}, {0xFFDF, -1},
        {0xFFE0, 16}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1},
    };
    for (auto& c : cases)
        EXPECT_EQ(CharGetRange(c.ch), c.range) << std::hex << (unsigned)c.ch;
}

TEST(CharClass, Letters) {
    // The ASCII rows include the neighbours of both alphabets: @ and [ around A-Z, ` and { around
    // a-z. U+00D7 and U+30FB are signs, yet count as letters because their blocks are taken whole,
    // while the full-width digit U+FF10 does not.
    const struct {
        wchar_t ch;
        bool letter;
    } cases[] = {
        {L'A', true},   {L'Z', true},   {L'a', true},   {L'z', true},   {L'@', false},
        {L'[', false},  {L'`', false},  {L'{', false},  {L'0', false},  {L' ', false},
        {0x00BF, false}, {0x00C0, true}, {0x00D7, true}, {0x017F, true}, {0x0180, false},
        {0x0391, true}, {0x045F, true}, {0x3000, false}, {0x3041, true}, {0x3095, false},
        {0x30FB, true}, {0x30FE, true}, {0x3105, true}, {0x318E, true}, {0x4E00, true},
        {0x9FA5, true}, {0x9FA6, false}, {0xAC00, true}, {0xD7A3, true}, {0xF900, true},
        {0xFA6A, true}, {0xFF20, false}, {0xFF21, true}, {0xFF3A, true}, {0xFF3B, false},
        {0xFF41, true}, {0xFF5A, true}, {0xFF5B, false}, {0xFF10, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(CharIsLetter(c.ch), c.letter) << std::hex << (unsigned)c.ch;
}

TEST(CharClass, AsciiCaseOnly) {
    // Accented and full-width letters have case in Unicode but must come back unchanged from both
    // functions.
    const struct {
        wchar_t ch;
        wchar_t lower;
        wchar_t upper;
    } cases[] = {
        {L'A', L'a', L'A'}, {L'Z', L'z', L'Z'}, {L'a', L'a', L'A'}, {L'z', L'z', L'Z'},
        {L'@', L'@', L'@'}, {L'[', L'[', L'['}, {L'`', L'`', L'`'}, {L'{', L'{', L'{'},
        {0x00C0, 0x00C0, 0x00C0}, {0x00E0, 0x00E0, 0x00E0}, {0xFF21, 0xFF21, 0xFF21},
    };
    for (auto& c : cases) {
        EXPECT_EQ(CharToLowerAscii(c.ch), c.lower);
        EXPECT_EQ(CharToUpperAscii(c.ch), c.upper);
    }
}

TEST(CharClass, IdeographClassesGiven) {
    // 0x55 is 0x40 + 0x10 + 0x04 + 0x01, the everyday bit of all four languages; 0x80 is the
    // extended Simplified bit alone.
    const uint8_t first[] = {0x55, 0x55, 0x80, 0x55, 0x80, 0x80, 0x80, 0x55};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(CharGetIdeographClass((wchar_t)(0x4E00 + i)), first[i]) << i;
    // The first two lie just outside the table, one on each side. U+F900 is a compatibility
    // ideograph with its own range in CharGetRange, but it has no class byte.
    EXPECT_EQ(CharGetIdeographClass(0x9FA6), 0);
    EXPECT_EQ(CharGetIdeographClass(0x4DFF), 0);
    EXPECT_EQ(CharGetIdeographClass(0x3042), 0);
    EXPECT_EQ(CharGetIdeographClass(L'A'), 0);
    EXPECT_EQ(CharGetIdeographClass(0xF900), 0);
}

// Known usage: the simplified forms are Chinese (mainland) and Japanese, the
// traditional forms Taiwanese and Korean.
TEST(CharClass, IdeographClassesFollowUsage) {
    // Bits named in neither mask are left unchecked, so a row states only the usage it is sure of.
    const struct {
        wchar_t ch;
        uint8_t set;
        uint8_t clear;
    } cases[] = {
        {0x56FD, CHAR_IDEO_SIMPLIFIED | CHAR_IDEO_JAPANESE,          // 国
         CHAR_IDEO_TRADITIONAL | CHAR_IDEO_KOREAN | CHAR_IDEO_SIMPLIFIED_EXT},
        {0x570B, CHAR_IDEO_TRADITIONAL | CHAR_IDEO_KOREAN | CHAR_IDEO_SIMPLIFIED_EXT,  // 國
         CHAR_IDEO_SIMPLIFIED},
        {0x4E2D, CHAR_IDEO_SIMPLIFIED | CHAR_IDEO_TRADITIONAL | CHAR_IDEO_JAPANESE |  // 中
                     CHAR_IDEO_KOREAN,
         CHAR_IDEO_SIMPLIFIED_EXT | CHAR_IDEO_JAPANESE_EXT},
        {0x8FD9, CHAR_IDEO_SIMPLIFIED,  // 这
         CHAR_IDEO_TRADITIONAL | CHAR_IDEO_KOREAN | CHAR_IDEO_JAPANESE},
        {0x9019, CHAR_IDEO_TRADITIONAL,  // 這
         CHAR_IDEO_SIMPLIFIED},
    };
    for (auto& c : cases) {
        uint8_t value = CharGetIdeographClass(c.ch);
        // Comparing with the whole mask demands every bit in it; a plain nonzero test would pass
        // with just one.
        EXPECT_EQ(value & c.set, c.set) << std::hex << (unsigned)c.ch;
        EXPECT_EQ(value & c.clear, 0) << std::hex << (unsigned)c.ch;
    }
}

// The shape of the whole table: GBK covers the range, so every ideograph is
// Simplified Chinese either way; bit 5 never occurs, the others all do; and
// the commonest values are those of the name checks' data.
TEST(CharClass, IdeographTableShape) {
    // One counter for each possible byte value, so the class byte can index it directly.
    unsigned counts[256] = {};
    unsigned bitsSeen = 0;
    for (unsigned ch = 0x4E00; ch <= 0x9FA5; ++ch) {
        uint8_t value = CharGetIdeographClass((wchar_t)ch);
        ++counts[value];
        bitsSeen |= value;
        // Holds only when exactly one of the two bits is set. 0x55 compares false with false and
        // 0x80 true with true, while a value with both bits or neither fails.
        ASSERT_EQ(!(value & CHAR_IDEO_SIMPLIFIED), !!(value & CHAR_IDEO_SIMPLIFIED_EXT))
            << std::hex << ch;
    }
    // 0xDF is all eight bits except 0x20.
    EXPECT_EQ(bitsSeen, 0xDFu);
    EXPECT_EQ(counts[0x55], 1673u);
    // The rule derived from the character sets comes within a few per cent of
    // the other two counts of the original data (9,999 and 2,551).
    EXPECT_NEAR(counts[0x80], 9999.0, 9999 * 0.02);
    // The margins accept 9800 to 10198 for 0x80 and 2322 to 2780 for 0x40.
    EXPECT_NEAR(counts[0x40], 2551.0, 2551 * 0.09);
    unsigned top = 0;
    // Keeps the index of the largest count so far; on a tie the lower value stays.
    for (unsigned v = 0; v < 256; ++v)
        top = counts[v] > counts[top] ? v : top;
    EXPECT_EQ(top, 0x80u);
}

}  // namespace
