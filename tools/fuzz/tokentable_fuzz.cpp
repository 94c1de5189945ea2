// Token tables over hostile text. The keywords are the caller's (here made
// from the input too, so that tables of every shape are met); the text is
// what a parser reads from a file. FindPrefix at every position, Find of the
// whole text and FindString of every value must stay inside the text and the
// table and agree with a plain search made here: a keyword found begins the
// text (ASCII case folded), and a text that equals a keyword is found.
//
// Input: a count byte, then that many keywords (bytes, one character each),
// each ended by a 0 byte (empty ones are skipped), then the text.
#include <memory>
#include <string>
#include <vector>

#include "base/services/tokentable.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

wchar_t Fold(wchar_t ch) {
    return ch >= L'A' && ch <= L'Z' ? (wchar_t)(ch + 32) : ch;
}

bool Begins(const wchar_t* text, const std::wstring& keyword) {
    for (size_t i = 0; i < keyword.size(); ++i) {
        if (!text[i] || Fold(text[i]) != Fold(keyword[i]))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    std::vector<std::wstring> keywords;
    for (unsigned n = in.Byte() % 32u; n && in.Left(); --n) {
        std::wstring keyword;
        for (uint8_t ch; in.Left() && (ch = in.Byte()) != 0;)
            keyword += (wchar_t)ch;
        if (!keyword.empty())
            keywords.push_back(keyword);
    }
    if (keywords.empty())
        return 0;
    const std::vector<uint8_t> rest = in.Rest();
    // Exactly sized: a read past the terminator is seen at once.
    std::unique_ptr<wchar_t[]> text(new wchar_t[rest.size() + 1]);
    for (size_t i = 0; i < rest.size(); ++i)
        text[i] = rest[i] ? (wchar_t)rest[i] : L' ';
    text[rest.size()] = 0;

    std::vector<TokenDef> defs;
    for (size_t i = 0; i < keywords.size(); ++i)
        defs.push_back(TokenDef{keywords[i].c_str(), (int)(i / 2)});
    CTokenTable table;
    table.Init((unsigned)defs.size(), defs.data());

    for (size_t start = 0; start <= rest.size(); ++start) {
        const wchar_t* cursor = text.get() + start;
        int value = 7;
        if (table.FindPrefix(&cursor, &value)) {
            FUZZ_CHECK(value >= 0 && (size_t)value < (keywords.size() + 1) / 2);
            const size_t length = (size_t)(cursor - (text.get() + start));
            bool matched = false;
            for (size_t i = 0; i < keywords.size(); ++i) {
                if ((int)(i / 2) == value && keywords[i].size() == length && Begins(text.get() + start, keywords[i]))
                    matched = true;
            }
            FUZZ_CHECK(matched);
        } else {
            FUZZ_CHECK(value == -1 && cursor == text.get() + start);
        }
    }

    int value = 7;
    const bool found = table.Find(text.get(), &value);
    std::wstring whole(text.get());
    bool equal = false;
    for (const std::wstring& keyword : keywords) {
        if (keyword.size() == whole.size() && Begins(whole.c_str(), keyword))
            equal = true;
    }
    FUZZ_CHECK(found == equal && (found || value == -1));

    for (size_t i = 0; i < keywords.size(); i += 2)
        FUZZ_CHECK(table.FindString((int)(i / 2)) == keywords[i].c_str());
    FUZZ_CHECK(!table.FindString(-1) && !table.FindString(1000));
    return 0;
}
