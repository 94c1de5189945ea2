// Numeric primitives for inner loops: float-to-integer rounding that never
// touches the floating-point control word, bit scans, table approximations of
// 1/x, 1/sqrt(x) and sqrt(x), and small 2-D and 3-D geometry.
//
// Floats are IEEE single precision throughout. Every function is pure (or
// writes only through its output pointers); any thread may call.
#pragma once

#include <bit>
#include <cstdint>

#include "base/os/oserr.h"

// A point or a vector.
struct MathVec2 {
    float x, y;
};
struct MathVec3 {
    float x, y, z;
};

struct MathCircle {
    float x, y;  // centre
    float radius;
};

// An axis-aligned rectangle: x0 <= x < x1, y0 <= y < y1; empty when
// x0 >= x1 or y0 >= y1.
struct MathRect {
    float x0, y0, x1, y1;
};

// The points p with nx * p.x + ny * p.y + nz * p.z + d = 0; (nx, ny, nz) is a
// unit normal.
struct MathPlane {
    float nx, ny, nz, d;
};

// ---------------------------------------------------------------------------
// Rounding.
//
// Adding 1.5 * 2^23 to a float of magnitude below 2^22 leaves a sum in
// [2^23, 2^24), whose unit in the last place is 1: the addition itself rounds
// to an integer (to nearest, ties to even: the default mode, never changed by
// this program) and that integer sits in the low mantissa bits. The signed
// family adds 1.75 * 2^23 instead, so that a negative value still leaves a
// positive offset 0x200000 + n in the low 22 bits.
//
// The signed functions take val in [-0x1FFFFF, 0x1FFFFF]; the unsigned ones in
// [-0.5, 0x3FFFFF] (floor: [0, 0x3FFFFF]). Anything else, NaN included, is a
// fatal assertion.

inline uint32_t IMathFloatBits(float f) {
    return std::bit_cast<uint32_t>(f);
}

inline float IMathBitsFloat(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Nearest integer, ties to even, for |val| <= 0x1FFFFF.
inline int IMathRoundSigned(float val) {
    float sum = val + 14680064.0f;  // 1.75 * 2^23
    return static_cast<int>(IMathFloatBits(sum) & 0x3FFFFF) - 0x200000;
}

// Nearest integer, ties to even, for val in [-0.5, 0x3FFFFF].
inline unsigned IMathRoundUnsigned(float val) {
    float sum = val + 12582912.0f;  // 1.5 * 2^23
    return IMathFloatBits(sum) & 0x3FFFFF;
}

// Nearest integer; a value halfway between two goes to the even one.
inline int MathRoundToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return IMathRoundSigned(val);
}

inline int MathCeilToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    int rounded = IMathRoundSigned(val);
    return static_cast<float>(rounded) < val ? rounded + 1 : rounded;
}

inline int MathFloorToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    int rounded = IMathRoundSigned(val);
    return static_cast<float>(rounded) > val ? rounded - 1 : rounded;
}

inline float MathRound(float val) {
    return static_cast<float>(MathRoundToInt(val));
}

inline float MathCeil(float val) {
    return static_cast<float>(MathCeilToInt(val));
}

inline float MathFloor(float val) {
    return static_cast<float>(MathFloorToInt(val));
}

// Nearest unsigned integer, ties to even (so -0.5 gives 0).
inline unsigned MathRoundToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    return IMathRoundUnsigned(val);
}

inline unsigned MathCeilToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    unsigned rounded = IMathRoundUnsigned(val);
    return static_cast<float>(rounded) < val ? rounded + 1 : rounded;
}

inline unsigned MathFloorToUnsigned(float val) {
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    unsigned rounded = IMathRoundUnsigned(val);
    return static_cast<float>(rounded) > val ? rounded - 1 : rounded;
}

// ---------------------------------------------------------------------------
// Bit scans.

// Index of the highest set bit; 0 for both 0 and 1.
inline unsigned MathHighBitPos(uint32_t value) {
    return value ? static_cast<unsigned>(std::bit_width(value)) - 1 : 0;
}

// Index of the lowest set bit; value must not be 0.
inline unsigned MathLowBitPos(uint32_t value) {
    ASSERT(value);
    return static_cast<unsigned>(std::countr_zero(value));
}

// True when value is a power of two (1 included); false for 0.
inline bool MathIsPow2(uint32_t value) {
    return std::has_single_bit(value);
}

// ---------------------------------------------------------------------------
// Table approximations: one lookup and one integer add on the float's bits,
// overwriting the float in place. Relative error below 0.5 %. They give no
// meaningful result for 0, denormals, infinities or NaN, nor for negative
// arguments of the square roots; the reciprocal also needs |x| below 2^126 so
// that the result is not denormal.

