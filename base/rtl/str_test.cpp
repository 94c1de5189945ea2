/*
 * Checks the string functions against fixed expectations: tables of cases run in a loop, single
 * calls with known results, and buffers filled with '#' so that a write past the allowed size
 * shows up. Wide and narrow forms mostly get the same inputs, and the expectations differ where
 * the narrow form takes bytes as signed. The UTF-8 conversion is covered exhaustively: every
 * 16-bit code unit is encoded, decoded back, and compared block by block, by size and CRC-32, with
 * the table s_utf8Reference. The tests keep their state in locals and need no particular order,
 * but inside a test the buffer, cursor or growable string often carries over from one call to the
 * next.
 */
#include "base/rtl/str.h"

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

#include "base/rtl/str_utf8_reference.inc"

namespace {

// zlib's CRC-32 (reflected 0xEDB88320), to compare with the reference file.
uint32_t Crc32(const unsigned char* data, size_t bytes) {
    // The register starts with all bits set, so leading zero bytes still change the result.
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch. Eight rounds consume the byte just mixed in.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    // The final complement belongs to zlib's definition; without it no value would match the
    // reference table.
    return ~crc;
}

// The text without its terminator. The last element is dropped whatever it is, so this suits only
// arrays that already end with a terminator; an empty array gives an empty string. Since the
// length comes from Count, a stray terminator in the middle would stay in the result and make a
// comparison fail.
std::wstring ArrayText(const TArray<wchar_t>& array) {
    return std::wstring(array.Ptr(), array.Count() ? array.Count() - 1 : 0);
}

// ---------------------------------------------------------------- hashes

TEST(StrHash, KnownAnswers) {
    // A limit of 0 must hash like the empty string, and "abcdef" limited to 3 like "abc". The
    // literal with U+00E9 is written in two pieces because a hex escape takes every hex digit that
    // follows: in one piece, a, b and c would become part of the escape.
    struct Case {
        const wchar_t* text;
        unsigned n;
        uint32_t hash;
    } cases[] = {
        {L"abc", STR_NO_LIMIT, 0x34EA71C8},
        {L"ABC", STR_NO_LIMIT, 0x34EA7428},
        {L"", STR_NO_LIMIT, 0x325D1EAE},
        {L"abc", 0, 0x325D1EAE},
        {L"abcdef", 3, 0x34EA71C8},
        {L"\x00E9" L"abc", STR_NO_LIMIT, 0x5AA28D73},
        {L"\x20AC" L"x", STR_NO_LIMIT, 0x23D28279},
        {L"Hello, World", STR_NO_LIMIT, 0xFF5D538A},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrHash(c.text, c.n), c.hash) << testing::PrintToString(std::wstring(c.text));
}

TEST(StrHash, NarrowTakesBytesAsSigned) {
    EXPECT_EQ(StrHashA("abc"), 0x34EA71C8u);
    EXPECT_EQ(StrHashA(""), 0x325D1EAEu);
    // 0xE9 enters the hash as 0xFFFFFFE9, so it differs from the wide U+00E9.
    EXPECT_EQ(StrHashA("\xE9" "abc"), 0x05BF0C73u);
    EXPECT_NE(StrHashA("\xE9" "abc"), StrHash(L"\x00E9" L"abc"));
}

// Folding goes up to A-Z, not down, so StrHashI of "abc" is the plain hash of "ABC" (0x34EA7428)
// and not that of "abc" (0x34EA71C8). Folding the other way would still make the two cases agree
// with each other but would change the stored values.
TEST(StrHash, CaseInsensitiveFoldsOnlyAsciiLetters) {
    EXPECT_NE(StrHash(L"A"), StrHash(L"a"));
    EXPECT_EQ(StrHashI(L"A"), StrHashI(L"a"));
    EXPECT_EQ(StrHashI(L"abc"), 0x34EA7428u);
    EXPECT_EQ(StrHashI(L"abc"), StrHash(L"ABC"));
    EXPECT_EQ(StrHashI(L"Mixed_Case-09"), StrHash(L"MIXED_CASE-09"));
    // Letters beyond ASCII keep their case.
    EXPECT_EQ(StrHashI(L"\x00E9"), StrHash(L"\x00E9"));
    EXPECT_NE(StrHashI(L"\x00E9"), StrHashI(L"\x00C9"));
    EXPECT_EQ(StrHashI(L"abcdef", 3), StrHash(L"ABC"));
}

// ---------------------------------------------------------------- compare, search

TEST(StrCmp, OrderAndLimits) {
    // Each row serves both comparisons: result is for StrCmp, resultI for StrCmpI. In "Zeta"
    // against "alpha", 'Z' (0x5A) is below 'a' (0x61) and gives -1, but folded to 'z' (0x7A) it is
    // above and gives 1.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        unsigned n;
        int result;
        int resultI;
    } cases[] = {
        {L"abc", L"abc", STR_NO_LIMIT, 0, 0},
        {L"abc", L"abd", STR_NO_LIMIT, -1, -1},
        {L"abd", L"abc", STR_NO_LIMIT, 1, 1},
        {L"ab", L"abc", STR_NO_LIMIT, -1, -1},
        {L"abc", L"ab", STR_NO_LIMIT, 1, 1},
        {L"abc", L"abd", 2, 0, 0},
        {L"abc", L"xyz", 0, 0, 0},
        {L"ABC", L"abc", STR_NO_LIMIT, -1, 0},
        {L"Zeta", L"alpha", STR_NO_LIMIT, -1, 1},
        // Compared as unsigned 16-bit values.
        {L"\xFFFF", L"a", STR_NO_LIMIT, 1, 1},
        // Only A-Z fold: U+00C9 and U+00E9 stay different.
        {L"\x00C9", L"\x00E9", STR_NO_LIMIT, -1, -1},
        // Stops after a terminator: what follows is never looked at.
        {L"a\0x", L"a\0y", 5, 0, 0},
        // '[' (0x5B) lies between 'Z' and 'a': folding changes the order.
        {L"Z", L"[", STR_NO_LIMIT, -1, 1},
    };
    for (const Case& c : cases) {
        // The label is cut at the first terminator, so the row with embedded terminators prints as
        // "a" on both sides.
        std::string label = testing::PrintToString(std::wstring(c.a)) + " vs " +
                            testing::PrintToString(std::wstring(c.b));
        EXPECT_EQ(StrCmp(c.a, c.b, c.n), c.result) << label;
        EXPECT_EQ(StrCmpI(c.a, c.b, c.n), c.resultI) << label;
    }
}

