/*
 * Turns input and a target position into a camera eye, a mirrored eye, a look-at point and a field
 * of view. Input functions change goals in CamParams, and CamParamsUpdate eases the current values
 * towards them once a frame, builds the points, keeps them clear of ground and solids, and smooths
 * the result. Infinity marks a yaw or point not placed yet: the next update places it at once
 * instead of easing. Terrain and sight queries go through the shared s_camWorld table, which
 * defaults to the loaded map. The z axis grows downward, so higher means a smaller z;
 * CamParamsInit must run before anything else.
 */
#include "game/ui/game/camparams.h"

#include <cmath>
#include <limits>

#include "base/os/oserr.h"
#include "engine/map/map.h"
#include "engine/map/mapfacade.h"
#include "engine/map/mapquery.h"

namespace {

constexpr float kCamPi = 3.14159265f;
constexpr float kCamTwoPi = 6.28318531f;
constexpr float kCamInfinite = std::numeric_limits<float>::infinity();

float CamMapAltitude(float x, float y) {
    return MapGetAltitude(x, y, 0, 0.0f);
}

bool CamMapSight(const MathVec3& from, const MathVec3& to, float* fraction) {
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    return MapQuerySight(a, b, 4, fraction, 0.0f);
}

// The terrain's heights around the eye, copied out of the map's block field.
struct CamMapHeights {
    uint32_t i0, j0, i1, j1;  // vertices [i0, i1) x [j0, j1)
    // Stored row by row with i running fastest. A ball of radius 50 spans 100 units, at most 4
    // vertices of a 96-unit grid in each direction, so 64 entries leave room to spare.
    float heights[8 * 8];
};

// Indices outside the copied rectangle take the nearest copied vertex, so a rounding difference
// between this range and the one CamLiftEye computes cannot read past the array. The rectangle
// must not be empty.
float CamMapHeightAt(const void* context, uint32_t i, uint32_t j) {
    const CamMapHeights* h = static_cast<const CamMapHeights*>(context);
    i = i < h->i0 ? h->i0 : (i >= h->i1 ? h->i1 - 1 : i);
    j = j < h->j0 ? h->j0 : (j >= h->j1 ? h->j1 - 1 : j);
    return h->heights[(j - h->j0) * (h->i1 - h->i0) + (i - h->i0)];
}

// Copies the heights under the eye's ball into a local grid and lets CamLiftEye do the geometry.
// Without a map, outside its rectangle, for a non-finite eye or when heights are lacking, the eye
// comes back unchanged.
MathVec3 CamMapLiftEye(const MathVec3& eye) {
    const float radius = 50.0f, cell = 96.0f;
    if (!MapIsCreated())
        return eye;
    float rect[4];
    MapGetRect(rect);
    TerrainVertexRect vertices{};
    MapGetTerrainInfo(&vertices);
    if (vertices.x1 < 2 || vertices.y1 < 2 || !std::isfinite(eye.x) || !std::isfinite(eye.y))
        return eye;
    if (!(eye.x > rect[0] && eye.x < rect[2] && eye.y > rect[1] && eye.y < rect[3]))
        return eye;
    // Clamps before the conversion, since casting a negative or oversized float to an unsigned
    // integer is undefined. The count was checked above to be at least 2.
    const auto vertexIndex = [](float v, uint32_t count) {
        const float hi = (float)(count - 1);
        return (uint32_t)(v < 0 ? 0.0f : (v > hi ? hi : v));
    };
    CamMapHeights h{};
    h.i0 = vertexIndex(std::floor((eye.x - radius - rect[0]) / cell), vertices.x1);
    h.i1 = vertexIndex(std::ceil((eye.x + radius - rect[0]) / cell), vertices.x1) + 1;
    // Rows run from the top edge, rect[3], towards smaller y, so the larger y of the ball gives
    // the smaller row index.
    h.j0 = vertexIndex(std::floor((rect[3] - (eye.y + radius)) / cell), vertices.y1);
    h.j1 = vertexIndex(std::ceil((rect[3] - (eye.y - radius)) / cell), vertices.y1) + 1;
    if ((h.i1 - h.i0) * (h.j1 - h.j0) > 8 * 8)
        return eye;
    TerrainRowIter<float> iter{};
    MapGetTerrainRect(&iter, {h.i0, h.j0, h.i1, h.j1});
    const uint32_t total = (h.i1 - h.i0) * (h.j1 - h.j0);
    uint32_t n = 0;
    // The count is tested before the iterator advances, so it is not moved on once the last needed
    // height has been read.
    if (TerrainRowIterCurrent(&iter)) {
        do
            h.heights[n++] = *TerrainRowIterCurrent(&iter);
        while (n < total && TerrainRowIterNext(&iter));
    }
    // Heights that were not delivered would read as the zeros h was filled with, a false ground
    // level, so a partial copy is not used.
    if (n < total)
        return eye;
    const CamHeightGrid grid{rect[0], rect[1], rect[2], rect[3], vertices.x1, vertices.y1, CamMapHeightAt, &h};
    return CamLiftEye(eye, radius, grid);
}

// Returns 0 when the query fails, which CamTerrainSlope takes as no terrain to avoid. A longer
// line is cut at capacity, keeping the samples nearest the start.
uint32_t CamMapTerrainLine(const MathVec3& start, const MathVec3& end, MathVec3* samples, uint32_t capacity) {
    TArray<TerrainLineVertex> line;
    if (!MapQueryTerrainLine(start, end, &line))
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < line.Count() && count < capacity; ++i)
        samples[count++] = {line[i].x, line[i].y, line[i].z};
    return count;
}

