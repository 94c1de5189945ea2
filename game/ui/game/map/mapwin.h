// The world map window's queries that other windows ask.
#pragma once

#include <cstdint>

struct MissionClientData;

// The whole current map counts as explored: while observing, or in a map
// that is not an outpost, has its own minimap image and carries map flag
// 0x40000.
bool MapWinIsFullyExplored();
// The rule for a given state: observing, the map kind (MissionCliGetMap)
// and the map's mission row (null without a map).
bool MapWinIsFullyExploredFor(bool observing, uint32_t mapKind, const MissionClientData* row);

// The map window shows the current map's own image in place of the tiled
// world map (the compass asks too): the same rule as above.
bool MapIsImageMode();
