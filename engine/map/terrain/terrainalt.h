// The steps of the altitude queries (terrainquery.h): circles to vertex and
// chunk rectangles, a triangle and an edge against a disc, the lowest point
// of a plane on a circle, and the per-chunk walks of the full-resolution
// cells and of the drawn boxes. All points are relative to the circle's
// centre. Only the terrain's files include this header. Game thread only.
#pragma once

#include <cstdint>

#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainquery.h"

struct TerrainChunk;

// Mode bits of a query.
enum : uint32_t {
    TERRAIN_ALT_HEIGHT = 1,
    TERRAIN_ALT_NORMAL = 2,
};

// The points p with n . p + d = 0, n a unit vector.
struct TerrainPlane {
    MathVec3 n;
    float d;
};

// The vertex rectangle of the cells under the circle's square clipped to the
// terrain, and the chunk rectangle holding them (end-exclusive); false when
// the square misses the terrain. The radius must not be 0.
bool TerrainCircleToRects(const Terrain* terrain, const TerrainCircle& circle, TerrainRect* vertexRect,
                          TerrainRect* chunkRect);
// Whether the edge from p along d meets the disc of radius r; lowers
// *minimum to the heights where it does.
bool EdgeCircleAltitude(const MathVec3& p, const MathVec3& d, float r, float* minimum);
// The plane through three points (exact unit normal).
void TrianglePlane(const MathVec3& a, const MathVec3& b, const MathVec3& c, TerrainPlane* plane);
// The point of the circle of radius r where the plane's height is smallest.
// The plane must slope (n.x or n.y not 0).
MathVec3 PlaneMinOnCircle(const TerrainPlane& plane, float r);
// Whether the triangle overlaps the disc; by the mode, lowers *altitude to
// the triangle's smallest height over the disc and adds its unit normal.
bool TriangleCircleAltitude(const MathVec3& a, const MathVec3& b, const MathVec3& c, float r, uint32_t mode,
                            float* altitude, MathVec3* normal);
bool ChunkQueryCellAltitude(const Terrain* terrain, TerrainDims coord, const TerrainRect& vertexRect,
                            const TerrainCircle& circle, uint32_t mode, float* altitude, MathVec3* normal);
// A box of the chunk against the disc: *settled when it lies wholly inside
// (its peak then lowers *altitude).
bool BoxCircleAltitude(const TerrainChunk* chunk, uint32_t box, const TerrainCircle& circle, const Terrain* terrain,
                       bool* settled, float* altitude);
bool BoxTriangleCircleAltitude(const TerrainChunk* chunk, uint32_t box, uint32_t tri, const TerrainCircle& circle,
                               const Terrain* terrain, bool leaf, float* altitude);
bool ChunkQueryLodAltitude(Terrain* terrain, TerrainDims coord, const TerrainRect& vertexRect,
                           const TerrainCircle& circle, float* altitude);
