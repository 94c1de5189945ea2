// The matrix card's rules: which grid item marks a requested cell, how the
// number pad places its keys, and how the answer grows from pad presses.
// Game thread only (the pad draws from the context's random generator).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t ACT_MATRIX_ROW_COUNT = 10;     // one header row plus nine
constexpr uint32_t ACT_MATRIX_COLUMN_COUNT = 10;  // one header column plus nine
constexpr uint32_t ACT_MATRIX_CELLS = 81;         // cell indexes below this
constexpr uint32_t ACT_MATRIX_PAD_DIGITS = 10;
constexpr uint32_t ACT_MATRIX_PAD_CLEAR = 10;     // the clear key's code
constexpr uint32_t ACT_MATRIX_KEY_SIZE = 32;
constexpr size_t ACT_MATRIX_ANSWER_CHARS = 32;    // the answer edit's limit
constexpr size_t ACT_MATRIX_ANSWER_APPEND_MAX = 30;  // a digit goes on up to this length

// The grid item (0..99) that shows the cell index `cell` (below 81): row
// cell / 9, column cell mod 9, past the header row and column.
uint32_t ActMatrixGridItem(uint32_t cell);

// Deals the ten digit keys to the pad's ten positions: positions[d] is the
// place of digit d. Every arrangement is equally likely (Fisher-Yates over
// RandomRange).
void ActMatrixPadShuffle(uint32_t positions[ACT_MATRIX_PAD_DIGITS]);

struct ActMatrixKeyRect {
    int32_t x, y, width, height;
};
// Where the keys go in a pad frame of `frameHeight` with text height
// `textHeight`: keys[d] for digit d, keys[10] the clear key (which never
// moves).
void ActMatrixPadPlace(const uint32_t positions[ACT_MATRIX_PAD_DIGITS], int32_t textHeight, int32_t frameHeight,
                       ActMatrixKeyRect keys[ACT_MATRIX_PAD_DIGITS + 1]);

// Appends the digit's character to the answer (a null-terminated buffer of
// ACT_MATRIX_ANSWER_CHARS characters) when it holds at most 30 characters;
// false when the press is ignored.
bool ActMatrixAnswerAppend(wchar_t answer[ACT_MATRIX_ANSWER_CHARS], uint32_t digit);
