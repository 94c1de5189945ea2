// Particle clouds: emission counts, ageing, long pauses, ramps, obstacles,
// the three kinds of output, and whole scripted runs against the reference
// simulation of tools/refs/gen_gr_effect_reference.py.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/gr_test.h"
#include "engine/gr/grcloud_int.h"
#include "engine/gr/greffect_test.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

using namespace grtest;

namespace {

#include "engine/gr/greffect_reference.inc"

// Drives clouds through the public handle calls and then reads the object behind the handle to
// check particles, tables and bounds, or draws it to check vertices. Create records each handle
// and returns the object, while Last, AddPlain and Update act on the newest cloud only, so a test
// that loops over cases must finish with one cloud before it creates the next. The returned
// pointers stay usable until TearDown closes the handles. Expected values are worked out by hand
// from periods, steps and lifetimes, except in the scripted runs, which compare against generated
// tables and therefore depend on the random seed.
class GrCloudTest : public GrEffectTest {
protected:
    void TearDown() override {
        for (HGrCloud cloud : m_clouds)
            HandleClose(cloud);
        // The clouds are closed first, while everything the base fixture set up still exists.
        GrEffectTest::TearDown();
    }

    CIGrCloud* Create(float size, MathVec3 force, MathVec3 accel, float drag, GrMinMax lifetime,
                      uint32_t flags) {
        // A rebirth probability of 0 is what allows the null rebirth cloud; any other probability
        // would fail the check in GrCloudCreate.
        m_clouds.push_back(GrCloudCreate(0, size, force, accel, drag, lifetime, 0, nullptr, flags));
        return IGrCloudFromHandle(m_clouds.back());
    }
    HGrCloud Last() const { return m_clouds.back(); }

    // A plain emitter: base velocity only, mass 1.
    uint32_t AddPlain(float period, MathVec3 velocity = {0, 0, 0}) {
        // With extent, radial offset and random velocity all 0, the sphere shape adds nothing
        // random to where a particle starts or how it moves.
        return GrCloudAddEmitter(Last(), GR_CLOUD_SHAPE_SPHERE, period, {0, 0}, velocity, {0, 0},
                                 {0, 0}, {0, 0}, {1, 1});
    }

    bool Update(float seconds, uint32_t enabled = 1) {
        // Two flags cover the largest number of emitters a test here adds; clouds with one emitter
        // or none are updated with the same pair.
        const uint32_t flags[2] = {enabled, enabled};
        return GrCloudUpdate(Last(), seconds, nullptr, 2, flags);
    }

