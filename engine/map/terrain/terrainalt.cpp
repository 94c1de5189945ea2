// Altitude under a disc: the smallest height value of the terrain surface
// over a circle, on the full-resolution surface (two triangles a cell, with
// the averaged normal) or on the drawn surface of each chunk's displayed
// box map. Heights grow downward, so the smallest value is the highest
// ground. Geometry is handled relative to the circle's centre. Game thread
// only (the drawn-surface query may run terrain tasks).
#include "engine/map/terrain/terrainalt.h"

#include <cmath>

#include "base/os/oserr.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"
#include "engine/map/terrain/terraintables.h"

namespace {

// Answers altitude queries by lowering one running minimum over everything the disc touches.
// TerrainQueryAltitude and TerrainQueryLodAltitude turn the circle into vertex and chunk
// rectangles, visit those chunks, and finish with the clamp or the zero result. The first tests
// two triangles for each cell; the second walks the chunk's box tree, then the triangle tree of
// each remaining leaf box, and falls back to the cells when there is no chunk. Both paths end in
// TriangleCircleAltitude, which expects points already shifted so that the circle's centre is the
// origin. The minimum must start at HUGE_VALF, since the steps only ever lower it.
inline float TerrainAltMin(float a, float b) {
    return b < a ? b : a;
}

// The comparison is strict: a point exactly on the circle counts as outside.
inline bool InsideDisc(const MathVec3& p, float r) {
    return p.x * p.x + p.y * p.y < r * r;
}

// z of (x - p) x (q - p): its sign tells the side of the edge p -> q that
// (x, y) lies on.
inline float EdgeSide(const MathVec3& p, const MathVec3& q, float x, float y) {
    // For p = (0, 0), q = (96, 0) and the point (10, 5) this gives 10 * 0 - 5 * 96 = -480:
    // negative to the left of the edge, positive to the right, zero on its line.
    return (x - p.x) * (q.y - p.y) - (y - p.y) * (q.x - p.x);
}

// Whether (x, y) lies inside triangle (a, b, c) or on its border, for
// either winding.
bool InsideTriangle(const MathVec3& a, const MathVec3& b, const MathVec3& c, float x, float y) {
    // Zero passes in both groups, so a point on an edge shared by two triangles belongs to both
    // and none falls between them.
    const float s0 = EdgeSide(a, b, x, y), s1 = EdgeSide(b, c, x, y), s2 = EdgeSide(c, a, x, y);
    return (s0 <= 0 && s1 <= 0 && s2 <= 0) || (s0 >= 0 && s1 >= 0 && s2 >= 0);
}

MathVec3 TerrainAltPoint(float x, float y, float z) {
    MathVec3 p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

}  // namespace

// Clips the circle's square in world units, then converts it to cells. Rows count downward from
// y1, so the top of the square gives the first row. With x0 = 0, a centre at 300 and radius 100,
// left 200 floors to column 2 and right 400 rounds up to 5, giving columns 2 to 4.
bool TerrainCircleToRects(const Terrain* terrain, const TerrainCircle& circle, TerrainRect* vertexRect,
                          TerrainRect* chunkRect) {
    ASSERT_TEXT(circle.radius != 0, "circle.radius");
    // A centre or radius that is not a number covers nothing (the clamps
    // below would turn it into the terrain's edges).
    if (std::isnan(circle.x) || std::isnan(circle.y) || std::isnan(circle.radius))
        return false;
    const float r = circle.radius;
    const MathRect& t = terrain->rect;
    const float left = circle.x - r > t.x0 ? circle.x - r : t.x0;
    const float right = circle.x + r < t.x1 ? circle.x + r : t.x1;
    const float bottom = circle.y - r > t.y0 ? circle.y - r : t.y0;
    const float top = circle.y + r < t.y1 ? circle.y + r : t.y1;
    // A square that only touches the terrain's border has left equal to right, or bottom equal to
    // top, and counts as a miss.
    if (!(left < right) || !(bottom < top))
        return false;
    // The limits are tested before the cast because converting a negative or too large float to
    // uint32_t is undefined.
    auto clampTo = [](float v, uint32_t limit) {
        return v <= 0 ? 0u : v >= (float)limit ? limit : (uint32_t)v;
    };
    const uint32_t c0 = clampTo(std::floor((left - t.x0) / XY_DIST), terrain->dims.x);
    const uint32_t r0 = clampTo(std::floor((t.y1 - top) / XY_DIST), terrain->dims.y);
    const uint32_t c1 = clampTo(std::ceil((right - t.x0) / XY_DIST), terrain->dims.x);
    // The chunk ends are rounded up: cells 30 to 34 have c1 = 35, and (35 + 31) >> 5 = 2, so
    // chunks 0 and 1 are visited.
    const uint32_t r1 = clampTo(std::ceil((t.y1 - bottom) / XY_DIST), terrain->dims.y);
    *vertexRect = {c0, r0, c1, r1};
    *chunkRect = {c0 >> 5, r0 >> 5, (c1 + 31) >> 5, (r1 + 31) >> 5};
    return true;
}

bool EdgeCircleAltitude(const MathVec3& p, const MathVec3& d, float r, float* minimum) {
    const MathVec3 q = TerrainAltPoint(p.x + d.x, p.y + d.y, p.z + d.z);
    // The disc is convex and height is linear along the edge, so with both ends inside the smaller
    // end is the edge's minimum.
    if (InsideDisc(p, r) && InsideDisc(q, r)) {
        *minimum = TerrainAltMin(*minimum, TerrainAltMin(p.z, q.z));
        return true;
    }
    // Coefficients of |p + t d|^2 = r^2 in x and y. For p = (-200, 0), d = (400, 0) and r = 100
    // they are 160000, -160000 and 30000, with roots 0.25 and 0.75, at x = -100 and x = 100.
    const float a = d.x * d.x + d.y * d.y;
    const float b = 2.0f * (p.x * d.x + p.y * d.y);
    const float c = p.x * p.x + p.y * p.y - r * r;
    float roots[2];
    // Without x-y extent the quadratic would divide by zero. The value -1 marks a root as absent,
    // since the loop below accepts only 0 to 1.
    if (a == 0.0f) {
        // A vertical edge meets the disc only where it stands.
        roots[0] = c <= 0 ? 0.0f : -1.0f;
        roots[1] = -1.0f;
    } else {
        const float disc = b * b - 4.0f * a * c;
        // The edge's whole line passes clear of the circle.
        if (disc < 0)
            return false;
        const float s = std::sqrt(disc);
        roots[0] = (-b - s) / (2.0f * a);
        roots[1] = (-b + s) / (2.0f * a);
    }
    bool met = false;
    for (float t : roots) {
        if (t >= 0.0f && t <= 1.0f) {
            *minimum = TerrainAltMin(*minimum, p.z + t * d.z);
            met = true;
        }
    }
    return met;
}

void TrianglePlane(const MathVec3& a, const MathVec3& b, const MathVec3& c, TerrainPlane* plane) {
    const MathVec3 n = Vec3Cross(Vec3Sub(c, b), Vec3Sub(a, b));
    const float length = std::sqrt(Vec3Dot(n, n));
    // Points without area give a zero normal, which is kept as it is to avoid dividing by zero.
    plane->n = length > 0 ? Vec3Scale(n, 1.0f / length) : n;
    plane->d = -Vec3Dot(plane->n, a);
}

MathVec3 PlaneMinOnCircle(const TerrainPlane& plane, float r) {
    // A plane with no x-y slope has no lowest direction.
    ASSERT_TEXT(plane.n.x != 0 || plane.n.y != 0, "plane.y");
    // Along a circle a plane's height is extreme where the x-y part of the normal points and at
    // the opposite point. Both are computed and the smaller one taken, so the result does not
    // depend on which way the normal faces. For n = (0.6, 0, 0.8), d = 0 and r = 100 the heights
    // are -75 and 75, and (100, 0, -75) is returned. The plane must not be vertical, because n.z
    // divides.
    const float g = std::sqrt(plane.n.x * plane.n.x + plane.n.y * plane.n.y);
    const float ux = plane.n.x / g * r, uy = plane.n.y / g * r;
    const float h0 = -(plane.n.x * ux + plane.n.y * uy + plane.d) / plane.n.z;
    const float h1 = -(plane.n.x * -ux + plane.n.y * -uy + plane.d) / plane.n.z;
    return h0 <= h1 ? TerrainAltPoint(ux, uy, h0) : TerrainAltPoint(-ux, -uy, h1);
}

// With mode 0 this is a pure overlap test that touches neither output, and normal may be null
// unless the normal bit is set.
bool TriangleCircleAltitude(const MathVec3& a, const MathVec3& b, const MathVec3& c, float r, uint32_t mode,
                            float* altitude, MathVec3* normal) {
    float m = HUGE_VALF;
    bool met = EdgeCircleAltitude(a, Vec3Sub(b, a), r, &m);
    // The call stands before "|| met" so that it runs for every edge; the other order would skip
    // it and lose that edge's heights.
    met = EdgeCircleAltitude(b, Vec3Sub(c, b), r, &m) || met;
    met = EdgeCircleAltitude(c, Vec3Sub(a, c), r, &m) || met;
    if (!met) {
        // In exact arithmetic a corner inside the disc makes some edge meet it, so this branch
        // catches roots that rounding pushed just outside 0 to 1.
        if (InsideDisc(a, r) || InsideDisc(b, r) || InsideDisc(c, r)) {
            if (mode & TERRAIN_ALT_HEIGHT)
                *altitude = TerrainAltMin(*altitude, TerrainAltMin(a.z, TerrainAltMin(b.z, c.z)));
            if (mode & TERRAIN_ALT_NORMAL) {
                MathVec3 n;
                TriangleUnitNormal(a, b, c, &n);
                *normal = Vec3Add(*normal, n);
            }
            return true;
        }
        // With no edge met, either the two are apart or the disc lies wholly within the triangle.
        // The centre, which is the origin, decides.
        if (!InsideTriangle(a, b, c, 0.0f, 0.0f))
            return false;
    }
    if (mode & TERRAIN_ALT_HEIGHT) {
        *altitude = TerrainAltMin(*altitude, m);
        TerrainPlane plane;
        TrianglePlane(a, b, c, &plane);
        // A level triangle has one height everywhere, and PlaneMinOnCircle must not be called for
        // it.
        if (plane.n.x == 0 && plane.n.y == 0) {
            *altitude = TerrainAltMin(*altitude, a.z);
        } else {
            const MathVec3 p = PlaneMinOnCircle(plane, r);
            // The plane runs on past the triangle, so its lowest circle point counts only if it
            // lies in the triangle. When no edge was met the whole circle is inside and the test
            // is not needed.
            if (!met || InsideTriangle(a, b, c, p.x, p.y))
                *altitude = TerrainAltMin(*altitude, p.z);
        }
    }
    if (mode & TERRAIN_ALT_NORMAL) {
        MathVec3 n;
        // Each touched triangle adds one unit normal, however small its overlap with the disc.
        TriangleUnitNormal(a, b, c, &n);
        *normal = Vec3Add(*normal, n);
    }
    return true;
}

// Visits the cells shared by the chunk, the vertex rectangle and the terrain, end-exclusive. The
// last cell still reads samples col + 1 and row + 1, which the field's extra column and row
// provide.
bool ChunkQueryCellAltitude(const Terrain* terrain, TerrainDims coord, const TerrainRect& vertexRect,
                            const TerrainCircle& circle, uint32_t mode, float* altitude, MathVec3* normal) {
    const uint32_t cx0 = CHUNK_SIZE * coord.x, cy0 = CHUNK_SIZE * coord.y;
    const uint32_t x0 = vertexRect.x0 > cx0 ? vertexRect.x0 : cx0;
    const uint32_t y0 = vertexRect.y0 > cy0 ? vertexRect.y0 : cy0;
    uint32_t x1 = vertexRect.x1 < cx0 + CHUNK_SIZE ? vertexRect.x1 : cx0 + CHUNK_SIZE;
    uint32_t y1 = vertexRect.y1 < cy0 + CHUNK_SIZE ? vertexRect.y1 : cy0 + CHUNK_SIZE;
    x1 = x1 < terrain->dims.x ? x1 : terrain->dims.x;
    y1 = y1 < terrain->dims.y ? y1 : terrain->dims.y;
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    bool hit = false;
    for (uint32_t row = y0; row < y1; ++row) {
        for (uint32_t col = x0; col < x1; ++col) {
            const float X = terrain->rect.x0 + XY_DIST * (float)col - circle.x;
            const float Y = terrain->rect.y1 - XY_DIST * (float)row - circle.y;
            const MathVec3 p00 = TerrainAltPoint(X, Y, h.At(col, row));
            const MathVec3 p10 = TerrainAltPoint(X + XY_DIST, Y, h.At(col + 1, row));
            const MathVec3 p01 = TerrainAltPoint(X, Y - XY_DIST, h.At(col, row + 1));
            const MathVec3 p11 = TerrainAltPoint(X + XY_DIST, Y - XY_DIST, h.At(col + 1, row + 1));
            // The two triangles share the diagonal from p10 to p01 and have the same winding, so
            // their normals face the same side and can be summed.
            hit = TriangleCircleAltitude(p00, p10, p01, circle.radius, mode, altitude, normal) || hit;
            hit = TriangleCircleAltitude(p10, p11, p01, circle.radius, mode, altitude, normal) || hit;
        }
    }
    return hit;
}

bool TerrainQueryAltitude(Terrain* terrain, const TerrainCircle& circleIn, float* altitude, float* normal) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(circleIn.radius >= 0, "circle.radius >= 0");
    TerrainCircle circle = circleIn;
    // A radius below 1 is raised to 1, so a query at a single point still has a disc and meets the
    // nonzero radius that TerrainCircleToRects asserts.
    circle.radius = circle.radius > 1.0f ? circle.radius : 1.0f;
    TerrainRect vertexRect, chunkRect;
    if (!TerrainCircleToRects(terrain, circle, &vertexRect, &chunkRect)) {
        if (altitude)
            *altitude = 0.0f;
        return false;
    }
    // Either output may be null; the mode bits keep the work and the writes to what was asked for.
    const uint32_t mode = (altitude ? TERRAIN_ALT_HEIGHT : 0u) | (normal ? TERRAIN_ALT_NORMAL : 0u);
    float minimum = HUGE_VALF;
    MathVec3 sum = TerrainAltPoint(0, 0, 0);
    bool hit = false;
    for (uint32_t cy = chunkRect.y0; cy < chunkRect.y1; ++cy)
        for (uint32_t cx = chunkRect.x0; cx < chunkRect.x1; ++cx)
            hit = ChunkQueryCellAltitude(terrain, {cx, cy}, vertexRect, circle, mode, &minimum, &sum) || hit;
    if (normal) {
        MathVec3 n = TerrainAltPoint(0, 0, 0);
        if (hit) {
            float scale = Vec3Dot(sum, sum);
            // Scale goes in as the squared length and comes back as its reciprocal root. A sum of
            // zero length has no direction and leaves the zero vector, as does a query without a
            // hit.
            if (scale > 0) {
                MathFastRecipSqrt(&scale);
                n = Vec3Scale(sum, scale);
            }
        }
        normal[0] = n.x;
        normal[1] = n.y;
        normal[2] = n.z;
    }
    if (altitude) {
        // Positive values lie below height zero, and HUGE_VALF is positive too. With the flag set,
        // a query that met no triangle therefore also reports a hit at 0, which is why this test
        // comes before the one for no hit.
        if (minimum > 0 && (terrain->flags & TERRAIN_FLAG_CLAMP_ABOVE)) {
            minimum = 0.0f;
            if (normal) {
                normal[0] = normal[1] = 0.0f;
                // Heights grow downward, so this is the upward normal of level ground.
                normal[2] = -1.0f;
            }
            hit = true;
        } else if (!hit) {
            minimum = 0.0f;
        }
        *altitude = minimum;
    }
    return hit;
}

