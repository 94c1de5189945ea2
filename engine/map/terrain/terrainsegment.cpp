// Segments and lines against the terrain (terrainquery.h): the first
// front-side crossing of the full-resolution surface, walked chunk by chunk
// and cell by cell with the grid walker, and the profile of the drawn
// surface under a line, walked triangle by triangle through each chunk's
// displayed box map. Game thread only (static scratch, terrain tasks).
#include <cmath>
#include <utility>

#include "base/os/oserr.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"
#include "engine/map/terrain/terrainquery.h"
#include "engine/map/terrain/terraintables.h"
#include "engine/services/gridwalker.h"

namespace {

// Hit tests answer with t, the fraction of the way from p0 to p1, and pass it up from cell to
// chunk to terrain; the first chunk with a hit ends the walk. The line profile instead keeps a
// current triangle: LineStepTriangle finds where the line leaves it, steps a unit further and
// looks up the leaf box and leaf triangle there. Its raw points gather in a static array that is
// thinned into the caller's, so the profile calls must not overlap.
constexpr float CHUNK_WORLD = XY_DIST * CHUNK_SIZE;
constexpr float SEGMENT_MAX_LENGTH = 40000.0f;

inline float Min(float a, float b) {
    return b < a ? b : a;
}
inline float Max(float a, float b) {
    return b > a ? b : a;
}

// The plane through three points, its normal (b - a) x (c - a) scaled to
// unit length; the terrain's corner orders give a normal toward -z.
TerrainSegPlane PlaneFromPoints(const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    const MathVec3 n = Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a));
    MathVec3 u = n;
    const float length = std::sqrt(Vec3Dot(n, n));
    // Three points in a line give a zero normal, which stays unscaled; dividing by its length
    // would give NaN.
    if (length > 0)
        u = Vec3Scale(n, 1.0f / length);
    // With this d, a x + b y + c z + d is 0 on the plane and positive on the side the normal
    // points to.
    return {u.x, u.y, u.z, -Vec3Dot(u, a)};
}

// The plane z = 0, facing -z as the ground's planes do, so that SegmentPlaneHit applies the same
// front-side rule to it.
const TerrainSegPlane& ZeroPlane() {
    static const TerrainSegPlane plane = {0.0f, 0.0f, -1.0f, 0.0f};
    return plane;
}

MathRect TerrainWorldRect(const Terrain* terrain) {
    return terrain->rect;
}

}  // namespace

// a and b may come in either order, but lo must not exceed hi. Ranges that only touch overlap: 0
// to 5 and 5 to 9 pass, so a segment along a chunk border is not culled from either side.
bool RangesOverlap(float a, float b, float lo, float hi) {
    const float s = Min(a, b), e = Max(a, b);
    return Min(e, hi) >= Max(s, lo);
}

// Refuses a segment that travels along the normal, that is, one reaching the plane from behind.
// delta must be p1 - p0, and t is written only on a hit.
bool SegmentPlaneHit(const TerrainSegPlane& plane, const MathVec3& p0, const MathVec3& p1, const MathVec3& delta,
                     float smallestT, float* t) {
    if (plane.a * delta.x + plane.b * delta.y + plane.c * delta.z > 0)
        return false;
    const float e0 = plane.a * p0.x + plane.b * p0.y + plane.c * p0.z + plane.d;
    const float e1 = plane.a * p1.x + plane.b * p1.y + plane.c * p1.z + plane.d;
    if ((e0 > 0 && e1 > 0) || (e0 < 0 && e1 < 0))
        return false;
    // The values at both ends change linearly, so 3 and -1 put the hit at 3 / 4 = 0.75. Equal
    // values that got past the sign test are both 0: the segment lies in the plane and its start
    // is the hit.
    const float u = e0 == e1 ? 0.0f : e0 / (e0 - e1);
    if (!(u >= smallestT))
        return false;
    *t = u;
    return true;
}

