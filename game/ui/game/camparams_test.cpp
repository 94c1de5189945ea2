#include "game/ui/game/camparams.h"

#include <cmath>
#include <limits>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

// A flat world at z 0 whose sight solid, when set, cuts every line at a
// fixed fraction; it records the queries.
struct CamFakeWorld {
    float ground = 0.0f;
    bool hit = false;
    float fraction = 1.0f;
    int sightCalls = 0;
};
CamFakeWorld s_fake;

const CamWorld kFakeWorld = {
    [](float, float) { return s_fake.ground; },
    [](const MathVec3&, const MathVec3&, float* fraction) {
        ++s_fake.sightCalls;
        if (s_fake.hit)
            *fraction = s_fake.fraction;
        return s_fake.hit;
    },
    [](const MathVec3& eye) { return eye; },
    nullptr,
};

class CamParamsTest : public testing::Test {
protected:
    void SetUp() override {
        s_fake = {};
        CamSetWorld(&kFakeWorld);
        CamParamsInit(&m_p, 75 * kDeg);
    }
    void TearDown() override { CamSetWorld(nullptr); }

    CamParams m_p{};
};

// Samples every 10 units outward from T = (0, 0, -100) along -x.
std::vector<MathVec3> CamRidge(float ridgeR, float ridgeZ) {
    std::vector<MathVec3> line;
    for (float r = 0; r <= 600; r += 10)
        line.push_back({-r, 0, r == ridgeR ? ridgeZ : 0.0f});
    return line;
}

