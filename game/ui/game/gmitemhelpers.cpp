/*
 * Turns a player's equip, unequip and move actions into requests to the character client or the
 * item client. Equipping and unequipping take one call for the controlled character and another,
 * which names the agent, for a hero. A move first checks the item's present state, then sends an
 * unequipped item to the item client and passes an equipped one to GmItemUnequip, so gear dragged
 * off makes the same sound and request as a direct unequip. The mask tests and the dye test only
 * answer questions.
 */
#include "game/ui/game/gmitemhelpers.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charhero.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/ui/game/gmitemhelpers_int.h"
#include "game/ui/uiapi.h"

namespace {

const GmItemTestHooks* s_gmItemHooks;

// Together the two masks cover EQUIP_MASK_ALL without overlap: 0x1FC | 0x3 = 0x1FF.
constexpr uint32_t GM_ITEM_MASK_ARMOR = 0x1FC;
constexpr uint32_t GM_ITEM_MASK_WEAPON = 0x3;
constexpr uint32_t GM_ITEM_FLAG_NO_DYE = 0x200;
constexpr uint32_t GM_ITEM_TYPE_DYE = 10;

void GmItemPlaySound(uint32_t fileId) {
    if (s_gmItemHooks && s_gmItemHooks->playSound) {
        s_gmItemHooks->playSound(fileId);
        return;
    }
    wchar_t path[3];
    // An id that gives no path is silent; the caller's request still goes out.
    if (FileIdToPath(fileId, path))
        UiPlaySound(path, false);
}

// A bag item that lies in a bag slot and still holds items.
bool GmItemIsFullPlacedBag(uint32_t itemId, bool* placedBag) {
    // Preset to mean "not placed": if the lookup leaves these untouched, the range test below
    // fails.
    uint32_t bagSlot = ITEM_BAG_SLOTS;
    ItemClient::CItem* const* items = nullptr;
    uint32_t capacity = 0;
    ItemCliGetItemBag(itemId, &bagSlot, &items, &capacity);
    *placedBag = bagSlot < ITEM_BAG_SLOTS;
    // The caller must read placedBag as well, since false is returned both for an item that is no
    // placed bag and for an empty placed one.
    if (!*placedBag || !items)
        return false;
    for (uint32_t slot = 0; slot < capacity; ++slot) {
        if (items[slot])
            return true;
    }
    return false;
}

}  // namespace

void GmItemSetTestHooks(const GmItemTestHooks* hooks) {
    // Keeps the pointer, not a copy, so the table must outlive its use here.
    s_gmItemHooks = hooks;
}

bool GmItemEquipMaskHasArmor(uint32_t equipMask) {
    // An empty mask passes and gives false; 0x104 gives true here and false for weapons.
    ASSERT_TEXT(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & GM_ITEM_MASK_ARMOR) != 0;
}

bool GmItemEquipMaskHasWeapon(uint32_t equipMask) {
    ASSERT_TEXT(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & GM_ITEM_MASK_WEAPON) != 0;
}

void GmItemEquip(uint32_t sourceItemId, uint32_t targetAgentId) {
    ASSERT_TEXT(sourceItemId, "sourceItemId");
    ASSERT_TEXT(targetAgentId, "targetAgentId");
    const bool controlled = targetAgentId == CharCliAgentGetControlled();
    ASSERT_TEXT(controlled || CharCliHeroFind(targetAgentId), "controlled || CharCliHeroFind(targetAgentId)");
    GmItemPlaySound(GM_ITEM_SOUND_EQUIP);
    // The hero call takes the agent first, the reverse of this function's own order; both are
    // plain uint32_t, so a swap would compile.
    if (controlled)
        CharCliItemUse(sourceItemId);
    else
        CharCliItemUseOn(targetAgentId, sourceItemId);
}

