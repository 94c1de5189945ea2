/*
 * Exercises the rounding, bit-scan, approximate-root, vector geometry and smoothing functions of
 * the math header, by three routes: sweeps against the C library or double arithmetic, tables of
 * hand-worked answers, and generated reference steps for smoothing. The long sweeps keep a
 * disagreement count or a worst error and assert on it once at the end, while the table tests
 * assert per case. Arguments outside a function's range must trip its assertion, so the sweeps
 * stay within the limits that the out-of-range test pins down. Small wrappers turn bit patterns
 * into floats, and in-place functions into ones that return a value.
 */
#include "base/rtl/math.h"

#include <bit>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>

#include "testsupport/vh_test.h"

namespace {

// Collects disagreements over a sweep of millions of inputs: the first few
// become failures with their input, the rest only count.
class Disagreements {
public:
    // Both results share the single type T, so callers must cast the library's float answer to int
    // or unsigned first, or deduction fails. The comparison is plain equality: -0.0 matches +0.0,
    // and a NaN result counts as a disagreement even when NaN is expected.
    template <typename T>
    void Check(const char* function, float x, T got, T expected) {
        if (got == expected)
            return;
        // The increment sits inside the condition, so each mismatch is counted but only the first
        // five print. Nine significant digits are enough to identify a float uniquely, so a
        // printed input can be pasted back to reproduce the case.
        if (++m_count <= 5)
            ADD_FAILURE() << function << "(" << std::setprecision(9) << x << ") = " << got
                          << ", expected " << expected;
    }

    long Count() const { return m_count; }

private:
    long m_count = 0;
};

// Consecutive patterns of one sign are neighbouring floats, which is what lets the sweeps below
// step through values by adding to an integer.
float FromBits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

uint32_t ToBits(float f) {
    return std::bit_cast<uint32_t>(f);
}

void CheckSigned(Disagreements* d, float x) {
    d->Check("MathRoundToInt", x, MathRoundToInt(x), static_cast<int>(std::nearbyint(x)));
    d->Check("MathCeilToInt", x, MathCeilToInt(x), static_cast<int>(std::ceil(x)));
    d->Check("MathFloorToInt", x, MathFloorToInt(x), static_cast<int>(std::floor(x)));
    d->Check("MathRound", x, MathRound(x), std::nearbyint(x));
    d->Check("MathCeil", x, MathCeil(x), std::ceil(x));
    d->Check("MathFloor", x, MathFloor(x), std::floor(x));
}

// Takes x from -0.5 to 0x3FFFFF. At the low end nearbyint and ceil both give -0.0, which converts
// to 0u, so the casts stay defined for the slightly negative arguments.
void CheckUnsigned(Disagreements* d, float x) {
    d->Check("MathRoundToUnsigned", x, MathRoundToUnsigned(x),
             static_cast<unsigned>(std::nearbyint(x)));
    d->Check("MathCeilToUnsigned", x, MathCeilToUnsigned(x), static_cast<unsigned>(std::ceil(x)));
    // The floor of any negative x here is -1, which has no defined conversion to unsigned, and
    // MathFloorToUnsigned asserts on such input. Negative zero still passes this test, because
    // -0.0f >= 0 holds.
    if (x >= 0)
        d->Check("MathFloorToUnsigned", x, MathFloorToUnsigned(x),
                 static_cast<unsigned>(std::floor(x)));
}

}  // namespace

// Every half step of the ranges: the integers and the ties between them, where
// ties-to-even and the ceiling/floor corrections are decided.
TEST(RtlMathRounding, EveryHalfStepMatchesTheCLibrary) {
    Disagreements d;
    // Counting in half steps keeps the arguments exact: k = 5 stands for 2.5. The largest
    // magnitude is 4194302, well under 2^24, so neither the conversion of k nor the halving loses
    // a bit.
    for (int k = -2 * 0x1FFFFF; k <= 2 * 0x1FFFFF; ++k)
        CheckSigned(&d, k * 0.5f);
    // Starts at k = -1, that is -0.5, the lowest argument the unsigned forms accept. The top k of
    // 8388606 is also below 2^24 and so still exact.
    for (int k = -1; k <= 2 * 0x3FFFFF; ++k)
        CheckUnsigned(&d, k * 0.5f);
    EXPECT_EQ(d.Count(), 0);
}

// Values between the half steps, spread over every exponent of the ranges,
// down to denormals that must round to 0.
TEST(RtlMathRounding, ArbitraryValuesMatchTheCLibrary) {
    Disagreements d;
    // For non-negative floats the bit pattern grows with the value, so running from 0 to the
    // pattern of the limit stays inside the range without a separate check.
    const uint32_t signedTop = ToBits(static_cast<float>(0x1FFFFF));
    const uint32_t unsignedTop = ToBits(static_cast<float>(0x3FFFFF));
    // A step of 331 patterns gives about 25000 samples per exponent, and the first 0x00800000
    // patterns are zero and the denormals. The limit's pattern is far below 2^32, so the addition
    // cannot wrap and the loop ends.
    for (uint32_t bits = 0; bits <= signedTop; bits += 331) {
        CheckSigned(&d, FromBits(bits));
        CheckSigned(&d, -FromBits(bits));
    }
    for (uint32_t bits = 0; bits <= unsignedTop; bits += 331)
        CheckUnsigned(&d, FromBits(bits));
    // The unsigned forms accept negative arguments down to -0.5 only, so the negated sweep stops
    // at the pattern of 0.5f instead of the full range.
    for (uint32_t bits = 0; bits <= ToBits(0.5f); bits += 331)
        CheckUnsigned(&d, -FromBits(bits));
    // 2097150.75 lies within one of the limit, and its ceiling is the limit itself. 0.49999997f is
    // the largest float below 0.5: adding 0.5 in float gives exactly 1.0, so rounding done as
    // add-and-truncate would answer 1 where 0 is right.
    const float extremes[] = {0x1FFFFF, -0x1FFFFF, 2097150.75f, -2097150.75f, 0.49999997f,
                              -0.49999997f, 1.5f, -1.5f, std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(), -0.0f};
    for (float x : extremes)
        CheckSigned(&d, x);
    // 4194302.5 is a tie near the top of the range: it rounds to the even 4194302, while its
    // ceiling is the limit 4194303.
    const float unsignedExtremes[] = {0x3FFFFF, 4194302.5f, 0.49999997f, -0.49999997f,
                                      std::numeric_limits<float>::denorm_min(), -0.0f};
    for (float x : unsignedExtremes)
        CheckUnsigned(&d, x);
    EXPECT_EQ(d.Count(), 0);
}

