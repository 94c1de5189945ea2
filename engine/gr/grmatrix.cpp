// GrMatrix value functions.
#include "engine/gr/grmatrix.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"

namespace {

constexpr float SCALE_TOLERANCE = 0.01f;

float Dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Dot3(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MathVec3 GrMatrixCross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Zero and negative values come back unchanged and never reach the fast root.
float GrMatrixTableSqrt(float value) {
    if (value > 0)
        MathFastSqrt(&value);
    return value;
}

// The flags of a matrix whose rows were just set; rows counts the rows the
// scale test measures (2 or 3).
uint32_t MeasureFlags(const GrMatrix& m, int rows) {
    // Looks only at the leading rows by rows block for rotation, so the translation column never
    // sets a flag. Off-diagonal entries are compared with exact zero, without a tolerance.
    uint32_t flags = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < rows; ++j)
            if (i != j && m.m[i][j] != 0.0f)
                flags = GR_MATRIX_ROTATE;
    float lengths[3];
    bool scaled = false;
    for (int i = 0; i < rows; ++i) {
        lengths[i] = Dot3(m.m[i], m.m[i]);
        if (std::fabs(lengths[i] - 1.0f) > SCALE_TOLERANCE)
            scaled = true;
    }
    if (scaled) {
        flags |= GR_MATRIX_SCALE;
        // Row 0 is the reference for the others. Squared lengths 4, 4, 1 are non-uniform when
        // three rows are measured and uniform when two are; lengths[2] is not set in that case, so
        // rows must be tested first.
        if (std::fabs(lengths[0] - lengths[1]) > SCALE_TOLERANCE ||
            (rows == 3 && std::fabs(lengths[0] - lengths[2]) > SCALE_TOLERANCE))
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return flags;
}

// out = a . b for the affine matrices given as rows (b applied first).
void Product(float out[3][4], const float a[3][4], const float b[3][4]) {
    // Built in a local array so that out may be the same storage as a or b.
    float r[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        // The unwritten fourth row is 0, 0, 0, 1, so the translation of a is added unscaled while
        // that of b has gone through a. Scaling by 2 after moving by 1 gives 2; moving after
        // scaling gives 1.
        r[i][3] += a[i][3];
    }
    std::memcpy(out, r, sizeof(r));
}

void Rows(float out[3][4], const float r0[4], const float r1[4], const float r2[4]) {
    std::memcpy(out[0], r0, 16);
    std::memcpy(out[1], r1, 16);
    std::memcpy(out[2], r2, 16);
}

// The vector must not have zero length, as the division has no guard.
MathVec3 Unit(const MathVec3& v) {
    const float length = std::sqrt(Dot3(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

void GrMatrixSetIdentity(GrMatrix* m) {
    *m = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
}

// The third component of each axis is an offset, not a z factor: with a = {1, 0, 5}, x becomes x +
// 5. Row 2 stays that of the identity, so only two rows are measured.
void GrMatrixFromAxes2(GrMatrix* m, const MathVec3& a, const MathVec3& b) {
    *m = GrMatrix{{{a.x, a.y, 0, a.z}, {b.x, b.y, 0, b.z}, {0, 0, 1, 0}}, 0};
    m->flags = MeasureFlags(*m, 2);
}

void GrMatrixFromRows(GrMatrix* m, const float r0[4], const float r1[4], const float r2[4]) {
    Rows(m->m, r0, r1, r2);
    m->flags = MeasureFlags(*m, 3);
}

// Relies on the flags to decide how much to measure: without the scale flag the answer is 1, with
// uniform scale row 0 is enough, and otherwise the longest row wins. Squared lengths 4, 9, 1 give
// about 3.
float GrMatrixGetMaxScale(const GrMatrix& m) {
    if (!(m.flags & GR_MATRIX_SCALE))
        return 1.0f;
    float squared = Dot3(m.m[0], m.m[0]);
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        for (int i = 1; i < 3; ++i) {
            const float s = Dot3(m.m[i], m.m[i]);
            if (s > squared)
                squared = s;
        }
    }
    return GrMatrixTableSqrt(squared);
}

void GrMatrixLookAt(GrMatrix* m, const MathVec3& eye, const MathVec3& forward,
                     const MathVec3& up) {
    MathVec3 side = GrMatrixCross(up, forward);
    const float scale = Dot3(up, up) * Dot3(forward, forward);
    // The squared cross product is the squared lengths times the squared sine of the angle, so
    // this catches sines up to about 1e-6 whatever the lengths. The negated form also catches NaN.
    if (!(Dot3(side, side) > scale * 1e-12f)) {
        // Forward runs along up: any axis across forward serves as the side.
        const MathVec3 axis = std::fabs(forward.x) < std::fabs(forward.y)
                                  ? MathVec3{1, 0, 0}
                                  : MathVec3{0, 1, 0};
        // The axis chosen is the one of x and y along which forward is shorter, so it cannot be
        // parallel to a non-zero forward. Forward 0, 0, 1 takes the y axis and gives the side 1,
        // 0, 0.
        side = GrMatrixCross(axis, forward);
    }
    const MathVec3 s = Unit(side);
    const MathVec3 u = Unit(GrMatrixCross(forward, s));
    // Side and up are normalized, but forward is used as passed. It must have unit length, since
    // the flags set below claim no scale.
    const MathVec3 rows[3] = {s, u, forward};
    for (int i = 0; i < 3; ++i) {
        m->m[i][0] = rows[i].x;
        m->m[i][1] = rows[i].y;
        m->m[i][2] = rows[i].z;
        // Moves the eye to the origin: each row applied to the eye and then offset by this value
        // gives 0.
        m->m[i][3] = -Dot3(rows[i], eye);
    }
    m->flags = GR_MATRIX_ROTATE;
}

// Inverts the 3x3 part as adjugate over determinant, then derives the translation from it. The
// flags are left as they were.
void GrMatrixInvert(GrMatrix* m) {
    const float(*a)[4] = m->m;
    float c[3][3];  // adjugate
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    c[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    c[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const float det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
    // A determinant that is tiny, zero, negative or NaN clears all twelve values instead of
    // dividing. Mirrored matrices fall here too, and so does a uniform scale of 0.002, whose
    // determinant is 8e-9.
    if (!(det > 1e-8f)) {
        std::memset(m->m, 0, sizeof(m->m));
        return;
    }
    const float recip = 1.0f / det;
    float r[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = c[i][j] * recip;
    for (int i = 0; i < 3; ++i)
        r[i][3] = -(r[i][0] * a[0][3] + r[i][1] * a[1][3] + r[i][2] * a[2][3]);
    std::memcpy(m->m, r, sizeof(r));
}

void GrMatrixInvertFast(GrMatrix* m) {
    ASSERT_TEXT(!(m->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)),
                "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    // For a rotation with uniform scale the inverse is the transpose over the squared scale. With
    // scale 2 an entry of 2 becomes 2 / 4 = 0.5. Row 0 stands for all rows and must not be zero.
    const float recip = 1.0f / Dot3(m->m[0], m->m[0]);
    float r[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m->m[j][i] * recip;
    for (int i = 0; i < 3; ++i)
        r[i][3] = -(r[i][0] * m->m[0][3] + r[i][1] * m->m[1][3] + r[i][2] * m->m[2][3]);
    std::memcpy(m->m, r, sizeof(r));
}

GrMatrix* GrMatrixMultiply(GrMatrix* dst, const GrMatrix& a, const GrMatrix& b) {
    // The flags are united, not measured again, so they may claim more than the product holds: a
    // rotation times its inverse is still marked as rotated. The destination may be either
    // operand, because Product works in a local array.
    const uint32_t flags = a.flags | b.flags;
    Product(dst->m, a.m, b.m);
    dst->flags = flags;
    return dst;
}

// The rows stand on the left, so m is applied to a point first and the rows after it.
uint32_t GrMatrixRowsTimes(GrMatrix* dst, const float r0[4], const float r1[4],
                           const float r2[4], uint32_t flags, const GrMatrix& m) {
    float rows[3][4];
    Rows(rows, r0, r1, r2);
    const uint32_t united = flags | m.flags;
    Product(dst->m, rows, m.m);
    dst->flags = united;
    return united;
}

// The mirror of GrMatrixRowsTimes: here the rows are applied first and m after them.
uint32_t GrMatrixTimesRows(GrMatrix* dst, const GrMatrix& m, const float r0[4],
                           const float r1[4], const float r2[4], uint32_t flags) {
    float rows[3][4];
    Rows(rows, r0, r1, r2);
    const uint32_t united = flags | m.flags;
    Product(dst->m, m.m, rows);
    dst->flags = united;
    return united;
}

void GrMatrixStrip(GrMatrix* m, uint32_t what) {
    if (what & GR_STRIP_ROTATION) {
        float diagonal[3] = {1, 1, 1};
        // Keeping the scale means measuring the row lengths before the rows are overwritten. A
        // quarter turn scaled by 2 becomes a diagonal of 2s; with the scale stripped as well it
        // becomes the identity.
        if (!(what & GR_STRIP_SCALE))
            for (int i = 0; i < 3; ++i)
                diagonal[i] = GrMatrixTableSqrt(Dot3(m->m[i], m->m[i]));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m->m[i][j] = i == j ? diagonal[i] : 0.0f;
    } else if (what & GR_STRIP_SCALE) {
        for (int i = 0; i < 3; ++i) {
            // Holds the squared row length, then its reciprocal root, which brings the row to
            // about unit length. A zero row skips the root and stays zero.
            float factor = Dot3(m->m[i], m->m[i]);
            if (factor > 0)
                MathFastRecipSqrt(&factor);
            for (int j = 0; j < 3; ++j)
                m->m[i][j] *= factor;
        }
    }
    if (what & GR_STRIP_TRANSLATION)
        m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
    if (what & GR_STRIP_SCALE)
        m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (what & GR_STRIP_ROTATION)
        m->flags &= ~GR_MATRIX_ROTATE;
}

// Adds the offset after m, so it is not rotated or scaled. With scale 2 and translation 1, an
// offset of 3 gives 4 here and 2 * 3 + 1 = 7 in GrMatrixTranslateBefore.
void GrMatrixTranslateAfter(GrMatrix* dst, const MathVec3& offset, const GrMatrix& m) {
    *dst = m;
    dst->m[0][3] += offset.x;
    dst->m[1][3] += offset.y;
    dst->m[2][3] += offset.z;
}

void GrMatrixTranslateBefore(GrMatrix* dst, const GrMatrix& m, const MathVec3& offset) {
    const float o[3] = {offset.x, offset.y, offset.z};
    *dst = m;
    // Only column 3 is written, and each row reads just its own values, so dst and m may be the
    // same matrix.
    for (int i = 0; i < 3; ++i)
        dst->m[i][3] = Dot3(m.m[i], o) + m.m[i][3];
}

MathVec3 GrMatrixInverseRotateVector(const GrMatrix& m, const MathVec3& v) {
    ASSERT_TEXT(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
    MathVec3 r{m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
               m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
               m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
    // Multiplying by the transpose applies the scale once more instead of removing it, hence the
    // squared length. With scale 2, the vector 2, 0, 0 turns into 4 and then 4 / 4 = 1.
    if (m.flags & GR_MATRIX_SCALE) {
        const float squared = Dot3(m.m[0], m.m[0]);
        r = {r.x / squared, r.y / squared, r.z / squared};
    }
    return r;
}

// The translation was added last, so it comes off first, before the rotation and scale are undone.
MathVec3 GrMatrixInverseTransformPoint(const GrMatrix& m, const MathVec3& p) {
    return GrMatrixInverseRotateVector(
        m, MathVec3{p.x - m.m[0][3], p.y - m.m[1][3], p.z - m.m[2][3]});
}

MathVec3 GrMatrixTransformPoint(const GrMatrix& m, const MathVec3& p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// Leaves the translation out, as directions do not move. All three components are computed before
// the assignment, so out may point at v.
void GrMatrixRotateVector(const GrMatrix& m, MathVec3* out, const MathVec3& v) {
    *out = {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

// Transposes for row vectors, which puts the translation in out[3] and 0, 0, 0, 1 in the last
// column.
void GrMatrixToRowVector4(const GrMatrix& m, float out[4][4]) {
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i)
            out[k][i] = m.m[i][k];
        out[k][3] = k == 3 ? 1.0f : 0.0f;
    }
}

void GrMatrixToBackEnd(const GrMatrix& m, float out[4][4]) {
    if (m.flags & GR_MATRIX_ORTHO) {
        GrMatrixToRowVector4(m, out);
        return;
    }
    // Clip w is row 2 (Z / depth); clip z is w less 1/1024, stretched so that
    // w = 1/1024 maps to 0 and w = 1 to 1.
    for (int k = 0; k < 4; ++k) {
        out[k][0] = m.m[0][k];
        out[k][1] = m.m[1][k];
        out[k][3] = m.m[2][k];
        out[k][2] = (k == 3 ? m.m[2][3] - 1.0f / 1024.0f : m.m[2][k]) * 1.0009775f;
    }
    // Kept in a local because the loop divides out[2][3] itself. Dividing all sixteen values
    // leaves the projected point unchanged and makes w equal to the input z: a row 2 of 0, 0,
    // 0.01, 0 gives w = 0.01 and ends as 1.
    const float w = out[2][3];
    ASSERT_TEXT(w != 0.0f, "m[2][3]");
    if (w != 1.0f)
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j)
                out[k][j] /= w;
    // Together these demand that row 2 depends on z alone, without x, y or constant terms.
    ASSERT_TEXT(out[0][3] == 0.0f, "m[0][3] == 0");
    ASSERT_TEXT(out[1][3] == 0.0f, "m[1][3] == 0");
    ASSERT_TEXT(out[2][3] == 1.0f, "m[2][3] == 1");
    ASSERT_TEXT(out[3][3] == 0.0f, "m[3][3] == 0");
}

void GrPlaneFromPoints(MathPlane* out, const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    MathPlaneFromPoints(out, a, b, c);
}
