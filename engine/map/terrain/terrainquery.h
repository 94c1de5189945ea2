// Queries of the terrain that ground cover, the map passes and the map's
// overlays ask: the altitude under a disc, segments and lines against the
// surface, element sizes and vertex coordinates, the dark-point test, the
// triangles under a circle or a quadrilateral as a geoset, and surface
// normals. Heights follow the terrain's convention: z points down, so flat
// ground has the normal (0, 0, -1) and a smaller height is higher.
// Game thread only.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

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

// ---------------------------------------------------------------------------
// Segments against the full-resolution surface (two triangles a cell, cut
// along the diagonal from the cell's top-right to its bottom-left corner).
// Only crossings from the front side (from smaller heights) count. With the
// terrain flag TERRAIN_FLAG_CLAMP_ABOVE the level plane of height 0 inside
// the terrain rect counts as ground too.

// The plane n . p + d = 0 (n a unit vector).
struct TerrainSegPlane {
    float a, b, c, d;
};
// From start along direction (not normalized) for *distance (cut to
// 40000) lengths of it: true with *distance the distance to the first hit,
// else false with *distance untouched.
bool TerrainIntersectSegment(Terrain* terrain, const MathVec3& start, const MathVec3& direction, float* distance);
// The first hit from p0 to p1: true with *t its parameter, else false, t 0.
bool TerrainIntersectRay(Terrain* terrain, const MathVec3& p0, const MathVec3& p1, float* t);
bool TerrainIntersectLine(Terrain* terrain, const MathVec3& p0, const MathVec3& p1, float smallestT, float* t);
// The first hit inside the chunk (column, row) of the chunk grid.
bool ChunkIntersectLine(Terrain* terrain, uint32_t chunkX, uint32_t chunkY, const MathVec3& p0, const MathVec3& p1,
                        const MathVec3& delta, float smallestT, float* t);
// A front-side crossing of the plane (normal . delta <= 0) at a parameter
// of at least smallestT.
bool SegmentPlaneHit(const TerrainSegPlane& plane, const MathVec3& p0, const MathVec3& p1, const MathVec3& delta,
                     float smallestT, float* t);
// Whether the interval between a and b meets [lo, hi].
bool RangesOverlap(float a, float b, float lo, float hi);

// ---------------------------------------------------------------------------
// The profile of the drawn surface under a line.

struct TerrainLineVertex {
    float x, y, z;
};
// Appends to *lineVertices (the caller passes it empty) the points where the
// line from p0 to p1 crosses the edges of the drawn triangles, with the
// surface height there, starting with p0 and ending with the line's end
// inside the terrain. True when the line's projection met the terrain.
// Fewer than two points are replaced by (p0.x, p0.y, 0), (p1.x, p1.y, 0).
// May run the chunks' tasks.
bool TerrainQueryLine(Terrain* terrain, const MathVec3& p0, const MathVec3& p1, TArray<TerrainLineVertex>* lineVertices);
// Appends the points, dropping each but the last that lies within 0.1 of the
// next on every axis (n <= 2: all).
void LineVerticesSimplify(const TerrainLineVertex* points, uint32_t count, TArray<TerrainLineVertex>* lineVertices);
// Crossing of the segment o1 + s d1 with o2 + t d2 (s, t in [0, 1]); for
// parallel ones the overlap of collinear segments. The ranges come ordered
// by the line parameter t, the edge parameter of each beside it; a single
// crossing gives equal ends. d1 must not be zero.
bool SegmentIntersect2d(const MathVec2& o1, const MathVec2& d1, const MathVec2& o2, const MathVec2& d2,
                        float edgeRange[2], float lineRange[2]);
bool SegmentOverlap2d(const MathVec2& o1, const MathVec2& d1, const MathVec2& o2, const MathVec2& d2,
                      float edgeRange[2], float lineRange[2]);
// Frees the line query's scratch (the terrain's destruction).
void LineScratchFree();

// ---------------------------------------------------------------------------
// Basic queries. Vertex column c lies at x0 + 96 c, vertex row r at y1 - 96 r.

struct TerrainVertexCoord {
    uint32_t x, y;
};
struct TerrainVertexRect {
    uint32_t x0, y0, x1, y1;  // x1, y1 exclusive
};
enum : uint32_t {
    TERRAIN_ELEMENT_CHUNK = 0,
    TERRAIN_ELEMENT_CELL = 1,
};
// The world size of a chunk (3072) or of a cell (96); another element is
// fatal.
void TerrainGetElementSize(float size[2], uint32_t element);
// The vertex nearest the point when it lies within half a cell of the
// vertex grid.
bool TerrainGetCoord(Terrain* terrain, const MathVec2& point, TerrainVertexCoord* coord);
// (0, 0, dims.x + 1, dims.y + 1).
void TerrainGetVertexBounds(TerrainVertexRect* rect, Terrain* terrain);
// The vertices under the world rect with its centre snapped to the vertex
// grid, clipped to the terrain and widened to multiples of the alignment (a
// power of two, else fatal); the centre vertex and the snapped size in
// vertices when asked for. True when the clipped rect is not empty.
bool TerrainGetVertexRect(Terrain* terrain, const MathRect& worldRect, uint32_t alignment,
                          TerrainVertexRect* vertexRect, TerrainVertexCoord* centre, TerrainVertexCoord* size);
// Whether the light map is fully dark (alpha 255) at the point; points
// outside the terrain rect (its right and top edges included) are not. May
// wait for a light texture's data.
bool TerrainIsPointDark(Terrain* terrain, const MathVec2& point);

// ---------------------------------------------------------------------------
// Geometry queries: the drawn triangles under a shape as a geoset of
// positions (indices 0, 1, 2, ...), for overlays drawn on the ground; only
// chunks inside the update's active rect contribute. *signature is the
// caller's record of its last result: when the new result has the same
// signature *changed is 0 and *geoset stays; otherwise *geoset (released)
// is replaced, null for an empty result, and *changed is 1. A result of
// more vertices than a geoset holds is cut to whole triangles below the
// limit. May run the chunks' tasks.

constexpr uint32_t TERRAIN_GEOSET_MAX_VERTICES = 16 * 1024 - 1;

struct TerrainQuad {
    MathVec2 corners[4];  // convex, in order
};
void TerrainQueryCircleGeoset(Terrain* terrain, const TerrainCircle& circle, HGrGeoset* geoset, uint32_t* signature,
                              uint32_t* changed);
void TerrainQueryQuadGeoset(Terrain* terrain, const TerrainQuad& quad, HGrGeoset* geoset, uint32_t* signature,
                            uint32_t* changed);
// The surface normal averaged over the circle (a radius below 96: the
// normal at the centre). A circle without weight, or a point outside the
// terrain rect, gives (0, 0, -1).
void TerrainQueryCircleNormal(Terrain* terrain, const TerrainCircle& circle, MathVec3* normal);
// The unit normal of the cell triangle holding (point.x, point.y).
void TerrainQueryNormal(Terrain* terrain, const MathVec3& point, MathVec3* normal);
// Frees the geometry queries' vertex buffer (the terrain's destruction).
void TerrainQueryGeoFree();