bool ChunkIntersectLine(Terrain* terrain, uint32_t chunkX, uint32_t chunkY, const MathVec3& p0, const MathVec3& p1,
                        const MathVec3& delta, float smallestT, float* t) {
    const float x0 = terrain->rect.x0 + CHUNK_WORLD * (float)chunkX;
    const float top = terrain->rect.y1 - CHUNK_WORLD * (float)chunkY;
    const TerrainChunkBounds& bounds = terrain->mapMgr.chunkBounds[chunkY * terrain->gridDims.x + chunkX];
    // Rejects the chunk by its box, heights included, before any cell is walked.
    if (!RangesOverlap(p0.x, p1.x, x0, x0 + CHUNK_WORLD) || !RangesOverlap(p0.y, p1.y, top - CHUNK_WORLD, top) ||
        !RangesOverlap(p0.z, p1.z, bounds.min, bounds.max))
        return false;
    GridWalker walker;
    GridWalkerInit(&walker, MathRect{x0, top - CHUNK_WORLD, x0 + CHUNK_WORLD, top}, CHUNK_SIZE, CHUNK_SIZE);
    if (!GridWalkerBegin(&walker, MathVec2{p0.x, p0.y}, MathVec2{p1.x, p1.y}))
        return false;
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    do {
        const uint32_t col = CHUNK_SIZE * chunkX + walker.cell[0];
        const uint32_t row = CHUNK_SIZE * chunkY + walker.cell[1];
        const float xl = x0 + XY_DIST * (float)walker.cell[0], xr = xl + XY_DIST;
        const float yt = top - XY_DIST * (float)walker.cell[1], yb = yt - XY_DIST;
        // P and Q lie on the cell's y1 side, R and S on the other. The cut runs from Q to R, and
        // both corner orders below give normals toward -z.
        const MathVec3 P = {xl, yt, h.At(col, row)};
        const MathVec3 Q = {xr, yt, h.At(col + 1, row)};
        const MathVec3 R = {xl, yb, h.At(col, row + 1)};
        const MathVec3 S = {xr, yb, h.At(col + 1, row + 1)};
        float u;
        if (SegmentPlaneHit(PlaneFromPoints(P, Q, R), p0, p1, delta, smallestT, &u)) {
            const float x = p0.x + u * delta.x, y = p0.y + u * delta.y;
            // The plane is endless, so the hit must also lie in PQR. In a cell 0 to 96 on both
            // axes (24, 72) passes with -72 <= -24, while (72, 24) fails with -24 <= -72.
            if (x >= xl && y <= yt && x - xr <= y - yt) {
                *t = u;
                return true;
            }
        }
        if (SegmentPlaneHit(PlaneFromPoints(Q, S, R), p0, p1, delta, smallestT, &u)) {
            const float x = p0.x + u * delta.x, y = p0.y + u * delta.y;
            // The mirrored test for QSR. Both tests include the diagonal, so a hit on it is not
            // lost between the halves.
            if (x <= xr && y >= yb && y - yb <= x - xl) {
                *t = u;
                return true;
            }
        }
    } while (GridWalkerNext(&walker));
    return false;
}

bool TerrainIntersectLine(Terrain* terrain, const MathVec3& p0, const MathVec3& p1, float smallestT, float* t) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(t, "t");
    GridWalker walker;
    GridWalkerInit(&walker, TerrainWorldRect(terrain), terrain->gridDims.x, terrain->gridDims.y);
    if (!GridWalkerBegin(&walker, MathVec2{p0.x, p0.y}, MathVec2{p1.x, p1.y})) {
        *t = 0.0f;
        return false;
    }
    const MathVec3 delta = Vec3Sub(p1, p0);
    bool zeroHit = false;
    float zeroT = 0.0f;
    // With this flag the plane z = 0 stops the segment too, but only over the terrain's rect. It
    // is worked out once, and the smaller t of plane and ground is returned.
    if (terrain->flags & TERRAIN_FLAG_CLAMP_ABOVE) {
        float u;
        if (SegmentPlaneHit(ZeroPlane(), p0, p1, delta, smallestT, &u)) {
            const float x = p0.x + u * delta.x, y = p0.y + u * delta.y;
            const MathRect& r = terrain->rect;
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
                zeroHit = true;
                zeroT = u;
            }
        }
    }
    do {
        const uint32_t cx = walker.cell[0], cy = walker.cell[1];
        // In a do-while, continue goes to the condition, so the walker still advances.
        if (cx >= terrain->gridDims.x || cy >= terrain->gridDims.y)
            continue;
        float u;
        if (ChunkIntersectLine(terrain, cx, cy, p0, p1, delta, smallestT, &u)) {
            *t = zeroHit ? Min(u, zeroT) : u;
            return true;
        }
    } while (GridWalkerNext(&walker));
    *t = zeroHit ? zeroT : 0.0f;
    return zeroHit;
}

