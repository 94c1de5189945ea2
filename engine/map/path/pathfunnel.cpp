// The way-point funnel (pathroute.h): the shortest polyline through the
// gates between the trapezoids of a route, pulled tight like a string. The
// apex and the funnel's left and right corners move gate by gate; where the
// sides cross over, the nearer corner becomes a way point and the funnel
// starts again from it. Every portal gate passed also yields a way point, so
// that each way point carries the map it lies on.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathroute.h"

namespace {

// A restart can send the walk back to an earlier trapezoid, so a route may take more turns than it
// has trapezoids. At the limit the walk ends with the way points written so far, without the goal.
constexpr uint32_t STEP_LIMIT = 3000;
constexpr float DEAD_ZONE = 0.01f;
constexpr float CROSSING_SLACK = 0.01f;

// One side of the funnel. Its point carries the trapezoid entered through the gate that set it, so
// the walk can resume there once the corner becomes the apex.
struct Corner {
    PathPoint point;
    uint32_t mark;  // crossings recorded when the corner was set
    float vx, vy;   // from the apex; zero after a restart
};

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// a x b with a dead zone around parallel vectors.
float FunnelCross(float ax, float ay, float bx, float by) {
    // A zero vector yields 0, which passes both the >= 0 and the <= 0 test in GateStep, so the
    // first gate after a restart sets both corners.
    if ((ax == 0.0f && ay == 0.0f) || (bx == 0.0f && by == 0.0f))
        return 0.0f;
    const float c = ax * by - bx * ay;
    if (std::fabs(c) < DEAD_ZONE)
        return 0.0f;
    if (std::fabs(c) >= 1.0f)
        return c;
    // For products from 0.01 up to 1 the sine of the angle decides. (100, 0) x (100, 0.005) is
    // 0.5, but the sine is about 0.00005, so the result is 0; (1, 0) x (1, 0.5) is also 0.5, with
    // a sine near 0.45, and stays 0.5.
    const float la = std::sqrt(ax * ax + ay * ay);
    const float lb = std::sqrt(bx * bx + by * by);
    const float uax = ax / la, uay = ay / la, ubx = bx / lb, uby = by / lb;
    return std::fabs(uax * uby - ubx * uay) >= DEAD_ZONE ? c : 0.0f;
}

class CFunnel {
public:
    CFunnel(PathState* path, PathRouteScratch* s, const PathPoint& start, const PathPoint& goal, uint32_t maxCount,
            PathPoint* out)
        : m_path(path), m_s(s), m_start(start), m_goal(goal), m_first(out), m_limit(out + maxCount), m_next(out) {
        m_apex = start;
        m_left = {start, 0, 0.0f, 0.0f};
        m_right = m_left;
        m_map = start.map;
        m_s->crossings.Truncate(0);
    }

    uint32_t Run() {
        PathNode* node = NodeOf(m_start.trapezoid);
        PathNode* goalNode = NodeOf(m_goal.trapezoid);
        for (uint32_t steps = 0;; ++steps) {
            if (steps >= STEP_LIMIT) {
                if (IPathLimitLogOnce(IPathFindLimitFlag()))
                    LogMsgA(LOG_WARNING, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", MissionId(),
                            Bits(m_start.x), Bits(m_start.y), m_start.map, Bits(m_goal.x), Bits(m_goal.y),
                            m_goal.map);
                break;
            }
            // The parent links lead from the start towards the goal. With no gate left, Final
            // either writes the goal or sends node back to a corner, after which the loop goes on.
            if (node->parent && node != goalNode) {
                if (!Gate(&node))
                    break;
            } else if (Final(&node)) {
                break;
            }
        }
        m_s->crossings.Truncate(0);
        return (uint32_t)(m_next - m_first);
    }

private:
    PathNode* NodeOf(const PathTrapezoid* t) const { return static_cast<PathNode*>(m_path->searchNodes[t->id]); }

    static uint32_t MissionId() {
        const MapData* map = MapGetData();
        return map ? map->missionId : 0;
    }

