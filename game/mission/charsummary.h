// The character summary: a small versioned record of a character's look
// (appearance word, up to five worn items with their colours and a few
// words) that the character list reads without loading the character.
// Records come from the server: the reader checks every size and refuses
// what it cannot read.
#pragma once

#include <cstdint>
#include <vector>

enum : uint32_t {
    CHAR_SUMMARY_WORDS = 28,
    CHAR_SUMMARY_VERSION = 6,
    CHAR_SUMMARY_ENTRIES = 5,
};

// Appends a current-version record built from the 28 words.
void CharSummaryPack(const uint32_t summary[CHAR_SUMMARY_WORDS], std::vector<uint8_t>* buffer);

// Reads a record of version 3 to 6 into the 28 words (zeroed first). The
// optional upgraded flag is set when an older version was converted. False
// for fewer than 2 bytes, a version outside 3..6, a count above 5, or a
// record shorter than its count needs.
bool CharSummaryUnpack(uint32_t bytes, const void* record, uint32_t summary[CHAR_SUMMARY_WORDS],
                       bool* upgraded);
