// The accessors of the mission, chapter and world tables; the rows are
// generated (constmissiondata.cpp), the chapters' names are fixed here.
#include "game/const/constmission.h"

#include "base/os/oserr.h"
#include "game/const/constdata.h"

namespace {

// Three parallel arrays indexed by chapter. When CHAPTERS grows each needs a new entry, as a short
// initializer compiles and leaves text id 0.
const uint32_t s_chapterCreateName[CHAPTERS] = {41844, 41845, 41846, 41847, 57896, 72577};
const uint32_t s_chapterShortName[CHAPTERS] = {2153, 2155, 40924, 40926, 57897, 72578};
const uint32_t s_chapterName[CHAPTERS] = {2154, 40923, 40925, 40927, 57898, 72579};

// Tiles are stored row by row: in a grid 4 wide, x 3 and y 2 is entry 2 * 4 + 3 = 11. The caller
// must check x against cx first, since x 4 in row 0 would otherwise pass as the first tile of row
// 1.
const wchar_t* TileFile(const WorldTileList& files, uint32_t cx, uint32_t x, uint32_t y) {
    const uint32_t offset = y * cx + x;
    // Catches a file list shorter than the grid its world row declares.
    ASSERT_TEXT(offset < files.count, "offset < files.count");
    return files.files[offset];
}

}  // namespace

const MissionClientData* ConstMissionGet(uint32_t map) {
    // MISSIONS, which marks no map inside rows, is fatal here, so a successor must be compared
    // with it before being looked up.
    ASSERT_TEXT(map < MISSIONS, "index < arrsize(s_missionClientData)");
    return &s_missionClientData[map];
}

const MissionChapterData* ConstMissionGetChapterData(uint32_t chapter) {
    ASSERT_TEXT(chapter < CHAPTERS, "index < arrsize(s_missionChapterData)");
    return &s_missionChapterData[chapter];
}

const uint32_t* ConstMissionGetWorldMissions(uint32_t world, uint32_t* count) {
    ASSERT_TEXT(world < WORLD_MISSION_LISTS, "index < arrsize(s_worldMissions)");
    // The count is optional; the list is returned either way.
    if (count)
        *count = s_worldMissions[world].count;
    return s_worldMissions[world].maps;
}

const WorldData* ConstWorldGet(uint32_t world) {
    ASSERT_TEXT(world < WORLDS, "index < arrsize(s_worldData)");
    return &s_worldData[world];
}

const wchar_t* ConstWorldMapGetChunkFile(uint32_t world, WorldMapTile chunk) {
    ASSERT_TEXT(world < WORLDS, "world < WORLDS");
    // Worlds 7 and 8 are valid but have no tiles. They must leave before s_worldTiles is indexed,
    // and the tile's coordinates are then not checked at all.
    if (world >= WORLD_TILED)
        return nullptr;
    const WorldData& worldData = s_worldData[world];
    ASSERT_TEXT(chunk.x < worldData.chunkCX, "chunk.x < worldData.chunkCX");
    ASSERT_TEXT(chunk.y < worldData.chunkCY, "chunk.y < worldData.chunkCY");
    return TileFile(s_worldTiles[world].chunk, worldData.chunkCX, chunk.x, chunk.y);
}

const wchar_t* ConstWorldMapGetParchmentFile(uint32_t world, WorldMapTile parchment) {
    ASSERT_TEXT(world < WORLDS, "world < WORLDS");
    if (world >= WORLD_TILED)
        return nullptr;
    // Each kind of tile has a grid of its own. The width given to TileFile must belong to the same
    // kind as the file list, or the offset names another tile.
    const WorldData& worldData = s_worldData[world];
    ASSERT_TEXT(parchment.x < worldData.parchmentCX, "parchment.x < worldData.parchmentCX");
    ASSERT_TEXT(parchment.y < worldData.parchmentCY, "parchment.y < worldData.parchmentCY");
    return TileFile(s_worldTiles[world].parchment, worldData.parchmentCX, parchment.x, parchment.y);
}

const wchar_t* ConstWorldMapGetSatelliteFile(uint32_t world, WorldMapTile satellite) {
    ASSERT_TEXT(world < WORLDS, "world < WORLDS");
    if (world >= WORLD_TILED)
        return nullptr;
    const WorldData& worldData = s_worldData[world];
    ASSERT_TEXT(satellite.x < worldData.satelliteCX, "satellite.x < worldData.satelliteCX");
    ASSERT_TEXT(satellite.y < worldData.satelliteCY, "satellite.y < worldData.satelliteCY");
    return TileFile(s_worldTiles[world].satellite, worldData.satelliteCX, satellite.x, satellite.y);
}

// Chapters count from 0 here, while ConstItemGetStarterItem counts them from 1. The result is a
// text id, still to be turned into text.
uint32_t ConstChapterGetCreateName(uint32_t chapter) {
    ASSERT_TEXT(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterCreateName[chapter];
}

uint32_t ConstChapterGetShortName(uint32_t chapter) {
    ASSERT_TEXT(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterShortName[chapter];
}

uint32_t ConstChapterGetName(uint32_t chapter) {
    ASSERT_TEXT(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterName[chapter];
}
