// The map view's coordinates and border geometry.
#include "game/ui/game/map/gmmapgeo.h"

#include <algorithm>
#include <cmath>

#include "game/const/constmission.h"

namespace {

// The marker of a map stands this far north of its world-map point.
constexpr float kMapGeoMarkerLift = 35.0f;
constexpr uint32_t kMapGeoOutpost = 0;  // MissionCliGetMap's outpost kind
constexpr uint32_t kMapGeoNoFootprints = 0x40000;
// The border ramp's first row (255) and last row (0).
constexpr float kMapGeoRampFirst = 0.5f / 32, kMapGeoRampLast = 31.5f / 32;
// The first eight triangles are the fade bands just inside the inset rectangle: left, right, the
// y1 edge, then the y0 edge. Neighbouring bands both cover the corner squares. The last eight fill
// the ring between the inset rectangle and the outer one, in the same order of sides. The numbers
// are positions in the vertex array of MapBuildBorderVertices, so the two must change together.
constexpr uint16_t kMapGeoBorderIndices[MAP_BORDER_INDICES] = {
    0,  1,  3,  0,  3, 2,  4,  5,  7, 4,  7, 6,  0,  5,  9,  0, 9, 8,  10, 11, 7,  10, 7,  2,
    12, 0,  2,  12, 2, 14, 13, 15, 5, 5, 15, 7, 12, 13, 5, 12, 5, 0, 14, 2,  15, 2,  7, 15};

bool MapGeoAllZero(const uint32_t r[4]) {
    return !r[0] && !r[1] && !r[2] && !r[3];
}

}  // namespace

// Both coordinates must be infinite, of either sign; a point with just one infinite coordinate
// counts as present.
bool MapPointIsAbsent(const MapPoint& p) {
    return std::isinf(p.x) && std::isinf(p.y);
}

MapPoint MapPointAbsent() {
    return MapPoint{INFINITY, INFINITY};
}

void MapGetMissionWorldRectFor(const MissionClientData& row, uint32_t mapKind, uint32_t rect[4]) {
    const uint32_t* first = mapKind == kMapGeoOutpost ? row.rect : row.rectAlt;
    const uint32_t* second = mapKind == kMapGeoOutpost ? row.rectAlt : row.rect;
    // All four words must be 0 to fall through to the other rectangle. When both are zero the
    // result is zeros, which MapGetMissionWorldPointFor takes as no rectangle.
    const uint32_t* chosen = MapGeoAllZero(first) ? second : first;
    std::copy(chosen, chosen + 4, rect);
}

MapPoint MapWorldToWorldMapFor(const uint32_t m[4], const float mapRect[4], float x, float y) {
    if (!(m[0] < m[2] && m[1] < m[3]))
        return MapPoint{(float)m[0], (float)m[1]};
    // The scale is fixed and the mission rectangle adds only its corner. The y term is measured
    // down from mapRect[3], the north edge, because the two y axes run opposite ways: with a north
    // edge of 2400, y = -960 gives 3360 / 96 = 35 units south.
    return MapPoint{(x - mapRect[0]) / MAP_WORLD_UNITS_PER_MAP_UNIT + (float)m[0],
                    (mapRect[3] - y) / MAP_WORLD_UNITS_PER_MAP_UNIT + (float)m[1]};
}

MapPoint MapGetMissionWorldPointFor(const uint32_t m[4], uint32_t mapId, const MissionClientData* row,
                                    uint32_t mapKind, uint32_t currentWorld) {
    // The null check has to come before row->region is read, since MapGetMissionWorldPoint passes
    // a null row for an id outside the table.
    if (mapId >= MISSIONS || !row || !(m[0] < m[2] && m[1] < m[3]) || row->region != currentWorld)
        return MapPointAbsent();
    // One nonzero coordinate is enough to use the marker; only (0, 0) means there is none.
    if (row->markerX || row->markerY)
        return MapPoint{(float)row->markerX, (float)row->markerY - kMapGeoMarkerLift};
    uint32_t rect[4];
    MapGetMissionWorldRectFor(*row, mapKind, rect);
    if (MapGeoAllZero(rect))
        return MapPointAbsent();
    return MapPoint{(float)((rect[0] + rect[2]) / 2), (float)((rect[1] + rect[3]) / 2)};
}