// ---------------------------------------------------------------------------
// The drawn surface.

namespace {

struct LodContext {
    const Terrain* terrain;
    const TerrainChunk* chunk;
    uint32_t sx, sy;  // the chunk's first sample
};

// Takes column and row within the chunk: for chunk (2, 1), local (3, 4) is terrain sample (67,
// 36).
float VertexHeight(const LodContext& context, uint32_t col, uint32_t row) {
    return context.terrain->mapMgr.heights.At(context.sx + col, context.sy + row);
}

}  // namespace

// Returns false only when the box can be skipped. True without settled means the caller must go on
// to its children or its triangles.
bool BoxCircleAltitude(const TerrainChunk* chunk, uint32_t box, const TerrainCircle& circle, const Terrain* terrain,
                       bool* settled, float* altitude) {
    const LodContext context = {terrain, chunk, CHUNK_SIZE * chunk->coord.x, CHUNK_SIZE * chunk->coord.y};
    const TrnPoint o = g_trnTables.boxOrigin[box];
    const uint32_t size = g_trnTables.boxSize[box];
    const float x = chunk->originX + XY_DIST * (float)o.x - circle.x;
    const float y = chunk->originY - XY_DIST * (float)o.y - circle.y;
    const float side = XY_DIST * (float)size;
    const float r = circle.radius;
    const float xs[4] = {x, x + side, x, x + side};
    const float ys[4] = {y, y, y - side, y - side};
    uint32_t inside = 0;
    for (uint32_t k = 0; k < 4; ++k)
        inside += xs[k] * xs[k] + ys[k] * ys[k] < r * r ? 1 : 0;
    *settled = false;
    // The disc is convex, so four corners inside put the whole box inside. A box larger than one
    // cell then uses its recorded peak vertex instead of reading each sample; a single cell reads
    // its four corners.
    if (inside == 4) {
        *settled = true;
        if (size > 1) {
            const TrnPoint p = g_trnTables.vertexPos[ChunkPeak(chunk, box)];
            *altitude = TerrainAltMin(*altitude, VertexHeight(context, p.x, p.y));
        } else {
            for (uint32_t k = 0; k < 4; ++k)
                *altitude = TerrainAltMin(*altitude, VertexHeight(context, o.x + (k & 1), o.y + (k >> 1)));
        }
        return true;
    }
    if (inside)
        return true;
    // The strict comparisons below are meant for a disc with extent, so a zero radius becomes a
    // point-in-box test.
    if (r == 0)
        return x <= 0 && 0 <= x + side && y - side <= 0 && 0 <= y;
    // Compares the box with the disc's square, which may accept too much: with r = 100, a box
    // whose nearest corner is (80, 80) passes though that corner is 113 away. The triangle tests
    // sort such boxes out later.
    return -r < x + side && x < r && -r < y && y - side < r;
}

