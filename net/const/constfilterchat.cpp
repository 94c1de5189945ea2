#include "net/const/constfilterchat.h"

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "net/const/constfilterchat_int.h"

namespace {

#include "net/const/constfilterchat_trie.inc"

// Half-width katakana U+FF66..U+FF9F as offsets from U+3041: the hiragana
// of the same sound; the prolonged sound mark becomes its full-width form
// U+30FC and the voiced marks U+309B and U+309C.
const uint8_t s_halfWidthKana[] = {
    81, 0,  2,  4,  6,  8,  66, 68, 70, 34, 187, 1,  3,  5,  7,  9,  10, 12, 14, 16,
    18, 20, 22, 24, 26, 28, 30, 32, 35, 37, 39,  41, 42, 43, 44, 45, 46, 49, 52, 55,
    58, 61, 62, 63, 64, 65, 67, 69, 71, 72, 73,  74, 75, 76, 78, 82, 90, 91,
};
static_assert(sizeof(s_halfWidthKana) == 0xFF9F - 0xFF66 + 1);

constexpr unsigned NO_POSITION = ~0u;

struct Matcher {
    unsigned start;     // where the match began; NO_POSITION: the slot is free
    unsigned end;       // one past the longest match so far, or NO_POSITION
    unsigned first;     // the children to search for the next character
    unsigned count;
    bool wordStart;     // the match began at a word start
    bool spaceInside;   // a space was passed since the start
};

const FilterRec* FindChild(const FilterRec* nodes, unsigned first, unsigned count, wchar_t ch) {
    unsigned lo = first;
    unsigned hi = first + count;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (nodes[mid].ch == ch)
            return &nodes[mid];
        if (nodes[mid].ch < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

}  // namespace

wchar_t IChatFilterNormalize(wchar_t ch) {
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        ch = (wchar_t)(ch - 0xFEE0);
    if (ch >= L'A' && ch <= L'Z')
        return (wchar_t)(ch + 32);
    if (ch <= 0xFF) {
        if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) ||
            (ch >= 0x5B && ch <= 0x60) || (ch >= 0x7B && ch <= 0xBF))
            return L' ';
        return ch;
    }
    if ((ch >= 0x3000 && ch <= 0x301F) || (ch >= 0x2010 && ch <= 0x2670) ||
        (ch >= 0xFF61 && ch <= 0xFF65))
        return L' ';
    if (ch >= 0x30A1 && ch <= 0x30F6)
        return (wchar_t)(ch - 0x60);
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return (wchar_t)(0x3041 + s_halfWidthKana[ch - 0xFF66]);
    return ch;
}

void IChatFilterApply(wchar_t* text, unsigned level, const FilterRec* nodes, unsigned rootCount) {
    ASSERT(text);
    if (!level || level >= CHAT_FILTER_LEVELS)
        return;
    const unsigned filterLevelIndex = level - 1;
    ASSERT_TEXT(filterLevelIndex < sizeof(FilterRec::level),
                "filterLevelIndex < marrsize(FilterRec, level)");

    const unsigned length = StrLen(text);
    TArray<wchar_t> normalized(length + 1);
    wchar_t* norm = normalized.Ptr();
    for (unsigned i = 0; i <= length; ++i)
        norm[i] = IChatFilterNormalize(text[i]);

    Matcher matchers[CHAT_FILTER_MATCHERS];
    for (Matcher& m : matchers)
        m.start = NO_POSITION;
    unsigned slot = 0;
    bool wordStart = true;
    for (unsigned i = 0; i <= length; ++i) {
        const wchar_t ch = norm[i];
        // Spaces are not fed to the matchers, so a match can run across them.
        if (ch == L' ') {
            wordStart = true;
            for (Matcher& m : matchers)
                m.spaceInside = true;
            continue;
        }

        // A new match may begin here; one still running in the slot is
        // given up.
        slot = (slot + 1) % CHAT_FILTER_MATCHERS;
        matchers[slot] = {i, NO_POSITION, 0, rootCount, wordStart, false};

        for (Matcher& m : matchers) {
            if (m.start == NO_POSITION)
                continue;
            // The terminator is never listed: every match ends with the text.
            const FilterRec* node = ch ? FindChild(nodes, m.first, m.count, ch) : nullptr;
            if (node) {
                m.first = node->firstChild;
                m.count = node->childCount;
                const bool noSpace = !m.spaceInside;
                bool match = false;
                switch (node->level[filterLevelIndex]) {
                case FILTER_ACTION_NO_SPACE:
                    match = noSpace;
                    break;
                case FILTER_ACTION_SPACED:
                    match = true;
                    break;
                case FILTER_ACTION_WORD_START:
                    match = noSpace && m.wordStart;
                    break;
                case FILTER_ACTION_WHOLE_WORD:
                    match = noSpace && m.wordStart && (norm[i + 1] == L' ' || !norm[i + 1]);
                    break;
                }
                if (match)
                    m.end = i + 1;
                continue;
            }
            if (m.end != NO_POSITION) {
                for (unsigned p = m.start; p < m.end; ++p) {
                    if (norm[p] != L' ')
                        text[p] = L'-';
                }
            }
            m.start = NO_POSITION;
        }
        wordStart = false;
    }
}

void ChatFilterApply(wchar_t* text, unsigned level) {
    IChatFilterApply(text, level, s_filterTrie, FILTER_TRIE_ROOT_CHILDREN);
}

const FilterRec* IChatFilterGetTrie(unsigned* nodeCount, unsigned* rootCount) {
    *nodeCount = sizeof(s_filterTrie) / sizeof(s_filterTrie[0]);
    *rootCount = FILTER_TRIE_ROOT_CHILDREN;
    return s_filterTrie;
}
