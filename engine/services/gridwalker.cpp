// The grid walker (cell-by-cell line traversal) and the polygon tests.
#include "engine/services/gridwalker.h"

#include <cmath>
#include <limits>

#include "base/os/oserr.h"

namespace {

// Meets the ray from the walker's point with an edge: u in [0, 1] along the
// edge and t in [0, remaining] along the ray. On a hit the walker moves to
// the crossing and the length left shrinks by t.
bool Cross(GridWalker* w, const MathVec2& origin, const MathVec2& delta) {
    float t, u;
    if (!MathIntersectLines2(w->point, w->direction, origin, delta, &t, &u))
        return false;
    // Both ends of the edge count, so a line through a corner can hit either edge there. Accepting
    // t = 0 lets the horizontal step follow a vertical one from the same corner point.
    if (u < 0 || u > 1 || t < 0 || t > w->remaining)
        return false;
    w->point = {w->point.x + w->direction.x * t, w->point.y + w->direction.y * t};
    // Since direction has unit length, t is a distance and can be taken off the remaining length
    // directly. An infinite remainder stays infinite.
    w->remaining -= t;
    return true;
}

// Keeps the stored edges in step with a change of cell. The deltas stay as they are because the
// cells are equally large.
void ShiftEdges(GridWalker* w, float dx, float dy) {
    for (GridWalkerEdge& e : w->edges) {
        e.origin.x += dx;
        e.origin.y += dy;
    }
}

bool InLimit(const GridWalker* w) {
    // The upper bounds are exclusive, so an index that wrapped below 0 to 4294967295 fails here as
    // well.
    return w->cell[0] >= w->limit[0] && w->cell[0] < w->limit[2] && w->cell[1] >= w->limit[1] &&
           w->cell[1] < w->limit[3];
}

// A cell index of a limit edge, within 0 .. count: a limit that lies wholly
// beyond the world gives an empty cell range rather than a wrapped one.
uint32_t LimitIndex(float v, uint32_t count) {
    // Written as a negation so that NaN also gives 0, and no negative value reaches the unsigned
    // cast.
    if (!(v > 0))
        return 0;
    // Compared before the cast, so a value too large for the integer type becomes count.
    return v < (float)count ? (uint32_t)v : count;
}

// Puts the walker in its first cell for both ways of starting a walk. Point, direction, remaining
// and bounded must be set beforehand, and limit too for a bounded walk. On success the cell and
// its four edges are ready for GridWalkerNext.
bool Enter(GridWalker* w) {
    const MathRect& r = w->world;
    MathVec2& p = w->point;
    // The right and top borders count as outside. A point on one, such as x = 40 in a grid from 0
    // to 40, goes through the border test below, can hit with t = 0, and ends up in the last
    // column.
    if (!(r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1)) {
        if (w->direction.x == 0 && w->direction.y == 0)
            return false;
        const float width = r.x1 - r.x0, height = r.y1 - r.y0;
        // Top, bottom, right, left; the nearest hit wins, the first on a tie.
        const GridWalkerEdge sides[4] = {{{r.x0, r.y1}, {width, 0}},
                                         {{r.x1, r.y0}, {-width, 0}},
                                         {{r.x1, r.y1}, {0, -height}},
                                         {{r.x0, r.y0}, {0, height}}};
        bool found = false;
        float best = 0;
        for (const GridWalkerEdge& side : sides) {
            float t, u;
            if (!MathIntersectLines2(p, w->direction, side.origin, side.delta, &t, &u))
                continue;
            if (u < 0 || u > 1 || t < 0 || t > w->remaining)
                continue;
            if (!found || t < best) {
                found = true;
                best = t;
            }
        }
        if (!found)
            return false;
        p = {p.x + w->direction.x * best, p.y + w->direction.y * best};
        w->remaining -= best;
    }

    // Rounding can leave a computed crossing slightly outside the world. Clamping keeps the
    // differences below from going negative before they are cast to unsigned.
    p.x = p.x < r.x0 ? r.x0 : (p.x > r.x1 ? r.x1 : p.x);
    p.y = p.y < r.y0 ? r.y0 : (p.y > r.y1 ? r.y1 : p.y);
    uint32_t ix = (uint32_t)std::floor((p.x - r.x0) / w->cellSize.x);
    uint32_t iy = (uint32_t)std::floor((r.y1 - p.y) / w->cellSize.y);
    // A point on the far border yields one index too many: x = 40 with cells of 10 gives column 4
    // of 4, which becomes 3. The bottom border does the same to the row.
    if (ix > w->cells[0] - 1)
        ix = w->cells[0] - 1;
    if (iy > w->cells[1] - 1)
        iy = w->cells[1] - 1;
    w->cell[0] = ix;
    w->cell[1] = iy;
    // A bounded walk is not moved forward to its limit; the first grid cell must already lie
    // within it.
    if (w->bounded && !InLimit(w))
        return false;

    MathRect c;
    GridWalkerGetCellRect(w, &c);
    const float cw = w->cellSize.x, ch = w->cellSize.y;
    // The four edges run clockwise round the cell. They are built once per walk, and later steps
    // just shift them.
    w->edges[GRID_EDGE_TOP] = {{c.x0, c.y1}, {cw, 0}};
    w->edges[GRID_EDGE_BOTTOM] = {{c.x1, c.y0}, {-cw, 0}};
    w->edges[GRID_EDGE_LEFT] = {{c.x0, c.y0}, {0, ch}};
    w->edges[GRID_EDGE_RIGHT] = {{c.x1, c.y1}, {0, -ch}};
    return true;
}

}  // namespace