    std::vector<HGrCloud> m_clouds;
};

TEST_F(GrCloudTest, FreshEmitterEmitsWholePeriodsOfPeriodPlusStep) {
    // The accumulator starts at one period, so 0.125 + 0.5 = 0.625 holds five periods of 0.125.
    // The cases with inexact decimals stay clear of a whole number of periods (0.35 / 0.1 is 3.5),
    // so rounding cannot change the count.
    struct Case {
        float period, dt;
        uint32_t expected;  // floor((period + dt) / period)
    } cases[] = {{0.25f, 0.125f, 1}, {0.125f, 0.5f, 5}, {0.1f, 0.25f, 3}, {0.3f, 1.0f, 4},
                 {0.5f, 0.0625f, 1}};
    for (const Case& c : cases) {
        // A lifetime of 5 s outlasts each step in the table, so no particle is lost to age and the
        // count shows emission alone.
        CIGrCloud* cloud = Create(1, {}, {}, 0, {5, 5}, 0);
        AddPlain(c.period);
        EXPECT_TRUE(Update(c.dt));
        EXPECT_EQ(cloud->m_particleArray.Count(), c.expected) << c.period << " " << c.dt;
        // Without the quad flag a particle is one triangle: three vertices and no indices.
        EXPECT_EQ(cloud->GetVertexCount(), 3 * c.expected);
        EXPECT_EQ(cloud->GetIndexCount(), 0u);
        // Particles born into an empty cloud bound it (widened by 1.5 sizes).
        EXPECT_GE(cloud->m_bounds.m_sphereRadius, 1.5f) << c.period << " " << c.dt;
    }
}

TEST_F(GrCloudTest, ZeroSecondUpdateChangesNothing) {
    CIGrCloud* cloud = Create(1, {0, -1, 0}, {1, 0, 0}, 0.5f, {2, 2}, GR_CLOUD_QUAD_GEOMETRY);
    AddPlain(0.1f, {0, 3, 0});
    ASSERT_TRUE(Update(0.35f));
    const uint32_t count = cloud->m_particleArray.Count();
    ASSERT_GT(count, 0u);
    // A copy is needed because the next update works on the array in place.
    std::vector<GrCloudParticle> before(cloud->m_particleArray.Ptr(),
                                        cloud->m_particleArray.Ptr() + count);
    const GrBound bounds = cloud->m_bounds;
    const float accumulator = cloud->m_emitters[0].accumulator;
    EXPECT_TRUE(Update(0));
    ASSERT_EQ(cloud->m_particleArray.Count(), count);
    // Comparing bytes rather than values also catches a particle that was recomputed and came out
    // slightly different.
    EXPECT_EQ(0, std::memcmp(before.data(), cloud->m_particleArray.Ptr(), count * sizeof(GrCloudParticle)));
    EXPECT_EQ(0, std::memcmp(&bounds, &cloud->m_bounds, sizeof(bounds)));
    EXPECT_EQ(accumulator, cloud->m_emitters[0].accumulator);
    // Bounds widened by 1.5 sizes around the particles.
    EXPECT_GT(cloud->m_bounds.m_sphereRadius, 1.5f);

    // A cloud with no particles that emits none clears its bounds.
    Update(10, 0);
    // Ten seconds is far beyond the 2 s lifetime, and the disabled emitter adds no replacements.
    EXPECT_EQ(cloud->m_particleArray.Count(), 0u);
    Update(1, 0);
    // The bounds are checked only after a further step, one that begins without particles.
    EXPECT_EQ(cloud->m_bounds.m_sphereRadius, 0.0f);
    // The result reports live particles, so it is false here even though 0 seconds changes
    // nothing.
    EXPECT_FALSE(Update(0));
}

TEST_F(GrCloudTest, ParticleAgedExactlyItsLifetimeIsStillDrawn) {
    CIGrCloud* cloud = Create(1, {}, {}, 0, {0.5f, 0.5f}, 0);
    AddPlain(0.25f);
    Update(0.125f);  // accumulator 0.375: one particle, aged 0.125 at birth
    ASSERT_EQ(cloud->m_particleArray.Count(), 1u);
    EXPECT_EQ(cloud->m_particleArray[0].age, 0.125f);
    // The emitter is switched off so that no newcomer hides the death being tested. All the times
    // are exact binary fractions, so 0.125 + 0.375 is exactly the lifetime of 0.5, and a particle
    // dies only once its age exceeds that.
    EXPECT_TRUE(Update(0.375f, 0));
    EXPECT_EQ(cloud->m_particleArray[0].age, 0.5f);
    EXPECT_EQ(cloud->GetVertexCount(), 3u);
    EXPECT_FALSE(Update(0.0078125f, 0));
    EXPECT_EQ(cloud->GetVertexCount(), 0u);
}

TEST_F(GrCloudTest, LongPauseEmitsOnlyPeriodsThatFitTheLifetime) {
    CIGrCloud* cloud = Create(1, {}, {}, 0, {1, 1}, 0);
    AddPlain(0.25f);
    // 5 s plus the first period: 21 periods, of which 17 would be dead.
    Update(5);
    // The accumulator reaches 5.25, and the 21 periods would give ages 5.0, 4.75 and so on down to
    // 0. The 17 ages from 5.0 to 1.0 are left out: a particle that would be born already as old as
    // its lifetime is not emitted, although one that reaches that age later is still drawn.
    ASSERT_EQ(cloud->m_particleArray.Count(), 4u);
    std::vector<float> ages;
    for (uint32_t i = 0; i < 4; ++i)
        ages.push_back(cloud->m_particleArray[i].age);
    // Particles are appended oldest first, and the last one is born at the very end of the step.
    EXPECT_EQ(ages, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
    // The skipped periods are used up as well; otherwise the next update would emit them late.
    EXPECT_EQ(cloud->m_emitters[0].accumulator, 0.0f);
    // The youngest particle has age 0 and so needs its whole second, which decides the result.
    EXPECT_FLOAT_EQ(GrCloudRemoveEmitters(Last()), 1.0f);
    EXPECT_EQ(cloud->m_emitters.Count(), 0u);
}

TEST_F(GrCloudTest, OneKeyRampsGiveEveryParticleTheirValue) {
    CIGrCloud* cloud = Create(1, {}, {}, 0, {2, 3}, GR_CLOUD_QUAD_GEOMETRY);
    const float time[1] = {0.7f};
    const uint32_t color[1] = {0xFF336699};
    const float scale[1] = {2.5f};
    GrCloudSetColorRamp(Last(), 1, time, color);
    GrCloudSetScaleRamp(Last(), 1, time, scale);
    EXPECT_EQ(cloud->m_colorTable.Count(), 1u);
    // A single scale needs no table, yet the 2.5 still reaches the drawn quads, as the corner
    // checks below show.
    EXPECT_EQ(cloud->m_scaleTable.Count(), 0u);
    EXPECT_EQ(cloud->m_rampRate, 0.0f);
    AddPlain(0.2f, {1, 0, 0});
    Update(0.5f);
    Update(0.3f);
    const uint32_t n = cloud->m_particleArray.Count();
    // The count is not pinned: after the first step 0.1 s is left over, and adding 0.3 lands on
    // the edge of two 0.2 s periods, where rounding may go either way.
    ASSERT_GT(n, 2u);
    const Output out = Draw(cloud);
    ASSERT_EQ(out.vertices.size(), 4u * n);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < 4; ++j)
            EXPECT_EQ(out.vertices[4 * i + j].diffuse, 0xFF336699u);
        // Corners +-0.5 x size around the particle.
        // (The transform's scale comes from the table square root: 1.0039.)
        EXPECT_NEAR(out.vertices[4 * i + 1].x - out.vertices[4 * i].x, 2.5f, 0.015f);
        // Corner 0 is upper left, 1 upper right and 3 lower left. The scale error of 0.39 % comes
        // to about 0.01 on a side of 2.5, which the tolerance of 0.015 allows.
        EXPECT_NEAR(out.vertices[4 * i].y - out.vertices[4 * i + 3].y, 2.5f, 0.015f);
    }
}

