// Walking in a direction (pathroute.h): a ray cast through the trapezoids
// that crosses into neighbours and through portals and stops at a wall, or
// in sliding mode follows the boundary of the walkable area for the rest of
// the distance and leaves it where the boundary turns away.
#include <cmath>
#include <cstring>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathroute.h"

namespace {

// The numbers run clockwise round a trapezoid, with y growing upwards. Code relies on that order:
// (e + 2) & 3 is the opposite edge, and one step either way is an adjoining edge. EDGE_NONE lies
// outside the range, so a test for < EDGE_NONE tells whether an edge is set.
enum : uint32_t { PATH_WALK_EDGE_TOP = 0, PATH_WALK_EDGE_RIGHT = 1, PATH_WALK_EDGE_BOTTOM = 2, PATH_WALK_EDGE_LEFT = 3, EDGE_NONE = 4 };

// A direction component smaller than this is replaced by it, so that a ray is never exactly
// horizontal or vertical.
constexpr float DIRECTION_FLOOR = 0.001f;
constexpr uint32_t DIRECTION_PARTNER_BITS = 0x3F7FFFEF;  // 0.9999989867
// Measured as a fraction of the edge, not in map units: on an edge 200 long it accepts a hit up to
// 0.2 beyond either end.
constexpr float EDGE_TOLERANCE = 0.001f;
// Measured along the ray, unlike EDGE_TOLERANCE: two exits closer together than this count as one
// corner.
constexpr float TIE_TOLERANCE = 0.01f;
constexpr float CORNER_TOLERANCE = 0.01f;
// Also a fraction of the side's length: on a side 300 long it lets the point project up to 3 units
// past a corner.
constexpr float PROJECTION_SLACK = 0.01f;
// Square of 0.01. A shorter piece is followed, but its direction does not decide whether the
// walker leaves the wall or stops.
constexpr float MIN_WALL_LENGTH_SQ = 0.0001f;
constexpr float RECT_MARGIN = 1024.0f;
constexpr uint32_t CROSSING_LIMIT = 500;
constexpr uint32_t PIECE_LIMIT = 500;
constexpr uint32_t PASS_LIMIT = 500;
constexpr uint32_t EXAMINATION_LIMIT = 21;

// The edge that follows a wall into a neighbour: [side][edge passed].
constexpr uint32_t NEXT_EDGE[2][4] = {{3, 0, 1, 2}, {1, 2, 3, 0}};

// Copies the raw bits, so that the log shows the exact float rather than a rounded decimal; memcpy
// does this without breaking the aliasing rules.
uint32_t PathWalkBits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// Held as a start and a vector, so that an intersection parameter t between 0 and 1 means a hit on
// the edge itself.
struct Edge {
    float x, y;    // start
    float dx, dy;  // end - start
};

// A stretch of boundary being followed. Start and end keep the clockwise order of the trapezoid's
// edges whichever way the walker travels, so the walkable area lies to the right of start to end;
// only side gives the direction of travel. A top wall runs left to right, a bottom wall right to
// left.
struct Wall {
    uint32_t side;  // 0: followed from start toward end; 1: from end toward start
    float sx, sy, ex, ey;
    float dx, dy;
    uint32_t edge;
    uint32_t map;
    PathTrapezoid* trapezoid;
};

// One walker serves one query. Walk moves the point along the ray until the distance is used up or
// a wall is stored in m_wall; Slide takes over from that wall and either uses up the distance or
// hands back to Walk. Both spend the same m_remaining and append through Write.
class CWalker {
public:
    CWalker(PathState* path, const PathPoint& start, float dx, float dy, float distance, uint32_t maxCount,
            PathPoint* out)
        : m_path(path), m_start(start), m_dx(dx), m_dy(dy), m_remaining(distance), m_first(out),
          m_limit(out + maxCount), m_next(out) {
        // A rectangle set in the route scratch takes precedence over the bounds of the loaded map.
        // With neither, m_hasRect stays false and end points are not tested against bounds.
        PathRouteScratch* s = IPathRoute(path);
        if (s->hasRect) {
            std::memcpy(m_rect, s->rect, sizeof(m_rect));
            m_hasRect = true;
        } else if (const MapData* map = MapGetData()) {
            m_rect[0] = map->params.x0, m_rect[1] = map->params.y0;
            m_rect[2] = map->params.x1, m_rect[3] = map->params.y1;
            m_hasRect = true;
        }
    }

