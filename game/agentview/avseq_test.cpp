// Sequence choice and the view helpers: the fallback hash over the rule
// table's rows, the weapon-letter variants and the cylinder ray test against
// tools/refs/gen_avseq_reference.py, variants and angle wrapping.
#include <cmath>
#include <set>

#include "game/agentview/avagent.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avseq_reference.h"
#include "testsupport/vh_test.h"

namespace {

using avref::AV_RAY_ANSWERS;
using avref::AV_RAY_SEED;
using avref::AV_SEQ_VARIANT_CASES;
using avref::AvRayAnswer;
using avref::AvSeqVariantCase;


// Checks the fallback hash, the weapon-letter ids, index picking, angle wrapping and the
// ray-cylinder test, partly with hand-written cases and partly against generated answers. The
// fallback tests read the one process-wide table that is filled before main, so the test that
// swaps in its own rows has to put the rule rows back. The reference tests walk their answers in
// step with the rule rows or with a seeded random stream, so the order of rows and of draws is
// part of what they rely on.
TEST(AvSeqFallbacks, TheRuleRowsFillAHashOfTwiceThePowerOfTwoAboveTheirCount) {
    const SeqFallbackData* rows = ConstSeqFallbackRows();
    EXPECT_EQ(AvSeqGetFallbackSlots(), 128u) << "57 rows: 58 rounded up to 64, doubled";
    unsigned firsts = 0, seconds = 0, weapons = 0;
    for (uint32_t r = 0; r < CONST_SEQ_FALLBACK_ROWS; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(AvSeqGetFallback(rows[r].base, 0), rows[r].base);
        // Lookup goes by base alone and stops at the first match, so this also fails if two rows
        // share a base but differ in their fallbacks.
        EXPECT_EQ(AvSeqGetFallback(rows[r].base, 1), rows[r].fallback1);
        EXPECT_EQ(AvSeqGetFallback(rows[r].base, 2), rows[r].fallback2);
        firsts += rows[r].fallback1 != AV_SEQ_NONE;
        seconds += rows[r].fallback2 != AV_SEQ_NONE;
        weapons += rows[r].weaponFallback == 0x9F04883F;
    }
    EXPECT_EQ(firsts, 55u);
    EXPECT_EQ(seconds, 33u);
    EXPECT_EQ(weapons, 37u);
    // Pins the order and content of the first two rows. They form a chain: the second row falls
    // back to the first row's base, then to the first row's own fallback.
    const SeqFallbackData first[2] = {{0x337C96C1, 0x3712868A, AV_SEQ_NONE, 0x9F04883F},
                                      {0x34D2901F, 0x337C96C1, 0x3712868A, 0x9F04883F}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].base, first[i].base);
        EXPECT_EQ(rows[i].fallback1, first[i].fallback1);
        EXPECT_EQ(rows[i].fallback2, first[i].fallback2);
        EXPECT_EQ(rows[i].weaponFallback, first[i].weaponFallback);
    }
}

TEST(AvSeqFallbacks, UnknownIdsAndTheAttemptLimit) {
    // The last id is one below AV_SEQ_NONE, the nearest value that is still looked up as an
    // ordinary id.
    for (uint32_t id : {0x12345u, 0u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(AvSeqGetFallback(id, 0), id) << "attempt 0 is the id, known or not";
        EXPECT_EQ(AvSeqGetFallback(id, 1), AV_SEQ_NONE);
        EXPECT_EQ(AvSeqGetFallback(id, 2), AV_SEQ_NONE);
    }
    // The limit is checked before the lookup, so a known id trips it too.
    EXPECT_ASSERTS(AvSeqGetFallback(0x337C96C1, 3), "attempt <= SEQ_FALLBACKS");
}

TEST(AvSeqFallbacks, CollidingKeysProbeOnAndAFullSmallTableStillAnswers) {
    // Rows that all land in a small table; each is found past the others.
    SeqFallbackData rows[7];
    for (uint32_t i = 0; i < 7; ++i)
        rows[i] = {100 + i, 200 + i, 300 + i, AV_SEQ_NONE};
    // Replaces the shared table, so the rule rows are gone until the rebuild at the end of this
    // test.
    AvSeqInitFallbackHash(7, rows);
    EXPECT_EQ(AvSeqGetFallbackSlots(), 16u);
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(AvSeqGetFallback(100 + i, 1), 200 + i);
        EXPECT_EQ(AvSeqGetFallback(100 + i, 2), 300 + i);
    }
    // 107 is the first id past the stored bases 100 to 106, so its search must end at an empty
    // slot.
    EXPECT_EQ(AvSeqGetFallback(107, 1), AV_SEQ_NONE);
    // Later tests need the rule rows again. The checks above are EXPECTs, which carry on after a
    // failure, so this rebuild is still reached.
    AvSeqInitFallbackHash(CONST_SEQ_FALLBACK_ROWS, ConstSeqFallbackRows());
    EXPECT_EQ(AvSeqGetFallbackSlots(), 128u);
}

