// Streaks: the ring of segments, ageing by time and by distance, fading,
// long steps, the tip, and a scripted run against the reference simulation of
// tools/refs/gen_gr_effect_reference.py.
#include <vector>

#include "engine/gr/greffect_test.h"
#include "engine/gr/grstreak_int.h"

using namespace grtest;

namespace {

#include "engine/gr/greffect_reference.inc"

// Keeps the handles of the streaks a test creates and closes them before the base fixture is torn
// down, so a test need not clean up, even when an assertion ends it early.
class GrStreakTest : public GrEffectTest {
protected:
    void TearDown() override {
        for (HGrStreak streak : m_streaks)
            HandleClose(streak);
        GrEffectTest::TearDown();
    }

    // Returns the object behind the newest handle, so tests can read emitters and rings directly.
    // Last() names that same streak, and Set works only on it.
    CIGrStreak* Create() {
        m_streaks.push_back(GrStreakCreate(0));
        return IGrStreakFromHandle(m_streaks.back());
    }
    HGrStreak Last() const { return m_streaks.back(); }

    // Takes both positions before the velocities, unlike GrStreakSetEmitter, so that tests with a
    // still edge can leave the velocities out.
    void Set(uint32_t emitter, float seconds, MathVec3 a, MathVec3 b, MathVec3 va = {0, 0, 0},
             MathVec3 vb = {0, 0, 0}) {
        GrStreakSetEmitter(Last(), emitter, seconds, a, va, b, vb);
    }

    std::vector<HGrStreak> m_streaks;
};

TEST_F(GrStreakTest, SingleSegmentDrawsNothingUntilTheNextUpdate) {
    CIGrStreak* streak = Create();
    EXPECT_EQ(GrStreakAddEmitter(Last(), 1, 0.5f, 1, 0), 0u);
    // Lifetime over period is 2, plus the three extra slots.
    EXPECT_EQ(streak->m_emitters[0]->capacity, 5u);
    // An eighth of a second is less than the period of 0.5, so nothing is dropped and the tip is
    // the only segment: two vertices but no strip.
    Set(0, 0.125f, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(streak->GetVertexCount(), 2u);
    EXPECT_EQ(streak->GetIndexCount(), 0u);
    Output out = Draw(streak);
    EXPECT_EQ(out.vertices.size(), 2u);
    EXPECT_TRUE(out.indices.empty());
    EXPECT_EQ(out.transformed, 0u);
    // The lone segment stays and the ribbon starts there.
    Set(0, 0.125f, {1, 0, 0}, {1, 1, 0});
    // After 0.25 s there is still no drop; the two segments are the first update's tip, kept
    // because it was alone, and the new tip. The counts are asked for through the id this time,
    // not from the object.
    EXPECT_EQ(IGrDynasetGetVertexCount(streak->m_ddiId), 4u);
    EXPECT_EQ(IGrDynasetGetIndexCount(streak->m_ddiId), 6u);
    out = Draw(streak);
    EXPECT_EQ(out.indices, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1}));
    EXPECT_EQ(out.vertices[0].x, 0.0f);
    EXPECT_EQ(out.vertices[2].x, 1.0f);
    // Older segments take lower texture coordinates, the tip 1.
    EXPECT_EQ(out.vertices[2].u, 1.0f);
    // The first segment was emitted at 0.125 and the tip stands at 0.25, so u = (0.125 - 0.25) / 1
    // + 1.
    EXPECT_FLOAT_EQ(out.vertices[0].u, 0.875f);
}

TEST_F(GrStreakTest, ByDistanceWithEndAStillAgesNothing) {
    CIGrStreak* streak = Create();
    GrStreakAddEmitter(Last(), 2, 0.5f, 1, GR_STREAK_BY_DISTANCE);
    const GrStreakEmitter* e = streak->m_emitters[0];
    Set(0, 0.1f, {0, 0, 0}, {0, 1, 0});
    // The step is half the lifetime of 2: the first segment fades to 0.5, the drops get 0.75 and
    // 1, and the tip makes four.
    Set(0, 0.1f, {1, 0, 0}, {1, 1, 0});  // moved 1: two drops
    ASSERT_EQ(e->liveCount, 4u);
    std::vector<float> fades;
    for (uint32_t j = 0; j < e->liveCount; ++j)
        fades.push_back(e->ring[(e->head + j) % e->capacity].fade);
    // End B moves and has a velocity while end A stays put, which shows that B's motion does not
    // count as distance. Each update still replaces the tip, so the count stays at four.
    for (int i = 0; i < 5; ++i)
        Set(0, 0.5f, {1, 0, 0}, {1, (float)i, 5}, {0, 0, 0}, {1, 1, 1});
    ASSERT_EQ(e->liveCount, 4u);
    for (uint32_t j = 0; j < e->liveCount; ++j)
        EXPECT_EQ(e->ring[(e->head + j) % e->capacity].fade, fades[j]) << j;
    // The two drops used up the whole distance of 1, and the still updates added nothing.
    EXPECT_EQ(e->accumulator, 0.0f);
}

