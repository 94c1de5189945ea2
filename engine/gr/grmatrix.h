// Matrices of the graphics layer: the 3x4 affine GrMatrix with its flags word
// that the transform stacks, models and the back end share, and the value
// functions that build, classify, combine, invert and strip them.
//
// A point p maps to (row0 . (p, 1), row1 . (p, 1), row2 . (p, 1)); a
// direction uses the first three coefficients only. A product a . b applies b
// first. Every function is pure apart from its output; output arguments may
// alias inputs. Any thread may call.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

// What a matrix contains.
enum : uint32_t {
    GR_MATRIX_ROTATE = 0x1,               // an off-diagonal term of the 3x3 part is not 0
    GR_MATRIX_SCALE = 0x2,                // a row of the 3x3 part is not of unit length
    GR_MATRIX_NON_UNIFORM_SCALE = 0x4,    // the rows differ in length
    GR_MATRIX_SHEAR = 0x8,                // the rows are not orthogonal
    GR_MATRIX_ORTHO = 0x10,               // an orthographic projection
};

struct GrMatrix {
    float m[3][4];  // rows {x, y, z coefficient, translation}
    uint32_t flags;
};
static_assert(sizeof(GrMatrix) == 52);

// The parts GrMatrixStrip removes.
enum : uint32_t {
    GR_STRIP_TRANSLATION = 0x1,
    GR_STRIP_ROTATION = 0x2,
    GR_STRIP_SCALE = 0x4,
};

// Identity, flags 0.
void GrMatrixSetIdentity(GrMatrix* m);

// The planar transform (a.x, a.y, 0, a.z), (b.x, b.y, 0, b.z), (0, 0, 1, 0),
// flags measured on its first two rows.
void GrMatrixFromAxes2(GrMatrix* m, const MathVec3& a, const MathVec3& b);

// The matrix of three rows {x, y, z, translation} with its flags: rotation
// when an off-diagonal term is not 0; scale when a squared row length is
// farther than 0.01 from 1, and then non-uniform scale when the squared
// lengths differ by more than 0.01.
void GrMatrixFromRows(GrMatrix* m, const float r0[4], const float r1[4], const float r2[4]);

// 1 without the scale flag; else the length of row 0, or with non-uniform
// scale the largest row length (table square root).
float GrMatrixGetMaxScale(const GrMatrix& m);

// The camera frame at eye looking along forward: row 0 = unit(up x forward),
// row 1 = unit(forward x row 0), row 2 = forward as given, t = -row . eye,
// flags rotation. A forward parallel to up still gives a frame: its side
// axis is then any unit vector perpendicular to forward.
void GrMatrixLookAt(GrMatrix* m, const MathVec3& eye, const MathVec3& forward,
                     const MathVec3& up);

// The full inverse in place; a 3x3 determinant not above 1e-8 (singular or
// mirroring matrices) gives all twelve values 0. Flags kept.
void GrMatrixInvert(GrMatrix* m);

// The inverse in place of a matrix of rotation, uniform scale and
// translation: the transposed 3x3 part over the squared length of row 0.
// Non-uniform scale or shear is fatal. Flags kept.
void GrMatrixInvertFast(GrMatrix* m);

// dst = a . b (b applied first), flags united; returns dst.
GrMatrix* GrMatrixMultiply(GrMatrix* dst, const GrMatrix& a, const GrMatrix& b);

// dst = R . m (m applied first) and dst = m . R, R the matrix of rows r0-r2;
// dst.flags = flags | m.flags, which is also returned.
uint32_t GrMatrixRowsTimes(GrMatrix* dst, const float r0[4], const float r1[4],
                           const float r2[4], uint32_t flags, const GrMatrix& m);
uint32_t GrMatrixTimesRows(GrMatrix* dst, const GrMatrix& m, const float r0[4],
                           const float r1[4], const float r2[4], uint32_t flags);

// Removes parts in place (GR_STRIP_*): without rotation the 3x3 part becomes
// the diagonal of the row lengths, or the identity when scale goes too;
// without scale each row becomes unit length; without translation t = 0.
// Dropping scale clears flags 0x2 and 0x4, dropping rotation flag 0x1.
void GrMatrixStrip(GrMatrix* m, uint32_t what);

// dst = m followed by the offset (t + offset), and the offset followed by m
// (t + m3x3 . offset). Flags of m.
void GrMatrixTranslateAfter(GrMatrix* dst, const MathVec3& offset, const GrMatrix& m);
void GrMatrixTranslateBefore(GrMatrix* dst, const GrMatrix& m, const MathVec3& offset);

// The inverse of a matrix without non-uniform scale (fatal otherwise) applied
// to a point and to a direction: translation removed, transposed 3x3, divided
// by the squared length of row 0 when the scale flag is set.
MathVec3 GrMatrixInverseTransformPoint(const GrMatrix& m, const MathVec3& point);
MathVec3 GrMatrixInverseRotateVector(const GrMatrix& m, const MathVec3& vector);

// The matrix applied to a point, and its 3x3 part to a direction.
MathVec3 GrMatrixTransformPoint(const GrMatrix& m, const MathVec3& point);
void GrMatrixRotateVector(const GrMatrix& m, MathVec3* out, const MathVec3& vector);

// The row-vector 4x4 form the back end uses. A view or model matrix: column i
// is row i, last column (0, 0, 0, 1). A projection (GrMatrixToBackEnd):
// orthographic ones likewise; perspective ones take the fixed depth mapping
// in which 1/1024 of the far distance maps to 0 and the far distance to 1,
// scaled so that column 3 is (0, 0, 1, 0). A perspective whose third row
// holds a translation or no depth term is fatal.
void GrMatrixToRowVector4(const GrMatrix& m, float out[4][4]);
void GrMatrixToBackEnd(const GrMatrix& m, float out[4][4]);

// The plane through a, b and c with normal unit((c - b) x (a - b)) and
// d = -normal . a.
void GrPlaneFromPoints(MathPlane* out, const MathVec3& a, const MathVec3& b, const MathVec3& c);