TEST(AvSeqWeaponLetters, VariantIdsMatchTheReferenceWithWrapAround) {
    const SeqFallbackData* rows = ConstSeqFallbackRows();
    size_t next = 0;
    for (uint32_t r = 0; r < CONST_SEQ_FALLBACK_ROWS; ++r) {
        // The same rows are skipped as in AvSeqInitFallbacks; the reference has a case only for
        // the rows that remain, in row order.
        if (rows[r].weaponFallback == AV_SEQ_NONE)
            continue;
        ASSERT_LT(next, std::size(AV_SEQ_VARIANT_CASES));
        const AvSeqVariantCase& c = AV_SEQ_VARIANT_CASES[next++];
        ASSERT_EQ(c.base, rows[r].base);
        for (int l = 0; l < 8; ++l)
            EXPECT_EQ(AvSeqWeaponVariant(c.base, AV_SEQ_WEAPON_LETTERS[l]), c.variants[l])
                << std::hex << c.base << " " << AV_SEQ_WEAPON_LETTERS[l];
    }
    // Catches reference cases left over, which would mean that the rule table has lost rows.
    EXPECT_EQ(next, std::size(AV_SEQ_VARIANT_CASES));
    // The letters' places: b 1, h 7, w 20, s 17, u 19, t 18, p 14, d 3.
    const uint32_t place[8] = {1, 7, 20, 17, 19, 18, 14, 3};
    // Base 0 removes the product, leaving only the letter's place and the offset: b gives 1 -
    // 0x20000000 = 0xE0000001.
    for (int l = 0; l < 8; ++l)
        EXPECT_EQ(AvSeqWeaponVariant(0, AV_SEQ_WEAPON_LETTERS[l]), place[l] - 0x20000000u);
}

TEST(AvSeqVariants, PickingAnIndex) {
    struct Case {
        uint32_t first, count, variant;
        int32_t index;
    };
    const Case cases[] = {
        {10, 0, 1, -1}, {10, 0, 0, -1},  // none
        {10, 1, 0, 10}, {10, 1, 9, 10},  // the only one
        {10, 3, 1, 10}, {10, 3, 3, 12},
        {10, 3, 5, 11},                  // (5 - 1) mod 3
        {10, 3, 4, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvSeqPickIndex(c.first, c.count, c.variant), c.index)
            << c.first << " " << c.count << " " << c.variant;
    // With three indexes and 200 draws, an even random source practically never leaves one out.
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const int32_t index = AvSeqPickIndex(10, 3, 0);
        ASSERT_GE(index, 10);
        ASSERT_LE(index, 12);
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), 3u) << "variant 0 picks among all";
}

TEST(AvAngles, WrapOnceIntoPlusMinusPi) {
    struct Case {
        float in, out;
    };
    // One turn is added or taken at most: 7 - 6.2831853 = 0.7168147, while -20 only rises to
    // -13.716815 and stays outside the range.
    const Case cases[] = {{7.0f, 0.7168145f}, {-3.2f, 3.0831855f}, {1.0f, 1.0f},
                          {-1.0f, -1.0f},     {3.0f, 3.0f},        {-20.0f, -13.716815f}};
    for (const Case& c : cases) {
        float a = c.in;
        AvAngleWrap(&a);
        EXPECT_NEAR(a, c.out, 1e-6f) << c.in;
    }
}