TEST_F(GrStreakTest, FadingAndConstantAlpha) {
    CIGrStreak* streak = Create();
    // Both emitters get the same colour and steps and differ only in the flag, so a difference in
    // alpha comes from the flag alone.
    GrStreakAddEmitter(Last(), 1, 0.25f, 1, GR_STREAK_CONSTANT_ALPHA);
    GrStreakAddEmitter(Last(), 1, 0.25f, 1, 0);
    GrStreakSetEmitterColor(Last(), 0, 0x80123456);
    GrStreakSetEmitterColor(Last(), 1, 0x80123456);
    for (int i = 0; i < 8; ++i) {
        for (uint32_t emitter = 0; emitter < 2; ++emitter)
            Set(emitter, 0.125f, {(float)i, 0, 0}, {(float)i, 1, 0});
        const Output out = Draw(streak);
        // Vertices come in emitter order, so the first 2 * n0 belong to the constant-alpha emitter
        // and the fading one's start there.
        const uint32_t n0 = streak->m_emitters[0]->liveCount;
        ASSERT_EQ(out.vertices.size(), 2 * (n0 + streak->m_emitters[1]->liveCount));
        for (uint32_t v = 0; v < 2 * n0; ++v)
            EXPECT_EQ(out.vertices[v].diffuse, 0xFF123456u) << i << " " << v;
        // The other fades: alpha = floor(fade x 0x80), the tip 0x80.
        const GrStreakEmitter* e = streak->m_emitters[1];
        for (uint32_t j = 0; j < e->liveCount; ++j) {
            const float fade = e->ring[(e->head + j) % e->capacity].fade;
            // Converting to an integer cuts off the fraction, which for a fade that is never
            // negative equals the floor taken in OutputVertices.
            EXPECT_EQ(out.vertices[2 * n0 + 2 * j].diffuse >> 24, (uint32_t)(fade * 128)) << i;
        }
        EXPECT_EQ(out.vertices.back().diffuse, 0x80123456u);
    }
    // Halved colours for render flag 0x2000.
    const Output halved = Draw(streak, Identity(), Identity(), 0x2000);
    // Each byte of 0xFF123456 is halved on its own, alpha included: FF to 7F, 12 to 09, 34 to 1A,
    // 56 to 2B.
    EXPECT_EQ(halved.vertices[0].diffuse, 0x7F091A2Bu);
}

TEST_F(GrStreakTest, TipIsAlwaysTheCurrentEdge) {
    CIGrStreak* streak = Create();
    GrStreakAddEmitter(Last(), 0.5f, 0.05f, 3, 0);
    const GrStreakEmitter* e = streak->m_emitters[0];
    // Thirty steps of 0.02 to 0.05 s add up to about 1.03 s, roughly two lifetimes, so segments
    // expire and the ring wraps while the tip is checked.
    for (int i = 0; i < 30; ++i) {
        const MathVec3 a{std::cos(0.3f * (float)i), std::sin(0.3f * (float)i), 0};
        const MathVec3 b{0.2f * a.x, 0.2f * a.y, 1};
        Set(0, 0.02f + 0.01f * (float)(i % 4), a, b, {0, 0, 1}, {0, 0, 1});
        const GrStreakSegment& tip = e->ring[(e->head + e->liveCount - 1) % e->capacity];
        EXPECT_EQ(tip.fade, 1.0f);
        const Output out = Draw(streak);
        const GrEffectVertex& va = out.vertices[out.vertices.size() - 2];
        const GrEffectVertex& vb = out.vertices.back();
        // Exact comparison is right here, since the tip is stored and written out without
        // arithmetic on its position.
        EXPECT_EQ(va.x, a.x);
        EXPECT_EQ(va.y, a.y);
        EXPECT_EQ(vb.z, 1.0f);
        // The texture scale is 3, so this also shows that the scale does not move the tip's
        // coordinate.
        EXPECT_EQ(va.u, 1.0f);
        EXPECT_LE(e->liveCount, e->capacity);
    }
}

