// The terrain's basic queries (element sizes, vertex coordinates and rects,
// the dark-point test) and its geometry queries (terrainquery.h): the drawn
// triangles under a circle or a convex quadrilateral as a geoset for ground
// overlays, and surface normals at a point or averaged over a circle.
// Ground cover orients its props with the normals: every step is single
// precision in a fixed order. Game thread only (the vertex buffer is
// static, the queries may run terrain tasks).
#include <cmath>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlight.h"
#include "engine/map/terrain/terrainlod.h"
#include "engine/map/terrain/terrainquery.h"
#include "engine/map/terrain/terraintables.h"

namespace {

// Answers point, rect and shape questions from the height samples and the chunks' triangle trees.
// A geoset query clips the shape's bounds to the terrain, visits the chunks they touch and lets a
// Shape refuse boxes and triangles on the way down. What survives gathers in one static buffer,
// whose hash decides whether the caller's geoset is rebuilt, so geoset and signature must come
// back unchanged on the next call. World y runs against the row order: rows and chunk rows count
// from the rect's y1 toward y0.
constexpr float TERRAIN_QUERY_GEO_CHUNK_WORLD = XY_DIST * CHUNK_SIZE;

// When either argument is NaN the comparison fails and a is returned, so a NaN survives only as
// the first argument. QueryShape and TerrainGetVertexRect pass the caller's value first, which
// lets their negated range tests refuse it; swapping the arguments would hide it.
inline float TerrainQueryGeoMin(float a, float b) {
    return b < a ? b : a;
}
inline float TerrainQueryGeoMax(float a, float b) {
    return b > a ? b : a;
}

}  // namespace

// ---------------------------------------------------------------------------
// Basic queries.

void TerrainGetElementSize(float size[2], uint32_t element) {
    switch (element) {
    case TERRAIN_ELEMENT_CHUNK: size[0] = size[1] = TERRAIN_QUERY_GEO_CHUNK_WORLD; break;
    case TERRAIN_ELEMENT_CELL: size[0] = size[1] = XY_DIST; break;
    default: ASSERT_TEXT(false, "No valid case for switch variable 'element'");
    }
}

// Snaps a point to the nearest vertex. Points less than half a cell (48 units) outside the rect
// still count, since they round onto a border vertex. On false coord is left as it was.
bool TerrainGetCoord(Terrain* terrain, const MathVec2& point, TerrainVertexCoord* coord) {
    ASSERT_TEXT(coord, "coord");
    const float dx = point.x - terrain->rect.x0;
    const float dy = terrain->rect.y1 - point.y;
    // For a terrain one chunk wide (3072 units) the limit is 3120: dx = 3119 gives 32.49 and
    // rounds to 32, the last vertex, while anything above 3120 would round to 33.
    const float limitX = TERRAIN_QUERY_GEO_CHUNK_WORLD * (float)terrain->gridDims.x + 48.0f;
    const float limitY = TERRAIN_QUERY_GEO_CHUNK_WORLD * (float)terrain->gridDims.y + 48.0f;
    // Written so that NaN is refused too.
    if (!(dx >= -48.0f) || !(dy >= -48.0f) || !(dx < limitX) || !(dy < limitY))
        return false;
    coord->x = MathRoundToUnsigned(dx / XY_DIST);
    coord->y = MathRoundToUnsigned(dy / XY_DIST);
    return true;
}

