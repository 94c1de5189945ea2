// The checks of text typed by players and other players: the chat filter at
// every level, the chat text check in every territory, the name, guild and
// tag checks in every mode, the name normalization and the e-mail check.
// Nothing may read or write outside its buffer or fail an assertion, and
// each result must keep its promises: the filter only turns characters into
// '-', the checks copy what they pass and report what they replace.
//
// Input: a byte for the destination size, a byte of flags, then the text as
// little-endian UTF-16 units (cut at the first zero).
#include <cstring>
#include <vector>

#include "net/const/constfilterchat.h"
#include "net/const/constfilterchat_int.h"
#include "net/gamelib/gmchattext.h"
#include "net/gamelib/gmname.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

size_t Length(const std::vector<wchar_t>& text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

void CheckFilter(const std::vector<wchar_t>& text) {
    const size_t length = Length(text);
    for (unsigned level = 0; level <= CHAT_FILTER_LEVELS; ++level) {
        std::vector<wchar_t> copy(text.begin(), text.begin() + length + 1);
        ChatFilterApply(copy.data(), level);
        for (size_t i = 0; i <= length; ++i) {
            if (copy[i] == text[i])
                continue;
            // Only listed letters change, and only to '-'.
            FUZZ_CHECK(level >= 1 && level < CHAT_FILTER_LEVELS);
            FUZZ_CHECK(copy[i] == L'-' && i < length);
            FUZZ_CHECK(IChatFilterNormalize(text[i]) != L' ');
        }
    }
}

// A copy of src with "#" in some places: same length (up to the cut), the
// same character wherever it is not "#".
void CheckCopy(const wchar_t* src, const std::vector<wchar_t>& dst, unsigned maxDstChars) {
    size_t n = 0;
    while (n < maxDstChars && dst[n])
        ++n;
    FUZZ_CHECK(n < maxDstChars);
    for (size_t i = 0; i < n; ++i)
        FUZZ_CHECK(dst[i] == src[i] || dst[i] == L'#');
}

void CheckChat(const wchar_t* src, unsigned maxDstChars) {
    for (unsigned territory = 0; territory <= 8; ++territory) {
        for (bool unrestricted : {false, true}) {
            std::vector<wchar_t> dst(maxDstChars + 1, 0xCCCC);
            uint32_t failed = 0;
            const uint32_t result =
                GmChatTextCheck(dst.data(), src, maxDstChars, territory, unrestricted, &failed);
            FUZZ_CHECK(dst[maxDstChars] == 0xCCCC);
            FUZZ_CHECK((result == GM_CHAT_RESULT_REJECTED) == (failed != 0));
            FUZZ_CHECK(!(failed & ~(GM_CHAT_FAILED_TOO_LONG | GM_CHAT_FAILED_CONTROL |
                                    GM_CHAT_FAILED_TERRITORY)));
            CheckCopy(src, dst, maxDstChars);
            if (!failed) {
                for (size_t i = 0; dst[i]; ++i)
                    FUZZ_CHECK(dst[i] == src[i]);
            }
        }
    }
}

void CheckNames(const wchar_t* src, unsigned maxDstChars) {
    using Validate = void (*)(wchar_t*, const wchar_t*, unsigned, unsigned, uint32_t*, unsigned*);
    const Validate checks[] = {GmNameValidate, GmGuildNameValidate, GmTagValidate};
    for (Validate validate : checks) {
        for (unsigned mode = 0; mode < NAME_MODES; ++mode) {
            std::vector<wchar_t> dst(maxDstChars + 1, 0xCCCC);
            uint32_t failed = 0xDEAD;
            unsigned room = 0xDEAD;
            validate(dst.data(), src, maxDstChars, mode, &failed, &room);
            FUZZ_CHECK(dst[maxDstChars] == 0xCCCC);
            FUZZ_CHECK(!(failed & ~0x7Fu));
            FUZZ_CHECK(room <= 31);
            CheckCopy(src, dst, maxDstChars);
            // A valid name is copied whole.
            if (!failed) {
                size_t i = 0;
                for (; dst[i]; ++i)
                    FUZZ_CHECK(dst[i] == src[i]);
                FUZZ_CHECK(!src[i]);
            }
        }
    }
}

void CheckEmail(const wchar_t* src, unsigned maxDstChars) {
    for (uint32_t flags : {0u, 2u, 4u, 6u}) {
        std::vector<wchar_t> dst(maxDstChars + 1, 0xCCCC);
        const uint32_t result = GmEmailValidate(dst.data(), src, maxDstChars, flags);
        FUZZ_CHECK(dst[maxDstChars] == 0xCCCC);
        FUZZ_CHECK(result == GM_RESULT_OK || result == GM_RESULT_INCOMPLETE ||
                   result == GM_RESULT_BAD_CHAR || result == GM_RESULT_TOO_LONG);
        size_t n = 0;
        while (n < maxDstChars && dst[n])
            ++n;
        FUZZ_CHECK(n < maxDstChars);
        for (size_t i = 0; i < n; ++i) {
            wchar_t lower = src[i];
            if (lower >= L'A' && lower <= L'Z')
                lower = (wchar_t)(lower + 32);
            FUZZ_CHECK(dst[i] == lower || dst[i] == L'#');
            if (result == GM_RESULT_OK)
                FUZZ_CHECK(GmEmailCharOk(dst[i], flags));
        }
    }
}

void CheckNormalize(const std::vector<wchar_t>& text) {
    std::vector<wchar_t> copy(text);
    GmNameNormalize(copy.data());
    const size_t n = Length(copy);
    FUZZ_CHECK(n <= Length(text));
    if (n) {
        FUZZ_CHECK(copy[0] != L' ' && copy[n - 1] != L' ');
    }
    for (size_t i = 1; i < n; ++i)
        FUZZ_CHECK(!(copy[i] == L' ' && copy[i - 1] == L' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const unsigned maxDstChars = 2 + input.Byte() % 64;
    const uint8_t which = input.Byte();
    const std::vector<uint8_t> rest = input.Rest();
    // The text on the heap at its exact size, so that a read past its
    // terminator is seen.
    std::vector<wchar_t> text;
    for (size_t i = 0; i + 1 < rest.size(); i += 2) {
        const wchar_t ch = (wchar_t)(rest[i] | rest[i + 1] << 8);
        if (!ch)
            break;
        text.push_back(ch);
    }
    text.push_back(0);
    text.shrink_to_fit();

    if (which & 1)
        CheckFilter(text);
    if (which & 2)
        CheckChat(text.data(), maxDstChars);
    if (which & 4)
        CheckNames(text.data(), maxDstChars);
    if (which & 8)
        CheckEmail(text.data(), maxDstChars);
    if (which & 16)
        CheckNormalize(text);
    if (!(which & 31)) {
        CheckFilter(text);
        CheckChat(text.data(), maxDstChars);
        CheckNames(text.data(), maxDstChars);
        CheckEmail(text.data(), maxDstChars);
        CheckNormalize(text);
    }
    return 0;
}
