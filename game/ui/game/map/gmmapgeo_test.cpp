// The map view's coordinates and border geometry.
#include <cmath>
#include <vector>

#include "game/const/constmission.h"
#include "game/ui/game/map/gmmapgeo.h"
#include "testsupport/vh_test.h"

namespace {

// Checks the world-map coordinate rules and the border geometry against numbers worked out by
// hand. GeoTestRow fills a zeroed mission row with a world, two rectangles and an optional marker,
// and the rectangle and marker tests hand such rows straight to the plain functions, so no client
// state has to be set up. The tests share no mutable state and can run in any order. Only the
// border test reads a real table row, world 0 from ConstWorldGet, so its expected corners depend
// on that row's mapped size and parchment counts.
MissionClientData GeoTestRow(uint32_t world, std::vector<uint32_t> outpost, std::vector<uint32_t> explorable,
                             uint32_t markerX = 0, uint32_t markerY = 0) {
    MissionClientData row{};
    row.region = world;
    // The vectors are copied whole into four-word arrays, so neither may hold more than four
    // values.
    std::copy(outpost.begin(), outpost.end(), row.rect);
    std::copy(explorable.begin(), explorable.end(), row.rectAlt);
    row.markerX = markerX;
    row.markerY = markerY;
    return row;
}

TEST(MapGeo, MissionRectanglesOfOutpostsAndExplorableMaps) {
    const std::vector<uint32_t> zero = {0, 0, 0, 0}, out = {10, 20, 30, 40}, expl = {100, 200, 300, 400};
    struct Case {
        const char* what;
        std::vector<uint32_t> outpost, explorable;
        uint32_t kind;
        std::vector<uint32_t> rect;
    };
    const Case cases[] = {
        {"outpost", out, expl, 0, out},
        {"outpost without its own rectangle", zero, expl, 0, expl},
        {"explorable", out, expl, 1, expl},
        {"explorable without its own rectangle", out, zero, 1, out},
        {"no map kind counts as explorable", out, expl, 2, expl},
        {"neither", zero, zero, 1, zero},
    };
    for (const Case& c : cases) {
        // The nines make sure that the function writes all four words, even when the answer is all
        // zeros.
        uint32_t rect[4] = {9, 9, 9, 9};
        MapGetMissionWorldRectFor(GeoTestRow(0, c.outpost, c.explorable), c.kind, rect);
        EXPECT_EQ(std::vector<uint32_t>(rect, rect + 4), c.rect) << c.what;
    }
}

TEST(MapGeo, WorldPointsInWorldMapUnits) {
    const uint32_t mission[4] = {1000, 2000, 1100, 2050};
    const float mapRect[4] = {-4800, -2400, 4800, 2400};  // 100 x 50 map units
    MapPoint p = MapWorldToWorldMapFor(mission, mapRect, -4800, 2400);  // the map's north-west corner
    EXPECT_FLOAT_EQ(p.x, 1000);
    EXPECT_FLOAT_EQ(p.y, 2000);
    // East: (96 + 4800) / 96 = 51 units past 1000. South: (2400 + 960) / 96 = 35 units past 2000.
    p = MapWorldToWorldMapFor(mission, mapRect, 96, -960);
    EXPECT_FLOAT_EQ(p.x, 1051);
    EXPECT_FLOAT_EQ(p.y, 2035);
    // An empty mission rectangle gives its corner.
    const uint32_t empty[4] = {700, 800, 700, 900};
    // Only the width is empty here, the height is 100; one empty side is enough.
    p = MapWorldToWorldMapFor(empty, mapRect, 96, -960);
    EXPECT_FLOAT_EQ(p.x, 700);
    EXPECT_FLOAT_EQ(p.y, 800);
}

TEST(MapGeo, MissionWorldPointCases) {
    const uint32_t mission[4] = {0, 0, 10, 10}, empty[4] = {5, 5, 5, 9};
    // This row has a marker and an outpost rectangle, so the absent cases that use it can only
    // come from the map id, the mission rectangle or the world.
    const MissionClientData marked = GeoTestRow(2, {10, 20, 31, 41}, {0, 0, 0, 0}, 500, 600);
    // The explorable sums are odd on x, 100 + 301 = 401, and on y, 200 + 403 = 603, so integer
    // halving gives 200 and 301 where float halving would give 200.5 and 301.5.
    const MissionClientData centred = GeoTestRow(2, {10, 20, 31, 41}, {100, 200, 301, 403});
    const MissionClientData bare = GeoTestRow(2, {0, 0, 0, 0}, {0, 0, 0, 0});
    struct Case {
        const char* what;
        const uint32_t* mission;
        uint32_t mapId;
        const MissionClientData* row;
        uint32_t kind, world;
        bool absent;
        float x, y;
    };
    const Case cases[] = {
        {"no map", mission, MISSIONS, &marked, 1, 2, true, 0, 0},
        {"an empty mission rectangle", empty, 5, &marked, 1, 2, true, 0, 0},
        {"another world", mission, 5, &marked, 1, 3, true, 0, 0},
        {"its world-map point, 35 up", mission, 5, &marked, 1, 2, false, 500, 565},
        {"the explorable rectangle's centre, halved as integers", mission, 5, &centred, 1, 2, false, 200, 301},
        {"the outpost rectangle's centre in an outpost", mission, 5, &centred, 0, 2, false, 20, 30},
        {"no point and no rectangle", mission, 5, &bare, 1, 2, true, 0, 0},
    };
    for (const Case& c : cases) {
        const MapPoint p = MapGetMissionWorldPointFor(c.mission, c.mapId, c.row, c.kind, c.world);
        EXPECT_EQ(MapPointIsAbsent(p), c.absent) << c.what;
        // An absent point holds infinities, so the coordinates are compared only for cases that
        // expect a point.
        if (!c.absent) {
            EXPECT_FLOAT_EQ(p.x, c.x) << c.what;
            EXPECT_FLOAT_EQ(p.y, c.y) << c.what;
        }
    }
    EXPECT_TRUE(MapFootprintsAllowed(1, 0x4));
    EXPECT_FALSE(MapFootprintsAllowed(0, 0));        // an outpost
    EXPECT_FALSE(MapFootprintsAllowed(1, 0x40004));  // flag 0x40000
}

TEST(MapGeo, BorderOfTheContentRectangle) {
    const WorldData& world0 = *ConstWorldGet(0);  // 4 x 8 parchment tiles: inset 28; mapped 0..8192 x 0..9216
    // Content over the mapped area: fade 85.
    const float content[4] = {100, -3000, 2100, -1000};
    const float outer[4] = {0, -3500, 2500, -500};
    MapBorderVertex v[MAP_BORDER_VERTICES];
    uint16_t ix[MAP_BORDER_INDICES];
    MapBuildBorderVertices(content, outer, world0, v, ix);
    // The inset of 28 moves each content edge inward: 100 + 28 = 128 and -3000 + 28 = -2972 at the
    // low ends, 2100 - 28 = 2072 and -1000 - 28 = -1028 at the high ends.
    const float x0 = 128, y0 = -2972, x1 = 2072, y1 = -1028, F = 85;
    const float expected[MAP_BORDER_VERTICES][2] = {
        {x0, y1},     {x0 + F, y1}, {x0, y0},     {x0 + F, y0}, {x1 - F, y1}, {x1, y1},
        {x1 - F, y0}, {x1, y0},     {x0, y1 - F}, {x1, y1 - F}, {x0, y0 + F}, {x1, y0 + F},
        {0, -500},    {2500, -500}, {0, -3500},   {2500, -3500},
    };
    // True marks the eight vertices at the inner side of a fade band, which take the ramp's last
    // row; the inset corners and the outer corners take the first.
    const bool lastRow[MAP_BORDER_VERTICES] = {0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    for (uint32_t k = 0; k < MAP_BORDER_VERTICES; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].y, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].u, lastRow[k] ? 31.5f / 32 : 0.5f / 32) << k;
        EXPECT_EQ(v[k].u, v[k].v) << k;
    }
    // Only the first quad, the left fade band, and the last one, the outer ring's y0 side, are
    // compared.
    EXPECT_EQ(std::vector<uint16_t>(ix, ix + 6), std::vector<uint16_t>({0, 1, 3, 0, 3, 2}));
    EXPECT_EQ(std::vector<uint16_t>(ix + 42, ix + 48), std::vector<uint16_t>({14, 2, 15, 2, 7, 15}));
    // Content off the mapped area: fade 16.
    const float off[4] = {9000, -3000, 10000, -1000};
    EXPECT_EQ(MapBorderFadeWidth(off, world0), 16.0f);
    // The x overlap is 8192 - 8192 = 0, and the rule needs more than 0.
    const float touching[4] = {8192, -3000, 9000, -1000};  // shares an edge only
    EXPECT_EQ(MapBorderFadeWidth(touching, world0), 16.0f);
    EXPECT_EQ(MapBorderFadeWidth(content, world0), 85.0f);

    // The ramp: 255 at the top row, 0 at the bottom, falling by 255 / 31.
    EXPECT_EQ(MapBorderRampRow(0), 255);
    // Row 1 subtracts 8.2 cut to 8, row 15 subtracts 123.4 cut to 123, and row 30 subtracts 246.8
    // cut to 246.
    EXPECT_EQ(MapBorderRampRow(1), 247);
    EXPECT_EQ(MapBorderRampRow(15), 132);
    EXPECT_EQ(MapBorderRampRow(30), 9);
    EXPECT_EQ(MapBorderRampRow(31), 0);

    // A larger view grows the outer rectangle; a smaller one keeps it.
    float grown[4] = {100, -3000, 2100, -1000};
    const float larger[4] = {-50, -3100, 2300, -900}, smaller[4] = {500, -2000, 900, -1500};
    // All four edges move here, so each comparison in MapGrowRect is exercised.
    EXPECT_TRUE(MapGrowRect(grown, larger));
    EXPECT_EQ(std::vector<float>(grown, grown + 4), std::vector<float>({-50, -3100, 2300, -900}));
    EXPECT_FALSE(MapGrowRect(grown, smaller));
    EXPECT_EQ(std::vector<float>(grown, grown + 4), std::vector<float>({-50, -3100, 2300, -900}));
}

}  // namespace
