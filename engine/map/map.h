// The world map's settings that the UI uses.
#pragma once

#include <cstdint>

// Settings of MapSetPref.
enum : uint32_t {
    MAP_PREF_REFLECTIONS = 1,
    MAP_PREF_TERRAIN_QUALITY = 2,
    MAP_PREF_NO_LOD = 3,  // 1: no detail levels
};

void MapSetPref(uint32_t type, uint32_t value);
// The value last set (0 before any).
uint32_t MapGetPref(uint32_t type);
// Applies the settings to the loaded map (if any).
void MapApplyPrefs();
