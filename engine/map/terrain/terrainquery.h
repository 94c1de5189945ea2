// Queries of the terrain that ground cover and the map passes ask: the
// altitude under a disc, the surface normal at a world point, and whether a
// point is fully lit. Heights follow the terrain's convention: z points down, so
// flat ground has the normal (0, 0, -1) and a smaller height is higher.
// Game thread only.
#pragma once

#include "base/rtl/math.h"

struct Terrain;

// A disc in world units.
struct TerrainCircle {
    float x, y, radius;
};
// The terrain flag that reports ground above height 0 as height 0.
constexpr uint32_t TERRAIN_FLAG_CLAMP_ABOVE = 0x1;

// The smallest height value (the highest ground) of the full-resolution
// surface over the disc, and/or the averaged unit normal there (either
// output may be null). The radius is raised to at least 1; a negative one is
// fatal. True when some surface triangle overlaps the disc; otherwise the
// altitude is 0 and the normal (0, 0, 0). A disc whose square misses the
// terrain gives false and altitude 0 and leaves the normal alone.
bool TerrainQueryAltitude(Terrain* terrain, const TerrainCircle& circle, float* altitude, float* normal);
// The same over the drawn surface of the chunks (their displayed triangles);
// altitude only. May run the chunks' tasks.
bool TerrainQueryLodAltitude(Terrain* terrain, const TerrainCircle& circle, float* altitude);
// The height of the ground at the point (x, y) itself, which ground cover
// places its props on; points outside the terrain take the height of the
// nearest edge.
float TerrainQueryPointAltitude(Terrain* terrain, float x, float y);
// The upward unit normal of the ground at (x, y) (z negative).
void TerrainQueryGeometry(Terrain* terrain, float x, float y, MathVec3* normal);
// Whether (x, y) lies in full light (no shadow).
bool TerrainContainsPoint(Terrain* terrain, float x, float y);