TEST(RtlMathRounding, KnownAnswers) {
    // The two ties on each side of zero tell ties-to-even apart from other rules: rounding half up
    // would give 3 for 2.5, and rounding half away from zero would give -3 for -2.5.
    EXPECT_EQ(MathRoundToInt(2.5f), 2);
    EXPECT_EQ(MathRoundToInt(3.5f), 4);
    EXPECT_EQ(MathRoundToInt(-2.5f), -2);
    EXPECT_EQ(MathRoundToInt(-3.5f), -4);
    EXPECT_EQ(MathFloorToInt(-0.5f), -1);
    EXPECT_EQ(MathCeilToInt(0.1f), 1);
    EXPECT_EQ(MathCeilToInt(-0.1f), 0);
    // The floor of a negative fraction moves away from zero, here landing exactly on the lowest
    // permitted value.
    EXPECT_EQ(MathFloor(-2097150.5f), -2097151.0f);
    // The lowest accepted argument is itself a tie between -1 and 0. The even neighbour is 0, so
    // the unsigned result is representable.
    EXPECT_EQ(MathRoundToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathRoundToUnsigned(4194303.0f), 4194303u);
    EXPECT_EQ(MathCeilToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathCeilToUnsigned(4194302.5f), 4194303u);
    EXPECT_EQ(MathFloorToUnsigned(0.0f), 0u);
    EXPECT_EQ(MathFloorToUnsigned(4194303.0f), 4194303u);
}

// Pairs each bad argument with the condition text its assertion must carry, then confirms that
// both ends of each range pass. The limit applies to the argument and not to the rounded result:
// 2097151.25 would round to the allowed 2097151 but must still be refused.
TEST(RtlMathRounding, OutOfRangeIsFatal) {
    // NaN fails every comparison, so the first check made is the one that fires. The cases expect
    // the lower-bound text for NaN, which fixes the order of checks: lower bound first, then
    // upper.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(float)> call;
        float arg;
        const char* text;
    };
    // The wrappers drop the result, so functions returning int, unsigned and float fit the one
    // void(float) signature used by both tables.
    const auto roundToInt = [](float v) { MathRoundToInt(v); };
    const auto ceilToInt = [](float v) { MathCeilToInt(v); };
    const auto floorToInt = [](float v) { MathFloorToInt(v); };
    const auto round = [](float v) { MathRound(v); };
    const auto ceil = [](float v) { MathCeil(v); };
    const auto floor = [](float v) { MathFloor(v); };
    const auto roundToUnsigned = [](float v) { MathRoundToUnsigned(v); };
    const auto ceilToUnsigned = [](float v) { MathCeilToUnsigned(v); };
    const auto floorToUnsigned = [](float v) { MathFloorToUnsigned(v); };
    const Case cases[] = {
        {"MathRoundToInt", roundToInt, 2097152.0f, "val <= 0x001FFFFF"},
        {"MathRoundToInt", roundToInt, 2097151.25f, "val <= 0x001FFFFF"},
        {"MathRoundToInt", roundToInt, -2097152.0f, "val >= -0x001FFFFF"},
        {"MathRoundToInt", roundToInt, nan, "val >= -0x001FFFFF"},
        {"MathCeilToInt", ceilToInt, 2097151.25f, "val <= 0x001FFFFF"},
        {"MathCeilToInt", ceilToInt, -2097151.25f, "val >= -0x001FFFFF"},
        {"MathFloorToInt", floorToInt, 1e30f, "val <= 0x001FFFFF"},
        {"MathFloorToInt", floorToInt, -2097151.25f, "val >= -0x001FFFFF"},
        {"MathRound", round, 2097152.0f, "val <= 0x001FFFFF"},
        {"MathCeil", ceil, -2097152.0f, "val >= -0x001FFFFF"},
        {"MathFloor", floor, -std::numeric_limits<float>::infinity(), "val >= -0x001FFFFF"},
        {"MathRoundToUnsigned", roundToUnsigned, -0.50000006f, "val >= -0.5f"},
        {"MathRoundToUnsigned", roundToUnsigned, 4194303.5f, "val <= 0x003FFFFF"},
        {"MathRoundToUnsigned", roundToUnsigned, nan, "val >= -0.5f"},
        {"MathCeilToUnsigned", ceilToUnsigned, -1.0f, "val >= -0.5f"},
        {"MathCeilToUnsigned", ceilToUnsigned, 4194304.0f, "val <= 0x003FFFFF"},
        {"MathFloorToUnsigned", floorToUnsigned, -0.5f, "val >= 0"},
        {"MathFloorToUnsigned", floorToUnsigned, -std::numeric_limits<float>::denorm_min(),
         "val >= 0"},
        {"MathFloorToUnsigned", floorToUnsigned, 4194303.5f, "val <= 0x003FFFFF"},
    };
    for (const Case& c : cases) {
        // Nine digits are needed here because some arguments differ from a valid one in the last
        // bit only, such as -0.50000006 beside -0.5, and would otherwise print alike.
        SCOPED_TRACE(testing::Message() << c.name << "(" << std::setprecision(9) << c.arg << ")");
        EXPECT_ASSERTS(c.call(c.arg), c.text);
    }
    // The limits themselves are in range.
    struct Limits {
        const char* name;
        std::function<void(float)> call;
        float low, high;
    };
    const Limits limits[] = {
        {"MathRoundToInt", roundToInt, -0x1FFFFF, 0x1FFFFF},
        {"MathCeilToInt", ceilToInt, -0x1FFFFF, 0x1FFFFF},
        {"MathFloorToInt", floorToInt, -0x1FFFFF, 0x1FFFFF},
        {"MathRound", round, -0x1FFFFF, 0x1FFFFF},
        {"MathCeil", ceil, -0x1FFFFF, 0x1FFFFF},
        {"MathFloor", floor, -0x1FFFFF, 0x1FFFFF},
        {"MathRoundToUnsigned", roundToUnsigned, -0.5f, 0x3FFFFF},
        {"MathCeilToUnsigned", ceilToUnsigned, -0.5f, 0x3FFFFF},
        {"MathFloorToUnsigned", floorToUnsigned, 0, 0x3FFFFF},
    };
    for (const Limits& l : limits) {
        SCOPED_TRACE(l.name);
        // Both ends are inclusive, so neither call may raise an assertion. The low end differs by
        // function: -0.5 for rounding and ceiling to unsigned, but 0 for flooring, because the
        // floor of -0.5 would be -1.
        EXPECT_FALSE(vhtest::CatchAssertion([&] { l.call(l.low); }));
        EXPECT_FALSE(vhtest::CatchAssertion([&] { l.call(l.high); }));
    }
}

