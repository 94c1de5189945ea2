// Missions, maps, worlds and chapters: the row of every map the client can
// enter, the chapters' and worlds' map lists, the world rows with their tile
// grids and the world map's tile files, and the chapters' names. Constant for
// the whole process.
//
// Every accessor asserts its bounds: an index out of range is the caller's
// fault. Map ids from servers are checked against MISSIONS first.
#pragma once

#include <cstdint>

constexpr uint32_t MISSIONS = 877;  // also the map id of none inside rows
constexpr uint32_t CONST_MISSIONS = MISSIONS;
constexpr uint32_t CHAPTERS = 6;
constexpr uint32_t WORLDS = 9;
constexpr uint32_t WORLD_TILED = 7;          // worlds 0..6 have tile files
constexpr uint32_t WORLD_MISSION_LISTS = 6;  // worlds with a map list

// Map flags (word 4).
constexpr uint32_t MISSION_FLAG_NO_LOCATION = 0x400;       // no stored location
constexpr uint32_t MISSION_FLAG_REFUSE_LIMITED = 0x40000;  // refuses skill flags 0x80000, 0x2000000
constexpr uint32_t MISSION_CATEGORY_RESTRICTED = 5;        // no weapon bar, type-29 skill rules
constexpr uint32_t MISSION_ELITE_ALLOWED = 20;             // word 13 that lets type 1 take elites

// 31 words per map.
struct MissionClientData {
    uint32_t category;      // 0..5
    uint32_t region;        // 0..9
    uint32_t subRegion;     // location tags
    uint32_t type;          // map type 0..20
    uint32_t flags;         // MISSION_FLAG_*
    uint32_t fileId;        // the map's archive file
    uint32_t party[4];      // party search and formation numbers
    uint32_t small[4];      // small[3]: MISSION_ELITE_ALLOWED in almost every row
    uint32_t period;        // 1440 in almost every row
    uint32_t successor;     // map id, MISSIONS for none
    uint32_t markerX, markerY;  // the map's marker on the world map
    uint32_t rect[4];           // left, top, right, bottom on the world map
    uint32_t rectAlt[4];        // a second rectangle, or zeros
    uint32_t extraFileId;       // 0 in most rows
    uint32_t value27;
    uint32_t observerValue;     // read by the observer list
    uint32_t nameText;
    uint32_t descText;
};
static_assert(sizeof(MissionClientData) == 31 * 4);

struct MissionChapterData {
    uint32_t maps[3];  // MISSIONS for none
    uint32_t count;
    const uint32_t* list;  // count map ids
};

struct WorldData {
    uint32_t kind;
    uint32_t chunkCX, chunkCY;
    uint32_t parchmentCX, parchmentCY;
    uint32_t tileSize;  // 512
    uint32_t satelliteCX, satelliteCY;
    uint32_t originX, originY;
    uint32_t width, height;
};

// A tile of a world map's grid.
struct WorldMapTile {
    uint32_t x, y;
};

const MissionClientData* ConstMissionGet(uint32_t map);                // below MISSIONS
const MissionChapterData* ConstMissionGetChapterData(uint32_t chapter);  // below CHAPTERS
// The map ids of a world (below WORLD_MISSION_LISTS) and their count.
const uint32_t* ConstMissionGetWorldMissions(uint32_t world, uint32_t* count);
const WorldData* ConstWorldGet(uint32_t world);  // below WORLDS

// The archive file-id path of a tile of a world map (world below WORLDS);
// null for worlds without tiles (above 6). The tile must lie in the world's
// grid of that kind (chunk, parchment or satellite).
const wchar_t* ConstWorldMapGetChunkFile(uint32_t world, WorldMapTile chunk);
const wchar_t* ConstWorldMapGetParchmentFile(uint32_t world, WorldMapTile parchment);
const wchar_t* ConstWorldMapGetSatelliteFile(uint32_t world, WorldMapTile satellite);

// Text ids of the chapters' names (chapter below CHAPTERS).
uint32_t ConstChapterGetCreateName(uint32_t chapter);
uint32_t ConstChapterGetShortName(uint32_t chapter);
uint32_t ConstChapterGetName(uint32_t chapter);
