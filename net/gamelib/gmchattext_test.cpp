/*
 * Runs the chat check on short lines and compares the copied text, the failure bits and the return
 * value. CheckLine is the common path: it supplies the buffer, calls the check and hands all three
 * back in a Checked. One table sets each territory against a sample of each range; the other tests
 * cover control characters, length limits and null or zero arguments.
 */
#include "net/gamelib/gmchattext.h"

#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

struct Checked {
    std::wstring dst;
    uint32_t failed;
    uint32_t result;
};

Checked CheckLine(const wchar_t* src, unsigned territory, bool unrestricted, unsigned maxDstChars = 64) {
    // One element more than the check is told about; it must still hold '?' afterwards.
    std::vector<wchar_t> dst(maxDstChars + 1, L'?');
    Checked out;
    // Preset to a value the three failure bits cannot form, so a missing store shows up.
    out.failed = 0xDEAD;
    out.result = GmChatTextCheck(dst.data(), src, maxDstChars, territory, unrestricted, &out.failed);
    EXPECT_EQ(dst[maxDstChars], L'?') << "wrote past the buffer";
    out.dst = dst.data();
    return out;
}

// One character of each kind against every territory's masks.
TEST(GmChatText, TerritoryMasks) {
    // Ideographs: U+4E2D is in every repertoire, U+4EEC only in Simplified
    // Chinese, U+500B (class 0x95: Korean, Japanese, Traditional, GBK extended).
    const wchar_t* samples[] = {
        L"A",       // range 1
        L"\u00e9",  // 2 Latin-1
        L"\u0416",  // 3 Cyrillic
        L"\u2026",  // 4 punctuation
        L"\u2605",  // 5 symbols
        L"\u3002",  // 6 CJK punctuation
        L"\u3042",  // 7 Hiragana
        L"\u30a2",  // 8 Katakana
        L"\u3105",  // 9 Bopomofo
        L"\u3131",  // 10 jamo
        L"\u4e2d",  // 11, every repertoire
        L"\u4eec",  // 11, Simplified only (0x40)
        L"\u500b",  // 11, 0x95
        L"\uac00",  // 12 Hangul
        L"\uf900",  // 13 compatibility ideographs
        L"\uff01",  // 14 full width
        L"\uff71",  // 15 half width
        L"\uffe0",  // 16
    };
    // Expected failure bits by territory 0..8 (8 counts as 0).
    const struct {
        const char* name;
        // 8 is GM_CHAT_FAILED_TERRITORY. For U+500B, class 0x95 shares bit 0x01 with territory 1's
        // ideograph mask 0x03, hence 0; territory 0 has mask 0, hence 8.
        uint32_t failed[9];
    } expected[] = {
        {"A", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Latin-1", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Cyrillic", {0, 8, 0, 8, 0, 8, 8, 0, 0}},
        {"punctuation", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"symbols", {8, 0, 8, 0, 0, 8, 8, 0, 8}},
        {"CJK punctuation", {8, 0, 8, 0, 0, 0, 0, 0, 8}},
        {"Hiragana", {8, 8, 8, 8, 0, 8, 8, 0, 8}},
        {"Katakana", {8, 8, 8, 8, 0, 8, 8, 0, 8}},
        {"Bopomofo", {8, 8, 8, 0, 8, 8, 8, 0, 8}},
        {"jamo", {8, 0, 8, 8, 8, 8, 8, 0, 8}},
        {"U+4E2D", {8, 0, 8, 0, 0, 0, 0, 0, 8}},
        {"U+4EEC", {8, 8, 8, 8, 8, 0, 0, 0, 8}},
        {"U+500B", {8, 0, 8, 0, 0, 0, 0, 0, 8}},
        {"Hangul", {8, 0, 8, 8, 8, 8, 8, 0, 8}},
        {"compatibility", {8, 0, 8, 0, 0, 0, 0, 0, 8}},
        {"full width", {8, 0, 8, 0, 0, 0, 0, 0, 8}},
        {"half width", {8, 8, 8, 8, 0, 8, 8, 0, 8}},
        {"U+FFE0", {8, 0, 8, 0, 0, 0, 0, 0, 8}},
    };
    // Rows and samples are paired by index only, so a sample added without its row would go wrong.
    static_assert(std::size(samples) == std::size(expected));
    for (size_t i = 0; i < std::size(samples); ++i) {
        // Goes one past the last territory to cover the fallback to 0.
        for (unsigned territory = 0; territory < 9; ++territory) {
            const Checked c = CheckLine(samples[i], territory, false);
            const uint32_t want = expected[i].failed[territory];
            EXPECT_EQ(c.failed, want) << expected[i].name << " territory " << territory;
            EXPECT_EQ(c.result, want ? GM_CHAT_RESULT_REJECTED : 0u);
            EXPECT_EQ(c.dst, want ? std::wstring(L"#") : std::wstring(samples[i]));
            // Unrestricted lets every known script through.
            EXPECT_EQ(CheckLine(samples[i], territory, true).failed, 0u) << expected[i].name;
        }
    }
}

