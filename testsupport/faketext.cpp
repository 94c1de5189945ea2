/*
 * TextDecode works out the literal characters at once, then either calls back on the spot or
 * queues the answer in s_pending with a countdown. FakeTextTick counts the queue down and delivers
 * what is due; TextDecodeCancel takes entries out by callback and parameter. The queue and
 * counters are globals that outlive a test, so FakeTextReset separates one test from the next.
 */
#include "testsupport/faketext.h"

#include <vector>

#include "base/os/oserr.h"
#include "engine/text/text.h"

namespace {

struct Pending {
    TextResultFunc func;
    void* param;
    std::wstring text;
    uint32_t ticksLeft;
};

std::vector<Pending> s_pending;
uint32_t s_ticks;
uint32_t s_cancelled;

}  // namespace

namespace vhtest {

void FakeTextReset(uint32_t ticks) {
    s_pending.clear();
    s_ticks = ticks;
    s_cancelled = 0;
}

void FakeTextTick() {
    for (Pending& pending : s_pending) {
        if (pending.ticksLeft)
            --pending.ticksLeft;
    }
    // A result function may ask for or cancel decodes: take one due request
    // at a time, from the front.
    for (;;) {
        // The search restarts at the front after every callback, since the callback may have
        // changed the queue.
        size_t i = 0;
        while (i < s_pending.size() && s_pending[i].ticksLeft)
            ++i;
        if (i == s_pending.size())
            return;
        // Copied and erased before the call: a decode asked for by the callback can reallocate the
        // vector, and a cancel from it must not find or count this request.
        Pending due = s_pending[i];
        s_pending.erase(s_pending.begin() + (std::ptrdiff_t)i);
        due.func(due.param, due.text.c_str());
    }
}

uint32_t FakeTextPending() {
    return (uint32_t)s_pending.size();
}

uint32_t FakeTextCancelled() {
    return s_cancelled;
}

// Runs are joined without a separator: CONCAT_LITERAL, 'H', 'i', TERM_INTERMEDIATE, then another
// word gives "Hi".
std::wstring FakeTextLiteral(const wchar_t* codedString) {
    std::wstring text;
    bool literal = false;
    for (const wchar_t* word = codedString; *word; ++word) {
        if (*word == CONCAT_LITERAL)
            literal = true;
        else if (*word == TERM_INTERMEDIATE)
            literal = false;
        else if (literal)
            text += *word;
    }
    return text;
}

}  // namespace vhtest

TextDecodeRequest* TextDecode(const CodedString* codedString, TextResultFunc resultFunc, void* param) {
    ASSERT_TEXT(codedString, "codedString");
    ASSERT_TEXT(resultFunc, "resultFunc");
    ASSERT_TEXT((codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE,
                "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    const std::wstring text = vhtest::FakeTextLiteral(codedString);
    if (!s_ticks) {
        resultFunc(param, text.c_str());
        return nullptr;
    }
    s_pending.push_back({resultFunc, param, text, s_ticks});
    return nullptr;
}

void TextDecodeCancel(TextResultFunc resultFunc, void* param) {
    // Removes every match; i stays put after an erase because the next entry slides into its
    // place.
    for (size_t i = 0; i < s_pending.size();) {
        if (s_pending[i].func == resultFunc && s_pending[i].param == param) {
            s_pending.erase(s_pending.begin() + (std::ptrdiff_t)i);
            ++s_cancelled;
        } else {
            ++i;
        }
    }
}
