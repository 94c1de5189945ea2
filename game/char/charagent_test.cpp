// Character agents and the controlled character's movement, on the
// recording agent simulation with a manual clock and scripted way points.
#include <cmath>

#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;
using vhtest::Point;

constexpr uint32_t AGENT = 7;
constexpr uint32_t PLAYER = 3;
constexpr uint32_t TEAM = 5;

class CharAgentTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        Context()->playerId = PLAYER;
        Context()->playerTeamToken = TEAM;
        m_sim.agents[AGENT].teamToken = TEAM;
    }

    // A character object as the factory makes it, after its creation
    // notification.
    CharCliChar* Create(uint32_t agent, uint32_t classId) {
        CharCliChar* object = new CharCliChar(agent, classId);
        object->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, agent, 0});
        return object;
    }
    CharCliChar* Controlled() {
        CharCliChar* object = Create(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        EXPECT_EQ(Context()->playerControlledChar, object);
        return object;
    }
    // The rotation messages (62) sent since the last call.
    static std::vector<std::vector<uint32_t>> Rotations() {
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint32_t>& block : Sent()) {
            if (block[0] == 62)
                out.push_back(block);
        }
        return out;
    }
};

TEST_F(CharAgentTest, DirectionCodesSetTheSpeed) {
    CharCliChar* player = Controlled();
    struct Case {
        uint32_t code;
        MathVec2 direction;
        AgentPoint wayPoint;
        const char* move;
    };
    // The way point straight ahead moves at the code's factor; one at a
    // right angle at 0.33 of it, never slower.
    const Case cases[] = {
        {2, {1, 0}, Point(10, 0), "move 7 (10,0) 1 0 1"},
        {4, {0, 1}, Point(0, 10), "move 7 (0,10) 0.66 0 2"},
        {7, {-1, 0}, Point(-10, 0), "move 7 (-10,0) 0.75 0 3"},
        {1, {1, 0}, Point(0, 10), "move 7 (0,10) 0.33 0 4"},
        {5, {1, 0}, Point(0, -10), "move 7 (0,-10) 0.2178 0 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_sim.calls.clear();
        m_sim.walkAnswers.push_back({{c.wayPoint}, 1});
        EXPECT_EQ(1, player->WalkDir(Point(0, 0), c.direction, c.code));
        ASSERT_FALSE(m_sim.calls.empty());
        EXPECT_EQ(c.move, m_sim.calls.back());
    }
    // The facing is set only when the direction or the code changes.
    m_sim.calls.clear();
    m_sim.walkAnswers.push_back({{Point(0, 0.5f), Point(0, -10)}, 2});
    EXPECT_EQ(1, player->WalkDir(Point(0, 0), MathVec2{1.01f, 0}, 5));
    EXPECT_EQ(m_sim.calls, (std::vector<std::string>{"move 7 (0,-10) 0.2178 0 6"}));
    // The walk stop goes out again after a walk.
    EXPECT_TRUE(std::isinf(Context()->lastSentPoint.x));
    // No way point, or all within a unit of the start: nothing moves.
    m_sim.calls.clear();
    m_sim.walkAnswers.push_back({{}, 0});
    m_sim.walkAnswers.push_back({{Point(0.5f, 0), Point(1, 0)}, 2});
    EXPECT_EQ(0, player->WalkDir(Point(0, 0), MathVec2{1, 0}, 1));
    EXPECT_EQ(0, player->WalkDir(Point(0, 0), MathVec2{1, 0}, 1));
    EXPECT_TRUE(m_sim.calls.empty());
}

TEST_F(CharAgentTest, WayPointsAreFollowedUntilASequenceIsStale) {
    CharCliChar* player = Controlled();
    m_sim.pathAnswers.push_back({{Point(0, 0.5f), Point(10, 0), Point(10, 10), Point(0, 10)}, 4});
    EXPECT_EQ(1, player->GoTo(Point(0, 10)));
    EXPECT_EQ(m_sim.calls.back(), "move 7 (10,0) 1 1 1");
    m_sim.calls.clear();
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_WAY_POINT, AGENT, 1});
    EXPECT_EQ(m_sim.calls, (std::vector<std::string>{"move 7 (10,10) 1 1 2"}));
    // A notification of an older order empties the path.
    m_sim.calls.clear();
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_WAY_POINT, AGENT, 1});
    EXPECT_TRUE(m_sim.calls.empty());
    EXPECT_EQ(0u, player->m_moveSequence);
    EXPECT_FALSE(AgentPointIsValid(player->m_path[0]));
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_WAY_POINT, AGENT, 0});
    EXPECT_TRUE(m_sim.calls.empty());
}

