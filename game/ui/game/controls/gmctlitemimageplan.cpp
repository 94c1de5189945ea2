// The item image's choices of cells, marks, digits and colours.
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlitemimage_int.h"

// Maps a key code to its cell on the label sheet. The ranges do not overlap: 49 to 57 and 96 to
// 104 share cells 0 to 8, 48 and 95 share cell 9, and 32 to 43 take cells 10 to 21. Other codes, 0
// included, have no label.
int32_t ItemImageKeyCell(uint32_t keyCode) {
    if (keyCode >= 49 && keyCode <= 57)
        return (int32_t)(keyCode - 49);
    if (keyCode >= 96 && keyCode <= 104)
        return (int32_t)(keyCode - 96);
    if (keyCode == 48 || keyCode == 95)
        return 9;
    if (keyCode >= 32 && keyCode <= 43)
        return (int32_t)(keyCode - 32 + 10);
    return ITEM_IMAGE_NO_CELL;
}

// The first matching flag wins, so an item with 0x10 and 0x400000 gets the 0x10 colour. White
// leaves the background as it is.
uint32_t ItemImageRarityColor(uint32_t itemFlags) {
    if (itemFlags & 0x10)
        return (itemFlags & 0x10000000) ? 0xFFED1C24u : 0xFF00FF00u;
    if (itemFlags & 0x400000)
        return 0xFFAF78FFu;
    if (itemFlags & 0x20000)
        return 0xFFFFD232u;
    return 0xFFFFFFFFu;
}

ItemImagePlan ItemImageMakePlan(const ItemImagePlanInput& in) {
    ItemImagePlan plan = {};
    plan.backgroundColor = 0xFFFFFFFFu;
    // Cell 0 is a real cell, so the zeroed plan would draw one; no cell has to be set explicitly.
    plan.backgroundCell = ITEM_IMAGE_NO_CELL;
    plan.keyCell = ITEM_IMAGE_NO_CELL;
    const uint32_t f = in.flags;
    if (!(f & (GM_CTL_ITEM_FLAG_NO_BACKGROUND | GM_CTL_ITEM_FLAG_BARE))) {
        plan.backgroundCell = (f & GM_CTL_ITEM_FLAG_HIGHLIGHT)        ? 3
                              : (f & GM_CTL_ITEM_FLAG_BACKGROUND_ALT) ? 2
                                                                       : 0;
        // Only the plain background is tinted, and only under an item; cells 2 and 3 stay white.
        if (in.hasItem && plan.backgroundCell == 0 && in.rarityPref)
            plan.backgroundColor = ItemImageRarityColor(in.itemFlags);
    }
    // The frame ignores the two flags that hide the background, so it always has a cell.
    plan.frameCell = (f & GM_CTL_ITEM_FLAG_HIGHLIGHT)   ? 3
                     : (f & GM_CTL_ITEM_FLAG_DIMMED)    ? 2
                     : (f & GM_CTL_ITEM_FLAG_FRAME_ALT) ? 1
                                                        : 0;
    if (!in.hasItem)
        return plan;
    plan.icon = true;
    plan.iconFlagByte = (f & GM_CTL_ITEM_FLAG_DIMMED) ? 192 : 255;
    if (f & GM_CTL_ITEM_FLAG_MARK_B)
        plan.markModel = ITEM_IMAGE_MODEL_MARK_B;
    else if (f & GM_CTL_ITEM_FLAG_MARK_A)
        plan.markModel = ITEM_IMAGE_MODEL_MARK_A;
    plan.keyCell = ItemImageKeyCell(in.keyCode);
    if (f & GM_CTL_ITEM_FLAG_STACK_COUNT) {
        // Counts come from the server (16 bits): past four places the
        // highest four-digit number is shown.
        const uint32_t count = in.count > ITEM_IMAGE_COUNT_SHOWN_MAX ? ITEM_IMAGE_COUNT_SHOWN_MAX : in.count;
        // A count that passes one of these tests passes those after it, so inner zeros are kept:
        // 250 gives 2, 5, 0.
        if (count >= 1000)
            plan.digits[plan.digitCount++] = count / 1000 % 10;
        if (count >= 100)
            plan.digits[plan.digitCount++] = count / 100 % 10;
        if (count > 9)
            plan.digits[plan.digitCount++] = count / 10 % 10;
        // A count of 0 or 1 adds no digit.
        if (count > 1)
            plan.digits[plan.digitCount++] = count % 10;
    }
    return plan;
}

bool ItemImageWantsTip(uint32_t flags, uint32_t itemId) {
    return itemId && !(flags & (GM_CTL_ITEM_FLAG_DIMMED | GM_CTL_ITEM_FLAG_NO_TIP));
}
