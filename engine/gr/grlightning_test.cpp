// Lightning: time steps, source periods, bolt geometry, re-drawing, target
// masks and the limit of 32 ends, and a scripted run against the reference
// simulation of tools/refs/gen_gr_effect_reference.py.
#include <cmath>
#include <vector>

#include "engine/gr/grlightning_int.h"
#include "engine/gr/greffect_test.h"

using namespace grtest;

namespace {

#include "engine/gr/greffect_reference.inc"

// Drives lightning effects through their public calls and checks the accumulators, bolts and
// vertices that result. A typical test creates an effect, adds a source and a target, writes the
// source's accumulator directly, updates, and then reads m_bolts or draws. Writing the accumulator
// fixes the moment of firing, and many times are binary fractions so that sums can be compared
// exactly. The fixture keeps the handles until teardown, and tests borrow the raw object pointers
// behind them. The last test instead seeds the random numbers and compares a whole run with
// generated tables.
class GrLightningTest : public GrEffectTest {
protected:
    // Closes the handles while the base fixture is still up; pointers returned by Create must not
    // be used after this.
    void TearDown() override {
        for (HGrLightning lightning : m_effects)
            HandleClose(lightning);
        GrEffectTest::TearDown();
    }

    // The texture is still, one unit long and without a random offset, so u equals the distance
    // along the bolt. The default lifetime of 10 s outlasts the tests that rely on it, so their
    // bolt counts only grow.
    CIGrLightning* Create(uint32_t segments, float rate = 5, GrMinMax lifetime = {10, 10},
                          float amplitude = 0.3f) {
        m_effects.push_back(GrLightningCreate(0, lifetime, rate, segments, 0, 1, 0.25f, amplitude, 0));
        return IGrLightningFromHandle(m_effects.back());
    }
    // Names the newest effect. After a second Create in one test, the calls made through Last() no
    // longer reach the first effect.
    HGrLightning Last() const { return m_effects.back(); }