TEST_F(CharAgentTest, SmallTurnsAndRepeatedKeysSendNothing) {
    CharCliChar* player = Controlled();
    player->SetTurnsAllowed(true);
    Sent();
    struct Case {
        const char* name;
        float angle;  // of the walk direction; the agent faces along x
        bool sent;
        float factor;
    };
    // Rate factor = twice the turn over a third of a turn, 1 from half.
    const Case cases[] = {
        {"under 0.1 of the rate", 0.1f, false, 0},
        {"0.2 rad", 0.2f, true, 0.4f / (6.2831853f / 3)},
        {"two thirds of a half turn", 2.0f, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.calls.clear();
        player->SetWalkDir(MathVec2{std::cos(c.angle), std::sin(c.angle)});
        m_sim.Advance(CHAR_WALK_REFRESH_MS);
        const std::vector<std::vector<uint32_t>> sent = Rotations();
        ASSERT_EQ(c.sent ? 1u : 0u, sent.size());
        if (c.sent) {
            EXPECT_NEAR(c.angle, *reinterpret_cast<const float*>(&sent[0][1]), 1e-5);
            EXPECT_NEAR(c.factor, *reinterpret_cast<const float*>(&sent[0][2]), 1e-5);
        }
        EXPECT_EQ(c.sent ? 1u : 0u, m_sim.calls.size());
    }

    // The same keyboard input twice: one message; a change sends again.
    player->Rotate(0.5f);
    player->Rotate(0.5f);
    std::vector<std::vector<uint32_t>> sent = Rotations();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(sent[0][1], Bits(HUGE_VALF));
    EXPECT_EQ(sent[0][2], Bits(0.5f));
    player->Rotate(-0.5f);
    EXPECT_EQ(1u, Rotations().size());
    // While it moves nothing is sent.
    m_sim.agents[AGENT].velocity = MathVec2{1, 0};
    player->Rotate(1.0f);
    EXPECT_TRUE(Rotations().empty());
}

TEST_F(CharAgentTest, DisabledCharactersOnlyResetTheirHistory) {
    CharCliChar* player = Controlled();
    player->SetServerFlags(CHAR_SERVER_DISABLED);
    player->SetTurnsAllowed(true);
    m_sim.calls.clear();
    m_sim.walkAnswers.push_back({{Point(10, 0)}, 1});
    EXPECT_EQ(1, player->WalkDir(Point(0, 0), MathVec2{1, 0}, 1));
    EXPECT_EQ(m_sim.calls, (std::vector<std::string>{"tracker-reset 7"}));
    player->SetWalkDir(MathVec2{0, 1});
    m_sim.pathAnswers.push_back({{Point(10, 0)}, 1});
    player->GoTo(Point(10, 0));
    EXPECT_TRUE(m_sim.timers.empty());
    EXPECT_EQ(0u, player->m_timerFlags);
    // Cleared: the walk refresh arms again.
    player->SetServerFlags(0);
    EXPECT_EQ(1u, player->m_timerFlags);
    // Rooted: a walk resets the history, a go-to too.
    player->SetServerFlags(CHAR_SERVER_ROOTED);
    m_sim.calls.clear();
    EXPECT_EQ(0, player->GoTo(Point(10, 0)));
    EXPECT_EQ(m_sim.calls, (std::vector<std::string>{"tracker-reset 7"}));
}

TEST_F(CharAgentTest, PositionChecksRunForTwoSecondsAfterTheLastMovement) {
    CharCliChar* player = Controlled();
    const uint32_t start = m_sim.now;
    player->GoTo(m_sim.agents[AGENT].point);  // where it stands: no walk refresh
    m_sim.Advance(3000);
    std::vector<uint32_t> expected;
    for (uint32_t t = 100; t <= 2000; t += 100)
        expected.push_back(start + t);
    EXPECT_EQ(expected, m_sim.fired);
    EXPECT_TRUE(m_sim.timers.empty());

    // Movement seen by a check (following way points) keeps them going.
    m_sim.fired.clear();
    m_sim.pathAnswers.push_back({{Point(10, 0)}, 1});
    const uint32_t goTo = m_sim.now;
    EXPECT_EQ(1, player->GoTo(Point(10, 0)));
    m_sim.agents[AGENT].velocity = MathVec2{2, 0};
    m_sim.Advance(500);
    m_sim.agents[AGENT].velocity = MathVec2{0, 0};
    m_sim.Advance(3000);
    ASSERT_FALSE(m_sim.fired.empty());
    EXPECT_EQ(goTo + 2500, m_sim.fired.back());
    // The walk direction follows the velocity.
    EXPECT_EQ(2.0f, player->m_walkDir.x);
}

TEST_F(CharAgentTest, CreationAndNotificationsFromTheServerNeverAssert) {
    {
        // The own player's agent on another team is not controlled.
        vhtest::LogCapture log;
        m_sim.agents[AGENT].teamToken = TEAM + 1;
        Create(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        EXPECT_EQ(nullptr, Context()->playerControlledChar);
        EXPECT_EQ(1u, log.Count(2, L"Agent 7 of the own player"));
    }
    {
        vhtest::LogCapture log;
        CharCliChar* odd = Create(8, 0x50000001);
        EXPECT_EQ(1u, log.Count(2, L"Agent 8 has class"));
        odd->OnNotify(CharCliCharNotify{CHAR_NOTIFY_DESTROY, 8, 0});
    }
    {
        vhtest::LogCapture log;
        CharCliChar* monster = Create(9, CHAR_CLASS_MONSTER_BASE + 4);
        monster->OnNotify(CharCliCharNotify{CHAR_NOTIFY_PLAYER_FLAGS, 9, 1});
        EXPECT_EQ(1u, log.Count(2, L"Player flags 0x1 for agent 9 dropped"));
        EXPECT_EQ(nullptr, Context()->playerControlledChar);
    }
    // Player flags make the player's agent the controlled one.
    m_sim.agents[AGENT].teamToken = TEAM;
    CharCliChar* player = CharCliCharGet(AGENT);
    ASSERT_NE(nullptr, player);
    m_sim.broadcasts.clear();
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_PLAYER_FLAGS, AGENT, 1});
    EXPECT_EQ(player, Context()->playerControlledChar);
    SetControlledPlayer(PLAYER, AGENT);
    EXPECT_EQ(AGENT, CharCliAgentGetControlled());
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_CONTROLLED_PLAYER, {PLAYER}, 0}}));
    // Destruction forgets it.
    player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_DESTROY, AGENT, 0});
    EXPECT_EQ(nullptr, Context()->playerControlledChar);
}

TEST_F(CharAgentTest, ValuesFloatsAndEquipment) {
    CharCliChar* player = Controlled();
    m_sim.agents[12].point = Point(4, 5);
    player->OnFloat(51, 2.5f);
    player->OnValue(4, 12, 0);
    EXPECT_EQ(4.0f, player->m_actionPoint.position.x);
    EXPECT_EQ(m_sim.now, player->m_actionTime);
    EXPECT_EQ(0.0f, player->m_value5);
    player->OnValue(13, 0, 77);
    EXPECT_EQ(77u, player->m_value13);
    player->OnValue(8, 0, 1);
    EXPECT_TRUE(player->m_flags & CHAR_FLAG_BLOCKED);
    player->OnValue(8, 0, 0);
    EXPECT_FALSE(player->m_flags & CHAR_FLAG_BLOCKED);
    EXPECT_EQ(CHAR_WEAPON_NONE, player->m_weaponType);
    vhtest::LogCapture log;
    player->SetEquip(9, 5);
    EXPECT_EQ(1u, log.Count(2, L"Equipment of agent 7 dropped"));
    player->Stop();
    EXPECT_EQ(m_sim.Of(CHAR_MSG_CHAR_STOPPED).size(), 1u);
}

}  // namespace