TEST(RtlMathBits, HighAndLowBitPositions) {
    struct Case {
        uint32_t value;
        unsigned high;
        unsigned low;
    };
    // Positions count from bit 0 as the least significant. 0x00000600 has bits 10 and 9 set, so
    // the answers are 10 and 9; a single set bit, as in 0x80000000, gives the same position twice.
    const Case cases[] = {
        {1, 0, 0},           {2, 1, 1},           {3, 1, 0},
        {0x80000000, 31, 31}, {0xFFFFFFFF, 31, 0}, {0x00010100, 16, 8},
        {0x7FFFFFFF, 30, 0},  {0x00000600, 10, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MathHighBitPos(c.value), c.high) << std::hex << c.value;
        EXPECT_EQ(MathLowBitPos(c.value), c.low) << std::hex << c.value;
    }
    // Zero is treated differently by the two functions. The high position answers 0, the same as
    // for the value 1, so a caller who must tell them apart has to test for zero first; the low
    // position asserts.
    EXPECT_EQ(MathHighBitPos(0), 0u);
    EXPECT_ASSERTS(MathLowBitPos(0), "value");
}

namespace {

// The approximations overwrite their argument through a pointer. Working on the by-value copy
// leaves the caller's x intact, so the error sweep can still compare against it.
float FastRecip(float x) {
    MathFastRecip(&x);
    return x;
}

float FastRecipSqrt(float x) {
    MathFastRecipSqrt(&x);
    return x;
}

float FastSqrt(float x) {
    MathFastSqrt(&x);
    return x;
}

// Distance in units in the last place between two positive floats.
uint32_t UlpDistance(float a, float b) {
    // Patterns of positive floats are ordered like their values, so the difference counts the
    // representable steps between them. Subtracting the smaller from the larger keeps the unsigned
    // result from wrapping.
    uint32_t x = ToBits(a), y = ToBits(b);
    return x > y ? x - y : y - x;
}

}  // namespace

