// Transform stacks, projections and picking.
#include "engine/gr/grtrans.h"

#include <cmath>

#include "base/os/oserr.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtrans_int.h"
#include "engine/gr/grview_int.h"

namespace {

// Level 0 is the base and is never popped, which leaves 29 levels to push. Slot 0 likewise holds
// the base identity, which leaves 95 slots for matrices.
constexpr uint32_t PUSH_COUNT = 30;
constexpr uint32_t MATRIX_COUNT = 96;
constexpr uint32_t INVERSE = GR_TRANSFORMS;  // the stack that keeps stack 0's inverse

// One stack of matrices with its levels. Slots up to saved[pushIndex] belong to the outer levels
// and must keep their values, because a pop returns to them by index; the current level writes
// only above that mark. Slots above current hold stale matrices.
struct Stack {
    uint32_t saved[PUSH_COUNT];  // the current slot when each level was pushed
    uint32_t pushIndex;
    GrMatrix slots[MATRIX_COUNT];
    uint32_t current;
};

constexpr GrMatrix IDENTITY{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};

// Zeroed indices put a fresh stack on level 0 with slot 0 current, so only that slot needs a
// value.
constexpr Stack StartStack() {
    Stack stack{};
    stack.slots[0] = IDENTITY;
    return stack;
}

// Constant-initialised: valid before any constructor of the program runs.
constinit Stack s_stacks[GR_TRANSFORMS + 1] = {StartStack(), StartStack(), StartStack(),
                                                StartStack(), StartStack(), StartStack()};

using GrTransRows = float[3][4];

Stack& GrTransGet(uint32_t transform) {
    // This keeps public callers off the inverse stack, whose index equals GR_TRANSFORMS. Code in
    // this file reaches that one through s_stacks directly.
    ASSERT_TEXT(transform < GR_TRANSFORMS, "transform < GR_TRANSFORMS");
    return s_stacks[transform];
}

GrMatrix& Current(uint32_t stack) {
    return s_stacks[stack].slots[s_stacks[stack].current];
}

// The next slot, made current.
GrMatrix* GrTransTake(Stack& stack) {
    // Tested before the step, so slot 95 is the last one handed out. The slot still holds an old
    // matrix, and the caller has to fill it completely.
    ASSERT_TEXT(stack.current + 1 != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    return &stack.slots[++stack.current];
}

// The current slot for a change in place; the slot the last push saved is
// copied first, since the outer level returns to it.
GrMatrix* Writable(Stack& stack) {
    // Right after a push the two indices are equal, so the first change moves to a new slot; later
    // changes rewrite that slot and use up no more. On the base level the same test protects the
    // identity in slot 0.
    if (stack.current != stack.saved[stack.pushIndex])
        return &stack.slots[stack.current];
    const GrMatrix copy = stack.slots[stack.current];
    GrMatrix* slot = GrTransTake(stack);
    *slot = copy;
    return slot;
}

void Changed(uint32_t transform) {
    // Only these two stacks feed the view state, so changes to the others leave it alone.
    if (transform == GR_TRANSFORM_PROJECTION || transform == GR_TRANSFORM_VIEW)
        IGrViewDropCurrent();
}

void ResetLevel(Stack& stack, const GrMatrix& matrix) {
    // Going back to the first slot of the level frees all the slots it has used: with 4 saved and
    // 20 current, the matrix goes into slot 5. The matrix may itself lie in this stack, as nothing
    // is written before it is copied.
    const uint32_t slot = stack.saved[stack.pushIndex] + 1;
    ASSERT_TEXT(slot != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    stack.current = slot;
    stack.slots[slot] = matrix;
}

// Stores only an index. No matrix is copied until the new level changes it, so a push costs no
// slot.
void PushLevel(Stack& stack) {
    ASSERT_TEXT(stack.pushIndex + 1 != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
    stack.saved[++stack.pushIndex] = stack.current;
}

void CheckPop(const Stack& stack, uint32_t count) {
    ASSERT_TEXT(count, "popCount");
    // Keeps the base level in place: no more levels can be left than were pushed.
    ASSERT_TEXT(stack.pushIndex >= count, "m_pushIndex >= popCount");
}

// M = M x O; on stack 0 the kept inverse becomes O's inverse x inverse.
void Apply(uint32_t transform, const GrTransRows op, uint32_t flags, const GrTransRows inverse) {
    Stack& stack = GrTransGet(transform);
    const GrMatrix m = stack.slots[stack.current];
    // Each operation that comes through here takes a slot, unlike a translation or a strip, which
    // can work in place. Long runs of them without a reset or a pop reach the slot limit.
    GrMatrixTimesRows(GrTransTake(stack), m, op[0], op[1], op[2], flags);
    if (transform == GR_TRANSFORM_PROJECTION) {
        Stack& kept = s_stacks[INVERSE];
        const GrMatrix inv = kept.slots[kept.current];
        // The factors swap sides because the inverse of M x O is O's inverse times M's inverse.
        GrMatrixRowsTimes(GrTransTake(kept), inverse[0], inverse[1], inverse[2], flags, inv);
    }
    Changed(transform);
}

// Inverts a rigid matrix: the 3 x 3 part is transposed, and the translation becomes minus the old
// one turned by that transpose. With no rotation, a translation of (5, 0, 0) gives (-5, 0, 0).
// This holds only for orthonormal rows, and out must not be the same array as in.
void Transposed(GrTransRows out, const GrTransRows in) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = in[j][i];
        out[i][3] = -(out[i][0] * in[0][3] + out[i][1] * in[1][3] + out[i][2] * in[2][3]);
    }
}

void Diagonal(GrTransRows out, float x, float y, float z) {
    const GrTransRows rows = {{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = rows[i][j];
}

uint32_t ScaleFlags(const MathVec3& s) {
    const float dxy = s.x - s.y;
    const float dyz = s.y - s.z;
    // Differences of up to about 0.01 between neighbouring components still count as uniform: (1,
    // 1, 1.005) gives 0.000025 and passes, (1, 1, 1.02) gives 0.0004 and does not. The flag
    // matters later, as Inverse picks its method by it.
    return dxy * dxy + dyz * dyz >= 0.0001f ? GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE
                                            : GR_MATRIX_SCALE;
}

// The inverse of a stack's matrix: the general one for non-uniform scale or
// shear, else the rigid one.
GrMatrix Inverse(const GrMatrix& m) {
    GrMatrix inverse = m;
    // The choice rests on the flags alone and the numbers are not looked at, so each operation has
    // to pass flags that fit its matrix.
    if (m.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
        GrMatrixInvert(&inverse);
    else
        GrMatrixInvertFast(&inverse);
    return inverse;
}

void CheckInversePath(uint32_t transform, const GrMatrix& m) {
    if (transform != GR_TRANSFORM_PROJECTION)
        ASSERT_TEXT(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE),
                    "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
}

}  // namespace

// --- Levels and resets -------------------------------------------------------------

void GrTransformSetIdentity(uint32_t transform) {
    ResetLevel(GrTransGet(transform), IDENTITY);
    // Both stacks go back together, or the kept inverse would belong to the matrix just dropped.
    if (transform == GR_TRANSFORM_PROJECTION)
        ResetLevel(s_stacks[INVERSE], IDENTITY);
    Changed(transform);
}

void GrTransformLoad(uint32_t transform, const GrMatrix* matrix) {
    ASSERT(matrix);
    ResetLevel(GrTransGet(transform), *matrix);
}

void GrTransformPush(uint32_t transform) {
    PushLevel(GrTransGet(transform));
    // The inverse stack gets a level whenever stack 0 does, so that one pop count fits both.
    if (transform == GR_TRANSFORM_PROJECTION)
        PushLevel(s_stacks[INVERSE]);
    Changed(transform);
}

void GrTransformPop(uint32_t transform, uint32_t count) {
    // Runs once for stacks 1 to 4, which leave by the break; for stack 0 the second pass does the
    // same to the inverse.
    for (uint32_t stack : {transform, INVERSE}) {
        Stack& s = stack == INVERSE ? s_stacks[INVERSE] : GrTransGet(stack);
        CheckPop(s, count);
        s.pushIndex -= count;
        // The entry just above the new level holds the slot that was current at the outermost push
        // being left. With pushes made at slots 3, 7 and 9, a pop of 2 ends on level 1 with slot 7
        // current.
        s.current = s.saved[s.pushIndex + 1];
        if (transform != GR_TRANSFORM_PROJECTION)
            break;
    }
    Changed(transform);
}

void GrTransformRestore(uint32_t transform, uint32_t count) {
    for (uint32_t stack : {transform, INVERSE}) {
        Stack& s = stack == INVERSE ? s_stacks[INVERSE] : GrTransGet(stack);
        // The push comes first, so it needs a spare level even when the level ends up unchanged,
        // and it counts as one of the levels left.
        PushLevel(s);
        CheckPop(s, count);
        s.pushIndex -= count;
        // Unlike a pop, this takes the entry of the level it lands on. From level 2 with saved[2]
        // = 7, a count of 1 pushes to level 3, drops back to 2 and makes slot 7 current. That slot
        // is a saved one, so the next change in place copies it first.
        s.current = s.saved[s.pushIndex];
        if (transform != GR_TRANSFORM_PROJECTION)
            break;
    }
    Changed(transform);
}

void GrTransformPopRelative(uint32_t transform) {
    Stack& stack = GrTransGet(transform);
    GrMatrix inverse = stack.slots[stack.current];
    // C has to be copied before the pop: the slot taken afterwards comes right after P's and may
    // be the very one C is in.
    const GrMatrix current = inverse;
    if (inverse.flags & (GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
        GrMatrixInvert(&inverse);
    else
        GrMatrixInvertFast(&inverse);
    CheckPop(stack, 1);
    stack.pushIndex -= 1;
    stack.current = stack.saved[stack.pushIndex + 1];
    const GrMatrix popped = stack.slots[stack.current];
    GrMatrixMultiply(GrTransTake(stack), inverse, popped);
    if (transform == GR_TRANSFORM_PROJECTION) {
        // The kept inverse: (C^-1 . P)^-1 = P^-1 . C.
        Stack& kept = s_stacks[INVERSE];
        CheckPop(kept, 1);
        kept.pushIndex -= 1;
        kept.current = kept.saved[kept.pushIndex + 1];
        const GrMatrix poppedInverse = kept.slots[kept.current];
        // Uses C itself, copied above, so the kept inverse needs no further matrix inversion.
        GrMatrixMultiply(GrTransTake(kept), poppedInverse, current);
    }
    Changed(transform);
}

// --- Operations ----------------------------------------------------------------------

void GrTransformTranslate(uint32_t transform, const MathVec3* offset) {
    ASSERT(offset);
    GrMatrix* m = Writable(GrTransGet(transform));
    GrMatrixTranslateBefore(m, *m, *offset);
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrMatrix* inv = Writable(s_stacks[INVERSE]);
        // Undoing a translation made before M means moving by the opposite offset after the
        // inverse, hence the other function and the negated values.
        GrMatrixTranslateAfter(inv, MathVec3{-offset->x, -offset->y, -offset->z}, *inv);
    }
    Changed(transform);
}

void GrTransformScale(uint32_t transform, const MathVec3* scale) {
    ASSERT(scale);
    ASSERT(transform != GR_TRANSFORM_VIEW);
    // Stack 1 has been ruled out above, so this covers stacks 0 and 2. On stacks 3 and 4 a
    // component may be negative or zero; the reciprocals below may then be infinite, but Apply
    // uses them only for stack 0.
    if (transform < GR_TRANSFORM_TEXTURE)
        ASSERT(scale->x > 0 && scale->y > 0 && scale->z > 0);
    GrTransRows op, inverse;
    Diagonal(op, scale->x, scale->y, scale->z);
    Diagonal(inverse, 1.0f / scale->x, 1.0f / scale->y, 1.0f / scale->z);
    Apply(transform, op, ScaleFlags(*scale), inverse);
}

void GrTransformScaleUniform(uint32_t transform, float scale) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    if (transform != GR_TRANSFORM_TEXTURE)
        ASSERT(scale > 0 && scale < 10000.0f);
    GrTransRows op, inverse;
    Diagonal(op, scale, scale, scale);
    const float r = 1.0f / scale;
    Diagonal(inverse, r, r, r);
    Apply(transform, op, GR_MATRIX_SCALE, inverse);
}

void GrTransformScaleTranslate(uint32_t transform, const MathVec3* scale, const MathVec3* offset) {
    ASSERT(scale);
    ASSERT(offset);
    ASSERT(transform != GR_TRANSFORM_VIEW);
    if (transform != GR_TRANSFORM_TEXTURE)
        ASSERT(scale->x > 0 && scale->y > 0 && scale->z > 0);
    const GrTransRows op = {{scale->x, 0, 0, offset->x}, {0, scale->y, 0, offset->y},
                     {0, 0, scale->z, offset->z}};
    // From x' = s * x + o follows x = x' / s - o / s. With a scale of 2 and an offset of 6, 5 maps
    // to 16, and 16 * 0.5 - 3 gives 5 again.
    const float rx = 1.0f / scale->x, ry = 1.0f / scale->y, rz = 1.0f / scale->z;
    const GrTransRows inverse = {{rx, 0, 0, -offset->x * rx}, {0, ry, 0, -offset->y * ry},
                          {0, 0, rz, -offset->z * rz}};
    Apply(transform, op, ScaleFlags(*scale), inverse);
}

void GrTransformRotate(uint32_t transform, float angle, const MathVec3* axis) {
    ASSERT(axis);
    const float x = axis->x, y = axis->y, z = axis->z;
    const float magSq = x * x + y * y + z * z;
    // The axis is checked but not normalised, so a length error within this limit goes into the
    // matrix.
    ASSERT_TEXT(std::fabs(magSq - 1.0f) < 0.02f, "fabs(magSq - 1.0f) < 0.02f");
    const float k = std::cos(angle);
    const float q = std::sin(angle);
    const float c = 1.0f - k;
    // The usual axis and angle form, with q's signs setting the direction of turn: a quarter turn
    // about z gives the rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
    const GrTransRows op = {{k + c * x * x, c * x * y + q * z, c * x * z - q * y, 0},
                     {c * x * y - q * z, k + c * y * y, c * y * z + q * x, 0},
                     {c * x * z + q * y, c * y * z - q * x, k + c * z * z, 0}};
    GrTransRows inverse;
    Transposed(inverse, op);
    Apply(transform, op, GR_MATRIX_ROTATE, inverse);
}

void GrTransformApplyBasis(uint32_t transform, const float row0[4], const float row1[4],
                           const float row2[4]) {
    ASSERT(row0 && row1 && row2);
    GrTransRows op;
    for (int j = 0; j < 4; ++j) {
        op[0][j] = row0[j];
        op[1][j] = row1[j];
        op[2][j] = row2[j];
    }
    GrTransRows inverse;
    // The rows are not checked. Scaled or skewed ones would make both this inverse and the
    // rotation flag below wrong.
    Transposed(inverse, op);
    Apply(transform, op, GR_MATRIX_ROTATE, inverse);
}

void GrTransformLookAt(uint32_t transform, const MathVec3* eye, const MathVec3* target,
                       const MathVec3* up) {
    ASSERT(eye && target && up);
    const float upMag = std::sqrt(up->x * up->x + up->y * up->y + up->z * up->z);
    ASSERT_TEXT(std::fabs(upMag - 1.0f) < 0.01f, "fabs(upMag - 1.0f) < 0.01f");
    // Eye and target must differ, or there is no direction to normalise.
    MathVec3 forward{target->x - eye->x, target->y - eye->y, target->z - eye->z};
    MathNormalize3Self(&forward);
    GrMatrix camera;
    GrMatrixLookAt(&camera, *eye, forward, *up);
    GrTransRows inverse;
    Transposed(inverse, camera.m);
    Apply(transform, camera.m, GR_MATRIX_ROTATE, inverse);
}

void GrTransformApplyInverseView(uint32_t transform) {
    // A copy, since transform may be stack 1 itself. It also serves as the inverse of the
    // operation, because undoing the inverse view is applying the view.
    const GrMatrix view = Current(GR_TRANSFORM_VIEW);
    const GrMatrix inverse = Inverse(view);
    Apply(transform, inverse.m, inverse.flags, view.m);
}

void GrTransformInvert(uint32_t transform) {
    Stack& stack = GrTransGet(transform);
    const GrMatrix m = stack.slots[stack.current];
    // Stack 0 only swaps its matrix with the kept inverse, so nothing is computed and a second
    // call brings back the exact values. Both are copied before either slot is written.
    if (transform == GR_TRANSFORM_PROJECTION) {
        Stack& kept = s_stacks[INVERSE];
        const GrMatrix inv = kept.slots[kept.current];
        *GrTransTake(stack) = inv;
        *GrTransTake(kept) = m;
    } else {
        *GrTransTake(stack) = Inverse(m);
    }
    Changed(transform);
}

void GrTransformMapRect(uint32_t transform, const GrRect* a, const GrRect* b,
                        const MathVec3* offset, const MathVec3* scale, bool depthFlag) {
    ASSERT(a && b && offset && scale);
    ASSERT(transform != GR_TRANSFORM_VIEW);
    const float sx = (b->x1 - b->x0) / (a->x1 - a->x0) * scale->x;
    const float sy = (b->y1 - b->y0) / (a->y1 - a->y0) * scale->y;
    const float tx = ((b->x1 + b->x0) - (a->x1 + a->x0)) / 2 + offset->x;
    const float ty = ((b->y1 + b->y0) - (a->y1 + a->y0)) / 2 + offset->y;
    // Exact comparisons: only a scale of precisely 1 goes without a flag, and any difference
    // between the axes counts as non-uniform.
    uint32_t flags = sx == 1.0f && sy == 1.0f ? 0
                     : sx == sy               ? GR_MATRIX_SCALE
                                              : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // Column 2 is multiplied by z and column 3 is constant. A shift that grows with z becomes a
    // fixed one once x and y are divided by a w proportional to z.
    const int column = depthFlag ? 2 : 3;
    GrTransRows op = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}};
    op[0][column] = tx;
    op[1][column] = ty;
    GrTransRows inverse = {{1.0f / sx, 0, 0, 0}, {0, 1.0f / sy, 0, 0}, {0, 0, 1, 0}};
    // The z row is the identity, so the inverse can hold its shift in the same column: x = (x' -
    // tx * z) / sx.
    inverse[0][column] = -tx / sx;
    inverse[1][column] = -ty / sy;
    // An entry in column 2 skews x or y by z, and the flag sends later inversions to the general
    // method.
    if (depthFlag && (tx != 0.0f || ty != 0.0f))
        flags |= GR_MATRIX_SHEAR;
    Apply(transform, op, flags, inverse);
}

void GrTransformStrip(uint32_t transform, uint32_t parts) {
    GrMatrixStrip(Writable(GrTransGet(transform)), parts);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixStrip(Writable(s_stacks[INVERSE]), parts);
    Changed(transform);
}

void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, MathVec3* points) {
    const Stack& stack = GrTransGet(transform);
    const GrMatrix& m = stack.slots[stack.current];
    // Forward mapping needs only M, and stack 0 has its inverse ready, so neither computes an
    // inverse. Below, a sheared matrix is inverted once for all the points; otherwise each point
    // is mapped back from M directly.
    if (!inverse || transform == GR_TRANSFORM_PROJECTION) {
        const GrMatrix& by = inverse ? Current(INVERSE) : m;
        for (uint32_t i = 0; i < count; ++i)
            points[i] = GrMatrixTransformPoint(by, points[i]);
        return;
    }
    CheckInversePath(transform, m);
    if (m.flags & GR_MATRIX_SHEAR) {
        const GrMatrix by = Inverse(m);
        for (uint32_t i = 0; i < count; ++i)
            points[i] = GrMatrixTransformPoint(by, points[i]);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        points[i] = GrMatrixInverseTransformPoint(m, points[i]);
}

void GrTransformVectors(uint32_t transform, bool inverse, uint32_t count, MathVec3* vectors) {
    const Stack& stack = GrTransGet(transform);
    const GrMatrix& m = stack.slots[stack.current];
    // The paths have to match those of GrTransformPoints, or points and directions mapped back
    // through one stack would disagree.
    if (!inverse || transform == GR_TRANSFORM_PROJECTION) {
        const GrMatrix& by = inverse ? Current(INVERSE) : m;
        for (uint32_t i = 0; i < count; ++i)
            GrMatrixRotateVector(by, &vectors[i], vectors[i]);
        return;
    }
    CheckInversePath(transform, m);
    if (m.flags & GR_MATRIX_SHEAR) {
        const GrMatrix by = Inverse(m);
        for (uint32_t i = 0; i < count; ++i)
            GrMatrixRotateVector(by, &vectors[i], vectors[i]);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        vectors[i] = GrMatrixInverseRotateVector(m, vectors[i]);
}

const GrMatrix* GrTransformGetCurrent(uint32_t transform) {
    // Called for its range check alone. The pointer returned below leads into the stack, where a
    // later reset or change in place can overwrite the matrix; copy it to keep it.
    GrTransGet(transform);
    return &Current(transform);
}

// --- Projections ---------------------------------------------------------------------

void GrTransformSetProjection(uint32_t transform, const GrRect* rect, float depth) {
    ASSERT(rect);
    ASSERT_TEXT(transform != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    const float w = rect->x1 - rect->x0;
    const float h = rect->y1 - rect->y0;
    const float cx = rect->x1 + rect->x0;
    const float cy = rect->y1 + rect->y0;
    // For a rectangle of x 0..4 at depth 100, w and cx are both 4: at Z = 100, X = 4 gives 2 - 1 =
    // 1 and X = 0 gives -1. The centre shift is in the z column so that it grows with distance
    // just as w does.
    const GrTransRows op = {{2 / w, 0, -cx / (w * depth), 0},
                     {0, 2 / h, -cy / (h * depth), 0},
                     {0, 0, 1 / depth, 0}};
    // Solves the rows above backwards: Z is depth times w, and X is half the width times x plus
    // half of cx times w.
    const GrTransRows inverse = {{w / 2, 0, cx / 2, 0}, {0, h / 2, cy / 2, 0}, {0, 0, depth, 0}};
    const bool offCentre = op[0][2] != 0.0f || op[1][2] != 0.0f;
    Apply(transform, op,
          GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | (offCentre ? uint32_t(GR_MATRIX_SHEAR) : 0u),
          inverse);
}

void GrTransformSetOrtho(uint32_t transform, const GrRect* rect, float depth) {
    ASSERT(rect);
    const float w = rect->x1 - rect->x0;
    const float h = rect->y1 - rect->y0;
    const float cx = rect->x1 + rect->x0;
    const float cy = rect->y1 + rect->y0;
    // Here the centre shift is in the translation column, so x and y do not depend on depth.
    const GrTransRows op = {{2 / w, 0, 0, -cx / w}, {0, 2 / h, 0, -cy / h}, {0, 0, 1 / depth, 0}};
    const GrTransRows inverse = {{w / 2, 0, 0, cx / 2}, {0, h / 2, 0, cy / 2}, {0, 0, depth, 0}};
    Apply(transform, op, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHO,
          inverse);
}

void GrTransformSetPerspective(uint32_t transform, float fov, float depth, float aspect,
                               EGrPerspectiveType type) {
    const float t = std::tan(fov / 2);
    float hx = 0, v = 0;
    switch (type) {
        case GR_PERSPECTIVE_DIAGONAL: {
            // Views wider than 16:9 gain width only.
            const float capped = aspect < 1.777778f ? aspect : 1.777778f;
            // Makes half the diagonal equal to depth * t. At aspect 4:3 the root is 5/3, so v is
            // 0.6 and hx 0.8 of that length. At 2.4 the cap keeps v at its 16:9 value while hx
            // still uses the full aspect.
            v = depth * t / std::sqrt(capped * capped + 1);
            hx = v * aspect;
            break;
        }
        case GR_PERSPECTIVE_HORIZONTAL:
            hx = depth * t;
            v = hx / aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL:
            v = depth * t;
            hx = aspect * v;
            break;
        default:
            // An unknown kind leaves the stack as it was.
            ASSERT_TEXT(false, "No valid case for switch variable 'EGrPerspectiveType'");
            return;
    }
    const GrRect rect{-hx, -v, hx, v};
    GrTransformSetProjection(transform, &rect, depth);
}

void GrTransformSetPerspectiveForDevice(uint32_t transform, float fov, float depth,
                                        EGrPerspectiveType type) {
    float aspect = 1;
    if (GrDeviceHasDefault()) {
        const uint32_t width = GrDeviceGetMetric(nullptr, 10);
        const uint32_t height = GrDeviceGetMetric(nullptr, 11);
        // A zero in either size keeps the aspect at 1, which also avoids a division by zero.
        if (width && height)
            aspect = static_cast<float>(width) / static_cast<float>(height);
    }
    GrTransformSetPerspective(transform, fov, depth, aspect, type);
}

float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from,
                            EGrPerspectiveType to) {
    if (from == to)
        return fov;
    const float diagonal = std::sqrt(aspect * aspect + 1);
    float k = 1;
    // Each pair of kinds gets its own number. With the half height as 1, the half width is aspect
    // and the half diagonal is the root above; k is the target's extent over the source's.
    // Vertical to horizontal is case 7: 90 degrees at 16:9 becomes 2 * atan(1.778), about 121
    // degrees.
    switch (from * 3 + to) {
        case 0 * 3 + 1: k = aspect / diagonal; break;
        case 0 * 3 + 2: k = 1 / diagonal; break;
        case 1 * 3 + 0: k = diagonal / aspect; break;
        case 1 * 3 + 2: k = 1 / aspect; break;
        case 2 * 3 + 0: k = diagonal; break;
        case 2 * 3 + 1: k = aspect; break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'EGrPerspectiveType'");
            return fov;
    }
    return 2 * std::atan(std::tan(fov / 2) * k);
}

void GrTransformGetProjectionTangents(float out[2]) {
    const GrMatrix& p = Current(GR_TRANSFORM_PROJECTION);
    // After GrTransformSetProjection on an identity, this is (1 / depth) / (2 / w), or half the
    // width over the distance.
    out[0] = p.m[2][2] / p.m[0][0];
    out[1] = p.m[2][2] / p.m[1][1];
}

void GrTransformPlanes(uint32_t count, MathPlane* planes) {
    float m[4][4];
    GrMatrixToBackEnd(Current(GR_TRANSFORM_PROJECTION), m);
    for (uint32_t i = 0; i < count; ++i) {
        // Copied out first, because the result is written back over the same plane.
        const float p[4] = {planes[i].nx, planes[i].ny, planes[i].nz, planes[i].d};
        float out[4];
        for (int j = 0; j < 4; ++j)
            out[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + p[3] * m[3][j];
        planes[i] = {out[0], out[1], out[2], out[3]};
    }
}

// --- Picking ---------------------------------------------------------------------------

void GrTransformUnprojectPoint(MathVec3* out, float x, float y, bool farFlag) {
    // This is w at the chosen plane, 1 at the far one and 1/1024 at the near one. Multiplying x
    // and y by it undoes the division by w, as the kept inverse expects undivided values.
    const float s = farFlag ? 1.0f : 1.0f / 1024.0f;
    const MathVec3 view = GrMatrixTransformPoint(Current(INVERSE), MathVec3{x * s, y * s, s});
    *out = GrMatrixInverseTransformPoint(Current(GR_TRANSFORM_VIEW), view);
}

void GrTransformGetPickDirection(MathVec3* out, float x, float y) {
    MathVec3 view;
    // (x, y, 1) is the point on the far plane. In view space the eye is the origin, so that point
    // is also the direction of the ray, and no translation may enter here or in the next step.
    GrMatrixRotateVector(Current(INVERSE), &view, MathVec3{x, y, 1});
    *out = GrMatrixInverseRotateVector(Current(GR_TRANSFORM_VIEW), view);
    // Comes last because the vector is still as long as the distance to the far plane.
    MathNormalize3Self(out);
}

// --- Internal ----------------------------------------------------------------------------

const GrMatrix* IGrTransformGetProjectionInverse() {
    return &Current(INVERSE);
}

uint32_t IGrTransformGetSlot(uint32_t stack) {
    // Accepts GR_TRANSFORMS itself, so the inverse stack can be queried too, unlike through
    // GrTransGet.
    ASSERT(stack <= GR_TRANSFORMS);
    return s_stacks[stack].current;
}

uint32_t IGrTransformGetLevel(uint32_t stack) {
    ASSERT(stack <= GR_TRANSFORMS);
    return s_stacks[stack].pushIndex;
}

void IGrTransformResetAll() {
    // Covers the inverse stack as well, so stack 0 and its inverse both start from the identity
    // again. All pushed levels are lost, and a pop without a new push then fails.
    for (Stack& stack : s_stacks)
        stack = StartStack();
    IGrViewDropCurrent();
}
