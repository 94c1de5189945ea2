// Bounds of the graphics layer: the bounding sphere and axis-aligned box
// about one centre that every geoset, model and submodel carries, the tests
// the render queue and the ray picking run on them, and the view-volume test
// that also yields a submodel's depth sort key.
//
// Square roots here use the table approximation (MathFastSqrt), which never
// gives less than the exact root by more than rounding. Pure value functions;
// any thread may call.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

struct GrBound {
    MathVec3 m_center;
    float m_sphereRadius;   // the sphere about the centre
    MathVec3 m_boxExtent;   // half sizes of the box about the centre
};
static_assert(sizeof(GrBound) == 28);

// A sphere; the first four values of a GrBound have this form, and lists of
// submodel spheres are arrays of it.
struct GrSphere {
    float x, y, z, r;
};
static_assert(sizeof(GrSphere) == 16);

// All seven values 0.
void GrBoundClear(GrBound* bound);

// The box from min to max; the radius is the half diagonal.
void GrBoundFromBox(GrBound* bound, const MathVec3& min, const MathVec3& max);

// The bound of count points (3 floats each, stride bytes apart): the box of
// the points and the sphere about its centre through the farthest point.
// No points give the cleared bound.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const void* first, uint32_t stride);

// The bound of count >= 1 spheres (fatal "count" for none): the box of their
// cubes, the radius its half diagonal. A result that breaks the bound's rule
// (only possible with non-numbers) is cleared.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const GrSphere* spheres);

// The vertical cylinder about point (x, y) that holds spheres: widens
// *radius to reach every sphere (table square root of the horizontal
// distance, plus the sphere's radius) and *zRange {min, max} to its height.
// Spheres of radius 0 are skipped. Start from radius 0 and the range
// {+infinity, -infinity} and add each model's submodel spheres.
void GrBoundAddToCylinder(uint32_t count, const GrSphere* spheres, const MathVec2& point,
                          float* radius, float zRange[2]);

// The signed distance n . centre + d (positive outside).
float GrBoundPlaneDistance(const GrBound& bound, const MathPlane& plane);

// Whether the bound's box and the box min-max share volume; boxes that only
// touch do not.
bool GrBoundOverlapsBox(const GrBound& bound, const MathVec3& min, const MathVec3& max);

// Whether the sphere reaches the cone about the ray from origin along the
// unit direction that widens by spread per unit of length.
bool GrBoundTouchesCone(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction,
                        float spread);

// The distance along the ray (unit direction) at which it enters the sphere:
// 0 from inside, +infinity when it misses (or the sphere lies behind).
float GrBoundRayEntry(const GrSphere& sphere, const MathVec3& origin, const MathVec3& direction);

// The view-volume test of the render queue. planes are the five planes of the
// view's pyramid (normals out): 0 to 3 its sides, 0 opposite 2 and 1 opposite
// 3, then the far plane; depth is the distance from the eye to the far plane.
// occluders holds occluderCount planes, five per occluder; a bound wholly
// inside the five planes of one occluder is hidden. True when visible, with
// *key the depth of the bound's nearest point mapped from 0..depth onto
// 1/1024..1 (smaller, even negative, for bounds reaching behind the eye).
// The bound's smallest extent must not exceed its radius (fatal).
bool GrBoundCull(const GrBound& bound, const MathPlane planes[5], float depth,
                 uint32_t occluderCount, const MathPlane* occluders, float* key);