TEST_F(GrCloudTest, RampTablesSampleOverTheLifetime) {
    // The count is 60 samples per second plus one for the end point, capped at 256: 4 s gives 241,
    // 4.25 s gives exactly 256, and 10 s would give 601 but is cut to 256.
    struct Case {
        float lifetime;
        uint32_t samples;
    } cases[] = {{4.25f, 256}, {10, 256}, {4, 241}, {0.5f, 31}};
    const float time[2] = {0, 1};
    const uint32_t color[2] = {0xFE000000, 0x00FE8040};
    const float scale[2] = {1, 3};
    for (const Case& c : cases) {
        CIGrCloud* cloud = Create(1, {}, {}, 0, {c.lifetime, c.lifetime}, 0);
        GrCloudSetColorRamp(Last(), 2, time, color);
        EXPECT_EQ(cloud->m_colorTable.Count(), c.samples) << c.lifetime;
        // The last sample must fall on the end of the lifetime, hence one less than the count in
        // the division.
        EXPECT_FLOAT_EQ(cloud->m_rampRate, (float)(c.samples - 1) / c.lifetime);
        EXPECT_EQ(cloud->m_colorTable[0], 0xFE000000u);
        // Past the last key: the last value.
        EXPECT_EQ(cloud->m_colorTable[c.samples - 1],
                  c.lifetime >= 1 ? 0x00FE8040u : 0x7F7F4020u) << c.lifetime;
    }
    // Midway between keys each byte is rounded to nearest.
    CIGrCloud* cloud = Create(1, {}, {}, 0, {1, 1}, 0);
    GrCloudSetColorRamp(Last(), 2, time, color);
    // Sample 30 of 61 lies at 0.5 s, halfway: FE to 00 and 00 to FE both give 7F, 00 to 80 gives
    // 40, and 00 to 40 gives 20.
    EXPECT_EQ(cloud->m_colorTable[30], 0x7F7F4020u);
    // A scale ramp after a one-entry colour table repeats that colour.
    cloud = Create(1, {}, {}, 0, {1, 1}, 0);
    GrCloudSetScaleRamp(Last(), 2, time, scale);
    // The colour table grows with the scale table because one rate indexes both.
    ASSERT_EQ(cloud->m_colorTable.Count(), 61u);
    EXPECT_EQ(cloud->m_colorTable[60], 0xFFFFFFFFu);
    EXPECT_EQ(cloud->m_scaleTable.Count(), 61u);
    EXPECT_FLOAT_EQ(cloud->m_scaleTable[30], 2);
    // The size goes from the 1 given at creation to 3, the ramp's largest scale, while the table
    // keeps the plain 2 at its middle.
    EXPECT_EQ(cloud->m_size, 3.0f);
}

