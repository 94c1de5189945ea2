// The start menu's items as the game view sees them.
#pragma once

#include <cstdint>

// Whether start-menu item 0..16 is available to the player.
bool GmStartMenuIsAvailable(uint32_t item);
// The next start-menu item after *cursor (start at 0) whose shortcut is the
// key action: stored in *item; false at the end.
bool GmStartMenuEnumKeyItems(uint32_t key, uint32_t* cursor, uint32_t* item);