TEST(CamTerrain, SlopeOverTheTerrain) {
    const MathVec3 t{0, 0, -100};
    const float s0 = -std::tan(0.224f);
    const struct {
        const char* name;
        float ridgeR, ridgeZ;
        float expected;
    } cases[] = {
        // Flat ground 100 below T: the ray stays above it.
        {"flat", -1, 0, s0},
        // A ridge 100 out, 200 above T (raised by 10 of clearance).
        {"ridge near", 100, -300, -2.1f},
        // A ridge too close to count (r < 25).
        {"ridge under 25", 20, -300, s0},
        // A ridge 30 out, 150 above T: h/r = (-150 - 3) / 30.
        {"ridge at 30", 30, -250, -153.0f / 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MathVec3> line = CamRidge(c.ridgeR, c.ridgeZ);
        EXPECT_NEAR(CamTerrainSlope(line.data(), (uint32_t)line.size(), s0, 400, t), c.expected, 1e-4f);
    }
    // Fewer than two samples or no distance: the slope as it was.
    const MathVec3 one{0, 0, -500};
    EXPECT_EQ(CamTerrainSlope(&one, 1, s0, 400, t), s0);
    EXPECT_EQ(CamTerrainSlope(&one, 1, s0, 0, t), s0);
}

// Terrain at 45 degrees up to r 250, then a wall beyond that leaves the
// circle of radius 400 between two samples: the slope is the one to the
// point where the wall's line h = -5 r + 1000 crosses the circle
// (r = (10000 + sqrt(12640000)) / 52, about 260.678; h/r about -1.16385).
TEST(CamTerrain, SlopeWhereTheTerrainLeavesTheCircle) {
    const MathVec3 t{0, 0, 0};
    std::vector<MathVec3> line;
    const auto add = [&line](float r, float h) { line.push_back({-r, 0, h + 40 * r / 400}); };
    for (float r = 0; r <= 250; r += 50)
        add(r, -r);
    add(300, -500);
    const float s = CamTerrainSlope(line.data(), (uint32_t)line.size(), 0.5f, 400, t);
    const double r = (10000 + std::sqrt(12640000.0)) / 52;
    EXPECT_NEAR(s, (-5 * r + 1000) / r, 1e-4);
    // The same wall farther out stays outside the circle: the 45-degree
    // slope holds.
    line.back() = {-300, 0, -300 + 40 * 300.0f / 400};
    EXPECT_NEAR(CamTerrainSlope(line.data(), (uint32_t)line.size(), 0.5f, 400, t), -1.0f, 1e-5f);
}

TEST_F(CamParamsTest, AutoPitchCurve) {
    EXPECT_NEAR(CamPitchForDistance(m_p, 25), -22.5f * kDeg, 1e-5f);
    EXPECT_NEAR(CamPitchForDistance(m_p, 900), 30.0f * kDeg, 1e-5f);
    EXPECT_NEAR(CamPitchForDistance(m_p, 10), -22.5f * kDeg, 1e-5f);    // below the curve
    EXPECT_NEAR(CamPitchForDistance(m_p, 2000), 30.0f * kDeg, 1e-5f);   // beyond it
    // 400 on the power curve: t = (376^0.35 - 1) / (876^0.35 - 1).
    const double t = (std::pow(376.0, 0.35) - 1) / (std::pow(876.0, 0.35) - 1);
    const double expected = -22.5 * kDeg + 52.5 * kDeg * t;
    EXPECT_NEAR(CamPitchForDistance(m_p, 400), expected, 1e-5);
    EXPECT_GT(CamPitchForDistance(m_p, 400), (-22.5f + 52.5f * 375 / 875) * kDeg);  // not linear

    // In auto mode the update pulls the pitch goal onto the curve.
    m_p.pitchMode = 0;
    m_p.distanceGoal = 25;
    CamParamsUpdate(&m_p, 0.1f, 6, {0, 0, 0}, {1, 0}, 75 * kDeg);
    EXPECT_NEAR(m_p.pitchGoal, -22.5f * kDeg, 1e-5f);
}

TEST_F(CamParamsTest, LookingUpCutsTheDistance) {
    m_p.pitch = m_p.pitchGoal = -30 * kDeg;
    m_p.distance = m_p.distanceGoal = 400;
    CamParamsUpdate(&m_p, 0.0f, 6, {0, 0, -1000}, {1, 0}, 75 * kDeg);
    EXPECT_NEAR(m_p.distance, 120.0f, 0.01f);
    // Never below the lower limit.
    m_p.distanceMin = 200;
    m_p.distanceGoal = 400;
    CamParamsUpdate(&m_p, 0.0f, 6, {0, 0, -1000}, {1, 0}, 75 * kDeg);
    EXPECT_EQ(m_p.distance, 200.0f);
}

TEST_F(CamParamsTest, HeightFloorLiftsAllThreePoints) {
    m_p.flags |= CAM_FLAG_NO_SIGHT;
    // Target at -10: the look-at point goes up to -20.
    m_p.pitch = m_p.pitchGoal = 0;
    CamParamsUpdate(&m_p, 0.0f, 6, {0, 0, -10}, {1, 0}, 75 * kDeg);
    EXPECT_EQ(m_p.lookAt.current.z, -20.0f);

    // Pitch chosen so that the eye lands at -5 (15 below the floor of -20):
    // z = -20 - sin(p) 400 = -5 → sin p = -15 / 400. Eye, reverse eye and
    // look-at rise by 15 together.
    CamParamsInit(&m_p, 75 * kDeg);
    m_p.flags |= CAM_FLAG_NO_SIGHT;
    m_p.distanceMin = 1;
    const float p = std::asin(-15.0f / 400.0f);
    m_p.pitch = m_p.pitchGoal = p;
    m_p.yaw = m_p.yawGoal = 0;
    m_p.distance = m_p.distanceGoal = 400;
    CamParamsUpdate(&m_p, 0.0f, 6, {0, 0, -10}, {1, 0}, 75 * kDeg);
    EXPECT_NEAR(m_p.eye.current.z, -20.0f, 1e-3f);
    EXPECT_NEAR(m_p.reverseEye.current.z, -20.0f, 1e-3f);
    EXPECT_NEAR(m_p.lookAt.current.z, -35.0f, 1e-3f);
}

TEST_F(CamParamsTest, SmoothPointSnapsAt500) {
    const struct {
        float jump;
        bool snaps;
    } cases[] = {{499.0f, false}, {500.0f, true}, {1000.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jump);
        CamSmoothPoint point{{0, 0, 0}, {0, 0, 0}};
        CamSmoothPointUpdate(&point, {c.jump, 0, 0}, 0.01f, std::numeric_limits<float>::infinity(), 10, true);
        EXPECT_EQ(point.goal.x, c.jump);
        if (c.snaps)
            EXPECT_EQ(point.current.x, c.jump);
        else
            EXPECT_NEAR(point.current.x, c.jump * 0.1f, 1e-3f);
    }
    // A speed limit caps the step along the way.
    CamSmoothPoint slow{{0, 0, 0}, {0, 0, 0}};
    CamSmoothPointUpdate(&slow, {0, 30, 40}, 0.1f, 100, 10, true);
    EXPECT_NEAR(slow.current.y, 6.0f, 1e-3f);
    EXPECT_NEAR(slow.current.z, 8.0f, 1e-3f);
}

TEST_F(CamParamsTest, SightHitShortensTheEye) {
    m_p.yaw = m_p.yawGoal = 0;
    m_p.pitch = m_p.pitchGoal = 0;
    for (bool hit : {false, true}) {
        SCOPED_TRACE(hit);
        CamParamsReset(&m_p, 75 * kDeg);
        m_p.yaw = m_p.yawGoal = 0;
        s_fake.hit = hit;
        s_fake.fraction = 0.5f;
        CamParamsUpdate(&m_p, 0.0f, 6, {0, 0, -100}, {1, 0}, 75 * kDeg);
        EXPECT_NEAR(m_p.eye.current.x, hit ? -200.0f : -400.0f, 1e-3f);
        EXPECT_NEAR(m_p.reverseEye.current.x, 400.0f, 1e-3f);  // the reverse eye is not tested
    }
    // No sight test with the flag, nor at a short distance.
    const int before = s_fake.sightCalls;
    m_p.flags |= CAM_FLAG_NO_SIGHT;
    CamParamsUpdate(&m_p, 0.0f, 6, {0, 0, -100}, {1, 0}, 75 * kDeg);
    m_p.flags &= ~CAM_FLAG_NO_SIGHT;
    m_p.distance = m_p.distanceGoal = m_p.distanceMin = 50;
    CamParamsUpdate(&m_p, 0.0f, 6, {0, 0, -100}, {1, 0}, 75 * kDeg);
    EXPECT_EQ(s_fake.sightCalls, before);
}

TEST_F(CamParamsTest, WheelAndMouse) {
    const struct {
        float clicks, distance;
    } wheel[] = {{-1, 493.75f}, {1, 306.25f}, {-10, 900}, {10, 25}, {0, 400}};
    for (const auto& c : wheel) {
        SCOPED_TRACE(c.clicks);
        CamParamsInit(&m_p, 75 * kDeg);
        m_p.sinceZoom = 7;
        CamOnWheel(&m_p, c.clicks);
        EXPECT_EQ(m_p.distanceGoal, c.distance);
        EXPECT_EQ(m_p.distance, c.distance);
        EXPECT_EQ(m_p.sinceZoom, c.clicks != 0 ? 0.0f : 7.0f);
        EXPECT_EQ(m_p.persistDistance, 400.0f);  // persists only under the flag
    }
    CamParamsInit(&m_p, 75 * kDeg);
    m_p.flags |= CAM_FLAG_PERSIST;
    CamOnWheel(&m_p, -1);
    EXPECT_EQ(m_p.persistDistance, 493.75f);

    // Rotation: 0.08 degrees per unit, scaled by the sensitivity, at once.
    CamParamsInit(&m_p, 75 * kDeg);
    m_p.yaw = m_p.yawGoal = 0;
    m_p.pitchGoal = 0;
    CamOnMouse(&m_p, 4, -100, 50, 2.0f);
    EXPECT_NEAR(m_p.yaw, 16 * kDeg, 1e-5f);
    EXPECT_NEAR(m_p.pitch, -8 * kDeg, 1e-5f);
    EXPECT_EQ(m_p.pitchMode, 1u);
    // Zoom drag: outward at full scale, inward scaled by the distance.
    CamOnMouse(&m_p, 2, 0, -0.1f, 1.0f);
    EXPECT_NEAR(m_p.distanceGoal, 475.0f, 1e-3f);
    m_p.distance = m_p.distanceGoal = 100;  // scale 0.2
    CamOnMouse(&m_p, 2, 0, 0.1f, 1.0f);
    EXPECT_NEAR(m_p.distanceGoal, 85.0f, 1e-3f);
}

TEST_F(CamParamsTest, AnglesTurnTheShorterWay) {
    EXPECT_NEAR(CamWrapAngle(4.0f), 4.0f - 6.2831853f, 1e-5f);
    EXPECT_NEAR(CamWrapAngle(-4.0f), -4.0f + 6.2831853f, 1e-5f);
    EXPECT_NEAR(CamWrapAngle(20.0f), std::remainder(20.0, 2 * 3.14159265358979), 1e-4f);
    // From 170 to -170 degrees goes through 180, not through 0.
    const float half = CamLerpAngle(170 * kDeg, -170 * kDeg, 5, 0.1f);
    EXPECT_NEAR(std::cos(half), std::cos(180 * kDeg), 1e-4f);
    EXPECT_EQ(CamLerp(0, 10, 100, 1), 10.0f);  // clamped at the goal

    // A yaw rotation wraps the goal once into [-pi, pi].
    m_p.yaw = m_p.yawGoal = 3.0f;
    CamRotateYaw(&m_p, 0.5f, false);
    EXPECT_NEAR(m_p.yawGoal, 3.5f - 6.2831853f, 1e-5f);
    EXPECT_NEAR(m_p.yaw, 3.0f - 6.2831853f, 1e-5f);  // unwrapped toward the goal
}

}  // namespace

