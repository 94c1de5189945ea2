// The weapon bar: one square slot per weapon set of the player's inventory
// (the sets whose flag preferences 13..16 are set), the active set
// highlighted, and the switch to another set: a click, a hot key (bar
// message 70), a cycle key (message 71) or a weapon dropped on a slot. At
// most one switch waits for the server at a time. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Bar messages: switch to a set (param: the set as a value), cycle (param:
// 1 forward, 0 backward, as a value).
enum : uint32_t {
    WEAPON_BAR_MSG_SWITCH = 70,
    WEAPON_BAR_MSG_CYCLE = 71,
};

// Child code of the slot of set i: WEAPON_BAR_CHILD_SLOT_FIRST + i.
constexpr uint32_t WEAPON_BAR_CHILD_SLOT_FIRST = 0x10000000;
// The first flag preference of the sets (set i: + i).
constexpr uint32_t WEAPON_BAR_PREF_FLAG_FIRST_SET = 13;
// The drag of an item (its data: the item id) and the answer a slot gives
// a weapon it can take.
constexpr uint32_t WEAPON_BAR_DRAG_ITEM = 5;
constexpr uint32_t WEAPON_BAR_DROP_EQUIP = 6;
// The UI messages of the bar: the item client's set answers and the ask to
// equip a dropped item ({item, controlled agent}).
enum : uint32_t {
    WEAPON_BAR_UI_SET_ACTIVE = 0x100000E7,   // {inventory, set}
    WEAPON_BAR_UI_SET_REFUSED = 0x100000E8,  // {0, value}
    WEAPON_BAR_UI_SET_CHANGED = 0x100000E9,  // {inventory, set}
    WEAPON_BAR_UI_EQUIP_ITEM = 0x1000009D,   // {item, agent}
};

// The slots' grid of a bar of the available size: columns, rows and slot
// size; neighbouring slots overlap by a quarter of a slot.
struct WeaponBarGrid {
    uint32_t columns;
    uint32_t rows;
    float size;
};
WeaponBarGrid WeaponBarComputeGrid(float width, float height);

// The glyph cell (of a 5-column sheet) that labels a key index of the key
// map (117: no key).
uint32_t WeaponBarKeyGlyph(uint32_t keyIndex);

int WeaponBarProc(const FrameMsgHdr* hdr, void* param, void* out);
int WeaponSlotProc(const FrameMsgHdr* hdr, void* param, void* out);