TEST_F(GrStreakTest, StepLongerThanTheLifetimeDropsWholePeriods) {
    CIGrStreak* streak = Create();
    GrStreakAddEmitter(Last(), 1, 0.25f, 1, 0);
    const GrStreakEmitter* e = streak->m_emitters[0];
    Set(0, 5, {0, 0, 0}, {0, 1, 0});
    // 5 s is 20 periods; the 16 beyond the lifetime are skipped.
    ASSERT_EQ(e->liveCount, 5u);
    // Only the four drops made count towards the emitted time, not the sixteen periods skipped.
    EXPECT_EQ(e->emittedTime, 1.0f);
    EXPECT_EQ(e->accumulator, 0.0f);
    // The fourth drop falls exactly at the end of the step and has fade 1 like the tip, which is
    // appended all the same.
    const float fades[5] = {0.25f, 0.5f, 0.75f, 1, 1};
    for (uint32_t j = 0; j < 5; ++j)
        EXPECT_EQ(e->ring[(e->head + j) % e->capacity].fade, fades[j]) << j;
    EXPECT_EQ(streak->m_totalSegments, 5u);
}

TEST_F(GrStreakTest, ScriptedRunMatchesTheReference) {
    // The three emitters cover ageing by time, ageing by distance with constant alpha, and a
    // texture fixed to the ribbon. Emitter 1 keeps its default white colour.
    CIGrStreak* streak = Create();
    GrStreakAddEmitter(Last(), 0.5f, 0.05f, 2, 0);
    GrStreakAddEmitter(Last(), 3, 0.4f, 1, GR_STREAK_BY_DISTANCE | GR_STREAK_CONSTANT_ALPHA);
    GrStreakAddEmitter(Last(), 0.3f, 0.1f, 0.5f, GR_STREAK_WORLD_TEXTURE);
    GrStreakSetEmitterColor(Last(), 0, 0xC0FF8040);
    GrStreakSetEmitterColor(Last(), 2, 0x80102030);
    for (int step = 0; step < 14; ++step) {
        const float dt = 0.031f + 0.0107f * (float)(step % 3);
        const float ang = 0.4f * (float)step;
        // The edge turns 0.4 radians per step, so w is its angular speed and the velocities passed
        // below are the true derivatives of the circular motion.
        const float c = std::cos(ang), s = std::sin(ang), w = 0.4f / dt;
        const float z = 0.1f * (float)step;
        Set(0, dt, {2 * c, 2 * s, z}, {0.5f * c, 0.5f * s, z}, {-2 * s * w, 2 * c * w, 0},
            {-0.5f * s * w, 0.5f * c * w, 0});
        // The height grows as 0.03 * step * step, so the distance covered rises with every step
        // and passes the lifetime of 3 before the run ends.
        const float h = 0.3f * (float)(step * step) / 10;
        Set(1, dt, {1, h, 0}, {1, h, 1}, {0, 0.1f, 0}, {0, 0, 0.2f});
        // Emitter 2 gets no update in steps 9 to 11, so its segments do not age meanwhile and its
        // next step bridges the jump in height from 1.6 to 2.4.
        if (step < 9 || step > 11)
            Set(2, dt, {0, 0, 0.2f * (float)step}, {1, 0, 0.2f * (float)step}, {0, 1, 0},
                {0, -1, 0});
    }
    EXPECT_EQ(streak->GetVertexCount(), std::size(STREAK_VERTICES));
    EXPECT_EQ(streak->GetIndexCount(), STREAK_INDEX_COUNT);
    // OutputVertices ignores both matrices, so turning and shifting them must leave the positions
    // as they are; 0x2000 asks for halved colours.
    const Output out = Draw(streak, RotX(0.5f), RotZ(1, {1, 2, 3}, 2), 0x2000);
    ExpectVertices(out.vertices, STREAK_VERTICES, std::size(STREAK_VERTICES), 1e-3f);
    ASSERT_EQ(out.indices.size(), STREAK_INDEX_COUNT);
    for (uint32_t i = 0; i < STREAK_INDEX_COUNT; ++i)
        ASSERT_EQ(out.indices[i], STREAK_INDICES[i]) << i;

    // The bounds hold every vertex.
    GrStreakUpdateBounds(Last());
    const GrBound& bound = streak->m_bounds;
    // The bound is read as a centre with half extents, and the small margin allows for rounding
    // when it is formed from minimum and maximum.
    for (const GrEffectVertex& v : out.vertices) {
        EXPECT_LE(std::fabs(v.x - bound.m_center.x), bound.m_boxExtent.x + 1e-4f);
        EXPECT_LE(std::fabs(v.y - bound.m_center.y), bound.m_boxExtent.y + 1e-4f);
        EXPECT_LE(std::fabs(v.z - bound.m_center.z), bound.m_boxExtent.z + 1e-4f);
    }
}

}  // namespace
