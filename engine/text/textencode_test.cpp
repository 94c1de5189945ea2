/*
 * Checks the encoder word by word against expected sequences, then the validator and the buffer
 * pool behind them. Many tests encode a string, turn it into a word vector with Words and compare;
 * Wide goes the other way and builds raw input, much of it malformed. Broken rules that raise an
 * assertion are recognised with EXPECT_ASSERTS by the text of the rule. String count, language and
 * buffers live in the shared text context, not in the test that sets them.
 */
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/text/text_test.h"
#include "testsupport/logcapture.h"

namespace {

#include "engine/text/text_test_vectors.inc"

using TextEncodeTest = TextTest;

// Each value goes through ITextWriteValue and back through ReadValue, and the read must stop
// exactly at the end of the words, so a misplaced WORD_BIT_MORE would show.
TEST_F(TextEncodeTest, ValuesMatchTheReference) {
    for (const TextValueCase& c : TEXT_VALUE_CASES) {
        TextWordArray words;
        ITextWriteValue(c.value, &words);
        EXPECT_EQ(std::vector<uint16_t>(words.Ptr(), words.Ptr() + words.Count()), c.words) << c.value;
        uint32_t back = 0;
        EXPECT_EQ(CParser::ReadValue(words.Ptr(), words.Ptr() + words.Count(), &back),
                  words.Ptr() + words.Count());
        EXPECT_EQ(back, c.value);
    }
    // The examples every reader of the format knows.
    const std::vector<uint16_t> expected[] = {{0x0100}, {0x7FFF}, {0x8101, 0x0100}, {0x8103, 0x0BCA},
                                              {0x8104, 0x8908, 0x08FF}};
    // Chosen at the edges: 0x7EFF is the largest value that fits one word (0x0100 + 0x7EFF =
    // 0x7FFF), 0x7F00 the first that needs two, and 0xFFFFFFFF needs three.
    const uint32_t values[] = {0, 0x7EFF, 0x7F00, 100298, 0xFFFFFFFF};
    for (unsigned i = 0; i < 5; ++i) {
        TextWordArray words;
        ITextWriteValue(values[i], &words);
        EXPECT_EQ(std::vector<uint16_t>(words.Ptr(), words.Ptr() + words.Count()), expected[i]);
    }
}

TEST_F(TextEncodeTest, SegmentsAreBuiltWordForWord) {
    EXPECT_EQ(Words(TextEncodeId(0)), Words({0x0100, 0x0000}));

    // coded is {0x0105, 0x0101, 0x0102, 0x0000}; as parameter 10 it sits inside the outer string
    // with 0x0001 in place of its zero.
    const CodedString* coded = TextEncode(5, {{1, 2u}});
    EXPECT_EQ(Words(TextEncode(1643, {{10, coded}, {1, 5u}})),
              Words({0x076B, 0x010A, 0x0105, 0x0101, 0x0102, 0x0001, 0x0101, 0x0105, 0x0000}));

    EXPECT_EQ(Words(TextEncode(2, {{7, L"a[b]"}})),
              Words({0x0102, 0x0107, L'a', L'\\', L'[', L'b', L'\\', L']', 0x0001, 0x0000}));
    EXPECT_EQ(Words(TextEncode(2, {{8, L"\\"}})), Words({0x0102, 0x0108, L'\\', L'\\', 0x0001, 0x0000}));
    // A pair list ends at kind 0, as a variadic list does.
    EXPECT_EQ(Words(TextEncode(2, {{1, 1}, {0, 0}, {2, 2}})), Words({0x0102, 0x0101, 0x0101, 0x0000}));
}

TEST_F(TextEncodeTest, AppendingJoinsSegmentsWithConcatCoded) {
    const std::vector<uint16_t> appended = Words(TextAppendId(L"", 4));
    EXPECT_EQ(appended, Words({CONCAT_CODED, 0x0104, 0x0000}));
    EXPECT_TRUE(TextValidateCoded(TextEncodeId(4)));
    // Valid, but not something TextDecode takes: it needs a value word first.
    const std::wstring wide = Wide(appended);
    EXPECT_EQ(CParser::Validate(wide.c_str(), wide.c_str() + 3, false), wide.c_str() + 3);
    EXPECT_FALSE(TextValidateCoded(wide.c_str()));

    const CodedString* two = TextAppend(TextEncodeId(1), 2, {{1, 9u}});
    EXPECT_EQ(Words(two), Words({0x0101, CONCAT_CODED, 0x0102, 0x0101, 0x0109, 0x0000}));
    EXPECT_EQ(Words(TextConcat(two, TextEncodeId(3))),
              Words({0x0101, CONCAT_CODED, 0x0102, 0x0101, 0x0109, CONCAT_CODED, 0x0103, 0x0000}));

    TextWordArray buffer;
    TextBufferAppendId(&buffer, 7);
    EXPECT_EQ(Words(buffer.Ptr()), Words({0x0107, 0x0000}));
    TextBufferAppend(&buffer, 8, {{7, L"x"}});
    EXPECT_EQ(Words(buffer.Ptr()), Words({0x0107, CONCAT_CODED, 0x0108, 0x0107, L'x', 1, 0x0000}));
    TextBufferAppendCoded(&buffer, TextEncodeId(9));
    // Seven words stood there before the call; the zero becomes CONCAT_CODED, then 0x0109 and a
    // new zero follow, which makes nine.
    EXPECT_EQ(Words(buffer.Ptr()).size(), 9u);
    TextBufferEncodeId(&buffer, 10);
    EXPECT_EQ(Words(buffer.Ptr()), Words({0x010A, 0x0000}));
}

TEST_F(TextEncodeTest, FromCodedKeepsIdAndKeyAndDropsParameters) {
    // Id 300 with the key 0x7F00 * 5 + 3 and a parameter, as a server sends it.
    const std::wstring server = Wide({0x022C, 0x8105, 0x0103, 0x0101, 0x0107, 0x0000});
    ASSERT_TRUE(TextValidateCoded(server.c_str()));
    // The id word 0x022C is 0x0100 + 300 and stays, as do the key words 0x8105, 0x0103; parameter
    // 1 with value 7 gives way to parameter 2 with value 4.
    EXPECT_EQ(Words(TextEncodeFromCoded(server.c_str(), {{2, 4u}})),
              Words({0x022C, 0x8105, 0x0103, 0x0102, 0x0104, 0x0000}));
    EXPECT_EQ(CParser::FindKey(server.c_str(), server.c_str() + server.size() + 1, 300),
              0x7F00u * 5 + 3);
    // 0x0003 is below WORD_VALUE_BASE and so cannot start an id.
    EXPECT_ASSERTS(TextEncodeFromCoded(L"\x0003", {}), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
}

TEST_F(TextEncodeTest, EncipheredIdsAreEncodedAsTheEmptyString) {
    static const uint32_t bits[] = {0x00000010};  // id 4
    TextSetStringCount(32, bits);
    vhtest::LogCapture log;
    // Bit 4 of the table is set, so id 4 turns into id 0 and keeps its parameter; id 5 next to it
    // is untouched.
    EXPECT_EQ(Words(TextEncode(4, {{1, 1u}})), Words({0x0100, 0x0101, 0x0101, 0x0000}));
    EXPECT_EQ(Words(TextEncodeId(5)), Words({0x0105, 0x0000}));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Text: Encoding encrypted string (4). Check this string's security field."),
              1u);
    // Setting the same count again is allowed; a different one asserts.
    TextSetStringCount(32, bits);
    EXPECT_ASSERTS(TextSetStringCount(33, bits), "!context->strCount || (context->strCount == count)");
}

// Knows one value. It encodes while TextEncodeLiteral is still writing, which works because
// TextEncode takes a scratch buffer of its own.
const CodedString* ResolveName(uint32_t value) {
    return value == 42 ? TextEncode(900, {{7, L"Ann"}}) : nullptr;
}

TEST_F(TextEncodeTest, EncodeLiteralResolvesLateNumbers) {
    // Kinds 13 and 14 are within the range: 42 resolves into coded parameter 10, 7 does not and
    // leaves the empty string parameter 8. Kind 1 is outside and is copied.
    const CodedString* source = TextEncode(12, {{13, 42u}, {14, 7u}, {1, 3u}});
    EXPECT_EQ(Words(TextEncodeLiteral(source, 13, 15, ResolveName)),
              Words({0x010C, 0x010A, 0x0484, 0x0107, L'A', L'n', L'n', 0x0001, 0x0001, 0x0108, 0x0001,
                     0x0101, 0x0103, 0x0000}));
    // Nested strings are rewritten too; literal runs stay as they are.
    const CodedString* nested = TextEncode(12, {{10, TextEncode(13, {{15, 1u}})}});
    EXPECT_EQ(Words(TextEncodeLiteral(nested, 13, 15, ResolveName)),
              Words({0x010C, 0x010A, 0x010D, 0x0109, 0x0001, 0x0001, 0x0000}));
    // Bad input from a server gives the empty coded string.
    const std::wstring bad = Wide({0x010C, 0x0004, 0x0000});
    EXPECT_EQ(Words(TextEncodeLiteral(bad.c_str(), 13, 15, ResolveName)), Words({0x0100, 0x0000}));
}

// 0x0005 is no parameter marker, so the copied string spoils the rewrite. Only the second
// validation in TextEncodeLiteral can notice, since the source itself is valid.
const CodedString* ResolveBroken(uint32_t) {
    static const wchar_t s_broken[] = {0x0101, 0x0005, 0x0000};
    return s_broken;
}

TEST_F(TextEncodeTest, EncodeLiteralRefusesAnInvalidResult) {
    EXPECT_EQ(Words(TextEncodeLiteral(TextEncode(12, {{13, 1u}}), 13, 15, ResolveBroken)),
              Words({0x0100, 0x0000}));
}

TEST_F(TextEncodeTest, ValidatorMatchesTheReference) {
    for (const TextValidateCase& c : TEXT_VALIDATE_CASES) {
        const std::wstring words = Wide(c.words);
        const wchar_t* term = words.data() + words.size();
        EXPECT_EQ(CParser::Validate(words.data(), term, false) == term, c.valid)
            << testing::PrintToString(c.words);
    }
}

TEST_F(TextEncodeTest, StrictValidationNamesTheRule) {
    struct Case {
        std::vector<uint16_t> words;
        const char* rule;
    };
    const Case cases[] = {
        {{0x0101, 0x0004, 0x0000}, "IsParam(data)"},
        {{0x0003, 0x0041, 0x0005, 0x0001, 0x0000}, "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)"},
        {{0x0101, 0x0000, 0x0000}, "data + 1 == term"},
        {{0x0101, 0x0001}, "data + 1 < term"},
        {{0x0101}, "data < term"},
        {{0x80FF, 0x0000}, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE"},
    };
    for (const Case& c : cases) {
        const std::wstring words = Wide(c.words);
        // A fresh capture for each case, so that the count of 1 proves one dump of the string per
        // failure.
        vhtest::LogCapture log;
        EXPECT_ASSERTS(CParser::Validate(words.data(), words.data() + words.size(), true), c.rule);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Text parser data string:"), 1u);
    }
    // A top-level TERM_INTERMEDIATE ends the string early: the callers'
    // comparison with the buffer's end is what fails.
    const std::wstring early = Wide({0x0101, 0x0001, 0x0000});
    // Validate returns the place after the word that ended the string, here two words in, and no
    // rule fires.
    EXPECT_EQ(CParser::Validate(early.data(), early.data() + 3, true), early.data() + 2);
    EXPECT_ASSERTS(TextConcat(L"", L""), "codedString[0]");
    const std::wstring invalid = Wide({0x0101, 0x0004, 0x0000});
    EXPECT_ASSERTS(TextAppendId(invalid.c_str(), 1), "IsParam(data)");
}

// Bad input must yield false without an assertion: a literal run at the start, a marker without
// its number, a nested string without its end word, and an empty string.
TEST_F(TextEncodeTest, ValidateCodedNeverAsserts) {
    EXPECT_TRUE(TextValidateCoded(TextEncode(100297, {{7, L"x"}, {10, TextEncodeId(3)}})));
    for (const std::vector<uint16_t>& words :
         {Words({0x0003, 0x0041, 0x0001, 0x0000}), Words({0x0101, 0x0101, 0x0000}),
          Words({0x0101, 0x010A, 0x0102, 0x0000}), Words({0x0000})}) {
        EXPECT_FALSE(TextValidateCoded(Wide(words).c_str()));
    }
}

// Twenty buffers are in use, since no encode call gives one back by itself. After the release 4
// are freed and 16 stay idle.
TEST_F(TextEncodeTest, ReleaseKeepsSixteenIdleBuffers) {
    TextContext* context = ITextGetContext();
    for (unsigned i = 0; i < 20; ++i)
        TextEncodeId(i);
    EXPECT_EQ(context->inUse.Count(), 20u);
    TextReleaseBuffers();
    EXPECT_EQ(context->inUse.Count(), 0u);
    EXPECT_EQ(context->freeBuffers.Count(), 16u);
    // The pool is reused: encoding again allocates no new buffer.
    TextBuffer* idle = context->freeBuffers.Top();
    TextEncodeId(1);
    EXPECT_EQ(context->inUse[0], idle);
    EXPECT_EQ(context->freeBuffers.Count(), 15u);
}

TEST_F(TextEncodeTest, LanguageAndSettings) {
    TextSetLanguage(17);
    EXPECT_EQ(TextGetLanguage(), 17u);
    EXPECT_ASSERTS(TextSetLanguage(18), "language < LANGUAGES");
}

}  // namespace
