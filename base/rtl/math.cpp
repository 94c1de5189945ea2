/*
 * Geometry, normalising and damped smoothing on plain float structs, with no state kept between
 * calls. Small static helpers supply differences, dot and cross products to the point, segment,
 * line and plane routines. The two segment intersection tests solve for the infinite line first,
 * then check the resulting parameters against [0, 1]. Vector lengths and the circle's quadratic
 * are worked out in double and narrowed at the end. Vector results are formed completely before
 * they are stored, which is what lets an output overlap an input.
 */
#include "base/rtl/math.h"

#include <cmath>
#include <limits>
#include <utility>

#include "base/rtl/math_tables.inc"

static_assert(sizeof(float) == 4 && sizeof(uint32_t) == 4);
static_assert(std::numeric_limits<float>::is_iec559, "the bit tricks need IEEE single floats");

static float Dot2(const MathVec2& a, const MathVec2& b) {
    return a.x * b.x + a.y * b.y;
}

static float Dot3(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The z component of the 3-D cross product: positive when b lies counter-clockwise of a, 0 when
// the two are parallel. Swapping the arguments flips the sign.
static float Cross2(const MathVec2& a, const MathVec2& b) {
    return a.x * b.y - a.y * b.x;
}

static MathVec2 Sub2(const MathVec2& a, const MathVec2& b) {
    return {a.x - b.x, a.y - b.y};
}

static MathVec3 Sub3(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

void MathClosestPointOnSegment3(MathVec3* out, const MathVec3& p, const MathVec3& a,
                                const MathVec3& b) {
    MathVec3 ab = Sub3(b, a);
    float dot = Dot3(Sub3(p, a), ab);
    if (dot <= 0) {
        *out = a;
        return;
    }
    // The division waits until both ends are ruled out: past the next test 0 < dot < lengthSq, so
    // the divisor cannot be 0. When a equals b, dot is 0 and the first test has already returned
    // a.
    float lengthSq = Dot3(ab, ab);
    if (dot >= lengthSq) {
        *out = b;
        return;
    }
    float t = dot / lengthSq;
    *out = {a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z};
}

float MathDistSqPointSegment2Param(const MathVec2& p, const MathVec2& a, const MathVec2& b,
                                   float* t) {
    MathVec2 ab = Sub2(b, a);
    float lengthSq = Dot2(ab, ab);
    // The guard avoids 0 / 0 for a segment without length. For a = (0, 0), b = (4, 0), p = (1, 2):
    // lengthSq = 16, param = 4 / 16 = 0.25, the offset is (0, -2) and the result 4.
    float param = lengthSq > 0 ? Dot2(Sub2(p, a), ab) / lengthSq : 0.0f;
    if (!(param > 0))  // NaN from an overflowed length counts as 0 too
        param = 0;
    else if (param > 1)
        param = 1;
    MathVec2 offset = {a.x + param * ab.x - p.x, a.y + param * ab.y - p.y};
    *t = param;
    return Dot2(offset, offset);
}

float MathDistSqPointSegment2(const MathVec2& p, const MathVec2& a, const MathVec2& b) {
    float t;
    return MathDistSqPointSegment2Param(p, a, b, &t);
}

bool MathIntersectLineCircle(const MathCircle& circle, const MathVec2& p, const MathVec2& d,
                             float* t1, float* t2) {
    // |f + t d|^2 = r^2 with f = p - centre: a t^2 + 2 h t + c = 0. Solved in
    // double with the cancellation-free form of the roots, so that a short
    // direction far from the centre still gives both roots accurately.
    double fx = static_cast<double>(p.x) - circle.x;
    double fy = static_cast<double>(p.y) - circle.y;
    double a = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y;
    if (a == 0)
        return false;
    double h = fx * d.x + fy * d.y;
    double c = fx * fx + fy * fy - static_cast<double>(circle.radius) * circle.radius;
    double disc = h * h - a * c;
    // Written as a negation so that a NaN discriminant also counts as a miss.
    if (!(disc >= 0))
        return false;
    // The root takes the sign of h, so the two terms add and never cancel. For a unit circle at
    // the origin, p = (-3, 0), d = (1, 0): a = 1, h = -3, c = 8, disc = 1, so q = 4 and the roots
    // are 4 / 1 = 4 and 8 / 4 = 2.
    double q = -(h + std::copysign(std::sqrt(disc), h));
    double r1, r2;
    if (q == 0) {  // h = 0 and a c = 0: a double root at 0
        r1 = r2 = 0;
    } else {
        r1 = q / a;
        r2 = c / q;
    }
    // The sign of h decides which root came out first: a negative h yields the larger one, as in 4
    // and 2 above, so they are ordered here.
    if (r1 > r2)
        std::swap(r1, r2);
    *t1 = static_cast<float>(r1);
    *t2 = static_cast<float>(r2);
    return true;
}

bool MathIntersectSegmentCircle(const MathCircle& circle, const MathVec2& p, const MathVec2& d,
                                float* t1, float* t2) {
    // Locals take the line's roots so that the caller's t1 and t2 stay untouched when the line
    // hits but the segment does not.
    float lo, hi;
    if (!MathIntersectLineCircle(circle, p, d, &lo, &hi))
        return false;
    bool hit = (lo >= 0 && lo <= 1) || (hi >= 0 && hi <= 1) || (lo < 0 && hi > 1);
    if (hit) {
        *t1 = lo;
        *t2 = hi;
    }
    return hit;
}

bool MathIntersectLines2(const MathVec2& p, const MathVec2& d, const MathVec2& q,
                         const MathVec2& e, float* t, float* u) {
    // p + t d = q + u e; crossing both sides with e, then with d, isolates t and u.
    float cross = Cross2(d, e);
    // Only an exact 0 is rejected; nearly parallel lines pass and can give very large parameters.
    // For p = (0, 0), d = (2, 0), q = (1, -1), e = (0, 2): cross = 4, w = (1, -1), and t = u = 2 /
    // 4 = 0.5.
    if (cross == 0)
        return false;
    MathVec2 w = Sub2(q, p);
    *t = Cross2(w, e) / cross;
    *u = Cross2(w, d) / cross;
    return true;
}

bool MathIntersectSegments2(const MathVec2& p, const MathVec2& d, const MathVec2& q,
                            const MathVec2& e) {
    float t, u;
    if (!MathIntersectLines2(p, d, q, e, &t, &u))
        return false;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

void MathPlaneFromPoints(MathPlane* out, const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    MathVec3 cb = Sub3(c, b);
    MathVec3 ab = Sub3(a, b);
    MathVec3 n = {cb.y * ab.z - cb.z * ab.y, cb.z * ab.x - cb.x * ab.z, cb.x * ab.y - cb.y * ab.x};
    // Must come before d is formed, since the plane's offset is measured along the unit normal.
    MathNormalize3Self(&n);
    *out = {n.x, n.y, n.z, -Dot3(n, a)};
}

// The length in double: squares of finite floats neither overflow nor
// underflow there, so only a true zero vector has length 0.
static double Length2(const MathVec2& v) {
    double x = v.x, y = v.y;
    return std::sqrt(x * x + y * y);
}

static double Length3(const MathVec3& v) {
    double x = v.x, y = v.y, z = v.z;
    return std::sqrt(x * x + y * y + z * z);
}

void MathNormalize2To(MathVec2* dst, const MathVec2& src) {
    double length = Length2(src);
    if (length == 0) {
        *dst = {0, 0};
        return;
    }
    *dst = {static_cast<float>(src.x / length), static_cast<float>(src.y / length)};
}

void MathNormalize3To(MathVec3* dst, const MathVec3& src) {
    double length = Length3(src);
    if (length == 0) {
        *dst = {0, 0, 0};
        return;
    }
    *dst = {static_cast<float>(src.x / length), static_cast<float>(src.y / length),
            static_cast<float>(src.z / length)};
}

float MathNormalize2Self(MathVec2* v) {
    double length = Length2(*v);
    if (length == 0)
        return 0;
    *v = {static_cast<float>(v->x / length), static_cast<float>(v->y / length)};
    return static_cast<float>(length);
}

// The returned length is the one before scaling, so a caller gets direction and magnitude from a
// single square root.
float MathNormalize3Self(MathVec3* v) {
    double length = Length3(*v);
    if (length == 0)
        return 0;
    *v = {static_cast<float>(v->x / length), static_cast<float>(v->y / length),
          static_cast<float>(v->z / length)};
    return static_cast<float>(length);
}

namespace {

// The smoothing factor of one step: 1 / (1 + x + x^2/2 + x^3/6), x = omega dt.
float SmoothFactor(float omega, float dt) {
    const float x = omega * dt;
    return 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
}

// Both change and temp are taken from the old value and velocity before either is overwritten.
// With omega = 2, dt = 0.5, k = 0.375, value 0, target 10 and velocity 0: change = -10, temp =
// -10, so value becomes 10 - 7.5 = 2.5 and velocity 7.5.
void SmoothStep(float* value, float target, float* velocity, float omega, float k, float dt) {
    const float change = *value - target;
    const float temp = dt * (*velocity + omega * change);
    *value = target + k * (change + temp);
    *velocity = k * (*velocity - omega * temp);
}

}  // namespace

void MathSmoothDamp(MathSmoothDampValue* record, float dt) {
    ASSERT(record);
    // Divides by smoothTime, which is not checked here; the caller must keep it above 0.
    const float omega = 2.0f / record->smoothTime;
    const float k = SmoothFactor(omega, dt);
    SmoothStep(&record->value, record->target, &record->velocity, omega, k, dt);
}

void MathSmoothDamp2(MathSmoothDampValue2* record, float dt) {
    ASSERT(record);
    const float omega = 2.0f / record->smoothTime;
    const float k = SmoothFactor(omega, dt);
    SmoothStep(&record->value.x, record->target.x, &record->velocity.x, omega, k, dt);
    SmoothStep(&record->value.y, record->target.y, &record->velocity.y, omega, k, dt);
}

void MathSmoothDamp3(MathSmoothDampValue3* record, float dt) {
    ASSERT(record);
    const float omega = 2.0f / record->smoothTime;
    const float k = SmoothFactor(omega, dt);
    SmoothStep(&record->value.x, record->target.x, &record->velocity.x, omega, k, dt);
    SmoothStep(&record->value.y, record->target.y, &record->velocity.y, omega, k, dt);
    SmoothStep(&record->value.z, record->target.z, &record->velocity.z, omega, k, dt);
}

// t is not clamped, so values outside [0, 1] extrapolate beyond a or b.
void MathLerp3(MathVec3* out, const MathVec3& a, const MathVec3& b, float t) {
    const MathVec3 r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    *out = r;
}

// The axis must have unit length, as it is not normalised here and the result would be distorted.
// A quarter turn about (0, 0, 1) takes (1, 0, 0) to (0, -1, 0), because the cross product is v x
// axis, not axis x v.
void MathRotateAboutAxis3(MathVec3* out, const MathVec3& v, const MathVec3& axis, float angle) {
    const float c = cosf(angle);
    const float s = sinf(angle);
    const MathVec3 cross{v.y * axis.z - v.z * axis.y, v.z * axis.x - v.x * axis.z,
                         v.x * axis.y - v.y * axis.x};
    const float along = (axis.x * v.x + axis.y * v.y + axis.z * v.z) * (1.0f - c);
    const MathVec3 r{v.x * c + cross.x * s + axis.x * along, v.y * c + cross.y * s + axis.y * along,
                     v.z * c + cross.z * s + axis.z * along};
    *out = r;
}

void MathAdd4(float out[4], const float a[4], const float b[4]) {
    // All four sums are finished before the first store, so out may even overlap a or b partly.
    const float r[4] = {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
}
