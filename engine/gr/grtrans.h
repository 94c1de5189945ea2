// The transform stacks: the matrices that place everything the graphics layer
// draws, on five process-wide stacks, with the projections on stack 0, the
// camera on stack 1, and picking (screen points back into the world).
//
// Every operation multiplies onto the current matrix M of a stack so that the
// operation applies first (M becomes M x O). A caller resets a stack
// (GrTransformSetIdentity, GrTransformLoad) or pushes and pops levels; each
// level holds the matrices made on it, 95 at most between resets. Stack 0
// also keeps the inverse of its current matrix. A change to stack 0 or 1
// drops the current view state (grview.h).
//
// The stacks belong to the game thread and are not locked. Breaking a limit
// given below is a caller fault (fatal).
#pragma once

#include <cstdint>

#include "engine/gr/grmatrix.h"

enum : uint32_t {
    GR_TRANSFORM_PROJECTION = 0,
    GR_TRANSFORM_VIEW = 1,      // the camera: world to view space
    GR_TRANSFORM_MODEL = 2,     // copied by models into their transforms
    GR_TRANSFORM_TEXTURE = 3,
    GR_TRANSFORM_EXTRA = 4,     // a second per-model matrix set
    GR_TRANSFORMS = 5,
};

// Kinds of field of view.
enum EGrPerspectiveType : uint32_t {
    GR_PERSPECTIVE_DIAGONAL = 0,
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL = 2,
};

struct GrRect {
    float x0, y0, x1, y1;
};

// --- Levels and resets -----------------------------------------------------------

// M = identity, or a copy of matrix, in the first matrix of the current level.
void GrTransformSetIdentity(uint32_t transform);
// Does not touch the kept inverse or the view state (meant for stack 2).
void GrTransformLoad(uint32_t transform, const GrMatrix* matrix);

// A new level starting from M; at most 29 levels above the base.
void GrTransformPush(uint32_t transform);
// Leaves count > 0 levels (no more than were pushed): M is again the matrix
// that was current at the outermost of those pushes.
void GrTransformPop(uint32_t transform, uint32_t count);
// Pushes M, then leaves count levels: count = 1 returns to the matrix of the
// last push and stays on the current level.
void GrTransformRestore(uint32_t transform, uint32_t count);
// Leaves one level, making M the matrix of that level expressed relative to
// the matrix that was current: M = C^-1 . P, C the current matrix before
// (its general inverse when it carries scale or shear, else the rigid one;
// a singular C gives zeros), P the matrix the level returns to. Stack 0
// keeps its inverse likewise.
void GrTransformPopRelative(uint32_t transform);

// --- Operations --------------------------------------------------------------------

void GrTransformTranslate(uint32_t transform, const MathVec3* offset);
// Scales (each component > 0 except on stacks 3 and 4); not on stack 1.
void GrTransformScale(uint32_t transform, const MathVec3* scale);
// 0 < scale < 10,000 (any value on stack 3); not on stack 1.
void GrTransformScaleUniform(uint32_t transform, float scale);
// The scale, then the translation (scale components > 0 except on stack 3);
// not on stack 1.
void GrTransformScaleTranslate(uint32_t transform, const MathVec3* scale, const MathVec3* offset);
// Rotation by angle (radians) about a unit axis (squared length within 0.02
// of 1).
void GrTransformRotate(uint32_t transform, float angle, const MathVec3* axis);
// The matrix of three orthonormal rows {x, y, z, translation}.
void GrTransformApplyBasis(uint32_t transform, const float row0[4], const float row1[4],
                           const float row2[4]);
// The camera at eye looking at target, up of unit length (within 0.01): view
// space has x right, y up and z forward.
void GrTransformLookAt(uint32_t transform, const MathVec3* eye, const MathVec3* target,
                       const MathVec3* up);
// The inverse of stack 1's current matrix.
void GrTransformApplyInverseView(uint32_t transform);
// M = its inverse (stack 0 takes its kept inverse).
void GrTransformInvert(uint32_t transform);
// The mapping of rectangle a onto b, scaled and moved by offset; with
// depthFlag the offset grows with depth (a shift after projection). Not on
// stack 1.
void GrTransformMapRect(uint32_t transform, const GrRect* a, const GrRect* b,
                        const MathVec3* offset, const MathVec3* scale, bool depthFlag);
// Removes translation (0x1), rotation (0x2) and/or scale (0x4) from M.
void GrTransformStrip(uint32_t transform, uint32_t parts);

// Maps count points or directions (3 floats each) in place by M, or by its
// inverse (which on stacks 1-4 needs M without non-uniform scale).
void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, MathVec3* points);
void GrTransformVectors(uint32_t transform, bool inverse, uint32_t count, MathVec3* vectors);

const GrMatrix* GrTransformGetCurrent(uint32_t transform);

// --- Projections ---------------------------------------------------------------------
// A projection maps view point (X, Y, Z) to (x, y, w), w = Z / depth, so that
// the rectangle given at distance depth (the far distance) spans -1..1 after
// the division by w. The back end puts the near plane at depth / 1024. The
// rectangle must not be empty and depth must be above 0.

// Not on stack 1.
void GrTransformSetProjection(uint32_t transform, const GrRect* rect, float depth);
void GrTransformSetOrtho(uint32_t transform, const GrRect* rect, float depth);
// A centred perspective of fov radians of the kind given, aspect = width /
// height. A diagonal angle keeps the vertical extent of aspect 16/9 for wider
// views.
void GrTransformSetPerspective(uint32_t transform, float fov, float depth, float aspect,
                               EGrPerspectiveType type);
// The same with the aspect of the default device's render size (1 without a
// device or a size).
void GrTransformSetPerspectiveForDevice(uint32_t transform, float fov, float depth,
                                        EGrPerspectiveType type);
// The angle of the same view in another kind (no 16/9 limit here).
float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from,
                            EGrPerspectiveType to);
// The tangents of the half angles {x, y} of stack 0's centred perspective.
void GrTransformGetProjectionTangents(float out[2]);
// Replaces each plane (a, b, c, d) by the row vector times stack 0's current
// matrix in the back end's form.
void GrTransformPlanes(uint32_t count, MathPlane* planes);

// --- Picking --------------------------------------------------------------------------
// x and y are normalised screen coordinates (-1..1, y up).

// The world point under (x, y) on the near plane, or with farFlag on the far
// plane.
void GrTransformUnprojectPoint(MathVec3* out, float x, float y, bool farFlag);
// The unit world direction of the pick ray through (x, y).
void GrTransformGetPickDirection(MathVec3* out, float x, float y);