// As a signed byte 0xE9 is -23, which is below 'a' (97). The wide comparison orders U+00E9 the
// other way, so a list sorted in one width need not be in order in the other.
TEST(StrCmp, NarrowComparesSignedBytes) {
    EXPECT_EQ(StrCmpA("a", "\xE9"), 1);
    EXPECT_EQ(StrCmpA("\xE9", "a"), -1);
    EXPECT_EQ(StrCmpA("abc", "abc"), 0);
    EXPECT_EQ(StrCmpA("abc", "abd", 2), 0);
    EXPECT_EQ(StrCmpIA("HeLLo", "hello"), 0);
    EXPECT_EQ(StrCmpIA("a", "\xE9"), 1);
}

// Results are compared as pointers, so the exact position counts and not just that something was
// found. A limit of 1 looks at index 0 only and misses the slash at index 1; a limit of 2 reaches
// it.
TEST(StrSearch, ChrAndStr) {
    const wchar_t* s = L"a/b/c";
    EXPECT_EQ(StrChr(s, L'/'), s + 1);
    EXPECT_EQ(StrChr(s, L'/', 1), nullptr);
    EXPECT_EQ(StrChr(s, L'/', 2), s + 1);
    EXPECT_EQ(StrChr(s, L'x'), nullptr);
    EXPECT_EQ(StrChr(s, L'\0'), s + 5);
    EXPECT_EQ(StrChrR(s, L'/'), s + 3);
    EXPECT_EQ(StrChrR(s, L'x'), nullptr);

    const char* n = "xaxa";
    EXPECT_EQ(StrChrA(n, 'a'), n + 1);
    EXPECT_EQ(StrChrRA(n, 'a'), n + 3);

    const wchar_t* hay = L"Hello World";
    EXPECT_EQ(StrStr(hay, L"World"), hay + 6);
    EXPECT_EQ(StrStr(hay, L"world"), nullptr);
    EXPECT_EQ(StrStrI(hay, L"WORLD"), hay + 6);
    EXPECT_EQ(StrStr(hay, L""), hay);
    EXPECT_EQ(StrStr(hay, L"World!"), nullptr);
    EXPECT_EQ(StrStr(L"", L"a"), nullptr);
    // At index 0 "aa" matches and the third character fails. The search has to resume at index 1,
    // inside the partial match, or it would miss the occurrence there.
    const wchar_t* overlap = L"aaab";
    EXPECT_EQ(StrStr(overlap, L"aab"), overlap + 1);
    const char* narrow = "one TWO three";
    EXPECT_EQ(StrStrA(narrow, "TWO"), narrow + 4);
    EXPECT_EQ(StrStrIA(narrow, "two"), narrow + 4);
    EXPECT_EQ(StrStrA(narrow, "two"), nullptr);
}

