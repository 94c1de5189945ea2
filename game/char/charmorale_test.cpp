// Morale values and the observer ranking of the teams.
#include <vector>

#include "game/agentview/av.h"
#include "game/agentview/avstandin.h"
#include "game/agentview/avtestview.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "game/char/charmorale.h"
#include "game/char/charobserver.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;

using CharMoraleTest = CharCliTest;

// Agent 5 is set twice with agent 6 between, so the test covers adding, overwriting and keeping
// entries apart; agent 4 never gets a message and still reads 0.
TEST_F(CharMoraleTest, MoraleIsZeroUntilTheServerSendsIt) {
    EXPECT_EQ(0, MoraleGet(5));
    EXPECT_TRUE(m_sim.broadcasts.empty());
    // The negative value travels as an unsigned word, and the broadcast repeats that word
    // unchanged.
    Dispatch({155, 5, (uint32_t)-3});
    Dispatch({155, 6, 10});
    Dispatch({155, 5, 7});
    EXPECT_EQ(7, MoraleGet(5));
    EXPECT_EQ(10, MoraleGet(6));
    EXPECT_EQ(0, MoraleGet(4));
    EXPECT_EQ(m_sim.broadcasts, (std::vector<Broadcast>{{CHAR_MSG_MORALE, {5, (uint32_t)-3}, 0},
                                                        {CHAR_MSG_MORALE, {6, 10}, 0},
                                                        {CHAR_MSG_MORALE, {5, 7}, 0}}));
    // The table lives in the context, so a reset drops the 7 stored above.
    CharCliContextReset();
    EXPECT_EQ(0, MoraleGet(5));
}

// The rankings posted, each as its team tokens in order.
std::vector<std::vector<uint32_t>> s_rankings;

// Routes the broadcasts into s_rankings and brings up the agent views, because observing an agent
// also reaches the view and selection code.
class CharObserverTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        // The list is file-wide, so rankings of an earlier test would otherwise spoil the counts.
        s_rankings.clear();
        // Static, so the hooks outlive SetUp. The lambdas capture nothing, as plain function
        // pointers require, and reach their state through globals.
        static const CharEnvHooks hooks = {
            [](uint32_t msgId, const void* payload, unsigned, uintptr_t) {
                if (msgId != CHAR_MSG_OBSERVER_RANKING)
                    return;
                const CharObserverRankingMsg* msg =
                    static_cast<const CharObserverRankingMsg*>(payload);
                // Copies the tokens out, so the test does not depend on the payload after the
                // callback returns.
                s_rankings.emplace_back(msg->tokens, msg->tokens + msg->count);
            },
            []() { return CharAgentSimFake::Current()->now; },
        };
        CharCliSetEnvHooks(&hooks);
        AvInit();
        AvStandInResetCharCalls();
    }
    void TearDown() override {
        AvShutdown();
        AvStandInResetCharCalls();
        CharCliTest::TearDown();
    }

    // A character agent of a team at (x, 0); a player's when player is not 0.
    void Agent(uint32_t agent, uint32_t player, uint32_t token, float x, uint32_t flags = 0) {
        m_sim.agents[agent].teamToken = token;
        m_sim.agents[agent].point = vhtest::Point(x, 0);
        // The player number is added to the player base, so player 2 gets CHAR_CLASS_PLAYER_BASE +
        // 2, while 0 selects the monster class and skips the player table below.
        const uint32_t classId = player ? CHAR_CLASS_PLAYER_BASE + player : CHAR_CLASS_MONSTER_BASE;
        CharCliChar* object = new CharCliChar(agent, classId);
        object->m_flags |= flags;
        // Its agent view, so that the selection accepts it.
        m_avEnv.agents[agent].point = {{x, 0}, 0, 0};
        ASSERT_NE(nullptr, AvManagerAddView(new avtest::TestView(agent, AV_TYPE_CHAR)));
        if (player) {
            CharPlayer* record = CharTableGrowTo(&Context()->players, player, CHAR_PLAYER_ID_MAX);
            ASSERT_NE(nullptr, record);
            record->agentId = agent;
        }
    }

    const ObserverRanking& Observer() { return Context()->observer; }
    vhtest::AvFakeEnv m_avEnv;
    // The fake keys its timers by address, and the observer's own address is the key.
    bool TimerArmed() { return m_sim.timers.count(&Context()->observer) != 0; }
};