bool TerrainIntersectRay(Terrain* terrain, const MathVec3& p0, const MathVec3& p1, float* t) {
    return TerrainIntersectLine(terrain, p0, p1, 0.0f, t);
}

// distance is in and out: the longest reach on entry, the hit on return, untouched on a miss. It
// counts in lengths of direction, so world units need a unit vector.
bool TerrainIntersectSegment(Terrain* terrain, const MathVec3& start, const MathVec3& direction, float* distance) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(distance, "distance");
    // With an entry distance of 100000 the reach is cut to 40000, and a hit at t = 0.25 comes back
    // as 10000.
    const float length = Min(*distance, SEGMENT_MAX_LENGTH);
    const MathVec3 end = Vec3Add(start, Vec3Scale(direction, length));
    float t;
    if (!TerrainIntersectLine(terrain, start, end, 0.0f, &t))
        return false;
    *distance = t * length;
    return true;
}

// ---------------------------------------------------------------------------
// The line profile.

namespace {

// TerrainCollectLine empties it only once the line is known to meet the terrain. After a false
// return it still holds the previous line's points.
TArray<TerrainLineVertex> s_lineScratch;

inline float Cross2(const MathVec2& a, const MathVec2& b) {
    return a.x * b.y - a.y * b.x;
}
inline float Dot2(const MathVec2& a, const MathVec2& b) {
    return a.x * b.x + a.y * b.y;
}

// edge[k] runs in plan from corner k to corner k + 1, at full length, so a parameter of 0 to 1
// along it spans the edge.
struct TriangleEdges {
    MathVec3 corner[3];
    MathVec2 edge[3];
};

// The state of one chunk's walk. While it goes on, point + rest stays the end of the line, so
// whatever moves point must shorten rest by the same step.
struct LineWalk {
    Terrain* terrain;
    TerrainChunk* chunk;
    const ChunkBoxMap* map;
    float x0, y0;    // the chunk's first vertex
    MathVec2 point;  // P
    MathVec2 rest;   // V
    uint32_t box, tri;
};

uint32_t SizeShift(uint32_t size) {
    uint32_t shift = 0;
    while ((CHUNK_SIZE >> shift) > size)
        ++shift;
    return shift;
}

// The local point of a world point: x from the chunk's left edge, y down
// from its top edge.
MathVec2 LocalPoint(const LineWalk& w, const MathVec2& p) {
    return {p.x - w.x0, w.y0 - p.y};
}

}  // namespace

uint32_t ChunkFindLeafBox(const ChunkBoxMap* map, const MathVec2& local);
uint32_t BoxFindLeafTriangle(const ChunkBoxMap* map, const MathVec2& local, uint32_t box);
bool TrianglePointInside(uint32_t box, uint32_t tri, const MathVec2& local);

// Scales the triangle's square from table units, in which a box is 32 wide, to the real box and
// tests the point there. Borders count, so a point on a shared edge belongs to both neighbours and
// the search order picks one.
bool TrianglePointInside(uint32_t box, uint32_t tri, const MathVec2& local) {
    const float s = (float)g_trnTables.boxSize[box];
    const TrnPoint bo = g_trnTables.boxOrigin[box];
    const TrnPoint so = g_trnTables.triSquareOrigin[tri];
    // For a box of 8 cells at origin 0 a square origin of 16 lies at 96 * 16 * 8 / 32 = 384 units.
    const float ox = XY_DIST * ((float)bo.x + (float)so.x * s / 32.0f);
    const float oy = XY_DIST * ((float)bo.y + (float)so.y * s / 32.0f);
    const float w = XY_DIST * (float)g_trnTables.triSquareSize[tri] * s / 32.0f;
    const float u = local.x - ox, v = local.y - oy;
    if (u < 0 || v < 0 || u > w || v > w)
        return false;
    // Cases 0 to 3 are halves of the square along one diagonal, 4 to 7 the quarters between both.
    // v grows downward, so 0 is the upper left half and 4, 5, 6 and 7 are the left, top, right and
    // bottom quarters.
    switch (g_trnTables.triOrient[tri]) {
    case 0: return u + v <= w;
    case 1: return u + v >= w;
    case 2: return u <= v;
    case 3: return v <= u;
    case 4: return u + v <= w && u <= v;
    case 5: return u + v <= w && v <= u;
    case 6: return u + v >= w && v <= u;
    case 7: return u + v >= w && u <= v;
    default: ASSERT_TEXT(false, "No valid case for switch variable 'triIndex'"); return false;
    }
}

