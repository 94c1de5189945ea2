// The grammar fix-up pass over hostile final text in every language: no
// tag, escape or markup may make it fail an assertion or step outside its
// buffers; the finished text ends with its one terminator and holds no
// structure word.
//
// Input: a language byte, a female byte, then little-endian word pairs of
// text; a word below 10 ends one literal run and starts the next.
#include <vector>

#include "engine/text/text_int.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const unsigned language = input.Byte() % LANGUAGES;
    const bool female = input.Byte() & 1;
    std::vector<wchar_t> source = {CONCAT_LITERAL};
    while (input.Left() >= 2) {
        const wchar_t unit = (wchar_t)input.U16();
        if (unit < STRING_CHAR_FIRST) {
            source.push_back(TERM_INTERMEDIATE);
            source.push_back(CONCAT_LITERAL);
        } else {
            source.push_back(unit);
        }
    }
    source.push_back(TERM_INTERMEDIATE);
    source.push_back(TERM_FINAL);

    TextWordArray out;
    TextFixup(&out, source.data(), language, female);
    FUZZ_CHECK(out.Count() && out.Top() == 0);
    for (unsigned i = 0; i + 1 < out.Count(); ++i)
        FUZZ_CHECK(out[i] >= STRING_CHAR_FIRST);
    return 0;
}