// Indexed by the top 8 mantissa bits: each bucket's midpoint reciprocal.
extern const uint32_t g_mathRecipTable[256];
// Indexed by the exponent's lowest bit and the top 7 mantissa bits.
extern const uint32_t g_mathRecipSqrtTable[256];
extern const uint32_t g_mathSqrtTable[256];

// *val = about 1 / *val; either sign.
inline void MathFastRecip(float* val) {
    uint32_t bits = IMathFloatBits(*val);
    // Subtracting the exponent (and sign) field negates the exponent and
    // keeps the sign; the wrap-around is intended.
    uint32_t result =
        g_mathRecipTable[(bits & 0x7FFFFF) >> 15] - ((bits & 0xFF800000) + 0x817FFFFF);
    *val = IMathBitsFloat(result);
}

// *val = about 1 / sqrt(*val); *val > 0.
inline void MathFastRecipSqrt(float* val) {
    uint32_t bits = IMathFloatBits(*val);
    uint32_t result = g_mathRecipSqrtTable[(bits >> 16) & 0xFF] - ((bits >> 24) << 23) + 0x5E800000;
    *val = IMathBitsFloat(result);
}

// *val = about sqrt(*val); *val > 0.
inline void MathFastSqrt(float* val) {
    uint32_t bits = IMathFloatBits(*val);
    uint32_t result = g_mathSqrtTable[(bits >> 16) & 0xFF] + (((bits >> 24) + 0x3F) << 23);
    *val = IMathBitsFloat(result);
}

// ---------------------------------------------------------------------------
// Geometry. Output pointers may point at an input.

// The point of segment a-b closest to p: a when the projection of p falls at
// or before a, b when at or beyond b (and a when a equals b).
void MathClosestPointOnSegment3(MathVec3* out, const MathVec3& p, const MathVec3& a,
                                const MathVec3& b);

// Squared distance from p to segment a-b. The Param form also writes the
// parameter t in [0, 1] of the closest point a + t (b - a) (0 when a equals b).
float MathDistSqPointSegment2(const MathVec2& p, const MathVec2& a, const MathVec2& b);
float MathDistSqPointSegment2Param(const MathVec2& p, const MathVec2& a, const MathVec2& b,
                                   float* t);

// The parameters t1 <= t2 where the line p + t d meets the circle's edge.
// False when d is the zero vector or the line misses the circle; t1 and t2 are
// written only when true (equal for a tangent).
bool MathIntersectLineCircle(const MathCircle& circle, const MathVec2& p, const MathVec2& d,
                             float* t1, float* t2);

// As MathIntersectLineCircle for the segment p to p + d: true when an
// intersection lies on the segment (t1 or t2 in [0, 1]) or the segment lies
// wholly inside the circle (t1 < 0 and t2 > 1). t1 and t2 are written only
// when true.
bool MathIntersectSegmentCircle(const MathCircle& circle, const MathVec2& p, const MathVec2& d,
                                float* t1, float* t2);

// The parameters of the intersection p + t d = q + u e of two lines. False
// (nothing written) when d x e is 0: parallel lines or a zero direction.
bool MathIntersectLines2(const MathVec2& p, const MathVec2& d, const MathVec2& q,
                         const MathVec2& e, float* t, float* u);

// True when the segments p to p + d and q to q + e meet (end points count).
// Parallel segments never meet, even when they overlap on one line.
bool MathIntersectSegments2(const MathVec2& p, const MathVec2& d, const MathVec2& q,
                            const MathVec2& e);

// The plane through a, b and c: n = the unit vector of (c - b) x (a - b), so
// that a, b, c run counter-clockwise seen from the side n points to, and
// d = -n . a. Collinear points give the zero normal and d = 0.
void MathPlaneFromPoints(MathPlane* out, const MathVec3& a, const MathVec3& b, const MathVec3& c);

// The unit vector of src. A vector of length 0 (every component +0 or -0)
// gives the zero vector. The length is taken in double precision, so tiny and
// huge finite vectors normalise too.
void MathNormalize2To(MathVec2* dst, const MathVec2& src);
void MathNormalize3To(MathVec3* dst, const MathVec3& src);

// Normalises v in place and returns its former length; a vector of length 0
// is left as it is and 0 returned.
float MathNormalize2Self(MathVec2* v);
float MathNormalize3Self(MathVec3* v);