TEST(RtlMathFast, TablesHoldTheKnownEntries) {
    struct Case {
        const uint32_t* table;
        int index;
        uint32_t value;
    };
    // Entries are stored as float bits minus a base. For example 0x007F8040 plus 0x3F000000 is the
    // float 0.99805, the reciprocal of 1.001953125, which is the midpoint of the first of 256
    // buckets.
    const Case cases[] = {
        {g_mathRecipTable, 0, 0x007F8040},       {g_mathRecipTable, 1, 0x007E823D},
        {g_mathRecipTable, 255, 0x00002008},     {g_mathRecipSqrtTable, 0, 0x00B450FD},
        {g_mathRecipSqrtTable, 127, 0x00800000}, {g_mathRecipSqrtTable, 128, 0x007F017F},
        {g_mathRecipSqrtTable, 255, 0x003504F4}, {g_mathSqrtTable, 0, 0x0035B99D},
        {g_mathSqrtTable, 127, 0x007FFFFF},      {g_mathSqrtTable, 128, 0x00807FC0},
        {g_mathSqrtTable, 255, 0x00B504F3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.table[c.index], c.value) << "index " << c.index;
}

// Each entry against its rule evaluated with the C library in double: the
// reciprocal of the bucket's midpoint; the reciprocal square root and square
// root of the bucket's upper end, to within one unit in the last place.
TEST(RtlMathFast, EveryTableEntryFollowsItsRule) {
    for (int i = 0; i < 256; ++i) {
        // The top eight mantissa bits choose the bucket, so bucket i spans 1 + i/256 to 1 +
        // (i+1)/256 and i + 0.5 is its middle. Bucket 255 gives 1/1.998, or about 0.5005.
        float recip = static_cast<float>(1.0 / (1.0 + (i + 0.5) / 256));
        EXPECT_LE(UlpDistance(FromBits(g_mathRecipTable[i] + 0x3F000000), recip), 1u) << i;
    }
    // The square-root tables hold two halves of 128 entries, one per exponent parity, since
    // halving an odd exponent leaves a factor of two inside the root. With j = 127 the bucket ends
    // are 2 and 4, so the last reciprocal roots are 0.7071 and 0.5.
    for (int j = 0; j < 128; ++j) {
        double odd = 1.0 + (j + 1) / 128.0;  // biased exponent odd: [1, 2)
        double even = 2 * odd;               // biased exponent even: [2, 4)
        EXPECT_LE(UlpDistance(FromBits(g_mathRecipSqrtTable[128 + j] + 0x3F000000),
                              static_cast<float>(1 / std::sqrt(odd))), 1u) << j;
        // The base added back differs by table half. Here entry 127 is 0x00800000, and adding
        // 0x3E800000 gives 0x3F000000, which is 0.5, the reciprocal root of 4.
        EXPECT_LE(UlpDistance(FromBits(g_mathRecipSqrtTable[j] + 0x3E800000),
                              static_cast<float>(1 / std::sqrt(even))), 1u) << j;
        EXPECT_LE(UlpDistance(FromBits(g_mathSqrtTable[128 + j] + 0x3F000000),
                              static_cast<float>(std::sqrt(odd))), 1u) << j;
        // One step of slack matters at the last entry: 0x007FFFFF plus 0x3F800000 is the float
        // just below 2, while the exact root of 4 is 2.
        EXPECT_LE(UlpDistance(FromBits(g_mathSqrtTable[j] + 0x3F800000),
                              static_cast<float>(std::sqrt(even))), 1u) << j;
    }
}

TEST(RtlMathFast, KnownAnswers) {
    // The results are deliberately inexact even for powers of two. 2.0 falls in the bucket from 2
    // to 2.0078 and gets the reciprocal of its midpoint, 1/2.0039 = 0.49903. Comparing bits pins
    // the exact output, and a negative argument may change only the sign bit.
    EXPECT_EQ(ToBits(FastRecip(2.0f)), 0x3EFF8041u);  // 0.49903
    EXPECT_EQ(ToBits(FastRecip(-2.0f)), 0xBEFF8041u);
    EXPECT_EQ(ToBits(FastRecipSqrt(2.0f)), 0x3F3450FDu);  // 0.70436
    EXPECT_EQ(ToBits(FastSqrt(2.0f)), 0x3FB5B99Du);       // 1.41973
    EXPECT_NEAR(FastRecip(2.0f), 0.49903f, 5e-6f);
    EXPECT_NEAR(FastRecipSqrt(2.0f), 0.70436f, 5e-6f);
    EXPECT_NEAR(FastSqrt(2.0f), 1.41973f, 5e-6f);
    // The exponent's parity picks the half of the square-root tables.
    EXPECT_NEAR(FastSqrt(4.0f), 2.0f, 0.01f);
    // 0.25 and 16 have odd biased exponents, 125 and 131, like 4.0 with 129, so all three use the
    // upper half. The tolerances are half a percent of each answer: 0.0025 for 0.5 and 0.00125 for
    // 0.25.
    EXPECT_NEAR(FastSqrt(0.25f), 0.5f, 0.0025f);
    EXPECT_NEAR(FastRecipSqrt(16.0f), 0.25f, 0.00125f);
}

// Against the C library over every exponent and mantissa bucket: normal
// arguments, both signs for the reciprocal (whose result must stay normal).
TEST(RtlMathFast, RelativeErrorBelowHalfAPercent) {
    const double limit = 0.005;
    double worstRecip = 0, worstRecipSqrt = 0, worstSqrt = 0;
    // Runs from the smallest normal float to the largest finite one. A stride of 211 patterns puts
    // about 155 samples in each of the 256 mantissa buckets of an exponent, so both ends of a
    // bucket, where the error peaks, are approached closely.
    for (uint32_t bits = 0x00800000; bits <= 0x7F7FFFFF; bits += 211) {
        float x = FromBits(bits);
        double exactRecipSqrt = 1 / std::sqrt(static_cast<double>(x));
        double exactSqrt = std::sqrt(static_cast<double>(x));
        worstRecipSqrt = std::max(worstRecipSqrt,
                                  std::fabs(FastRecipSqrt(x) - exactRecipSqrt) / exactRecipSqrt);
        worstSqrt = std::max(worstSqrt, std::fabs(FastSqrt(x) - exactSqrt) / exactSqrt);
        // Above 2^126 the true reciprocal drops below 2^-126, the smallest normal float. Those
        // arguments are left out for the reciprocal but stay in the sweep for both roots.
        if (bits < 0x7E800000) {  // |x| < 2^126
            for (float v : {x, -x}) {
                double exact = 1 / static_cast<double>(v);
                // The absolute value surrounds the whole quotient, because for negative v the
                // divisor is negative too.
                worstRecip = std::max(worstRecip, std::fabs((FastRecip(v) - exact) / exact));
            }
        }
    }
    EXPECT_LT(worstRecip, limit);
    EXPECT_LT(worstRecipSqrt, limit);
    EXPECT_LT(worstSqrt, limit);
}

namespace {

// The tolerance is absolute and applies to each component separately, so callers with large
// coordinates need to pass a wider one.
void ExpectVec2Near(const MathVec2& got, const MathVec2& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
}

void ExpectVec3Near(const MathVec3& got, const MathVec3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

}  // namespace

TEST(RtlMathGeometry, ClosestPointOnSegment) {
    struct Case {
        MathVec3 p, a, b, expected;
    };
    // The point is projected onto the line and the parameter is held between the ends. With p =
    // {0,3,3}, a = {1,0,0} and b = {-1,0,0} the parameter is 2/4 = 0.5, giving the origin. When a
    // equals b the squared length is zero, and the answer must be that point rather than a NaN.
    const Case cases[] = {
        {{-5, 3, 0}, {0, 0, 0}, {4, 0, 0}, {0, 0, 0}},    // projects before a
        {{9, -1, 2}, {0, 0, 0}, {4, 0, 0}, {4, 0, 0}},    // beyond b
        {{4, 7, 0}, {0, 0, 0}, {4, 0, 0}, {4, 0, 0}},     // exactly at b
        {{1, 5, 5}, {0, 0, 0}, {4, 0, 0}, {1, 0, 0}},     // inside
        {{1, 1, 1}, {0, 0, 0}, {2, 2, 2}, {1, 1, 1}},     // on the segment
        {{0, 3, 3}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 0}},    // b before a
        {{7, 7, 7}, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}},     // a equals b
    };
    for (const Case& c : cases) {
        MathVec3 out;
        MathClosestPointOnSegment3(&out, c.p, c.a, c.b);
        ExpectVec3Near(out, c.expected);
    }
    MathVec3 p = {1, 5, 5};  // the output may be an input
    MathClosestPointOnSegment3(&p, p, {0, 0, 0}, {4, 0, 0});
    ExpectVec3Near(p, {1, 0, 0});
}