uint32_t ChunkFindLeafBox(const ChunkBoxMap* map, const MathVec2& local) {
    if (!IsBoxSplit(map, 0))
        return 0;
    uint32_t stack[32];
    uint32_t top = 0;
    // The last pushed is tried first, so on a border between boxes the child with the highest
    // index wins.
    for (uint32_t k = 1; k <= 4; ++k)
        stack[top++] = k;
    while (top) {
        const uint32_t box = stack[--top];
        const TrnPoint o = g_trnTables.boxOrigin[box];
        const float side = XY_DIST * (float)g_trnTables.boxSize[box];
        const float x = XY_DIST * (float)o.x, y = XY_DIST * (float)o.y;
        if (local.x < x || local.x > x + side || local.y < y || local.y > y + side)
            continue;
        if (box < TRN_BOXES && IsBoxSplit(map, box)) {
            for (uint32_t k = 1; k <= 4; ++k)
                stack[top++] = 4 * box + k;
        } else {
            return box;
        }
    }
    // Reached when no box takes the point. Callers keep local within 0 to CHUNK_WORLD on both axes
    // to prevent that.
    ASSERT_TEXT(false, "found");
    return 0;
}

// Descends the box's triangle tree to the first unsplit triangle that holds the point, lower child
// first. If none takes it the answer is 0.
uint32_t BoxFindLeafTriangle(const ChunkBoxMap* map, const MathVec2& local, uint32_t box) {
    const TrnTriMap triMap = TrnTriMapOf(map, box);
    const uint32_t lastLevel = TrnTriCount(triMap.size) / 2 - 1;
    uint32_t stack[64];
    uint32_t top = 0;
    stack[top++] = 1;
    stack[top++] = 0;
    while (top) {
        const uint32_t t = stack[--top];
        if (!TrianglePointInside(box, t, local))
            continue;
        if (t >= lastLevel || !IsTriSplit(triMap, t))
            return t;
        stack[top++] = 2 * t + 3;
        stack[top++] = 2 * t + 2;
    }
    return 0;
}

// The collinear case. lineRange comes out ascending, with edgeRange holding the matching places on
// the edge, which may descend. An edge from (0, 0) to (10, 0) and a line from (15, 0) to (5, 0)
// give lineRange 0.5 to 1 and edgeRange 1 to 0.5.
bool SegmentOverlap2d(const MathVec2& o1, const MathVec2& d1, const MathVec2& o2, const MathVec2& d2,
                      float edgeRange[2], float lineRange[2]) {
    // A zero first segment has no direction to overlap along.
    ASSERT_TEXT(d1.x != 0 || d1.y != 0, "seg1Ray.y");
    const float d1d1 = Dot2(d1, d1), d2d2 = Dot2(d2, d2);
    if (d2d2 == 0)
        return false;
    const MathVec2 w = {o2.x - o1.x, o2.y - o1.y};
    const float off = Cross2(w, d1);
    // off over the length of d1 is the distance between the parallel lines. Comparing squares
    // avoids the root; the tolerance is 0.0001 units.
    if (off * off > 0.0001f * 0.0001f * d1d1)
        return false;
    // The line's ends on the edge.
    const float sa = Dot2(w, d1) / d1d1;
    const float sb = (Dot2(w, d1) + Dot2(d2, d1)) / d1d1;
    const float lo = Max(Min(sa, sb), 0.0f), hi = Min(Max(sa, sb), 1.0f);
    if (lo > hi)
        return false;
    // Back onto the line.
    auto lineT = [&](float s) {
        const MathVec2 p = {o1.x + s * d1.x - o2.x, o1.y + s * d1.y - o2.y};
        return Dot2(p, d2) / d2d2;
    };
    // Where an end of the overlap is an end of the line, its parameter is
    // exact.
    const bool startFirst = sa <= sb;
    // LineStepTriangle ends the walk on exitT >= 1, which a computed value just short of 1 would
    // miss.
    float t0 = Min(sa, sb) >= 0 ? (startFirst ? 0.0f : 1.0f) : lineT(lo);
    float t1 = Max(sa, sb) <= 1 ? (startFirst ? 1.0f : 0.0f) : lineT(hi);
    float s0 = lo, s1 = hi;
    if (t1 < t0) {
        std::swap(t0, t1);
        std::swap(s0, s1);
    }
    auto clamp = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
    edgeRange[0] = clamp(s0);
    edgeRange[1] = clamp(s1);
    lineRange[0] = clamp(t0);
    lineRange[1] = clamp(t1);
    return true;
}