TEST_F(CharObserverTest, NearnessOutweighsNumbersAndTheObservedTeamComesFirst) {
    Agent(50, 0, 9, 0);            // observed; not a team of the player table
    Agent(1, 1, 2, 1000);          // team 2: one member near
    Agent(2, 2, 1, 3000);          // team 1: three members far
    Agent(3, 3, 1, -3000);
    Agent(4, 0, 1, 3000, 0x10);    // ranked like a player's
    Agent(5, 0, 1, 0, 0);          // a monster of team 1: not ranked
    Agent(6, 4, 3, 1500);          // team 3: one member at middle distance
    Dispatch({171, 50, 0});
    ASSERT_EQ(1u, s_rankings.size());
    EXPECT_EQ(s_rankings[0], (std::vector<uint32_t>{2, 1, 3}));
    // The three members at distance 3000 reach 0.75 together and the single one at 1500 gets 0.5,
    // so numbers lift team 1 above team 3 but not above team 2 at 1000. Both scores are exact in
    // binary, which allows the equality check.
    EXPECT_EQ(0.75f, Observer().teams.SortedFind(1u, nullptr, &CharObserverTeam::token)->score);
    EXPECT_EQ(0.5f, Observer().teams.SortedFind(3u, nullptr, &CharObserverTeam::token)->score);
    // Kept sorted by token between refreshes.
    ASSERT_EQ(3u, Observer().teams.Count());
    // The posted order was 2, 1, 3, but the table must return to token order or SortedFind would
    // miss entries.
    EXPECT_EQ(1u, Observer().teams[0].token);
    EXPECT_EQ(3u, Observer().teams[2].token);
    EXPECT_EQ(AvStandInCharCalls(), (std::vector<std::string>{"ObserveAgent 50"}));

    // Observing a far member gives its team 100.
    Dispatch({171, 3, 0});
    ASSERT_EQ(2u, s_rankings.size());
    EXPECT_EQ(1u, s_rankings[1][0]);
    // So does the selection.
    AvSetSelectedAgent(6);
    Dispatch({171, 50, 0});
    // The count rises by one over both calls, so selecting agent 6 posts no ranking by itself; the
    // next observe message picks the selection up.
    ASSERT_EQ(3u, s_rankings.size());
    EXPECT_EQ(s_rankings[2], (std::vector<uint32_t>{3, 2, 1}));
}

TEST_F(CharObserverTest, RefreshesEveryFiveSecondsUntilALocationAloneIsObserved) {
    Agent(1, 1, 2, 1000);
    Agent(2, 2, 1, 0);
    m_sim.now = 20000;
    Dispatch({171, 1, 0});
    ASSERT_EQ(1u, s_rankings.size());
    ASSERT_TRUE(TimerArmed());
    // Armed at 20000 plus the period of 5000.
    EXPECT_EQ(25000u, m_sim.timers[&Context()->observer]);
    // One millisecond short of the period must not refresh; the next one must.
    m_sim.Advance(4999);
    EXPECT_EQ(1u, s_rankings.size());
    m_sim.Advance(1);
    EXPECT_EQ(2u, s_rankings.size());
    // From 25000 this passes 30000 and 35000, which gives two more rankings and leaves the timer
    // at 40000.
    m_sim.Advance(10000);
    EXPECT_EQ(4u, s_rankings.size());
    EXPECT_EQ(40000u, m_sim.timers[&Context()->observer]);

    // The ranking follows a move between refreshes.
    m_sim.agents[2].point = vhtest::Point(5000, 0);
    m_sim.agents[1].point = vhtest::Point(0, 0);
    Dispatch({172, 0, 0});
    EXPECT_EQ(4u, s_rankings.size());
    EXPECT_FALSE(TimerArmed());
    // Four periods pass without a ranking, so the timer is really gone and not just postponed.
    m_sim.Advance(20000);
    EXPECT_EQ(4u, s_rankings.size());
    EXPECT_EQ(0u, Observer().observedAgent);
    EXPECT_EQ(AvStandInCharCalls(), (std::vector<std::string>{"ObserveAgent 1", "ObserveLocation 0"}));
    EXPECT_EQ(0u, AvGetSelectedAgent()) << "observing a location clears the selection";
}

TEST_F(CharObserverTest, ObservedAgentGoneOrResetStopsTheCycle) {
    Agent(1, 1, 2, 1000);
    Dispatch({171, 1, 1});
    // The last word of the message is 1 here, and the observed agent becomes the selection as
    // well.
    EXPECT_EQ(1u, AvGetSelectedAgent());
    ASSERT_TRUE(TimerArmed());
    m_sim.agents.erase(1);
    // The timer still fires once, finds no agent, posts nothing and does not arm itself again.
    m_sim.Advance(5000);
    EXPECT_EQ(1u, s_rankings.size());
    EXPECT_FALSE(TimerArmed());

    m_sim.agents[1].point = vhtest::Point(0, 0);
    Dispatch({171, 1, 0});
    ASSERT_TRUE(TimerArmed());
    // The timer is keyed by an address inside the context, so the reset has to disarm it along
    // with clearing the observer.
    CharCliContextReset();
    EXPECT_FALSE(TimerArmed());
    EXPECT_EQ(0u, Observer().observedAgent);
    EXPECT_EQ(0u, Observer().teams.Count());
}

}  // namespace