// The rect is half open. dims counts cells, so a row has dims.x + 1 vertices and x1 is one past
// the last.
void TerrainGetVertexBounds(TerrainVertexRect* rect, Terrain* terrain) {
    *rect = {0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

// Moves the rect's centre to the nearest vertex with its extents kept, clips it to the terrain and
// rounds to a half-open vertex rect. centre and size are optional and describe the rect before
// clipping, so they are filled even when the answer is false.
bool TerrainGetVertexRect(Terrain* terrain, const MathRect& worldRect, uint32_t alignment,
                          TerrainVertexRect* vertexRect, TerrainVertexCoord* centre, TerrainVertexCoord* size) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(vertexRect, "vertexRect");
    ASSERT_TEXT(worldRect.x1 >= worldRect.x0, "worldRect.x1 >= worldRect.x0");
    ASSERT_TEXT(worldRect.y1 >= worldRect.y0, "worldRect.y1 >= worldRect.y0");
    ASSERT_TEXT(alignment && !(alignment & (alignment - 1)), "MathBitCount(alignment) == 1");
    const MathRect& t = terrain->rect;
    const float hx = (worldRect.x1 - worldRect.x0) / 2;
    // A rect of fixed extent therefore moves in whole cells. For 100 to 300 the centre 200 goes to
    // 2 * 96 = 192 and the edges to 92 and 292.
    const float cx = MathRound((worldRect.x0 + hx) / XY_DIST) * XY_DIST;
    const float hy = (worldRect.y1 - worldRect.y0) / 2;
    const float cy = MathRound((worldRect.y0 + hy) / XY_DIST) * XY_DIST;
    const float left = cx - hx, right = cx + hx, bottom = cy - hy, top = cy + hy;
    if (size) {
        // Both end vertices count, hence the + 1: edges 92 and 292 round to vertices 1 and 3, a
        // size of 3.
        size->x = (uint32_t)(MathRoundToInt(right / XY_DIST) - MathRoundToInt(left / XY_DIST) + 1);
        size->y = (uint32_t)(MathRoundToInt(top / XY_DIST) - MathRoundToInt(bottom / XY_DIST) + 1);
    }
    if (centre) {
        // The fields are unsigned, so the low side is held at 0. The high side is not limited: a
        // centre past the far edge gives an index beyond the grid.
        const int column = MathRoundToInt((cx - t.x0) / XY_DIST), row = MathRoundToInt((t.y1 - cy) / XY_DIST);
        centre->x = column > 0 ? (uint32_t)column : 0u;
        centre->y = row > 0 ? (uint32_t)row : 0u;
    }
    const float l = TerrainQueryGeoMax(left, t.x0), r = TerrainQueryGeoMin(right, t.x1), b = TerrainQueryGeoMax(bottom, t.y0), tp = TerrainQueryGeoMin(top, t.y1);
    if (!(l <= r) || !(b <= tp)) {
        // Wholly outside the terrain.
        *vertexRect = {0, 0, 0, 0};
        return false;
    }
    TerrainVertexRect v;
    v.x0 = MathRoundToUnsigned((l - t.x0) / XY_DIST);
    v.y0 = MathRoundToUnsigned((t.y1 - tp) / XY_DIST);
    v.x1 = MathRoundToUnsigned((r - t.x0) / XY_DIST) + 1;
    v.y1 = MathRoundToUnsigned((t.y1 - b) / XY_DIST) + 1;
    // The start rounds down and the end up, so the result still covers the request: with alignment
    // 4, 5 to 10 becomes 4 to 12. The end is then limited to dims, a count of cells, so an aligned
    // rect leaves out the last vertex row and column.
    if (alignment > 1) {
        const uint32_t mask = alignment - 1;
        v.x0 &= ~mask;
        v.y0 &= ~mask;
        v.x1 = (v.x1 + mask) & ~mask;
        v.y1 = (v.y1 + mask) & ~mask;
        v.x1 = v.x1 < terrain->dims.x ? v.x1 : terrain->dims.x;
        v.y1 = v.y1 < terrain->dims.y ? v.y1 : terrain->dims.y;
    }
    *vertexRect = v;
    // The limit above can empty the rect: one that only touches the right border starts at dims.x
    // and, when aligned, may end there too.
    return v.x0 < v.x1 && v.y0 < v.y1;
}

// Looks up the light texture of the point's chunk and samples its alpha; only the full 255 counts
// as dark. Points off the terrain and chunks without a light entry are not dark.
bool TerrainIsPointDark(Terrain* terrain, const MathVec2& point) {
    ASSERT_TEXT(terrain, "terrain");
    const MathRect& t = terrain->rect;
    if (!(point.x >= t.x0 && point.x < t.x1 && point.y >= t.y0 && point.y < t.y1))
        return false;
    // The factor is 1 / 3072, one over a chunk's world size. The whole part of u is the chunk and
    // the fraction the place in its texture: 4608 units from the left gives 1.5, halfway across
    // chunk 1.
    const float u = (point.x - t.x0) * 0.00032552084f;
    const float v = (t.y1 - point.y) * 0.00032552084f;
    const float fu = std::floor(u), fv = std::floor(v);
    uint32_t cx = (uint32_t)fu, cy = (uint32_t)fv;
    // A point with y equal to y0 passes the rect test yet gives v == gridDims.y, one past the last
    // chunk row.
    cx = cx < terrain->gridDims.x ? cx : terrain->gridDims.x - 1;
    cy = cy < terrain->gridDims.y ? cy : terrain->gridDims.y - 1;
    int32_t level = 0;
    HGrTexture light = TerrainGetLightEntry(terrain, {CHUNK_SIZE * cx, CHUNK_SIZE * cy}, &level);
    if (!light)
        return false;
    // The mip falls as the level rises: level 0 reads mip 2, level 1 mip 1, level 2 and above mip
    // 0.
    const uint32_t mip = level >= 2 ? 0u : (uint32_t)(2 - level);
    const uint32_t alpha = GrTextureSampleAlpha(light, u - fu, v - fv, mip);
    HandleClose(light);
    return alpha == 255;
}

// ---------------------------------------------------------------------------
// Triangles under a shape.

namespace {

// Hashed and handed to GrGeosetCreate as raw memory, so it must stay three packed floats matching
// GR_FVF_POSITION.
struct QueryVertex {
    float x, y, z;
};

// Cleared but not freed at the start of a walk, so its capacity carries over to the next query. No
// query may start while another is still filling it.
std::vector<QueryVertex> s_queryVertices;

// A shape's tests, in world coordinates.
class Shape {
public:
    virtual ~Shape() = default;
    // The box square [x0, x1] x [y0, y1].
    virtual bool KeepBox(float x0, float y0, float x1, float y1) const = 0;
    // Also a pruning test: CollectTriangulation drops the whole subtree of a refused triangle, so
    // refusing one that the shape touches would leave a hole in the overlay.
    virtual bool KeepTriangle(const QueryVertex v[3]) const = 0;
};

inline float TerrainQueryGeoCross(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

// Boxes are tested against the circle's bounding square, triangles against the circle itself. A
// box near a corner of the square may thus be kept and then lose all its triangles.
class CircleShape : public Shape {
public:
    explicit CircleShape(const TerrainCircle& c) : m_c(c) {}
    bool KeepBox(float x0, float y0, float x1, float y1) const override {
        const float r = m_c.radius;
        // The strict comparisons below would refuse a point lying on a box edge, so a zero radius
        // tests closed bounds.
        if (r == 0)
            return x0 <= m_c.x && m_c.x <= x1 && y0 <= m_c.y && m_c.y <= y1;
        return x0 < m_c.x + r && m_c.x - r < x1 && y0 < m_c.y + r && m_c.y - r < y1;
    }
    // Tries a corner within the circle, then the centre within the triangle, then an edge crossing
    // the circle. Coordinates are relative to the centre, which becomes the origin.
    bool KeepTriangle(const QueryVertex v[3]) const override {
        const float r2 = m_c.radius * m_c.radius;
        float px[3], py[3];
        for (int k = 0; k < 3; ++k) {
            px[k] = v[k].x - m_c.x;
            py[k] = v[k].y - m_c.y;
            if (px[k] * px[k] + py[k] * py[k] < r2)
                return true;
        }
        // The centre inside, for either winding (the cells' two halves wind
        // opposite ways).
        float c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = TerrainQueryGeoCross(px[k], py[k], px[(k + 1) % 3], py[(k + 1) % 3]);
        if ((c[0] <= 0 && c[1] <= 0 && c[2] <= 0) || (c[0] >= 0 && c[1] >= 0 && c[2] >= 0))
            return true;
        for (int k = 0; k < 3; ++k) {
            const float dx = px[(k + 1) % 3] - px[k], dy = py[(k + 1) % 3] - py[k];
            const float a = dx * dx + dy * dy;
            // Two corners that coincide in plan would divide by zero below; the other edges
            // decide.
            if (a == 0)
                continue;
            // Solves a t^2 + b t + cc = 0 for the edge points p + t d on the circle. With radius 5
            // and an edge from (-10, 3) to (10, 3), a = 400, b = -400, cc = 84 and s = 160, so t
            // is 0.3 and 0.7: crossings at x = -4 and 4.
            const float b = 2 * (px[k] * dx + py[k] * dy);
            const float cc = px[k] * px[k] + py[k] * py[k] - r2;
            const float disc = b * b - 4 * a * cc;
            if (disc < 0)
                continue;
            const float s = std::sqrt(disc);
            const float t0 = (-b - s) / (2 * a), t1 = (-b + s) / (2 * a);
            if ((t0 >= 0 && t0 <= 1) || (t1 >= 0 && t1 <= 1))
                return true;
        }
        return false;
    }

private:
    TerrainCircle m_c;
};

// Whether segments a0-a1 and b0-b1 meet (ends included).
bool SegmentsMeet(const MathVec2& a0, const MathVec2& a1, const MathVec2& b0, const MathVec2& b1) {
    auto side = [](const MathVec2& p, const MathVec2& q, const MathVec2& x) {
        return TerrainQueryGeoCross(q.x - p.x, q.y - p.y, x.x - p.x, x.y - p.y);
    };
    const float d1 = side(b0, b1, a0), d2 = side(b0, b1, a1);
    const float d3 = side(a0, a1, b0), d4 = side(a0, a1, b1);
    // A true crossing: the ends of each segment lie strictly on opposite sides of the other.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto onSegment = [](const MathVec2& p, const MathVec2& q, const MathVec2& x) {
        return TerrainQueryGeoMin(p.x, q.x) <= x.x && x.x <= TerrainQueryGeoMax(p.x, q.x) && TerrainQueryGeoMin(p.y, q.y) <= x.y && x.y <= TerrainQueryGeoMax(p.y, q.y);
    };
    // A zero puts an end on the other segment's line but perhaps beyond its ends, hence the bounds
    // check. Collinear segments that overlap are also caught here, as all four values are 0.
    return (d1 == 0 && onSegment(b0, b1, a0)) || (d2 == 0 && onSegment(b0, b1, a1)) ||
           (d3 == 0 && onSegment(a0, a1, b0)) || (d4 == 0 && onSegment(a0, a1, b1));
}

class QuadShape : public Shape {
public:
    explicit QuadShape(const TerrainQuad& q) : m_q(q) {}
    // Needs the point strictly left of each edge, so the corners must be convex and
    // counter-clockwise. For (0,0), (10,0), (10,10), (0,10) the point (5,5) passes the first edge
    // with 50 > 0, while (5,0) gives 0 > 0 and fails. In the opposite order no point passes.
    bool Inside(float x, float y) const {
        for (int i = 0; i < 4; ++i) {
            const MathVec2& a = m_q.corners[i];
            const MathVec2& b = m_q.corners[(i + 1) % 4];
            if (!((y - a.y) * (b.x - a.x) > (b.y - a.y) * (x - a.x)))
                return false;
        }
        return true;
    }
    bool KeepBox(float x0, float y0, float x1, float y1) const override {
        for (int i = 0; i < 4; ++i) {
            // The edge clipped to the box over t in [0, 1].
            const MathVec2& a = m_q.corners[i];
            const MathVec2& b = m_q.corners[(i + 1) % 4];
            const float d[2] = {b.x - a.x, b.y - a.y};
            const float p[2] = {a.x, a.y};
            const float lo[2] = {x0, y0}, hi[2] = {x1, y1};
            float t0 = 0, t1 = 1;
            bool meets = true;
            for (int k = 0; k < 2 && meets; ++k) {
                // An edge parallel to this pair of sides has no crossing parameters; it lies
                // between them along its whole length or not at all.
                if (d[k] == 0) {
                    meets = p[k] >= lo[k] && p[k] <= hi[k];
                } else {
                    // Where the edge enters and leaves this axis's range; a negative d[k] gives
                    // them in reverse, hence the swap. An edge from (-5, 5) to (15, 5) against a
                    // box 0 to 10 gives 0.25 and 0.75 in x and passes in y, so it meets the box.
                    float ta = (lo[k] - p[k]) / d[k], tb = (hi[k] - p[k]) / d[k];
                    if (ta > tb)
                        std::swap(ta, tb);
                    t0 = TerrainQueryGeoMax(t0, ta);
                    t1 = TerrainQueryGeoMin(t1, tb);
                    meets = t0 <= t1;
                }
            }
            if (meets)
                return true;
        }
        // No edge touches the box, so it is wholly inside or wholly outside the quad and one
        // corner answers for all of it.
        return Inside(x1, y1);
    }
    bool KeepTriangle(const QueryVertex v[3]) const override {
        const MathVec2 p[3] = {{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                if (SegmentsMeet(m_q.corners[i], m_q.corners[(i + 1) % 4], p[k], p[(k + 1) % 3]))
                    return true;
        // The quad's first corner strictly inside the triangle.
        const MathVec2& q = m_q.corners[0];
        float c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = TerrainQueryGeoCross(p[(k + 1) % 3].x - p[k].x, p[(k + 1) % 3].y - p[k].y, q.x - p[k].x, q.y - p[k].y);
        if ((c[0] < 0 && c[1] < 0 && c[2] < 0) || (c[0] > 0 && c[1] > 0 && c[2] > 0))
            return true;
        // The borders do not meet and the quad is not within the triangle, so any one corner tells
        // whether the triangle lies inside the quad.
        return Inside(p[0].x, p[0].y);
    }

private:
    TerrainQuad m_q;
};

struct ChunkWalk {
    const Terrain* terrain;
    uint32_t cx, cy;
    float x0, top;  // the chunk's first vertex
    const Shape* shape;
};

// col and row run from 0 to CHUNK_SIZE inclusive; CHUNK_SIZE is the border sample shared with the
// next chunk.
float SampleHeight(const ChunkWalk& w, uint32_t col, uint32_t row) {
    return w.terrain->mapMgr.heights.At(CHUNK_SIZE * w.cx + col, CHUNK_SIZE * w.cy + row);
}

bool KeepBox(const ChunkWalk& w, uint32_t box) {
    const TrnPoint o = g_trnTables.boxOrigin[box];
    const float side = XY_DIST * (float)g_trnTables.boxSize[box];
    const float x = w.x0 + XY_DIST * (float)o.x, y = w.top - XY_DIST * (float)o.y;
    return w.shape->KeepBox(x, y - side, x + side, y);
}

void Emit(const ChunkWalk& w, uint32_t col, uint32_t row) {
    s_queryVertices.push_back(
        {w.x0 + XY_DIST * (float)col, w.top - XY_DIST * (float)row, SampleHeight(w, col, row)});
}

// Depth first over the boxes below the root, children in index order;
// visit(box) takes each kept box that is not descended.
template <class Split, class Visit>
void WalkBoxes(const ChunkWalk& w, Split split, Visit visit) {
    // Box b has the children 4b + 1 to 4b + 4. A split takes one slot and fills four, so each
    // level adds three: with 32 cells to a chunk the stack holds at most 4 + 4 * 3 = 16 entries.
    uint32_t stack[64];
    uint32_t top = 0;
    for (uint32_t k = 4; k >= 1; --k)
        stack[top++] = k;
    while (top) {
        const uint32_t box = stack[--top];
        if (!KeepBox(w, box))
            continue;
        if (split(box)) {
            for (uint32_t k = 4; k >= 1; --k)
                stack[top++] = 4 * box + k;
        } else {
            visit(box);
        }
    }
}

// The full-resolution answer for a chunk that did not become ready: it descends by box size alone
// to single cells. No triangle test follows, so a cell is kept or dropped whole.
void CollectCells(const ChunkWalk& w) {
    WalkBoxes(
        w, [](uint32_t box) { return g_trnTables.boxSize[box] > 1; },
        [&w](uint32_t box) {
            const TrnPoint o = g_trnTables.boxOrigin[box];
            Emit(w, o.x, o.y);
            Emit(w, o.x + 1, o.y);
            Emit(w, o.x, o.y + 1);
            Emit(w, o.x + 1, o.y + 1);
            Emit(w, o.x + 1, o.y);
            Emit(w, o.x, o.y + 1);
        });
}

// Rebuilds the drawn mesh under the shape: first the map's leaf boxes, then the binary triangle
// tree within each leaf. Leaf triangles go out whole, so the result overhangs the shape's outline.
void CollectTriangulation(const ChunkWalk& w, const ChunkBoxMap* map) {
    std::vector<uint16_t> leaves;
    // WalkBoxes begins at the root's children, so an unsplit root, itself the only leaf, is tested
    // apart.
    if (IsBoxSplit(map, 0))
        WalkBoxes(
            w, [map](uint32_t box) { return box < TRN_BOXES && IsBoxSplit(map, box); },
            [&leaves](uint32_t box) { leaves.push_back((uint16_t)box); });
    else if (KeepBox(w, 0))
        leaves.push_back(0);
    for (uint16_t box : leaves) {
        const TrnPoint o = g_trnTables.boxOrigin[box];
        // The vertex table is laid out for a box of CHUNK_SIZE cells. For a box of 8 the shift is
        // 2, as 32 >> 2 = 8, and a table x of 16 becomes 4.
        uint32_t shift = 0;
        while ((CHUNK_SIZE >> shift) > g_trnTables.boxSize[box])
            ++shift;
        const TrnTriMap tri = TrnTriMapOf(map, box);
        // Triangles 0 and 1 are the roots and t has the children 2t + 2 and 2t + 3. A tree of 2 +
        // 4 + 8 = 14 gives 6: 0 to 5 may split, 6 to 13 are the deepest level.
        const uint32_t lastLevel = TrnTriCount(tri.size) / 2 - 1;
        uint32_t stack[64];
        uint32_t top = 0;
        stack[top++] = 1;
        stack[top++] = 0;
        while (top) {
            const uint32_t t = stack[--top];
            uint32_t cols[3], rows[3];
            QueryVertex v[3];
            for (uint32_t k = 0; k < 3; ++k) {
                const TrnPoint p = g_trnTables.vertexPos[g_trnTables.triVertex[t][k]];
                cols[k] = o.x + (p.x >> shift);
                rows[k] = o.y + (p.y >> shift);
                v[k] = {w.x0 + XY_DIST * (float)cols[k], w.top - XY_DIST * (float)rows[k],
                        SampleHeight(w, cols[k], rows[k])};
            }
            if (!w.shape->KeepTriangle(v))
                continue;
            if (t < lastLevel && IsTriSplit(tri, t)) {
                // Pushed in reverse so that the lower index is taken first. The order reaches the
                // hash in QueryShape, so changing it changes the signatures.
                stack[top++] = 2 * t + 3;
                stack[top++] = 2 * t + 2;
            } else {
                for (uint32_t k = 0; k < 3; ++k)
                    s_queryVertices.push_back(v[k]);
            }
        }
    }
}

// changed is set even if there was no geoset before, so a caller that stays over empty ground sees
// it on each call.
void EmptyResult(HGrGeoset* geoset, uint32_t* signature, uint32_t* changed) {
    *signature = 0;
    HandleCloseSafe(*geoset);
    *geoset = nullptr;
    *changed = 1;
}

void QueryShape(Terrain* terrain, const MathRect& worldRect, const Shape& shape, HGrGeoset* geoset,
                uint32_t* signature, uint32_t* changed) {
    const MathRect& t = terrain->rect;
    const float x0 = TerrainQueryGeoMax(worldRect.x0, t.x0), x1 = TerrainQueryGeoMin(worldRect.x1, t.x1);
    const float y0 = TerrainQueryGeoMax(worldRect.y0, t.y0), y1 = TerrainQueryGeoMin(worldRect.y1, t.y1);
    // Wholly outside (or NaN): nothing.
    if (!(x0 < x1) || !(y0 < y1)) {
        EmptyResult(geoset, signature, changed);
        return;
    }
    TerrainChunkMgr* mgr = &terrain->work->chunkMgr;
    const TerrainRect& active = terrain->work->update.activeRect;
    // The upper edge y1 gives the first row and y0 the last. Floor and ceiling widen to whole
    // chunks: 3000 to 3100 units from the left gives columns 0 and 1, with cx1 = 2.
    uint32_t cx0 = MathFloorToUnsigned((x0 - t.x0) / TERRAIN_QUERY_GEO_CHUNK_WORLD);
    uint32_t cy0 = MathFloorToUnsigned((t.y1 - y1) / TERRAIN_QUERY_GEO_CHUNK_WORLD);
    uint32_t cx1 = MathCeilToUnsigned((x1 - t.x0) / TERRAIN_QUERY_GEO_CHUNK_WORLD);
    uint32_t cy1 = MathCeilToUnsigned((t.y1 - y0) / TERRAIN_QUERY_GEO_CHUNK_WORLD);
    cx0 = cx0 > active.x0 ? cx0 : active.x0;
    cy0 = cy0 > active.y0 ? cy0 : active.y0;
    cx1 = cx1 < active.x1 ? cx1 : active.x1;
    cy1 = cy1 < active.y1 ? cy1 : active.y1;
    cx1 = cx1 < terrain->gridDims.x ? cx1 : terrain->gridDims.x;
    cy1 = cy1 < terrain->gridDims.y ? cy1 : terrain->gridDims.y;
    s_queryVertices.clear();
    for (uint32_t cy = cy0; cy < cy1; ++cy) {
        for (uint32_t cx = cx0; cx < cx1; ++cx) {
            ChunkWalk w = {terrain, cx, cy, t.x0 + TERRAIN_QUERY_GEO_CHUNK_WORLD * (float)cx, t.y1 - TERRAIN_QUERY_GEO_CHUNK_WORLD * (float)cy, &shape};
            TerrainChunk* chunk = TerrainChunkGet(mgr, {cx, cy});
            // The chunk is fetched anew after each run of tasks instead of being held across it.
            // The guard bounds the wait; a chunk still not ready then falls to CollectCells.
            for (uint32_t guard = 0; chunk && chunk->FlagTest(CHUNK_FLAG_NOT_READY) && guard < 10000; ++guard) {
                TerrainRunTasksForChunk(terrain, chunk, 3);
                chunk = TerrainChunkGet(mgr, {cx, cy});
            }
            if (chunk && !chunk->FlagTest(CHUNK_FLAG_NOT_READY))
                CollectTriangulation(w, chunk->displayed ? chunk->displayed : &chunk->newMap);
            else
                CollectCells(w);
        }
    }
    uint32_t n = (uint32_t)s_queryVertices.size();
    if (!n) {
        EmptyResult(geoset, signature, changed);
        return;
    }
    // A geoset holds fewer than 16384 vertices: keep the first whole
    // triangles below the limit.
    if (n > TERRAIN_GEOSET_MAX_VERTICES)
        n = TERRAIN_GEOSET_MAX_VERTICES - TERRAIN_GEOSET_MAX_VERTICES % 3;
    // Covers just the vertices that go into the geoset. The same triangles give the same
    // signature, so a still shape over unchanged ground keeps its geoset; a null geoset is rebuilt
    // whatever the signature says.
    const uint32_t sig = HashBytes(HASH_BYTES_START, s_queryVertices.data(), n * sizeof(QueryVertex)) ^ n;
    if (sig == *signature && *geoset) {
        *changed = 0;
        return;
    }
    *signature = sig;
    HandleCloseSafe(*geoset);
    ASSERT_TEXT(n, "count");
    ASSERT_TEXT(n < 16 * 1024, "count < 16 * 1024");
    // The index list goes to the geoset.
    uint16_t* indices = static_cast<uint16_t*>(MEM_ALLOC(n * sizeof(uint16_t), 0));
    for (uint32_t i = 0; i < n; ++i)
        indices[i] = (uint16_t)i;
    *geoset = GrGeosetCreate(n, GR_FVF_POSITION, s_queryVertices.data(), n, indices, GR_GEOSET_TRANSFER_INDICES);
    *changed = 1;
}

void CheckClient(const Terrain* terrainPtr) {
    ASSERT_TEXT(terrainPtr, "terrainPtr");
    ASSERT_TEXT(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

}  // namespace

void TerrainQueryCircleGeoset(Terrain* terrain, const TerrainCircle& circle, HGrGeoset* geoset, uint32_t* signature,
                              uint32_t* changed) {
    CheckClient(terrain);
    // A circle without area clears the caller's geoset instead of returning the triangle under its
    // centre.
    if (circle.radius == 0) {
        EmptyResult(geoset, signature, changed);
        return;
    }
    const float r = circle.radius;
    QueryShape(terrain, MathRect{circle.x - r, circle.y - r, circle.x + r, circle.y + r}, CircleShape(circle),
               geoset, signature, changed);
}

void TerrainQueryQuadGeoset(Terrain* terrain, const TerrainQuad& quad, HGrGeoset* geoset, uint32_t* signature,
                            uint32_t* changed) {
    CheckClient(terrain);
    // The bounds only choose the chunks to visit; QuadShape decides what is kept, and its Inside
    // needs the corners counter-clockwise.
    MathRect bounds = {quad.corners[0].x, quad.corners[0].y, quad.corners[0].x, quad.corners[0].y};
    for (int i = 1; i < 4; ++i) {
        bounds.x0 = TerrainQueryGeoMin(bounds.x0, quad.corners[i].x);
        bounds.y0 = TerrainQueryGeoMin(bounds.y0, quad.corners[i].y);
        bounds.x1 = TerrainQueryGeoMax(bounds.x1, quad.corners[i].x);
        bounds.y1 = TerrainQueryGeoMax(bounds.y1, quad.corners[i].y);
    }
    QueryShape(terrain, bounds, QuadShape(quad), geoset, signature, changed);
}

void TerrainQueryGeoFree() {
    // clear() would keep the capacity; the swap hands the buffer to a temporary that frees it.
    std::vector<QueryVertex>().swap(s_queryVertices);
}

// ---------------------------------------------------------------------------
// Normals.

void TerrainQueryNormal(Terrain* terrain, const MathVec3& point, MathVec3* normal) {
    CheckClient(terrain);
    ASSERT_TEXT(normal, "normal");
    const MathRect& t = terrain->rect;
    const float x = point.x, y = point.y;
    // The rect's own edges belong to its border cells.
    if (!(x >= t.x0 && x <= t.x1 && y >= t.y0 && y <= t.y1)) {
        *normal = {0.0f, 0.0f, -1.0f};
        return;
    }
    uint32_t cx = (uint32_t)std::floor((x - t.x0) / TERRAIN_QUERY_GEO_CHUNK_WORLD);
    uint32_t cy = (uint32_t)std::floor((t.y1 - y) / TERRAIN_QUERY_GEO_CHUNK_WORLD);
    // On the far edges the floor lands one past the last chunk. This clamp and the ones for col
    // and row put such points in the border cell, where fx or fy is then the full XY_DIST.
    cx = cx < terrain->gridDims.x ? cx : terrain->gridDims.x - 1;
    cy = cy < terrain->gridDims.y ? cy : terrain->gridDims.y - 1;
    const float chunkX = t.x0 + TERRAIN_QUERY_GEO_CHUNK_WORLD * (float)cx, chunkTop = t.y1 - TERRAIN_QUERY_GEO_CHUNK_WORLD * (float)cy;
    uint32_t col = (uint32_t)std::floor((x - chunkX) / XY_DIST);
    uint32_t row = (uint32_t)std::floor((chunkTop - y) / XY_DIST);
    col = col < CHUNK_SIZE ? col : CHUNK_SIZE - 1;
    row = row < CHUNK_SIZE ? row : CHUNK_SIZE - 1;
    const float fx = x - (chunkX + XY_DIST * (float)col);
    const float fy = (chunkTop - XY_DIST * (float)row) - y;
    const uint32_t i = CHUNK_SIZE * cx + col, j = CHUNK_SIZE * cy + row;
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    const float h00 = h.At(i, j), h10 = h.At(i + 1, j), h01 = h.At(i, j + 1), h11 = h.At(i + 1, j + 1);
    MathVec3 n;
    // The cell is cut along fx + fy == XY_DIST, and points on the cut go to the h00 half. With h10
    // = 96 and h00 = h01 = 0 that half gives (9216, 0, -9216), or about (0.707, 0, -0.707) at unit
    // length.
    if (fx + fy > XY_DIST)
        n = {XY_DIST * (h11 - h01), XY_DIST * (h10 - h11), -XY_DIST * XY_DIST};
    else
        n = {XY_DIST * (h10 - h00), XY_DIST * (h00 - h01), -XY_DIST * XY_DIST};
    Vec3Normalized(normal, n);
}

void TerrainQueryCircleNormal(Terrain* terrain, const TerrainCircle& circle, MathVec3* normal) {
    CheckClient(terrain);
    ASSERT_TEXT(normal, "normal");
    ASSERT_TEXT(circle.radius >= 0, "circle.radius >= 0");
    const float r = circle.radius;
    // A circle smaller than a cell could miss every vertex, so the triangle under its centre
    // answers alone.
    if (r < XY_DIST) {
        TerrainQueryNormal(terrain, MathVec3{circle.x, circle.y, 0.0f}, normal);
        return;
    }
    const MathRect& t = terrain->rect;
    const float bx0 = TerrainQueryGeoMax(circle.x - r, t.x0), bx1 = TerrainQueryGeoMin(circle.x + r, t.x1);
    const float by0 = TerrainQueryGeoMax(circle.y - r, t.y0), by1 = TerrainQueryGeoMin(circle.y + r, t.y1);
    *normal = {0.0f, 0.0f, -1.0f};
    // A circle wholly outside the terrain has no ground to average.
    if (!(bx0 < bx1) || !(by0 < by1))
        return;
    uint32_t c0 = MathFloorToUnsigned((bx0 - t.x0) / XY_DIST);
    uint32_t c1 = MathCeilToUnsigned((bx1 - t.x0) / XY_DIST);
    uint32_t r0 = MathFloorToUnsigned((t.y1 - by1) / XY_DIST);
    uint32_t r1 = MathCeilToUnsigned((t.y1 - by0) / XY_DIST);
    // The differences below read one sample on each side. Starting at 1 keeps the unsigned col - 1
    // from wrapping, and the limits on c1 and r1 keep col + 1 and row + 1 within the samples.
    c0 = c0 ? c0 : 1;
    r0 = r0 ? r0 : 1;
    if (c1 >= terrain->dims.x)
        c1 = terrain->dims.x - 1;
    if (r1 >= terrain->dims.y)
        r1 = terrain->dims.y - 1;
    const TerrainBlockField<float>& h = terrain->mapMgr.heights;
    const float rr = r * r;
    MathVec3 sum = {0.0f, 0.0f, 0.0f};
    for (uint32_t row = r0; row < r1; ++row) {
        for (uint32_t col = c0; col < c1; ++col) {
            const float dx = t.x0 + XY_DIST * (float)col - circle.x;
            const float dy = t.y1 - XY_DIST * (float)row - circle.y;
            const float d2 = dx * dx + dy * dy;
            // The weight falls from 1 at the centre to 0 at the rim: halfway out it is 1 - 0.25 =
            // 0.75.
            const float w = 1.0f - d2 / rr;
            if (!(w >= 0))
                continue;
            // The same form as in TerrainQueryNormal over a span of two cells: 192 = 2 * 96 and
            // 36864 = 192 * 192.
            MathVec3 n = {192.0f * (h.At(col + 1, row) - h.At(col - 1, row)),
                          192.0f * (h.At(col, row - 1) - h.At(col, row + 1)), -36864.0f};
            // Each normal is brought to about unit length before weighting, so steep ground does
            // not count for more.
            float scale = Vec3Dot(n, n);
            MathFastRecipSqrt(&scale);
            sum = Vec3Add(sum, Vec3Scale(n, w * scale));
        }
    }
    float length = Vec3Dot(sum, sum);
    // With no inner vertex in reach the sum stays zero and the (0, 0, -1) set above stands.
    if (!(length > 0))
        return;
    MathFastRecipSqrt(&length);
    *normal = Vec3Scale(sum, length);
}