    // The gate from node's trapezoid into the next one; false when the chain
    // is broken.
    bool Gate(PathNode** node) {
        PathNode* next = (*node)->parent;
        const PathTrapezoid* o = (*node)->entry.trapezoid;
        PathTrapezoid* t = next->entry.trapezoid;
        float lx, ly, rx, ry;
        // The gate is the overlap of two edges on one horizontal line: a top of 0..10 under a
        // bottom of 4..20 gives lx = 4 and rx = 10.
        if (t == o->above[0] || t == o->above[1]) {
            lx = o->top.xLeft > t->bottom.xLeft ? o->top.xLeft : t->bottom.xLeft;
            rx = o->top.xRight < t->bottom.xRight ? o->top.xRight : t->bottom.xRight;
            ly = ry = o->top.y;
        } else if (t == o->below[0] || t == o->below[1]) {
            // Facing down, the left hand is the side of greater x, so lx takes the smaller right
            // end and rx the larger left end. Swapping them would turn the signs of the cross
            // products in GateStep.
            lx = o->bottom.xRight < t->top.xRight ? o->bottom.xRight : t->top.xRight;
            rx = o->bottom.xLeft > t->top.xLeft ? o->bottom.xLeft : t->top.xLeft;
            ly = ry = o->bottom.y;
        } else if (Portal(o->portalRight, t)) {
            float tx, ty, bx, by;
            PortalGate(o, t, false, &tx, &ty, &bx, &by);
            lx = tx, ly = ty, rx = bx, ry = by;
        } else if (Portal(o->portalLeft, t)) {
            float tx, ty, bx, by;
            PortalGate(o, t, true, &tx, &ty, &bx, &by);
            lx = bx, ly = by, rx = tx, ry = ty;
        } else {
            if (!IPathIsPlayback())
                LogMsgA(LOG_WARNING, "Next pathing trapezoid not found");
            return false;
        }
        GateStep(node, next, lx, ly, rx, ry, t);
        return true;
    }

    // Whether the current map's portal leads to t; if so the current map
    // becomes the portal's other map.
    bool Portal(uint16_t index, const PathTrapezoid* t) {
        // A match changes m_map, so the crossing that PortalGate records afterwards carries the
        // map being entered.
        if (index == PATH_NO_PORTAL || m_map >= m_path->staticData->map.Count())
            return false;
        const PathMap& map = IPathMap(m_path, m_map);
        if (index >= map.portalCount)
            return false;
        const PathPortal& portal = map.portals[index];
        if (!portal.pair)
            return false;
        for (uint32_t i = 0; i < portal.pair->trapezoidCount; ++i) {
            if (portal.pair->trapezoids[i] == t) {
                m_map = portal.otherMap;
                return true;
            }
        }
        return false;
    }

    void PortalGate(const PathTrapezoid* o, PathTrapezoid* t, bool left, float* tx, float* ty, float* bx,
                    float* by) {
        // The gate is the range of y that both trapezoids share, from the lower top to the higher
        // bottom. With o over 0..10 and t over 4..20 it runs from o's top at 10 down to t's bottom
        // at 4.
        if (o->top.y < t->top.y)
            *tx = left ? o->top.xLeft : o->top.xRight, *ty = o->top.y;
        else
            *tx = left ? t->top.xRight : t->top.xLeft, *ty = t->top.y;
        if (t->bottom.y < o->bottom.y)
            *bx = left ? o->bottom.xLeft : o->bottom.xRight, *by = o->bottom.y;
        else
            *bx = left ? t->bottom.xRight : t->bottom.xLeft, *by = t->bottom.y;
        m_s->crossings.Add({*tx, *ty, *bx - *tx, *by - *ty, m_map, t});
    }

    void GateStep(PathNode** node, PathNode* next, float lx, float ly, float rx, float ry, PathTrapezoid* t) {
        // Taken after PortalGate has added its crossing, so the mark of a corner on a portal gate
        // counts that gate too and Restart keeps it.
        const uint32_t mark = m_s->crossings.Count();
        const float vlx = lx - m_apex.x, vly = ly - m_apex.y;
        const float vrx = rx - m_apex.x, vry = ry - m_apex.y;
        Corner left = m_left, right = m_right;
        // A new end replaces the corner only if it does not widen the funnel. With left corner
        // (-5, 10) and new end (-2, 10), both from the apex, the product is -20 + 50 = 30, so the
        // left side moves in.
        if (FunnelCross(vlx, vly, m_left.vx, m_left.vy) >= 0.0f)
            left = {{lx, ly, m_map, t}, mark, vlx, vly};
        if (FunnelCross(vrx, vry, m_right.vx, m_right.vy) <= 0.0f)
            right = {{rx, ry, m_map, t}, mark, vrx, vry};
        // A zero m_left vector, as after a restart, means there is no open funnel to cross yet. On
        // a crossing the new corners are not stored and node does not advance to next.
        if ((m_left.vx != 0.0f || m_left.vy != 0.0f) && FunnelCross(left.vx, left.vy, right.vx, right.vy) > 0.0f) {
            MakeCorner(node, left, right);
            return;
        }
        m_left = left;
        m_right = right;
        *node = next;
    }

