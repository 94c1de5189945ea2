// The movement tracker: predicted copies steered along the server's recent
// movement (to a stop point, teleported when too far), the player's
// prediction kept while the server stays on it and thrown away when it
// leaves it, and the history blocks: how far back they reach while they are
// recycled, and that they go with the last agent.
#include <cmath>
#include <vector>

#include "engine/agent/agenttest.h"

using agenttest::AgentTest;
using agenttest::g_delivered;
using agenttest::g_pathMap;

namespace {

AgentPoint AgenttrackerAt(float x, float y) {
    return AgentPoint{{x, y}, 0, 0};
}

class AgentTrackerTest : public AgentTest {
protected:
    AgentTrackerState& State(uint32_t agent) { return m_agents->tracker.states[agent]; }
    // Runs the tracker pass at local time `local` (the clock set there).
    void PassAt(uint32_t local) {
        Queue(AGENT_WORLD_ASYNC).SetTime(local);
        IAgentTrackerPass(m_agents, local);
    }
    static MathVec2 Pos(const Agent* agent) { return agent->PointAt(agent->Now()).position; }
};

TEST_F(AgentTrackerTest, AServerAgentThatStopsIsSteeredToItsStopPoint) {
    SetClocks(1000);
    CreatePair(Params(1, 0, 0));
    Agent* sync = Find(AGENT_WORLD_SYNC, 1);
    Agent* predicted = Find(AGENT_WORLD_ASYNC, 1);
    sync->PlanMove(AgenttrackerAt(100, 0), 0, -1);  // 500 ms at 200 units/s
    ASSERT_NE(nullptr, State(1).history);
    EXPECT_EQ(1500u, State(1).lastEndTime);
    Queue(AGENT_WORLD_SYNC).Advance(500);
    EXPECT_FALSE(sync->IsMoving());

    // The predicted copy never followed; up to 250 ms past the stop the
    // recorded movement still counts, and it is taken onto it.
    predicted->Teleport(AgenttrackerAt(0, 300));
    PassAt(1750);
    EXPECT_TRUE(predicted->IsMoving() || Pos(predicted).x != 0.0f);
    predicted->Teleport(AgenttrackerAt(0, 300));
    EXPECT_EQ(300.0f, Pos(predicted).y);
    PassAt(1751);
    EXPECT_EQ(100.0f, Pos(predicted).x);
    EXPECT_EQ(0.0f, Pos(predicted).y);
    EXPECT_FALSE(predicted->IsMoving());
    // Standing there, it stays.
    PassAt(1800);
    EXPECT_EQ(100.0f, Pos(predicted).x);
    EXPECT_FALSE(predicted->IsMoving());
}

TEST_F(AgentTrackerTest, APredictedCopyFarFromTheHistoryIsTeleportedOntoIt) {
    // The server walks from (0, 0) to (1000, 0) from 1000 on; 100 ms later
    // the history puts it at (20, 0).
    struct Case {
        float offset;
        bool teleported;
    } cases[] = {{25.0f, false}, {26.0f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TearDown();
        SetUp();
        SetClocks(1000);
        CreatePair(Params(1, 0, 0));
        Agent* sync = Find(AGENT_WORLD_SYNC, 1);
        Agent* predicted = Find(AGENT_WORLD_ASYNC, 1);
        sync->PlanMove(AgenttrackerAt(1000, 0), 0, -1);
        Queue(AGENT_WORLD_ASYNC).SetTime(1100);
        predicted->Teleport(AgenttrackerAt(20, c.offset));
        PassAt(1100);
        // Either way it walks on to the server's destination.
        EXPECT_TRUE(predicted->IsMoving());
        EXPECT_EQ(1000.0f, predicted->m_targetPoint.position.x);
        EXPECT_EQ(c.teleported ? 0.0f : c.offset, Pos(predicted).y);
        EXPECT_EQ(20.0f, Pos(predicted).x);
    }
}

TEST_F(AgentTrackerTest, ThePlayersPredictionStandsUntilTheServerLeavesIt) {
    // The player walks agent 1 from (0, 0) to (1000, 0); agent 2, moved by
    // the server, has drifted from its synchronous copy. The server then
    // puts agent 1 somewhere: near the predicted path the prediction
    // stands, elsewhere every predicted copy is set from its synchronous one.
    struct Case {
        float x, y;
        bool routes;
        bool resync;
    } cases[] = {
        {500.0f, 99.0f, false, false},
        {500.0f, 101.0f, false, true},
        {0.0f, 101.0f, true, false},   // far from the path, but a free step from the prediction
        {0.0f, 350.0f, true, true},    // beyond 300 of the prediction
        {1099.0f, 0.0f, false, false}, // within 100 of where the prediction ends
        {1101.0f, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        TearDown();
        SetUp();
        SetClocks(1000);
        g_pathMap.routes = c.routes;
        CreatePair(Params(1, 0, 0));
        CreatePair(Params(2, 3000, 0));
        Find(AGENT_WORLD_ASYNC, 2)->Teleport(AgenttrackerAt(3000, 40));
        ASSERT_LT(AgentMoveToPoint(1, AgenttrackerAt(1000, 0), 1.0f, 1, 17), 0x1FFFFFFFu);
        EXPECT_TRUE(State(1).clientControlled);
        EXPECT_EQ(1u, m_agents->tracker.controlledAgent);

        Find(AGENT_WORLD_SYNC, 1)->Teleport(AgenttrackerAt(c.x, c.y));
        IAgentNotifyDeliver(m_agents);
        Agent* predicted = Find(AGENT_WORLD_ASYNC, 1);
        EXPECT_EQ(!c.resync, (bool)State(1).clientControlled);
        EXPECT_EQ(c.resync ? 0.0f : 40.0f, Pos(Find(AGENT_WORLD_ASYNC, 2)).y);
        if (c.resync) {
            EXPECT_EQ(c.x, Pos(predicted).x);
            EXPECT_EQ(c.y, Pos(predicted).y);
            ASSERT_EQ(1u, g_delivered.size());
            EXPECT_EQ(NOTIFY_MOVE_STOPPED, g_delivered[0].code);
            EXPECT_EQ(17u, g_delivered[0].value);
        } else {
            EXPECT_TRUE(predicted->IsMoving());
            EXPECT_EQ(1000.0f, predicted->m_targetPoint.position.x);
            EXPECT_TRUE(g_delivered.empty());
        }
    }
}

TEST_F(AgentTrackerTest, AServerMoveWithFacingModeNineIsAlwaysAccepted) {
    for (uint32_t mode : {9u, 1u}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        SetClocks(1000);
        AgentCreateParams params = Params(1, 0, 3000);
        IAgentCreate(m_agents, AGENT_WORLD_SYNC, params);
        params.point = AgenttrackerAt(0, 0);
        IAgentCreate(m_agents, AGENT_WORLD_ASYNC, params);
        AgentMoveToPoint(1, AgenttrackerAt(1000, 0), 1.0f, 1, 0);
        Agent* sync = Find(AGENT_WORLD_SYNC, 1);
        sync->SetMoveSpeedAndFacing(1.0f, mode);
        sync->PlanMove(AgenttrackerAt(0, 5000), 0, -1);
        EXPECT_EQ(mode == 9, (bool)State(1).clientControlled);
        EXPECT_EQ(mode == 9 ? 0.0f : 3000.0f, Pos(Find(AGENT_WORLD_ASYNC, 1)).y);
    }
}

TEST_F(AgentTrackerTest, HistoryReachesBackFiveSecondsWhileBlocksAreRecycled) {
    SetClocks(1000);
    CreatePair(Params(1, 0, 0));
    CreatePair(Params(2, 5000, 0));
    Agent* a = Find(AGENT_WORLD_SYNC, 1);
    Agent* b = Find(AGENT_WORLD_SYNC, 2);
    unsigned maxBlocks = 0;
    const AgentHistoryBlock* firstBlock = nullptr;
    bool recycled = false;
    // A new movement every 7 ms from each, recorded at 1000 + 7 k: 256
    // entries fill a block in under a second.
    for (uint32_t step = 0; step < 4000; ++step) {
        const float y = (float)(step % 2 ? 100 : -100);
        a->PlanMove(AgenttrackerAt(0, y), 0, -1);
        b->PlanMove(AgenttrackerAt(5000, y), 0, -1);
        const uint32_t now = Queue(AGENT_WORLD_SYNC).GetTime();
        const TArray<AgentHistoryBlock*>& blocks = m_agents->tracker.blocks;
        if (!firstBlock)
            firstBlock = blocks[0];
        if (blocks.Count() > 1 && blocks[blocks.Count() - 1] == firstBlock)
            recycled = true;
        if (blocks.Count() > maxBlocks)
            maxBlocks = blocks.Count();
        // Every entry of the last 5001 ms is still there.
        unsigned recent = 0;
        for (uint32_t k = 0; k <= step; ++k)
            recent += now - (1000 + 7 * k) < 5001;
        for (uint32_t id : {1u, 2u}) {
            unsigned kept = 0;
            for (const AgentHistory* e = State(id).history; e; e = e->older) {
                if (e->older) {
                    ASSERT_LT((int32_t)(e->older->time - e->time), 0);
                }
                kept += now - e->time < 5001;
            }
            ASSERT_EQ(recent, kept) << "step " << step << " agent " << id;
        }
        Queue(AGENT_WORLD_SYNC).Advance(7);
    }
    EXPECT_TRUE(recycled);
    // 5001 ms of two agents' changes every 7 ms fill 5.6 blocks.
    EXPECT_LE(maxBlocks, 8u);
    EXPECT_GE(maxBlocks, 6u);
}

TEST_F(AgentTrackerTest, TheLastAgentTakesTheHistoryWithIt) {
    SetClocks(1000);
    CreatePair(Params(1, 0, 0));
    CreatePair(Params(2, 100, 0));
    Find(AGENT_WORLD_SYNC, 1)->PlanMove(AgenttrackerAt(0, 500), 0, -1);
    AgentMoveToPoint(2, AgenttrackerAt(500, 0), 1.0f, 1, 0);
    EXPECT_EQ(1u, m_agents->tracker.blocks.Count());
    EXPECT_EQ(2u, m_agents->tracker.controlledAgent);
    AgentClear(1);
    EXPECT_EQ(0u, m_agents->tracker.blocks.Count());
    EXPECT_EQ(0u, m_agents->tracker.states.Count());
    EXPECT_EQ(0u, m_agents->tracker.m_agentCount);
    EXPECT_EQ(0u, m_agents->tracker.controlledAgent);
}

TEST_F(AgentTrackerTest, HistoryRecordedAtClockZeroIsSteeredAlong) {
    // Time 0 is a clock time like any other for the history: two moves
    // recorded at 0, the older one ending at the newer one's time.
    SetClocks(0);
    CreatePair(Params(1, 0, 0));
    Agent* sync = Find(AGENT_WORLD_SYNC, 1);
    Agent* predicted = Find(AGENT_WORLD_ASYNC, 1);
    sync->PlanMove(AgenttrackerAt(0, 500), 0, -1);
    sync->PlanMove(AgenttrackerAt(500, 0), 0, -1);
    predicted->PlanMove(AgenttrackerAt(0, -500), 0, -1);
    PassAt(100);
    // Both moves start 20 units from the predicted copy; the older one,
    // replaced at once, ends where it starts and is as near: the copy is
    // steered there.
    EXPECT_TRUE(predicted->IsMoving());
    EXPECT_EQ(0.0f, predicted->m_targetPoint.position.x);
    EXPECT_EQ(0.0f, predicted->m_targetPoint.position.y);
}

TEST_F(AgentTrackerTest, SteeringAsksThePathMapOnlyWhenTheStraightLineCannotDecide) {
    // Within 1 unit on one plane, or more than the limit apart in a straight
    // line, the walking distance needs no route.
    g_pathMap.pathQueries = 0;
    EXPECT_EQ(0.5f, IAgentPathDistance(AgenttrackerAt(0, 0), AgenttrackerAt(0.5f, 0), 25.0f, false));
    EXPECT_EQ(26.0f, IAgentPathDistance(AgenttrackerAt(0, 0), AgenttrackerAt(30, 0), 25.0f, false));
    EXPECT_EQ(0u, g_pathMap.pathQueries);
    EXPECT_EQ(20.0f, IAgentPathDistance(AgenttrackerAt(0, 0), AgenttrackerAt(20, 0), 25.0f, false));
    EXPECT_EQ(1u, g_pathMap.pathQueries);
    // No route within the limit: limit + 1.
    EXPECT_EQ(26.0f, IAgentPathDistance(AgenttrackerAt(0, 0), AgentPoint{{20, 0}, 3, 0}, 25.0f, false));
    EXPECT_EQ(30.0f, IAgentPathDistance(AgenttrackerAt(0, 0), AgentPoint{{30, 0}, 3, 0}, 300.0f, true));
}

// The map is asked with the tracker's own limits: 25 when a predicted copy
// is steered, 100 when a server move is held against the prediction.
TEST_F(AgentTrackerTest, TheMapIsAskedWithTheTrackersLimits) {
    SetClocks(1000);
    CreatePair(Params(1, 0, 0));
    Find(AGENT_WORLD_SYNC, 1)->PlanMove(AgenttrackerAt(1000, 0), 0, -1);
    Queue(AGENT_WORLD_ASYNC).SetTime(1100);
    Find(AGENT_WORLD_ASYNC, 1)->Teleport(AgenttrackerAt(20, 20));
    g_pathMap.pathLimits.clear();
    PassAt(1100);
    EXPECT_EQ(g_pathMap.pathLimits, std::vector<float>{25.0f});

    CreatePair(Params(2, 3000, 3000));
    ASSERT_LT(AgentMoveToPoint(2, AgenttrackerAt(4000, 3000), 1.0f, 1, 17), 0x1FFFFFFFu);
    g_pathMap.pathLimits.clear();
    Find(AGENT_WORLD_SYNC, 2)->Teleport(AgenttrackerAt(3500, 3099));
    EXPECT_TRUE(State(2).clientControlled);
    ASSERT_FALSE(g_pathMap.pathLimits.empty());
    for (float limit : g_pathMap.pathLimits)
        EXPECT_EQ(limit, 100.0f);
    EXPECT_EQ(g_pathMap.straightQueries, 0u);
}

}  // namespace