bool MapFootprintsAllowed(uint32_t mapKind, uint32_t missionFlags) {
    return mapKind != kMapGeoOutpost && !(missionFlags & kMapGeoNoFootprints);
}

float MapBorderFadeWidth(const float c[4], const WorldData& world) {
    // The world's mapped rectangle in view space.
    const float mx0 = (float)world.originX, mx1 = (float)world.width;
    // Negating y swaps the ends, so the larger world y becomes the lower bound.
    const float my0 = -(float)world.height, my1 = -(float)world.originY;
    // An overlap that is zero or negative on either axis counts as none, so rectangles that only
    // share an edge get the narrow fade.
    const float w = std::min(c[2], mx1) - std::max(c[0], mx0);
    const float h = std::min(c[3], my1) - std::max(c[1], my0);
    return w > 0 && h > 0 ? 85.0f : 16.0f;
}

void MapBuildBorderVertices(const float content[4], const float outer[4], const WorldData& world,
                            MapBorderVertex v[MAP_BORDER_VERTICES], uint16_t indices[MAP_BORDER_INDICES]) {
    const float e = (float)((std::max(world.parchmentCX, world.parchmentCY) - 1) * 4);
    const float x0 = content[0] + e, y0 = content[1] + e, x1 = content[2] - e, y1 = content[3] - e;
    const float F = MapBorderFadeWidth(content, world);
    // Half-texel offsets put the coordinates on the centres of the first and last of 32 texels.
    const float a = kMapGeoRampFirst, z = kMapGeoRampLast;
    // Vertices 0, 2, 5 and 7 are the inset corners, 1, 3, 4 and 6 lie F inward in x, 8 to 11 F
    // inward in y, and 12 to 15 are the outer corners. Inset and outer corners share the first
    // ramp row, so the ring between them has one constant value.
    const MapBorderVertex all[MAP_BORDER_VERTICES] = {
        {x0, y1, 0, a, a},           {x0 + F, y1, 0, z, z},       {x0, y0, 0, a, a},
        {x0 + F, y0, 0, z, z},       {x1 - F, y1, 0, z, z},       {x1, y1, 0, a, a},
        {x1 - F, y0, 0, z, z},       {x1, y0, 0, a, a},           {x0, y1 - F, 0, z, z},
        {x1, y1 - F, 0, z, z},       {x0, y0 + F, 0, z, z},       {x1, y0 + F, 0, z, z},
        {outer[0], outer[3], 0, a, a}, {outer[2], outer[3], 0, a, a}, {outer[0], outer[1], 0, a, a},
        {outer[2], outer[1], 0, a, a},
    };
    std::copy(all, all + MAP_BORDER_VERTICES, v);
    std::copy(kMapGeoBorderIndices, kMapGeoBorderIndices + MAP_BORDER_INDICES, indices);
}

bool MapGrowRect(float outer[4], const float r[4]) {
    // Each edge is tested by itself and moves only outward; an equal edge does not count as
    // growth.
    bool grew = false;
    if (r[0] < outer[0]) {
        outer[0] = r[0];
        grew = true;
    }
    if (r[1] < outer[1]) {
        outer[1] = r[1];
        grew = true;
    }
    if (r[2] > outer[2]) {
        outer[2] = r[2];
        grew = true;
    }
    if (r[3] > outer[3]) {
        outer[3] = r[3];
        grew = true;
    }
    return grew;
}

uint8_t MapBorderRampRow(uint32_t i) {
    // The floor applies to the part subtracted: i = 15 gives 123.4, cut to 123, so the row is 132.
    return (uint8_t)(255 - (uint32_t)std::floor((double)i / 31 * 255));
}
