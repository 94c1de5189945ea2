// The view-volume test of GrBoundCull, inline for the render queue's loop
// over many models (a call per submodel saved and restored ten vector
// registers around a few dozen instructions).
#pragma once

#include <cmath>
#include <cstdint>

#include "base/os/oserr.h"
#include "engine/gr/grbound.h"

// GrBoundCull (grbound.h), whose contract it keeps.
[[gnu::always_inline]] inline bool IGrBoundCull(const GrBound& bound, const MathPlane planes[5], float depth,
                                                uint32_t occluderCount, const MathPlane* occluders, float* key) {
    const auto distance = [](const MathPlane& plane, const MathVec3& p) {
        return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
    };
    *key = 0;
    const MathVec3& c = bound.m_center;
    const MathVec3& e = bound.m_boxExtent;
    const float r = bound.m_sphereRadius;
    float m = e.x < e.y ? e.x : e.y;
    if (e.z < m)
        m = e.z;
    ASSERT_TEXT(m <= r, "minBoxDist <= m_sphereRadius");

    // The cheap sphere tests first; bits name the planes the box may still
    // lie wholly outside of although the sphere reaches in.
    const float v = distance(planes[4], c);
    if (v > r || v < -depth - r)
        return false;
    uint32_t bits = v > m ? 0x10 : 0;
    for (int pair = 0; pair < 2; ++pair) {
        const float g = distance(planes[pair], c);
        if (g > r)
            return false;
        if (g < -r) {
            const float opposite = distance(planes[pair + 2], c);
            if (opposite > r)
                return false;
            if (opposite > m)
                bits |= 0x4u << pair;
        } else if (g > m) {
            bits |= 0x1u << pair;
        }
    }
    for (int i = 0; i < 5; ++i) {
        if (!(bits >> i & 1))
            continue;
        const MathPlane& p = planes[i];
        const MathVec3 corner{c.x + (p.nx > 0 ? -e.x : e.x), c.y + (p.ny > 0 ? -e.y : e.y),
                              c.z + (p.nz > 0 ? -e.z : e.z)};
        if (distance(p, corner) > 0)
            return false;
    }
    for (uint32_t group = 0; group + 5 <= occluderCount; group += 5) {
        uint32_t inside = 0;
        while (inside < 5 && distance(occluders[group + inside], c) <= -r)
            ++inside;
        if (inside == 5)
            return false;
    }
    const double nearest = static_cast<double>(v) + depth - r;
    float result = static_cast<float>(nearest * 0.9990234375 / depth + 0.0009765625);
    if (std::isnan(result))
        result = 0.0009765625f;
    *key = result;
    return true;
}
