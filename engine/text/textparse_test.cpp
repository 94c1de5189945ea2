/*
 * Drives CParser over coded strings, word sequences in which segments with a text id can hold
 * further coded strings. Expected output is built by hand: LiteralOf frames plain text as one
 * literal segment and the test appends the final terminator. Substitute runs one pass and checks
 * that the parser stopped exactly at the end of the string. The id list a pass fills names the
 * parents that have just become leaves, so chained passes resolve a nested string from the inside
 * out. The parser's debug fields live in the shared text context, so a test that sets them has to
 * clear them again.
 */
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/text/text_test.h"
#include "testsupport/logcapture.h"

namespace {

#include "engine/text/text_test_vectors.inc"

using TextParseTest = TextTest;

// Narrows the ids to 16 bits so that they compare directly with word vectors; the ids used here
// are small enough to lose nothing.
std::vector<uint16_t> Ids(const TArray<uint32_t>& ids) {
    return std::vector<uint16_t>(ids.Ptr(), ids.Ptr() + ids.Count());
}

// The end bound is one past the terminating zero, so the terminator counts as part of the data
// handed to the parser.
const wchar_t* TermOf(const CodedString* coded) {
    return coded + StrLen(coded) + 1;
}

// One substitution pass; returns the rewritten words.
std::vector<uint16_t> Substitute(const CodedString* coded, uint32_t textId, const wchar_t* text,
                                 TArray<uint32_t>* ids) {
    TextWordArray out;
    // The return value is the position where parsing stopped; equality with the bound shows that
    // the whole string, terminator included, was consumed.
    EXPECT_EQ(CParser::Substitute(coded, TermOf(coded), textId, text, &out, ids), TermOf(coded));
    return std::vector<uint16_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Leaves out the final terminator, so several literals can be joined before the caller closes the
// string once.
std::vector<uint16_t> LiteralOf(const wchar_t* text) {
    std::vector<uint16_t> words = {CONCAT_LITERAL};
    for (; *text; ++text)
        words.push_back((uint16_t)*text);
    words.push_back(TERM_INTERMEDIATE);
    return words;
}

TEST_F(TextParseTest, SubstitutionMatchesTheReference) {
    for (const TextSubstituteCase& c : TEXT_SUBSTITUTE_CASES) {
        const std::wstring coded = Wide(c.words);
        TArray<uint32_t> ids;
        std::vector<uint16_t> expected = LiteralOf(c.expected);
        expected.push_back(TERM_FINAL);
        EXPECT_EQ(Substitute(coded.c_str(), 77, c.text, &ids), expected) << testing::PrintToString(c.text);
        // Nothing encloses the replaced segments, so no parent is left to report.
        EXPECT_EQ(ids.Count(), 0u);
    }
}

TEST_F(TextParseTest, NumbersCarrySeparatorAndNumberTags) {
    const struct {
        uint32_t value;
        const wchar_t* text;
    } cases[] = {
        {0, L"0[plur]"},
        {1, L"1[sing]"},
        {999, L"999[plur]"},
        {1000, L"1[sep]000[plur]"},
        {1234567, L"1[sep]234[sep]567[plur]"},
        {4294967295u, L"4[sep]294[sep]967[sep]295[plur]"},
    };
    for (const auto& c : cases) {
        TextWordArray out;
        CParser::WriteNumber(c.value, &out);
        // WriteNumber adds no terminator of its own, and the string comparison needs one.
        out.Add(0);
        EXPECT_STREQ(out.Ptr(), c.text);
    }
}

TEST_F(TextParseTest, LeafIdsComeInWalkOrder) {
    // 1(2(3), 4) + 5 + literal + 6(literal-only nested)
    const CodedString* inner = TextAppend(TextEncode(2, {{10, TextEncodeId(3)}}), 4, {});
    const CodedString* coded = TextConcat(TextAppendId(TextEncode(1, {{11, inner}}), 5),
                                          TextEncode(6, {{12, TextEncodeId(3)}}));
    TArray<uint32_t> ids;
    CParser::CollectLeafIds(coded, TermOf(coded), &ids);
    // 1, 2 and 6 still hold nested segments and are skipped; 3 is listed twice because duplicates
    // are kept.
    EXPECT_EQ(Ids(ids), (std::vector<uint16_t>{3, 4, 5, 3}));
}

TEST_F(TextParseTest, SegmentsOfOneIdAreReplacedInOnePass) {
    const CodedString* coded = TextAppend(TextEncode(5, {{1, 2u}}), 5, {{1, 3u}});
    TArray<uint32_t> ids;
    // Each segment becomes its own literal with its own number, 2 and then 3; the two are not
    // merged, and one final terminator closes both.
    std::vector<uint16_t> expected = LiteralOf(L"n=2[plur]");
    const std::vector<uint16_t> second = LiteralOf(L"n=3[plur]");
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back(TERM_FINAL);
    EXPECT_EQ(Substitute(coded, 5, L"n=%num1%", &ids), expected);
    EXPECT_EQ(ids.Count(), 0u);
}

TEST_F(TextParseTest, ParentsBecomeLeavesLevelByLevel) {
    // 10(%str1% = 11(%str1% = 12)): only 12 is a leaf at first.
    const CodedString* coded = TextEncode(10, {{10, TextEncode(11, {{10, TextEncodeId(12)}})}});
    TArray<uint32_t> ids;
    CParser::CollectLeafIds(coded, TermOf(coded), &ids);
    EXPECT_EQ(Ids(ids), (std::vector<uint16_t>{12}));
    // Emptied before each pass so that the next check sees just the ids which that pass reports.
    ids.SetCount(0, 0);

    // A segment whose nested string still holds a segment is not a target.
    const std::vector<uint16_t> unchanged = Substitute(coded, 11, L"B", &ids);
    EXPECT_EQ(unchanged, Words(coded));
    EXPECT_EQ(ids.Count(), 0u);

    std::wstring step = Wide(Substitute(coded, 12, L"C", &ids));
    // With 12 now a literal, 11 holds no segment any more and is reported as the next id to
    // resolve.
    EXPECT_EQ(Ids(ids), (std::vector<uint16_t>{11}));
    ids.SetCount(0, 0);
    step = Wide(Substitute(step.c_str(), 11, L"B<%str1%>", &ids));
    EXPECT_EQ(Ids(ids), (std::vector<uint16_t>{10}));
    ids.SetCount(0, 0);
    step = Wide(Substitute(step.c_str(), 10, L"A %str1%", &ids));
    EXPECT_EQ(Words(step.c_str()), [] {
        std::vector<uint16_t> w = LiteralOf(L"A B<C>");
        w.push_back(0);
        return w;
    }());
}

TEST_F(TextParseTest, KeysAreFoundPerTextId) {
    const std::wstring coded = Wide({0x0105, 0x8101, 0x0102, CONCAT_CODED, 0x0106, CONCAT_CODED, 0x0105,
                                     0x8102, 0x0100, 0x0000});
    const wchar_t* term = coded.c_str() + coded.size() + 1;
    // Id 5 occurs twice: 0x8101 0x0102 gives 1 * 0x7F00 + 2, and 0x8102 0x0100 gives 2 * 0x7F00 +
    // 0. The second value is the one expected; id 6 has no key and id 7 does not occur, so both
    // give 0.
    EXPECT_EQ(CParser::FindKey(coded.c_str(), term, 5), 0x7F00u * 2);
    EXPECT_EQ(CParser::FindKey(coded.c_str(), term, 6), 0u);
    EXPECT_EQ(CParser::FindKey(coded.c_str(), term, 7), 0u);
}

TEST_F(TextParseTest, TheDumpShowsTheStringUnderWork) {
    vhtest::LogCapture log;
    const CodedString* coded = TextEncode(5, {{7, L"abcdefghij"}});
    TextContext* context = ITextGetContext();
    // Set by hand to imitate an operation in progress, since the dump takes its data from these
    // fields.
    context->parserDebugDataStart = coded;
    context->parserDebugDataTerm = TermOf(coded);
    context->parserDebugSubstituteId = 5;
    context->parserDebugSubstituteText = L"xy";
    CParser::DumpDebugData();
    const auto lines = log.Lines();
    // The coded string has 14 words (id, key, ten letters, two terminators) and prints eight to a
    // line, hence two hex lines; each of the two blocks ends with an empty line.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].second, L"Text parser data string:");
    EXPECT_EQ(lines[1].second, L"0105 0107 0061 0062 0063 0064 0065 0066 ");
    EXPECT_EQ(lines[2].second, L"0067 0068 0069 006a 0001 0000 ");
    EXPECT_EQ(lines[3].second, L"");
    EXPECT_EQ(lines[4].second, L"Text parser substitute string 5:");
    EXPECT_EQ(lines[5].second, L"0078 0079 ");
    EXPECT_EQ(lines[6].second, L"");
    // A top-level operation while one is marked as running is a caller fault.
    TArray<uint32_t> ids;
    EXPECT_ASSERTS(CParser::CollectLeafIds(coded, TermOf(coded), &ids), "!context->parserDebugDataStart");
    // Left set, the start pointer would trip the same assert in the next top-level operation on
    // this context.
    context->parserDebugDataStart = nullptr;
    context->parserDebugDataTerm = nullptr;
    context->parserDebugSubstituteText = nullptr;
}

}  // namespace
