// Internal to the chat filter: the trie's record, the normalization and the
// filter over a given trie (the tests build small tries of their own).
#pragma once

#include <cstdint>

// One node of the trie. The children of a node lie next to each other,
// sorted by character, so that they can be searched by halving; the root's
// children are the first nodes of the table.
struct FilterRec {
    uint16_t ch;          // the character, in normalized form
    uint16_t firstChild;  // index of the first child node
    uint16_t childCount;
    uint8_t level[3];     // action at filter levels 1, 2 and 3 (FILTER_ACTION_*)
    uint8_t zero;
};
static_assert(sizeof(FilterRec) == 10);

// What reaching a node means at a level. A match's span runs from the
// character where its matcher started to this one.
enum : uint8_t {
    FILTER_ACTION_NONE = 0,        // no match yet: keep going
    FILTER_ACTION_NO_SPACE = 1,    // a match, if no space lies inside the span
    FILTER_ACTION_SPACED = 2,      // a match, spaces inside allowed
    FILTER_ACTION_WORD_START = 3,  // a match at a word start, no space inside
    FILTER_ACTION_WHOLE_WORD = 4,  // a match at a word start that also ends a word, no space inside
};

// The number of matchers alive at once: a listed word longer than
// CHAT_FILTER_MATCHERS - 1 characters (spaces aside) can never match.
constexpr unsigned CHAT_FILTER_MATCHERS = 17;

// The normalized form of a character: full-width ASCII to ASCII, A-Z to
// a-z, punctuation and symbols to a space, katakana (full and half width) to
// hiragana.
wchar_t IChatFilterNormalize(wchar_t ch);

// ChatFilterApply over the trie nodes whose root has rootCount children.
void IChatFilterApply(wchar_t* text, unsigned level, const FilterRec* nodes, unsigned rootCount);

// The built-in trie.
const FilterRec* IChatFilterGetTrie(unsigned* nodeCount, unsigned* rootCount);