// ---------------------------------------------------------------- copy, append, case

TEST(StrCopy, BoundsAndTermination) {
    wchar_t buffer[8];
    wmemset(buffer, L'#', 8);
    StrCopy(buffer, L"hello", 0);
    EXPECT_EQ(buffer[0], L'#');  // nothing written

    // A size of 1 has room for the terminator alone, so the text becomes empty and the next cell
    // is not touched.
    StrCopy(buffer, L"hello", 1);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[1], L'#');

    wmemset(buffer, L'#', 8);
    // With size 6, five characters go to indexes 0-4 and the terminator to index 5, so index 6
    // must still hold the fill.
    StrCopy(buffer, L"hello world", 6);
    EXPECT_EQ(std::wstring(buffer), L"hello");
    EXPECT_EQ(buffer[6], L'#');

    EXPECT_EQ(StrCopyLen(buffer, L"hello world", 8), 7u);
    EXPECT_EQ(std::wstring(buffer), L"hello w");
    EXPECT_EQ(StrCopyLen(buffer, L"hi", 8), 2u);
    EXPECT_EQ(StrCopyLen(buffer, L"hi", 0), 0u);

    char narrow[4];
    StrCopyA(narrow, "abcdef", sizeof(narrow));
    EXPECT_STREQ(narrow, "abc");
}

// The size is that of the whole buffer, not of the room left: "abcd" in 8 cells leaves 8 - 4 - 1 =
// 3 characters, so only "efg" of "efghij" is added. The next call finds the terminator in the last
// cell and can add nothing.
TEST(StrCopy, PackAppendsWithinTheBuffer) {
    wchar_t buffer[8] = L"ab";
    StrPack(buffer, L"cd", 8);
    EXPECT_EQ(std::wstring(buffer), L"abcd");
    StrPack(buffer, L"efghij", 8);
    EXPECT_EQ(std::wstring(buffer), L"abcdefg");
    StrPack(buffer, L"x", 8);  // already full
    EXPECT_EQ(std::wstring(buffer), L"abcdefg");

    char narrow[6] = "12";
    StrPackA(narrow, "3456789", sizeof(narrow));
    EXPECT_STREQ(narrow, "12345");
}

// Both copies are released with MemFree, the counterpart of the allocator they come from; an empty
// string also gets a block of its own. The byte counts include the terminator, so "four" takes
// five characters in either width.
TEST(StrCopy, DupMakesAnOwnedCopy) {
    wchar_t* wide = StrDup(L"copy me");
    EXPECT_EQ(std::wstring(wide), L"copy me");
    MemFree(wide);
    char* narrow = StrDupA("");
    EXPECT_STREQ(narrow, "");
    MemFree(narrow);
    EXPECT_EQ(StrLen(L"four"), 4u);
    EXPECT_EQ(StrBytes(L"four"), 5u * sizeof(wchar_t));
    EXPECT_EQ(StrLenA(""), 0u);
    EXPECT_EQ(StrBytesA("four"), 5u);
}

TEST(StrCase, LowerFoldsOnlyAscii) {
    wchar_t text[] = L"ABC\x00C9xyz";
    StrLower(text);
    EXPECT_EQ(std::wstring(text), L"abc\x00C9xyz");

    wchar_t limited[] = L"ABCD";
    // A size of 3 folds two characters, leaving "CD" as it was. The size 0 below needs its own
    // handling in any implementation: an unsigned 0 - 1 wraps to STR_NO_LIMIT and would fold the
    // whole text.
    StrLower(limited, 3);  // at most n - 1 characters
    EXPECT_EQ(std::wstring(limited), L"abCD");
    StrLower(limited, 0);
    EXPECT_EQ(std::wstring(limited), L"abCD");

    wchar_t copy[4];
    StrLowerCopy(copy, L"HELLO", 4);
    EXPECT_EQ(std::wstring(copy), L"hel");
}