bool SegmentIntersect2d(const MathVec2& o1, const MathVec2& d1, const MathVec2& o2, const MathVec2& d2,
                        float edgeRange[2], float lineRange[2]) {
    const float k = Cross2(d1, d2);
    if (k == 0)
        return SegmentOverlap2d(o1, d1, o2, d2, edgeRange, lineRange);
    const MathVec2 w = {o2.x - o1.x, o2.y - o1.y};
    // Solves o1 + s d1 = o2 + t d2. The edge (0, 0) + s (10, 0) and the line (5, -5) + t (0, 10)
    // have k = 100 and meet at s = t = 0.5.
    const float s = Cross2(w, d2) / k;
    const float t = Cross2(w, d1) / k;
    if (!(s >= 0 && s <= 1 && t >= 0 && t <= 1))
        return false;
    edgeRange[0] = edgeRange[1] = s;
    lineRange[0] = lineRange[1] = t;
    return true;
}

namespace {

void TriangleEdgesOf(const LineWalk& w, TriangleEdges* out) {
    const TrnPoint o = g_trnTables.boxOrigin[w.box];
    const uint32_t shift = SizeShift(g_trnTables.boxSize[w.box]);
    const uint32_t sx = CHUNK_SIZE * w.chunk->coord.x, sy = CHUNK_SIZE * w.chunk->coord.y;
    const TerrainBlockField<float>& h = w.terrain->mapMgr.heights;
    for (uint32_t k = 0; k < 3; ++k) {
        const TrnPoint p = g_trnTables.vertexPos[g_trnTables.triVertex[w.tri][k]];
        const uint32_t col = o.x + (p.x >> shift), row = o.y + (p.y >> shift);
        out->corner[k] = {w.x0 + XY_DIST * (float)col, w.y0 - XY_DIST * (float)row, h.At(sx + col, sy + row)};
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const MathVec3& a = out->corner[k];
        const MathVec3& b = out->corner[(k + 1) % 3];
        out->edge[k] = {b.x - a.x, b.y - a.y};
    }
}

// The height of the triangle's plane at (x, y).
float PlaneHeight(const TriangleEdges& e, float x, float y) {
    const MathVec3 n = Vec3Cross(Vec3Sub(e.corner[1], e.corner[0]), Vec3Sub(e.corner[2], e.corner[0]));
    // A triangle without area in plan has no single height at a point, and the division below
    // would fail; its first corner answers.
    if (n.z == 0)
        return e.corner[0].z;
    return e.corner[0].z - (n.x * (x - e.corner[0].x) + n.y * (y - e.corner[0].y)) / n.z;
}

// Adds the point where the rest of the line first meets the triangle's border, then moves past the
// exit. False ends the walk in this chunk; true lets the caller go on while enough of the line
// remains.
bool LineStepTriangle(LineWalk* w, TArray<TerrainLineVertex>* scratch) {
    TriangleEdges e;
    TriangleEdgesOf(*w, &e);
    int entry = -1, exit = -1;
    float entryT = 0, entryS = 0, exitT = 0, exitS = 0;
    for (int k = 0; k < 3; ++k) {
        float edgeRange[2], lineRange[2];
        const MathVec2 origin = {e.corner[k].x, e.corner[k].y};
        if (!SegmentIntersect2d(origin, e.edge[k], w->point, w->rest, edgeRange, lineRange))
            continue;
        // Keeps the earliest entry and the latest exit over the three edges. At a corner two edges
        // report the same place, and the strict comparison keeps the first.
        if (entry < 0 || lineRange[0] < entryT) {
            entry = k;
            entryT = lineRange[0];
            entryS = edgeRange[0];
        }
        if (exit < 0 || lineRange[1] > exitT) {
            exit = k;
            exitT = lineRange[1];
            exitS = edgeRange[1];
        }
    }
    // No edge is met, so the remainder ends inside this triangle and its end is the last point.
    if (entry < 0) {
        const float x = w->point.x + w->rest.x, y = w->point.y + w->rest.y;
        scratch->Add(TerrainLineVertex{x, y, PlaneHeight(e, x, y)});
        w->rest = {0, 0};
        return false;
    }
    {
        const MathVec3& a = e.corner[entry];
        const MathVec3& b = e.corner[(entry + 1) % 3];
        scratch->Add(TerrainLineVertex{a.x + entryS * (b.x - a.x), a.y + entryS * (b.y - a.y),
                                       a.z + entryS * (b.z - a.z)});
    }
    const MathVec3& xa = e.corner[exit];
    if (exitT >= 1.0f) {
        // The line ends on the triangle's border (along an edge, or on
        // one): its end is the last point.
        const MathVec3& xb = e.corner[(exit + 1) % 3];
        // If the line met the border in a single point, that point was added as the entry already.
        if (exit != entry || exitT > entryT)
            scratch->Add(TerrainLineVertex{xa.x + exitS * (xb.x - xa.x), xa.y + exitS * (xb.y - xa.y),
                                           xa.z + exitS * (xb.z - xa.z)});
        w->rest = {0, 0};
        return false;
    }
    w->point = {xa.x + exitS * e.edge[exit].x, xa.y + exitS * e.edge[exit].y};
    // exitT is a fraction of the current rest, so 1 - exitT of it remains.
    w->rest = {w->rest.x * (1.0f - exitT), w->rest.y * (1.0f - exitT)};
    float lengthSq = Dot2(w->rest, w->rest);
    if (lengthSq > 0) {
        MathFastRecipSqrt(&lengthSq);
        // A step of one unit carries the point off the shared edge. On the edge itself the
        // inclusive tests could return the triangle just left.
        const MathVec2 unit = {w->rest.x * lengthSq, w->rest.y * lengthSq};
        w->point = {w->point.x + unit.x, w->point.y + unit.y};
        w->rest = {w->rest.x - unit.x, w->rest.y - unit.y};
    }
    const MathVec2 local = LocalPoint(*w, w->point);
    if (local.x < 0 || local.x > CHUNK_WORLD || local.y < 0 || local.y > CHUNK_WORLD)
        return false;
    const uint32_t box = ChunkFindLeafBox(w->map, local);
    const uint32_t tri = BoxFindLeafTriangle(w->map, local, box);
    if (exitT >= 0 && (box != w->box || tri != w->tri)) {
        w->box = box;
        w->tri = tri;
        return true;
    }
    // The lookup found the same triangle again. Jumping to the end and zeroing rest stops the
    // caller's loop, which would otherwise repeat the step.
    w->point = {w->point.x + w->rest.x, w->point.y + w->rest.y};
    w->rest = {0, 0};
    return true;
}

}  // namespace

