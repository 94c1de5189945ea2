// Score boxes: the container's corner code and size, the slot of each box
// id along the nearest edge, and what a box record shows.
#include "game/ui/game/score/scorecore.h"

// Maps a score container's place and shape to a three-bit corner code, and that code with a box id
// to a position inside the container. The code from ScoreBoxesCornerCode picks the row or column
// in ScoreBoxesSlot, while ScoreBoxesMeasure supplies the two sizes the slots fit exactly. The
// last three functions decide from plain values whether an icon shows, whether it is tinted and
// whether text B flashes. Nothing here keeps state.
uint32_t ScoreBoxesCornerCode(float centreX, float centreY, float width, float height,
                              float rootWidth, float rootHeight) {
    uint32_t corner = 0;
    if (centreX > rootWidth / 2)
        corner |= SCORE_CORNER_RIGHT;
    if (centreY < rootHeight / 2)
        corner |= SCORE_CORNER_LOWER;
    if (width < height)
        corner |= SCORE_CORNER_TALL;
    return corner;
}

// Equal sides count as wide: 500 by 500 gives 466 by 208, which is three 150-wide boxes with two
// gaps of 8, by two rows of 100 with one gap.
void ScoreBoxesMeasure(float availWidth, float availHeight, float* width, float* height) {
    if (availWidth < availHeight) {
        *width = 308;
        *height = 316;
    } else {
        *width = 466;
        *height = 208;
    }
}

// Returns false for an id past the last box and leaves x and y untouched, so the caller must check
// the result before using them.
bool ScoreBoxesSlot(uint32_t corner, uint32_t boxId, float width, float height, float boxHeight,
                    float* x, float* y) {
    if (boxId >= SCORE_BOX_COUNT)
        return false;
    const bool tall = (corner & SCORE_CORNER_TALL) != 0;
    const float slot = tall ? SCORE_BOX_SLOT_HEIGHT : SCORE_BOX_WIDTH;
    const float centre = (tall ? height : width) / 2;
    // Boxes 1, 0, 2 form a centred group of three and 4, 5 a centred group of two on the same edge
    // row, so the groups overlap. For a wide 466 container the centre is 233, three is 0 and two
    // is 79.
    const float three = centre - (1.5f * slot + SCORE_BOX_GAP);
    const float two = centre - (slot + SCORE_BOX_GAP / 2);
    float main = 0;
    bool secondRow = false;
    switch (boxId) {
    case 1: main = three; break;
    case 0: main = three + (slot + SCORE_BOX_GAP); break;
    case 2: main = three + 2 * (slot + SCORE_BOX_GAP); break;
    case 4: main = two; break;
    case 5: main = two + (slot + SCORE_BOX_GAP); break;
    default:  // 3
        main = centre - slot / 2;
        secondRow = true;
        break;
    }
    float cross;
    if (!tall) {
        if (corner & SCORE_CORNER_LOWER)
            cross = secondRow ? SCORE_BOX_SLOT_HEIGHT + SCORE_BOX_GAP : 0;
        else
            cross = secondRow ? height - (2 * SCORE_BOX_SLOT_HEIGHT + SCORE_BOX_GAP)
                              : height - SCORE_BOX_SLOT_HEIGHT;
        *x = main;
        *y = cross;
    } else {
        if (corner & SCORE_CORNER_RIGHT)
            cross = secondRow ? width - (2 * SCORE_BOX_WIDTH + SCORE_BOX_GAP) : width - SCORE_BOX_WIDTH;
        else
            cross = secondRow ? SCORE_BOX_WIDTH + SCORE_BOX_GAP : 0;
        *x = cross;
        *y = main;
    }
    // A short box sits at the top of its slot (the vertical axis grows up).
    *y += SCORE_BOX_SLOT_HEIGHT - boxHeight;
    return true;
}

bool ScoreBoxIconShown(uint32_t icon) {
    if (icon <= 10)
        return true;
    return icon == 14 || icon == 16 || icon == 17;
}

bool ScoreBoxIconTinted(uint32_t teamColorId) {
    return teamColorId != 0;
}

// A first display or a vanished text gives false; a text that appears during an update counts as a
// change even with no old text to compare.
bool ScoreBoxTextBFlashes(bool isUpdate, bool hadText, const std::wstring& oldText,
                          const std::wstring& newText) {
    if (!isUpdate || newText.empty())
        return false;
    return !hadText || oldText != newText;
}