    // Returns false if the start is in no trapezoid or a step fails; points may already have been
    // written by then, and PathDir discards them through the count. The direction should have unit
    // length, because Walk takes ray parameters as distances.
    bool Run(uint32_t mode) {
        PathPoint located;
        m_trap = PathLocatePoint(m_path, m_start, &located);
        m_px = located.x, m_py = located.y, m_map = located.map;
        float partner;
        std::memcpy(&partner, &DIRECTION_PARTNER_BITS, 4);
        // Keeps the ray off the axes, so that it always meets the lines of horizontal edges. For
        // example, (1, 0) becomes about (0.999999, 0.001). The small component is always set
        // positive, whatever its sign was, and a zero direction ends up pointing almost straight
        // left.
        if (std::fabs(m_dy) < DIRECTION_FLOOR) {
            m_dx = m_dx > 0.0f ? partner : -partner;
            m_dy = DIRECTION_FLOOR;
        } else if (std::fabs(m_dx) < DIRECTION_FLOOR) {
            m_dy = m_dy > 0.0f ? partner : -partner;
            m_dx = DIRECTION_FLOOR;
        }
        if (!m_trap)
            return false;
        SetEdges();
        if (!Walk())
            return false;
        if (mode != PATH_DIR_SLIDE)
            return true;
        const PathTrapezoid* previous = nullptr;
        // Slide returns without leave only when no distance is left, so another pass happens only
        // after a fresh Walk. If that Walk ended at a wall, it has also set m_wall for the next
        // Slide.
        for (uint32_t passes = 0; m_remaining != 0.0f; ++passes) {
            // Ending a pass in the trapezoid where it began is taken as no progress. The loop
            // stops there, and the points written so far are still a valid result.
            if (m_trap == previous)
                break;
            previous = m_trap;
            if (passes >= PASS_LIMIT) {
                Limit(PASS_LIMIT);
                return false;
            }
            bool leave = false;
            if (!Slide(&leave))
                return false;
            if (leave && !Walk())
                return false;
        }
        return true;
    }

    uint32_t Count() const { return (uint32_t)(m_next - m_first); }

private:
    static uint32_t MissionId() {
        const MapData* map = MapGetData();
        return map ? map->missionId : 0;
    }

    // Every limit in the walker reports through the same flag. The logged direction is the one
    // adjusted in Run, not the caller's.
    void Limit(uint32_t limit) {
        if (IPathLimitLogOnce(IPathDirLimitFlag()))
            LogMsgA(LOG_WARNING, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", MissionId(),
                    PathWalkBits(m_start.x), PathWalkBits(m_start.y), m_start.map, PathWalkBits(m_dx), PathWalkBits(m_dy), limit);
    }

    void OverlapMismatch() {
        if (!IPathIsPlayback())
            LogMsgA(LOG_WARNING, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", MissionId(), PathWalkBits(m_start.x),
                    PathWalkBits(m_start.y), m_start.map, PathWalkBits(m_dx), PathWalkBits(m_dy));
    }

    // Must follow each change of m_trap that precedes a Walk, since ExitEdge and CrossSide read
    // m_edges. Each edge starts where the previous one ends, clockwise: top left to right, right
    // side down, bottom right to left, left side up.
    void SetEdges() {
        const PathTrapezoid* t = m_trap;
        m_edges[PATH_WALK_EDGE_TOP] = {t->top.xLeft, t->top.y, t->top.xRight - t->top.xLeft, 0.0f};
        m_edges[PATH_WALK_EDGE_RIGHT] = {t->top.xRight, t->top.y, t->bottom.xRight - t->top.xRight, t->bottom.y - t->top.y};
        m_edges[PATH_WALK_EDGE_BOTTOM] = {t->bottom.xRight, t->bottom.y, t->bottom.xLeft - t->bottom.xRight, 0.0f};
        m_edges[PATH_WALK_EDGE_LEFT] = {t->bottom.xLeft, t->bottom.y, t->top.xLeft - t->bottom.xLeft, t->top.y - t->bottom.y};
    }

    void Write() {
        // A full array is not an error: further points are dropped, the walk goes on and the count
        // stays at maxCount.
        if (m_next >= m_limit)
            return;
        // A position is not stored twice in a row. When only the map differs, as after passing a
        // portal at the last written point, the entry is replaced so that it names the map the
        // walk continues on.
        if (m_next > m_first && m_next[-1].x == m_px && m_next[-1].y == m_py) {
            if (m_next[-1].map != m_map)
                m_next[-1] = {m_px, m_py, m_map, m_trap};
            return;
        }
        *m_next++ = {m_px, m_py, m_map, m_trap};
    }