const CamWorld s_camMapWorld = {CamMapAltitude, CamMapSight, CamMapLiftEye, CamMapTerrainLine};
const CamWorld* s_camWorld = &s_camMapWorld;

float CamClamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float CamLimit(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Keeps the pointer, not a copy, so the table must stay alive until another is set. Null brings
// the map's own table back, hence s_camWorld is never null.
void CamSetWorld(const CamWorld* world) {
    s_camWorld = world ? world : &s_camMapWorld;
}

// Infinite timers mean that the event has never happened, and adding dt leaves them infinite. The
// pitch curve runs from -22.5 degrees at distance 25 to 30 degrees at 900. CamParamsReset comes
// last to fill in the field of view and the smoothed points.
void CamParamsInit(CamParams* p, float defaultFov) {
    p->pitchMode = 1;
    p->curvePitchFar = 0.5235988f;
    p->curvePitchNear = -0.3926991f;
    p->curveFar = 900.0f;
    p->curveNear = 25.0f;
    p->yaw = kCamInfinite;
    p->pitch = 0.0f;
    p->distance = 400.0f;
    p->height = 0.0f;
    p->flags = 0;
    p->persistYaw = kCamInfinite;
    p->persistPitch = 0.224f;
    p->persistDistance = 400.0f;
    p->rate = 6.0f;
    p->sinceWalk = p->sinceRotate = p->sinceClick = p->sinceAction = kCamInfinite;
    p->sinceReset = 0.0f;
    p->sinceZoom = kCamInfinite;
    p->yawGoal = kCamInfinite;
    p->pitchGoal = 0.224f;
    p->distanceGoal = 400.0f;
    p->distanceMax = 900.0f;
    p->distanceMin = 25.0f;
    p->heightGoal = 0.0f;
    CamParamsReset(p, defaultFov);
}

// Starts the view afresh but keeps the pitch, the distance and its limits. The yaw goal stays too:
// the next update starts the yaw at that goal, and takes the target's direction just when the goal
// is itself infinite.
void CamParamsReset(CamParams* p, float defaultFov) {
    p->flags &= ~CAM_FLAG_FREE_LOOK;
    p->yaw = kCamInfinite;
    p->persistYaw = kCamInfinite;
    p->rate = 6.0f;
    p->sinceReset = 0.0f;
    p->heightGoal = 0.0f;
    p->fov = {defaultFov, defaultFov};
    const MathVec3 none{kCamInfinite, kCamInfinite, kCamInfinite};
    p->eye = p->reverseEye = p->lookAt = {none, none};
}

// Maps a distance to a pitch along a power curve that climbs fast near the eye's closest range and
// flattens far out. With the default curve, 25 gives -0.393, 400 gives t = (7.97 - 1) / (10.71 -
// 1) = 0.72 and so about 0.26, and 900 gives 0.524.
float CamPitchForDistance(const CamParams& p, float d) {
    const float a = std::pow(d + 1.0f - p.curveNear, 0.35f);
    const float a0 = 1.0f;  // 1^0.35
    const float a1 = std::pow(p.curveFar + 1.0f - p.curveNear, 0.35f);
    float t;
    // Written as a negation to catch NaN as well: below curveNear - 1, as with close-up distances
    // of 1 to 2, pow gets a negative base and yields NaN, which must give the near pitch.
    if (!(a > a0))
        t = 0.0f;
    else if (a >= a1)
        t = 1.0f;
    else
        t = (a - a0) / (a1 - a0);
    return p.curvePitchNear + (p.curvePitchFar - p.curvePitchNear) * t;
}

// One turn added or removed is enough up to 3 pi; beyond that fmod first brings the angle within
// one turn. For example 10 becomes 3.717 and then -2.566. Infinity passes through untouched
// because it means "not set", and fmod would turn it into NaN.
float CamWrapAngle(float angle) {
    if (!std::isfinite(angle))
        return angle;
    if (angle > 3 * kCamPi || angle < -3 * kCamPi)
        angle = std::fmod(angle, kCamTwoPi);
    if (angle > kCamPi)
        angle -= kCamTwoPi;
    else if (angle < -kCamPi)
        angle += kCamTwoPi;
    return angle;
}

// Covers the share rate * dt of the remaining way, 30% at rate 6 and 0.05 s. The clamp makes a
// long frame land on the goal instead of overshooting it.
float CamLerp(float from, float to, float rate, float dt) {
    return from + (to - from) * CamClamp01(rate * dt);
}

float CamLerpAngle(float from, float to, float rate, float dt) {
    from = CamWrapAngle(from);
    to = CamWrapAngle(to);
    if (to - from > kCamPi)
        from += kCamTwoPi;
    else if (from - to > kCamPi)
        to += kCamTwoPi;
    return CamLerp(from, to, rate, dt);
}

// Shifts the yaw by a whole turn, not the goal, so the view does not move but the two end up
// within half a turn of each other.
void CamUnwrapYaw(CamParams* p) {
    if (!std::isfinite(p->yaw) || !std::isfinite(p->yawGoal))
        return;
    if (p->yaw - p->yawGoal > kCamPi)
        p->yaw -= kCamTwoPi;
    else if (p->yawGoal - p->yaw > kCamPi)
        p->yaw += kCamTwoPi;
}

// A single correction keeps the goal within pi as long as the delta is no more than a full turn.
// An immediate rotation sets the current yaw too, so no easing follows.
void CamRotateYaw(CamParams* p, float delta, bool immediate) {
    float goal = p->yawGoal + delta;
    if (goal > kCamPi)
        goal -= kCamTwoPi;
    else if (goal < -kCamPi)
        goal += kCamTwoPi;
    p->yawGoal = goal;
    if (p->flags & CAM_FLAG_PERSIST)
        p->persistYaw = goal;
    if (immediate)
        p->yaw = goal;
    else
        CamUnwrapYaw(p);
}

void CamRotatePitch(CamParams* p, float delta, bool immediate) {
    // Takes the pitch away from the distance curve; in mode 0 the next update would overwrite the
    // goal set here. The limit is 54 degrees either way, which also keeps the tangent in
    // CamTerrainPitch finite.
    p->pitchMode = 1;
    p->pitchGoal = CamLimit(p->pitchGoal + delta, -0.9424779f, 0.9424779f);
    if (p->flags & CAM_FLAG_PERSIST)
        p->persistPitch = p->pitchGoal;
    if (immediate)
        p->pitch = p->pitchGoal;
}

void CamZoom(CamParams* p, float delta, bool immediate) {
    p->distanceGoal = CamLimit(p->distanceGoal + delta, p->distanceMin, p->distanceMax);
    if (p->flags & CAM_FLAG_PERSIST)
        p->persistDistance = p->distanceGoal;
    if (immediate)
        p->distance = p->distanceGoal;
}

void CamYawFromDirection(CamParams* p, const MathVec2& dir) {
    p->yawGoal = std::atan2(dir.y, dir.x);
    if (p->flags & CAM_FLAG_PERSIST)
        p->persistYaw = p->yawGoal;
    CamUnwrapYaw(p);
}

// Bit 2 (value 4) rotates and wins over value 2, which zooms by vertical movement. At sensitivity
// 1 a dx of 10 turns the yaw by -0.8 degrees. Both act at once, so the view tracks the hand
// without easing.
void CamOnMouse(CamParams* p, uint32_t flags, float dx, float dy, float sensitivity) {
    const float perUnit = 0.0013962634f;  // 0.08 degrees
    if (flags & 4) {
        if (dx != 0.0f)
            CamRotateYaw(p, sensitivity * -dx * perUnit, true);
        if (dy != 0.0f)
            CamRotatePitch(p, sensitivity * -dy * perUnit, true);
    } else if ((flags & 2) && dy != 0.0f) {
        float scale = 1.0f;
        // Zooming in slows down as the camera gets closer: full speed from a goal of 400, half at
        // 212.5, and a floor of one fifth from 100 inward so that it does not stall.
        if (dy > 0.0f)
            scale = CamLimit((p->distanceGoal - 25.0f) / 375.0f, 0.2f, 1.0f);
        CamZoom(p, -dy * 750.0f * scale, true);
        p->sinceZoom = 0.0f;
    }
}

// Positive clicks zoom in. Four of them cover 375, the whole way from the default 400 to the
// minimum of 25.
void CamOnWheel(CamParams* p, float clicks) {
    if (clicks == 0.0f)
        return;
    CamZoom(p, -clicks * 93.75f, true);
    p->sinceZoom = 0.0f;
}

void CamSmoothPointUpdate(CamSmoothPoint* point, const MathVec3& goal, float dt, float maxSpeed, float rate,
                          bool snap) {
    // Measured from the previous goal, not from the current point, so a point that merely lags
    // behind a steadily moving goal does not count as a jump.
    const MathVec3 jump = Vec3Sub(goal, point->goal);
    // An unplaced point (infinite or NaN distance) is placed at once.
    const bool unplaced = !std::isfinite(point->current.x) || !std::isfinite(point->current.y) ||
                          !std::isfinite(point->current.z);
    // 250000 is 500 squared: a goal that leaps 500 or more, as when the target is teleported, is
    // followed at once. The negated comparison makes a NaN jump snap too.
    if ((snap && !(Vec3LengthSquared(jump) < 250000.0f)) || unplaced) {
        point->current = point->goal = goal;
        return;
    }
    point->goal = goal;
    const MathVec3 next = Vec3Lerp(point->current, goal, CamClamp01(rate * dt));
    const MathVec3 step = Vec3Sub(next, point->current);
    const float length = std::sqrt(Vec3LengthSquared(step));
    const float most = maxSpeed * dt;
    // With an infinite maxSpeed this never applies. At dt 0 the product is then NaN, the
    // comparison fails and next, equal to the current point, is kept.
    if (length > most)
        point->current = Vec3Add(point->current, Vec3Scale(step, most / length));
    else
        point->current = next;
}

// Eases radius, yaw and elevation around the centre separately, so the point swings round it.
// Between opposite sides at radius 100 a straight blend would pass through the centre; here the
// radius stays 100.
void CamSmoothOrbitUpdate(CamSmoothPoint* point, float dt, const MathVec3& goal, const MathVec3& centre) {
    const bool unplaced = !std::isfinite(point->current.x) || !std::isfinite(point->current.y) ||
                          !std::isfinite(point->current.z);
    if (unplaced || !(Vec3LengthSquared(Vec3Sub(goal, point->goal)) < 250000.0f)) {
        point->current = point->goal = goal;
        return;
    }
    point->goal = goal;
    const MathVec3 a = Vec3Sub(point->current, centre), b = Vec3Sub(goal, centre);
    const float ra = std::sqrt(Vec3LengthSquared(a)), rb = std::sqrt(Vec3LengthSquared(b));
    const float yawA = std::atan2(a.y, a.x), yawB = std::atan2(b.y, b.x);
    // The horizontal length is never negative, so elevations stay within half pi and can be
    // blended directly, unlike the yaw.
    const float elA = std::atan2(a.z, std::sqrt(a.x * a.x + a.y * a.y));
    const float elB = std::atan2(b.z, std::sqrt(b.x * b.x + b.y * b.y));
    const float k = CamClamp01(10.0f * dt);
    const float r = ra + (rb - ra) * k;
    const float yaw = CamLerpAngle(yawA, yawB, 10.0f, dt);
    const float el = elA + (elB - elA) * k;
    point->current = Vec3Add(centre, {r * std::cos(el) * std::cos(yaw), r * std::cos(el) * std::sin(yaw), r * std::sin(el)});
}

void CamSmoothValueUpdate(CamSmoothValue* value, float dt, float goal) {
    value->goal = goal;
    value->current += CamClamp01(10.0f * dt) * (goal - value->current);
}

namespace {

// The point of the triangle's edges closest to q.
MathVec3 CamClosestTrianglePoint(const MathVec3& q, const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    MathVec3 best{};
    float bestDist = std::numeric_limits<float>::infinity();
    const MathVec3* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (const auto& edge : edges) {
        MathVec3 p{};
        MathClosestPointOnSegment3(&p, q, *edge[0], *edge[1]);
        const float dist = Vec3LengthSquared(Vec3Sub(q, p));
        if (dist < bestDist) {
            bestDist = dist;
            best = p;
        }
    }
    return best;
}

// Barycentric coordinates of q in the triangle; false for a degenerate one.
bool CamTriangleCoords(const MathVec3& q, const MathVec3& a, const MathVec3& b, const MathVec3& c, float* u,
                       float* v, float* w) {
    const MathVec3 v0 = Vec3Sub(b, a), v1 = Vec3Sub(c, a), v2 = Vec3Sub(q, a);
    const float d00 = Vec3Dot(v0, v0), d01 = Vec3Dot(v0, v1), d11 = Vec3Dot(v1, v1);
    const float d20 = Vec3Dot(v2, v0), d21 = Vec3Dot(v2, v1);
    const float den = d00 * d11 - d01 * d01;
    if (den == 0.0f)
        return false;
    *v = (d11 * d20 - d01 * d21) / den;
    *w = (d00 * d21 - d01 * d20) / den;
    *u = 1.0f - *v - *w;
    return true;
}

}  // namespace

// Finds how far a sphere travels along dir before touching the triangle: first against its plane,
// then, if the touching point lies outside, against the nearest edge point. dir must have unit
// length. A sphere that already reaches the plane or moves away from it reports no hit, and
// distance is written just on a hit.
bool CamSphereSweepTriangle(const MathVec3& centre, float radius, const MathVec3& dir, float maxDistance,
                            const MathVec3& a, const MathVec3& b, const MathVec3& c, float* distance) {
    MathVec3 n = Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a));
    const float length = std::sqrt(Vec3LengthSquared(n));
    if (!(length >= 1e-6f))
        return false;
    n = Vec3Scale(n, 1.0f / length);
    float s = Vec3Dot(Vec3Sub(centre, a), n);
    // Turns the normal towards the sphere, so the winding of the triangle does not matter.
    if (s < 0.0f) {
        n = Vec3Scale(n, -1.0f);
        s = -s;
    }
    if (s < radius)
        return false;
    const float dn = Vec3Dot(dir, n);
    if (!(dn < 0.0f))
        return false;
    // A centre 200 from the plane with radius 50, moving straight at it, touches after (200 - 50)
    // / 1 = 150.
    const float t = (s - radius) / -dn;
    if (t > maxDistance)
        return false;
    const MathVec3 q = Vec3Add(Vec3Sub(centre, Vec3Scale(n, radius)), Vec3Scale(dir, t));
    float u = 0, v = 0, w = 0;
    if (!CamTriangleCoords(q, a, b, c, &u, &v, &w))
        return false;
    if (u >= 0.0f && v >= 0.0f && w >= 0.0f) {
        *distance = t;
        return true;
    }
    // The edge point nearest q, cast back along the sweep against the sphere.
    const MathVec3 p = CamClosestTrianglePoint(q, a, b, c);
    const MathVec3 cp = Vec3Sub(centre, p);
    // Solves |cp + dir * t| = radius; the smaller root is the first contact. With p 100 straight
    // ahead and radius 50, half is -100, disc is 2500 and the root is 50.
    const float half = Vec3Dot(dir, cp);
    const float disc = half * half - (Vec3LengthSquared(cp) - radius * radius);
    if (disc < 0.0f)
        return false;
    const float root = -half - std::sqrt(disc);
    if (root < 0.0f || root > maxDistance)
        return false;
    *distance = root;
    return true;
}

