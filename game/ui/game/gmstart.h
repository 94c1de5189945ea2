// The start menu's items as the game view sees them.
#pragma once

#include <cstdint>

// Whether start-menu item 0..16 is available to the player.
bool GmStartMenuIsAvailable(uint32_t item);
