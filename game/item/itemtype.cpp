// The item type table: each type's equipment slot (ITEM_EQUIP_SLOTS: none;
// 0 and 1 are the weapon slots), the text id of its name (100298: none) and
// the fit bits of the upgrade rule.
#include "base/os/oserr.h"
#include "game/item/itemcli.h"

namespace {

// One past the last real slot, so a slot number below it is a valid index.
constexpr uint32_t NO_SLOT = ITEM_EQUIP_SLOTS;
constexpr uint32_t ITEM_TYPE_NO_TEXT = 100298;

struct ItemTypeRow {
    uint32_t equipSlot;
    uint32_t nameText;
    uint32_t fitBits;
};

// The row number is the type, so rows must keep their places: type 4 is the fifth row, with slot 5
// and fit bits 0x182. A new type needs its row at the matching position.
constexpr ItemTypeRow s_itemTypes[] = {
    {2, 37284, 0x0},          {0, ITEM_TYPE_NO_TEXT, 0x400},      {0, 37285, 0x1e9},
    {NO_SLOT, ITEM_TYPE_NO_TEXT, 0x0},  {5, 37287, 0x182},        {0, 37288, 0x1e9},
    {0, ITEM_TYPE_NO_TEXT, 0x400},      {2, 37289, 0x182},        {NO_SLOT, 37290, 0x0},
    {NO_SLOT, 37291, 0x0},    {NO_SLOT, 37292, 0x0},    {NO_SLOT, 37293, 0x0},
    {1, 37294, 0x351},        {6, 37295, 0x182},        {NO_SLOT, ITEM_TYPE_NO_TEXT, 0x0},
    {0, 37297, 0x1e9},        {4, 37308, 0x182},        {NO_SLOT, 37309, 0x0},
    {NO_SLOT, 37310, 0x0},    {3, 37311, 0x182},        {NO_SLOT, 37312, 0x0},
    {NO_SLOT, 37313, 0x0},    {0, 37314, 0x365},        {NO_SLOT, ITEM_TYPE_NO_TEXT, 0x0},
    {1, 37316, 0x351},        {2, ITEM_TYPE_NO_TEXT, 0x400},      {0, 37317, 0x1e5},
    {0, 37318, 0x1e9},        {0, 37319, 0x400},        {NO_SLOT, 37320, 0x0},
    {NO_SLOT, 37322, 0x0},    {NO_SLOT, 37379, 0x0},    {0, 37380, 0x1e9},
    {NO_SLOT, ITEM_TYPE_NO_TEXT, 0x0},  {NO_SLOT, 37381, 0x0},    {0, 37382, 0x1e9},
    {0, 37383, 0x1e9},        {NO_SLOT, 37395, 0x400},  {NO_SLOT, 37384, 0x400},
    {NO_SLOT, 37403, 0x400},  {NO_SLOT, 37397, 0x400},  {NO_SLOT, 56061, 0x400},
    {0, 57908, 0x400},        {NO_SLOT, 69414, 0x0},    {7, 89031, 0x2},
    {8, 89032, 0x2},
};
// Catches a missing or extra row, but not two rows that changed places.
static_assert(sizeof(s_itemTypes) / sizeof(s_itemTypes[0]) == ITEM_TYPES,
              "one row per item type");

}  // namespace

// A type outside the table is treated as one without a slot, so callers need no range check first.
uint32_t ItemTypeGetEquipSlot(uint32_t type) {
    return type < ITEM_TYPES ? s_itemTypes[type].equipSlot : NO_SLOT;
}

uint32_t ItemTypeGetEquipMask(uint32_t type) {
    const uint32_t slot = ItemTypeGetEquipSlot(type);
    // Type 4 has slot 5 and gives 0x20. Without the test NO_SLOT would set a bit that belongs to
    // no slot; it gives an empty mask instead.
    return slot == NO_SLOT ? 0 : 1u << slot;
}

uint32_t ItemTypeGetNameText(uint32_t type) {
    return type < ITEM_TYPES ? s_itemTypes[type].nameText : ITEM_TYPE_NO_TEXT;
}

uint32_t ItemTypeGetFitBits(uint32_t type) {
    // An unknown type gets no fit bits.
    return type < ITEM_TYPES ? s_itemTypes[type].fitBits : 0;
}