void GridWalkerInit(GridWalker* walker, const MathRect& world, uint32_t cellsX, uint32_t cellsY) {
    ASSERT(walker);
    // The counts are divisors for the cell size, and Enter subtracts 1 from them, which would wrap
    // at 0.
    ASSERT(cellsX && cellsY);
    ASSERT(world.x1 > world.x0 && world.y1 > world.y0);
    *walker = GridWalker{};
    walker->world = world;
    walker->cells[0] = cellsX;
    walker->cells[1] = cellsY;
    walker->cellSize = {(world.x1 - world.x0) / (float)cellsX, (world.y1 - world.y0) / (float)cellsY};
    walker->bounded = 0;
}

bool GridWalkerBegin(GridWalker* walker, const MathVec2& start, const MathVec2& end) {
    ASSERT(walker);
    walker->bounded = 0;
    walker->point = start;
    MathVec2 d{end.x - start.x, end.y - start.y};
    // Normalizing returns the old length, which becomes the distance to walk: from (0, 0) to (3,
    // 4) gives direction (0.6, 0.8) and remaining 5.
    walker->remaining = MathNormalize2Self(&d);
    walker->direction = d;
    return Enter(walker);
}

bool GridWalkerBeginBounded(GridWalker* walker, const MathVec2& start, const MathVec2& direction,
                            const MathRect& limit) {
    ASSERT(walker);
    GridWalker* w = walker;
    const MathRect& r = w->world;
    w->bounded = 1;
    w->remaining = std::numeric_limits<float>::infinity();
    w->point = start;
    w->direction = direction;
    const float cw = w->cellSize.x, ch = w->cellSize.y;
    const uint32_t cx = w->cells[0], cy = w->cells[1];
    // Low bounds round down and high bounds round up, so partly covered cells belong to the limit.
    // With a world from 0 to 30 and cells of 10, a limit of 12 to 27 gives columns 1 and 2. Rows
    // count from the top, so y1 sets the first row and y0 the last: the same span in y gives rows
    // 0 and 1.
    w->limit[0] = LimitIndex(std::floor((MathMax(&limit.x0, &r.x0) - r.x0) / cw), cx);
    w->limit[1] = LimitIndex(std::floor((r.y1 - MathMin(&limit.y1, &r.y1)) / ch), cy);
    w->limit[2] = LimitIndex(std::ceil((MathMin(&limit.x1, &r.x1) - r.x0) / cw), cx);
    w->limit[3] = LimitIndex(std::ceil((r.y1 - MathMax(&limit.y0, &r.y0)) / ch), cy);
    return Enter(w);
}