    // A map index beyond the flag table counts as blocked, which also keeps the lookup in range.
    bool Blocked(uint32_t map) const {
        return map >= m_path->mapFlags.Count() || (m_path->mapFlags[map] & PATH_MAP_BLOCKED);
    }

    // The usable portal of t's side in the current map, or null.
    const PathPortal* UsablePortal(const PathTrapezoid* t, uint32_t map, uint32_t edge) const {
        const uint16_t index = edge == PATH_WALK_EDGE_LEFT ? t->portalLeft : t->portalRight;
        if (index == PATH_NO_PORTAL || map >= m_path->staticData->map.Count())
            return nullptr;
        const PathMap& m = IPathMap(m_path, map);
        if (index >= m.portalCount)
            return nullptr;
        const PathPortal* portal = &m.portals[index];
        // A portal without its pair on the other map leads nowhere: a wall.
        if (Blocked(portal->otherMap) || !portal->pair)
            return nullptr;
        return portal;
    }

    // The exit edge of the ray from P, and s along the ray; false when none.
    bool ExitEdge(uint32_t* exitEdge, float* exitS) {
        // Only one horizontal edge can be the exit, given by the sign of dy. Both sides stay
        // candidates, because either may slant across the ray.
        const uint32_t candidates[3] = {m_dy > 0.0f ? PATH_WALK_EDGE_TOP : PATH_WALK_EDGE_BOTTOM, PATH_WALK_EDGE_LEFT, PATH_WALK_EDGE_RIGHT};
        // m_entry is the edge crossed in the previous trapezoid, so the ray came in through the
        // opposite one here. After leaving by the right (1), the left (3) is excluded; otherwise
        // rounding could send the walk straight back.
        const uint32_t opposite = m_entry < EDGE_NONE ? (m_entry + 2) & 3 : EDGE_NONE;
        const MathVec2 p = {m_px, m_py}, d = {m_dx, m_dy};
        uint32_t group[3], groupCount = 0;
        float groupS[3];
        float best = 0.0f;
        uint32_t outside = EDGE_NONE;
        float outsideAmount = 0.0f, outsideS = 0.0f;
        for (uint32_t e : candidates) {
            if (e == opposite)
                continue;
            const Edge& edge = m_edges[e];
            float t, s;
            if (!MathIntersectLines2({edge.x, edge.y}, {edge.dx, edge.dy}, p, d, &t, &s))
                continue;
            if (t >= -EDGE_TOLERANCE && t <= 1.0f + EDGE_TOLERANCE) {
                // The ray's line meets the edge it enters by at a smaller s than the one it leaves
                // by, so the largest s wins. With a best of 10.0, a hit at 10.005 joins the group,
                // one at 12 replaces it and one at 4 is ignored.
                if (!groupCount || s > best + TIE_TOLERANCE) {
                    groupCount = 0;
                    best = s;
                } else if (s < best - TIE_TOLERANCE) {
                    continue;
                }
                group[groupCount] = e;
                groupS[groupCount++] = s;
            } else if (!groupCount) {
                // Fallback for when rounding makes the line miss every edge: the edge missed by
                // the smallest fraction of its length is used. At t = -0.02 and t = 1.05 the first
                // wins. One real hit is enough to override it.
                const float amount = t < 0.0f ? -t : t - 1.0f;
                if (outside == EDGE_NONE || amount < outsideAmount) {
                    outside = e;
                    outsideAmount = amount;
                    outsideS = s;
                }
            }
        }
        if (groupCount == 1) {
            *exitEdge = group[0];
            *exitS = groupS[0];
            return true;
        }
        if (!groupCount) {
            if (outside == EDGE_NONE)
                return false;
            *exitEdge = outside;
            *exitS = outsideS;
            return true;
        }
        // The ray passes through a corner: the corner nearest P decides.
        const PathTrapezoid* tr = m_trap;
        // Picks the corner nearest to the current point, first by height and then by x. The scores
        // below are measured from that corner.
        const bool top = std::fabs(m_py - tr->bottom.y) > std::fabs(m_py - tr->top.y);
        const PathEdge& side = top ? tr->top : tr->bottom;
        const float cx = std::fabs(m_px - side.xRight) > std::fabs(m_px - side.xLeft) ? side.xLeft : side.xRight;
        const float cy = side.y;
        bool found = false;
        float bestScore = 0.0f;
        for (uint32_t i = 0; i < groupCount; ++i) {
            const uint32_t e = group[i];
            // A trapezoid without height has no usable sides, so only its top or bottom can be
            // chosen here.
            if ((e == PATH_WALK_EDGE_LEFT || e == PATH_WALK_EDGE_RIGHT) && tr->top.y == tr->bottom.y)
                continue;
            const Edge& edge = m_edges[e];
            const float length = std::sqrt(edge.dx * edge.dx + edge.dy * edge.dy);
            // The cosine between the ray and the edge as seen leaving the corner; an edge that
            // ends at the corner is negated. At a top right corner with direction (0.6, 0.8), the
            // top scores -0.6 and a vertical right side -0.8, so the ray exits through the top,
            // the edge it meets more squarely.
            float score = length > 0.0f ? (m_dx * edge.dx + m_dy * edge.dy) / length : 0.0f;
            if (!(std::fabs(edge.x - cx) <= CORNER_TOLERANCE && std::fabs(edge.y - cy) <= CORNER_TOLERANCE))
                score = -score;
            if (!found || score > bestScore) {
                found = true;
                bestScore = score;
                *exitEdge = e;
                *exitS = groupS[i];
            }
        }
        return found;
    }