TEST(GmChatText, ControlAndUnknownCharactersAlwaysFail) {
    for (bool unrestricted : {false, true}) {
        for (unsigned territory : {0u, 7u}) {
            // U+0180 and the lone surrogate 0xD800 lie outside the known ranges. They must report
            // the control bit alone, even in territory 7, because the range test comes before the
            // masks and the unrestricted flag.
            const wchar_t line[] = {L'a', 0x01, L'b', 0x0180, L'c', 0xD800, L'd', 0x7F, 0};
            const Checked c = CheckLine(line, territory, unrestricted);
            EXPECT_EQ(c.dst, L"a#b#c#d#");
            EXPECT_EQ(c.failed, GM_CHAT_FAILED_CONTROL);
            EXPECT_EQ(c.result, GM_CHAT_RESULT_REJECTED);
        }
    }
}

TEST(GmChatText, LinesAndLengths) {
    Checked c = CheckLine(L"Hello \u4e2d world", 0, false);
    EXPECT_EQ(c.dst, L"Hello # world");
    EXPECT_EQ(c.failed, GM_CHAT_FAILED_TERRITORY);

    // Two different failures in one line: bits 0x2 and 0x8 must both be kept.
    c = CheckLine(L"\t\u4e2d", 0, false);
    EXPECT_EQ(c.failed, GM_CHAT_FAILED_CONTROL | GM_CHAT_FAILED_TERRITORY);

    // Room for 4 means three characters and the terminator; 'd' is copied first, then overwritten
    // by the 0.
    c = CheckLine(L"abcdef", 0, false, 4);
    EXPECT_EQ(c.dst, L"abc");
    EXPECT_EQ(c.failed, GM_CHAT_FAILED_TOO_LONG);
    EXPECT_EQ(c.result, GM_CHAT_RESULT_REJECTED);

    // The longest line that fits: the terminator is read at index 3, before the length test trips
    // at 4.
    c = CheckLine(L"abc", 0, false, 4);
    EXPECT_EQ(c.dst, L"abc");
    EXPECT_EQ(c.result, 0u);

    c = CheckLine(L"", 0, false, 1);
    EXPECT_EQ(c.dst, L"");
    EXPECT_EQ(c.result, 0u);

    // Repeats of one character (the per-call cache) judge alike.
    c = CheckLine(L"\u4eec\u4eec\u4e2d\u4e2d\u4eec", 1, false);
    // Only the range is cached. The ideograph class is looked up for each character, so neighbours
    // that share range 11 can still be judged differently.
    EXPECT_EQ(c.dst, L"##\u4e2d\u4e2d#");
}

TEST(GmChatText, CallerFaultsAssert) {
    wchar_t dst[4];
    uint32_t failed;
    EXPECT_ASSERTS(GmChatTextCheck(nullptr, L"a", 4, 0, false, &failed), "dst");
    EXPECT_ASSERTS(GmChatTextCheck(dst, L"a", 0, 0, false, &failed), "maxDstChars");
    EXPECT_ASSERTS(GmChatTextCheck(dst, nullptr, 4, 0, false, &failed), "src");
    EXPECT_ASSERTS(GmChatTextCheck(dst, L"a", 4, 0, false, nullptr), "failureFlags");
}

}  // namespace
