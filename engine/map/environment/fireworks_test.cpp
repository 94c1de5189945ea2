// The fireworks show with a scripted random source: launches, rocket
// trails and bursts, the alpha factor, the random vector and the event
// limit.
#include <deque>

#include "engine/gr/gr_test.h"
#include "engine/map/environment/fireworks.h"

using namespace grtest;

namespace {

std::deque<float> s_floats;
std::deque<uint32_t> s_ints;
float ScriptFloat() {
    if (s_floats.empty())
        return 0.5f;
    const float f = s_floats.front();
    s_floats.pop_front();
    return f;
}
uint32_t ScriptInt() {
    if (s_ints.empty())
        return 0;
    const uint32_t n = s_ints.front();
    s_ints.pop_front();
    return n;
}

class FireworksTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        QuietDevice();
        s_floats.clear();
        s_ints.clear();
        FireworksSetRandom(ScriptFloat, ScriptInt);
    }
    void TearDown() override {
        FireworksSetRandom(nullptr, nullptr);
        GrTest::TearDown();
    }
    FireworksShow* Show() {
        return FireworksCreate(L"a.dds", L"b.dds", L"c.dds", L"d.dds", nullptr, 0);
    }
};

TEST_F(FireworksTest, FirstUpdateLaunchesOneOfEachAndRocketsTrail) {
    FireworksShow* show = Show();
    EXPECT_EQ(FireworksLiveEvents(), 0u);
    FireworksUpdate(show, 0.02f, {0, 0, 0}, {0, 1, 0});
    // The flash ran once and is gone; its particle is in row 0.
    EXPECT_EQ(FireworksEventKinds(show), (std::vector<uint32_t>{FIREWORKS_RING_ROCKET, FIREWORKS_SPHERE_ROCKET}));
    EXPECT_EQ(FireworksLiveEvents(), 2u);
    ASSERT_EQ(FireworksRow(show, 0).size(), 1u);
    EXPECT_EQ(FireworksRow(show, 0)[0].light, 1u);
    EXPECT_EQ(FireworksRow(show, 2).size(), 0u);  // trail timer 0.02
    // Puffs every second frame at 0.02 s: the timer exceeds 0.025.
    std::vector<size_t> puffs;
    for (int frame = 0; frame < 6; ++frame) {
        FireworksUpdate(show, 0.02f, {0, 0, 0}, {0, 1, 0});
        puffs.push_back(FireworksRow(show, 2).size());
    }
    EXPECT_EQ(puffs, (std::vector<size_t>{2, 2, 4, 4, 6, 6}));
    // The rockets burst after their rise (1 s): the ring's flash and 60
    // sparks in row 0 (the first flash has died after 0.6 s), the sphere's
    // 100 sparks in row 1; the next rockets (launched after 0.81 and
    // 0.875 s with the script's 0.5) are still rising.
    for (int frame = 0; frame < 42; ++frame)  // 49 frames: 0.98 s
        FireworksUpdate(show, 0.02f, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(FireworksRow(show, 0).size(), 0u);
    EXPECT_EQ(FireworksRow(show, 1).size(), 0u);
    for (int frame = 0; frame < 3; ++frame)  // 52 frames: 1.04 s
        FireworksUpdate(show, 0.02f, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(FireworksRow(show, 0).size(), 61u);
    EXPECT_EQ(FireworksRow(show, 1).size(), 100u);
    EXPECT_EQ(FireworksEventKinds(show), (std::vector<uint32_t>{FIREWORKS_RING_ROCKET, FIREWORKS_SPHERE_ROCKET}));
    FireworksDestroy(show);
    EXPECT_EQ(FireworksLiveEvents(), 0u);
}

TEST_F(FireworksTest, AlphaFactor) {
    struct Case {
        float t, fadeIn, hold, k;
    } cases[] = {
        {0.05f, 0.1f, 0.3f, 0.5f}, {0.7f, 0.1f, 0.3f, 0.5f}, {0.2f, 0.1f, 0.3f, 1.0f},
        {0.0f, 0.0f, 0.3f, 1.0f},  {1.0f, 0.1f, 0.3f, 0.0f}, {0.3f, 0.1f, 0.0f, 1 - 0.2f / 0.9f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FireworksAlphaFactor(c.t, c.fadeIn, c.hold), c.k, 1e-6f) << c.t << " " << c.fadeIn;
}

TEST_F(FireworksTest, ShortRandomVectorsPointUp) {
    // n x 2/32767 - 1 = 0.05 for n = 17202.6: 17203 gives about 0.05.
    s_ints = {17203, 17203, 17203};
    MathVec3 v = FireworksRandomVector();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, -1.0f);
    s_ints = {32767, 0, 16384};
    v = FireworksRandomVector();
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, -1.0f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
}

TEST_F(FireworksTest, TheTwentiethEventIsDestroyedAtOnce) {
    FireworksShow* show = Show();
    for (int i = 0; i < 19; ++i)
        FireworksLaunch(show, FIREWORKS_RING_ROCKET);
    EXPECT_EQ(FireworksLiveEvents(), 19u);
    FireworksLaunch(show, FIREWORKS_SPHERE_ROCKET);
    EXPECT_EQ(FireworksLiveEvents(), 19u);
    EXPECT_EQ(FireworksEventKinds(show).size(), 19u);
    EXPECT_EQ(FireworksEventKinds(show).back(), uint32_t(FIREWORKS_RING_ROCKET));
    FireworksDestroy(show);
    EXPECT_EQ(FireworksLiveEvents(), 0u);
}

}  // namespace