TEST(RtlMathGeometry, DistanceToSegment) {
    struct Case {
        MathVec2 p, a, b;
        float distSq, t;
    };
    // t is the position along a to b, held to 0..1, and the distance is measured to the clamped
    // point. For {-3,4} the nearest point is a, so the square is 9 + 16 = 25 with t = 0. A segment
    // of zero length reports t = 0.
    const Case cases[] = {
        {{1, 2}, {0, 0}, {4, 0}, 4, 0.25f},
        {{-3, 4}, {0, 0}, {4, 0}, 25, 0},   // clamped to a
        {{7, -4}, {0, 0}, {4, 0}, 25, 1},   // clamped to b
        {{2, 0}, {0, 0}, {4, 0}, 0, 0.5f},  // on the segment
        {{0, 2}, {-1, 1}, {1, 3}, 0, 0.5f},
        {{3, 4}, {0, 0}, {0, 0}, 25, 0},    // a point segment
    };
    for (const Case& c : cases) {
        // -1 lies outside the possible results, so a call that fails to write t is noticed.
        float t = -1;
        EXPECT_FLOAT_EQ(MathDistSqPointSegment2Param(c.p, c.a, c.b, &t), c.distSq);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_FLOAT_EQ(MathDistSqPointSegment2(c.p, c.a, c.b), c.distSq);
    }
}

TEST(RtlMathGeometry, LineAndSegmentAgainstCircle) {
    struct Case {
        const char* what;
        MathCircle circle;
        MathVec2 p, d;
        bool lineHits;
        float t1, t2;
        bool segmentHits;
    };
    // t1 and t2 are measured in lengths of d from p, nearer root first. From {-2,0} along {4,0}
    // the unit circle is met at x = -1 and x = 1, so t is 0.25 and 0.75. The segment hits when
    // t1..t2 overlaps 0..1, which includes a segment wholly inside with roots -0.5 and 1.5. A zero
    // direction never hits, even from the centre.
    const Case cases[] = {
        {"crosses the circle", {0, 0, 1}, {-2, 0}, {4, 0}, true, 0.25f, 0.75f, true},
        {"ends on the edge", {0, 0, 1}, {-2, 0}, {1, 0}, true, 1, 3, true},
        {"enters the circle", {0, 0, 1}, {-2, 0}, {1.5f, 0}, true, 1 / 1.5f, 3 / 1.5f, true},
        {"stops short", {0, 0, 1}, {-2, 0}, {0.5f, 0}, true, 2, 6, false},
        {"enters diagonally", {0, 0, 1}, {-1, -1}, {1, 1}, true, 1 - 0.70710678f,
         1 + 0.70710678f, true},
        {"wholly inside", {0, 0, 1}, {-0.5f, 0}, {1, 0}, true, -0.5f, 1.5f, true},
        {"starts inside, leaves", {3, 3, 2}, {3, 3}, {0, 4}, true, -0.5f, 0.5f, true},
        {"before the circle", {0, 0, 1}, {-9, 0}, {2, 0}, true, 4, 5, false},
        {"after the circle", {0, 0, 1}, {2, 0}, {1, 0}, true, -3, -1, false},
        {"reversed direction", {0, 0, 1}, {2, 0}, {-1, 0}, true, 1, 3, true},
        {"tangent", {0, 0, 1}, {-2, 1}, {1, 0}, true, 2, 2, false},
        {"tangent on the segment", {0, 0, 1}, {-2, 1}, {4, 0}, true, 0.5f, 0.5f, true},
        {"misses", {0, 0, 1}, {-2, 1.5f}, {1, 0}, false, 0, 0, false},
        {"zero direction", {0, 0, 1}, {0, 0}, {0, 0}, false, 0, 0, false},
        {"short direction far away", {0, 0, 1}, {1000, 0}, {-0.001f, 0}, true, 999000,
         1001000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t1 = -77, t2 = -77;
        ASSERT_EQ(MathIntersectLineCircle(c.circle, c.p, c.d, &t1, &t2), c.lineHits);
        if (c.lineHits) {
            // The allowance grows with the larger root, because the far-away case has roots near a
            // million, where neighbouring floats are 0.0625 apart. Roots below 1 in size keep the
            // plain 1e-5.
            float tolerance = 1e-5f * std::max(1.0f, std::fabs(c.t2));
            EXPECT_NEAR(t1, c.t1, tolerance);
            EXPECT_NEAR(t2, c.t2, tolerance);
        } else {
            // A miss must leave both outputs as the caller set them, which the marker value -77
            // reveals.
            EXPECT_EQ(t1, -77);
            EXPECT_EQ(t2, -77);
        }
        float s1 = -77, s2 = -77;
        EXPECT_EQ(MathIntersectSegmentCircle(c.circle, c.p, c.d, &s1, &s2), c.segmentHits);
        // On a hit the segment form reports the line's own roots, bit for bit and without clamping
        // to 0..1. The outputs are not checked when the segment misses, so callers should not rely
        // on them then.
        if (c.segmentHits) {
            EXPECT_EQ(s1, t1);
            EXPECT_EQ(s2, t2);
        }
    }
}

TEST(RtlMathGeometry, LineIntersections) {
    struct Case {
        const char* what;
        MathVec2 p, d, q, e;
        bool linesMeet;
        float t, u;
        bool segmentsMeet;
    };
    // t and u solve p + t*d = q + u*e, and segments meet when both lie in 0..1 with the ends
    // included. In the T junction {1,1} + 1*{0,-1} reaches {1,0}, so u = 1 still counts. Parallel
    // directions report no meeting, even for two segments that overlap on one line.
    const Case cases[] = {
        {"cross in the middle", {0, 0}, {1, 0}, {0.5f, -1}, {0, 2}, true, 0.5f, 0.5f, true},
        {"long directions", {0, 0}, {4, 4}, {0, 4}, {4, -4}, true, 0.5f, 0.5f, true},
        {"touch at end points", {0, 0}, {1, 1}, {1, 1}, {1, -1}, true, 1, 0, true},
        {"T junction", {0, 0}, {2, 0}, {1, 1}, {0, -1}, true, 0.5f, 1, true},
        {"lines cross beyond the first", {0, 0}, {1, 0}, {3, -1}, {0, 2}, true, 3, 0.5f, false},
        {"lines cross before the second", {0, 0}, {1, 0}, {0.5f, 1}, {0, 1}, true, 0.5f, -1,
         false},
        {"parallel", {0, 0}, {1, 1}, {0, 1}, {2, 2}, false, 0, 0, false},
        {"overlapping on one line", {0, 0}, {2, 0}, {1, 0}, {2, 0}, false, 0, 0, false},
        {"zero direction", {0, 0}, {0, 0}, {0, 1}, {1, 0}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = -77, u = -77;
        ASSERT_EQ(MathIntersectLines2(c.p, c.d, c.q, c.e, &t, &u), c.linesMeet);
        if (c.linesMeet) {
            EXPECT_FLOAT_EQ(t, c.t);
            EXPECT_FLOAT_EQ(u, c.u);
            // Substituting both parameters back must reach the same point, which ties t to the
            // first line and u to the second.
            ExpectVec2Near({c.p.x + t * c.d.x, c.p.y + t * c.d.y},
                           {c.q.x + u * c.e.x, c.q.y + u * c.e.y});
        } else {
            EXPECT_EQ(t, -77);
            EXPECT_EQ(u, -77);
        }
        EXPECT_EQ(MathIntersectSegments2(c.p, c.d, c.q, c.e), c.segmentsMeet);
    }
}

TEST(RtlMathGeometry, PlaneFromPoints) {
    struct Case {
        MathVec3 a, b, c;
        MathPlane expected;
    };
    // The normal follows (b-a) x (c-a), so swapping the winding flips its sign, and d is minus the
    // normal's dot product with a corner: a plane at z = 5 facing up has d = -5. Collinear points
    // have no normal and yield all zeros, which callers can use to detect them.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, -1, 0}},  // the other winding
        {{0, 0, 5}, {2, 0, 5}, {0, 3, 5}, {0, 0, 1, -5}},
        {{3, 0, 0}, {3, 1, 0}, {3, 0, 1}, {1, 0, 0, -3}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.57735027f, 0.57735027f, 0.57735027f, -0.57735027f}},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0, 0}},  // collinear
    };
    for (const Case& c : cases) {
        MathPlane plane;
        MathPlaneFromPoints(&plane, c.a, c.b, c.c);
        EXPECT_NEAR(plane.nx, c.expected.nx, 1e-6f);
        EXPECT_NEAR(plane.ny, c.expected.ny, 1e-6f);
        EXPECT_NEAR(plane.nz, c.expected.nz, 1e-6f);
        EXPECT_NEAR(plane.d, c.expected.d, 1e-6f);
    }
    // Every corner of a skewed triangle lies on its plane.
    const MathVec3 corners[] = {{1.5f, -2, 7}, {-3, 4.25f, 0.5f}, {6, 1, -2}};
    MathPlane plane;
    MathPlaneFromPoints(&plane, corners[0], corners[1], corners[2]);
    // A unit normal is what makes the expression below a true distance. The distance check allows
    // ten times more error, since coordinates up to 7 magnify rounding in the normal.
    EXPECT_NEAR(plane.nx * plane.nx + plane.ny * plane.ny + plane.nz * plane.nz, 1, 1e-6f);
    for (const MathVec3& v : corners)
        EXPECT_NEAR(plane.nx * v.x + plane.ny * v.y + plane.nz * v.z + plane.d, 0, 1e-5f);
}

