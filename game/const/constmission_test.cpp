/*
 * Checks the mission, chapter and world tables through their accessors, comparing rows with
 * literal values or bounds. Each test also asks for an index just past the end and expects the
 * exact text of the accessor's assertion, so rewording an assertion breaks these tests. Some
 * checks read a row as an array of 32-bit words, which pins the field order as well as the values.
 * The tests share no state and can run in any order.
 */
#include "game/const/constmission.h"

#include <cwchar>
#include <set>
#include <string>

#include "testsupport/vh_test.h"

namespace {

// Expected file counts for one world's three grids. Each is the grid's width times its height, so
// world 0 has 16 x 32 = 512 chunks.
struct TileCase {
    uint32_t world;
    uint32_t chunks, parchments, satellites;
};

using TileGet = const wchar_t* (*)(uint32_t, WorldMapTile);

}  // namespace

TEST(ConstMissionTest, MissionRows) {
    uint32_t eliteWord = 0, noLocation = 0;
    std::set<uint32_t> types;
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const MissionClientData& row = *ConstMissionGet(map);
        SCOPED_TRACE(map);
        EXPECT_LE(row.category, 5u);
        EXPECT_LE(row.region, 9u);
        EXPECT_LE(row.type, 20u);
        // MISSIONS itself is accepted here although it is no row: ConstMissionGet asserts on it,
        // so a successor must be compared with MISSIONS before it is looked up.
        EXPECT_LE(row.successor, MISSIONS);
        // The comparison adds 0 or 1, so this counts matching rows.
        eliteWord += row.small[3] == MISSION_ELITE_ALLOWED;
        noLocation += (row.flags & MISSION_FLAG_NO_LOCATION) != 0;
        types.insert(row.type);
    }
    // An exact count, so table rows that gain or lose this value need the number changed here too.
    EXPECT_EQ(eliteWord, 873u);
    // The callers' rules have rows to act on.
    EXPECT_GT(noLocation, 0u);
    for (uint32_t type : {1u, 2u, 14u, 18u, 19u})
        EXPECT_TRUE(types.count(type)) << type;
    // Word 3 and 4 are the type and the flags.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(ConstMissionGet(1));
    // Reading by word index catches a field inserted, removed or resized ahead of these, which
    // named access alone would not show.
    EXPECT_EQ(words[3], ConstMissionGet(1)->type);
    EXPECT_EQ(words[4], ConstMissionGet(1)->flags);
    EXPECT_EQ(words[29], ConstMissionGet(1)->nameText);
    EXPECT_ASSERTS(ConstMissionGet(MISSIONS), "index < arrsize(s_missionClientData)");
}

TEST(ConstMissionTest, ChaptersAndWorldLists) {
    const MissionChapterData& first = *ConstMissionGetChapterData(0);
    EXPECT_EQ(first.maps[0], 248u);
    EXPECT_EQ(first.maps[1], 315u);
    EXPECT_EQ(first.maps[2], 280u);
    // The count belongs to list, not to maps: here it is 2 while three maps are set.
    EXPECT_EQ(first.count, 2u);
    // A chapter without missions still has a row, with a zero count and MISSIONS filling its maps.
    for (uint32_t chapter : {4u, 5u}) {
        const MissionChapterData& none = *ConstMissionGetChapterData(chapter);
        EXPECT_EQ(none.count, 0u);
        for (uint32_t map : none.maps)
            EXPECT_EQ(map, MISSIONS);
    }
    for (uint32_t chapter = 0; chapter < CHAPTERS; ++chapter) {
        const MissionChapterData& row = *ConstMissionGetChapterData(chapter);
        for (uint32_t i = 0; i < row.count; ++i)
            EXPECT_LT(row.list[i], MISSIONS) << chapter;
    }
    EXPECT_ASSERTS(ConstMissionGetChapterData(CHAPTERS), "index < arrsize(s_missionChapterData)");

    const uint32_t counts[WORLD_MISSION_LISTS] = {362, 15, 168, 183, 123, 24};
    // Declared outside the world loop, so that a map repeated in a later world's list is found as
    // well as one repeated within a list.
    std::set<uint32_t> seen;
    for (uint32_t world = 0; world < WORLD_MISSION_LISTS; ++world) {
        uint32_t count = 0;
        const uint32_t* maps = ConstMissionGetWorldMissions(world, &count);
        EXPECT_EQ(count, counts[world]);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_GT(maps[i], 0u);
            EXPECT_LT(maps[i], MISSIONS);
            EXPECT_TRUE(seen.insert(maps[i]).second) << "map " << maps[i] << " in two worlds";
        }
    }
    uint32_t count = 0;
    EXPECT_ASSERTS(ConstMissionGetWorldMissions(6, &count), "index < arrsize(s_worldMissions)");

    const uint32_t create[] = {41844, 41845, 41846, 41847, 57896, 72577};
    const uint32_t shortName[] = {2153, 2155, 40924, 40926, 57897, 72578};
    const uint32_t name[] = {2154, 40923, 40925, 40927, 57898, 72579};
    for (uint32_t c = 0; c < CHAPTERS; ++c) {
        EXPECT_EQ(ConstChapterGetCreateName(c), create[c]);
        EXPECT_EQ(ConstChapterGetShortName(c), shortName[c]);
        EXPECT_EQ(ConstChapterGetName(c), name[c]);
    }
    EXPECT_ASSERTS(ConstChapterGetCreateName(6), "chapter < CHAPTERS");
    EXPECT_ASSERTS(ConstChapterGetShortName(6), "chapter < CHAPTERS");
    EXPECT_ASSERTS(ConstChapterGetName(6), "chapter < CHAPTERS");
}