// The rows sit on the edges of the folded ranges: '@' and '[' enclose A-Z, 0xD7 and 0xD8 lie in
// the gap between the two upper ranges, and 0xDE follows the last one. This function folds 0xC0 to
// 0xE0, unlike StrLower, which leaves such letters alone.
TEST(StrCase, CharToLowerTable) {
    struct Case {
        wchar_t in;
        wchar_t out;
    } cases[] = {
        {L'A', L'a'}, {L'Z', L'z'}, {L'a', L'a'}, {L'@', L'@'}, {L'[', L'['},
        {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD7, 0xD7}, {0xD8, 0xD8}, {0xD9, 0xF9},
        {0xDD, 0xFD}, {0xDE, 0xDE}, {0xDF, 0xDF}, {0x100, 0x100}, {0x410, 0x410},
    };
    // The casts make a failure print character codes as numbers, in line with the hex label.
    for (const Case& c : cases)
        EXPECT_EQ((unsigned)CharToLower(c.in), (unsigned)c.out) << std::hex << (unsigned)c.in;
    EXPECT_EQ(StrHexDigit(0), L'0');
    EXPECT_EQ(StrHexDigit(10), L'A');
    EXPECT_EQ(StrHexDigit(0x1F), L'F');
}

// ---------------------------------------------------------------- formatting

TEST(StrPrintf, CutsAndTerminates) {
    wchar_t buffer[20];
    wmemset(buffer, L'#', 20);
    // The result is the length kept, 7, not the 20 characters the full text would need. A caller
    // therefore cannot tell a cut text from one that fits exactly.
    EXPECT_EQ(StrPrintf(buffer, 8, L"%s", L"abcdefghijklmnopqrst"), 7);
    EXPECT_EQ(std::wstring(buffer), L"abcdefg");
    EXPECT_EQ(buffer[8], L'#');

    // A text of exactly the buffer's size leaves no room for the terminator.
    EXPECT_EQ(StrPrintf(buffer, 4, L"%d", 1234), 3);
    EXPECT_EQ(std::wstring(buffer), L"123");
    EXPECT_EQ(StrPrintf(buffer, 5, L"%d", 1234), 4);
    EXPECT_EQ(std::wstring(buffer), L"1234");

    wmemset(buffer, L'#', 20);
    EXPECT_EQ(StrPrintf(buffer, 0, L"%d", 1), 0);
    EXPECT_EQ(buffer[0], L'#');

    char narrow[8];
    // The full text "1234-5678" has nine characters; seven and the terminator fill the buffer.
    EXPECT_EQ(StrPrintfA(narrow, sizeof(narrow), "%u-%u", 1234u, 5678u), 7);
    EXPECT_STREQ(narrow, "1234-56");
    EXPECT_EQ(StrPrintfA(narrow, sizeof(narrow), "%#x", 255u), 4);
    EXPECT_STREQ(narrow, "0xff");
}

// One convention in both widths: %s follows the format's width, %S is the
// other width, %ls (and %hs in a wide format) are explicit.
TEST(StrPrintf, StringConversionsFollowTheFormatWidth) {
    wchar_t wide[64];
    EXPECT_EQ(StrPrintf(wide, 64, L"[%s|%S|%ls|%hs]", L"w1", "n1", L"w2", "n2"), 13);
    EXPECT_EQ(std::wstring(wide), L"[w1|n1|w2|n2]");

    char narrow[64];
    EXPECT_EQ(StrPrintfA(narrow, 64, "[%s|%S|%ls]", "n1", L"w1", L"w2"), 10);
    EXPECT_STREQ(narrow, "[n1|w1|w2]");

    // %c and %C follow the same rule as the strings: in a wide format the first takes a wide
    // character and the second a narrow one.
    EXPECT_EQ(StrPrintf(wide, 64, L"%c%C", L'x', 'y'), 2);
    EXPECT_EQ(std::wstring(wide), L"xy");
    EXPECT_EQ(StrPrintf(wide, 64, L"%5.2f|%-4d|%04X", 3.14159, 7, 0xBEEFu), 15);
    EXPECT_EQ(std::wstring(wide), L" 3.14|7   |BEEF");
}

