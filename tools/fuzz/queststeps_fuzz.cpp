// The quest page's steps splitter over hostile decoded text. Every line it
// reports must lie inside the text, be non-empty, follow the previous one in
// order, and be joined to it only by nothing or by one step token, so that
// the lines and the tokens between them rebuild the text up to its first
// zero; a line's done state is that of the token before it ("{sc}", any
// case).
//
// Input: the text as bytes, one character each; byte 0xFF becomes a zero
// character inside the given length.
#include <memory>
#include <vector>

#include "game/ui/game/quest/queststeps.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

struct QuestStepsFuzzLine {
    const wchar_t* begin;
    size_t length;
    bool done;
};

void QuestStepsFuzzCollect(void* param, const wchar_t* line, size_t length, bool done) {
    static_cast<std::vector<QuestStepsFuzzLine>*>(param)->push_back({line, length, done});
}

wchar_t QuestStepsFuzzFold(wchar_t ch) {
    return ch >= L'A' && ch <= L'Z' ? (wchar_t)(ch + 32) : ch;
}

// The token at [at, end): 0 "{s}", 1 "{sc}", -1 none; *length its size.
int QuestStepsFuzzToken(const wchar_t* at, const wchar_t* end, size_t* length) {
    const wchar_t* const keys[] = {L"{sc}", L"{s}"};
    for (int k = 0; k < 2; ++k) {
        size_t n = 0;
        while (keys[k][n] && at + n < end && QuestStepsFuzzFold(at[n]) == keys[k][n])
            ++n;
        if (!keys[k][n]) {
            *length = n;
            return k == 0 ? 1 : 0;
        }
    }
    *length = 0;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const std::vector<uint8_t> bytes = in.Rest();
    // Exactly sized, without a terminator: the length alone bounds it.
    std::unique_ptr<wchar_t[]> text(new wchar_t[bytes.size() ? bytes.size() : 1]);
    for (size_t i = 0; i < bytes.size(); ++i)
        text[i] = bytes[i] == 0xFF ? L'\0' : (wchar_t)bytes[i];
    const wchar_t* const start = text.get();
    size_t used = 0;
    while (used < bytes.size() && start[used])
        ++used;
    const wchar_t* const end = start + used;

    std::vector<QuestStepsFuzzLine> lines;
    QuestStepsSplit(start, bytes.size(), QuestStepsFuzzCollect, &lines);

    const wchar_t* p = start;
    for (const QuestStepsFuzzLine& line : lines) {
        FUZZ_CHECK(line.length > 0);
        size_t tokenLength = 0;
        const int token = line.begin == p ? -1 : QuestStepsFuzzToken(p, end, &tokenLength);
        if (line.begin != p)
            FUZZ_CHECK(token >= 0 && p + tokenLength == line.begin);
        FUZZ_CHECK(line.done == (token == 1));
        FUZZ_CHECK(line.begin >= start && line.begin + line.length <= end);
        // A line holds no '{' past its first character.
        for (size_t i = 1; i < line.length; ++i)
            FUZZ_CHECK(line.begin[i] != L'{');
        p = line.begin + line.length;
    }
    // What is left is nothing or one token.
    if (p != end) {
        size_t tokenLength = 0;
        FUZZ_CHECK(QuestStepsFuzzToken(p, end, &tokenLength) >= 0 && p + tokenLength == end);
    }
    return 0;
}