void GmItemUnequip(uint32_t sourceAgentId, uint32_t equipSlot, int32_t targetBagSlot, uint32_t targetSlot) {
    ASSERT_TEXT(sourceAgentId, "sourceAgentId");
    ASSERT_TEXT(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    // The cast keeps the comparison signed; as unsigned, -1 would become 4294967295 and fail the
    // upper bound.
    ASSERT_TEXT(targetBagSlot >= -1 && targetBagSlot < (int32_t)ITEM_BAG_SLOTS,
                "targetBag >= -1 && targetBag < ITEM_BAG_SLOTS");
    const bool controlled = sourceAgentId == CharCliAgentGetControlled();
    ASSERT_TEXT(controlled || CharCliHeroFind(sourceAgentId), "controlled || CharCliHeroFind(sourceAgentId)");
    GmItemPlaySound(GM_ITEM_SOUND_UNEQUIP);
    // The sign is tested before the cast, so -1 becomes bag id 0 and never reaches the lookup.
    const uint32_t bagId = targetBagSlot < 0 ? 0 : ItemCliGetBagId((uint32_t)targetBagSlot);
    if (controlled)
        CharCliItemRequest(equipSlot, bagId, targetSlot);
    else
        CharCliItemRequestOn(sourceAgentId, equipSlot, bagId, targetSlot);
}

void GmItemMove(uint32_t sourceItemId, uint32_t quantity, int32_t targetBagSlot, uint32_t targetSlot) {
    ASSERT_TEXT(sourceItemId, "sourceItemId");
    ASSERT_TEXT(quantity, "quantity");
    // Unlike GmItemUnequip, a move needs a definite bag slot; -1 is refused.
    ASSERT_TEXT(targetBagSlot >= 0 && targetBagSlot < (int32_t)ITEM_BAG_SLOTS, "targetBag < ITEM_BAG_SLOTS");
    // The server may have taken the item away since the drag began.
    if (!ItemCliValidate(sourceItemId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Item move: item %u is no longer known; nothing sent", sourceItemId);
        return;
    }
    // An item the server took out of the inventory lies in no bag any more.
    if (!ItemCliGetOwnerInventoryId(sourceItemId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Item move: item %u lies in no inventory now; nothing sent", sourceItemId);
        return;
    }
    bool placedBag = false;
    if (GmItemIsFullPlacedBag(sourceItemId, &placedBag))
        return;
    const uint32_t equipSlot = ItemCliGetEquippedSlot(sourceItemId);
    const uint32_t total = ItemCliGetQuantity(sourceItemId);
    // A slot outside the equip range means the item is not worn. A placed bag is picked out before
    // quantities are compared; otherwise 50 of 50 moves the stack and 20 of 50 moves a part.
    if (equipSlot >= ITEM_EQUIP_SLOTS) {
        if (placedBag)
            ItemCliMoveBagItem(sourceItemId, (uint32_t)targetBagSlot, targetSlot);
        else if (quantity == total)
            ItemCliMoveItem(sourceItemId, targetBagSlot, targetSlot);
        else
            ItemCliMoveItemQuantity(sourceItemId, quantity, targetBagSlot, targetSlot);
        return;
    }
    // An equipped stack leaves whole; the stack or its owner may have
    // changed on the server since the drag began.
    if (quantity != total) {
        LogMsgA(LOG_DIAGNOSTIC, "Item move: %u of equipped item %u, which holds %u now; nothing sent", quantity,
                sourceItemId, total);
        return;
    }
    const uint32_t inventoryId = ItemCliGetOwnerInventoryId(sourceItemId);
    const uint32_t agentId = inventoryId ? GmItemGetInventoryAgent(inventoryId) : 0;
    // Must stop here, because GmItemUnequip asserts a nonzero agent.
    if (!agentId) {
        LogMsgA(LOG_DIAGNOSTIC, "Item move: equipped item %u (inventory %u) has no commanded owner; nothing sent",
                sourceItemId, inventoryId);
        return;
    }
    GmItemUnequip(agentId, equipSlot, targetBagSlot, targetSlot);
}

bool GmItemCanDye(uint32_t itemId) {
    if (!itemId)
        return false;
    const ItemData* data = ItemCliGetData(itemId);
    if (!data || (data->flags & GM_ITEM_FLAG_NO_DYE) || data->type == GM_ITEM_TYPE_DYE)
        return false;
    const uint32_t own = ItemCliGetPlayerInventoryId();
    // Without the test of own, a missing player inventory (0) would match an item that has no
    // owner (0).
    return own && ItemCliGetOwnerInventoryId(itemId) == own;
}