// An append has to overwrite the old terminator and write a new one, so the count grows by the
// characters alone after the first call: 2 + 1 = 3, then 3 + 300 = 303. The 300 characters also
// make sure that a long result is appended whole and not cut.
TEST(StrPrintf, AppendGrowsTheString) {
    TArray<wchar_t> text;
    EXPECT_EQ(StrPrintfAppend(&text, L"%s", L"ab"), 2u);
    EXPECT_EQ(text.Count(), 3u);
    std::wstring long300(300, L'x');
    EXPECT_EQ(StrPrintfAppend(&text, L"%s", long300.c_str()), 300u);
    EXPECT_EQ(text.Count(), 303u);
    EXPECT_EQ(text.Top(), L'\0');
    EXPECT_EQ(ArrayText(text), L"ab" + long300);

    // Several appends leave exactly one terminator, at the end.
    TArray<wchar_t> numbers;
    for (int i = 0; i < 100; ++i)
        StrPrintfAppend(&numbers, L"%d,", i);
    std::wstring expected;
    for (int i = 0; i < 100; ++i)
        expected += std::to_wstring(i) + L",";
    EXPECT_EQ(ArrayText(numbers), expected);
    EXPECT_EQ(numbers.Count(), expected.size() + 1);
    // StrLen stops at the first terminator, so equality with the full length proves that none was
    // left between the pieces.
    EXPECT_EQ(StrLen(numbers.Ptr()), expected.size());

    // A growable string whose last character is not a terminator is kept.
    TArray<wchar_t> raw;
    // This array breaks the usual rule of ending with a terminator. The append must look at the
    // last character before replacing it, or 'q' would be lost; the result is 'q', '5' and one
    // terminator.
    raw.Add(L'q');
    StrPrintfAppend(&raw, L"%d", 5);
    EXPECT_EQ(raw.Count(), 3u);
    EXPECT_EQ(std::wstring(raw.Ptr()), L"q5");

    TArray<char> narrow;
    std::string long200(200, 'y');
    EXPECT_EQ(StrPrintfAppendA(&narrow, "%s|%S", long200.c_str(), L"w"), 202u);
    EXPECT_EQ(std::string(narrow.Ptr()), long200 + "|w");
    EXPECT_EQ(narrow.Count(), 203u);
}

// A wide character the narrow conversion cannot express makes the runtime's
// formatter fail whatever the room: the append gives up instead of growing
// without end.
TEST(StrPrintf, AppendOfAnUnrenderableTextAppendsNothing) {
    TArray<char> narrow;
    StrPrintfAppendA(&narrow, "%s", "ok");
    char probe[16];
    // In the fixed-buffer form a failed conversion looks like a cut text and gives 15 here, while
    // a rendered euro sign would give a small length. Where the runtime can render it, there is no
    // failure to test and the rest is skipped.
    if (StrPrintfA(probe, sizeof(probe), "%S", L"\x20AC") != (int)sizeof(probe) - 1)
        GTEST_SKIP() << "this runtime renders U+20AC in a narrow format";
    EXPECT_EQ(StrPrintfAppendA(&narrow, "%S", L"\x20AC"), 0u);
    EXPECT_EQ(std::string(narrow.Ptr()), "ok");
    EXPECT_EQ(narrow.Count(), 3u);
}

// ---------------------------------------------------------------- tokens

TEST(StrTokenize, QuotedAndUnquotedTokens) {
    // The first token stops at the comma. The second call skips comma, space and opening quote,
    // which makes the token quoted, so "b c" keeps its space and the closing quote is consumed.
    // The third call skips the comma and takes "d" up to the end.
    const wchar_t* cursor = L"a, \"b c\",d";
    wchar_t token[16];
    std::vector<std::wstring> tokens;
    while (StrTokenize(&cursor, token, 16, L" ,\""))
        tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"a", L"b c", L"d"}));
    EXPECT_EQ(*cursor, L'\0');
    // At the end of the text a further call still writes the buffer: it becomes empty instead of
    // keeping the last token.
    EXPECT_FALSE(StrTokenize(&cursor, token, 16, L" ,\""));
    EXPECT_EQ(std::wstring(token), L"");

    // An empty quoted token counts; an unclosed quote runs to the end.
    cursor = L" \"\" \"open end";
    EXPECT_TRUE(StrTokenize(&cursor, token, 16, L" \""));
    EXPECT_EQ(std::wstring(token), L"");
    EXPECT_TRUE(StrTokenize(&cursor, token, 16, L" \""));
    EXPECT_EQ(std::wstring(token), L"open end");
    EXPECT_FALSE(StrTokenize(&cursor, token, 16, L" \""));

    // Without the quote among the delimiters it is an ordinary character.
    cursor = L"say \"hi there\"";
    EXPECT_TRUE(StrTokenize(&cursor, token, 16, L" "));
    EXPECT_EQ(std::wstring(token), L"say");
    EXPECT_EQ(*cursor, L' ');  // stays on the delimiter
    EXPECT_TRUE(StrTokenize(&cursor, token, 16, L" "));
    EXPECT_EQ(std::wstring(token), L"\"hi");
}