// Slopes are z per horizontal unit away from the look-at point, so a smaller s is a steeper rise.
// Walking outward, s is lowered until the ray clears each sample, raised by a margin that grows to
// 40 at distance d. With d 400 and lookAt.z -50, terrain at z -100 and r 200 gives h = -100 - 20 +
// 50 = -70, so s = -0.2 becomes -0.35.
float CamTerrainSlope(const MathVec3* samples, uint32_t count, float s, float d, const MathVec3& lookAt) {
    if (d == 0.0f || count < 2)
        return s;
    const auto sampleR = [&](uint32_t k) {
        const float dx = samples[k].x - lookAt.x, dy = samples[k].y - lookAt.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    const auto sampleH = [&](uint32_t k, float r) { return samples[k].z - 40.0f * r / d - lookAt.z; };
    uint32_t k = 1;
    for (; k < count; ++k) {
        const float r = sampleR(k), h = sampleH(k, r);
        const float rs = r * s;
        const float v = rs < h ? rs : h;
        if (d * d <= v * v + r * r)
            break;
        // Samples nearer than 25 are passed over: dividing by a tiny r would turn a small bump
        // beside the target into an almost vertical view.
        if (r >= 25.0f && h / r <= s)
            s = h / r;
    }
    // The samples ended inside the circle, so the loop has already compared them all.
    if (k >= count)
        return s;
    // Where the terrain leaves the circle of radius d: the slope to the
    // point where the last segment crosses the circle, when the ray at s
    // passes below that segment inside the circle.
    while (k < count && sampleR(k) == sampleR(k - 1))
        ++k;
    if (k >= count)
        return s;
    const float r1 = sampleR(k - 1), h1 = sampleH(k - 1, r1), r2 = sampleR(k), h2 = sampleH(k, r2);
    if (!(r2 > r1))
        return s;  // samples not running outward: nothing to conclude
    // The ray already passes on or above the end of the crossing segment.
    if (s * r2 <= h2)
        return s;
    const float slope = (h2 - h1) / (r2 - r1), b = h2 - slope * r2;
    // Distance at which the ray meets the line of the segment, from s * r = slope * r + b. If that
    // point is outside the circle, the eye comes before it and s can stay.
    const float rStar = s == slope ? r2 : b / (s - slope);
    if (rStar * rStar + (s * rStar) * (s * rStar) >= d * d)
        return s;
    const float qa = slope * slope + 1, qb = 2 * slope * b, qc = b * b - d * d;
    const float disc = qb * qb - 4 * qa * qc;
    if (disc < 0)
        return s;
    // Larger root of r^2 + (slope * r + b)^2 = d^2, the crossing on the outward side.
    const float r = (-qb + std::sqrt(disc)) / (2 * qa);
    if (!(r > 0))
        return s;
    return (slope * r + b) / r;
}

// Samples the terrain from the look-at point towards the eye, against dir, and returns a pitch
// that clears it. The sample buffer is static and overwritten by each call, so calls must not
// overlap.
float CamTerrainPitch(const CamParams& params, const MathVec2& dir, float pitch, float d, const MathVec3& lookAt) {
    if ((dir.x == 0 && dir.y == 0) || (params.flags & CAM_FLAG_NO_TERRAIN) || !s_camWorld->terrainLine)
        return pitch;
    static MathVec3 s_camLineList[512];
    const MathVec3 far{lookAt.x - dir.x * d, lookAt.y - dir.y * d, lookAt.z};
    const uint32_t count = s_camWorld->terrainLine(lookAt, far, s_camLineList, 512);
    // A positive pitch puts the eye up, towards smaller z, hence the sign: 0.224 gives -0.228.
    const float s0 = -std::tan(pitch);
    const float s = CamTerrainSlope(s_camLineList, count, s0, d, lookAt);
    // An untouched slope returns the original pitch, sparing it the rounding of tan and atan.
    return s == s0 ? pitch : -std::atan(s);
}

// Drops a ball from 10000 above the eye and stops it at the first terrain contact or at the eye,
// so the eye can rise but never sink. Over flat ground at 0 with radius 50, an eye at z -20
// travels 9970 and ends at -50, while one at -200 meets nothing and stays.
MathVec3 CamLiftEye(const MathVec3& eye, float radius, const CamHeightGrid& grid) {
    const float cell = 96.0f;
    if (!(eye.x > grid.x0 && eye.x < grid.x1 && eye.y > grid.y0 && eye.y < grid.y1))
        return eye;
    if (grid.vertexCountX < 2 || grid.vertexCountY < 2)
        return eye;
    // Counts cells rather than vertices, so that i + 1 and j + 1 below remain valid vertices.
    const float cellsX = (float)(grid.vertexCountX - 1), cellsY = (float)(grid.vertexCountY - 1);
    const auto clampCells = [](float v, float hi) { return v < 0 ? 0.0f : (v > hi ? hi : v); };
    const uint32_t i0 = (uint32_t)clampCells(std::floor((eye.x - radius - grid.x0) / cell), cellsX);
    const uint32_t i1 = (uint32_t)clampCells(std::ceil((eye.x + radius - grid.x0) / cell), cellsX);
    const uint32_t j0 = (uint32_t)clampCells(std::floor((grid.y1 - (eye.y + radius)) / cell), cellsY);
    const uint32_t j1 = (uint32_t)clampCells(std::ceil((grid.y1 - (eye.y - radius)) / cell), cellsY);
    if (i0 >= i1 || j0 >= j1)
        return eye;
    const float sweep = 10000.0f;
    const MathVec3 start{eye.x, eye.y, eye.z - sweep};
    const MathVec3 down{0, 0, 1};
    float best = std::numeric_limits<float>::infinity();
    const auto vertex = [&grid, cell](uint32_t i, uint32_t j) {
        return MathVec3{grid.x0 + cell * (float)i, grid.y1 - cell * (float)j, grid.height(grid.context, i, j)};
    };
    for (uint32_t j = j0; j < j1; ++j) {
        for (uint32_t i = i0; i < i1; ++i) {
            const MathVec3 v00 = vertex(i, j), v10 = vertex(i + 1, j), v01 = vertex(i, j + 1),
                           v11 = vertex(i + 1, j + 1);
            float t = 0;
            // Each cell is split along the v00-v11 diagonal. The shortest travel over both halves
            // of the nearby cells is the highest contact.
            if (CamSphereSweepTriangle(start, radius, down, sweep, v00, v10, v11, &t) && t < best)
                best = t;
            if (CamSphereSweepTriangle(start, radius, down, sweep, v00, v11, v01, &t) && t < best)
                best = t;
        }
    }
    if (!(best <= sweep))
        return eye;
    return {eye.x, eye.y, start.z + best};
}

// The order matters: limits and pitch come before easing, the eyes need the eased values, and
// ground and sight corrections must precede smoothing so that they blend in rather than jump.
void CamParamsUpdate(CamParams* p, float dt, float rate, const MathVec3& target, const MathVec2& dir, float fov) {
    // 1. Yaw start.
    if (!std::isfinite(p->yawGoal))
        p->yawGoal = std::atan2(dir.y, dir.x);
    if (!std::isfinite(p->yaw))
        p->yaw = p->yawGoal;
    if (!std::isfinite(p->persistYaw))
        p->persistYaw = p->yawGoal;
    ASSERT_TEXT(p->persistYaw != (float)HUGE_VAL, "m_persistentAngle != (float)HUGE_VAL");

    // 2. Rate: 6 is approached over about a second, any other taken as it is.
    if (rate == 6.0f)
        p->rate += (6.0f - p->rate) * CamClamp01(dt);
    else
        p->rate = rate;
    // After a controller has used 20, a return to 6 starts at 19.3 with a 0.05 s frame, so the
    // change of pace is gradual.
    const float r = p->rate;

    // 3. Goals to current values.
    p->distanceGoal = CamLimit(p->distanceGoal, p->distanceMin, p->distanceMax);
    // Uses the goal distance, so pitch and zoom head for their final values together.
    if (p->pitchMode == 0)
        p->pitchGoal = CamPitchForDistance(*p, p->distanceGoal);
    p->yaw = CamLerpAngle(p->yaw, p->yawGoal, r, dt);
    p->pitch = CamLerpAngle(p->pitch, p->pitchGoal, r, dt);
    p->distance = CamLerp(p->distance, p->distanceGoal, r, dt);
    p->height = CamLerp(p->height, p->heightGoal, r, dt);
    if (p->pitchMode != 0 && p->pitch < 0.0f) {
        // Looking up: the eye sinks at most 60 below the look-at height.
        const float c = std::cos(p->pitch + kCamPi / 2);
        // c is the sine of the upward angle, and its floor avoids dividing by zero near level. At
        // pitch -0.3 the cut is 60 / 0.2955 = 203, so a distance of 400 shrinks to that;
        // distanceMin still wins over the cut.
        const float cut = 60.0f / (c > 0.001f ? c : 0.001f);
        const float d = p->distance < cut ? p->distance : cut;
        p->distance = d > p->distanceMin ? d : p->distanceMin;
    }

    // 4. Look-at point, never lower than 20 above zero (z grows downward).
    MathVec3 lookAt{target.x, target.y, target.z + p->height};
    if (lookAt.z > -20.0f)
        lookAt.z = -20.0f;

    // 5. Eye directions.
    const float c = std::cos(p->yaw), s = std::sin(p->yaw);
    float p1 = p->pitch, p2 = p->pitch;
    // With CAM_FLAG_GROUND_100 the pitch is left alone, as step 6 then lifts the eyes themselves.
    if (!(p->flags & (CAM_FLAG_GROUND_100 | CAM_FLAG_NO_TERRAIN))) {
        p1 = CamTerrainPitch(*p, {c, s}, p->pitch, p->distance, lookAt);
        p2 = CamTerrainPitch(*p, {-c, -s}, p->pitch, p->distance, lookAt);
    }
    MathVec3 eye = Vec3Sub(lookAt, Vec3Scale({c * std::cos(p1), s * std::cos(p1), std::sin(p1)}, p->distance));
    MathVec3 reverse =
        Vec3Sub(lookAt, Vec3Scale({-c * std::cos(p2), -s * std::cos(p2), std::sin(p2)}, p->distance));

    // 6. Ground rule.
    if ((p->flags & CAM_FLAG_GROUND_100) && !(p->flags & CAM_FLAG_NO_TERRAIN)) {
        for (MathVec3* v : {&eye, &reverse}) {
            const float floor = s_camWorld->altitude(v->x, v->y) - 100.0f;
            if (v->z > floor)
                v->z = floor;
        }
    }

    // 7. Height floor: an eye below 20 up lifts all three points alike.
    float lift = 0.0f;
    bool lifted = false;
    for (const MathVec3* v : {&eye, &reverse}) {
        if (v->z > -20.0f) {
            // The needs are negative and the smallest wins: eyes at -5 and 10 need -15 and -30, so
            // all three points move by -30 and the view direction is kept.
            const float need = -20.0f - v->z;
            if (!lifted || need < lift)
                lift = need;
            lifted = true;
        }
    }
    if (lift != 0.0f) {
        eye.z += lift;
        reverse.z += lift;
        lookAt.z += lift;
    }

    // 8. Sight solids and terrain.
    if (!(p->flags & CAM_FLAG_NO_SIGHT) && p->distance > 55.0f) {
        float fraction = 1.0f;
        if (s_camWorld->sight(lookAt, eye, &fraction))
            eye = Vec3Add(lookAt, Vec3Scale(Vec3Sub(eye, lookAt), fraction));
        // Comes after the sight cut, because the shortened eye may have landed close to the
        // terrain.
        eye = s_camWorld->liftEye(eye);
    }

    // 9. Smoothing.
    CamSmoothPointUpdate(&p->eye, eye, dt, kCamInfinite, 10.0f, true);
    CamSmoothPointUpdate(&p->reverseEye, reverse, dt, kCamInfinite, 10.0f, true);
    CamSmoothPointUpdate(&p->lookAt, lookAt, dt, kCamInfinite, 10.0f, true);
    CamSmoothValueUpdate(&p->fov, dt, fov);

    // 10. Idle timers.
    p->sinceWalk += dt;
    p->sinceRotate += dt;
    p->sinceClick += dt;
    p->sinceAction += dt;
    p->sinceReset += dt;
    p->sinceZoom += dt;
}