// The smaller / larger of two floats: a only when it is strictly smaller
// (larger) than b, otherwise b, so a tie or an unordered comparison (either
// one NaN) answers b. A caller that wants a NaN ignored passes it first.
inline float MathMin(const float* a, const float* b) {
    return *b > *a ? *a : *b;
}

inline float MathMax(const float* a, const float* b) {
    return *b < *a ? *a : *b;
}

// The overlap of two rectangles: the larger of the minima and the smaller of
// the maxima. Rectangles that do not overlap give an empty one (x0 >= x1 or
// y0 >= y1). out may point at a or b.
inline void MathRectIntersect(MathRect* out, const MathRect& a, const MathRect& b) {
    // b first: a tie or a NaN in b answers a's edge.
    const MathRect r{MathMax(&b.x0, &a.x0), MathMax(&b.y0, &a.y0), MathMin(&b.x1, &a.x1),
                     MathMin(&b.y1, &a.y1)};
    *out = r;
}

// ---------------------------------------------------------------------------
// Critically damped smoothing. Each call moves the value toward the target
// over the elapsed seconds dt (dt >= 0, smoothTime > 0) and updates the
// velocity, with exp(-x) taken as 1 / (1 + x + x^2/2 + x^3/6):
//   omega = 2 / smoothTime, k = that of x = omega dt;
//   change = value - target, temp = dt (velocity + omega change);
//   value = target + k (change + temp), velocity = k (velocity - omega temp).
// The two- and three-component forms use one k for every component.
struct MathSmoothDampValue {
    float smoothTime, value, target, velocity;
};
struct MathSmoothDampValue2 {
    float smoothTime;
    MathVec2 value, target, velocity;
};
struct MathSmoothDampValue3 {
    float smoothTime;
    MathVec3 value, target, velocity;
};
void MathSmoothDamp(MathSmoothDampValue* record, float dt);
void MathSmoothDamp2(MathSmoothDampValue2* record, float dt);
void MathSmoothDamp3(MathSmoothDampValue3* record, float dt);

// out = a + (b - a) t per component; out may point at a or b.
inline void MathLerp2(MathVec2* out, const MathVec2& a, const MathVec2& b, float t) {
    const MathVec2 r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    *out = r;
}

// out = a + (b - a) t per component; out may point at a or b.
void MathLerp3(MathVec3* out, const MathVec3& a, const MathVec3& b, float t);
// v turned about the unit vector axis by angle radians (right-handed about
// the axis as the cross product v x axis leads it):
//   out = v cos(angle) + (v x axis) sin(angle) + axis (axis . v)(1 - cos(angle)).
// out may point at v or axis.
void MathRotateAboutAxis3(MathVec3* out, const MathVec3& v, const MathVec3& axis, float angle);
// out[i] = a[i] + b[i] for four floats; out may point at a or b.
void MathAdd4(float out[4], const float a[4], const float b[4]);

// The unit vector of v (MathNormalize3To).
inline void Vec3Normalized(MathVec3* out, const MathVec3& v) {
    MathNormalize3To(out, v);
}

// Component-wise vector arithmetic. Each reads all of its inputs before it
// forms the result, so v = Vec2Scale(v, 2) doubles v in place.
inline MathVec2 Vec2Add(const MathVec2& a, const MathVec2& b) {
    return {b.x + a.x, b.y + a.y};
}
inline MathVec2 Vec2Sub(const MathVec2& a, const MathVec2& b) {
    return {a.x - b.x, a.y - b.y};
}
inline MathVec2 Vec2Scale(const MathVec2& a, float s) {
    return {a.x * s, a.y * s};
}
inline float Vec3LengthSquared(const MathVec3& v) {
    return (v.x * v.x + v.y * v.y) + v.z * v.z;
}

// About the unit vector of v, by the table reciprocal root (relative error
// below 0.5 %); the zero vector gives the zero vector, as the table's root of
// 0 is a large finite number. out may point at v. Returns out. For the exact
// unit vector use MathNormalize2To.
inline MathVec2* MathNormalize2(MathVec2* out, const MathVec2& v) {
    float r = v.x * v.x + v.y * v.y;
    MathFastRecipSqrt(&r);
    const MathVec2 result{v.x * r, v.y * r};
    *out = result;
    return out;
}

inline MathVec3 Vec3Add(const MathVec3& a, const MathVec3& b) {
    return {b.x + a.x, b.y + a.y, b.z + a.z};
}
inline MathVec3 Vec3Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline MathVec3 Vec3Scale(const MathVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float Vec3Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline MathVec3 Vec3Cross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// a + (b - a) t per component.
inline MathVec3 Vec3Lerp(const MathVec3& a, const MathVec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
