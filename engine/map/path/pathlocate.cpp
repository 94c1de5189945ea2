// Point location on the path maps (pathmap.h): the exact locator that
// follows a map's query structure, the tolerant one that accepts the nearest
// trapezoid within 50 units, and the locator that moves a point onto the
// trapezoid it found.
#include <cmath>
#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/path/pathroute.h"

namespace {

// Starting value for the nearest-so-far searches: the first finite distance beats it.
constexpr float INFINITE = std::numeric_limits<float>::infinity();
// Distances here are compared squared, which saves a square root; at the 50 unit tolerance the
// limit is 2500.
constexpr float BUFFER_SQ = PATH_LOCATE_BUFFER * PATH_LOCATE_BUFFER;
constexpr float INSET = 0.01f;

// Cross product of b - a with p - a. Along a side taken from top to bottom it is positive when p
// lies to the right and 0 on the line: from (50, 100) to (0, 0), the point (100, 50) gives 2500 +
// 5000 = 7500.
float Cross(float px, float py, float ax, float ay, float bx, float by) {
    return (py - ay) * (bx - ax) - (by - ay) * (px - ax);
}

// Squared distance from p to the segment a..b (a zero-length segment
// measures to a); the nearest point in *nx, *ny.
float SegmentDistanceSq(float px, float py, float ax, float ay, float bx, float by, float* nx, float* ny) {
    const float dx = bx - ax, dy = by - ay;
    const float lengthSq = dx * dx + dy * dy;
    float t = 0.0f;
    if (lengthSq > 0.0f) {
        // Projection of p on the line as a fraction of a..b; the clamp turns anything past an end
        // into that end point.
        t = ((px - ax) * dx + (py - ay) * dy) / lengthSq;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    *nx = ax + t * dx;
    *ny = ay + t * dy;
    const float ex = px - *nx, ey = py - *ny;
    return ex * ex + ey * ey;
}

// With no maps the count is 0 and each index fails. The locators test this before they touch the
// path's shared stack.
bool MapIndexValid(const PathState* path, const PathPoint& point) {
    return point.map < path->staticData->map.Count();
}

}  // namespace

// The height test is strict and the side test is not: a point on the edge between two rows is in
// neither trapezoid, while one on a slanted side shared by neighbours is in both.
bool PathTrapezoidContains(const PathPoint& p, const PathTrapezoid* t) {
    if (!(t->bottom.y < p.y && p.y < t->top.y))
        return false;
    return Cross(p.x, p.y, t->top.xLeft, t->top.y, t->bottom.xLeft, t->bottom.y) >= 0.0f &&
           Cross(p.x, p.y, t->top.xRight, t->top.y, t->bottom.xRight, t->bottom.y) <= 0.0f;
}

// A point on a horizontal edge fails the containment test but still measures 0, through the edge
// loop.
float PathTrapezoidDistanceSq(const PathPoint& p, const PathTrapezoid* t) {
    if (PathTrapezoidContains(p, t))
        return 0.0f;
    const float corners[4][2] = {{t->top.xLeft, t->top.y},
                                 {t->top.xRight, t->top.y},
                                 {t->bottom.xRight, t->bottom.y},
                                 {t->bottom.xLeft, t->bottom.y}};
    float best = INFINITE;
    for (int i = 0; i < 4; ++i) {
        const float* a = corners[i];
        // The mask wraps corner 4 to 0, so the last edge closes the outline.
        const float* b = corners[(i + 1) & 3];
        float nx, ny;
        const float d = SegmentDistanceSq(p.x, p.y, a[0], a[1], b[0], b[1], &nx, &ny);
        if (d < best)
            best = d;
    }
    return best;
}

// Descends from the map's root by the side of each node p falls on, and answers the first sink
// reached without a containment test. The pending nodes sit in path->nodeStack, so two queries on
// one path object must not overlap.
PathTrapezoid* FindTrapezoid(PathState* path, const PathPoint& p) {
    if (!MapIndexValid(path, p))
        return nullptr;
    TArray<PathQueryNode*>& stack = path->nodeStack;
    stack.Truncate(0);
    stack.Add(IPathMap(path, p.map).root);
    uint32_t pops = 0;
    while (stack.Count()) {
        if (++pops >= PATH_LOCATE_LOOP_LIMIT) {
            // A cyclic structure from a corrupt copy: every query meets it.
            if (IPathLimitLogOnce(IPathLocateLimitFlag()))
                LogMsgA(LOG_WARNING, "Path: FindTrapezoid loop count exceeded");
            stack.Truncate(0);
            return nullptr;
        }
        PathQueryNode* node = stack.Pop();
        // A null child means outside the map on this branch; an alternative pushed at a tie may
        // still be waiting.
        if (!node)
            continue;
        if (node->type == PATH_SINK_NODE) {
            stack.Truncate(0);
            return static_cast<PathSinkNode*>(node)->trapezoid;
        }
        if (node->type == PATH_Y_NODE) {
            const PathYNode* y = static_cast<PathYNode*>(node);
            const float d = p.y - y->y;
            if (d > 0.0f) {
                stack.Add(y->above);
            } else if (d < 0.0f) {
                stack.Add(y->below);
            } else {
                // On the vertex's own height x decides: right of it counts as above, left as
                // below.
                const float e = p.x - y->x;
                if (e > 0.0f) {
                    stack.Add(y->above);
                } else if (e < 0.0f) {
                    stack.Add(y->below);
                } else {
                    // Exactly on the vertex both children are possible. The one pushed last is
                    // popped first, so above is tried before below.
                    stack.Add(y->below);
                    stack.Add(y->above);
                }
            }
        } else {
            const PathXNode* x = static_cast<PathXNode*>(node);
            // The same product as Cross, with (dx, dy) as the direction: when that points down, a
            // positive value puts p to the right.
            const float s = (p.y - x->ay) * x->dx - (p.x - x->ax) * x->dy;
            if (s > 0.0f) {
                stack.Add(x->right);
            } else if (s < 0.0f) {
                stack.Add(x->left);
            } else {
                stack.Add(x->left);
                stack.Add(x->right);
            }
        }
    }
    return nullptr;
}

// Follows both children wherever p is within the tolerance of a dividing line, then measures the
// sinks reached and keeps the nearest. nodeCache must be empty on entry, so each exit after the
// search starts clears it.
PathTrapezoid* FindBufferTrapezoid(PathState* path, const PathPoint& p) {
    if (!MapIndexValid(path, p))
        return nullptr;
    ASSERT_TEXT(!path->nodeCache.Count(), "nodeCache empty");
    TArray<PathQueryNode*>& stack = path->nodeStack;
    stack.Truncate(0);
    stack.Add(IPathMap(path, p.map).root);
    float best = INFINITE;
    PathTrapezoid* bestTrapezoid = nullptr;
    uint32_t pops = 0;
    while (stack.Count()) {
        if (++pops >= PATH_LOCATE_LOOP_LIMIT) {
            if (IPathLimitLogOnce(IPathBufferLimitFlag()))
                LogMsgA(LOG_WARNING, "Path: FindBufferTrapezoid loop count exceeded");
            stack.Truncate(0);
            path->nodeCache.Clear();
            return nullptr;
        }
        PathQueryNode* node = stack.Pop();
        // Branches can meet again at a shared node; the ids seen so far keep it from being
        // expanded twice.
        if (!node || path->nodeCache.Contains(node->id))
            continue;
        path->nodeCache.InsertMany(1, &node->id);
        if (node->type == PATH_Y_NODE) {
            const PathYNode* y = static_cast<PathYNode*>(node);
            const float d = p.y - y->y;
            if (d > PATH_LOCATE_BUFFER) {
                stack.Add(y->above);
            } else {
                // Within the band both are pushed, above on top. A vertex 30 units below p leaves
                // both open; one 60 below leaves just above.
                stack.Add(y->below);
                if (d >= -PATH_LOCATE_BUFFER)
                    stack.Add(y->above);
            }
        } else if (node->type == PATH_X_NODE) {
            const PathXNode* x = static_cast<PathXNode*>(node);
            float rlength = x->dx * x->dx + x->dy * x->dy;
            MathFastRecipSqrt(&rlength);
            // Dividing by the direction's length makes s a distance in units, comparable with the
            // tolerance. For direction (-50, -100) a raw 7500 becomes about 67, so the left child
            // is dropped.
            const float s = ((p.y - x->ay) * x->dx - (p.x - x->ax) * x->dy) * rlength;
            if (s > PATH_LOCATE_BUFFER) {
                stack.Add(x->right);
            } else {
                stack.Add(x->left);
                if (s >= -PATH_LOCATE_BUFFER)
                    stack.Add(x->right);
            }
        } else {
            PathTrapezoid* t = static_cast<PathSinkNode*>(node)->trapezoid;
            // The nodes test unbounded lines, so a sink reached here can still be too far away and
            // needs its real distance.
            const float d = PathTrapezoidDistanceSq(p, t);
            if (d == 0.0f) {
                stack.Truncate(0);
                path->nodeCache.Clear();
                return t;
            }
            // Both tests are strict: a trapezoid exactly at the tolerance is refused, and of two
            // equally near the first found stays.
            if (d < best && d < BUFFER_SQ) {
                best = d;
                bestTrapezoid = t;
            }
        }
    }
    path->nodeCache.Clear();
    return bestTrapezoid;
}

// Writes *out in each outcome: p unchanged with its trapezoid on an exact hit, p unchanged with a
// null trapezoid on a miss, otherwise the nearest boundary point.
PathTrapezoid* PathLocatePoint(PathState* path, const PathPoint& p, PathPoint* out) {
    ASSERT_TEXT(out, "out");
    PathTrapezoid* t = FindTrapezoid(path, p);
    if (t) {
        *out = {p.x, p.y, p.map, t};
        return t;
    }
    t = FindBufferTrapezoid(path, p);
    if (!t) {
        *out = {p.x, p.y, p.map, nullptr};
        return nullptr;
    }
    float tlx = t->top.xLeft, trx = t->top.xRight, blx = t->bottom.xLeft, brx = t->bottom.xRight;
    const float ty = t->top.y, by = t->bottom.y;
    float best = INFINITE, bestX = p.x, bestY = p.y;
    // The top and bottom edges.
    const float edges[2][3] = {{tlx, trx, ty}, {blx, brx, by}};
    for (const auto& edge : edges) {
        const float left = edge[0], right = edge[1], y = edge[2];
        float x = left;
        // An edge of zero width, the tip of a triangle, would divide by zero; its single x is
        // used.
        if (right - left != 0.0f) {
            const float f = (p.x - left) / (right - left);
            x = f <= 0.0f ? left : (f >= 1.0f ? right : left + f * (right - left));
        }
        // Rounding in the interpolation can step past an end, so x is clamped again.
        x = x < left ? left : (x > right ? right : x);
        const float ex = p.x - x, ey = p.y - y;
        const float d = ex * ex + ey * ey;
        if (d < best) {
            best = d;
            bestX = x;
            bestY = y;
        }
    }
    // The sides, kept a little in from the corners.
    if (trx - tlx >= 2 * INSET) {
        tlx += INSET;
        trx -= INSET;
    }
    if (brx - blx >= 2 * INSET) {
        blx += INSET;
        brx -= INSET;
    }
    const float sides[2][4] = {{trx, ty, brx, by}, {tlx, ty, blx, by}};
    for (const auto& side : sides) {
        float nx, ny;
        const float d = SegmentDistanceSq(p.x, p.y, side[0], side[1], side[2], side[3], &nx, &ny);
        // Strictly nearer, so at equal distance the top or bottom edge found earlier wins.
        if (d < best) {
            best = d;
            bestX = nx;
            // Keeps a rounded y within the trapezoid's rows.
            bestY = ny < by ? by : (ny > ty ? ty : ny);
        }
    }
    *out = {bestX, bestY, p.map, t};
    return t;
}

// mapRect is left, bottom, right, top. Just the cell under p is searched, so a circle must be
// listed in each cell it reaches into. A point on or outside the rectangle is in no obstacle.
bool PathObstacleContains(const PathState* path, const float mapRect[4], const PathPoint& p) {
    const PathStaticData* data = path->staticData;
    if (!(mapRect[0] < p.x && p.x < mapRect[2] && mapRect[1] < p.y && p.y < mapRect[3]))
        return false;
    const double column = std::floor(((double)p.x - mapRect[0]) / 1024.0);
    // Rows count down from the top: in a map 2048 high from 0, y 1500 is row 0 and y 100 is row 1.
    const double row = std::floor(((double)mapRect[3] - p.y) / 1024.0);
    // Checked while still double, before the casts to unsigned form the cell index.
    if (!(column >= 0 && column < data->obstacleWidth && row >= 0 && row < data->obstacleHeight))
        return false;
    const PathObstacleCell& cell = data->obstacleCells[(uint32_t)row * data->obstacleWidth + (uint32_t)column];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const PathObstacleCircle& c = cell.circles[i];
        const float dx = c.x - p.x, dy = c.y - p.y;
        // A point exactly on the circle is outside it. With radius 20 at (150, 150), y 155 is
        // inside (400 > 25) and y 175 is not (400 < 625).
        if (c.radius * c.radius > dx * dx + dy * dy)
            return true;
    }
    return false;
}

// mapRect limits the obstacle lookup alone; a point outside it can still be accepted by the
// trapezoids.
bool PathIsPointOnMap(PathState* path, const float mapRect[4], const PathPoint& point) {
    ASSERT_TEXT(path, "path");
    ASSERT_TEXT(mapRect, "mapRect");
    PathPoint located;
    if (!PathLocatePoint(path, point, &located))
        return false;
    // Any shift means p was merely near a trapezoid, so the comparison is exact.
    if (located.x != point.x || located.y != point.y)
        return false;
    return !PathObstacleContains(path, mapRect, point);
}

// Looser than PathIsPointOnMap: a point within the tolerance passes, and obstacles are not looked
// at.
bool PathFindPoint(PathState* path, const PathPoint& point) {
    ASSERT_TEXT(path, "path");
    PathPoint located;
    return PathLocatePoint(path, point, &located) != nullptr;
}