TEST_F(GrCloudTest, ObstaclesReflectDampStopAndKill) {
    // The particle starts at (0, 1) with velocity (2, -4) and reaches the plane y = 0 after 0.25 s
    // at (0.5, 0). Damping 0.25 leaves (1.5, -3), and the other 0.25 s moves it by (0.375, -0.75)
    // to (0.875, -0.75). Reflecting also turns y round, giving (0.875, 0.75). Stopping leaves it
    // at the point of contact without velocity.
    struct Case {
        uint32_t type;
        bool alive;
        MathVec3 position, velocity;
    } cases[] = {
        {GR_CLOUD_OBSTACLE_REFLECT, true, {0.875f, 0.75f, 0}, {1.5f, 3, 0}},
        {GR_CLOUD_OBSTACLE_DAMP, true, {0.875f, -0.75f, 0}, {1.5f, -3, 0}},
        {GR_CLOUD_OBSTACLE_STOP, true, {0.5f, 0, 0}, {0, 0, 0}},
        {GR_CLOUD_OBSTACLE_KILL, false, {}, {}},
    };
    const float plane[1][4] = {{0, 1, 0, 0}};
    const float damping[1] = {0.25f};
    for (const Case& c : cases) {
        CIGrCloud* cloud = Create(1, {}, {}, 0, {5, 5}, 0);
        GrCloudSetObstacles(Last(), 1, plane, &c.type, damping);
        GrCloudParticle p{};
        p.position = {0, 1, 0};
        p.velocity = {2, -4, 0};
        p.lifetime = 5;
        p.inverseMass = 1;
        // Placing the particle straight into the array, in a cloud without emitters, gives it an
        // exactly known start.
        cloud->m_particleArray.Add(p);
        Update(0.5f);
        ASSERT_EQ(cloud->m_particleArray.Count(), c.alive ? 1u : 0u) << c.type;
        if (!c.alive)
            continue;
        const GrCloudParticle& q = cloud->m_particleArray[0];
        EXPECT_NEAR(q.position.x, c.position.x, 1e-6) << c.type;
        EXPECT_NEAR(q.position.y, c.position.y, 1e-6) << c.type;
        EXPECT_NEAR(q.velocity.x, c.velocity.x, 1e-6) << c.type;
        EXPECT_NEAR(q.velocity.y, c.velocity.y, 1e-6) << c.type;
    }
    // A particle that starts on the plane passes through it.
    for (uint32_t type = 0; type < 4; ++type) {
        CIGrCloud* cloud = Create(1, {}, {}, 0, {5, 5}, 0);
        GrCloudSetObstacles(Last(), 1, plane, &type, damping);
        GrCloudParticle p{};
        p.velocity = {0, -4, 0};
        p.lifetime = 5;
        cloud->m_particleArray.Add(p);
        Update(0.5f);
        ASSERT_EQ(cloud->m_particleArray.Count(), 1u);
        // At the start n.p + d is 0, which does not count as in front, so no obstacle type acts
        // and y becomes 0 - 4 x 0.5 = -2.
        EXPECT_EQ(cloud->m_particleArray[0].position.y, -2.0f);
    }
}

