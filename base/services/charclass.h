// Character classes of the scripts the game supports: the 17 Unicode ranges
// the text checks sort characters into, a letter test, ASCII case folding,
// and the class byte of each CJK unified ideograph. All are pure functions of
// one UTF-16 code unit; any thread may call them.
#pragma once

#include <cstdint>

// Index of the range ch belongs to, or -1 outside all of them:
//   0 U+0000-001F   1 U+0020-007E   2 U+00A1-017F   3 U+0391-045F
//   4 U+2010-20B5   5 U+2100-266A   6 U+3000-301F   7 U+3041-3094 (Hiragana)
//   8 U+30A1-30FE (Katakana)  9 U+3105-3129 (Bopomofo)  10 U+3131-318E (jamo)
//  11 U+4E00-9FA5 (CJK)  12 U+AC00-D7A3 (Hangul)  13 U+F900-FA6A (CJK compat)
//  14 U+FF01-FF64  15 U+FF65-FF9F  16 U+FFE0-FFE6
constexpr int CHAR_RANGE_COUNT = 17;
constexpr int CHAR_RANGE_CJK = 11;
int CharGetRange(wchar_t ch);

// True for A-Z, a-z, U+00C0-017F, Greek and Cyrillic U+0391-045F, kana,
// Bopomofo, Hangul jamo, CJK ideographs, Hangul syllables, CJK compatibility
// ideographs and full-width A-Z and a-z. The Latin-1 block is taken whole
// (U+00D7 and U+00F7 included), as the name and chat checks expect.
bool CharIsLetter(wchar_t ch);

// A-Z to a-z (a-z to A-Z); every other code unit unchanged.
wchar_t CharToLowerAscii(wchar_t ch);
wchar_t CharToUpperAscii(wchar_t ch);

// Usage bits of an ideograph U+4E00-9FA5, 0 for every other code unit.
// Each pair names one language's everyday and extended repertoire:
enum : uint8_t {
    CHAR_IDEO_KOREAN = 0x01,              // KS X 1001
    CHAR_IDEO_KOREAN_EXT = 0x02,          // KS X 1001, compatibility code only
    CHAR_IDEO_JAPANESE = 0x04,            // JIS X 0208 level 1
    CHAR_IDEO_JAPANESE_EXT = 0x08,        // JIS X 0208 level 2, vendor kanji
    CHAR_IDEO_TRADITIONAL = 0x10,         // Big5, frequent characters
    CHAR_IDEO_TRADITIONAL_EXT = 0x20,     // never set
    CHAR_IDEO_SIMPLIFIED = 0x40,          // GB2312
    CHAR_IDEO_SIMPLIFIED_EXT = 0x80,      // GBK beyond GB2312
};
uint8_t CharGetIdeographClass(wchar_t ch);
