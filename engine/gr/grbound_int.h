// The view-volume test of GrBoundCull, inline for the render queue's loop
// over many models (a call per submodel saved and restored ten vector
// registers around a few dozen instructions).
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>

#include "base/os/oserr.h"
#include "engine/gr/grbound.h"

// A view volume as IGrBoundCullPrepared reads it: the four side planes by
// component, one plane a lane, tested together; the depth plane and the
// occluders as given.
struct GrCullPlanes {
    __m128 nx, ny, nz, d;     // planes 0..3
    const MathPlane* planes;  // all five
    float depth;
    uint32_t occluderCount;
    const MathPlane* occluders;
};

inline void IGrBoundCullPrepare(const MathPlane planes[5], float depth, uint32_t occluderCount,
                                const MathPlane* occluders, GrCullPlanes* out) {
    out->nx = _mm_setr_ps(planes[0].nx, planes[1].nx, planes[2].nx, planes[3].nx);
    out->ny = _mm_setr_ps(planes[0].ny, planes[1].ny, planes[2].ny, planes[3].ny);
    out->nz = _mm_setr_ps(planes[0].nz, planes[1].nz, planes[2].nz, planes[3].nz);
    out->d = _mm_setr_ps(planes[0].d, planes[1].d, planes[2].d, planes[3].d);
    out->planes = planes;
    out->depth = depth;
    out->occluderCount = occluderCount;
    out->occluders = occluders;
}

// GrBoundCull (grbound.h), whose contract it keeps, with the planes prepared.
// Every distance is the same sum in the same order as one plane at a time
// (nx x + ny y + nz z, then d), so the answers and keys are bit for bit
// those of testing the planes one by one; the side planes' outcomes are
// combined without branches (which of them a bound is near depends on where
// it lies: the branches were taken at random).
//
// Its first part: whether the bound is seen, and if so the distance of its
// nearest point from the eye's plane, from which IGrBoundCullKey makes its
// key. Split so that a caller testing many bounds may make their keys in a
// loop of their own: each is a long chain of dependent arithmetic.
[[gnu::always_inline]] inline bool IGrBoundCullNearest(const GrBound& bound, const GrCullPlanes& view,
                                                       double* nearest) {
    const auto distance = [](const MathPlane& plane, const MathVec3& p) {
        return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d;
    };
    const MathVec3& c = bound.m_center;
    const MathVec3& e = bound.m_boxExtent;
    const float r = bound.m_sphereRadius;
    float m = e.x < e.y ? e.x : e.y;
    if (e.z < m)
        m = e.z;
    ASSERT_TEXT(m <= r, "minBoxDist <= m_sphereRadius");
    const float depth = view.depth;

    // The cheap sphere tests first; bits name the planes the box may still
    // lie wholly outside of although the sphere reaches in.
    const float v = distance(view.planes[4], c);
    if (v > r || v < -depth - r)
        return false;
    // Planes 0 and 1 and their opposites 2 and 3: a sphere beyond plane 0 or
    // 1 is out; one wholly inside it is tested against the opposite plane,
    // else the box against the plane itself.
    __m128 g = _mm_mul_ps(view.nx, _mm_set1_ps(c.x));
    g = _mm_add_ps(g, _mm_mul_ps(view.ny, _mm_set1_ps(c.y)));
    g = _mm_add_ps(g, _mm_mul_ps(view.nz, _mm_set1_ps(c.z)));
    g = _mm_add_ps(g, view.d);
    const uint32_t beyond = uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(g, _mm_set1_ps(r))));
    const uint32_t inside = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(g, _mm_set1_ps(-r)))) & 3;
    const uint32_t reaching = uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(g, _mm_set1_ps(m))));
    if ((beyond & 3) | (beyond >> 2 & inside))
        return false;
    uint32_t bits = (v > m ? 0x10 : 0) | (reaching & 3 & ~inside) | (reaching >> 2 & inside) << 2;
    while (bits) {
        const MathPlane& p = view.planes[__builtin_ctz(bits)];
        bits &= bits - 1;
        const MathVec3 corner{c.x + (p.nx > 0 ? -e.x : e.x), c.y + (p.ny > 0 ? -e.y : e.y),
                              c.z + (p.nz > 0 ? -e.z : e.z)};
        if (distance(p, corner) > 0)
            return false;
    }
    const MathPlane* const occluders = view.occluders;
    for (uint32_t group = 0; group + 5 <= view.occluderCount; group += 5) {
        uint32_t in = 0;
        while (in < 5 && distance(occluders[group + in], c) <= -r)
            ++in;
        if (in == 5)
            return false;
    }
    *nearest = static_cast<double>(v) + depth - r;
    return true;
}