bool BoxTriangleCircleAltitude(const TerrainChunk* chunk, uint32_t box, uint32_t tri, const TerrainCircle& circle,
                               const Terrain* terrain, bool leaf, float* altitude) {
    const LodContext context = {terrain, chunk, CHUNK_SIZE * chunk->coord.x, CHUNK_SIZE * chunk->coord.y};
    const TrnPoint o = g_trnTables.boxOrigin[box];
    const uint32_t size = g_trnTables.boxSize[box];
    uint32_t shift = 0;
    // The triangle tables are in whole-chunk units, so positions are shifted down to the box's
    // size. For size 8 the shift is 2, and table point (16, 32) becomes (4, 8) from the box's
    // origin.
    while ((CHUNK_SIZE >> shift) > size)
        ++shift;
    MathVec3 v[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const TrnPoint p = g_trnTables.vertexPos[g_trnTables.triVertex[tri][k]];
        const uint32_t col = o.x + (p.x >> shift), row = o.y + (p.y >> shift);
        v[k] = TerrainAltPoint(chunk->originX + XY_DIST * (float)col - circle.x, chunk->originY - XY_DIST * (float)row - circle.y,
                     VertexHeight(context, col, row));
    }
    MathVec3 unused = TerrainAltPoint(0, 0, 0);
    // A split triangle is only tested for overlap. Its own plane is not drawn, so its heights must
    // not reach altitude.
    return TriangleCircleAltitude(v[0], v[1], v[2], circle.radius, leaf ? TERRAIN_ALT_HEIGHT : 0u, altitude,
                                  &unused);
}

