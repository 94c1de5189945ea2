// The item helpers: every window that moves, equips or unequips an item
// turns the player's action into the character or item client's request
// through these, so that a drop means the same thing in each window. They
// keep no state. Game thread only.
//
// Arguments the calling window controls (ids, bag slot ranges, the agent it
// names) are asserted. The item's own state comes from the server and may
// have changed between a drag and its drop: an item that is no longer known,
// or an equipped stack that is no longer whole, sends nothing and logs a
// line.
#pragma once

#include <cstdint>

// The equip slots 0..8 as a mask.
constexpr uint32_t EQUIP_MASK_ALL = 0x1FF;

// Whether the mask holds an armour slot (2..8) / a weapon slot (0 or 1).
// The mask must be within EQUIP_MASK_ALL.
bool GmItemEquipMaskHasArmor(uint32_t equipMask);
bool GmItemEquipMaskHasWeapon(uint32_t equipMask);

// The agent whose inventory this is: the controlled character for the
// player's own inventory, else the commanded hero holding it, else 0.
uint32_t GmItemGetInventoryAgent(uint32_t inventoryId);
// The inventory of an agent: the player's own for the controlled
// character, else the hero's, else 0.
uint32_t GmItemGetAgentInventory(uint32_t agentId);

// Equips the item on the controlled character or on a hero; any other
// agent is a caller fault.
void GmItemEquip(uint32_t sourceItemId, uint32_t targetAgentId);
// Takes the item in an equip slot of the controlled character or a hero
// into a bag slot (-1: any bag) of the player's inventory at a slot index.
void GmItemUnequip(uint32_t sourceAgentId, uint32_t equipSlot, int32_t targetBagSlot,
                   uint32_t targetSlot);
// Moves quantity of the item (the whole stack or a part) to a bag slot and
// slot index, or unequips it there. A bag placed in a bag slot that still
// holds items stays where it is; the item client drops moves onto the own
// place and quantities above the stack.
void GmItemMove(uint32_t sourceItemId, uint32_t quantity, int32_t targetBagSlot, uint32_t targetSlot);
// Whether the item may be dyed: a known item of the player's own inventory
// that is no dye (type 10) and lacks item flag 0x200. Any id may be asked.
bool GmItemCanDye(uint32_t itemId);