TEST(AvRayCylinder, SideEntryAndAboveTheHead) {
    // A cylinder at the origin, radius 10, feet at z 0 and head at -100.
    const MathVec3 dir = {1, 0, 0};
    // The distance goes in as the limit and comes out as the hit's distance, so it is set again
    // before each call.
    float d = 1000;
    EXPECT_TRUE(AvUtilRayCylinder({-50, 0, -50}, dir, 0, 0, 0, 10, 100, &d));
    EXPECT_FLOAT_EQ(d, 40.0f) << "enters the side 40 units along";
    d = 1000;
    EXPECT_FALSE(AvUtilRayCylinder({-50, 0, -150}, dir, 0, 0, 0, 10, 100, &d)) << "over the head";
    EXPECT_EQ(d, 1000.0f);
    d = 1000;
    EXPECT_FALSE(AvUtilRayCylinder({-50, 0, 20}, dir, 0, 0, 0, 10, 100, &d)) << "under the feet";
    // The side is 40 units away, so a limit of 30 must turn the hit of the first call into a miss.
    d = 30;
    EXPECT_FALSE(AvUtilRayCylinder({-50, 0, -50}, dir, 0, 0, 0, 10, 100, &d)) << "beyond the limit";
    d = 1000;
    EXPECT_FALSE(AvUtilRayCylinder({-50, 20, -50}, dir, 0, 0, 0, 10, 100, &d)) << "beside it";
}

// The generator's xorshift32, as tools/refs/gen_avseq_reference.py draws the rays.
struct AvRayRandom {
    // The state must not start at 0, since xorshift would then return 0 for ever.
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    // Both ends are included: Range(0, 12) has 13 possible values.
    int32_t Range(int32_t lo, int32_t hi) { return lo + (int32_t)(Next() % (uint32_t)(hi - lo + 1)); }
};

TEST(AvRayCylinder, AgreesWithTheReferenceOnRandomRays) {
    AvRayRandom rng = {AV_RAY_SEED};
    int compared = 0, hits = 0;
    for (const AvRayAnswer& answer : AV_RAY_ANSWERS) {
        // Every draw from here to the limit must keep its order and count, or all later rays stop
        // matching their answers.
        const int32_t cx = rng.Range(-200, 200), cy = rng.Range(-200, 200);
        const int32_t radius = rng.Range(5, 60), height = rng.Range(40, 160), feet = rng.Range(-60, 60);
        const int32_t ox = rng.Range(-400, 400), oy = rng.Range(-400, 400), oz = rng.Range(-300, 200);
        // The ray aims at a point within 90 units of the axis in x and in y. The direction is not
        // normalized, so a distance of 1 is that point and the limit runs from 0 to 3 in quarters.
        const int32_t dx = cx + rng.Range(-90, 90) - ox;
        const int32_t dy = cy + rng.Range(-90, 90) - oy;
        const int32_t dz = feet - rng.Range(-40, 200) - oz;
        const float limit = (float)rng.Range(0, 12) / 4;
        // Skipped only after all the draws, so that the random stream stays in step with the
        // answers.
        if (answer.kind == 2)
            continue;
        ++compared;
        float d = limit;
        const bool hit = AvUtilRayCylinder({(float)ox, (float)oy, (float)oz}, {(float)dx, (float)dy, (float)dz},
                                           (float)cx, (float)cy, (float)feet, (float)radius, (float)height, &d);
        ASSERT_EQ(hit, answer.kind == 1) << "ray " << compared;
        if (hit) {
            ++hits;
            // The tolerance is absolute up to a distance of 1 and relative beyond it.
            EXPECT_NEAR(d, answer.distance, 1e-4f * std::max(1.0f, std::fabs(answer.distance)))
                << "ray " << compared;
        } else {
            EXPECT_EQ(d, limit) << "a miss leaves the distance";
        }
    }
    // Guards against a pass in which nearly all rays were skipped or missed.
    EXPECT_GT(compared, 9000);
    EXPECT_GT(hits, 1000);
}

}  // namespace