    // Takes the corners in clockwise order and derives the travel side from the ray. On a top
    // wall, a ray with dx > 0 gives side 0 and heads for the right end; dx < 0 gives side 1 and
    // heads for the left end.
    void SetWall(uint32_t edge, float sx, float sy, float ex, float ey) {
        m_wall.sx = sx, m_wall.sy = sy, m_wall.ex = ex, m_wall.ey = ey;
        m_wall.dx = ex - sx, m_wall.dy = ey - sy;
        m_wall.edge = edge;
        m_wall.map = m_map;
        m_wall.trapezoid = m_trap;
        m_wall.side = m_wall.dx * m_dx + m_wall.dy * m_dy > 0.0f ? 0 : 1;
    }

    // The edge passed in is the one crossed in the old trapezoid. m_map is left alone, so a caller
    // that changes maps has to set it itself.
    void Enter(PathTrapezoid* t, uint32_t edge) {
        m_trap = t;
        m_entry = edge;
        SetEdges();
    }

    // Crosses the top or bottom edge; true when the walk passed into a
    // neighbour, false at a wall.
    bool CrossHorizontal(uint32_t e) {
        const PathTrapezoid* t = m_trap;
        const bool top = e == PATH_WALK_EDGE_TOP;
        const PathEdge& edge = top ? t->top : t->bottom;
        PathTrapezoid* const* next = top ? t->above : t->below;
        float l[2], r[2];
        uint32_t count = 0;
        for (int i = 0; i < 2 && next[i]; ++i) {
            const PathEdge& other = top ? next[i]->bottom : next[i]->top;
            // A neighbour whose edge lies at another height is only logged; its overlap is still
            // used.
            if (std::fabs(other.y - edge.y) >= 0.01f)
                OverlapMismatch();
            l[i] = edge.xLeft > other.xLeft ? edge.xLeft : other.xLeft;
            r[i] = edge.xRight < other.xRight ? edge.xRight : other.xRight;
            count = i + 1;
        }
        const float x = m_px;
        PathTrapezoid* into = nullptr;
        float wl = edge.xLeft, wr = edge.xRight;  // the wall stretch, left to right
        // The neighbours are expected from left to right. With an edge from 0 to 10 and overlaps
        // 1..4 and 6..10, x = 3 enters the first, x = 5 hits the wall 4..6 and x = 0.5 the wall
        // 0..1. Where the overlaps touch at x, the ray's horizontal direction picks the neighbour.
        if (count == 2) {
            if (x < l[0]) {
                wr = l[0];
            } else if (x > r[1]) {
                wl = r[1];
            } else if (x == r[0] && x == l[1]) {
                into = m_dx > 0.0f ? next[1] : next[0];
            } else if (l[0] <= x && x <= r[0]) {
                into = next[0];
            } else if (l[1] <= x && x <= r[1]) {
                into = next[1];
            } else {
                wl = r[0], wr = l[1];
            }
        } else if (count == 1) {
            if (x < l[0])
                wr = l[0];
            else if (!(x > r[0]))
                into = next[0];
            else
                wl = r[0];
        }
        if (into) {
            Enter(into, e);
            return true;
        }
        // The stretch is turned round for a bottom edge to keep the clockwise order that SetWall
        // expects.
        if (top)
            SetWall(e, wl, edge.y, wr, edge.y);
        else
            SetWall(e, wr, edge.y, wl, edge.y);
        return false;
    }

