// What the game's windows say of an item type.
#pragma once

#include <cstdint>

// The text id naming an item type's upgrade component: flags 0x10000 the
// first kind, 0x100000 the second, 0x4000000 always 39906; 100298 when the
// type has none. Until the types' component table comes, the first kind is
// the type's name and the second none.
uint32_t GmItemTypeGetComponentText(uint32_t itemType, uint32_t flags);
