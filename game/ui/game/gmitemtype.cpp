// What the game's windows say of an item type.
#include "game/ui/game/gmitemtype.h"

#include "game/item/itemcli.h"

namespace {

constexpr uint32_t GM_ITEM_TYPE_TEXT_NONE = 100298;
constexpr uint32_t GM_ITEM_TYPE_TEXT_ALWAYS = 39906;

}  // namespace

uint32_t GmItemTypeGetComponentText(uint32_t itemType, uint32_t flags) {
    if (flags & 0x4000000)
        return GM_ITEM_TYPE_TEXT_ALWAYS;
    if ((flags & 0x10000) && itemType < ITEM_TYPES)
        return ItemTypeGetNameText(itemType);
    return GM_ITEM_TYPE_TEXT_NONE;
}
