// Agent dots, the target ring, the player's arrow and the quest pointer:
// the seven queries in group order, dimmed groups and the second shape,
// the range, preference 92, the ring on the target or the observed player,
// the pointer on the rim and inside it, and the arrival effect's restart.
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "game/ui/game/compass/cp_int.h"
#include "testsupport/vh_test.h"

namespace {

struct TargetTestAgent {
    MathVec2 position;
    uint32_t color;
    std::set<uint32_t> masks;
};
struct TargetTestWorld {
    std::map<uint32_t, TargetTestAgent> agents;
    std::vector<uint32_t> asked;
    uint32_t player = 0, target = 0;
    bool observer = false, northUp = false;
    uint32_t effects = 0;
};
TargetTestWorld s_targetWorld;

const CompassTargetWorld TARGET_TEST_WORLD = {
    [](uint32_t mask, std::vector<uint32_t>* agents) {
        s_targetWorld.asked.push_back(mask);
        for (const auto& [id, agent] : s_targetWorld.agents) {
            if (agent.masks.count(mask))
                agents->push_back(id);
        }
    },
    [](uint32_t agent, MathVec2* out) {
        const auto found = s_targetWorld.agents.find(agent);
        if (found == s_targetWorld.agents.end())
            return false;
        *out = found->second.position;
        return true;
    },
    [](uint32_t agent) { return s_targetWorld.agents[agent].color; },
    [] { return s_targetWorld.player; },
    [] { return s_targetWorld.target; },
    [] { return s_targetWorld.observer; },
    [] { return s_targetWorld.northUp; },
    [] { ++s_targetWorld.effects; },
    [](uint32_t*) { return false; },
};

// A 256 x 256 disc 20 above the frame's bottom, north up, centred at the
// world origin.
constexpr MathRect TARGET_TEST_DISC = {0, 20, 256, 276};
constexpr MathVec2 TARGET_TEST_NORTH = {0, 1};

class CompassTargetTest : public ::testing::Test {
protected:
    void SetUp() override { s_targetWorld = TargetTestWorld{}; }
    void Add(uint32_t id, MathVec2 at, std::set<uint32_t> masks, uint32_t color = 0xFF80C0F0) {
        s_targetWorld.agents[id] = {at, color, masks};
    }
    void Update(float dt = 0) { target.Update({0, 0}, TARGET_TEST_NORTH, {0, 1}, dt); }
    CompassTarget target{&TARGET_TEST_WORLD, TARGET_TEST_DISC};
};

TEST_F(CompassTargetTest, SevenQueriesInGroupOrderWithTheirStyles) {
    Add(1, {100, 0}, {0x801, 0xFC0008});  // groups 7 and 1
    Add(2, {0, 100}, {0x1F8D0});          // group 4: the second shape
    Update();
    EXPECT_EQ(s_targetWorld.asked, (std::vector<uint32_t>{0xFC0008, 0x140900, 0x40001, 0x1F8D0, 0x1F808, 0x5F900,
                                                          0x801}));
    EXPECT_EQ(target.DotAgents(), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(target.DotGroups(), (std::vector<uint32_t>{1, 4, 7}));
    const std::vector<CompassDotVertex>& v = target.Vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].color, 0xFF406078u);  // dimmed: red, green and blue halved
    EXPECT_EQ(v[8].color, 0xFF80C0F0u);
    EXPECT_EQ(v[4].u, 0.5f);             // the second shape's half
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[2].v, 0.484375f);
    // Agent 1's dot: 100 east of the centre, 6 s / 256 either side.
    const float x = 128 + 0.40625f * 100 / 4500 * 256;
    EXPECT_NEAR(v[8].x, x - 6, 1e-3f);
    EXPECT_NEAR(v[9].x, x + 6, 1e-3f);
    EXPECT_NEAR(v[8].y, 128 + 20 + 6, 1e-3f);
}

TEST_F(CompassTargetTest, NoDotBeyondTheRange) {
    Add(1, {4499, 0}, {0x801});
    Add(2, {4501, 0}, {0x801});
    Add(3, {0, -4600}, {0x801});
    Update();
    EXPECT_EQ(target.DotAgents(), (std::vector<uint32_t>{1}));
}