    // Crosses a side through its portal; false at a wall.
    bool CrossSide(uint32_t e) {
        const PathPortal* portal = UsablePortal(m_trap, m_map, e);
        if (portal) {
            const PathPortal* pair = portal->pair;
            for (uint32_t i = 0; i < pair->trapezoidCount; ++i) {
                PathTrapezoid* m = pair->trapezoids[i];
                // m's side opposite to e, from its top corner to its bottom one.
                const float ax = e == PATH_WALK_EDGE_RIGHT ? m->top.xLeft : m->top.xRight;
                const float bx = e == PATH_WALK_EDGE_RIGHT ? m->bottom.xLeft : m->bottom.xRight;
                const float dx = bx - ax, dy = m->bottom.y - m->top.y;
                const float lengthSq = dx * dx + dy * dy;
                // A side shrunk to a point cannot be projected onto, and would divide by zero
                // below.
                if (!(lengthSq > 0.0f))
                    continue;
                // Position of the point along the side, 0 at the top corner and 1 at the bottom
                // one. The first trapezoid in the pair's list that covers it is entered, even if
                // the next one would fit as well.
                const float f = ((m_px - ax) * dx + (m_py - m->top.y) * dy) / lengthSq;
                if (f >= -PROJECTION_SLACK && f <= 1.0f + PROJECTION_SLACK) {
                    // Map and trapezoid are both switched before Write, so that the recorded point
                    // belongs to the far side of the portal.
                    m_map = pair->map;
                    Enter(m, e);
                    Write();
                    return true;
                }
            }
        }
        const Edge& side = m_edges[e];
        SetWall(e, side.x, side.y, side.x + side.dx, side.y + side.dy);
        return false;
    }

    // Returns true both when the distance is used up and when a wall stops the ray. The caller
    // tells the two apart by m_remaining, and m_wall is fresh only in the second case.
    bool Walk() {
        for (uint32_t crossings = 0;;) {
            uint32_t e = EDGE_NONE;
            float s = 0.0f;
            if (!ExitEdge(&e, &s))
                return false;
            const PathTrapezoid* t = m_trap;
            float xx, xy;
            bool clamped = false;
            if (e == PATH_WALK_EDGE_TOP || e == PATH_WALK_EDGE_BOTTOM) {
                const PathEdge& edge = e == PATH_WALK_EDGE_TOP ? t->top : t->bottom;
                const float x = m_px + s * m_dx;
                xx = x < edge.xLeft ? edge.xLeft : (x > edge.xRight ? edge.xRight : x);
                clamped = xx != x;
                xy = edge.y;
            } else {
                const float qx = m_px + s * m_dx, qy = m_py + s * m_dy;
                const float cornerTop = e == PATH_WALK_EDGE_RIGHT ? t->top.xRight : t->top.xLeft;
                const float cornerBottom = e == PATH_WALK_EDGE_RIGHT ? t->bottom.xRight : t->bottom.xLeft;
                // A side hit above or below the trapezoid is moved to the nearer corner, which
                // keeps the point within the height that the crossing code works with.
                if (qy > t->top.y) {
                    xx = cornerTop, xy = t->top.y, clamped = true;
                } else if (qy < t->bottom.y) {
                    xx = cornerBottom, xy = t->bottom.y, clamped = true;
                } else {
                    xx = qx, xy = qy;
                }
            }
            float length;
            // After clamping, s no longer measures the way to the point, so the straight distance
            // is taken instead. An unclamped negative s, from a point slightly past the edge,
            // costs nothing.
            if (clamped) {
                const float ex = xx - m_px, ey = xy - m_py;
                length = std::sqrt(ex * ex + ey * ey);
            } else {
                length = s > 0.0f ? s : 0.0f;
            }
            // From (2, 3) in direction (0.6, 0.8) to a top edge at y = 7, s is 5. With 12 left the
            // point becomes (5, 7) and 7 remain; with 4 left it ends at (4.4, 6.2) inside the
            // trapezoid.
            if (length <= m_remaining) {
                m_px = xx, m_py = xy;
                m_remaining -= length;
            } else {
                m_px = m_px + m_remaining * m_dx;
                m_py = m_py + m_remaining * m_dy;
                m_remaining = 0.0f;
            }
            // An exact comparison works here, because the short case stores zero and subtracting
            // an equal length gives zero. An end point outside the widened rectangle is not
            // written, but the walk still succeeds.
            if (m_remaining == 0.0f) {
                if (!m_hasRect || (m_rect[0] - RECT_MARGIN <= m_px && m_px < m_rect[2] + RECT_MARGIN &&
                                   m_rect[1] - RECT_MARGIN <= m_py && m_py < m_rect[3] + RECT_MARGIN))
                    Write();
                return true;
            }
            const bool passed = (e == PATH_WALK_EDGE_TOP || e == PATH_WALK_EDGE_BOTTOM) ? CrossHorizontal(e) : CrossSide(e);
            if (!passed) {
                Write();
                return true;
            }
            // Crossings may cover no distance at all, so m_remaining alone would not guarantee an
            // end to the loop.
            if (++crossings > CROSSING_LIMIT) {
                Limit(CROSSING_LIMIT);
                return false;
            }
        }
    }

