// The matrix card's rules.
#include "game/ui/account/actmatrixcard.h"

#include <cwchar>

#include "base/rtl/random.h"

// Adding 11 steps past the header row and the header column. Cell 40 is row 4, column 4: 4 + 40 +
// 11 = 55.
uint32_t ActMatrixGridItem(uint32_t cell) {
    return (cell % 9) + (cell / 9) * ACT_MATRIX_COLUMN_COUNT + ACT_MATRIX_COLUMN_COUNT + 1;
}

void ActMatrixPadShuffle(uint32_t positions[ACT_MATRIX_PAD_DIGITS]) {
    for (uint32_t i = 0; i < ACT_MATRIX_PAD_DIGITS; ++i)
        positions[i] = i;
    // Each entry swaps with one of itself and those after it, so no digit
    // is kept from any place.
    for (uint32_t i = 0; i + 1 < ACT_MATRIX_PAD_DIGITS; ++i) {
        // j must stay below 10, since it indexes positions; the last entry needs no draw of its
        // own.
        const uint32_t j = RandomRange(i, ACT_MATRIX_PAD_DIGITS);
        const uint32_t t = positions[i];
        positions[i] = positions[j];
        positions[j] = t;
    }
}

void ActMatrixPadPlace(const uint32_t positions[ACT_MATRIX_PAD_DIGITS], int32_t textHeight, int32_t frameHeight,
                       ActMatrixKeyRect keys[ACT_MATRIX_PAD_DIGITS + 1]) {
    const int32_t key = (int32_t)ACT_MATRIX_KEY_SIZE;
    // Text height 14 gives a pitch of 39. In a frame 160 high, position 5 is column 2, row 2, so x
    // = 78 and y = 82.
    const int32_t pitch = key + textHeight / 2;
    for (uint32_t d = 0; d < ACT_MATRIX_PAD_DIGITS; ++d) {
        const int32_t e = (int32_t)(positions[d] % ACT_MATRIX_PAD_DIGITS);
        const int32_t column = e % 3;
        const int32_t row = e / 3 + 1;
        keys[d] = {pitch * column, frameHeight - pitch * row, key, key};
    }
    // The clear key fills the last two columns of row 4, beside position 9.
    keys[ACT_MATRIX_PAD_CLEAR] = {pitch, frameHeight - 4 * pitch, key + pitch, key};
}

bool ActMatrixAnswerAppend(wchar_t answer[ACT_MATRIX_ANSWER_CHARS], uint32_t digit) {
    const size_t length = wcsnlen(answer, ACT_MATRIX_ANSWER_CHARS);
    // At length 30 the digit and its terminator take the buffer's last two places. An unterminated
    // buffer measures 32 and is refused.
    if (digit > 9 || length > ACT_MATRIX_ANSWER_APPEND_MAX)
        return false;
    answer[length] = (wchar_t)(L'0' + digit);
    answer[length + 1] = 0;
    return true;
}
