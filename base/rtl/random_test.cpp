#include "base/rtl/random.h"

#include <cmath>

#include "base/rtl/prop.h"
#include "testsupport/vh_test.h"

namespace {

constexpr int C_RANDOM_COUNT = 12;
constexpr int CONTEXT_COUNT = 8;

struct CRandomCase {
    uint32_t seed;
    uint32_t values[C_RANDOM_COUNT];
};

struct ContextCase {
    uint32_t seed1;
    uint32_t seed2;
    uint32_t values[CONTEXT_COUNT];
};

// Known answers of tools/refs/gen_time_random_tables.py, whose generators are
// written in Python from the definitions.
const CRandomCase C_RANDOM[] = {
#define RANDOM_TEST_CRANDOM
#include "base/rtl/random_test_table.inc"
#undef RANDOM_TEST_CRANDOM
};

const uint32_t TEXTBOOK_SEED1[C_RANDOM_COUNT] = {
#define RANDOM_TEST_TEXTBOOK_SEED1
#include "base/rtl/random_test_table.inc"
#undef RANDOM_TEST_TEXTBOOK_SEED1
};

const ContextCase CONTEXT_RANDOM[] = {
#define RANDOM_TEST_CONTEXT
#include "base/rtl/random_test_table.inc"
#undef RANDOM_TEST_CONTEXT
};

TEST(CRandomTest, SeedOneStartsWithTheMultiplierThenItsSquareModTheModulus) {
    CRandom random;
    random.Seed(1);
    EXPECT_EQ(random.Next(), 48271u);
    EXPECT_EQ(random.Next(), 182605794u);
}

TEST(CRandomTest, SeedZeroStandsFor123459876) {
    CRandom zero;
    zero.Seed(0);
    CRandom explicitSeed;
    explicitSeed.Seed(123459876);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(zero.Next(), explicitSeed.Next());
}

TEST(CRandomTest, SequencesMatchTheReference) {
    for (const CRandomCase& c : C_RANDOM) {
        CRandom random;
        random.Seed(c.seed);
        for (int i = 0; i < C_RANDOM_COUNT; ++i)
            EXPECT_EQ(random.Next(), c.values[i]) << "seed " << c.seed << ", value " << i;
    }
}

// From seed 1 the fifth step has a negative intermediate; the program folds it
// by clearing the top bit, so its sequence parts from the textbook one there.
TEST(CRandomTest, ANegativeIntermediateIsFoldedByClearingTheTopBit) {
    ASSERT_EQ(C_RANDOM[0].seed, 1u);
    CRandom random;
    random.Seed(1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(random.Next(), TEXTBOOK_SEED1[i]);
    const uint32_t fifth = random.Next();
    EXPECT_EQ(fifth, TEXTBOOK_SEED1[4] + 1);  // 0x80000000 is the modulus plus one
    EXPECT_NE(random.Next(), TEXTBOOK_SEED1[5]);
}

TEST(CRandomTest, RangeIsInclusiveAndFloatScalesByTwoToTheMinus31) {
    CRandom a;
    CRandom b;
    a.Seed(77);
    b.Seed(77);
    for (int i = 0; i < 200; ++i) {
        const uint32_t next = b.Next();
        EXPECT_EQ(a.Range(10, 13), 10 + next % 4);
    }
    // The whole 32-bit range: hi - lo + 1 wraps to 0 only for that one call
    // that callers never make; one short of it works.
    a.Seed(5);
    b.Seed(5);
    EXPECT_EQ(a.Range(1, 0xFFFFFFFF), 1 + b.Next() % 0xFFFFFFFFu);
    a.Seed(1);
    EXPECT_EQ(a.Float(), (float)(48271.0 / 2147483648.0));
    // The largest state, 0x7FFFFFFF (from seed 0x0EC311C0), rounds up to 1.0f.
    b.Seed(0x0EC311C0);
    ASSERT_EQ(b.Next(), 0x7FFFFFFFu);
    a.Seed(0x0EC311C0);
    EXPECT_EQ(a.Float(), 1.0f);
}

// A context of its own, current on the test's thread.
class ContextRandomTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
    }

    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    PropContext* m_context = nullptr;
};