bool TerrainCollectLine(Terrain* terrain, const MathVec3& p0, const MathVec3& p1,
                        TArray<TerrainLineVertex>* scratch);

bool TerrainCollectLine(Terrain* terrain, const MathVec3& p0, const MathVec3& p1,
                        TArray<TerrainLineVertex>* scratch) {
    GridWalker walker;
    GridWalkerInit(&walker, terrain->rect, terrain->gridDims.x, terrain->gridDims.y);
    if (!GridWalkerBegin(&walker, MathVec2{p0.x, p0.y}, MathVec2{p1.x, p1.y}))
        return false;
    scratch->Truncate(0);
    // The profile opens at p0 with the ground's own height; the z of p0 and p1 is not used.
    float altitude = 0.0f;
    TerrainQueryLodAltitude(terrain, TerrainCircle{p0.x, p0.y, 0.0f}, &altitude);
    scratch->Add(TerrainLineVertex{p0.x, p0.y, altitude});
    TerrainChunkMgr* mgr = &terrain->work->chunkMgr;
    const MathVec2 line = {p1.x - p0.x, p1.y - p0.y};
    do {
        const TerrainDims coord = {walker.cell[0], walker.cell[1]};
        ASSERT_TEXT(coord.x < mgr->m_gridDims.x, "coord.x < m_gridDims.x");
        ASSERT_TEXT(coord.y < mgr->m_gridDims.y, "coord.y < m_gridDims.y");
        TerrainChunk* chunk = TerrainChunkGet(mgr, coord);
        // Runs tasks until the chunk is ready, fetching it anew each time. A chunk that stays
        // unready is skipped and adds no points.
        for (uint32_t guard = 0; chunk && chunk->FlagTest(CHUNK_FLAG_NOT_READY) && guard < 10000; ++guard) {
            TerrainRunTasksForChunk(terrain, chunk, 3);
            chunk = TerrainChunkGet(mgr, coord);
        }
        if (!chunk || chunk->FlagTest(CHUNK_FLAG_NOT_READY))
            continue;
        LineWalk w;
        w.terrain = terrain;
        w.chunk = chunk;
        w.map = chunk->displayed ? chunk->displayed : &chunk->newMap;
        w.x0 = chunk->originX;
        w.y0 = chunk->originY;
        // Each chunk starts over with the whole line, since the edge tests pick out the part over
        // each triangle. Only the first triangle depends on where the line enters.
        w.point = {p0.x, p0.y};
        w.rest = line;
        // The search starts where the line enters the chunk.
        MathVec2 local = LocalPoint(w, walker.point);
        // Rounding may put the entry point just off the chunk, where ChunkFindLeafBox would find
        // no box.
        local.x = local.x < 0 ? 0 : local.x > CHUNK_WORLD ? CHUNK_WORLD : local.x;
        local.y = local.y < 0 ? 0 : local.y > CHUNK_WORLD ? CHUNK_WORLD : local.y;
        w.box = ChunkFindLeafBox(w.map, local);
        w.tri = BoxFindLeafTriangle(w.map, local, w.box);
        // Compares a squared length: the walk stops once less than about 3.16 units remain.
        for (uint32_t loop = 0; Dot2(w.rest, w.rest) >= 10.0f; ++loop) {
            ASSERT_TEXT(loop < 1000, "loop < 1000");
            if (loop >= 1000 || !LineStepTriangle(&w, scratch))
                break;
        }
    } while (GridWalkerNext(&walker));
    return true;
}