TEST_F(GrCloudTest, FlatQuadsKeepTheirOrientationAsTheCameraTurns) {
    for (uint32_t flags : {GR_CLOUD_FLAT_ROTATED, GR_CLOUD_QUAD_GEOMETRY}) {
        CIGrCloud* cloud = Create(1, {}, {}, 0, {5, 5}, flags);
        // Holds for both passes, since the flat flag alone must switch the quad flag on.
        EXPECT_TRUE(cloud->m_flags & GR_CLOUD_QUAD_GEOMETRY);
        AddPlain(0.1f, {0, 1, 0});
        Update(0.35f);
        const uint32_t n = cloud->m_particleArray.Count();
        ASSERT_EQ(n, 4u);
        EXPECT_EQ(cloud->GetIndexCount(), 6 * n);
        // The same particles are drawn twice with no update between, so a difference can only come
        // from the camera.
        const Output a = Draw(cloud, RotX(0.1f));
        const Output b = Draw(cloud, RotX(1.2f));
        bool same = true;
        for (size_t i = 0; i < a.vertices.size(); ++i)
            same = same && a.vertices[i].x == b.vertices[i].x && a.vertices[i].y == b.vertices[i].y &&
                   a.vertices[i].z == b.vertices[i].z;
        // Checks both directions: flat quads must match exactly, and camera-facing quads must not.
        EXPECT_EQ(same, flags == GR_CLOUD_FLAT_ROTATED);
        if (flags == GR_CLOUD_FLAT_ROTATED) {
            // In the x-y plane, each corner 0.5 from the centre, a quarter turn apart.
            for (uint32_t i = 0; i < n; ++i) {
                const GrEffectVertex* v = &a.vertices[4 * i];
                const MathVec3 c = cloud->m_particleArray[i].position;
                for (uint32_t j = 0; j < 4; ++j) {
                    EXPECT_EQ(v[j].z, c.z);
                    // The size measures a flat quad from corner to opposite corner, so at size 1
                    // its side is about 0.71, whereas a camera-facing quad has sides of length 1.
                    EXPECT_NEAR(std::hypot(v[j].x - c.x, v[j].y - c.y), 0.5f, 0.003f);
                }
                // A dot product of 0 between neighbouring corners proves the quarter turn
                // whichever random step the quad was given.
                EXPECT_NEAR((v[0].x - c.x) * (v[1].x - c.x) + (v[0].y - c.y) * (v[1].y - c.y), 0, 1e-5);
            }
        }
    }
}

