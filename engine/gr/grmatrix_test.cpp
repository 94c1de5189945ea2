// GrMatrix value functions.
#include "engine/gr/grmatrix.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

#include "engine/gr/grmath_reference.inc"

// Copies twelve floats row by row and takes the flags as given instead of measuring them, so a
// test can pair values with flags that GrMatrixFromRows would not have set.
GrMatrix FromArray(const float* values, uint32_t flags) {
    GrMatrix m;
    std::memcpy(m.m, values, sizeof(m.m));
    m.flags = flags;
    return m;
}

void ExpectNearMatrix(const GrMatrix& m, const float* expected, float tolerance) {
    // The tolerance is absolute near zero and relative for large values: with 2e-5, an expected 0
    // allows 2e-5 and an expected 99 allows 2e-3.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m.m[i / 4][i % 4], expected[i], tolerance * (1 + std::fabs(expected[i])))
            << "element " << i;
}

// Goes through GrMatrixFromRows, so the flags are measured: (1, 2, 1) gets 0x6, while (-1, -1, -1)
// gets 0 because its squared lengths are 1.
GrMatrix Scaled(float x, float y, float z) {
    const float r0[4] = {x, 0, 0, 0}, r1[4] = {0, y, 0, 0}, r2[4] = {0, 0, z, 0};
    GrMatrix m;
    GrMatrixFromRows(&m, r0, r1, r2);
    return m;
}

TEST(GrMatrix, RowsAreClassifiedByTheirSquaredLengthsAndOffDiagonalTerms) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // In the 1.004 and 0.996 case the squared lengths 1.008 and 0.992 differ by 0.016, more than
    // 0.01, yet 0 is expected: non-uniform scale is considered only once some row has set the
    // scale flag. 1.006 squared is 1.012 and passes the limit.
    struct Case {
        float rows[3][4];
        uint32_t flags;
    } cases[] = {
        {{{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}}, 0},
        {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}, 0x2},
        {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}, 0x2 | 0x4},
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}}, 0x2 | 0x4},  // only row 2 differs
        {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}}, 0x1},
        {{{2 * c, 2 * s, 0, 0}, {-2 * s, 2 * c, 0, 0}, {0, 0, 2, 0}}, 0x3},
        // The tolerance is on squared lengths: 1.004^2 is within 0.01 of 1.
        {{{1.004f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.996f, 0}}, 0},
        {{{1.006f, 0, 0, 0}, {0, 1.006f, 0, 0}, {0, 0, 1.006f, 0}}, 0x2},
    };
    for (const Case& t : cases) {
        GrMatrix m;
        GrMatrixFromRows(&m, t.rows[0], t.rows[1], t.rows[2]);
        EXPECT_EQ(m.flags, t.flags) << t.rows[0][0] << " " << t.rows[1][1] << " " << t.rows[2][2];
        // A bitwise comparison: classifying must not normalise or otherwise touch the stored rows.
        EXPECT_EQ(std::memcmp(m.m, t.rows, sizeof(m.m)), 0);
    }

    // The planar form measures its two rows only and puts z in the third
    // column's place.
    GrMatrix planar;
    GrMatrixFromAxes2(&planar, MathVec3{2, 0, 5}, MathVec3{0, 2, 6});
    // The third row has length 1 against 2 for the others; had it been measured, non-uniform scale
    // would be set as well.
    EXPECT_EQ(planar.flags, 0x2u);
    const float expected[12] = {2, 0, 0, 5, 0, 2, 0, 6, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(planar.m, expected, sizeof(expected)), 0);
    // The squared lengths 1.25 and 1 give both scale flags and the 0.5 off the diagonal gives
    // rotation. The rows are not orthogonal, but the builder does not measure shear, so 0x8 is not
    // expected.
    GrMatrixFromAxes2(&planar, MathVec3{1, 0.5f, 0}, MathVec3{0, 1, 0});
    EXPECT_EQ(planar.flags, 0x1u | 0x2u | 0x4u);
}