TEST(RtlMathGeometry, Normalize) {
    struct Case {
        MathVec3 v, unit;
        float length;
    };
    // The extremes rule out squaring in float: 3e38 squared overflows and 1e-30 squared vanishes,
    // though both directions are well defined. The length of {big, -big, 0} is about 4.2e38,
    // beyond the largest float, so it comes back as infinity while the unit vector is still right.
    const float big = 3e38f, tiny = 1e-30f, r2 = 0.70710678f;
    const Case cases[] = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}, 5},
        {{0, -2, 0}, {0, -1, 0}, 2},
        {{1, 1, 1}, {0.57735027f, 0.57735027f, 0.57735027f}, 1.7320508f},
        {{tiny, 0, tiny}, {r2, 0, r2}, tiny * 1.4142135f},  // squares underflow in float
        {{big, -big, 0}, {r2, -r2, 0}, std::numeric_limits<float>::infinity()},  // overflow
        {{std::numeric_limits<float>::denorm_min(), 0, 0}, {1, 0, 0},
         std::numeric_limits<float>::denorm_min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << ", " << c.v.y << ", " << c.v.z);
        // Starting from 9 exposes any component the call leaves unwritten.
        MathVec3 out = {9, 9, 9};
        MathNormalize3To(&out, c.v);
        ExpectVec3Near(out, c.unit, 1e-6f);
        MathVec3 self = c.v;
        float length = MathNormalize3Self(&self);
        ExpectVec3Near(self, c.unit, 1e-6f);
        // Infinity is tested on its own because the float comparison works in units in the last
        // place and would also accept the largest finite float.
        if (std::isinf(c.length))
            EXPECT_TRUE(std::isinf(length));
        else
            EXPECT_FLOAT_EQ(length, c.length);
        // The two-component forms agree where z is 0.
        if (c.v.z == 0) {
            MathVec2 out2 = {9, 9};
            MathNormalize2To(&out2, {c.v.x, c.v.y});
            ExpectVec2Near(out2, {c.unit.x, c.unit.y}, 1e-6f);
            MathVec2 self2 = {c.v.x, c.v.y};
            MathNormalize2Self(&self2);
            ExpectVec2Near(self2, {c.unit.x, c.unit.y}, 1e-6f);
        }
    }
    MathVec2 flat = {3, 4};
    MathNormalize2To(&flat, flat);  // in place through the To form
    ExpectVec2Near(flat, {0.6f, 0.8f});
    // The vector was already normalized, so the length returned, which is the one from before
    // scaling, is 1.
    EXPECT_FLOAT_EQ(MathNormalize2Self(&flat), 1);
}

