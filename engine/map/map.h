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

// ---------------------------------------------------------------------------
// The loaded map: one at a time.

struct Map;
// Loads the map of a file (name as the mission client gives it) and makes
// it current; null when it cannot.
Map* MapCreate(const wchar_t* fileName);
// Destroys the current map.
void MapDestroy();
bool MapIsCreated();
void MapSetMissionId(uint32_t missionId);
// The map's world rectangle {x0, y0, x1, y1}.
void MapGetRect(float out[4]);
// Advances the map to a camera (eye, target: three floats each).
void MapUpdate(float seconds, const float eye[3], const float target[3]);
// Draws the map's models for the camera of the last update.
void MapRenderBegin();
void MapRender();