TEST_F(ContextRandomTest, SequencesMatchTheReference) {
    for (const ContextCase& c : CONTEXT_RANDOM) {
        RandomSeed(c.seed1, c.seed2);
        for (int i = 0; i < CONTEXT_COUNT; ++i)
            EXPECT_EQ(RandomUnsigned(), c.values[i]) << "seeds " << c.seed1 << ", " << c.seed2;
    }
}

TEST_F(ContextRandomTest, ANewContextStartsFromTheDefaultSeeds) {
    ASSERT_EQ(CONTEXT_RANDOM[0].seed1, RANDOM_DEFAULT_SEED1);
    ASSERT_EQ(CONTEXT_RANDOM[0].seed2, RANDOM_DEFAULT_SEED2);
    for (int i = 0; i < CONTEXT_COUNT; ++i)
        EXPECT_EQ(RandomUnsigned(), CONTEXT_RANDOM[0].values[i]);
}

TEST_F(ContextRandomTest, ZeroSeedsStandForTheDefaults) {
    const ContextCase& defaults = CONTEXT_RANDOM[0];
    RandomSeed(0, 0);
    for (int i = 0; i < CONTEXT_COUNT; ++i)
        EXPECT_EQ(RandomUnsigned(), defaults.values[i]);
    // Each seed on its own: the other half of the state keeps its seed.
    const ContextCase& c = CONTEXT_RANDOM[1];
    RandomSeed(c.seed1, 0);
    const uint32_t mixed = RandomUnsigned();
    RandomSeed(c.seed1, RANDOM_DEFAULT_SEED2);
    EXPECT_EQ(mixed, RandomUnsigned());
}

TEST_F(ContextRandomTest, EachContextDrawsItsOwnSequence) {
    RandomSeed(1, 2);
    EXPECT_EQ(RandomUnsigned(), CONTEXT_RANDOM[1].values[0]);
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    EXPECT_EQ(RandomUnsigned(), CONTEXT_RANDOM[0].values[0]);
    PropContextSet(m_context);
    EXPECT_EQ(RandomUnsigned(), CONTEXT_RANDOM[1].values[1]);
    PropContextDestroy(other);
}

TEST_F(ContextRandomTest, RangesAndFloatsDeriveFromTheNextValue) {
    const ContextCase& c = CONTEXT_RANDOM[2];
    RandomSeed(c.seed1, c.seed2);
    EXPECT_EQ(RandomRange(100, 107), 100 + c.values[0] % 7);
    EXPECT_EQ(RandomFloat(), (float)c.values[1] * 0x1.fffffep-33f);
    const float f = RandomFloat();
    RandomSeed(c.seed1, c.seed2);
    RandomUnsigned();
    RandomUnsigned();
    EXPECT_EQ(RandomFloatRange(-2.0f, 6.0f), (float)(-2.0 + (double)f * 8.0));
}

// Seeds whose first value is 0xFFFFFFFF: z = 0xFFFF0000 steps to 0x0000FFFF,
// w = 11535 << 16 | 3 to 18000 * 3 + 11535 = 0xFFFF.
TEST_F(ContextRandomTest, TheLargestValueGivesAFloatBelowOne) {
    const uint32_t seed1 = (11535u << 16) | 3;
    const uint32_t seed2 = 0xFFFF0000u;
    RandomSeed(seed1, seed2);
    ASSERT_EQ(RandomUnsigned(), 0xFFFFFFFFu);
    RandomSeed(seed1, seed2);
    const float f = RandomFloat();
    EXPECT_LT(f, 1.0f);
    EXPECT_EQ(f, std::nextafter(1.0f, 0.0f));
}

TEST(RandomContextTest, AContextWithoutARandomStateIsFatal) {
    PropContext* context = PropContextCreate(PROP_CREATE_NO_CREATORS);
    PropContextSet(context);
    EXPECT_ASSERTS(RandomUnsigned(), "context");
    EXPECT_ASSERTS(RandomSeed(1, 1), "context");
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(RandomContextTest, ThreadsWithoutAContextUseTheDefaultState) {
    ASSERT_EQ(PropContextGet(), nullptr);
    RandomSeed(0x12345678, 0x9ABCDEF0);
    EXPECT_EQ(RandomUnsigned(), CONTEXT_RANDOM[3].values[0]);
    RandomSeed(0, 0);
}

}  // namespace