// The zero vector, with either sign of zero, stays zero and never becomes NaN.
TEST(RtlMathGeometry, NormalizeZeroVector) {
    for (float zero : {0.0f, -0.0f}) {
        SCOPED_TRACE(std::signbit(zero) ? "-0" : "+0");
        MathVec3 out3 = {9, 9, 9};
        MathNormalize3To(&out3, {zero, 0, zero});
        EXPECT_TRUE(out3.x == 0 && out3.y == 0 && out3.z == 0);
        MathVec2 out2 = {9, 9};
        MathNormalize2To(&out2, {zero, zero});
        EXPECT_TRUE(out2.x == 0 && out2.y == 0);

        MathVec3 self3 = {zero, zero, 0};
        EXPECT_EQ(MathNormalize3Self(&self3), 0);
        // Equality treats -0 and +0 as the same, so the sign bit is read to show that the in-place
        // form did not rewrite the component.
        EXPECT_EQ(std::signbit(self3.x), std::signbit(zero));  // left as it was
        EXPECT_TRUE(self3.x == 0 && self3.y == 0 && self3.z == 0);
        MathVec2 self2 = {0, zero};
        EXPECT_EQ(MathNormalize2Self(&self2), 0);
        EXPECT_EQ(std::signbit(self2.y), std::signbit(zero));
        EXPECT_TRUE(self2.x == 0 && self2.y == 0);
    }
}

TEST(RtlMathGeometry, MinMax) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float a, b, min, max;
    };
    const Case cases[] = {
        {"ordered", 2, 3, 2, 3},
        {"reversed", 3, 2, 2, 3},
        {"equal", -3, -3, -3, -3},
        {"mixed signs", -0.5f, 0.25f, -0.5f, 0.25f},
        {"infinity", -inf, 5, -inf, 5},
        // A tie answers the second argument: visible in the sign of zero.
        {"tie +0 then -0", 0.0f, -0.0f, -0.0f, -0.0f},
        {"tie -0 then +0", -0.0f, 0.0f, 0.0f, 0.0f},
        // Unordered: the second argument, NaN or not.
        {"NaN second", 2, nan, nan, nan},
        {"NaN first", nan, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float min = MathMin(&c.a, &c.b), max = MathMax(&c.a, &c.b);
        // Bits are compared because ordinary equality would reject a correct NaN and could not
        // tell the two zeros apart. The table matches a strict comparison that falls back to b:
        // for a = NaN and b = 2 both tests are false, so both functions answer 2. Swapping the
        // arguments can therefore change the result.
        EXPECT_EQ(ToBits(min), ToBits(c.min)) << min;
        EXPECT_EQ(ToBits(max), ToBits(c.max)) << max;
    }
}

// Each helper may write over one of its inputs.
TEST(RtlMathGeometry, VectorHelpersInPlace) {
    // The values are small multiples of a half or a quarter, exact in float, so plain equality is
    // used. The variable appears as first operand, second operand and both, and each step starts
    // from the previous result.
    MathVec2 v{1.5f, -2};
    v = Vec2Add(v, v);
    EXPECT_TRUE(v.x == 3 && v.y == -4);
    v = Vec2Sub(v, MathVec2{1, 1});
    EXPECT_TRUE(v.x == 2 && v.y == -5);
    v = Vec2Sub(MathVec2{0, 0}, v);
    EXPECT_TRUE(v.x == -2 && v.y == 5);
    v = Vec2Scale(v, 2);
    EXPECT_TRUE(v.x == -4 && v.y == 10);

    MathVec3 w{1, 2, 3};
    w = Vec3Add(w, w);
    EXPECT_TRUE(w.x == 2 && w.y == 4 && w.z == 6);
    w = Vec3Sub(w, MathVec3{1, 1, 1});
    EXPECT_TRUE(w.x == 1 && w.y == 3 && w.z == 5);
    w = Vec3Scale(w, -0.5f);
    EXPECT_TRUE(w.x == -0.5f && w.y == -1.5f && w.z == -2.5f);
    EXPECT_EQ(Vec3LengthSquared(w), 0.25f + 2.25f + 6.25f);
    EXPECT_EQ(Vec3LengthSquared(MathVec3{0, 0, 0}), 0.0f);

    MathVec2 n{3, 4};
    // The call returns its output pointer, which allows chaining, and reads and writes the same
    // vector here. The tolerance is half a percent because this form is approximate.
    EXPECT_EQ(MathNormalize2(&n, n), &n);
    EXPECT_NEAR(n.x, 0.6f, 0.6f * 0.005f);
    EXPECT_NEAR(n.y, 0.8f, 0.8f * 0.005f);
}

// The table form stays within half a percent of the exact one and keeps the
// zero vector zero.
TEST(RtlMathGeometry, FastNormalize2) {
    const struct {
        MathVec2 v;
    } cases[] = {{{3, 4}}, {{-3, 4}}, {{0, -7}}, {{1e-3f, 2e-3f}}, {{12345, -678}}, {{1, 1}}};
    for (const auto& c : cases) {
        MathVec2 fast{}, exact{};
        MathNormalize2(&fast, c.v);
        MathNormalize2To(&exact, c.v);
        // The added 1e-7 keeps the tolerance above zero when a component is exactly 0, as x is for
        // {0,-7}.
        EXPECT_NEAR(fast.x, exact.x, 0.005f * std::fabs(exact.x) + 1e-7f) << c.v.x << "," << c.v.y;
        EXPECT_NEAR(fast.y, exact.y, 0.005f * std::fabs(exact.y) + 1e-7f) << c.v.x << "," << c.v.y;
    }
    MathVec2 zero{9, 9};
    MathNormalize2(&zero, MathVec2{0, 0});
    EXPECT_TRUE(zero.x == 0 && zero.y == 0);
    EXPECT_FALSE(std::isnan(zero.x) || std::isnan(zero.y));
}