TEST(ConstMissionTest, WorldRows) {
    const uint32_t rows[WORLDS][12] = {
        {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
        {1, 4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
        {2, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
        {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
        {3, 16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},
        {3, 4, 8, 2, 4, 512, 1, 2, 384, 0, 1664, 960},
        {4, 8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072},
        {1, 16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
        {0, 4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
    };
    // Keeps the cast below within the row: the loop reads exactly 12 words, and a field added to
    // WorldData stops the build here.
    static_assert(sizeof(WorldData) == 12 * 4);
    for (uint32_t w = 0; w < WORLDS; ++w) {
        const uint32_t* words = reinterpret_cast<const uint32_t*>(ConstWorldGet(w));
        for (uint32_t k = 0; k < 12; ++k)
            EXPECT_EQ(words[k], rows[w][k]) << w << " word " << k;
    }
    // The word comparison cannot tell which name a word has. These tie chunkCY to word 2 and
    // originX to word 8.
    EXPECT_EQ(ConstWorldGet(0)->chunkCY, 32u);
    EXPECT_EQ(ConstWorldGet(5)->originX, 384u);
    EXPECT_ASSERTS(ConstWorldGet(WORLDS), "index < arrsize(s_worldData)");
}

// Every tile of every grid has its own file; the grid is row-major.
TEST(ConstMissionTest, WorldMapTileFiles) {
    // Worlds 7 and 8 are left out because they have no tile files, although their rows do give
    // grid sizes.
    const TileCase cases[] = {{0, 512, 32, 8}, {1, 32, 2, 2},   {2, 192, 12, 4}, {3, 32, 8, 2},
                              {4, 192, 12, 4}, {5, 32, 8, 2},   {6, 128, 8, 8}};
    std::set<std::wstring> files;
    size_t total = 0;
    for (const TileCase& c : cases) {
        const WorldData& w = *ConstWorldGet(c.world);
        // Pairs each accessor with its own grid's size, so one loop serves the three kinds of
        // tile.
        const struct {
            TileGet get;
            uint32_t cx, cy, count;
        } grids[] = {{ConstWorldMapGetChunkFile, w.chunkCX, w.chunkCY, c.chunks},
                     {ConstWorldMapGetParchmentFile, w.parchmentCX, w.parchmentCY, c.parchments},
                     {ConstWorldMapGetSatelliteFile, w.satelliteCX, w.satelliteCY, c.satellites}};
        for (const auto& g : grids) {
            EXPECT_EQ(g.cx * g.cy, g.count) << c.world;
            for (uint32_t y = 0; y < g.cy; ++y) {
                for (uint32_t x = 0; x < g.cx; ++x) {
                    const wchar_t* path = g.get(c.world, {x, y});
                    // The fatal form leaves the test on null, before wcslen and the set read
                    // through the pointer.
                    ASSERT_NE(path, nullptr);
                    EXPECT_EQ(std::wcslen(path), 2u);
                    // The set holds wstring copies, so paths are compared by their characters and
                    // not by address.
                    files.insert(path);
                    ++total;
                }
            }
        }
    }
    // Equal sizes mean no path occurs twice across worlds or kinds of tile. With the counts above,
    // both are 1232.
    EXPECT_EQ(files.size(), total);
    // Tile {15, 31} of world 0 is its 512th and last chunk file: one past
    // it in either direction is outside the grid.
    EXPECT_NE(ConstWorldMapGetChunkFile(0, {15, 31}), nullptr);
    // One coordinate at a time is out of range, so the expected text shows which check fired.
    // World 1's parchment grid is 1 x 2 and world 6's satellite grid is 2 x 4.
    EXPECT_ASSERTS(ConstWorldMapGetChunkFile(0, {16, 31}), "chunk.x < worldData.chunkCX");
    EXPECT_ASSERTS(ConstWorldMapGetChunkFile(0, {15, 32}), "chunk.y < worldData.chunkCY");
    EXPECT_ASSERTS(ConstWorldMapGetParchmentFile(1, {1, 0}), "parchment.x < worldData.parchmentCX");
    EXPECT_ASSERTS(ConstWorldMapGetParchmentFile(1, {0, 2}), "parchment.y < worldData.parchmentCY");
    EXPECT_ASSERTS(ConstWorldMapGetSatelliteFile(6, {2, 0}), "satellite.x < worldData.satelliteCX");
    EXPECT_ASSERTS(ConstWorldMapGetSatelliteFile(6, {0, 4}), "satellite.y < worldData.satelliteCY");
    // Worlds 7 and 8 have no tiles, whatever the tile asked for.
    for (uint32_t world : {7u, 8u}) {
        EXPECT_EQ(ConstWorldMapGetChunkFile(world, {0, 0}), nullptr);
        // World 7's chunk grid is 16 x 32, so {99, 99} lies outside it. Getting null and no
        // assertion shows that the lack of tiles is decided before the bounds are checked.
        EXPECT_EQ(ConstWorldMapGetChunkFile(world, {99, 99}), nullptr);
        EXPECT_EQ(ConstWorldMapGetParchmentFile(world, {99, 99}), nullptr);
        EXPECT_EQ(ConstWorldMapGetSatelliteFile(world, {99, 99}), nullptr);
    }
    EXPECT_ASSERTS(ConstWorldMapGetChunkFile(9, {0, 0}), "world < WORLDS");
    EXPECT_ASSERTS(ConstWorldMapGetParchmentFile(9, {0, 0}), "world < WORLDS");
    EXPECT_ASSERTS(ConstWorldMapGetSatelliteFile(9, {0, 0}), "world < WORLDS");
}
