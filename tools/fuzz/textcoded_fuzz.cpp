// Coded strings from servers: the lenient validator must refuse every
// malformed string without an assertion or a read past the words, and what
// it accepts must pass the strict checks the decode makes. TextEncodeLiteral
// must turn anything into a valid coded string (a decodable one from a
// decodable input), and a substitution pass over an accepted string must
// give a valid string again.
//
// Input: little-endian word pairs; a terminator is appended (a 0 word ends
// the string early, as it does for a receiver).
#include <vector>

#include "base/rtl/str.h"
#include "engine/text/text_int.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const CodedString* Resolve(uint32_t value) {
    if (value & 1)
        return nullptr;
    return TextEncode(value >> 1, {{7, L"name"}});
}

const wchar_t* TermOf(const wchar_t* words) {
    return words + StrLen(words) + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t count = size / 2;
    std::vector<wchar_t> words(count + 1);
    for (size_t i = 0; i < count; ++i)
        words[i] = (wchar_t)(data[2 * i] | data[2 * i + 1] << 8);
    words[count] = 0;
    const wchar_t* coded = words.data();

    const bool valid = TextValidateCoded(coded);
    if (valid) {
        FUZZ_CHECK(CParser::Validate(coded, TermOf(coded), true) == TermOf(coded));
        TArray<uint32_t> ids;
        CParser::CollectLeafIds(coded, TermOf(coded), &ids);
        FUZZ_CHECK(ids.Count());
        TextWordArray out;
        TArray<uint32_t> parents;
        CParser::Substitute(coded, TermOf(coded), ids[0], L"<%str1%|%num1%|%str2%|%%|%str3", &out, &parents);
        FUZZ_CHECK(CParser::Validate(out.Ptr(), out.Ptr() + out.Count(), true) == out.Ptr() + out.Count());
    }

    // The result is always a valid string; a decodable input stays decodable.
    const CodedString* literal = TextEncodeLiteral(coded, 13, 15, Resolve);
    FUZZ_CHECK(CParser::Validate(literal, TermOf(literal), false) == TermOf(literal));
    if (valid) {
        FUZZ_CHECK(TextValidateCoded(literal));
        FUZZ_CHECK(literal[0] == coded[0]);
    }
    TextReleaseBuffers();
    return 0;
}
