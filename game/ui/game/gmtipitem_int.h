// What the item tool tips ask of the game: bound to the item and account
// clients, the item helpers and the agent view in the program, answered by
// the test program itself.
#pragma once

#include <cstdint>

struct GmTipItemWorld {
    // The name builder: name and description (coded) of an item.
    void (*itemTexts)(uint32_t itemId, uint32_t nameFlags, uint32_t count, uint32_t level, const wchar_t** name,
                      const wchar_t** description);
    void (*pvpItemTexts)(uint32_t index, uint32_t nameFlags, const wchar_t** name, const wchar_t** description);
    void (*unlockTexts)(uint32_t index, uint32_t nameFlags, const wchar_t** name, const wchar_t** description);
    const wchar_t* (*plainName)(uint32_t itemId, uint32_t nameFlags);
    uint32_t (*quantity)(uint32_t itemId);
    // The level of the agent holding the item (0 when none or no view).
    uint32_t (*ownerLevel)(uint32_t itemId);
};
const GmTipItemWorld* IGmTipItemWorld();

constexpr float GM_TIP_ITEM_WIDTH_MAX = 400;
constexpr float GM_TIP_ITEM_GAP = 5;
constexpr uint32_t GM_TIP_ITEM_TEXT_STYLES = 768;
constexpr uint32_t GM_TIP_ITEM_NAME_STYLE = 7;
constexpr uint32_t GM_TIP_ITEM_TEXT_NO_DESCRIPTION = 1;
constexpr uint32_t GM_TIP_ITEM_TEXT_STACKS = 1060;
constexpr uint32_t GM_TIP_ITEM_TEXT_PART_STACK = 1061;