namespace {

#include "game/ui/game/camsweep_reference.inc"

// The generator's cases, drawn the same way.
class CamSweepCases {
public:
    int Next(int lo, int hi) {
        m_x = (m_x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        return lo + (int)((m_x >> 8) % (uint32_t)(hi - lo + 1));
    }

private:
    uint32_t m_x = 19;
};

TEST(CamSweep, MatchesTheReference) {
    static_assert(sizeof(kCamSweepAnswers) / sizeof(kCamSweepAnswers[0]) == 10000);
    const int dirs[][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {3, 0, 4}, {0, -4, 3}, {1, 2, 2}};
    CamSweepCases rng;
    unsigned hits = 0, compared = 0, failures = 0;
    for (size_t i = 0; i < 10000; ++i) {
        MathVec3 centre{};
        centre.x = (float)rng.Next(-120, 120);
        centre.y = (float)rng.Next(-120, 120);
        centre.z = (float)rng.Next(-3000, 100);
        MathVec3 tri[3];
        for (MathVec3& v : tri) {
            v.x = (float)rng.Next(-150, 150);
            v.y = (float)rng.Next(-150, 150);
            v.z = (float)rng.Next(-120, 120);
        }
        const int* d = dirs[rng.Next(0, 5)];
        const float len = std::sqrt((float)(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        const MathVec3 dir{d[0] / len, d[1] / len, d[2] / len};
        const float expected = kCamSweepAnswers[i];
        if (expected == -2.0f)
            continue;
        ++compared;
        float t = -1.0f;
        const bool hit = CamSphereSweepTriangle(centre, 50.0f, dir, 10000.0f, tri[0], tri[1], tri[2], &t);
        hits += hit;
        const bool agree = hit ? (expected >= 0 && std::fabs(t - expected) <= 0.02f + 2e-4f * expected)
                               : expected == -1.0f;
        if (!agree && ++failures <= 5)
            ADD_FAILURE() << "case " << i << ": got " << (hit ? t : -1.0f) << ", expected " << expected;
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(compared, 9900u);
    EXPECT_EQ(hits, kCamSweepHits);
}

// A sphere dropped onto a flat square rests at its radius above it; one that
// starts inside the radius of the plane, or moves away, does not hit.
TEST(CamSweep, KnownAnswers) {
    const MathVec3 a{-100, -100, 0}, b{100, -100, 0}, c{0, 100, 0};
    const struct {
        MathVec3 centre, dir;
        bool hit;
        float t;
    } cases[] = {
        {{0, 0, -1000}, {0, 0, 1}, true, 950},       // face
        {{0, -130, -1000}, {0, 0, 1}, true, 1000 - 40},  // edge 30 away: rests at 40 above
        {{0, 0, -20}, {0, 0, 1}, false, 0},          // starts within the radius
        {{0, 0, -1000}, {0, 0, -1}, false, 0},       // moves away
        {{0, 0, -20000}, {0, 0, 1}, false, 0},       // farther than the sweep
        {{500, 0, -1000}, {0, 0, 1}, false, 0},      // passes beside
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.centre.x << "," << k.centre.y << "," << k.centre.z);
        float t = -1;
        EXPECT_EQ(CamSphereSweepTriangle(k.centre, 50, k.dir, 10000, a, b, c, &t), k.hit);
        if (k.hit) {
            EXPECT_NEAR(t, k.t, 0.01f);
        }
    }
}

}  // namespace

namespace {

// A 12 x 12 vertex grid over the rectangle (0, 0)-(1056, 1056): flat at
// z 0 with one vertex raised to -300 at (5, 5), world (480, 576).
struct CamLiftGrid {
    float raised = -300.0f;
};

float CamLiftGridHeight(const void* context, uint32_t i, uint32_t j) {
    return i == 5 && j == 5 ? static_cast<const CamLiftGrid*>(context)->raised : 0.0f;
}

TEST(CamLiftEye, RestsOnTheTerrain) {
    const CamLiftGrid terrain;
    const CamHeightGrid grid{0, 0, 1056, 1056, 12, 12, CamLiftGridHeight, &terrain};
    const struct {
        const char* name;
        MathVec3 eye;
        float z;  // expected
    } cases[] = {
        {"high above flat ground", {200, 900, -500}, -500},
        {"within the radius of flat ground", {200, 900, -30}, -50},
        {"below flat ground", {200, 900, 40}, -50},
        {"exactly at the radius", {200, 900, -50}, -50},
        {"over the raised vertex", {480, 576, -320}, -350},
        {"on the border", {0, 500, 10}, 10},
        {"outside the map", {-10, 500, 10}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MathVec3 out = CamLiftEye(c.eye, 50, grid);
        EXPECT_EQ(out.x, c.eye.x);
        EXPECT_EQ(out.y, c.eye.y);
        EXPECT_NEAR(out.z, c.z, 0.05f);
    }
}

}  // namespace
