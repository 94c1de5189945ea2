// The map facade: how the rest of the program reaches the current map.
//
// The current map lives in slot 5 of the calling thread's property context
// (mapdata.h): only MapCreate sets it and only MapDestroy clears it. Each
// call finds it there and forwards to the component that answers. Calls
// other than MapIsCreated, MapSetRunning, MapApplyPrefs, MapDestroy and the
// preferences need a current map (a programming error without one). Game
// thread only; nothing locks.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapprogress.h"
#include "engine/services/partition.h"

// Preferences (process-wide) of MapSetPref / MapGetPref.
enum : uint32_t {
    MAP_PREF_VIS_DEBUG = 0,        // 1 draws the visibility debug models
    MAP_PREF_REFLECTIONS = 1,      // reflection level 0..3 (1 at start; the terrain's)
    MAP_PREF_TERRAIN_QUALITY = 2,  // the terrain's texture quality 0..4 (2 at start)
    MAP_PREF_NO_LOD = 3,           // the detail boost: 1 on (off at start)
};

// Stores a preference; pref 3 switches the detail boost on or off (its
// factors change only when the value does); other numbers change nothing.
void MapSetPref(uint32_t pref, int32_t value);
// Prefs 0 to 2 ("No valid case for switch variable 'pref'" above 2, answered
// as pref 2).
int32_t MapGetPref(uint32_t pref);
// Re-applies the terrain's preferences to the current map (nothing without one).
void MapApplyPrefs();

// Loads the map file (an archive id path, a disk file or "(null)") and makes
// it current, destroying the map that was; a file that does not load gives
// the default 6144 x 6144 map with "Creating default map". The progress
// callback (or null) sees the load's position. False only when no map could
// be made at all. A null file name is fatal ("filename").
bool MapCreate(const wchar_t* fileName, MapProgressCallback callback, uint32_t user);
// Destroys the current map (if any), stopping every sound with a fade.
void MapDestroy();
bool MapIsCreated();
// Freeze and resume the animated parts for a cinematic; MapSetPaused needs a
// map, MapSetRunning does nothing without one.
void MapSetPaused();
void MapSetRunning();
void MapSetMissionId(uint32_t missionId);
uint32_t MapGetMissionId();
// The map rectangle {x0, y0, x1, y1}.
void MapGetRect(float out[4]);
// A cell of a partition around the eye that the visibility grids mark:
// tag bit 0 for the first grid, bit 1 for the second.
struct MapVisCell {
    IPartition::Cell* cell;
    uint32_t tag;
};
// The occupied cells of a partition (cells of 2^(level + 1) tiles, level 0
// to 3) within cellRadius cells of the eye that the visibility grids of the
// level (views 1 and 0, in that order) mark, row by row; out is emptied
// first.
void MapQueryVisibleCells(IPartition* partition, const MathVec3& eye, uint32_t cellRadius,
                          uint32_t level, std::vector<MapVisCell>* out);

// Bloats a stripped map image received for an archive file id and stores it
// as stream 1 of that id (map type 0, a fresh progress with the callback).
// buffer (or null: a local one) receives the bloated image. Game thread only:
// the bloat touches the model layer and process-wide settings.
bool MapBloatToArchive(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>* buffer,
                       MapProgressCallback callback, uint32_t user);

// ---------------------------------------------------------------------------
// Per frame (mapframe.cpp): MapUpdate, then MapRenderReflection, then
// MapRenderBegin, then the caller draws its list.

// Advances every component to the camera (eye, target, up); the unit view
// direction goes to *viewDirection.
void MapUpdate(float elapsed, const MathVec3& eye, const MathVec3& target, const MathVec3& up,
               MathVec3* viewDirection);
// Hands the water reflection of the map (and of the caller's extra models)
// to the water; nothing when no water is in view.
void MapRenderReflection(float elapsed, uint32_t extraCount, const HGrModel* extraModels);
// Appends the main pass's models to `models` (each a reference the caller
// closes); the view is attached to them and, when given, to every model of
// `extra`. clear (or null): whether to clear the colour, *clearColor with
// what.
void MapRenderBegin(float elapsed, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear,
                    GrColor* clearColor);
// Draws the map from another camera into the texture (or, with null, through
// the post-processing chain) and puts every component back at the main
// camera.
void MapRenderView(const MathVec3& eye, const MathVec3& target, const MathVec3& up, HGrTexture renderTarget);

// ---------------------------------------------------------------------------
// Asked by the mission and cinematic clients.

// Whether the loaded map lacks path maps; whether its path data is
// consistent (mapquery.h).
bool MapHasNoPathMaps();
bool MapIsPathConsistent();
// The terrain's chunk work during a cinematic: 1 runs, 0 pauses (nothing
// without a map: the cinematic's script comes from the server).
void MapSetTerrainUpdate(uint32_t on);
// Fades the environment to (environment, tag) over seconds.
void MapFadeEnvironment(uint32_t environment, uint32_t tag, float seconds);
// Installs the mission client's fixed environment override set with mode 0
// or 1; removes it.
void MapSetEnvironmentOverride(uint32_t mode);
void MapClearEnvironmentOverride();
// --- Walking on the path maps (the controlled character's way points;
// mapquery.cpp, with the other queries of mapquery.h).
#include "engine/agent/agent.h"
// The way points of a walk from start along direction for its length,
// sliding along walls, at most maxPoints of them into points; returns how
// many were written (a zero direction gives start itself).
unsigned MapWalkDir(const AgentPoint& start, MathVec2 direction, AgentPoint* points,
                    unsigned maxPoints);
// The way points of a route from start to goal no longer than radius: the
// straight walk when it reaches the goal, else the route search; the goal
// alone when it equals start.
unsigned MapFindPathTo(const AgentPoint& start, const AgentPoint& goal, float radius,
                       AgentPoint* points, unsigned maxPoints);
// The length of the route between two points (+infinity when there is none
// within 100000 units).
float MapFindPath(const AgentPoint& from, const AgentPoint& to);
// Whether an agent can stand at the point.
bool MapIsPointWalkable(const AgentPoint& point);
