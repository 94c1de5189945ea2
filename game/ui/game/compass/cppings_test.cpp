// Pings and hero flag marks: the limit of eight without sound, pings of a
// vanished agent, the ring kept inside the disc, the pulse and ring alphas
// over a ping's three seconds, the hidden compass's silence, the following
// ping, and the flag marks' images, placing and clearing.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game/ui/game/compass/cp_int.h"
#include "testsupport/vh_test.h"

namespace {

struct PingTestWorld {
    std::map<uint32_t, MathVec2> agents;
    bool visible = true;
    std::vector<std::string> heard;
};
PingTestWorld s_pingWorld;

const CompassPingWorld PING_TEST_WORLD = {
    [](uint32_t agent) { return s_pingWorld.agents.count(agent) != 0; },
    [](uint32_t agent, MathVec2* out) { *out = s_pingWorld.agents[agent]; },
    [] { return s_pingWorld.visible; },
    [] { s_pingWorld.heard.push_back("ping sound"); },
    [] { s_pingWorld.heard.push_back("flag sound"); },
    [](uint32_t flag, float x, float y, uint32_t plane) {
        s_pingWorld.heard.push_back("flag set " + std::to_string(flag) + " " + std::to_string((int)x) + " " +
                                    std::to_string((int)y) + " " + std::to_string(plane));
    },
    [](uint32_t flag) { s_pingWorld.heard.push_back("flag clear " + std::to_string(flag)); },
    [](uint32_t) { return 0u; },
};

// A disc of 256 x 256 from the frame's origin, north up, centred at the
// world origin: 4500 world units to the rim at 0.40625 of the disc.
constexpr MathRect PING_TEST_DISC = {0, 0, 256, 256};
constexpr MathVec2 PING_TEST_NORTH = {0, 1};
constexpr float PING_TEST_INF = std::numeric_limits<float>::infinity();

class CompassPingsTest : public ::testing::Test {
protected:
    void SetUp() override { s_pingWorld = PingTestWorld{}; }
    CompassPings pings{&PING_TEST_WORLD, PING_TEST_DISC};
};

TEST_F(CompassPingsTest, TheNinthPingIsDroppedWithoutSound) {
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(pings.Add({100.0f * i, 0}, 0xFF00FF00));
    EXPECT_EQ(s_pingWorld.heard.size(), 8u);
    EXPECT_FALSE(pings.Add({0, 0}, 0xFF00FF00));
    EXPECT_FALSE(pings.AddAgent(5));
    EXPECT_EQ(pings.Pings().size(), 8u);
    EXPECT_EQ(s_pingWorld.heard.size(), 8u);
    // Past three seconds they end, and a new one may come.
    EXPECT_FALSE(pings.Update(3.0f, {0, 0}, PING_TEST_NORTH));
    EXPECT_TRUE(pings.Update(0.01f, {0, 0}, PING_TEST_NORTH));
    EXPECT_TRUE(pings.Pings().empty());
    EXPECT_TRUE(pings.Add({0, 0}, 0xFF00FF00));
}

TEST_F(CompassPingsTest, NoSoundWhileTheCompassIsHidden) {
    s_pingWorld.visible = false;
    EXPECT_TRUE(pings.Add({0, 0}, 0xFF00FF00));
    s_pingWorld.agents[5] = {0, 0};
    EXPECT_TRUE(pings.AddAgent(5));
    EXPECT_EQ(pings.Pings().size(), 2u);
    EXPECT_TRUE(s_pingWorld.heard.empty());
    EXPECT_FALSE(pings.AddAgent(0));
}

TEST_F(CompassPingsTest, AnAgentsPingFollowsItAndEndsWhenItVanishes) {
    s_pingWorld.agents[5] = {1000, 0};
    ASSERT_TRUE(pings.AddAgent(5));
    pings.Update(0.1f, {0, 0}, PING_TEST_NORTH);
    ASSERT_EQ(pings.Pings().size(), 1u);
    const CompassPing& ping = pings.Pings()[0];
    EXPECT_EQ(ping.color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(ping.world.x, 1000);
    // 1000 east: 1000 / 4500 of the disc's radius right of its centre.
    EXPECT_NEAR(ping.ring.x, 128 + 256 * 0.40625f * 1000 / 4500, 1e-3f);
    EXPECT_FLOAT_EQ(ping.ring.y, 128);
    // A following ping's pulse is twice as wide.
    EXPECT_FLOAT_EQ(ping.pulseScale, 2 / 0.1f);
    s_pingWorld.agents[5] = {2000, 0};
    pings.Update(0.1f, {0, 0}, PING_TEST_NORTH);
    EXPECT_FLOAT_EQ(pings.Pings()[0].world.x, 2000);
    s_pingWorld.agents.erase(5);
    EXPECT_TRUE(pings.Update(0.01f, {0, 0}, PING_TEST_NORTH));
    EXPECT_TRUE(pings.Pings().empty());
}

TEST_F(CompassPingsTest, APingOutOfRangeRingsOnTheRimAtThreeEighths) {
    ASSERT_TRUE(pings.Add({0, 9000}, 0xFF00FF00));  // twice the range, north
    ASSERT_TRUE(pings.Add({-3000, -3000}, 0xFF00FF00));  // out of range to the south-west
    pings.Update(0.5f, {0, 0}, PING_TEST_NORTH);
    const CompassPing& north = pings.Pings()[0];
    EXPECT_FLOAT_EQ(north.ring.x, 128);
    EXPECT_FLOAT_EQ(north.ring.y, 128 + 0.375f * 256);
    const CompassPing& sw = pings.Pings()[1];
    const float r = std::hypot(sw.ring.x - 128, sw.ring.y - 128);
    EXPECT_NEAR(r, 0.375f * 256, 1e-3f);
    EXPECT_NEAR(sw.ring.x - 128, sw.ring.y - 128, 1e-3f);
    // Its pulse is placed out there too: cut off by the disc.
    EXPECT_FLOAT_EQ(north.pulseOffset.y, 0.5f * 2);
}

TEST_F(CompassPingsTest, PulseAndRingFadeOverThreeSeconds) {
    ASSERT_TRUE(pings.Add({0, 0}, 0x80102030));
    // (time, pulse alpha, pulse size, ring alpha): the pulse fades each
    // second, grows over the first second and 0.4 as fast after; the ring
    // fades only in the last second.
    const struct {
        float dt;
        uint32_t pulseAlpha;
        float size;
        uint32_t ringAlpha;
    } steps[] = {
        {0.0f, 128, 0.001f, 128},
        {0.5f, 96, 0.5f, 128},
        {1.0f, 96, 0.2f, 128},
        {1.0f, 96, 0.2f, 96},
    };
    for (const auto& step : steps) {
        pings.Update(step.dt, {0, 0}, PING_TEST_NORTH);
        ASSERT_EQ(pings.Pings().size(), 1u);
        const CompassPing& ping = pings.Pings()[0];
        SCOPED_TRACE(ping.age);
        EXPECT_EQ(ping.pulseColor >> 24, step.pulseAlpha);
        EXPECT_EQ(ping.pulseColor & 0xFFFFFF, 0x102030u);
        EXPECT_NEAR(ping.pulseSize, step.size, 1e-4f);
        EXPECT_NEAR(ping.pulseScale, 1 / step.size, 1e-2f);
        EXPECT_EQ(ping.ringColor >> 24, step.ringAlpha);
    }
}

TEST_F(CompassPingsTest, FlagMarksTheirImagesPlacingAndClearing) {
    const struct {
        uint32_t flag;
        bool highlighted;
        uint32_t image;
    } images[] = {{0, false, 0}, {1, false, 1}, {3, false, 3}, {4, false, 1}, {6, false, 1}, {6, true, 5}, {2, true, 6}};
    for (const auto& c : images)
        EXPECT_EQ(CompassFlagImage(c.flag, c.highlighted), c.image) << c.flag;

    pings.SetFlag(6, 900, -450, 0, false);
    EXPECT_TRUE(pings.Flag(6).placed);
    EXPECT_EQ(pings.Flag(6).image, 1u);
    EXPECT_EQ(s_pingWorld.heard, (std::vector<std::string>{"flag sound", "flag set 6 900 -450 0"}));
    // Moved while shown: the image stays, even when highlighted now.
    pings.SetFlag(6, 100, 100, 0, true);
    EXPECT_EQ(pings.Flag(6).image, 1u);
    pings.Update(0, {0, 0}, PING_TEST_NORTH);
    EXPECT_FLOAT_EQ(pings.Flag(6).scale, 32);
    // Far out: on the rim of the disc.
    pings.SetFlag(2, 0, -20000, 0, false);
    pings.Update(0, {0, 0}, PING_TEST_NORTH);
    EXPECT_FLOAT_EQ(pings.Flag(2).point.y, 128 - 0.40625f * 256);
    // Infinite x and y with plane 0 clear it: the world flag goes too.
    s_pingWorld.heard.clear();
    pings.SetFlag(6, PING_TEST_INF, PING_TEST_INF, 0, false);
    EXPECT_FALSE(pings.Flag(6).placed);
    EXPECT_EQ(s_pingWorld.heard, (std::vector<std::string>{"flag clear 6"}));
    // A flag past the eight is refused.
    pings.SetFlag(8, 0, 0, 0, false);
    EXPECT_EQ(s_pingWorld.heard.size(), 1u);
}

}  // namespace