// Appends to lineVertices without clearing it. A point is dropped if the next lies within 0.1 on
// all three axes, so the last of a close run survives: x = 0, 0.05, 5 keeps 0.05 and 5. The final
// point is always kept.
void LineVerticesSimplify(const TerrainLineVertex* points, uint32_t count, TArray<TerrainLineVertex>* lineVertices) {
    if (count <= 2) {
        for (uint32_t i = 0; i < count; ++i)
            lineVertices->Add(points[i]);
        return;
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const TerrainLineVertex& a = points[i];
        const TerrainLineVertex& b = points[i + 1];
        if (std::fabs(a.x - b.x) > 0.1f || std::fabs(a.y - b.y) > 0.1f || std::fabs(a.z - b.z) > 0.1f)
            lineVertices->Add(a);
    }
    lineVertices->Add(points[count - 1]);
}

bool TerrainQueryLine(Terrain* terrainPtr, const MathVec3& p0, const MathVec3& p1,
                      TArray<TerrainLineVertex>* lineVertices) {
    ASSERT_TEXT(terrainPtr, "terrainPtr");
    ASSERT_TEXT(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERT_TEXT(lineVertices, "lineVertices");
    const bool met = TerrainCollectLine(terrainPtr, p0, p1, &s_lineScratch);
    if (met)
        LineVerticesSimplify(s_lineScratch.Ptr(), s_lineScratch.Count(), lineVertices);
    // The caller gets at least two points even if the line missed: the ends at height 0. The
    // return value tells that case from a real profile.
    if (lineVertices->Count() < 2) {
        lineVertices->Truncate(0);
        lineVertices->Add(TerrainLineVertex{p0.x, p0.y, 0.0f});
        lineVertices->Add(TerrainLineVertex{p1.x, p1.y, 0.0f});
    }
    return met;
}

void LineScratchFree() {
    s_lineScratch = TArray<TerrainLineVertex>();
}