TEST(GrMatrix, MaxScaleReadsRowZeroOrTheLargestRowByTheFlags) {
    GrMatrix m = Scaled(2, 3, 4);
    EXPECT_NEAR(GrMatrixGetMaxScale(m), 4.0f, 0.02f);
    // The rows keep lengths 2, 3 and 4 while the flags change, which shows that the flags choose
    // the path: row 0 alone with plain scale, and a constant 1 without it.
    m.flags = GR_MATRIX_SCALE;
    EXPECT_NEAR(GrMatrixGetMaxScale(m), 2.0f, 0.01f);
    m.flags = 0;
    EXPECT_EQ(GrMatrixGetMaxScale(m), 1.0f);
}

TEST(GrMatrix, InverseMatchesTheReferenceAndMirrorsGiveZeros) {
    for (const GrRefInvert& t : REF_INVERT) {
        GrMatrix m = FromArray(t.m, 0x6);
        GrMatrixInvert(&m);
        ExpectNearMatrix(m, t.inverse, 2e-5f);
        EXPECT_EQ(m.flags, 0x6u);
    }
    const float zeros[12] = {};
    // The determinants are -1, 0 and -1, none of them above the 1e-8 limit.
    for (const GrMatrix& bad : {Scaled(-1, -1, -1), Scaled(1, 1, 0), Scaled(1, -1, 1)}) {
        GrMatrix m = bad;
        // With no translation the last column of the result would be 0 in any case; a 4 there
        // makes the test cover it.
        m.m[0][3] = 4;
        GrMatrixInvert(&m);
        EXPECT_EQ(std::memcmp(m.m, zeros, sizeof(zeros)), 0);
    }
}