bool ChunkQueryLodAltitude(Terrain* terrain, TerrainDims coord, const TerrainRect& vertexRect,
                           const TerrainCircle& circle, float* altitude) {
    TerrainChunkMgr* mgr = &terrain->work->chunkMgr;
    ASSERT_TEXT(coord.x < mgr->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_TEXT(coord.y < mgr->m_gridDims.y, "coord.y < m_gridDims.y");
    TerrainChunk* chunk = TerrainChunkGet(mgr, coord);
    if (!chunk)
        return ChunkQueryCellAltitude(terrain, coord, vertexRect, circle, TERRAIN_ALT_HEIGHT, altitude, nullptr);
    // Runs tasks until the chunk is ready, with a bound on the rounds. The chunk is fetched again
    // after each round, because the pointer may no longer hold once tasks have run.
    for (uint32_t guard = 0; chunk->FlagTest(CHUNK_FLAG_NOT_READY) && guard < 10000; ++guard) {
        TerrainRunTasksForChunk(terrain, chunk, 3);
        chunk = TerrainChunkGet(mgr, coord);
        if (!chunk)
            return ChunkQueryCellAltitude(terrain, coord, vertexRect, circle, TERRAIN_ALT_HEIGHT, altitude, nullptr);
    }
    const ChunkBoxMap* map = chunk->displayed ? chunk->displayed : &chunk->newMap;
    // Leaf boxes that overlap the disc and were not settled whole.
    uint16_t leaves[TRN_BOXES_ALL];
    uint32_t leafCount = 0;
    bool hit = false;
    if (IsBoxSplit(map, 0)) {
        uint32_t stack[64];
        uint32_t top = 0;
        // Pushed in reverse, so that child 1 is popped first. The children of box b are 4b + 1 to
        // 4b + 4, so box 2 leads to 9 to 12.
        for (uint32_t k = 4; k >= 1; --k)
            stack[top++] = k;
        while (top) {
            const uint32_t box = stack[--top];
            bool settled = false;
            if (!BoxCircleAltitude(chunk, box, circle, terrain, &settled, altitude))
                continue;
            if (settled) {
                // A box wholly inside the disc is a part of the surface under it.
                hit = true;
                continue;
            }
            // Boxes from TRN_BOXES on are never asked for a split and are always leaves.
            if (box < TRN_BOXES && IsBoxSplit(map, box)) {
                for (uint32_t k = 4; k >= 1; --k)
                    stack[top++] = 4 * box + k;
            } else {
                leaves[leafCount++] = (uint16_t)box;
            }
        }
    } else {
        leaves[leafCount++] = 0;
    }
    for (uint32_t l = 0; l < leafCount; ++l) {
        const uint32_t box = leaves[l];
        const TrnTriMap tri = TrnTriMapOf(map, box);
        // Triangles form two binary trees with roots 0 and 1, where t has the children 2t + 2 and
        // 2t + 3. With levels of 2, 4 and 8, 14 in all, lastLevel is 6, the first index of the
        // deepest level, which cannot split.
        const uint32_t lastLevel = TrnTriCount(tri.size) / 2 - 1;
        uint32_t stack[64];
        uint32_t top = 0;
        stack[top++] = 1;
        stack[top++] = 0;
        while (top) {
            const uint32_t t = stack[--top];
            if (t < lastLevel && IsTriSplit(tri, t)) {
                // A split triangle that misses the disc drops its whole subtree.
                if (BoxTriangleCircleAltitude(chunk, box, t, circle, terrain, false, altitude)) {
                    stack[top++] = 2 * t + 3;
                    stack[top++] = 2 * t + 2;
                }
            } else if (BoxTriangleCircleAltitude(chunk, box, t, circle, terrain, true, altitude)) {
                hit = true;
            }
        }
    }
    return hit;
}

bool TerrainQueryLodAltitude(Terrain* terrainPtr, const TerrainCircle& circleIn, float* altitude) {
    ASSERT_TEXT(terrainPtr, "terrainPtr");
    ASSERT_TEXT(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERT_TEXT(circleIn.radius >= 0, "circle.radius >= 0");
    ASSERT_TEXT(altitude, "altitude");
    TerrainCircle circle = circleIn;
    circle.radius = circle.radius > 1.0f ? circle.radius : 1.0f;
    TerrainRect vertexRect, chunkRect;
    if (!TerrainCircleToRects(terrainPtr, circle, &vertexRect, &chunkRect)) {
        *altitude = 0.0f;
        return false;
    }
    float minimum = HUGE_VALF;
    bool hit = false;
    for (uint32_t cy = chunkRect.y0; cy < chunkRect.y1; ++cy)
        for (uint32_t cx = chunkRect.x0; cx < chunkRect.x1; ++cx)
            hit = ChunkQueryLodAltitude(terrainPtr, {cx, cy}, vertexRect, circle, &minimum) || hit;
    // Tested before the no-hit case for the same reason as in TerrainQueryAltitude: an untouched
    // minimum is HUGE_VALF and clamps to a hit at 0.
    if (minimum > 0 && (terrainPtr->flags & TERRAIN_FLAG_CLAMP_ABOVE)) {
        minimum = 0.0f;
        hit = true;
    } else if (!hit) {
        minimum = 0.0f;
    }
    *altitude = minimum;
    return hit;
}
