// Transform stacks, projections and picking.
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/grtrans_int.h"
#include "testsupport/vh_test.h"

namespace {

#include "engine/gr/grmath_reference.inc"

// Angles in these tests are radians; GRTRANS_PI / 2 gives a half angle of 45 degrees, whose
// tangent is 1, so expected extents can be worked out by hand.
constexpr float GRTRANS_PI = 3.14159265358979f;

// The stacks outlive a single test, so the fixture resets them on both sides: no test inherits
// slots, levels or matrices, and none leaves a full or pushed stack to whatever runs next.
class GrTransTest : public ::testing::Test {
protected:
    void SetUp() override { IGrTransformResetAll(); }
    void TearDown() override { IGrTransformResetAll(); }
};

// Returns the matrix by value on purpose. The pointer from GrTransformGetCurrent refers to a slot
// that a later translation may change in place, so a kept pointer would not preserve the earlier
// state.
GrMatrix Copy(uint32_t transform) {
    return *GrTransformGetCurrent(transform);
}

// Compares bytes, flags included, so 0.0f and -0.0f count as different. That suits checks that a
// saved matrix was left untouched, not checks of computed values.
bool Same(const GrMatrix& a, const GrMatrix& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The tolerance is absolute near zero and relative for large values: 1e-5 allows 1e-5 at an
// expected 0, but about 0.02 at 2058.
void ExpectNear(const MathVec3& got, const float* expected, float tolerance) {
    EXPECT_NEAR(got.x, expected[0], tolerance * (1 + std::fabs(expected[0])));
    EXPECT_NEAR(got.y, expected[1], tolerance * (1 + std::fabs(expected[1])));
    EXPECT_NEAR(got.z, expected[2], tolerance * (1 + std::fabs(expected[2])));
}

// Runs the same save, change and restore on all five stacks. Rotation and translation come first
// so that the restored matrix is not simply the identity.
TEST_F(GrTransTest, PopRestoresTheMatrixBitForBit) {
    const MathVec3 axis{0, 0.6f, 0.8f};
    for (uint32_t transform : {0u, 1u, 2u, 3u, 4u}) {
        GrTransformRotate(transform, 0.3f, &axis);
        const MathVec3 offset{1.25f, -3, 7};
        GrTransformTranslate(transform, &offset);
        const GrMatrix before = Copy(transform);
        // Read for every stack, not just 0: for stack 0 it shows that the pop brings the inverse
        // back, for the others that their operations leave it alone. After the first round it is
        // no longer the identity, so a stray reset would show.
        const GrMatrix inverseBefore = *IGrTransformGetProjectionInverse();
        GrTransformPush(transform);
        GrTransformTranslate(transform, &offset);
        GrTransformRotate(transform, 1.1f, &axis);
        // Without this check the test would also pass if the two operations after the push did
        // nothing.
        EXPECT_FALSE(Same(Copy(transform), before));
        GrTransformPop(transform, 1);
        EXPECT_TRUE(Same(Copy(transform), before)) << transform;
        EXPECT_TRUE(Same(*IGrTransformGetProjectionInverse(), inverseBefore)) << transform;
    }
}

// Slots show whether an operation wrote in place or into a new slot. In place is allowed only
// while no level has saved the current slot; otherwise a later pop would return a changed matrix.
TEST_F(GrTransTest, TranslationsChangeTheirSlotInPlaceUnlessAnOuterLevelSavedIt) {
    const MathVec3 offset{1, 2, 3};
    GrTransformTranslate(2, &offset);  // slot 0 is the base level's saved slot
    EXPECT_EQ(IGrTransformGetSlot(2), 1u);
    GrTransformTranslate(2, &offset);
    EXPECT_EQ(IGrTransformGetSlot(2), 1u);
    // With no rotation or scale the offsets simply add up: 3 + 3 = 6 here, and 12 after two more
    // translations below.
    EXPECT_EQ(Copy(2).m[2][3], 6.0f);

    // The push saves slot 1, so the next translation has to move on to slot 2. The one after it
    // finds slot 2 unsaved and stays there.
    GrTransformPush(2);
    const GrMatrix pushed = Copy(2);
    GrTransformTranslate(2, &offset);
    EXPECT_EQ(IGrTransformGetSlot(2), 2u);
    GrTransformTranslate(2, &offset);
    EXPECT_EQ(IGrTransformGetSlot(2), 2u);
    EXPECT_EQ(Copy(2).m[2][3], 12.0f);
    GrTransformPop(2, 1);
    EXPECT_TRUE(Same(Copy(2), pushed));

    // Strip follows the same rule.
    GrTransformPush(2);
    GrTransformStrip(2, GR_STRIP_TRANSLATION);
    EXPECT_EQ(IGrTransformGetSlot(2), 2u);
    // The second strip has nothing left to remove; what counts is that it takes no further slot.
    GrTransformStrip(2, GR_STRIP_TRANSLATION);
    EXPECT_EQ(IGrTransformGetSlot(2), 2u);
    GrTransformPop(2, 1);
    EXPECT_TRUE(Same(Copy(2), pushed));
}

// Identity and load do not depend on the previous matrix, so the slots used since the last push
// can be reused. The new matrix goes into the slot right after the one the level saved.
TEST_F(GrTransTest, IdentityAndLoadRestartAboveTheSlotOfTheLevel) {
    const MathVec3 axis{1, 0, 0};
    for (int i = 0; i < 40; ++i)
        GrTransformRotate(2, 0.1f, &axis);
    GrTransformSetIdentity(2);
    // The 40 rotations took a slot each, yet the stack is back at 1, just above the base level's
    // saved slot 0.
    EXPECT_EQ(IGrTransformGetSlot(2), 1u);
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    EXPECT_TRUE(Same(Copy(2), identity));

    GrTransformRotate(2, 0.1f, &axis);
    GrTransformPush(2);  // saves slot 2
    // Moves to slot 3. The load then restarts at 2 + 1 = 3 as well, where simply taking the next
    // slot would give 4.
    GrTransformRotate(2, 0.1f, &axis);
    GrMatrix loaded = identity;
    loaded.m[0][3] = 9;
    // Same compares the flags too, so a nonzero value shows that the load takes them over along
    // with the numbers.
    loaded.flags = 0x1;
    GrTransformLoad(2, &loaded);
    EXPECT_EQ(IGrTransformGetSlot(2), 3u);
    EXPECT_TRUE(Same(Copy(2), loaded));
}

// Each rotation takes a new slot, and slot 0 is taken from the start, so 95 rotations fill slots 1
// to 95 and the 96th asserts.
TEST_F(GrTransTest, NinetyFiveOperationsFitOnALevel) {
    const MathVec3 axis{0, 1, 0};
    for (int i = 0; i < 95; ++i)
        GrTransformRotate(2, 0.01f, &axis);
    EXPECT_EQ(IGrTransformGetSlot(2), 95u);
    EXPECT_ASSERTS(GrTransformRotate(2, 0.01f, &axis), "m_matrixIndex != MATRIX_COUNT");

    IGrTransformResetAll();
    // The identity itself takes slot 1, which leaves room for 94 rotations instead of 95 before
    // the limit is hit.
    GrTransformSetIdentity(2);
    for (int i = 0; i < 94; ++i)
        GrTransformRotate(2, 0.01f, &axis);
    EXPECT_ASSERTS(GrTransformRotate(2, 0.01f, &axis), "m_matrixIndex != MATRIX_COUNT");
}

// Covers both ends of the level range: a pop must have a nonzero count no larger than the current
// level, and a push must find a free level.
TEST_F(GrTransTest, LevelLimitsAndRestore) {
    const MathVec3 offset{1, 0, 0};
    EXPECT_ASSERTS(GrTransformPop(2, 1), "m_pushIndex >= popCount");
    EXPECT_ASSERTS(GrTransformPop(2, 0), "popCount");
    // Levels 0 to 29 exist, so 29 pushes succeed from the base and the 30th asserts. A single pop
    // of 29 then returns to level 0.
    for (int i = 0; i < 29; ++i)
        GrTransformPush(2);
    EXPECT_EQ(IGrTransformGetLevel(2), 29u);
    EXPECT_ASSERTS(GrTransformPush(2), "m_pushIndex != PUSH_COUNT");
    GrTransformPop(2, 29);

    // Restore(1) returns to the matrix of the last push and keeps the level.
    GrTransformTranslate(2, &offset);
    GrTransformPush(2);
    const GrMatrix pushed = Copy(2);
    GrTransformTranslate(2, &offset);
    GrTransformTranslate(2, &offset);
    GrTransformRestore(2, 1);
    EXPECT_EQ(IGrTransformGetLevel(2), 1u);
    EXPECT_TRUE(Same(Copy(2), pushed));
    // Restore(2) one level further up: level 1 again, with the matrix saved
    // by its push.
    GrTransformPush(2);
    GrTransformTranslate(2, &offset);
    GrTransformRestore(2, 2);
    EXPECT_EQ(IGrTransformGetLevel(2), 1u);
    EXPECT_TRUE(Same(Copy(2), pushed));
}

// Each bad argument violates one condition, and the expected text names it, so a different
// assertion firing first would not count as a pass.
TEST_F(GrTransTest, OperationsCheckTheirArguments) {
    const MathVec3 one{1, 1, 1};
    const MathVec3 bad{1, 0, 1};
    // The squared length is 1 + 0.04 = 1.04, which misses 1 by more than the allowed 0.02.
    const MathVec3 longAxis{1, 0.2f, 0};
    // shortUp has length 0.98, off by 0.02 where only less than 0.01 is accepted.
    const MathVec3 eye{0, 0, 0}, target{0, 0, 1}, shortUp{0, 0.98f, 0};
    const GrRect rect{-1, -1, 1, 1};
    // Index 5 reads the kept inverse in the test accessors, but the public operations refuse it;
    // only operations on stack 0 may change it.
    EXPECT_ASSERTS(GrTransformSetIdentity(5), "transform < GR_TRANSFORMS");
    EXPECT_ASSERTS(GrTransformGetCurrent(7), "transform < GR_TRANSFORMS");
    EXPECT_ASSERTS(GrTransformScale(1, &one), "transform != GR_TRANSFORM_VIEW");
    EXPECT_ASSERTS(GrTransformScale(2, &bad), "scale->x > 0 && scale->y > 0 && scale->z > 0");
    EXPECT_ASSERTS(GrTransformScaleUniform(2, 10000), "scale > 0 && scale < 10000.0f");
    EXPECT_ASSERTS(GrTransformRotate(2, 1, &longAxis), "fabs(magSq - 1.0f) < 0.02f");
    EXPECT_ASSERTS(GrTransformLookAt(1, &eye, &target, &shortUp), "fabs(upMag - 1.0f) < 0.01f");
    EXPECT_ASSERTS(GrTransformSetProjection(1, &rect, 10), "transform != GR_TRANSFORM_VIEW");
    // The valid kinds are 0 to 2, so 3 is the first value that reaches the switch's failure case.
    EXPECT_ASSERTS(GrTransformSetPerspective(0, 1, 10, 1, EGrPerspectiveType(3)),
                   "No valid case for switch variable 'EGrPerspectiveType'");
    // Texture and extra stacks take any scale (mirroring texture coordinates).
    const MathVec3 mirror{-1, 1, 0.5f};
    GrTransformScale(3, &mirror);
    GrTransformScale(4, &mirror);
    GrTransformScaleUniform(3, -2);
    // The mirror's -1 times the uniform -2 gives 2.
    EXPECT_EQ(Copy(3).m[0][0], 2.0f);
}

// The flags record what kind of matrix a stack holds, and other operations choose or refuse a path
// by them, so they are checked exactly for scales and rectangle mappings.
TEST_F(GrTransTest, OperationFlags) {
    struct Case {
        MathVec3 scale;
        uint32_t flags;
    } scales[] = {
        {{2, 2, 2}, 0x2},
        {{2, 2, 3}, 0x6},
        {{1, 1, 1.005f}, 0x2},  // (sy - sz)^2 below 0.0001
        {{1, 1, 1.02f}, 0x6},
    };
    // A scale counts as uniform within a squared difference of 0.0001: 1.005 against 1 gives
    // 0.000025 and passes, 1.02 gives 0.0004 and sets 0x4 as well. The translation in the combined
    // call adds no flag.
    for (const Case& t : scales) {
        GrTransformSetIdentity(2);
        GrTransformScale(2, &t.scale);
        EXPECT_EQ(Copy(2).flags, t.flags) << t.scale.z;
        // Starts afresh, since otherwise the flags and scale of the first call would carry over
        // into the second check.
        GrTransformSetIdentity(2);
        const MathVec3 offset{1, 2, 3};
        GrTransformScaleTranslate(2, &t.scale, &offset);
        EXPECT_EQ(Copy(2).flags, t.flags) << t.scale.z;
    }

    // The expected rows follow from the size ratio and the rectangles' centres. In the third case
    // the width ratio is 4 / 2 = 2 and the translation is the centre difference 2 - 1 plus the
    // offset 1, so 2. With depth set, the offset 0.5 lands in column 2 instead, to be multiplied
    // by z, and flag 0x8 appears.
    struct RectCase {
        GrRect a, b;
        MathVec3 offset, scale;
        bool depth;
        uint32_t flags;
        float row0[4];
    } rects[] = {
        {{0, 0, 2, 2}, {10, 0, 12, 2}, {0, 0, 0}, {1, 1, 1}, false, 0x0, {1, 0, 0, 10}},
        {{0, 0, 2, 2}, {0, 0, 4, 4}, {0, 0, 0}, {1, 1, 1}, false, 0x2, {2, 0, 0, 1}},
        {{0, 0, 2, 2}, {0, 0, 4, 2}, {1, 0, 0}, {1, 1, 1}, false, 0x6, {2, 0, 0, 2}},
        {{0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 0}, {3, 3, 1}, false, 0x2, {3, 0, 0, 0}},
        {{0, 0, 2, 2}, {0, 0, 2, 2}, {0.5f, 0, 0}, {1, 1, 1}, true, 0x8, {1, 0, 0.5f, 0}},
        {{0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 0}, {1, 1, 1}, true, 0x0, {1, 0, 0, 0}},
    };
    for (const RectCase& t : rects) {
        GrTransformSetIdentity(3);
        GrTransformMapRect(3, &t.a, &t.b, &t.offset, &t.scale, t.depth);
        EXPECT_EQ(Copy(3).flags, t.flags) << t.b.x0 << " " << t.b.x1;
        // Sixteen bytes are the four floats of row 0, compared bit for bit.
        EXPECT_EQ(std::memcmp(Copy(3).m[0], t.row0, 16), 0) << t.b.x0 << " " << t.b.x1;
    }
    const GrRect a{0, 0, 1, 1};
    const MathVec3 zero{0, 0, 0}, one{1, 1, 1};
    EXPECT_ASSERTS(GrTransformMapRect(1, &a, &a, &zero, &one, false),
                   "transform != GR_TRANSFORM_VIEW");
}

// Checks the inverse operations against reference values: the cheap inverse for rotation with
// uniform scale, and the full inversion for general matrices.
TEST_F(GrTransTest, InversePathsMatchTheReference) {
    // Rotation with uniform scale: the rigid inverse.
    for (const GrRefRigid& t : REF_RIGID) {
        GrMatrix m;
        std::memcpy(m.m, t.m, sizeof(m.m));
        // Copying the numbers leaves the flags unset, and the inverse path checks the flags rather
        // than the numbers, so they must be set to match the matrix.
        m.flags = GR_MATRIX_ROTATE | GR_MATRIX_SCALE;
        GrTransformLoad(2, &m);
        MathVec3 p{t.point[0], t.point[1], t.point[2]};
        GrTransformPoints(2, true, 1, &p);
        ExpectNear(p, t.pointImage, 2e-4f);
        MathVec3 d{t.direction[0], t.direction[1], t.direction[2]};
        GrTransformVectors(2, true, 1, &d);
        ExpectNear(d, t.directionImage, 2e-4f);
        // And forwards again.
        GrTransformPoints(2, false, 1, &p);
        ExpectNear(p, t.point, 2e-4f);
    }
    // General matrices: the full inverse; the inverse paths refuse
    // non-uniform scale.
    for (const GrRefInvert& t : REF_INVERT) {
        GrMatrix m;
        std::memcpy(m.m, t.m, sizeof(m.m));
        // These bits include the non-uniform one, which is what makes the inverse path below
        // assert. GrTransformInvert accepts the same matrix.
        m.flags = 0x7;
        GrTransformLoad(4, &m);
        MathVec3 p{1, 2, 3};
        EXPECT_ASSERTS(GrTransformPoints(4, true, 1, &p), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
        GrTransformInvert(4);
        // i / 4 is the row and i % 4 the column: i = 7 checks m[1][3].
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(Copy(4).m[i / 4][i % 4], t.inverse[i], 2e-5f * (1 + std::fabs(t.inverse[i])));
    }
}

// A perspective is flagged as non-uniformly scaled, which the inverse path refuses on other
// stacks. Stack 0 therefore carries its inverse along through each operation, and this test checks
// that the pair stays matched.
TEST_F(GrTransTest, StackZeroKeepsItsInverseThroughAPerspective) {
    for (const GrRefProjectionChain& t : REF_PROJECTION_CHAINS) {
        // The operations multiply onto the current matrix, so each chain has to begin at the
        // identity.
        GrTransformSetIdentity(0);
        GrTransformSetPerspective(0, t.fov, t.depth, t.aspect, EGrPerspectiveType(t.kind));
        const MathVec3 axis{t.axis[0], t.axis[1], t.axis[2]};
        GrTransformRotate(0, t.angle, &axis);
        const MathVec3 scale{t.scale[0], t.scale[1], t.scale[2]};
        const MathVec3 offset{t.offset[0], t.offset[1], t.offset[2]};
        GrTransformScaleTranslate(0, &scale, &offset);
        const MathVec3 move{t.move[0], t.move[1], t.move[2]};
        GrTransformTranslate(0, &move);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(Copy(0).m[i / 4][i % 4], t.m[i], 1e-5f * (1 + std::fabs(t.m[i])));
        MathVec3 p{t.point[0], t.point[1], t.point[2]};
        GrTransformPoints(0, true, 1, &p);
        ExpectNear(p, t.image, 1e-4f);

        // Inverting stack 0 swaps the matrix and its kept inverse.
        const GrMatrix m = Copy(0);
        const GrMatrix kept = *IGrTransformGetProjectionInverse();
        GrTransformInvert(0);
        EXPECT_TRUE(Same(Copy(0), kept));
        EXPECT_TRUE(Same(*IGrTransformGetProjectionInverse(), m));
    }
    // A reset, push and pop move the kept inverse along.
    GrTransformSetIdentity(0);
    EXPECT_EQ(IGrTransformGetSlot(5), 1u);
    GrTransformPush(0);
    EXPECT_EQ(IGrTransformGetLevel(5), 1u);
    GrTransformScaleUniform(0, 4);
    // Scaling by 4 scales the inverse by 1 / 4, which is exact in binary, so the test can ask for
    // equality.
    EXPECT_EQ(IGrTransformGetProjectionInverse()->m[1][1], 0.25f);
    GrTransformPop(0, 1);
    EXPECT_EQ(IGrTransformGetProjectionInverse()->m[1][1], 1.0f);

    // Directions go through the kept inverse's linear part.
    GrTransformSetPerspective(0, GRTRANS_PI / 2, 100, 2, GR_PERSPECTIVE_VERTICAL);
    MathVec3 d{0.5f, -1, 1};
    GrTransformVectors(0, true, 1, &d);
    const float farPoint[3] = {100, -100, 100};
    ExpectNear(d, farPoint, 1e-6f);
    // Stripping stack 0 strips its kept inverse the same way.
    GrTransformSetIdentity(0);
    const MathVec3 offset{1, 2, 3};
    GrTransformScaleUniform(0, 2);
    GrTransformTranslate(0, &offset);
    GrTransformStrip(0, GR_STRIP_SCALE | GR_STRIP_TRANSLATION);
    for (const GrMatrix* m : {GrTransformGetCurrent(0), IGrTransformGetProjectionInverse()}) {
        // The stripped scale only has to return to 1 within 0.005, while the translation and the
        // flags must be exactly zero.
        EXPECT_NEAR(m->m[0][0], 1.0f, 0.005f);
        EXPECT_EQ(m->m[0][3], 0.0f);
        EXPECT_EQ(m->flags, 0u);
    }
}

// The field of view fixes the half diagonal, half width or half height, and the aspect gives the
// rest. With tangent 1 along the diagonal and 4:3, the 3-4-5 triangle gives 0.8 and 0.6.
TEST_F(GrTransTest, PerspectiveExtentsByKind) {
    struct Case {
        float fov, aspect;
        EGrPerspectiveType type;
        float tangentX, tangentY;  // half width and height over depth
    } cases[] = {
        {GRTRANS_PI / 2, 4.0f / 3, GR_PERSPECTIVE_DIAGONAL, 0.8f, 0.6f},
        // Wider than 16:9: the height of 16:9, the width of the aspect.
        {GRTRANS_PI / 2, 2, GR_PERSPECTIVE_DIAGONAL, 2 / std::sqrt(1.777778f * 1.777778f + 1),
         1 / std::sqrt(1.777778f * 1.777778f + 1)},
        {GRTRANS_PI / 2, 2, GR_PERSPECTIVE_HORIZONTAL, 1, 0.5f},
        {GRTRANS_PI / 2, 2, GR_PERSPECTIVE_VERTICAL, 2, 1},
    };
    for (const Case& t : cases) {
        // The tangents are extents divided by depth, so the far distance must not affect them.
        for (float depth : {1.0f, 800.0f}) {
            GrTransformSetIdentity(0);
            GrTransformSetPerspective(0, t.fov, depth, t.aspect, t.type);
            float tangents[2];
            GrTransformGetProjectionTangents(tangents);
            EXPECT_NEAR(tangents[0], t.tangentX, 1e-5f) << t.type << " " << t.aspect;
            EXPECT_NEAR(tangents[1], t.tangentY, 1e-5f) << t.type << " " << t.aspect;
            EXPECT_EQ(Copy(0).flags, 0x6u);
        }
    }
}

// Flag 0x8 marks a perspective rectangle whose centre is off the axis, such as x from -1 to 3. The
// orthographic 640 by 480 rectangle is off centre too but does not get it.
TEST_F(GrTransTest, ProjectionFlagsAndInverse) {
    struct Case {
        GrRect rect;
        bool ortho;
        uint32_t flags;
    } cases[] = {
        {{-2, -1, 2, 1}, false, 0x6},
        {{-1, -1, 3, 1}, false, 0xE},
        {{-2, -1, 2, 2}, false, 0xE},
        {{-2, -1, 2, 1}, true, 0x16},
        {{0, 0, 640, 480}, true, 0x16},
    };
    for (const Case& t : cases) {
        GrTransformSetIdentity(0);
        if (t.ortho)
            GrTransformSetOrtho(0, &t.rect, 50);
        else
            GrTransformSetProjection(0, &t.rect, 50);
        EXPECT_EQ(Copy(0).flags, t.flags) << t.rect.x0;
        // The rectangle's corners at the far distance map to -1 and 1.
        MathVec3 corners[2] = {{t.rect.x0, t.rect.y0, 50}, {t.rect.x1, t.rect.y1, 50}};
        GrTransformPoints(0, false, 2, corners);
        for (int i = 0; i < 2; ++i) {
            // The transformed z serves as w. It is 50 / 50 = 1 at the far distance.
            const float w = corners[i].z;
            EXPECT_NEAR(w, 1.0f, 1e-6f);
            EXPECT_NEAR(corners[i].x / w, i ? 1.0f : -1.0f, 1e-5f);
            EXPECT_NEAR(corners[i].y / w, i ? 1.0f : -1.0f, 1e-5f);
        }
        // The kept inverse takes them back.
        GrTransformPoints(0, true, 2, corners);
        EXPECT_NEAR(corners[1].x, t.rect.x1, 1e-3f);
        EXPECT_NEAR(corners[1].z, 50, 1e-4f);
    }
}

// Tries all nine pairs of kinds at narrow and wide aspects, since a conversion and its reverse
// must cancel out.
TEST_F(GrTransTest, FieldOfViewConvertsBetweenKinds) {
    const float fov = 1.2f;
    for (float aspect : {0.75f, 4.0f / 3, 2.5f}) {
        for (uint32_t from = 0; from < 3; ++from) {
            for (uint32_t to = 0; to < 3; ++to) {
                const float there = GrTransformConvertFov(fov, aspect, EGrPerspectiveType(from),
                                                          EGrPerspectiveType(to));
                const float back = GrTransformConvertFov(there, aspect, EGrPerspectiveType(to),
                                                         EGrPerspectiveType(from));
                EXPECT_NEAR(back, fov, 1e-5f) << from << " " << to << " " << aspect;
                if (from == to) {
                    // The same kind must return the angle unchanged; a trip through tangent and
                    // arctangent could alter the last bits.
                    EXPECT_EQ(there, fov);
                }
            }
        }
        // The converted angle describes the same view (no 16:9 limit for the
        // vertical and horizontal kinds).
        GrTransformSetIdentity(0);
        GrTransformSetPerspective(0, fov, 10, aspect, GR_PERSPECTIVE_VERTICAL);
        float vertical[2];
        GrTransformGetProjectionTangents(vertical);
        GrTransformSetIdentity(0);
        // At aspect 2.5 the half height tan(0.6), about 0.684, becomes a half width of about 1.71,
        // so the horizontal angle is about 2.08.
        GrTransformSetPerspective(
            0, GrTransformConvertFov(fov, aspect, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL),
            10, aspect, GR_PERSPECTIVE_HORIZONTAL);
        float horizontal[2];
        GrTransformGetProjectionTangents(horizontal);
        EXPECT_NEAR(horizontal[0], vertical[0], 1e-5f);
        EXPECT_NEAR(horizontal[1], vertical[1], 1e-5f);
    }
    EXPECT_NEAR(GrTransformConvertFov(GRTRANS_PI / 2, 1, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL),
                GRTRANS_PI / 2, 1e-6f);
}

// Vector comparison uses ==, so the planes must match exactly. The second plane shows the mix of
// depth and distance: its d of 2 ends up in nz as about -0.001955, while its nz of 0 becomes the
// new d.
TEST_F(GrTransTest, PlanesGoThroughTheBackEndForm) {
    const GrRect rect{-1, -1, 1, 1};
    GrTransformSetProjection(0, &rect, 1);
    MathPlane planes[2] = {{0, 0, 1, 0}, {1, 0, 0, 2}};
    GrTransformPlanes(2, planes);
    EXPECT_EQ((std::vector<float>{planes[0].nx, planes[0].ny, planes[0].nz, planes[0].d}),
              (std::vector<float>{0, 0, 1.0009775f, 1}));
    EXPECT_EQ((std::vector<float>{planes[1].nx, planes[1].ny, planes[1].nz, planes[1].d}),
              (std::vector<float>{1, 0, -2 / 1024.0f * 1.0009775f, 0}));
}

// The near plane lies at 1 / 1024 of the far distance: 2048 / 1024 = 2 in front of the eye, hence
// z = 32. At 90 degrees and aspect 1 the far half extents equal the depth of 2048.
TEST_F(GrTransTest, UnprojectFindsTheNearAndFarPlanes) {
    const MathVec3 eye{10, 20, 30}, target{10, 20, 40}, up{0, 1, 0};
    GrTransformLookAt(1, &eye, &target, &up);
    GrTransformSetPerspective(0, GRTRANS_PI / 2, 2048, 1, GR_PERSPECTIVE_VERTICAL);
    MathVec3 p;
    GrTransformUnprojectPoint(&p, 0, 0, false);
    const float nearPoint[3] = {10, 20, 32};
    ExpectNear(p, nearPoint, 1e-6f);
    GrTransformUnprojectPoint(&p, 1, 1, true);
    const float farCorner[3] = {10 + 2048, 20 + 2048, 30 + 2048};
    ExpectNear(p, farCorner, 1e-5f);
    GrTransformGetPickDirection(&p, 0, 0);
    const float forward[3] = {0, 0, 1};
    ExpectNear(p, forward, 1e-6f);
}

// Stack 1 takes the point from world to camera space, and stack 2, which holds only the inverse,
// must bring it back.
TEST_F(GrTransTest, InverseViewUndoesTheCamera) {
    const MathVec3 eye{5, -3, 2}, target{-1, 4, 0}, up{0, 0, 1};
    GrTransformLookAt(1, &eye, &target, &up);
    GrTransformApplyInverseView(2);
    MathVec3 p{1, 2, 3};
    GrTransformPoints(1, false, 1, &p);
    GrTransformPoints(2, false, 1, &p);
    const float back[3] = {1, 2, 3};
    ExpectNear(p, back, 1e-5f);
    // ApplyBasis with the camera's rows is the camera.
    const GrMatrix camera = Copy(1);
    // Each row is passed with its fourth element, so the comparison covers the camera's
    // translation as well as its axes.
    GrTransformApplyBasis(3, camera.m[0], camera.m[1], camera.m[2]);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Copy(3).m[i / 4][i % 4], camera.m[i / 4][i % 4]) << i;
}

}  // namespace