TEST(GrMatrix, FastInverseTakesRotationWithUniformScaleAndRefusesTheRest) {
    for (const GrRefRigid& t : REF_RIGID) {
        GrMatrix m = FromArray(t.m, GR_MATRIX_ROTATE | GR_MATRIX_SCALE);
        GrMatrix general = m;
        GrMatrixInvert(&general);
        GrMatrixInvertFast(&m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(m.m[i][j], general.m[i][j], 1e-4f * (1 + std::fabs(general.m[i][j])));
        const MathVec3 image = GrMatrixTransformPoint(m, MathVec3{t.point[0], t.point[1], t.point[2]});
        EXPECT_NEAR(image.x, t.pointImage[0], 1e-3f);
        EXPECT_NEAR(image.y, t.pointImage[1], 1e-3f);
        EXPECT_NEAR(image.z, t.pointImage[2], 1e-3f);
    }
    GrMatrix stretched = Scaled(1, 2, 1);
    EXPECT_ASSERTS(GrMatrixInvertFast(&stretched),
                   "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    // The values are those of the identity; the flag alone must cause the refusal.
    GrMatrix sheared = Scaled(1, 1, 1);
    sheared.flags = GR_MATRIX_SHEAR;
    EXPECT_ASSERTS(GrMatrixInvertFast(&sheared),
                   "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    EXPECT_ASSERTS(GrMatrixInverseTransformPoint(stretched, MathVec3{}),
                   "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
}

TEST(GrMatrix, ProductsApplyTheRightHandMatrixFirstEvenInPlace) {
    const GrMatrix a = FromArray(REF_INVERT[0].m, 0x1);
    const GrMatrix b = FromArray(REF_INVERT[1].m, 0x6);
    const MathVec3 p{1.5f, -2, 0.25f};
    GrMatrix ab;
    EXPECT_EQ(GrMatrixMultiply(&ab, a, b), &ab);
    EXPECT_EQ(ab.flags, 0x7u);
    const MathVec3 direct = GrMatrixTransformPoint(ab, p);
    const MathVec3 stepwise = GrMatrixTransformPoint(a, GrMatrixTransformPoint(b, p));
    EXPECT_NEAR(direct.x, stepwise.x, 1e-4f);
    EXPECT_NEAR(direct.y, stepwise.y, 1e-4f);
    EXPECT_NEAR(direct.z, stepwise.z, 1e-4f);

    // Here the output is also the left operand; further down it is the right one too. A product
    // written straight into dst would overwrite coefficients it still has to read.
    GrMatrix inPlace = a;
    GrMatrixMultiply(&inPlace, inPlace, b);
    // GrMatrix is 52 bytes with no padding, so the comparison covers the values and flags and
    // nothing else. It also demands the same rounding from all three product functions.
    EXPECT_EQ(std::memcmp(&inPlace, &ab, sizeof(ab)), 0);
    inPlace = b;
    EXPECT_EQ(GrMatrixRowsTimes(&inPlace, a.m[0], a.m[1], a.m[2], 0x1, inPlace), 0x7u);
    EXPECT_EQ(std::memcmp(&inPlace, &ab, sizeof(ab)), 0);
    inPlace = a;
    EXPECT_EQ(GrMatrixTimesRows(&inPlace, inPlace, b.m[0], b.m[1], b.m[2], 0x6), 0x7u);
    EXPECT_EQ(std::memcmp(&inPlace, &ab, sizeof(ab)), 0);
}

TEST(GrMatrix, TranslationGoesAfterOrBeforeTheMatrix) {
    const GrMatrix m = Scaled(2, 2, 2);
    GrMatrix after, before;
    GrMatrixTranslateAfter(&after, MathVec3{1, 2, 3}, m);
    GrMatrixTranslateBefore(&before, m, MathVec3{1, 2, 3});
    const MathVec3 a = GrMatrixTransformPoint(after, MathVec3{1, 1, 1});
    const MathVec3 b = GrMatrixTransformPoint(before, MathVec3{1, 1, 1});
    // After: 2 * 1 plus 1, 2 and 3 gives 3, 4, 5. Before: 2 * (1 + 1), 2 * (1 + 2) and 2 * (1 + 3)
    // give 4, 6, 8. Small integers are exact in float, so plain equality holds.
    EXPECT_EQ((std::vector<float>{a.x, a.y, a.z}), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ((std::vector<float>{b.x, b.y, b.z}), (std::vector<float>{4, 6, 8}));
    EXPECT_EQ(after.flags, m.flags);
    EXPECT_EQ(before.flags, m.flags);
}

TEST(GrMatrix, StripRemovesTheNamedPartsAndTheirFlags) {
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    const float r0[4] = {2 * c, 2 * s, 0, 7}, r1[4] = {-3 * s, 3 * c, 0, 8}, r2[4] = {0, 0, 4, 9};
    GrMatrix base;
    GrMatrixFromRows(&base, r0, r1, r2);
    ASSERT_EQ(base.flags, 0x7u);

    GrMatrix m = base;
    GrMatrixStrip(&m, GR_STRIP_ROTATION | GR_STRIP_SCALE);
    const float identityMoved[12] = {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9};
    EXPECT_EQ(std::memcmp(m.m, identityMoved, sizeof(identityMoved)), 0);
    EXPECT_EQ(m.flags, 0u);

    m = base;
    GrMatrixStrip(&m, GR_STRIP_ROTATION);
    const float lengths[3] = {2, 3, 4};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.m[i][j], i == j ? lengths[i] : 0.0f, 0.01f * lengths[i]);
    EXPECT_EQ(m.flags, 0x6u);

    m = base;
    GrMatrixStrip(&m, GR_STRIP_SCALE | GR_STRIP_TRANSLATION);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2], 1.0f,
                    0.01f);
        EXPECT_EQ(m.m[i][3], 0.0f);
    }
    EXPECT_NEAR(m.m[0][1], s, 0.01f);
    EXPECT_EQ(m.flags, 0x1u);
}