// IGrBoundCullNearest of four bounds at once, one a lane, where the cheap
// tests settle them: a bound outside by its sphere, or inside with no box
// test to make and no occluders. Returns the lanes it settled (bit i: bound
// i); *seen gets those of them seen, whose nearest distances it sets. The
// caller asks IGrBoundCullNearest for the rest. Each sum and comparison is
// the one-bound test's, in the same order, so the answers are bit for bit
// the same. check: the lanes whose bounds the test must check (the ones the
// caller would test).
[[gnu::always_inline]] inline uint32_t IGrBoundCullNearest4(const GrBound* const bounds[4],
                                                            const GrCullPlanes& view, uint32_t check,
                                                            uint32_t* seen, double nearest[4]) {
    // By component, a bound a lane: {centre, radius} and {radius, extent}.
    __m128 cx = _mm_loadu_ps(&bounds[0]->m_center.x);
    __m128 cy = _mm_loadu_ps(&bounds[1]->m_center.x);
    __m128 cz = _mm_loadu_ps(&bounds[2]->m_center.x);
    __m128 r = _mm_loadu_ps(&bounds[3]->m_center.x);
    _MM_TRANSPOSE4_PS(cx, cy, cz, r);
    __m128 unused = _mm_loadu_ps(&bounds[0]->m_sphereRadius);
    __m128 ex = _mm_loadu_ps(&bounds[1]->m_sphereRadius);
    __m128 ey = _mm_loadu_ps(&bounds[2]->m_sphereRadius);
    __m128 ez = _mm_loadu_ps(&bounds[3]->m_sphereRadius);
    _MM_TRANSPOSE4_PS(unused, ex, ey, ez);
    const __m128 m = _mm_min_ps(ez, _mm_min_ps(ex, ey));
    ASSERT_TEXT(!(~_mm_movemask_ps(_mm_cmple_ps(m, r)) & check), "minBoxDist <= m_sphereRadius");
    const auto distance = [&](const MathPlane& plane) {
        __m128 g = _mm_mul_ps(_mm_set1_ps(plane.nx), cx);
        g = _mm_add_ps(g, _mm_mul_ps(_mm_set1_ps(plane.ny), cy));
        g = _mm_add_ps(g, _mm_mul_ps(_mm_set1_ps(plane.nz), cz));
        return _mm_add_ps(g, _mm_set1_ps(plane.d));
    };
    const __m128 v = distance(view.planes[4]);
    const __m128 g0 = distance(view.planes[0]);
    const __m128 g1 = distance(view.planes[1]);
    const __m128 g2 = distance(view.planes[2]);
    const __m128 g3 = distance(view.planes[3]);
    const __m128 minusR = _mm_sub_ps(_mm_setzero_ps(), r);
    const __m128 inside0 = _mm_cmplt_ps(g0, minusR);
    const __m128 inside1 = _mm_cmplt_ps(g1, minusR);
    // Out: the sphere beyond the depth plane or its far end, beyond plane 0
    // or 1, or beyond plane 2 or 3 while wholly inside its opposite.
    __m128 out = _mm_or_ps(_mm_cmpgt_ps(v, r), _mm_cmplt_ps(v, _mm_sub_ps(_mm_set1_ps(-view.depth), r)));
    out = _mm_or_ps(out, _mm_or_ps(_mm_cmpgt_ps(g0, r), _mm_cmpgt_ps(g1, r)));
    out = _mm_or_ps(out, _mm_and_ps(_mm_cmpgt_ps(g2, r), inside0));
    out = _mm_or_ps(out, _mm_and_ps(_mm_cmpgt_ps(g3, r), inside1));
    // A box test to make: the planes the box may lie wholly outside of.
    __m128 box = _mm_cmpgt_ps(v, m);
    box = _mm_or_ps(box, _mm_andnot_ps(inside0, _mm_cmpgt_ps(g0, m)));
    box = _mm_or_ps(box, _mm_andnot_ps(inside1, _mm_cmpgt_ps(g1, m)));
    box = _mm_or_ps(box, _mm_and_ps(inside0, _mm_cmpgt_ps(g2, m)));
    box = _mm_or_ps(box, _mm_and_ps(inside1, _mm_cmpgt_ps(g3, m)));
    const uint32_t outLanes = uint32_t(_mm_movemask_ps(out));
    const uint32_t plainLanes = view.occluderCount >= 5 ? 0 : ~uint32_t(_mm_movemask_ps(box)) & 0xF;
    *seen = plainLanes & ~outLanes;
    alignas(16) float vs[4], rs[4];
    _mm_store_ps(vs, v);
    _mm_store_ps(rs, r);
    for (uint32_t lane = 0; lane < 4; ++lane)
        nearest[lane] = static_cast<double>(vs[lane]) + view.depth - rs[lane];
    return outLanes | plainLanes;
}

// The key of a bound seen in a view of that depth, from its nearest distance.
[[gnu::always_inline]] inline float IGrBoundCullKey(double nearest, float depth) {
    const float key = static_cast<float>(nearest * 0.9990234375 / depth + 0.0009765625);
    return std::isnan(key) ? 0.0009765625f : key;
}

// GrBoundCull (grbound.h), whose contract it keeps, with the planes prepared.
[[gnu::always_inline]] inline bool IGrBoundCullPrepared(const GrBound& bound, const GrCullPlanes& view,
                                                        float* key) {
    double nearest;
    if (!IGrBoundCullNearest(bound, view, &nearest)) {
        *key = 0;
        return false;
    }
    *key = IGrBoundCullKey(nearest, view.depth);
    return true;
}

// GrBoundCull (grbound.h), whose contract it keeps.
[[gnu::always_inline]] inline bool IGrBoundCull(const GrBound& bound, const MathPlane planes[5], float depth,
                                                uint32_t occluderCount, const MathPlane* occluders, float* key) {
    GrCullPlanes view;
    IGrBoundCullPrepare(planes, depth, occluderCount, occluders, &view);
    return IGrBoundCullPrepared(bound, view, key);
}
