// The chat filter: masks listed words in chat lines shown to the player.
//
// The word list is a trie built into the program. Each listed word carries a
// rule per filter level: match it inside longer words, only at a word start,
// only as a whole word, or also when its letters are spread out with spaces
// or punctuation between them. A match is overwritten with '-' in the line
// itself; the characters that count as spaces inside it stay as they are.
// Pure function of its arguments and the static trie; any thread may call.
#pragma once

// Filter levels: 0 off, 1 light, 2 medium, 3 strict.
constexpr unsigned CHAT_FILTER_LEVELS = 4;

// Filters text (terminated, changed in place) at level; level 0 and any
// level from CHAT_FILTER_LEVELS on leave it unchanged. A null text is fatal.
void ChatFilterApply(wchar_t* text, unsigned level);