    std::vector<HGrLightning> m_effects;
};

TEST_F(GrLightningTest, LongUpdateAdvancesOneSecond) {
    CIGrLightning* lightning = Create(2);
    GrLightningAddSource(Last(), GR_LIGHTNING_SHAPE_SPHERE, 0.75f, {0, 0}, {0, 0, 0}, 1);
    GrLightningAddTarget(Last(), GR_LIGHTNING_SHAPE_SPHERE, {0, 0}, {3, 0, 0});
    // A new source's accumulator is known only to be at most its period, so it is zeroed to make
    // the firing times exact.
    lightning->m_sources[0].accumulator = 0;
    EXPECT_TRUE(GrLightningUpdate(Last(), 0.875f, 1, 1));
    ASSERT_EQ(lightning->m_bolts.Count(), 1u);
    // 0.875 exceeds 0.75 once. Firing subtracts the period instead of clearing the accumulator, so
    // 0.125 carries over and the average rate holds across uneven steps.
    EXPECT_EQ(lightning->m_sources[0].accumulator, 0.125f);
    EXPECT_TRUE(GrLightningUpdate(Last(), 30, 1, 1));
    // An age of exactly 1 shows both that the 30 s step was cut to 1 s and that the bolt was not
    // aged in the update that fired it.
    EXPECT_EQ(lightning->m_bolts[0].age, 1.0f);
    // 0.125 + 1: one more bolt, 0.375 left.
    EXPECT_EQ(lightning->m_bolts.Count(), 2u);
    EXPECT_EQ(lightning->m_sources[0].accumulator, 0.375f);
}

TEST_F(GrLightningTest, SourcePeriodHasAFloorAndFiresOnlyPastIt) {
    CIGrLightning* lightning = Create(1);
    GrLightningAddTarget(Last(), GR_LIGHTNING_SHAPE_SPHERE, {0, 0}, {3, 0, 0});
    // Source indices follow the order of the cases, so below source 0 has the floored period of
    // 0.01 and source 3 has 0.25.
    struct Case {
        float period, stored;
    } cases[] = {{0.001f, 0.01f}, {0, 0.01f}, {-1, 0.01f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        const uint32_t index = GrLightningAddSource(Last(), 0, c.period, {0, 0}, {0, 0, 0}, 1);
        EXPECT_EQ(lightning->m_sources[index].period, c.stored) << c.period;
        EXPECT_LE(lightning->m_sources[index].accumulator, c.stored);
        // Setting a source applies the same floor (a period of 0 would never
        // end the firing loop).
        GrLightningSetSource(Last(), index, 0, c.period, {0, 0}, {0, 0, 0}, 1);
        EXPECT_EQ(lightning->m_sources[index].period, c.stored) << c.period;
        EXPECT_LE(lightning->m_sources[index].accumulator, c.stored);
    }
    // A source fires when its accumulator strictly exceeds the period.
    const uint32_t source = 3;
    lightning->m_sources[source].accumulator = 0;
    // The accumulator reaches exactly 0.25, which equals the period and must not fire. The next
    // step takes it to 0.3125, which fires once.
    GrLightningUpdate(Last(), 0.25f, 1u << source, 1);
    EXPECT_EQ(lightning->m_bolts.Count(), 0u);
    GrLightningUpdate(Last(), 0.0625f, 1u << source, 1);
    EXPECT_EQ(lightning->m_bolts.Count(), 1u);
    // The floored source fires 100 times a second at most.
    lightning->m_sources[0].accumulator = 0;
    GrLightningUpdate(Last(), 0.5f, 1, 1);
    // The bolt from source 3 is still alive, and 0.5 / 0.01 adds about 50. The tolerance of 1
    // covers rounding, as 0.01 has no exact float value and is subtracted many times.
    EXPECT_NEAR((double)lightning->m_bolts.Count(), 51, 1);
}

TEST_F(GrLightningTest, OneSegmentBoltIsFourVerticesAndTwoTriangles) {
    CIGrLightning* lightning = Create(1);
    GrLightningAddSource(Last(), 0, 0.5f, {0, 0}, {0, 0, 0}, 1);
    GrLightningAddTarget(Last(), 0, {0, 0}, {4, 0, 0});
    // Starting at the period makes any positive step fire: 0.5 + 0.125 exceeds 0.5 once and leaves
    // 0.125, too little for a second bolt.
    lightning->m_sources[0].accumulator = 0.5f;
    GrLightningUpdate(Last(), 0.125f, 1, 1);
    ASSERT_EQ(lightning->m_bolts.Count(), 1u);
    EXPECT_EQ(IGrDynasetGetVertexCount(lightning->m_ddiId), 4u);
    EXPECT_EQ(IGrDynasetGetIndexCount(lightning->m_ddiId), 6u);
    const Output out = Draw(lightning, RotX(0, {0, 0, 10}));
    EXPECT_EQ(out.transformed, 0u);
    // Vertex 0 is the start, 1 and 2 are the two sides of the displaced point, and 3 is the end.
    // The ribbon narrows to a single vertex at both ends, so n segments need 2n + 2 vertices and
    // 2n triangles.
    EXPECT_EQ(out.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(out.vertices[0].x, 0.0f);
    EXPECT_EQ(out.vertices[3].x, 4.0f);
    // Length 4 at one texture unit per unit: two steps of 2.
    EXPECT_EQ(out.vertices[1].u, 2.0f);
    EXPECT_EQ(out.vertices[2].v, 1.0f);
    EXPECT_EQ(out.vertices[3].u, 4.0f);
}

// The bolt has length 0, so dividing by its length would give NaN. Offsets are relative to the
// length and vanish too, which puts the 8 vertices on one point.
TEST_F(GrLightningTest, ABoltWhoseEndsCoincideCoversNothing) {
    CIGrLightning* lightning = Create(3);
    GrLightningAddSource(Last(), GR_LIGHTNING_SHAPE_SPHERE, 0.5f, {0, 0}, {1, 2, 3}, 1);
    GrLightningAddTarget(Last(), GR_LIGHTNING_SHAPE_SPHERE, {0, 0}, {1, 2, 3});
    lightning->m_sources[0].accumulator = 0.5f;
    GrLightningUpdate(Last(), 0.125f, 1, 1);
    ASSERT_EQ(lightning->m_bolts.Count(), 1u);
    const Output out = Draw(lightning, RotX(0, {0, 0, 10}));
    ASSERT_EQ(out.vertices.size(), 8u);
    for (const GrEffectVertex& v : out.vertices) {
        ASSERT_TRUE(std::isfinite(v.u) && std::isfinite(v.v));
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 2.0f);
        EXPECT_EQ(v.z, 3.0f);
    }
    // The index count depends on the number of bolts and segments, not on their shape: 1 x 3 x 6 =
    // 18, even for a bolt with no area.
    EXPECT_EQ(out.indices.size(), 18u);
}

// The amplitude is 0.5, yet the points must stay on the axis: a bolt parallel to z is not
// displaced, but its ribbon still needs its full width.
TEST_F(GrLightningTest, BoltAlongZKeepsItsWidthWithoutDisplacement) {
    CIGrLightning* lightning = Create(4, 5, {10, 10}, 0.5f);
    GrLightningAddSource(Last(), 0, 0.5f, {0, 0}, {0, 0, 0}, 1);
    GrLightningAddTarget(Last(), 0, {0, 0}, {0, 0, 6});
    lightning->m_sources[0].accumulator = 0.5f;
    GrLightningUpdate(Last(), 0.125f, 1, 1);
    ASSERT_EQ(lightning->m_bolts.Count(), 1u);
    // Seen from off the axis.
    const Output out = Draw(lightning, RotX(0, {3, 0, 10}));
    ASSERT_EQ(out.vertices.size(), 10u);
    // Pair k sits at vertices 2k - 1 and 2k, between the single end vertices 0 and 9. Four points
    // divide the length of 6 into five steps, so k = 1 lies at z = 1.2 and k = 4 at 4.8.
    for (uint32_t k = 1; k <= 4; ++k) {
        const GrEffectVertex& a = out.vertices[2 * k - 1];
        const GrEffectVertex& b = out.vertices[2 * k];
        EXPECT_NEAR(a.z, 6.0f * (float)k / 5, 1e-5);
        // Centred on the axis, half width 0.25 to each side.
        EXPECT_NEAR((a.x + b.x) / 2, 0, 1e-6);
        EXPECT_NEAR((a.y + b.y) / 2, 0, 1e-6);
        EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 0.5f, 0.005f);
    }
}

// With the line of sight parallel to the bolt, no sideways direction can be derived from the two.
// The width must then collapse to zero, without normalising a zero vector into NaN.
TEST_F(GrLightningTest, ABoltSeenEndOnCoversNothing) {
    CIGrLightning* lightning = Create(4, 5, {10, 10}, 0.5f);
    GrLightningAddSource(Last(), 0, 0.5f, {0, 0}, {0, 0, 0}, 1);
    GrLightningAddTarget(Last(), 0, {0, 0}, {0, 0, 6});
    lightning->m_sources[0].accumulator = 0.5f;
    GrLightningUpdate(Last(), 0.125f, 1, 1);
    ASSERT_EQ(lightning->m_bolts.Count(), 1u);
    // The eye on the bolt's line, beyond one end and the other.
    const float eyes[] = {10, -10};
    for (float z : eyes) {
        SCOPED_TRACE(z);
        const Output out = Draw(lightning, RotX(0, {0, 0, z}));
        ASSERT_EQ(out.vertices.size(), 10u);
        for (const GrEffectVertex& v : out.vertices)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        // Both sides of every segment lie on the axis.
        for (uint32_t k = 1; k <= 4; ++k) {
            const GrEffectVertex& a = out.vertices[2 * k - 1];
            const GrEffectVertex& b = out.vertices[2 * k];
            EXPECT_EQ(a.x, 0.0f);
            EXPECT_EQ(a.y, 0.0f);
            EXPECT_EQ(b.x, 0.0f);
            EXPECT_EQ(b.y, 0.0f);
            EXPECT_EQ(a.z, b.z);
        }
    }
}

TEST_F(GrLightningTest, RateZeroKeepsTheFirstDisplacement) {
    CIGrLightning* lightning = Create(6, 0);
    GrLightningAddSource(Last(), 2, 0.5f, {0, 0}, {0, 0, 0}, 1);
    GrLightningAddTarget(Last(), 2, {0, 0}, {2, 3, 4});
    lightning->m_sources[0].accumulator = 0.5f;
    GrLightningUpdate(Last(), 0.125f, 1, 1);
    ASSERT_EQ(lightning->m_bolts.Count(), 1u);
    // Copies the values, since a re-draw could overwrite the buffer in place. Six segments plus
    // two ends make 8 (x, y) pairs, or 16 floats; indices 0 and 14 are the x of the first and last
    // pair.
    const std::vector<float> first(lightning->m_bolts[0].displacement,
                                   lightning->m_bolts[0].displacement + 16);
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_EQ(first[14], 0.0f);
    // A source mask of 0 prevents new bolts, and 20 x 0.25 = 5 s stays below the lifetime of 10 s,
    // so m_bolts[0] remains the same bolt.
    for (int i = 0; i < 20; ++i)
        GrLightningUpdate(Last(), 0.25f, 0, 1);
    const std::vector<float> later(lightning->m_bolts[0].displacement,
                                   lightning->m_bolts[0].displacement + 16);
    EXPECT_EQ(first, later);
    EXPECT_EQ(lightning->m_textureOffset, 0.0f);

    // With a rate the shape is re-drawn and the offset moves.
    lightning = Create(6, 4);
    GrLightningAddSource(Last(), 2, 0.5f, {0, 0}, {0, 0, 0}, 1);
    GrLightningAddTarget(Last(), 2, {0, 0}, {2, 3, 4});
    lightning->m_sources[0].accumulator = 0.5f;
    GrLightningUpdate(Last(), 0.125f, 1, 1);
    // Index 6 is the x of the fourth pair, an inner point; the end pairs stay at 0 and would show
    // no change. At a rate of 4, the next 0.25 s step is one re-draw interval.
    const float before = lightning->m_bolts[0].displacement[6];
    GrLightningUpdate(Last(), 0.25f, 0, 1);
    EXPECT_NE(lightning->m_bolts[0].displacement[6], before);
    // The scroll speed is 0 here as well, so this movement comes from re-drawing and not from
    // scrolling.
    EXPECT_NE(lightning->m_textureOffset, 0.0f);
}

TEST_F(GrLightningTest, TargetsNoSourceAllowsGetNoBolts) {
    // Lifetimes of 0.05 to 0.2 s against steps of 0.05 s keep bolts expiring while others fire, so
    // the masks are checked on a changing set.
    CIGrLightning* lightning = Create(2, 5, {0.05f, 0.2f});
    GrLightningAddSource(Last(), 0, 0.01f, {0, 1}, {0, 0, 0}, 0b101);
    GrLightningAddSource(Last(), 1, 0.02f, {0, 1}, {1, 0, 0}, 0b001);
    for (uint32_t i = 0; i < 3; ++i)
        GrLightningAddTarget(Last(), 2, {0, 1}, {5, (float)i, 0});
    EXPECT_EQ(lightning->m_targetBits, 0b111u);
    uint32_t seen = 0;
    for (int step = 0; step < 50; ++step) {
        // From step 25 on, source 0 may use 0b101 & 0b011 = 0b001, which is target 0 alone.
        GrLightningUpdate(Last(), 0.05f, 0b11, step < 25 ? 0b111 : 0b011);
        for (uint32_t i = 0; i < lightning->m_bolts.Count(); ++i) {
            const GrLightningBolt& bolt = lightning->m_bolts[i];
            seen |= 1u << bolt.target;
            EXPECT_NE(bolt.target, 1u);
            if (bolt.source == 1) {
                EXPECT_EQ(bolt.target, 0u);
            }
            // Disabling a target does not remove bolts already on their way to it, so the check is
            // limited to bolts younger than one step, which were fired under the new mask.
            if (step >= 25 && bolt.age < 0.05f) {
                EXPECT_EQ(bolt.target, 0u);  // target 2 disabled
            }
        }
    }
    EXPECT_EQ(seen, 0b101u);
    // An empty allowed set makes no bolt.
    GrLightningUpdate(Last(), 1, 0b11, 0b010);
    GrLightningUpdate(Last(), 1, 0b11, 0b010);
    EXPECT_EQ(lightning->m_bolts.Count(), 0u);
}

TEST_F(GrLightningTest, ThirtyTwoEndsFillTheMasks) {
    CIGrLightning* lightning = Create(1, 0, {0.5f, 0.5f});
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(GrLightningAddSource(Last(), 0, 0.5f, {0, 0}, {0, (float)i, 0}, 1u << i), i);
        EXPECT_EQ(GrLightningAddTarget(Last(), 0, {0, 0}, {5, (float)i, 0}), i);
    }
    EXPECT_ASSERTS(GrLightningAddSource(Last(), 0, 0.5f, {0, 0}, {0, 0, 0}, 1), "m_sources.Count() < 32");
    EXPECT_ASSERTS(GrLightningAddTarget(Last(), 0, {0, 0}, {0, 0, 0}), "m_targets.Count() < 32");
    // The refused calls must leave the arrays and the mask unchanged.
    EXPECT_EQ(lightning->m_sources.Count(), 32u);
    // 32 targets fill the word. Forming this mask as (1u << count) - 1 would shift by the full
    // width, which C++ leaves undefined.
    EXPECT_EQ(lightning->m_targetBits, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 32; ++i)
        lightning->m_sources[i].accumulator = 0.5f;
    // Every source fires once, each at its own target.
    GrLightningUpdate(Last(), 0.25f, 0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_EQ(lightning->m_bolts.Count(), 32u);
    uint32_t targets = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        // Source i allows just bit i, so the choice of target is forced, including bit 31.
        EXPECT_EQ(lightning->m_bolts[i].source, lightning->m_bolts[i].target);
        targets |= 1u << lightning->m_bolts[i].target;
    }
    EXPECT_EQ(targets, 0xFFFFFFFFu);
    // Sources fire from the highest down.
    EXPECT_EQ(lightning->m_bolts[0].source, 31u);
}