// The part of a long token that does not fit is lost, not handed out later: after "abc" the next
// call gives "ij" and not "def".
TEST(StrTokenize, LongTokensAreCutButConsumed) {
    const wchar_t* cursor = L"abcdefgh ij";
    wchar_t token[4];
    EXPECT_TRUE(StrTokenize(&cursor, token, 4, L" "));
    EXPECT_EQ(std::wstring(token), L"abc");
    EXPECT_TRUE(StrTokenize(&cursor, token, 4, L" "));
    EXPECT_EQ(std::wstring(token), L"ij");

    cursor = L"xyz";
    // With size 0 the destination may be null. The token is still consumed and reported, so such a
    // call can be used to skip one.
    EXPECT_TRUE(StrTokenize(&cursor, nullptr, 0, L" "));  // nothing stored
    EXPECT_EQ(*cursor, L'\0');
}

TEST(StrTokenize, IntoGrowableStrings) {
    const wchar_t* cursor = L"  first \"second token\"";
    TArray<wchar_t> token;
    EXPECT_TRUE(StrTokenizeArray(&cursor, &token, L" \""));
    EXPECT_EQ(ArrayText(token), L"first");
    EXPECT_EQ(token.Count(), 6u);
    // The array must be empty on entry, and the result always leaves at least a terminator in it,
    // so it has to be truncated between calls. The next successful call still finds the second
    // token, so the cursor has not moved here.
    EXPECT_ASSERTS(StrTokenizeArray(&cursor, &token, L" \""), "!destArray->Count()");
    token.Truncate(0);
    EXPECT_TRUE(StrTokenizeArray(&cursor, &token, L" \""));
    EXPECT_EQ(ArrayText(token), L"second token");
    token.Truncate(0);
    EXPECT_FALSE(StrTokenizeArray(&cursor, &token, L" \""));
    EXPECT_EQ(token.Count(), 1u);  // the terminator alone
}

// ---------------------------------------------------------------- numbers