bool GridWalkerNext(GridWalker* walker) {
    ASSERT(walker);
    GridWalker* w = walker;
    const MathVec2 d = w->direction;
    // Testing just the edges the direction points at keeps the walker from crossing back over the
    // edge it came in by. On a diagonal through (10, 10), the top edge is hit first; the next call
    // finds the new top edge out of reach and crosses the right edge with t = 0.
    if (d.y > 0 && Cross(w, w->edges[GRID_EDGE_TOP].origin, w->edges[GRID_EDGE_TOP].delta)) {
        w->cell[1] -= 1;
        ShiftEdges(w, 0, w->cellSize.y);
    } else if (d.y < 0 &&
               Cross(w, w->edges[GRID_EDGE_BOTTOM].origin, w->edges[GRID_EDGE_BOTTOM].delta)) {
        w->cell[1] += 1;
        ShiftEdges(w, 0, -w->cellSize.y);
    } else if (d.x > 0 &&
               Cross(w, w->edges[GRID_EDGE_RIGHT].origin, w->edges[GRID_EDGE_RIGHT].delta)) {
        w->cell[0] += 1;
        ShiftEdges(w, w->cellSize.x, 0);
    } else if (d.x < 0 &&
               Cross(w, w->edges[GRID_EDGE_LEFT].origin, w->edges[GRID_EDGE_LEFT].delta)) {
        w->cell[0] -= 1;
        ShiftEdges(w, -w->cellSize.x, 0);
    } else {
        // No edge lies within the remaining length, so the walk ends inside this cell and the
        // walker is left unchanged.
        return false;
    }
    // The limit was clipped to the grid's cell counts, so this test also catches leaving the grid.
    if (w->bounded)
        return InLimit(w);
    // Unsigned: stepping past column or row 0 wraps and ends the walk too.
    return w->cell[0] < w->cells[0] && w->cell[1] < w->cells[1];
}

void GridWalkerGetCellRect(const GridWalker* walker, MathRect* out) {
    ASSERT(walker && out);
    const GridWalker* w = walker;
    // Computed from the indices rather than from the shifted edges. Row 0 of a world from y 0 to
    // 30 with cells of 10 spans 20 to 30.
    const float ix = (float)w->cell[0], iy = (float)w->cell[1];
    *out = {w->world.x0 + w->cellSize.x * ix, w->world.y1 - w->cellSize.y * (iy + 1),
            w->world.x0 + w->cellSize.x * (ix + 1), w->world.y1 - w->cellSize.y * iy};
}

bool PolygonContainsPoint(const MathVec2& p, const TArray<MathVec2>& polygon) {
    const unsigned count = polygon.Count();
    const MathVec2 first = polygon[0];  // fatal for an empty polygon
    int winding = 0;
    for (unsigned i = 0; i < count; ++i) {
        const MathVec2 a = polygon[i];
        const MathVec2 b = i + 1 < count ? polygon[i + 1] : first;
        // Positive when p lies to the left of the edge from a to b. For the edge (20, 0) to (20,
        // 20), the point (19.97, 10) gives about 0.6 and is ignored, while (19.9, 10) gives about
        // 2 and counts.
        const float d = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        // Truncated toward zero: |d| < 1 counts as 0.
        const int sign = d >= 1 ? 1 : (d <= -1 ? -1 : 0);
        // Each edge includes its lower end and excludes its upper one, so a vertex shared by two
        // rising edges is not counted twice. Horizontal edges satisfy neither test.
        if (a.y <= p.y && p.y < b.y && sign > 0)
            ++winding;
        else if (b.y <= p.y && p.y < a.y && sign < 0)
            --winding;
    }
    return winding != 0;
}

void PolygonGetCentre(const TArray<MathVec2>& polygon, MathVec2* centre, float* radiusSq) {
    ASSERT(centre && radiusSq);
    const unsigned count = polygon.Count();
    // Checked ahead of the division by count below.
    ASSERT_TEXT(count, "index < m_count");
    MathVec2 sum{0, 0};
    for (unsigned i = 0; i < count; ++i) {
        sum.x += polygon[i].x;
        sum.y += polygon[i].y;
    }
    const MathVec2 c{sum.x / (float)count, sum.y / (float)count};
    // The largest distance stays squared, so no root is taken. For (0, 0), (6, 0), (0, 3) the
    // centre is (2, 1), the squares are 5, 17 and 8, and the result is 17.
    float best = 0;
    for (unsigned i = 0; i < count; ++i) {
        const float dx = polygon[i].x - c.x, dy = polygon[i].y - c.y;
        const float dsq = dx * dx + dy * dy;
        if (dsq > best)
            best = dsq;
    }
    *centre = c;
    *radiusSq = best;
}