TEST_F(GrCloudTest, ModelEmittersEmitFromTheSubmodelsVertices) {
    // Positions and normals of a unit square at z = 0 facing +z, placed by
    // the model at (10, 0, 0).
    const float vertices[4][6] = {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1},
                                  {0, 1, 0, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 6, indices, 0);
    const GrColor white{0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT_TRUE(model);
    const GrMatrix world = RotZ(0, {10, 0, 0}, 1);
    GrTransformLoad(2, &world);
    GrModelSetTransform(model, 0);
    // Taken before the model is attached, as the baseline for both reference checks below.
    const long refs = IGrModelFromHandle(model)->RefCount();

    CIGrCloud* cloud = Create(1, {}, {}, 0, {5, 5}, 0);
    // With an extent: offsets into the half space in front of the square.
    GrCloudAddEmitter(Last(), GR_CLOUD_SHAPE_MODEL, 0.1f, {0, 0.5f}, {0, 0, 0}, {0, 0}, {0, 0},
                      {0, 0}, {1, 1});
    // Without a model: along the emitter's path, no offset.
    GrCloudAddEmitter(Last(), GR_CLOUD_SHAPE_MODEL, 0.1f, {0, 0.5f}, {0, 0, 0}, {0, 0}, {0, 0},
                      {0, 0}, {1, 1});
    const uint32_t submodel[1] = {0};
    GrCloudAttachModel(Last(), 0, model, 1, submodel);
    GrCloudAttachModel(Last(), 7, model, 1, submodel);  // no such emitter: ignored
    // One more reference, not two: the call for emitter 7 must not take one.
    EXPECT_EQ(IGrModelFromHandle(model)->RefCount(), refs + 1);
    const GrMatrix path = RotZ(0, {0, 0, -3}, 1);
    // Stack 2 is loaded again for the second emitter; the x range checked below shows that the
    // model stays at x = 10.
    GrTransformLoad(2, &path);
    GrCloudSetEmitterTransform(Last(), 1);
    const uint32_t enabled[2] = {1, 0};
    GrCloudUpdate(Last(), 0.35f, nullptr, 2, enabled);
    ASSERT_EQ(cloud->m_particleArray.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const MathVec3 p = cloud->m_particleArray[i].position;
        // The square spans x from 10 to 11, and the extent can move a particle by up to 0.5 either
        // way. In z it can only move forward, along the normals, so z stays between 0 and 0.5.
        EXPECT_GE(p.x, 10 - 0.5f);
        EXPECT_LE(p.x, 11 + 0.5f);
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LE(p.z, 0.5f);
    }
    const uint32_t second[2] = {0, 1};
    GrCloudUpdate(Last(), 0.05f, nullptr, 2, second);
    // The second emitter was disabled for the first 0.35 s and must not have saved that time: 0.1
    // + 0.05 gives one particle, where 0.1 + 0.35 + 0.05 would give five.
    ASSERT_EQ(cloud->m_particleArray.Count(), 5u);
    // The newest particle is last in the array. It sits exactly on the emitter's position, so the
    // extent of 0.5 has no effect without a model.
    EXPECT_EQ(cloud->m_particleArray[4].position.z, -3.0f);
    EXPECT_EQ(cloud->m_particleArray[4].position.x, 0.0f);
    // The emitters give their models back when removed.
    GrCloudRemoveEmitters(Last());
    // The references drop while the cloud itself is still open, so removing the emitters is what
    // releases them.
    EXPECT_EQ(IGrModelFromHandle(model)->RefCount(), refs);
    // The fixture tracks clouds only, so the test closes these handles itself.
    HandleClose(model);
    HandleClose(material);
    HandleClose(geoset);
}

// Whole runs: two moving emitters for eight steps, drawn through a scaled and
// turned transform, against the reference simulation.
TEST_F(GrCloudTest, ScriptedRunsMatchTheReference) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t seed;
        const GrEffectVertex* vertices;
        size_t vertexCount;
        const uint16_t* indices;
        uint32_t indexCount;
    } cases[] = {
        {"quads", GR_CLOUD_QUAD_GEOMETRY, 1234, CLOUD_QUADS_VERTICES, std::size(CLOUD_QUADS_VERTICES),
         CLOUD_QUADS_INDICES, CLOUD_QUADS_INDEX_COUNT},
        {"triangles", 0, 99, CLOUD_TRIANGLES_VERTICES, std::size(CLOUD_TRIANGLES_VERTICES),
         CLOUD_TRIANGLES_INDICES, CLOUD_TRIANGLES_INDEX_COUNT},
        {"flat", GR_CLOUD_FLAT_ROTATED, 99, CLOUD_FLAT_VERTICES, std::size(CLOUD_FLAT_VERTICES),
         CLOUD_FLAT_INDICES, CLOUD_FLAT_INDEX_COUNT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables hold for one sequence of random numbers, so the seed is set afresh for each
        // case; changing the number or order of random draws in the simulation makes the
        // comparison fail.
        SetSeed(c.seed);
        CIGrCloud* cloud;
        // This reads the flags of the case, not those of the cloud, so the flat case takes the
        // other branch. It shares script and seed with the triangles, which makes the two differ
        // only in how the particles are drawn.
        if (c.flags & GR_CLOUD_QUAD_GEOMETRY) {
            cloud = Create(1, {0, -2, 0}, {0.5f, 0, 0}, 0.3f, {0.8f, 1.6f}, c.flags);
            GrCloudAddEmitter(Last(), GR_CLOUD_SHAPE_DISC, 0.05f, {0.2f, 0.5f}, {0, 1, 0},
                              {0.5f, 1}, {0, 0}, {0, 0.3f}, {1, 2});
            GrCloudAddEmitter(Last(), GR_CLOUD_SHAPE_SPHERE, 0.07f, {0, 0.4f}, {0, 2, 0}, {0, 0},
                              {0.5f, 1}, {0.2f, 0.4f}, {0.5f, 0.5f});
            const float colorTime[3] = {0.2f, 0.7f, 1.2f};
            const uint32_t colors[3] = {0xFF204080, 0x80FF8000, 0x00FFFFFF};
            GrCloudSetColorRamp(Last(), 3, colorTime, colors);
            const float scaleTime[2] = {0.1f, 1.0f};
            const float scales[2] = {0.5f, 2};
            GrCloudSetScaleRamp(Last(), 2, scaleTime, scales);
            // Uses cells 1 to 5 of a sheet of eight. At 12 frames a second one pass takes about
            // 0.42 s, so the oldest particles of this 0.5 s run get beyond the fifth frame.
            GrCloudSetFlipbook(Last(), 4, 2, 1, 5, 12);
            const float plane[1][4] = {{0, 1, 0, 1}};
            const uint32_t type[1] = {GR_CLOUD_OBSTACLE_REFLECT};
            const float damping[1] = {0.2f};
            GrCloudSetObstacles(Last(), 1, plane, type, damping);
        } else {
            cloud = Create(0.75f, {0, 0, -1}, {0, -1.5f, 0}, 0.1f, {0.5f, 1}, c.flags);
            GrCloudAddEmitter(Last(), GR_CLOUD_SHAPE_LINE, 0.04f, {-0.5f, 0.5f}, {1, 0, 0}, {0, 0},
                              {0, 0}, {0, 0.5f}, {1, 1.5f});
            GrCloudAddEmitter(Last(), GR_CLOUD_SHAPE_RECTANGLE, 0.06f, {0.3f, 0.6f}, {0, 1, 1},
                              {0.2f, 0.4f}, {1, 2}, {0, 0}, {2, 2});
            // Makes the normal of the slanted plane unit length, so that n.p + d is a true
            // distance.
            const float s = (float)(1 / std::sqrt(2.0));
            const float plane[3][4] = {{0, 1, 0, 0.4f}, {s, 0, s, 1}, {0, 0, 1, 1.5f}};
            const uint32_t type[3] = {GR_CLOUD_OBSTACLE_DAMP, GR_CLOUD_OBSTACLE_KILL,
                                      GR_CLOUD_OBSTACLE_STOP};
            const float damping[3] = {0.5f, 0, 0};
            GrCloudSetObstacles(Last(), 3, plane, type, damping);
        }
        for (int step = 0; step < 8; ++step) {
            for (uint32_t i = 0; i < 2; ++i) {
                const float k = (float)(step + 1);
                // Each emitter moves 0.3 in x per step of 0.0625 s, or 4.8 a second, which gives
                // the inherit ranges a velocity to scale. The term in i keeps the two emitters one
                // unit apart in y.
                const GrMatrix m =
                    RotZ(0.2f * k + (float)i, {0.3f * k, 0.1f * k - (float)i, -0.2f * k}, 1);
                GrTransformLoad(2, &m);
                // Must come before the update, which emits along the way from the previous
                // position to this one.
                GrCloudSetEmitterTransform(Last(), i);
            }
            Update(0.0625f);
        }
        const GrMatrix transform = RotZ(0.5f, {1, -2, 3}, 1.5f);
        // The counts the back end asks for by DDI id.
        EXPECT_EQ(IGrDynasetGetVertexCount(cloud->m_ddiId), c.vertexCount);
        EXPECT_EQ(IGrDynasetGetIndexCount(cloud->m_ddiId), c.indexCount);
        EXPECT_EQ(IGrDynasetGetFormat(cloud->m_ddiId), 0x109u);
        const Output out =
            Draw(cloud, RotX(0.7f), transform, (c.flags & GR_CLOUD_QUAD_GEOMETRY) ? 0x22000 : 0);
        EXPECT_EQ(out.transformed, 1u);
        ExpectVertices(out.vertices, c.vertices, c.vertexCount, 2e-3f);
        // An assertion, because the loop below indexes the drawn indices by the expected count.
        ASSERT_EQ(out.indices.size(), c.indexCount);
        for (uint32_t i = 0; i < c.indexCount; ++i)
            ASSERT_EQ(out.indices[i], c.indices[i]) << i;
    }
}

}  // namespace