TEST(StrToNumber, RuntimeRulesWith32BitRange) {
    // One row checks both conversions, and consumed counts leading blanks and the sign: "  -42xyz"
    // takes 5 characters. The unsigned form negates modulo 2^32, so -42 gives 0xFFFFFFD6 and
    // -2147483649 gives 2147483647. A magnitude beyond 32 bits saturates before any negation:
    // -4294967296 gives 0xFFFFFFFF, not 0.
    struct Case {
        const char* text;
        int base;
        int32_t value;
        uint32_t unsignedValue;
        unsigned consumed;
    } cases[] = {
        {"123", 10, 123, 123, 3},
        {"  -42xyz", 10, -42, 0xFFFFFFD6, 5},
        {"+7", 10, 7, 7, 2},
        {"0x1F", 16, 31, 31, 4},
        {"0x1F", 0, 31, 31, 4},
        {"017", 0, 15, 15, 3},
        {"ff", 16, 255, 255, 2},
        {"2147483647", 10, INT32_MAX, 2147483647u, 10},
        {"2147483648", 10, INT32_MAX, 2147483648u, 10},
        {"-2147483649", 10, INT32_MIN, 2147483647u, 11},
        {"4294967295", 10, INT32_MAX, 0xFFFFFFFF, 10},
        {"4294967296", 10, INT32_MAX, 0xFFFFFFFF, 10},
        {"-4294967296", 10, INT32_MIN, 0xFFFFFFFF, 11},
        {"99999999999999999999999", 10, INT32_MAX, 0xFFFFFFFF, 23},
        {"-1", 10, -1, 0xFFFFFFFF, 2},
        {"abc", 10, 0, 0, 0},
        {"", 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToIntA(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ((unsigned)(end - c.text), c.consumed) << c.text;
        EXPECT_EQ(StrToUnsignedA(c.text, &end, c.base), c.unsignedValue) << c.text;
        EXPECT_EQ((unsigned)(end - c.text), c.consumed) << c.text;

        // The texts are plain ASCII, so widening byte by byte gives the same characters and the
        // same consumed counts.
        std::wstring wide(c.text, c.text + strlen(c.text));
        const wchar_t* wideEnd = nullptr;
        EXPECT_EQ(StrToInt(wide.c_str(), &wideEnd, c.base), c.value) << c.text;
        EXPECT_EQ((unsigned)(wideEnd - wide.c_str()), c.consumed) << c.text;
        // Passing null for the end position must be accepted too.
        EXPECT_EQ(StrToUnsigned(wide.c_str(), nullptr, c.base), c.unsignedValue) << c.text;
    }
}

TEST(StrToNumber, FloatIsRoundedFromDouble) {
    const wchar_t* end = nullptr;
    EXPECT_EQ(StrToFloat(L"1.5e2 rest", &end), 150.0f);
    EXPECT_EQ(std::wstring(end), L" rest");
    // 0.1 as a double, rounded once to float.
    EXPECT_EQ(StrToFloat(L"0.1", nullptr), (float)0.1);
    EXPECT_EQ(StrToFloat(L"-3", nullptr), -3.0f);
    EXPECT_EQ(StrToFloat(L"x", &end), 0.0f);
}

// ---------------------------------------------------------------- UTF-8

TEST(StrUtf8, EveryCodeUnitAgainstTheReference) {
    // 256 blocks of 256 units cover all 65536 values of a 16-bit wchar_t, surrogates included,
    // each taken on its own.
    for (unsigned block = 0; block < 256; ++block) {
        std::string bytes;
        std::wstring units;
        for (unsigned unit = block * 256; unit < block * 256 + 256; ++unit) {
            wchar_t source[2] = {(wchar_t)unit, 0};
            // The longest encoding is three bytes, so four leave room for the terminator and no
            // unit is cut.
            char encoded[4];
            unsigned written = StrToUtf8(encoded, source, sizeof(encoded));
            ASSERT_EQ(written + 1, StrUtf8Bytes(source)) << unit;
            ASSERT_EQ(encoded[written], '\0');
            bytes.append(encoded, written);

            // Each encoding decodes back to its code unit.
            wchar_t decoded[4];
            unsigned chars = StrFromUtf8(decoded, encoded, 4);
            // Unit 0 is the terminator itself: it adds neither bytes nor a unit. Block 0 therefore
            // has 255 units and 127 + 128 * 2 = 383 bytes, and the collected strings hold no zero
            // that would end the whole-block conversion early.
            if (unit == 0) {
                ASSERT_EQ(chars, 0u);
            } else {
                ASSERT_EQ(chars, 1u) << unit;
                ASSERT_EQ((unsigned)decoded[0], unit);
                units += (wchar_t)unit;
            }
        }
        // The table is indexed by the high byte of the unit. The size is checked before the CRC,
        // so a missing or extra byte is reported as such.
        const Utf8BlockReference& reference = s_utf8Reference[block];
        ASSERT_EQ(bytes.size(), reference.bytes) << "block " << block;
        ASSERT_EQ(Crc32((const unsigned char*)bytes.data(), bytes.size()), reference.crc)
            << "block " << block;

        // The whole block converts the same in one string, both ways.
        std::vector<char> blockBytes(bytes.size() + 1);
        // The buffer has exactly the bytes needed plus the terminator, so a conversion that gives
        // up one character too early fails as well.
        EXPECT_EQ(StrToUtf8(blockBytes.data(), units.c_str(), (unsigned)blockBytes.size()), bytes.size());
        EXPECT_EQ(std::string(blockBytes.data()), bytes);
        EXPECT_EQ(StrUtf8Bytes(units.c_str()), bytes.size() + 1);
        std::vector<wchar_t> blockUnits(units.size() + 1);
        EXPECT_EQ(StrFromUtf8(blockUnits.data(), bytes.c_str(), (unsigned)blockUnits.size()), units.size());
        EXPECT_EQ(std::wstring(blockUnits.data()), units) << "block " << block;
    }
}

TEST(StrUtf8, EncodingEdges) {
    char out[8];
    EXPECT_EQ(StrToUtf8(out, L"\x00E9", 8), 2u);
    EXPECT_EQ(std::string(out), "\xC3\xA9");
    EXPECT_EQ(StrToUtf8(out, L"\x20AC", 8), 3u);
    EXPECT_EQ(std::string(out), "\xE2\x82\xAC");
    // A surrogate is three bytes of its own.
    EXPECT_EQ(StrToUtf8(out, L"\xD83D\xDE00", 8), 6u);
    EXPECT_EQ(std::string(out), "\xED\xA0\xBD\xED\xB8\x80");

    // A character that does not fit with its terminator ends the conversion.
    memset(out, '#', sizeof(out));
    // U+20AC needs three bytes and a terminator, four in all. With three available nothing of the
    // character is written, only the terminator, so no partial sequence is left behind.
    EXPECT_EQ(StrToUtf8(out, L"\x20AC", 3), 0u);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], '#');
    // After 'a', U+00E9 would need 1 + 2 + 1 = 4 bytes. The conversion ends there, and 'b' is not
    // tried although it would fit. In the call with size 5, 2 + 2 + 1 fills the buffer exactly.
    EXPECT_EQ(StrToUtf8(out, L"a\x00E9" L"b", 3), 1u);
    EXPECT_EQ(std::string(out), "a");
    EXPECT_EQ(StrToUtf8(out, L"ab\x00E9", 5), 4u);
    memset(out, '#', sizeof(out));
    EXPECT_EQ(StrToUtf8(out, L"ab", 0), 0u);
    EXPECT_EQ(out[0], '#');

    EXPECT_EQ(StrUtf8Bytes(L"a\x00E9\x20AC", 0), 1u);
    // The limit counts characters, not bytes: two characters give 1 + 2 bytes plus the terminator.
    // Without a limit the sum is 1 + 2 + 3 + 1 = 7.
    EXPECT_EQ(StrUtf8Bytes(L"a\x00E9\x20AC", 2), 4u);
    EXPECT_EQ(StrUtf8Bytes(L"a\x00E9\x20AC"), 7u);
}

