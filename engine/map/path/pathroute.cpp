// The route search over trapezoids (pathroute.h): an A* from the start's
// trapezoid to the goal's across neighbours and portals, bounded by a
// largest route length; the chain it finds goes to the way-point funnel, and
// an unreachable goal ends in a straight walk toward it.
#include "engine/map/path/pathroute.h"

#include <cmath>
#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/math.h"

namespace {

// PathQueryRoute locates both points, answers at once when they share a trapezoid, and otherwise
// runs CSearch: the node with the lowest estimate is popped from a binary heap, Expand steps to
// neighbours and through portals, Cost prices the entry points and Push opens or improves nodes.
// Nodes hang on the path's searchNodes, one slot per trapezoid id, so CleanUp must run before the
// query returns or the next one would meet old nodes. Heap, node pool and reach grid sit in one
// scratch per PathState, so a state can serve one search at a time.
constexpr float PATHROUTE_INFINITE = std::numeric_limits<float>::infinity();
// Taken off the estimate of a trapezoid that spans the goal's height, which puts it ahead of an
// otherwise equal one.
constexpr float HEURISTIC_BONUS = 0.01f;
// The two weights sum to 1, so a mix of two points on a gate stays on the gate: 10 and 20 give 11.
constexpr float TOWARD_PARENT = 0.9f;
constexpr float TOWARD_GOAL = 0.1f;
// The reach grid's larger side in cells, and the share of a straight
// distance that a route's lengths (summed with the fast square root) are
// sure to reach.
constexpr float PATHROUTE_REACH_CELLS = 128.0f;
// That is 0.984375: a straight 640 counts as 630 in MayReach.
constexpr float PATHROUTE_REACH_SHARE = 1.0f - 1.0f / 64.0f;

// For an infinity or a NaN, v - v is NaN, which compares unequal to 0.
bool PathRouteFinite(float v) {
    return v - v == 0.0f;
}

// The trapezoid's bounding box grown by a unit (x0, y0, x1, y1); false
// when a coordinate is not finite.
bool PathRouteBox(const PathTrapezoid& t, float b[4]) {
    const float xs[4] = {t.top.xLeft, t.top.xRight, t.bottom.xLeft, t.bottom.xRight};
    b[0] = b[2] = xs[0];
    for (float x : xs) {
        b[0] = x < b[0] ? x : b[0];
        b[2] = x > b[2] ? x : b[2];
    }
    // Neither edge is assumed to be the higher one: y values 40 and 10 give 9 to 41 in either
    // order.
    b[1] = (t.bottom.y < t.top.y ? t.bottom.y : t.top.y) - 1.0f;
    b[3] = (t.bottom.y < t.top.y ? t.top.y : t.bottom.y) + 1.0f;
    b[0] -= 1.0f;
    b[2] += 1.0f;
    for (int i = 0; i < 4; ++i)
        if (!PathRouteFinite(b[i]))
            return false;
    return true;
}

// Two passes: the first finds the bounds of all usable boxes, the second merges a trapezoid's
// whole box into every cell it overlaps, so a later lookup needs a single cell. The data pointer
// and total are set first, so that a grid that can't be built, left with 0 columns, is not tried
// again on each query.
void PathRouteMakeReachGrid(const PathStaticData* data, PathReachGrid* grid) {
    grid->data = data;
    grid->trapezoids = data->trapezoidTotal;
    grid->columns = grid->rows = 0;
    grid->boxes.Truncate(0);
    float x0 = PATHROUTE_INFINITE, y0 = PATHROUTE_INFINITE, x1 = -PATHROUTE_INFINITE, y1 = -PATHROUTE_INFINITE;
    for (uint32_t m = 0; m < data->map.Count(); ++m)
        for (uint32_t i = 0; i < data->map[m].trapezoidCount; ++i) {
            float b[4];
            if (!PathRouteBox(data->map[m].trapezoids[i], b))
                continue;
            x0 = b[0] < x0 ? b[0] : x0, y0 = b[1] < y0 ? b[1] : y0;
            x1 = b[2] > x1 ? b[2] : x1, y1 = b[3] > y1 ? b[3] : y1;
        }
    // Also taken when no box was usable, as x0 is then still above x1.
    if (!(x0 <= x1 && y0 <= y1))
        return;
    // Bounds of 12800 by 6400 give cells of 100, hence 129 columns and 65 rows; the extra one
    // holds the far edge. Small maps get cells of 1.
    const float side = (x1 - x0 > y1 - y0 ? x1 - x0 : y1 - y0) / PATHROUTE_REACH_CELLS;
    grid->cell = PathRouteFinite(side) && side > 1.0f ? side : 1.0f;
    grid->x0 = x0, grid->y0 = y0;
    const float columns = std::floor((x1 - x0) / grid->cell) + 1.0f;
    const float rows = std::floor((y1 - y0) / grid->cell) + 1.0f;
    // Written as a negated test so that a NaN fails it too; an extent that overflows ends here
    // without a grid.
    if (!(columns <= PATHROUTE_REACH_CELLS + 2.0f && rows <= PATHROUTE_REACH_CELLS + 2.0f))
        return;
    grid->columns = (uint32_t)columns, grid->rows = (uint32_t)rows;
    grid->boxes.SetCount(0, 4 * grid->columns * grid->rows);
    // Inverted boxes: the first merge replaces all four values, and a cell that nothing touches
    // reads as empty.
    for (uint32_t i = 0; i < grid->boxes.Count(); i += 4) {
        grid->boxes[i] = grid->boxes[i + 1] = PATHROUTE_INFINITE;
        grid->boxes[i + 2] = grid->boxes[i + 3] = -PATHROUTE_INFINITE;
    }
    // Clamped to the grid, so that rounding at the far edge can't give an index past the last
    // cell.
    auto index = [grid](float v, float origin, uint32_t count) {
        const float c = std::floor((v - origin) / grid->cell);
        return c <= 0.0f ? 0u : (c >= (float)(count - 1) ? count - 1 : (uint32_t)c);
    };
    for (uint32_t m = 0; m < data->map.Count(); ++m)
        for (uint32_t i = 0; i < data->map[m].trapezoidCount; ++i) {
            float b[4];
            if (!PathRouteBox(data->map[m].trapezoids[i], b))
                continue;
            const uint32_t c0 = index(b[0], x0, grid->columns), c1 = index(b[2], x0, grid->columns);
            const uint32_t r0 = index(b[1], y0, grid->rows), r1 = index(b[3], y0, grid->rows);
            for (uint32_t r = r0; r <= r1; ++r)
                for (uint32_t c = c0; c <= c1; ++c) {
                    float* cell = &grid->boxes[4 * (r * grid->columns + c)];
                    cell[0] = b[0] < cell[0] ? b[0] : cell[0];
                    cell[1] = b[1] < cell[1] ? b[1] : cell[1];
                    cell[2] = b[2] > cell[2] ? b[2] : cell[2];
                    cell[3] = b[3] > cell[3] ? b[3] : cell[3];
                }
        }
}

// The box (in box[4]) that holds every trapezoid that a route may end in:
// the goal's own trapezoid (which the point location may give for a point
// beside it) and every trapezoid that holds or touches the goal's position.
// False when not known (no grid, a point that is not finite); an empty box
// (x0 > x1) when no trapezoid comes near the goal.
bool PathRouteReach(PathState* path, PathRouteScratch* s, const PathPoint& goal, float box[4]) {
    PathReachGrid* grid = &s->reach;
    // The grid is reused while the data pointer and trapezoid total match; the trapezoids
    // themselves are not compared.
    if (grid->data != path->staticData || grid->trapezoids != path->staticData->trapezoidTotal)
        PathRouteMakeReachGrid(path->staticData, grid);
    if (!grid->columns || !PathRouteFinite(goal.x) || !PathRouteFinite(goal.y))
        return false;
    box[0] = box[1] = PATHROUTE_INFINITE;
    box[2] = box[3] = -PATHROUTE_INFINITE;
    // Compared as floats before the casts, since converting a negative or too large float to
    // uint32_t is undefined. A goal off the grid keeps the empty box, unless its own trapezoid
    // widens it below.
    const float c = std::floor((goal.x - grid->x0) / grid->cell), r = std::floor((goal.y - grid->y0) / grid->cell);
    if (c >= 0.0f && r >= 0.0f && c < (float)grid->columns && r < (float)grid->rows) {
        const float* cell = &grid->boxes[4 * ((uint32_t)r * grid->columns + (uint32_t)c)];
        for (int i = 0; i < 4; ++i)
            box[i] = cell[i];
    }
    if (goal.trapezoid) {
        float b[4];
        if (!PathRouteBox(*goal.trapezoid, b))
            return false;
        box[0] = b[0] < box[0] ? b[0] : box[0];
        box[1] = b[1] < box[1] ? b[1] : box[1];
        box[2] = b[2] > box[2] ? b[2] : box[2];
        box[3] = b[3] > box[3] ? b[3] : box[3];
    }
    return true;
}

// --- the open list: ties stay where they are on the way up and sink on the
// way down, so that equal routes come out in a fixed order.

void HeapSet(TArray<PathNode*>& heap, uint32_t i, PathNode* node) {
    // Slot and heapIndex are written together, because Push removes a queued node by its
    // heapIndex.
    heap[i] = node;
    node->heapIndex = i;
}

// Parents of lower priority move down into the gap at i, and node is written once, where the gap
// stops.
void HeapUp(TArray<PathNode*>& heap, uint32_t i, PathNode* node) {
    while (i) {
        const uint32_t parent = (i - 1) / 2;
        if (!(node->priority > heap[parent]->priority))
            break;
        HeapSet(heap, i, heap[parent]);
        i = parent;
    }
    HeapSet(heap, i, node);
}

uint32_t HeapDown(TArray<PathNode*>& heap, uint32_t i, PathNode* node) {
    const uint32_t count = heap.Count();
    for (;;) {
        const uint32_t left = 2 * i + 1;
        if (left >= count)
            break;
        // The left child wins a tie between the two.
        uint32_t child = left;
        if (left + 1 < count && heap[left + 1]->priority > heap[left]->priority)
            child = left + 1;
        if (heap[child]->priority < node->priority)
            break;
        HeapSet(heap, i, heap[child]);
        i = child;
    }
    HeapSet(heap, i, node);
    return i;
}

void HeapInsert(TArray<PathNode*>& heap, PathNode* node) {
    ASSERT_TEXT(!node->queued, "!priority->IsLinked()");
    node->queued = true;
    const uint32_t i = heap.Add(node);
    HeapUp(heap, i, node);
}

// Works for any slot, as Push takes out nodes in mid-heap. The last node fills the gap; if the
// removed node was itself the last, i equals the new count and nothing is left to do.
void HeapRemove(TArray<PathNode*>& heap, uint32_t i) {
    heap[i]->queued = false;
    PathNode* mover = heap.Pop();
    if (i == heap.Count())
        return;
    // Up first, then down from wherever it stopped.
    uint32_t at = i;
    // The mover may come from another branch, so it can outrank the parent of the slot it fills.
    while (at) {
        const uint32_t parent = (at - 1) / 2;
        if (!(mover->priority > heap[parent]->priority))
            break;
        HeapSet(heap, at, heap[parent]);
        at = parent;
    }
    HeapDown(heap, at, mover);
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float FastLength(float dx, float dy) {
    float v = dx * dx + dy * dy;
    MathFastSqrt(&v);
    return v;
}

// The distance from g to the edge [xLeft, xRight] at y, measured to the
// edge's point at g's x clamped into it.
float EdgeDistance(const PathPoint& g, float xLeft, float xRight, float y) {
    const float x = Clamp(g.x, xLeft, xRight);
    return FastLength(g.x - x, g.y - y);
}

class CSearch {
public:
    // The goal is kept by reference and must outlive the search.
    CSearch(PathState* path, PathRouteScratch* s, const PathPoint& goal, float maxDistance)
        : m_path(path), m_s(s), m_goal(goal), m_maxDistance(maxDistance),
          m_bounded(s->bounded && PathRouteReach(path, s, goal, m_box)) {}

    // Whether a route through entry (at route length g) may still reach the
    // goal's trapezoid, or a trapezoid that holds the goal's position, within
    // the limit. Leaving out the others changes nothing the search answers:
    // no route through them is pushed at its goal, and none holds the goal.
    bool MayReach(const PathPoint& entry, float g) const {
        if (!m_bounded)
            return true;
        // Nothing lies near the goal: Cost then refuses every entry, and the search ends once the
        // start is expanded.
        if (m_box[0] > m_box[2])
            return false;
        const float left = m_box[0] - entry.x, right = entry.x - m_box[2];
        const float low = m_box[1] - entry.y, high = entry.y - m_box[3];
        // The gap to the box on each axis, 0 inside it. Gaps of 30 and 40 make 50, scaled to about
        // 49.2; at g 60 under a limit of 100 the entry is refused.
        const float dx = left > right ? (left > 0.0f ? left : 0.0f) : (right > 0.0f ? right : 0.0f);
        const float dy = low > high ? (low > 0.0f ? low : 0.0f) : (high > 0.0f ? high : 0.0f);
        const float rest = std::sqrt(dx * dx + dy * dy) * PATHROUTE_REACH_SHARE;
        return !(g + rest >= m_maxDistance);
    }

    // Null until this search reaches the trapezoid, provided that the previous search ran CleanUp.
    PathNode* NodeOf(const PathTrapezoid* t) const { return static_cast<PathNode*>(m_path->searchNodes[t->id]); }

    // A trapezoid has at most one node. A worse f leaves that node alone, while an equal or better
    // one takes over its entry and parent. The node leaves the heap before its priority changes,
    // as the heap order would break otherwise. Closed nodes don't get here: the expanding methods
    // skip them.
    void Push(PathNode* parent, const PathPoint& entry, float g, float f) {
        PathNode* node = NodeOf(entry.trapezoid);
        if (node) {
            if (-f < node->priority)
                return;
            if (node->queued)
                HeapRemove(m_s->open, node->heapIndex);
        } else {
            node = static_cast<PathNode*>(m_s->nodePool.Alloc(sizeof(PathNode), "PathNode"));
            node->queued = false;
            m_path->searchNodes[entry.trapezoid->id] = node;
            // Closed nodes are no longer in the heap, so CleanUp needs this list to find them.
            m_s->allocated.Add(node);
        }
        node->closed = 0;
        node->g = g;
        node->priority = -f;
        node->parent = parent;
        node->entry = entry;
        HeapInsert(m_s->open, node);
    }

    void Cost(PathNode* n, const PathPoint& entry) {
        const float g = n->g + FastLength(entry.x - n->entry.x, entry.y - n->entry.y);
        const PathTrapezoid* m = entry.trapezoid;
        // The estimate runs from the goal to the nearer horizontal edge of the trapezoid, not from
        // the entry point. With edges at y 30 and 50 above a goal at y 0 and within their x range,
        // it is about 30.
        const float top = EdgeDistance(m_goal, m->top.xLeft, m->top.xRight, m->top.y);
        const float bottom = EdgeDistance(m_goal, m->bottom.xLeft, m->bottom.xRight, m->bottom.y);
        float h = top < bottom ? top : bottom;
        if (m->bottom.y <= m_goal.y && m_goal.y <= m->top.y)
            h -= HEURISTIC_BONUS;
        if (g < m_maxDistance && MayReach(entry, g))
            Push(n, entry, g, g + h);
    }

    // Through a horizontal gate [xLeft, xRight] at gateY into m.
    void ExpandEdge(PathNode* n, PathTrapezoid* m, float xLeft, float xRight, float gateY) {
        // The entry point is where the straight line to the goal crosses the gate's height,
        // clamped into the gate. From (0, 0) to (10, 20) with the gate at y 5, t is 0.25 and x is
        // 2.5.
        const PathPoint& p = n->entry;
        // Stays negative when entry and goal share a height, which avoids a division by zero. A
        // gate that lies away from the goal gives a negative t as well, and both cases use the
        // weighted mix.
        float t = -1.0f;
        if (p.y != m_goal.y) {
            float r = m_goal.y - p.y;
            MathFastRecip(&r);
            t = (gateY - p.y) * r;
        }
        float x;
        if (t >= 0.0f)
            x = Clamp(p.x + t * (m_goal.x - p.x), xLeft, xRight);
        else
            x = TOWARD_PARENT * Clamp(p.x, xLeft, xRight) + TOWARD_GOAL * Clamp(m_goal.x, xLeft, xRight);
        Cost(n, {x, gateY, p.map, m});
    }

    void ExpandPortal(PathNode* n, uint16_t index, bool left) {
        if (index == PATH_NO_PORTAL)
            return;
        // The portal index counts within the map of the node's entry, which changes as the route
        // passes through portals.
        const PathMap& map = IPathMap(m_path, n->entry.map);
        if (index >= map.portalCount)
            return;
        const PathPortal& portal = map.portals[index];
        if ((portal.flags & PATH_PORTAL_CLOSED) || !portal.pair)
            return;
        if (portal.otherMap >= m_path->mapFlags.Count() || (m_path->mapFlags[portal.otherMap] & PATH_MAP_BLOCKED))
            return;
        const PathTrapezoid* t = n->entry.trapezoid;
        const PathPortal* pair = portal.pair;
        for (uint32_t i = 0; i < pair->trapezoidCount; ++i) {
            PathTrapezoid* m = pair->trapezoids[i];
            const PathNode* existing = NodeOf(m);
            if (existing && existing->closed)
                continue;
            // Going left, t's left edge meets m's right edge; going right, the reverse.
            const float tx = left ? t->top.xLeft : t->top.xRight;
            const float bx = left ? t->bottom.xLeft : t->bottom.xRight;
            const float mtx = left ? m->top.xRight : m->top.xLeft;
            const float mbx = left ? m->bottom.xRight : m->bottom.xLeft;
            float ax, ay, cx, cy;
            // The gate runs from the lower of the two tops to the higher of the two bottoms. Spans
            // 100 to 40 and 80 to 20 share 80 to 40; against 30 to 10 the bottom, 40, lies above
            // the top, 30, and m is skipped.
            if (t->top.y < m->top.y)
                ax = tx, ay = t->top.y;
            else
                ax = mtx, ay = m->top.y;
            if (t->bottom.y > m->bottom.y)
                cx = bx, cy = t->bottom.y;
            else
                cx = mbx, cy = m->bottom.y;
            if (cy > ay)
                continue;
            const MathVec2 a = {ax, ay};
            const MathVec2 d = {cx - ax, cy - ay};
            const PathPoint& p = n->entry;
            const MathVec2 pp = {p.x, p.y};
            const MathVec2 toward = {m_goal.x - p.x, m_goal.y - p.y};
            float s, u;
            float f;
            // u serves as the fraction down the gate, held to 1 at its lower end. With no usable
            // crossing, the entry and the goal are projected onto the gate and mixed: fractions
            // 0.5 and 1 give 0.55.
            if (MathIntersectLines2(pp, toward, a, d, &s, &u) && u >= 0.0f) {
                f = u < 1.0f ? u : 1.0f;
            } else {
                const float lengthSq = d.x * d.x + d.y * d.y;
                if (lengthSq > 0.0f) {
                    const float fp = Clamp01(((p.x - ax) * d.x + (p.y - ay) * d.y) / lengthSq);
                    const float fg = Clamp01(((m_goal.x - ax) * d.x + (m_goal.y - ay) * d.y) / lengthSq);
                    f = TOWARD_PARENT * fp + TOWARD_GOAL * fg;
                } else {
                    f = 0.0f;  // a gate of one point
                }
            }
            // The entry carries the other map's index, so that the next expansion looks up its
            // portals there.
            Cost(n, {ax + f * d.x, ay + f * d.y, pair->map, m});
        }
    }

    void Expand(PathNode* n) {
        PathTrapezoid* t = n->entry.trapezoid;
        for (PathTrapezoid* m : t->above) {
            const PathNode* existing = m ? NodeOf(m) : nullptr;
            if (!m || (existing && existing->closed))
                continue;
            // The gate is the stretch the two edges share: 0 to 50 against 30 to 80 leaves 30 to
            // 50.
            ExpandEdge(n, m, t->top.xLeft > m->bottom.xLeft ? t->top.xLeft : m->bottom.xLeft,
                       t->top.xRight < m->bottom.xRight ? t->top.xRight : m->bottom.xRight, m->bottom.y);
        }
        for (PathTrapezoid* m : t->below) {
            const PathNode* existing = m ? NodeOf(m) : nullptr;
            if (!m || (existing && existing->closed))
                continue;
            ExpandEdge(n, m, t->bottom.xLeft > m->top.xLeft ? t->bottom.xLeft : m->top.xLeft,
                       t->bottom.xRight < m->top.xRight ? t->bottom.xRight : m->top.xRight, m->top.y);
        }
        ExpandPortal(n, t->portalLeft, true);
        ExpandPortal(n, t->portalRight, false);
    }

    // Has to run on each way out once the first node is pushed. The slot is cleared before the
    // node is freed, since its id is read from the node's entry.
    void CleanUp() {
        for (uint32_t i = 0; i < m_s->open.Count(); ++i)
            m_s->open[i]->queued = false;
        m_s->open.Truncate(0);
        for (uint32_t i = 0; i < m_s->allocated.Count(); ++i) {
            PathNode* node = m_s->allocated[i];
            m_path->searchNodes[node->entry.trapezoid->id] = nullptr;
            m_s->nodePool.Free(node);
        }
        m_s->allocated.Truncate(0);
    }

private:
    PathState* m_path;
    PathRouteScratch* m_s;
    const PathPoint& m_goal;
    float m_maxDistance;
    // Must stay declared before m_bounded: members are initialised in this order, and
    // PathRouteReach fills the box while m_bounded is set up. The other way round, the default
    // zeros would wipe it.
    float m_box[4] = {};  // the goal's reach (PathRouteReach)
    bool m_bounded;       // false: every entry may reach the goal
};

// Turns the parent links round, so that the chain runs from the start to the last node and parent
// then means the next step.
void Reverse(PathNode* last) {
    PathNode* next = nullptr;
    while (last) {
        PathNode* parent = last->parent;
        last->parent = next;
        next = last;
        last = parent;
    }
}

// These flags are shared by all path states.
bool s_findLimitLogged;
bool s_dirLimitLogged;
bool s_locateLimitLogged;
bool s_bufferLimitLogged;

}  // namespace

// True once per flag until IPathResetLimitLogs. During playback the flag stays unset, so a later
// live call can still log.
bool IPathLimitLogOnce(bool* logged) {
    if (*logged || IPathIsPlayback())
        return false;
    *logged = true;
    return true;
}

void IPathResetLimitLogs() {
    s_findLimitLogged = false;
    s_dirLimitLogged = false;
    s_locateLimitLogged = false;
    s_bufferLimitLogged = false;
}

bool* IPathFindLimitFlag() {
    return &s_findLimitLogged;
}

bool* IPathDirLimitFlag() {
    return &s_dirLimitLogged;
}

bool* IPathLocateLimitFlag() {
    return &s_locateLimitLogged;
}

bool* IPathBufferLimitFlag() {
    return &s_bufferLimitLogged;
}

// Created on first use, so callers get a scratch without a check of their own.
PathRouteScratch* IPathRoute(PathState* path) {
    if (!path->route) {
        path->route = new PathRouteScratch;
        path->route->open.SetChunkSize(64);
        path->route->allocated.SetChunkSize(64);
        path->route->crossings.SetChunkSize(10);
    }
    return path->route;
}

// The walk rectangle and the bounded setting go with the scratch; the cleared pointer lets
// IPathRoute make a new one.
void IPathRouteFree(PathState* path) {
    delete path->route;
    path->route = nullptr;
}

void IPathSetWalkRect(PathState* path, const float rect[4]) {
    PathRouteScratch* s = IPathRoute(path);
    s->hasRect = true;
    for (int i = 0; i < 4; ++i)
        s->rect[i] = rect[i];
}

void PathQueryRoute(PathState* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
                    uint32_t maxCount, uint32_t* count, PathPoint* out) {
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(maxCount, "maxCount");
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(out, "pathArray");
    *count = 0;
    PathRouteScratch* s = IPathRoute(path);
    s->expanded = 0;
    // Without a trapezoid under the start the answer is 0 points, and no straight walk is tried.
    PathPoint from = {start.x, start.y, start.map, FindBufferTrapezoid(path, start)};
    if (!from.trapezoid)
        return;
    PathPoint to;
    PathLocatePoint(path, goal, &to);
    // The answer is the goal alone: the start is not part of the output, and maxDistance plays no
    // part here.
    if (from.trapezoid == to.trapezoid) {
        out[0] = to;
        *count = 1;
        return;
    }

    CSearch search(path, s, to, maxDistance);
    float best = PATHROUTE_INFINITE;
    PathTrapezoid* bestTrapezoid = nullptr;
    uint32_t bestMap = 0;
    search.Push(nullptr, from, 0.0f, 0.0f);
    while (s->open.Count()) {
        PathNode* n = s->open[0];
        HeapRemove(s->open, 0);
        n->closed = 1;
        ++s->expanded;
        PathTrapezoid* t = n->entry.trapezoid;
        // Tested when the node is popped, not when it is pushed, so a cheaper entry found in
        // between can still replace it.
        if (t == to.trapezoid) {
            Reverse(n);
            PathFind(path, from, to, maxCount, count, out);
            search.CleanUp();
            return;
        }
        // Remembers the expanded trapezoid nearest to the goal's position; on a tie the earlier
        // one stays.
        const float d = PathTrapezoidDistanceSq(to, t);
        if (d < best) {
            best = d;
            bestTrapezoid = t;
            bestMap = n->entry.map;
        }
        search.Expand(n);
    }

    if (bestTrapezoid && PathTrapezoidContains(to, bestTrapezoid)) {
        // The goal's position lies on another map that the search reached.
        Reverse(search.NodeOf(bestTrapezoid));
        // PathFind is handed no nodes, just the path, so it runs before CleanUp empties the node
        // slots.
        PathFind(path, from, {to.x, to.y, bestMap, bestTrapezoid}, maxCount, count, out);
        search.CleanUp();
        return;
    }
    search.CleanUp();
    // The walk uses the caller's points, not the located ones. For an offset of 3 and 4, r becomes
    // about 0.2 and the direction (0.6, 0.8).
    float dx = goal.x - start.x, dy = goal.y - start.y;
    float r = dx * dx + dy * dy;
    MathFastRecipSqrt(&r);
    PathDir(path, start, dx * r, dy * r, maxDistance, PATH_DIR_STOP, maxCount, count, out);
}

// Turns the reach test alone on or off; Cost applies maxDistance either way.
void IPathSetRouteBounded(PathState* path, bool bounded) {
    IPathRoute(path)->bounded = bounded;
}

// Counts the nodes popped by the latest query; a query that ended before its search leaves 0.
uint32_t IPathRouteExpanded(const PathState* path) {
    return path->route ? path->route->expanded : 0;
}
