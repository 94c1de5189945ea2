/*
 * Classifies single code units from constant tables. A binary search over sorted ranges yields the
 * range index, a linear scan of a separate list decides what is a letter, and an ideograph's class
 * byte is found by its offset from U+4E00. Static assertions hold the table sizes to the constants
 * that bound the lookups.
 */
#include "base/services/charclass.h"

namespace {

// Both ends are inclusive.
struct CharRange {
    wchar_t first;
    wchar_t last;
};

// Sorted and disjoint: CharGetRange bisects on `last`.
const CharRange s_charRanges[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F},
    {0x2010, 0x20B5}, {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5},
    {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64}, {0xFF65, 0xFF9F},
    {0xFFE0, 0xFFE6},
};
// A range's position is the index callers get, so reordering entries changes results even though
// this count still matches.
static_assert(sizeof(s_charRanges) / sizeof(s_charRanges[0]) == CHAR_RANGE_COUNT);

constexpr wchar_t CJK_FIRST = 0x4E00;
constexpr wchar_t CJK_LAST = 0x9FA5;

const uint8_t s_ideographClasses[] = {
#include "base/services/charclass_cjk.inc"
};
// One byte per ideograph, 20902 in all.
static_assert(sizeof(s_ideographClasses) == CJK_LAST - CJK_FIRST + 1);

}  // namespace

int CharGetRange(wchar_t ch) {
    unsigned low = 0;
    unsigned high = CHAR_RANGE_COUNT;
    while (low < high) {
        unsigned middle = (low + high) / 2;
        if (s_charRanges[middle].last < ch)
            low = middle + 1;
        else
            high = middle;
    }
    // The search stops at the first range ending at or after ch, which may still begin above it:
    // U+0080 lands on range 2, starting at U+00A1, and gives -1.
    if (low < CHAR_RANGE_COUNT && s_charRanges[low].first <= ch)
        return (int)low;
    return -1;
}

bool CharIsLetter(wchar_t ch) {
    static const CharRange s_letters[] = {
        {L'A', L'Z'},     {L'a', L'z'},     {0x00C0, 0x017F}, {0x0391, 0x045F},
        {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E},
        {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF21, 0xFF3A},
        {0xFF41, 0xFF5A},
    };
    for (const CharRange& range : s_letters) {
        if (range.first <= ch && ch <= range.last)
            return true;
    }
    return false;
}

wchar_t CharToLowerAscii(wchar_t ch) {
    return (ch >= L'A' && ch <= L'Z') ? (wchar_t)(ch + (L'a' - L'A')) : ch;
}

wchar_t CharToUpperAscii(wchar_t ch) {
    return (ch >= L'a' && ch <= L'z') ? (wchar_t)(ch - (L'a' - L'A')) : ch;
}

uint8_t CharGetIdeographClass(wchar_t ch) {
    if (ch < CJK_FIRST || ch > CJK_LAST)
        return 0;
    return s_ideographClasses[ch - CJK_FIRST];
}