TEST(StrUtf8, DecodingOfIrregularBytes) {
    // In the row with E2 and 'A', the lead gives 2 and asks for two more bytes: 'A' uses up one
    // and adds nothing, 0x82 shifts in its low bits, giving 2 * 64 + 2 = 0x82, and 0xAC is then a
    // stray byte. In C1 BF, 1 * 64 + 63 gives 0x7F.
    struct Case {
        const char* bytes;
        std::wstring text;
    } cases[] = {
        {"ab\xE2", L"ab"},                            // cut by the terminator
        {"ab\xE2\x82", L"ab"},
        {"\x80" "a\xBF", L"a"},                       // stray continuation bytes
        {"\xF0\x9F\x98\x80" "z", L"z"},               // a 4-byte lead is skipped, then its tail
        {"\xE2" "A\x82\xAC", L"\x0082"},              // a non-continuation byte is consumed, ignored
        {"\xC3\xA9\xE2\x82\xAC", L"\x00E9\x20AC"},
        {"\xC1\xBF", L"\x007F"},                      // overlong forms are taken as they come
        {"\xED\xA0\xBD\xED\xB8\x80", L"\xD83D\xDE00"},
    };
    for (const Case& c : cases) {
        wchar_t out[16];
        unsigned chars = StrFromUtf8(out, c.bytes, 16);
        EXPECT_EQ(std::wstring(out), c.text) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(chars, c.text.size());
    }

    wchar_t out[3];
    wmemset(out, L'#', 3);
    EXPECT_EQ(StrFromUtf8(out, "abcdef", 3), 2u);
    // Both strings are built with an explicit length of 3, so the terminator in the last cell is
    // compared too.
    EXPECT_EQ(std::wstring(out, 3), std::wstring(L"ab\0", 3));
    wmemset(out, L'#', 3);
    EXPECT_EQ(StrFromUtf8(out, "abc", 0), 0u);
    EXPECT_EQ(out[0], L'#');
}

}  // namespace
