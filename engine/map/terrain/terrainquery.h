// Point queries of the terrain that ground cover and the map passes ask:
// the altitude and the surface normal at a world point, and whether a point
// is fully lit. Heights follow the terrain's convention: z points down, so
// flat ground has the normal (0, 0, -1) and a smaller height is higher.
// Game thread only.
#pragma once

#include "base/rtl/math.h"

struct Terrain;

// The height of the ground at (x, y); points outside the terrain take the
// height of the nearest edge.
float TerrainQueryAltitude(Terrain* terrain, float x, float y);
// The upward unit normal of the ground at (x, y) (z negative).
void TerrainQueryGeometry(Terrain* terrain, float x, float y, MathVec3* normal);
// Whether (x, y) lies in full light (no shadow).
bool TerrainContainsPoint(Terrain* terrain, float x, float y);
