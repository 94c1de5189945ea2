// GrBound value functions.
#include "engine/gr/grbound.h"
#include "engine/gr/grbound_int.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/os/oserr.h"

namespace {

// How far the radius may fall short of the box's largest half size.
constexpr float TOLERANCE = 1.0f;

// Zero, negative and NaN inputs come back unchanged without reaching the approximation, so a
// single point or an empty extent gets a radius of exactly 0.
float TableSqrt(float value) {
    if (value > 0)
        MathFastSqrt(&value);
    return value;
}

float Distance(const MathPlane& plane, const MathVec3& p) {
    return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
}

// One passing axis is enough, so in effect the radius is measured against the smallest half size.
// With NaN in the radius all three comparisons are false and the result is false.
bool HoldsBox(const GrBound& bound) {
    return (bound.m_sphereRadius + TOLERANCE >= bound.m_boxExtent.x) ||
           (bound.m_sphereRadius + TOLERANCE >= bound.m_boxExtent.y) ||
           (bound.m_sphereRadius + TOLERANCE >= bound.m_boxExtent.z);
}

void CheckTolerance(const GrBound& bound) {
    ASSERT_TEXT(HoldsBox(bound),
                "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || (m_sphereRadius + TOLERANCE "
                ">= m_boxExtent.y) || (m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

float LengthSquared(const MathVec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// The part of d = centre - origin across the ray, and the distance t >= 0
// along the ray to the point nearest the centre.
MathVec3 AcrossRay(const GrSphere& sphere, const MathVec3& origin, const MathVec3& u, float* t) {
    MathVec3 d{sphere.x - origin.x, sphere.y - origin.y, sphere.z - origin.z};
    *t = d.x * u.x + d.y * u.y + d.z * u.z;
    // A centre level with or behind the origin makes the origin itself the nearest point, so the
    // whole offset is returned and callers then measure plain distance from the origin.
    if (*t <= 0) {
        *t = 0;
        return d;
    }
    return {d.x - *t * u.x, d.y - *t * u.y, d.z - *t * u.z};
}

}  // namespace

void GrBoundClear(GrBound* bound) {
    *bound = GrBound{};
}

// Corners (0,0,0) and (4,6,12) give centre and half sizes (2,3,6) and a radius of about 7, the
// root of 4 + 9 + 36.
void GrBoundFromBox(GrBound* bound, const MathVec3& min, const MathVec3& max) {
    bound->m_center = {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
    bound->m_boxExtent = {(max.x - min.x) / 2, (max.y - min.y) / 2, (max.z - min.z) / 2};
    bound->m_sphereRadius = TableSqrt(LengthSquared(bound->m_boxExtent));
    CheckTolerance(*bound);
}

void GrBoundFromPoints(GrBound* bound, uint32_t count, const void* first, uint32_t stride) {
    if (!count) {
        GrBoundClear(bound);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(first);
    auto point = [&](uint32_t i) {
        MathVec3 p;
        // Copying the bytes lets points sit at any alignment inside a larger vertex, and the
        // widened index keeps the offset from wrapping at 32 bits.
        std::memcpy(&p, bytes + static_cast<size_t>(i) * stride, sizeof(p));
        return p;
    };
    MathVec3 lo = point(0);
    MathVec3 hi = lo;
    for (uint32_t i = 1; i < count; ++i) {
        const MathVec3 p = point(i);
        lo = {p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z};
        hi = {p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z};
    }
    const MathVec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // A second pass is needed because the centre is known only once the box is complete. The
    // result can be tighter than the half diagonal: points at ±1 on x and on y give radius 1, not
    // about 1.41.
    float farthest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MathVec3 p = point(i);
        const float q = LengthSquared({p.x - c.x, p.y - c.y, p.z - c.z});
        if (q > farthest)
            farthest = q;
    }
    bound->m_center = c;
    bound->m_boxExtent = {hi.x - c.x, hi.y - c.y, hi.z - c.z};
    bound->m_sphereRadius = TableSqrt(farthest);
    CheckTolerance(*bound);
}

void GrBoundFromSpheres(GrBound* bound, uint32_t count, const GrSphere* spheres) {
    ASSERT(count);
    MathVec3 lo{spheres[0].x - spheres[0].r, spheres[0].y - spheres[0].r,
                spheres[0].z - spheres[0].r};
    MathVec3 hi{spheres[0].x + spheres[0].r, spheres[0].y + spheres[0].r,
                spheres[0].z + spheres[0].r};
    for (uint32_t i = 1; i < count; ++i) {
        const GrSphere& s = spheres[i];
        // A NaN in a later sphere fails these comparisons and is dropped, while one in sphere 0
        // stays in lo and hi and reaches the check at the end.
        lo = {s.x - s.r < lo.x ? s.x - s.r : lo.x, s.y - s.r < lo.y ? s.y - s.r : lo.y,
              s.z - s.r < lo.z ? s.z - s.r : lo.z};
        hi = {s.x + s.r > hi.x ? s.x + s.r : hi.x, s.y + s.r > hi.y ? s.y + s.r : hi.y,
              s.z + s.r > hi.z ? s.z + s.r : hi.z};
    }
    const MathVec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    bound->m_center = c;
    bound->m_boxExtent = {hi.x - c.x, hi.y - c.y, hi.z - c.z};
    bound->m_sphereRadius = TableSqrt(LengthSquared(bound->m_boxExtent));
    if (!HoldsBox(*bound))
        GrBoundClear(bound);
}

// Results accumulate over calls. About point (0,0), a sphere at (3,4,10) of radius 2 raises the
// radius to about 7 and widens the range to take in 8 to 12. If every sphere is skipped, the
// outputs keep their starting values.
void GrBoundAddToCylinder(uint32_t count, const GrSphere* spheres, const MathVec2& point,
                          float* radius, float zRange[2]) {
    ASSERT(!count || spheres);
    for (uint32_t i = 0; i < count; ++i) {
        const GrSphere& s = spheres[i];
        if (s.r == 0)
            continue;
        const float dx = s.x - point.x;
        const float dy = s.y - point.y;
        const float reach = TableSqrt(dx * dx + dy * dy) + s.r;
        if (reach > *radius)
            *radius = reach;
        if (s.z - s.r < zRange[0])
            zRange[0] = s.z - s.r;
        if (s.z + s.r > zRange[1])
            zRange[1] = s.z + s.r;
    }
}

// Only the centre is measured; the caller must allow for the radius or extent.
float GrBoundPlaneDistance(const GrBound& bound, const MathPlane& plane) {
    return Distance(plane, bound.m_center);
}

bool GrBoundOverlapsBox(const GrBound& bound, const MathVec3& min, const MathVec3& max) {
    const float c[3] = {bound.m_center.x, bound.m_center.y, bound.m_center.z};
    const float e[3] = {bound.m_boxExtent.x, bound.m_boxExtent.y, bound.m_boxExtent.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (int i = 0; i < 3; ++i) {
        // a and b are the ends of the shared interval on this axis. Intervals 0..2 and 2..4 give a
        // = b = 2 and fail, as does a box with no thickness.
        const float a = lo[i] > c[i] - e[i] ? lo[i] : c[i] - e[i];
        const float b = hi[i] < c[i] + e[i] ? hi[i] : c[i] + e[i];
        if (!(a < b))
            return false;
    }
    return true;
}

bool GrBoundTouchesCone(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction,
                        float spread) {
    float t;
    const MathVec3 d = AcrossRay(sphere, origin, direction, &t);
    // The cone's half width at distance t is spread * t, so at t = 10 with spread 0.1 a sphere of
    // radius 1 may lie up to 2 off the ray. With t = 0 the sphere must contain the origin.
    return spread * t + sphere.r >= TableSqrt(LengthSquared(d));
}

float GrBoundRayEntry(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction) {
    float t;
    const MathVec3 d = AcrossRay(sphere, origin, direction, &t);
    const float q = LengthSquared(d);
    const float r2 = sphere.r * sphere.r;
    if (r2 < q)
        return std::numeric_limits<float>::infinity();
    // Half the chord is taken back from the nearest point: centre (10,3,0), radius 5 and a ray
    // along x from zero give t = 10, q = 9 and an entry near 10 - 4 = 6. From inside the sphere
    // the difference is not positive, hence the clamp.
    const float entry = t - TableSqrt(r2 - q);
    return entry > 0 ? entry : 0.0f;
}

// Prepares the planes anew on each call, and sets *key to 0 when the bound is hidden. With depth
// 1000, a centre at -400 from the far plane and radius 100, the nearest distance is 500 and the
// key about 0.5005.
bool GrBoundCull(const GrBound& bound, const MathPlane planes[5], float depth,
                 uint32_t occluderCount, const MathPlane* occluders, float* key) {
    return IGrBoundCull(bound, planes, depth, occluderCount, occluders, key);
}