    // The next wall piece from the corner at P, starting in the wall's own
    // trapezoid; false after the examination limit.
    bool NextPiece(Wall* piece) {
        const uint32_t s = m_wall.side;
        PathTrapezoid* t = m_wall.trapezoid;
        uint32_t map = m_wall.map;
        uint32_t e;
        // Starts with the edge that adjoins the wall in the direction of travel: clockwise for
        // side 0, counter-clockwise for side 1. A top or bottom that is a single point without a
        // neighbour is skipped in favour of the other side, as at the tip of a triangle.
        switch (m_wall.edge) {
        case PATH_WALK_EDGE_TOP:
            e = s ? PATH_WALK_EDGE_LEFT : PATH_WALK_EDGE_RIGHT;
            break;
        case PATH_WALK_EDGE_BOTTOM:
            e = s ? PATH_WALK_EDGE_RIGHT : PATH_WALK_EDGE_LEFT;
            break;
        case PATH_WALK_EDGE_RIGHT:
            if (s)
                e = !t->above[0] && t->top.xLeft == t->top.xRight ? PATH_WALK_EDGE_LEFT : PATH_WALK_EDGE_TOP;
            else
                e = !t->below[0] && t->bottom.xLeft == t->bottom.xRight ? PATH_WALK_EDGE_LEFT : PATH_WALK_EDGE_BOTTOM;
            break;
        default:
            if (s)
                e = !t->below[0] && t->bottom.xLeft == t->bottom.xRight ? PATH_WALK_EDGE_RIGHT : PATH_WALK_EDGE_BOTTOM;
            else
                e = !t->above[0] && t->top.xLeft == t->top.xRight ? PATH_WALK_EDGE_RIGHT : PATH_WALK_EDGE_TOP;
            break;
        }
        const float x = m_px;
        // Each round looks at one edge and either yields a piece, turns to another edge or moves
        // into another trapezoid. The bound ends searches that would circle round a corner
        // forever.
        for (uint32_t exam = 0; exam < EXAMINATION_LIMIT; ++exam) {
            bool found = false;
            float sx = 0, sy = 0, ex = 0, ey = 0;
            if (e == PATH_WALK_EDGE_TOP || e == PATH_WALK_EDGE_BOTTOM) {
                const bool top = e == PATH_WALK_EDGE_TOP;
                const PathEdge& edge = top ? t->top : t->bottom;
                PathTrapezoid* const* next = top ? t->above : t->below;
                // Side 0 on the top plays the part of side 1 on the bottom.
                const uint32_t k = top ? s : 1 - s;
                float l[2] = {0, 0}, r[2] = {0, 0};
                uint32_t count = 0;
                for (int i = 0; i < 2 && next[i]; ++i) {
                    const PathEdge& other = top ? next[i]->bottom : next[i]->top;
                    if (std::fabs(other.y - edge.y) >= 0.01f)
                        OverlapMismatch();
                    l[i] = edge.xLeft > other.xLeft ? edge.xLeft : other.xLeft;
                    r[i] = edge.xRight < other.xRight ? edge.xRight : other.xRight;
                    count = i + 1;
                }
                PathTrapezoid* into = nullptr;
                float wl = 0, wr = 0;
                const float rr = count == 2 ? r[1] : r[0];
                if (!count) {
                    // k is 0 when travelling right and 1 when travelling left, and it settles the
                    // cases where x lies exactly on the end of an overlap. With overlaps 1..4 and
                    // 6..10 on an edge 0..10, x = 4 gives the wall 4..6 when going right, but
                    // leads into the first neighbour when going left.
                    wl = edge.xLeft, wr = edge.xRight, found = true;
                } else if (l[0] > x || (l[0] == x && k == 1 && edge.xLeft < l[0])) {
                    wl = edge.xLeft, wr = l[0], found = true;
                } else if (rr < x || (rr == x && k == 0 && rr < edge.xRight)) {
                    wl = rr, wr = edge.xRight, found = true;
                } else if (count == 1) {
                    into = next[0];
                } else if (x < r[0] || (x == r[0] && k == 1)) {
                    into = next[0];
                } else if (l[1] >= x && !(l[1] == x && k == 0)) {
                    wl = r[0], wr = l[1], found = true;
                } else {
                    into = next[1];
                }
                if (found) {
                    if (top)
                        sx = wl, ex = wr;
                    else
                        sx = wr, ex = wl;
                    sy = ey = edge.y;
                } else {
                    e = NEXT_EDGE[s][e];
                    t = into;
                    continue;
                }
            } else {
                const bool right = e == PATH_WALK_EDGE_RIGHT;
                const float topX = right ? t->top.xRight : t->top.xLeft;
                const float bottomX = right ? t->bottom.xRight : t->bottom.xLeft;
                const bool nearTop =
                    std::fabs(m_px - topX) <= CORNER_TOLERANCE && std::fabs(m_py - t->top.y) <= CORNER_TOLERANCE;
                const bool nearBottom = std::fabs(m_px - bottomX) <= CORNER_TOLERANCE &&
                                        std::fabs(m_py - t->bottom.y) <= CORNER_TOLERANCE;
                // The side can only continue the boundary if the point is at one of its corners.
                // When a wall ended partway along the top, this test turns the search back to the
                // top, where the opening is then found.
                if (!nearTop && !nearBottom) {
                    e = NEXT_EDGE[s][e];
                    continue;
                }
                PathTrapezoid* taken = nullptr;
                const PathPortal* portal = UsablePortal(t, map, e);
                if (portal) {
                    const PathPortal* pair = portal->pair;
                    // True when travelling down the side. A trapezoid whose bottom is exactly
                    // level with the point is then taken at once; travelling up, it is only
                    // remembered, in case no other reaches below the point.
                    const bool equalTakes = right ? s == 0 : s == 1;
                    PathTrapezoid* remembered = nullptr;
                    for (uint32_t i = 0; i < pair->trapezoidCount && !taken; ++i) {
                        PathTrapezoid* m = pair->trapezoids[i];
                        if (m->bottom.y < m_py || (equalTakes && m->bottom.y == m_py))
                            taken = m;
                        else if (m->bottom.y == m_py)
                            remembered = m;
                    }
                    if (!taken)
                        taken = remembered;
                    if (taken) {
                        t = taken;
                        map = pair->map;
                        // The same edge number is examined again in the trapezoid behind the
                        // portal. If the point is not at a corner there, the search turns on to
                        // the next edge.
                        continue;
                    }
                }
                if (right)
                    sx = topX, sy = t->top.y, ex = bottomX, ey = t->bottom.y;
                else
                    sx = bottomX, sy = t->bottom.y, ex = topX, ey = t->top.y;
            }
            piece->side = s;
            piece->sx = sx, piece->sy = sy, piece->ex = ex, piece->ey = ey;
            piece->dx = ex - sx, piece->dy = ey - sy;
            piece->edge = e;
            piece->map = map;
            piece->trapezoid = t;
            return true;
        }
        Limit(EXAMINATION_LIMIT - 1);
        return false;
    }