TEST_F(CompassTargetTest, PreferenceNinetyTwoShowsTheArrowAndDropsTheOwnDot) {
    Add(1, {0, 0}, {0x801});
    Add(2, {50, 0}, {0x801});
    s_targetWorld.player = 1;
    Update();
    EXPECT_FALSE(target.Arrow().shown);
    EXPECT_EQ(target.DotAgents(), (std::vector<uint32_t>{1, 2}));
    s_targetWorld.northUp = true;
    target.Update({0, 0}, TARGET_TEST_NORTH, {1, 0}, 0);
    EXPECT_TRUE(target.Arrow().shown);
    EXPECT_EQ(target.DotAgents(), (std::vector<uint32_t>{2}));
    EXPECT_FLOAT_EQ(target.Arrow().point.x, 128);
    EXPECT_FLOAT_EQ(target.Arrow().point.y, 148);
    EXPECT_FLOAT_EQ(target.Arrow().facing.x, 1);
    EXPECT_FLOAT_EQ(target.Arrow().scale, 0.6f);
    // Without a player agent there is no arrow.
    s_targetWorld.player = 0;
    Update();
    EXPECT_FALSE(target.Arrow().shown);
}

TEST_F(CompassTargetTest, TheRingFollowsTheTargetOrTheObservedPlayer) {
    Add(1, {0, 0}, {0x801});
    Add(2, {0, 900}, {0x1F8D0});
    Update();
    EXPECT_FALSE(target.Ring().shown);
    s_targetWorld.target = 2;
    Update();
    ASSERT_TRUE(target.Ring().shown);
    EXPECT_NEAR(target.Ring().point.y, 20 + 128 + 0.40625f * 900 / 4500 * 256, 1e-3f);
    EXPECT_FLOAT_EQ(target.Ring().scale, 18);
    EXPECT_EQ(target.Ring().u0, 0.5f);
    s_targetWorld.observer = true;
    s_targetWorld.player = 1;
    Update();
    ASSERT_TRUE(target.Ring().shown);
    EXPECT_FLOAT_EQ(target.Ring().point.y, 148);
}

TEST_F(CompassTargetTest, TheQuestPointerOnTheRimOrSpinningAndFadingInside) {
    Update();
    EXPECT_FALSE(target.Pointer().shown);
    target.SetQuest(4, {0, 9000}, false);
    EXPECT_EQ(target.QuestId(), 4u);
    Update(1.0f);
    const CompassPiece& out = target.Pointer();
    ASSERT_TRUE(out.shown);
    EXPECT_EQ(out.color, 0xFFFFFFFFu);
    EXPECT_EQ(out.u0, 0.5f);
    EXPECT_FLOAT_EQ(out.point.x, 128);
    EXPECT_FLOAT_EQ(out.point.y, 20 + 128 + 0.40625f * 256);
    EXPECT_NEAR(out.angle, 3.14159265f / 2, 1e-5f);  // pointing north, outward
    // One second: a sixteenth of a turn backward.
    EXPECT_NEAR(target.Spin(), 6.28318531f * 15 / 16, 1e-4f);
    const float k = 1.5f + 0.1f * std::sin(12 * target.Spin());
    EXPECT_NEAR(out.scale, k * 16, 1e-4f);
    // Inside, half the fade distance out: half faded, turned by the spin.
    const float half = 0.1015625f / 2 * 4500 / 0.40625f;
    target.SetQuest(4, {half, 0}, false);
    Update(0);
    const CompassPiece& in = target.Pointer();
    EXPECT_EQ(in.color >> 24, 127u);
    EXPECT_EQ(in.u0, 0.0f);
    EXPECT_NEAR(in.angle, target.Spin(), 1e-5f);
    target.ClearQuest();
    EXPECT_FALSE(target.Pointer().shown);
}

TEST_F(CompassTargetTest, SettingTheTargetTwiceRestartsTheEffect) {
    target.SetQuest(4, {0, 10}, true);
    target.SetQuest(4, {0, 10}, true);
    EXPECT_EQ(s_targetWorld.effects, 2u);
    target.SetQuest(5, {0, 10}, false);
    EXPECT_EQ(s_targetWorld.effects, 2u);
}

}  // namespace