TEST(GrMatrix, LookAtBuildsAFrameEvenAlongTheUpAxis) {
    struct Case {
        MathVec3 forward, up;
    } cases[] = {
        {{0, 0, 1}, {0, 1, 0}},
        {{0.6f, 0, 0.8f}, {0, 1, 0}},
        {{0, 1, 0}, {0, 1, 0}},     // forward along up
        {{0, -1, 0}, {0, 1, 0}},    // and against it
        {{0, 0, 2}, {0, 0, 1}},     // not of unit length: row 2 keeps it
        {{1, 0, 0}, {1, 0, 0}},
    };
    const MathVec3 eye{3, 4, 5};
    for (const Case& t : cases) {
        GrMatrix m;
        // Where forward is parallel to up the cross product is zero, and normalising it would give
        // values that are not finite; the checks below hold the fallback to a proper frame.
        GrMatrixLookAt(&m, eye, t.forward, t.up);
        EXPECT_EQ(m.flags, GR_MATRIX_ROTATE);
        EXPECT_EQ((std::vector<float>{m.m[2][0], m.m[2][1], m.m[2][2]}),
                  (std::vector<float>{t.forward.x, t.forward.y, t.forward.z}));
        // Rows 0 and 1 alone are tested for unit length, as row 2 keeps the length of forward, 2
        // in one case.
        for (int i = 0; i < 2; ++i) {
            const float* r = m.m[i];
            EXPECT_TRUE(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]));
            EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1.0f, 1e-5f);
            EXPECT_NEAR(r[0] * t.forward.x + r[1] * t.forward.y + r[2] * t.forward.z, 0.0f, 1e-5f);
        }
        EXPECT_NEAR(m.m[0][0] * m.m[1][0] + m.m[0][1] * m.m[1][1] + m.m[0][2] * m.m[1][2], 0.0f,
                    1e-5f);
        // The eye maps to the origin.
        const MathVec3 at = GrMatrixTransformPoint(m, eye);
        EXPECT_NEAR(at.x, 0, 1e-5f);
        EXPECT_NEAR(at.y, 0, 1e-5f);
        EXPECT_NEAR(at.z, 0, 1e-5f);
    }
    // x to the right, y up, z forward.
    GrMatrix m;
    // up x forward is (1, 0, 0) and forward x that is (0, 1, 0), so the frame is the identity.
    GrMatrixLookAt(&m, MathVec3{}, MathVec3{0, 0, 1}, MathVec3{0, 1, 0});
    const float expected[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(m.m[i / 4][i % 4], expected[i]) << i;
}

TEST(GrMatrix, BackEndFormMapsTheNearPlaneToZeroAndTheFarPlaneToOne) {
    const float depth = 500;
    const float r0[4] = {1.25f, 0, 0, 0}, r1[4] = {0, 1.6f, 0, 0}, r2[4] = {0, 0, 1 / depth, 0};
    GrMatrix p;
    GrMatrixFromRows(&p, r0, r1, r2);
    p.flags = 0x6;
    float m[4][4];
    GrMatrixToBackEnd(p, m);
    EXPECT_EQ((std::vector<float>{m[0][3], m[1][3], m[2][3], m[3][3]}),
              (std::vector<float>{0, 0, 1, 0}));
    // With near at far / 1024, z / w is 1024/1023 * (1 - near / distance). At half the far
    // distance near / distance is 2/1024, which gives 1022/1023.
    for (auto [distance, expected] : {std::pair{depth / 1024, 0.0f}, std::pair{depth, 1.0f},
                                      std::pair{depth / 2, 1.0f - 1.0f / 1023}}) {
        const float z = distance * m[2][2] + m[3][2];
        const float w = distance * m[2][3] + m[3][3];
        EXPECT_NEAR(z / w, expected, 1e-6f) << distance;
    }

    // Orthographic: the row-vector form of the rows.
    p.flags = 0x16;
    GrMatrixToBackEnd(p, m);
    EXPECT_EQ(m[0][0], 1.25f);
    EXPECT_EQ(m[2][2], 1 / depth);
    EXPECT_EQ(m[3][3], 1.0f);

    // A translation after the projection breaks the form.
    p.flags = 0x6;
    // The third row's translation lands in m[3][3] of the row-vector form, which a perspective
    // needs to be 0.
    p.m[2][3] = 0.5f;
    EXPECT_ASSERTS(GrMatrixToBackEnd(p, m), "m[3][3] == 0");
    p.m[2][3] = 0;
    p.m[2][2] = 0;
    EXPECT_ASSERTS(GrMatrixToBackEnd(p, m), "m[2][3]");
}

}  // namespace
