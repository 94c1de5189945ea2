// The world map window's queries that other windows ask.
#pragma once

// The whole current map counts as explored: while observing, or in a map
// that is not an outpost, has its own minimap image and carries map flag
// 0x40000.
bool MapWinIsFullyExplored();
