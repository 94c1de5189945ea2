// The loaded map: the MapData object that the current property context holds
// in slot 5, the bloat state, and the four passes over a map (load, create,
// destroy, bloat) with the opening of a map file from the archive.
//
// Map images are outside input: every flaw of one ends in a log line and a
// null or false result. The fatal checks are the program's misuse (a map
// type, a stage, a second load of a member). Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"
#include "engine/map/mapfile.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapprogress.h"

// The property-context slot of the current map.
constexpr int MAP_PROP_SLOT = 5;

struct CubeMap;
struct Environment;
struct MapCollision;
struct MapLights;
struct MapSounds;
struct MapVisData;
struct MapWater;
struct Locations;
struct Occluders;
struct PathState;
struct PathEngineBridge;
struct Props;
struct Shore;
struct Sight;
struct Terrain;
struct Zones;

// Update flags.
enum : uint32_t {
    MAP_UPDATE_SINCE_VIEW = 1,  // an update ran since creation or the last view render
    MAP_UPDATE_PRESENTED = 2,   // the first frame after creation was presented
};

// Render flags (every bit set at creation).
enum : uint32_t {
    MAP_RENDER_OVERLAYS = 1,
    MAP_RENDER_WATER = 2,  // water visible, set by each update
};

struct MapData {
    uint32_t type;
    MapParams params;
    Locations* locations;
    MapMission mission;
    PathState* path;
    PathEngineBridge* pathEngine;
    Props* props;
    Sight* sight;
    Terrain* terrain;
    MapCollision* collision;
    uint32_t missionId;
    uint32_t frameCount;
    MathVec3 eye, target, up;  // the camera of the last update
    uint32_t paused;
    uint32_t updateFlags;
    uint32_t walkableDebug;
    CubeMap* cubeMap;
    Environment* environment;
    MapLights* light;
    MapOverlays overlays;
    uint32_t renderFlags;
    TArray<HGrModel> renderModels;  // references, only during one pass
    Occluders* occluders;
    Shore* shore;
    MapSounds* sound;
    MapVisData* visData;
    MapWater* water;
    Zones* zones;
};

// What the bloat of one kind leaves for the later kinds of the same bloat.
struct MapBloatState {
    MapParams params;
    Props* props;
    Zones* zones;
    Terrain* terrain;
    MapCollision* collision;
};

// The current map (slot 5), or null.
MapData* MapGetData();

// Loads a map from a chunk-container image in memory (container type 1 or
// 3): each kind of the map type's list in order, a missing kind created
// empty. Null, with the report line, when the image is no map container or a
// chunk is missing or corrupt. Only map type 0 has load handlers.
MapData* MapDataLoad(uint32_t type, const wchar_t* fileName, unsigned bytes, const void* data,
                     MapProgress* progress);
// An empty map of the given size (whole chunks); never null.
MapData* MapDataCreate(uint32_t type, MapDims dims, MapProgress* progress);
// Destroys a map of either of the two above.
void MapDataDestroy(MapData* map);

// Called for each dependency name while bloating: the name to store
// (capacity 260 characters) in `out`.
using MapBloatNameProc = const wchar_t* (*)(const wchar_t* name, unsigned capacity, wchar_t* out,
                                            void* user);
// Appends to `target` a container of the map type's container type with
// every chunk at `stage`, built from the image one stage below it. False,
// with the report line and nothing appended, when the image is no map
// container or a chunk is missing or corrupt.
bool MapDataBloat(const wchar_t* fileName, unsigned bytes, const void* data, uint32_t type,
                  uint32_t stage, MapProgress* progress, TArray<uint8_t>* target,
                  MapBloatNameProc nameProc, void* user);
// Bloats a stripped image and writes the result as stream 1 of the archive
// file id (`target` is emptied first and holds the result).
bool MapBloatFile(uint32_t fileId, uint32_t type, unsigned bytes, const void* data,
                  TArray<uint8_t>* target, MapProgress* progress);
// Opens and loads a map file: "(null)" makes an empty 6144 x 6144 map; an
// archive id path loads stream 1 and, when that fails, re-bloats it once from
// stream 0; a disk file loads as it is. Null with "Map '%s' failed to load"
// when no map results.
MapData* MapLoad(const wchar_t* fileName, uint32_t type, MapProgress* progress);

// The reflection level (preference 1) and the vis debug display (preference
// 0) as the frame passes read them.
int32_t MapGetReflectionLevel();
int32_t MapGetVisDebug();