    void MakeCorner(PathNode** node, const Corner& left, const Corner& right) {
        Corner apex;
        // An unchanged left corner means the right side swung across it, so the string bends
        // there: the walk resumes from its trapezoid with both sides collapsed onto it.
        if (m_left.point.x == left.point.x && m_left.point.y == left.point.y) {
            m_right = m_left;
            *node = NodeOf(m_left.point.trapezoid);
            apex = m_left;
        } else if (m_right.point.x == right.point.x && m_right.point.y == right.point.y) {
            m_left = m_right;
            *node = NodeOf(m_right.point.trapezoid);
            apex = m_right;
        } else {
            // Both sides moved at this gate. The new end nearer to the apex picks the side, the
            // right one on a tie, and that side's former corner becomes the way point.
            const float rdx = right.point.x - m_apex.x, rdy = right.point.y - m_apex.y;
            const float ldx = left.point.x - m_apex.x, ldy = left.point.y - m_apex.y;
            apex = rdx * rdx + rdy * rdy <= ldx * ldx + ldy * ldy ? m_right : m_left;
        }
        Restart(apex);
    }

    void Restart(const Corner& apex) {
        if (apex.mark < m_s->crossings.Count())
            m_s->crossings.Truncate(apex.mark);
        // Emit must run while m_apex is still the old one, because it intersects the gates with
        // the line from there to the new apex.
        Emit(apex.point);
        m_apex = apex.point;
        m_map = apex.point.map;
        m_left.vx = m_left.vy = m_right.vx = m_right.vy = 0.0f;
    }

    // True when the goal was written.
    bool Final(PathNode** node) {
        const float gx = m_goal.x - m_apex.x, gy = m_goal.y - m_apex.y;
        // A goal outside the left side has to be reached round the left corner. With left (-1, 10)
        // and goal (-5, 10) from the apex the product is -40, so that corner is emitted and the
        // walk resumes from it.
        if (FunnelCross(gx, gy, m_left.vx, m_left.vy) < 0.0f) {
            m_right = m_left;
            *node = NodeOf(m_left.point.trapezoid);
            Restart(m_left);
            return false;
        }
        if (FunnelCross(gx, gy, m_right.vx, m_right.vy) > 0.0f) {
            m_left = m_right;
            *node = NodeOf(m_right.point.trapezoid);
            Restart(m_right);
            return false;
        }
        Emit(m_goal);
        return true;
    }

    // The way points where the line from the apex to target crosses the
    // recorded portal gates, then target.
    void Emit(const PathPoint& target) {
        const MathVec2 apex = {m_apex.x, m_apex.y};
        const MathVec2 toward = {target.x - m_apex.x, target.y - m_apex.y};
        for (uint32_t i = 0; i < m_s->crossings.Count() && m_next < m_limit; ++i) {
            const PathCrossing& c = m_s->crossings[i];
            float x = c.x, y = c.y;
            if (c.dx != 0.0f || c.dy != 0.0f) {
                // u runs along the gate from 0 to 1. A gate from (10, 10) by (0, -8), met by the
                // line from (0, 0) towards (20, 8), gives u = 0.75 and the point (10, 4). Beyond
                // the slack the nearer end is used, and without an intersection the gate's start.
                float u = 0.0f, v;
                if (!MathIntersectLines2({c.x, c.y}, {c.dx, c.dy}, apex, toward, &u, &v))
                    u = 0.0f;
                if (u > 1.0f + CROSSING_SLACK) {
                    x = c.x + c.dx, y = c.y + c.dy;
                } else if (u >= -CROSSING_SLACK) {
                    x = c.x + u * c.dx, y = c.y + u * c.dy;
                }
            }
            Add({x, y, c.map, c.trapezoid});
        }
        m_s->crossings.Truncate(0);
        Add(target);
    }

    void Add(const PathPoint& p) {
        if (p.x == m_lastX && p.y == m_lastY && p.map == m_lastMap)
            return;
        m_lastX = p.x, m_lastY = p.y, m_lastMap = p.map;
        if (m_next >= m_limit)
            return;
        // The same place on another map replaces the last entry, so the position is listed once
        // with the map entered last. A full buffer has returned above and keeps its content.
        if (m_next > m_first && m_next[-1].x == p.x && m_next[-1].y == p.y)
            m_next[-1] = p;
        else
            *m_next++ = p;
    }

    PathState* m_path;
    PathRouteScratch* m_s;
    PathPoint m_start, m_goal;
    PathPoint* m_first;
    PathPoint* m_limit;
    PathPoint* m_next;
    PathPoint m_apex;
    Corner m_left, m_right;
    uint32_t m_map;
    float m_lastX = std::numeric_limits<float>::infinity();
    float m_lastY = std::numeric_limits<float>::infinity();
    uint32_t m_lastMap = 0xFFFFFFFF;
};

}  // namespace

void PathFind(PathState* path, const PathPoint& start, const PathPoint& goal, uint32_t maxCount, uint32_t* count,
              PathPoint* out) {
    // The start is not written as a first way point. The output ends with the goal only if the
    // chain was whole, the step limit was not reached and maxCount left room.
    CFunnel funnel(path, IPathRoute(path), start, goal, maxCount, out);
    *count = funnel.Run();
}