TEST(RtlMathGeometry, RectIntersect) {
    struct Case {
        MathRect a, b, overlap;
        bool empty;
    };
    // The overlap takes the larger of the low edges and the smaller of the high edges, with no
    // clean-up when nothing is shared. Rectangles that are apart give an inverted result such as
    // {5,5,4,4}, so callers must test x0 >= x1 or y0 >= y1 for emptiness. Touching edges give zero
    // width and count as empty.
    const Case cases[] = {
        {{0, 0, 4, 4}, {2, 1, 6, 3}, {2, 1, 4, 3}, false},   // partial
        {{0, 0, 4, 4}, {1, 1, 2, 2}, {1, 1, 2, 2}, false},   // one inside the other
        {{0, 0, 4, 4}, {4, 0, 8, 4}, {4, 0, 4, 4}, true},    // touching edges
        {{0, 0, 4, 4}, {5, 5, 8, 8}, {5, 5, 4, 4}, true},    // apart
        {{-3, -2, -1, 2}, {-2, -5, 0, 0}, {-2, -2, -1, 0}, false},
    };
    for (const Case& c : cases) {
        // Both argument orders must give the same rectangle, inverted ones included.
        for (int order = 0; order < 2; ++order) {
            MathRect out;
            MathRectIntersect(&out, order ? c.b : c.a, order ? c.a : c.b);
            EXPECT_EQ(out.x0, c.overlap.x0);
            EXPECT_EQ(out.y0, c.overlap.y0);
            EXPECT_EQ(out.x1, c.overlap.x1);
            EXPECT_EQ(out.y1, c.overlap.y1);
            EXPECT_EQ(out.x0 >= out.x1 || out.y0 >= out.y1, c.empty);
        }
    }
    // The output may be one of the inputs.
    MathRect a{0, 0, 4, 4};
    MathRectIntersect(&a, a, MathRect{1, -1, 5, 2});
    EXPECT_EQ(a.x0, 1);
    EXPECT_EQ(a.y0, 0);
    EXPECT_EQ(a.x1, 4);
    EXPECT_EQ(a.y1, 2);
}

// ---------------------------------------------------------------------------
// Smoothing, against tools/refs/gen_smooth_reference.py.

#include "base/rtl/math_smooth_reference.inc"

namespace {

// The allowance is absolute near zero and relative for large values: 2e-6 for an expected 0, and
// about 2e-4 for an expected 100.
void ExpectClose(float actual, float expected, const char* what, size_t c, unsigned s) {
    EXPECT_NEAR(actual, expected, 2e-6f * (1.0f + std::fabs(expected)))
        << what << " case " << c << " step " << s;
}

}  // namespace

TEST(RtlMathSmooth, EveryFormFollowsTheReference) {
    for (size_t c = 0; c < std::size(SMOOTH_CASES); ++c) {
        const SmoothCase& sc = SMOOTH_CASES[c];
        MathSmoothDampValue one{sc.smoothTime, sc.value, sc.target, sc.velocity};
        // The other forms carry the case in each component beside neutral
        // ones (value at target, at rest), which must not move.
        MathSmoothDampValue2 two{sc.smoothTime, {sc.value, 4.0f}, {sc.target, 4.0f},
                                 {sc.velocity, 0.0f}};
        MathSmoothDampValue3 three{sc.smoothTime, {-2.0f, -2.0f, sc.value},
                                   {-2.0f, -2.0f, sc.target}, {0.0f, 0.0f, sc.velocity}};
        // The three states persist across the steps of a case, so each answer depends on all
        // earlier steps and an error in value or velocity carries forward. All forms receive the
        // same dt, which keeps them comparable with the one reference.
        for (unsigned s = 0; s < sc.stepCount; ++s) {
            const SmoothStepAnswer& a = sc.steps[s];
            MathSmoothDamp(&one, a.dt);
            MathSmoothDamp2(&two, a.dt);
            MathSmoothDamp3(&three, a.dt);
            ExpectClose(one.value, a.value, "value", c, s);
            ExpectClose(one.velocity, a.velocity, "velocity", c, s);
            ExpectClose(two.value.x, a.value, "value 2", c, s);
            ExpectClose(two.velocity.x, a.velocity, "velocity 2", c, s);
            ExpectClose(three.value.z, a.value, "value 3", c, s);
            ExpectClose(three.velocity.z, a.velocity, "velocity 3", c, s);
            EXPECT_EQ(two.value.y, 4.0f);
            EXPECT_EQ(three.value.x, -2.0f);
            EXPECT_EQ(three.value.y, -2.0f);
            EXPECT_EQ(one.target, sc.target);
        }
    }
    // A zero step changes nothing.
    MathSmoothDampValue still{0.5f, 3.0f, 1.0f, -2.0f};
    MathSmoothDamp(&still, 0.0f);
    EXPECT_EQ(still.value, 3.0f);
    EXPECT_EQ(still.velocity, -2.0f);
}

TEST(RtlMathSmooth, LerpAndNormalized) {
    const struct {
        MathVec2 a, b;
        float t;
        MathVec2 expected;
    } cases[] = {
        {{0, 1}, {10, -1}, 0.0f, {0, 1}},
        {{0, 1}, {10, -1}, 1.0f, {10, -1}},
        {{0, 1}, {10, -1}, 0.25f, {2.5f, 0.5f}},
        {{2, 2}, {4, 6}, -0.5f, {1, 0}},
    };
    // t is not clamped: at -0.5 the line from {2,2} to {4,6} extends backwards to {1,0}. The
    // inputs are exact in float, so t = 0 and t = 1 must return the end points without rounding.
    for (const auto& c : cases) {
        MathVec2 out{};
        MathLerp2(&out, c.a, c.b, c.t);
        EXPECT_EQ(out.x, c.expected.x);
        EXPECT_EQ(out.y, c.expected.y);
    }
    MathVec2 inPlace{1, 2};
    MathLerp2(&inPlace, inPlace, MathVec2{3, 6}, 0.5f);
    EXPECT_EQ(inPlace.x, 2.0f);
    EXPECT_EQ(inPlace.y, 4.0f);
    MathVec3 n{};
    Vec3Normalized(&n, MathVec3{0, 3, 4});
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
}