    // Slides along the wall; false on a failure. *leave is set when the walker
    // left the wall with distance to go.
    bool Slide(bool* leave) {
        *leave = false;
        for (uint32_t pieces = 0;;) {
            // Along the wall to its far end.
            const float tx = m_wall.side ? m_wall.sx : m_wall.ex;
            const float ty = m_wall.side ? m_wall.sy : m_wall.ey;
            if (m_wall.edge == PATH_WALK_EDGE_TOP || m_wall.edge == PATH_WALK_EDGE_BOTTOM) {
                const float gap = std::fabs(tx - m_px);
                if (m_remaining < gap) {
                    // A horizontal wall changes only x, so y stays exactly on the edge.
                    m_px += tx > m_px ? m_remaining : -m_remaining;
                    m_remaining = 0.0f;
                    Write();
                    return true;
                }
                m_px = tx;
                m_remaining -= gap;
            } else {
                const float ex = tx - m_px, ey = ty - m_py;
                const float gap = std::sqrt(ex * ex + ey * ey);
                // Strictly less: when the distance just reaches the corner, the walker moves there
                // and the next piece is still examined with nothing left.
                if (m_remaining < gap) {
                    const float k = m_remaining / gap;
                    m_px += ex * k;
                    m_py += ey * k;
                    m_remaining = 0.0f;
                    Write();
                    return true;
                }
                m_px = tx, m_py = ty;
                m_remaining -= gap;
            }
            Wall piece;
            for (;;) {
                if (!NextPiece(&piece))
                    return false;
                if (piece.dx != 0.0f || piece.dy != 0.0f)
                    break;
                // Pieces without length only move the search on. The wall's old vector is kept, so
                // that the turn test below still compares with the last stretch that had a
                // direction.
                m_wall.trapezoid = piece.trapezoid;
                m_wall.map = piece.map;
                m_wall.edge = piece.edge;
                if (++pieces > PIECE_LIMIT) {
                    Limit(PIECE_LIMIT);
                    return false;
                }
            }
            const float lengthSq = piece.dx * piece.dx + piece.dy * piece.dy;
            bool off = false, stop = false;
            if (lengthSq >= MIN_WALL_LENGTH_SQ) {
                const float length = std::sqrt(lengthSq);
                const float nx = piece.dx / length, ny = piece.dy / length;
                float along = m_dx * nx + m_dy * ny;
                if (m_wall.side)
                    along = -along;
                // The sign of the cross product tells which side of the piece the ray points to;
                // negative means into the walkable area. On a top piece (1, 0), direction (0.8,
                // -0.6) gives -0.6 and the walker leaves. This needs no correction for the travel
                // side, whereas along does.
                if (m_dy * nx - m_dx * ny < 0.0f)
                    off = true;
                else if (along < 0.0f)
                    stop = true;
                else if (piece.map != m_map)
                    off = true;
            }
            if (off || stop) {
                // Written at the corner with the new piece's map and trapezoid, which is also
                // where the next Walk starts.
                m_map = piece.map;
                m_trap = piece.trapezoid;
                Write();
                if (stop) {
                    m_remaining = 0.0f;
                } else {
                    // The walker did not come in through an edge, so ExitEdge must not exclude any
                    // of them.
                    m_entry = EDGE_NONE;
                    SetEdges();
                    *leave = true;
                }
                return true;
            }
            // A non-zero cross product means that the wall bends, so the corner becomes a path
            // point. Pieces in one straight line add no point between them.
            if (piece.dx * m_wall.dy - piece.dy * m_wall.dx != 0.0f) {
                m_map = piece.map;
                m_trap = piece.trapezoid;
                Write();
            }
            m_wall = piece;
            if (++pieces > PIECE_LIMIT) {
                Limit(PIECE_LIMIT);
                return false;
            }
        }
    }