TEST_F(GrLightningTest, ScriptedRunMatchesTheReference) {
    // Seeded before the effect is created, so the draws made from then on repeat. Changing the
    // number or order of random draws in the effect changes the bolts and breaks the match with
    // the tables.
    SetSeed(4321);
    CIGrLightning* lightning = nullptr;
    m_effects.push_back(GrLightningCreate(0, {0.15f, 0.4f}, 7, 5, 1.5f, 2, 0.25f, 0.3f,
                                          GR_LIGHTNING_RANDOM_TEXTURE));
    lightning = IGrLightningFromHandle(Last());
    GrLightningAddSource(Last(), 0, 0.1f, {0.1f, 0.5f}, {0, 0, 0}, 0b011);
    // The period of 0.004 is raised to 0.01, so this source fires four or five times in a step of
    // 0.045 s.
    GrLightningAddSource(Last(), 2, 0.004f, {0, 0.2f}, {1, 1, 0}, 0b110);
    GrLightningAddTarget(Last(), 1, {0.2f, 0.4f}, {4, 0, 1});
    GrLightningAddTarget(Last(), 2, {0, 0.3f}, {0, 5, -1});
    GrLightningAddTarget(Last(), 0, {0.5f, 0.5f}, {-3, 2, 2});
    // The keys begin after age 0 and end before the longest lifetime of 0.4 s, so bolts can be
    // younger than the first key or older than the last.
    const float time[2] = {0.1f, 0.3f};
    const uint32_t color[2] = {0xFFFFFFFF, 0x204080C0};
    GrLightningSetColorRamp(Last(), 2, time, color);
    // Two keys are resampled into a table of GR_LIGHTNING_RAMP_MAX colours.
    EXPECT_EQ(lightning->m_colorTable.Count(), 16u);
    for (int step = 0; step < 10; ++step) {
        const float k = (float)(step + 1);
        // Setting the source must keep its accumulator: a step adds 0.045 s, so a reset on each
        // pass would never let it exceed the period of 0.1.
        GrLightningSetSource(Last(), 0, 0, 0.1f, {0.1f, 0.5f}, {0.1f * k, 0, 0.05f * k}, 0b011);
        GrLightningSetTarget(Last(), 1, 2, {0, 0.3f}, {0, 5 - 0.1f * k, -1});
        // Ten steps make 0.45 s, longer than any lifetime here, so the run includes expiry as well
        // as firing. Step 4 disables target 1, leaving source 0 with target 0 and source 1 with
        // target 2.
        GrLightningUpdate(Last(), 0.045f, 0b11, step != 4 ? 0b111 : 0b101);
    }
    // The counts are checked before drawing, since they size the output that is compared entry by
    // entry below.
    EXPECT_EQ(IGrDynasetGetVertexCount(lightning->m_ddiId), std::size(LIGHTNING_VERTICES));
    EXPECT_EQ(IGrDynasetGetIndexCount(lightning->m_ddiId), LIGHTNING_INDEX_COUNT);
    const Output out = Draw(lightning, RotX(0.4f, {0, -1, 10}), RotZ(0.3f, {0.5f, 0, -1}, 2), 0x2000);
    ExpectVertices(out.vertices, LIGHTNING_VERTICES, std::size(LIGHTNING_VERTICES), 2e-3f);
    ASSERT_EQ(out.indices.size(), LIGHTNING_INDEX_COUNT);
    for (uint32_t i = 0; i < LIGHTNING_INDEX_COUNT; ++i)
        ASSERT_EQ(out.indices[i], LIGHTNING_INDICES[i]) << i;
}

}  // namespace
