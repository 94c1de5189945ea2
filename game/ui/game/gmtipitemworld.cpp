// The item tool tips' questions bound to the item and account clients, the
// item helpers and the agent view.
#include "game/account/accountcli.h"
#include "game/agentview/av.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/game/gmtipitem_int.h"

namespace {

// Each function answers one question of the item tips, and a constant table of function pointers
// carries them to whoever calls IGmTipItemWorld. A check comes before each client call: names need
// the item's detail, quantity and owner level need only its data, and table indexes must lie below
// their counts. A failed check yields null texts or 0.
void GmTipWorldItemTexts(uint32_t itemId, uint32_t nameFlags, uint32_t count, uint32_t level, const wchar_t** name,
                         const wchar_t** description) {
    *name = *description = nullptr;
    // Names wait for the item's detail; until then the tip shows no name.
    if (itemId && ItemCliIsDetailed(itemId))
        ItemCliGetNameEx(itemId, nameFlags, count, level, name, description);
}

void GmTipWorldPvpItemTexts(uint32_t index, uint32_t nameFlags, const wchar_t** name, const wchar_t** description) {
    *name = *description = nullptr;
    if (index < ITEM_PVP_ITEM_COUNT)
        ItemCliGetPvpItemName(index, nameFlags, name, description);
}

void GmTipWorldUnlockTexts(uint32_t index, uint32_t nameFlags, const wchar_t** name, const wchar_t** description) {
    *name = *description = nullptr;
    if (index < ITEM_PVP_UNLOCK_COUNT)
        AccountCliUnlockGetTexts(index, nameFlags, name, description);
}

const wchar_t* GmTipWorldPlainName(uint32_t itemId, uint32_t nameFlags) {
    return itemId && ItemCliIsDetailed(itemId) ? ItemCliGetName(itemId, nameFlags, 0) : nullptr;
}

uint32_t GmTipWorldQuantity(uint32_t itemId) {
    return itemId && ItemCliGetData(itemId) ? ItemCliGetQuantity(itemId) : 0;
}

uint32_t GmTipWorldOwnerLevel(uint32_t itemId) {
    if (!itemId || !ItemCliGetData(itemId))
        return 0;
    // The owner is found in two steps, item to inventory and inventory to agent; an inventory
    // without an agent gives level 0.
    const uint32_t agent = GmItemGetInventoryAgent(ItemCliGetOwnerInventoryId(itemId));
    return agent ? AvGetCharLevel(agent) : 0;
}

// The entries are positional. Quantity and owner level share a signature, as do the two index
// lookups, so swapping either pair would still compile.
const GmTipItemWorld GM_TIP_ITEM_WORLD = {
    GmTipWorldItemTexts, GmTipWorldPvpItemTexts, GmTipWorldUnlockTexts,
    GmTipWorldPlainName, GmTipWorldQuantity,     GmTipWorldOwnerLevel,
};

}  // namespace

const GmTipItemWorld* IGmTipItemWorld() {
    return &GM_TIP_ITEM_WORLD;
}
