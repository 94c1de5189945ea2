// The map view's coordinates and fixed geometry, as plain functions over
// the mission and world rows: where a map lies on the world map, world
// points in world-map units, and the border that frames the mapped area.
//
// World-map units: one unit is 96 world units; x grows east, y grows south
// (opposite to world y). View space is world-map space with y negated.
#pragma once

#include <cstdint>

struct MissionClientData;
struct WorldData;

constexpr float MAP_WORLD_UNITS_PER_MAP_UNIT = 96.0f;

// A map point (x, y) in world-map units; absent is (infinity, infinity).
struct MapPoint {
    float x, y;
};
bool MapPointIsAbsent(const MapPoint& p);
MapPoint MapPointAbsent();

// The map's rectangle {x0, y0, x1, y1} on the world map from its row: in an
// outpost (mapKind MISSION_CLI_MAP_OUTPOST) the outpost rectangle (words 18
// to 21) unless all four are 0, then the explorable one (words 22 to 25);
// otherwise the other way round.
void MapGetMissionWorldRectFor(const MissionClientData& row, uint32_t mapKind, uint32_t rect[4]);
// A game-world point in world-map units through the mission's rectangle and
// the game map's rectangle mapRect (world units, y up); the rectangle's
// corner when the mission rectangle is empty.
MapPoint MapWorldToWorldMapFor(const uint32_t missionRect[4], const float mapRect[4], float x, float y);
// Where a map's marker goes: absent for no map (877), an empty mission
// rectangle or another world than currentWorld; the row's world-map point
// 35 units up, else the centre of its rectangle (halved as integers), else
// absent when that rectangle is all 0.
MapPoint MapGetMissionWorldPointFor(const uint32_t missionRect[4], uint32_t mapId, const MissionClientData* row,
                                    uint32_t mapKind, uint32_t currentWorld);
// Footprints are drawn on maps that are not outposts without flag 0x40000.
bool MapFootprintsAllowed(uint32_t mapKind, uint32_t missionFlags);

// The border around the content rectangle (view space {x0, y0, x1, y1},
// y0 below y1) out to the outer rectangle: 16 vertices of position and the
// ramp's (t, t), 48 indices. The inset is (max(parchmentCX, parchmentCY) -
// 1) x 4; the fade is 85 units wide where the content overlaps the world's
// mapped rectangle, else 16.
struct MapBorderVertex {
    float x, y, z;
    float u, v;
};
constexpr uint32_t MAP_BORDER_VERTICES = 16;
constexpr uint32_t MAP_BORDER_INDICES = 48;
// The fade width for the content rectangle over the world's mapped area.
float MapBorderFadeWidth(const float content[4], const WorldData& world);
void MapBuildBorderVertices(const float content[4], const float outer[4], const WorldData& world,
                            MapBorderVertex vertices[MAP_BORDER_VERTICES], uint16_t indices[MAP_BORDER_INDICES]);
// Row i (0 .. 31) of the border's 32 x 32 luminance ramp: 255 - floor(i /
// 31 x 255), 255 at the top, 0 at the bottom.
uint8_t MapBorderRampRow(uint32_t i);
// Grows outer to enclose rect (both view space); true when it grew.
bool MapGrowRect(float outer[4], const float rect[4]);
