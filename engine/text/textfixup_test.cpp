/*
 * Runs TextFixup over literal text and compares the written result and the logged lines with what
 * is expected, then checks the table and the lookup on their own. Fix() wraps plain text into one
 * literal run, so a case may be ordinary text or carry its own structure words. The table tests
 * read g_textFixupTable and call TextFixupFind directly, without a text. The context's span array
 * is shared state, and it must be empty again once the reference cases have run.
 */
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/text/text_test.h"
#include "testsupport/logcapture.h"

namespace {

#include "engine/text/text_test_vectors.inc"

using TextFixupTest = TextTest;

// The fix-up pass over text as one literal run (text may hold the
// structure words itself).
std::wstring Fix(const wchar_t* text, unsigned language, bool female) {
    std::wstring source;
    if (text[0] != CONCAT_LITERAL)
        source = std::wstring(1, (wchar_t)CONCAT_LITERAL) + text + (wchar_t)TERM_INTERMEDIATE;
    else
        source = text;
    TextWordArray out;
    TextFixup(&out, source.c_str(), language, female);
    // The output carries its own zero end word, which Count() includes. Without it the conversion
    // from Ptr() to a string would read past the array.
    EXPECT_TRUE(out.Count() && !out.Top());
    return out.Ptr();
}

TEST_F(TextFixupTest, OutputMatchesTheReference) {
    for (const TextFixupCase& c : TEXT_FIXUP_CASES) {
        // A new capture for each case keeps the two counts below from including lines of earlier
        // cases.
        vhtest::LogCapture log;
        EXPECT_EQ(Fix(c.text, c.language, c.female), c.expected)
            << "language " << c.language << " text " << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid text fixup "), c.unknownTags);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"in text string \""), c.unknownTags);
    }
    EXPECT_EQ(ITextGetContext()->spanArray.Count(), 0u);
}

TEST_F(TextFixupTest, UnknownTagsStayAndAreLogged) {
    vhtest::LogCapture log;
    EXPECT_EQ(Fix(L"an [foo] stays", 0, false), L"an [foo] stays");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    wchar_t expected[128];
    StrPrintf(expected, 128, L"Invalid text fixup [foo] hash %u language 0 position 1", StrHashI(L"foo"));
    EXPECT_EQ(lines[0].second, expected);
    // The literal is split after \x0003 because a hex escape takes every hex digit that follows,
    // and the "a" of "an" is one.
    EXPECT_EQ(lines[1].second, L"in text string \"\x0003" L"an [foo] stays\x0001\"");
}

TEST_F(TextFixupTest, NamedRowsHashTheirTags) {
    unsigned named = 0;
    for (unsigned i = 0; i < TEXT_FIXUP_ROWS; ++i) {
        const TextFixupData& row = g_textFixupTable[i];
        if (i) {
            // Equal neighbours are allowed: one hash may have several rows that differ in language
            // or position.
            EXPECT_LE(g_textFixupTable[i - 1].hash, row.hash);
        }
        if (!row.name)
            continue;
        ++named;
        EXPECT_EQ(StrHashI(row.name), row.hash) << i;
        EXPECT_EQ(TextFixupFind(row.hash, row.language, row.position) != nullptr, true) << i;
    }
    EXPECT_EQ(named, 57u);
}

TEST_F(TextFixupTest, LookupTriesRowsOfOneHashInOrder) {
    const uint32_t s = StrHashI(L"s");
    EXPECT_EQ(TextFixupFind(s, 3, 0)->language, 3u);
    EXPECT_EQ(TextFixupFind(s, 0, 0)->language, 0u);
    // LANGUAGE_ANY accepts the first row of the hash, which here is the one for language 5.
    EXPECT_EQ(TextFixupFind(s, LANGUAGE_ANY, 0)->language, 5u);
    EXPECT_EQ(TextFixupFind(s, 4, 0), nullptr);
    EXPECT_EQ(TextFixupFind(s, 0, 1), nullptr);
    EXPECT_EQ(TextFixupFind(s, 0, FIXUP_POSITION_EITHER)->language, 0u);
    const uint32_t n = StrHashI(L"n");
    EXPECT_EQ(TextFixupFind(n, 3, 0)->fixup, FIXUP_PLURAL_N);
    EXPECT_EQ(TextFixupFind(n, 3, 1)->fixup, FIXUP_STATE_NEUTER);
    EXPECT_EQ(TextFixupFind(0x0477E01A, 7, 1)->fixup, FIXUP_FEMALE_OFF);
    EXPECT_EQ(TextFixupFind(0x0477E01B, 0, 2), nullptr);
    EXPECT_EQ(TextFixupFind(0xFFFFFFFF, 0, 2), nullptr);
}

TEST_F(TextFixupTest, StructureWordsInWrittenTextAreCallerFaults) {
    const wchar_t source[] = {CONCAT_LITERAL, L'a', 5, TERM_INTERMEDIATE, 0};
    TextWordArray out;
    EXPECT_ASSERTS(TextFixup(&out, source, 0, false), "ch >= STRING_CHAR_FIRST");
}

}  // namespace