    PathState* m_path;
    PathPoint m_start;
    // The ray direction as adjusted in Run; it stays the same while sliding.
    float m_dx, m_dy;
    float m_remaining;
    PathPoint* m_first;
    PathPoint* m_limit;
    // One past the last point written; it lies between m_first and m_limit.
    PathPoint* m_next;
    float m_px = 0, m_py = 0;
    uint32_t m_map = 0;
    PathTrapezoid* m_trap = nullptr;
    Edge m_edges[4] = {};
    // The edge crossed to get into m_trap, numbered as in the trapezoid left behind, or EDGE_NONE
    // at the start and after leaving a wall.
    uint32_t m_entry = EDGE_NONE;
    Wall m_wall = {};
    bool m_hasRect = false;
    // Lower x, lower y, upper x, upper y; read only while m_hasRect is set.
    float m_rect[4] = {};
};

}  // namespace

// Always sets the count. On failure it is 0 even if points were already stored in out, so callers
// must go by the count and not by the contents of the array.
void PathDir(PathState* path, const PathPoint& start, float dx, float dy, float distance, uint32_t mode,
             uint32_t maxCount, uint32_t* count, PathPoint* out) {
    CWalker walker(path, start, dx, dy, distance, maxCount, out);
    *count = walker.Run(mode) ? walker.Count() : 0;
}

// Differs from PathDir only in checking the pointers first.
void PathWalkDir(PathState* path, const PathPoint& start, float dx, float dy, float distance, uint32_t mode,
                 uint32_t maxCount, uint32_t* count, PathPoint* out) {
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(count, "pathCount");
    ASSERT_TEXT(out, "pathArray");
    PathDir(path, start, dx, dy, distance, mode, maxCount, count, out);
}
