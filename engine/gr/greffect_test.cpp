// Random ranges of the model effects, drawn from the scripted sequence.
#include "engine/gr/greffect_test.h"

using namespace grtest;

namespace {

using GrRangeTest = GrEffectTest;

TEST_F(GrRangeTest, RandomValuesStayInTheirRanges) {
    // A span of 0 is exactly the minimum and draws nothing.
    EXPECT_EQ(GrRangeRandom(GrRangeFromMinMax({2.5f, 2.5f})), 2.5f);
    EXPECT_EQ(s_effectRandDraws, 0u);
    EXPECT_FALSE(GrRangeIsSet(GrRangeFromMinMax({0, 0})));
    EXPECT_TRUE(GrRangeIsSet(GrRangeFromMinMax({-1, -1})));

    const GrRange range = GrRangeFromMinMax({-1, 3});
    EXPECT_EQ(range.span, 4.0f);
    for (int i = 0; i < 200; ++i) {
        const float v = GrRangeRandom(range);
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 3.0f);
    }
    // With min 0 a point of the ball; otherwise a direction of about the
    // drawn length (the table square root is within 0.5 %).
    const GrRange ball = GrRangeFromMinMax({0, 2});
    const GrRange shell = GrRangeFromMinMax({1, 1.5f});
    const MathVec3 normal{0, 0, 1};
    for (int i = 0; i < 200; ++i) {
        const MathVec3 b = GrRangeRandomVector(ball);
        EXPECT_LE(b.x * b.x + b.y * b.y + b.z * b.z, 4.0f);
        const MathVec3 s = GrRangeRandomVector(shell);
        const float length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        EXPECT_GE(length, 1 * 0.99f);
        EXPECT_LE(length, 1.5f * 1.01f);
        EXPECT_GE(GrRangeRandomHemisphere(shell, normal).z, 0.0f);
    }
}

TEST_F(GrRangeTest, ScriptedSequenceIsTheReferenceSequence) {
    // The first draws from seed 1, as the reference script computes them.
    SetSeed(1);
    const int expected[4] = {16838, 5758, 10113, 17515};
    for (int value : expected)
        EXPECT_EQ(IGrEffectRand(), value);
}

}  // namespace
