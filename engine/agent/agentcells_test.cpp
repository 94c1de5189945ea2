// Cell maps, obstacles and contacts: the cells a body covers, the cell event
// of a moving agent, arrivals at a target agent, side-steps and their limit,
// the contact distance of team mates, invisible agents, obstacles on the way
// and on the target, and a world too large for the cells.
#include <cmath>

#include "base/rtl/log.h"
#include "engine/agent/agenttest.h"
#include "testsupport/logcapture.h"

using agenttest::AgentTest;
using agenttest::g_delivered;
using agenttest::g_pathMap;

namespace {

AgentPoint At(float x, float y) {
    return AgentPoint{{x, y}, 0, 0};
}

class AgentCellsTest : public AgentTest {
protected:
    // A standing agent of kind 1 at (x, y) that collides.
    AgentCreateParams Colliding(uint32_t agent, float x, float y) {
        AgentCreateParams params = Params(agent, x, y);
        params.flags = AGENT_FLAG_COLLIDE;
        return params;
    }
    bool InCell(uint32_t world, unsigned link, uint32_t agent, int x, int y) {
        const AgentCellMap& map = m_agents->world[world].cellMap;
        const int width = map.m_dims.x1 - map.m_dims.x0;
        return map.m_cells[link][(unsigned)((y - map.m_dims.y0) * width + (x - map.m_dims.x0))]
            .GetBit(agent);
    }
};

TEST_F(AgentCellsTest, ABodyCoversTheCellsItsCircleMayTouch) {
    // The body radius is half the definition radius (56) beyond the bounding
    // radius; an edge on a cell border counts the cell beyond it.
    struct Case {
        float x, y, boundingRadius;
        int x0, y0, x1, y1;
    } cases[] = {
        {4096.0f, 4096.0f, 2020.0f, 0, 0, 4, 4},   // 2048..6144
        {1000.0f, -1000.0f, 72.0f, 0, -1, 1, 0},   // inside one cell
        {2048.0f, 0.0f, 72.0f, 0, -1, 2, 1},       // across a border
        {-2148.0f, 100.0f, 72.0f, -2, -1, 0, 1},   // edges on -2048 and on 0
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        AgentCreateParams params = Params(id, c.x, c.y);
        params.boundingRadius = c.boundingRadius;
        Agent* agent = CreatePair(params);
        for (unsigned link = 0; link < AGENT_CELL_LINKS; ++link) {
            const AgentCellDims& r = agent->m_cellRect[link];
            EXPECT_EQ(c.x0, r.x0);
            EXPECT_EQ(c.y0, r.y0);
            EXPECT_EQ(c.x1, r.x1);
            EXPECT_EQ(c.y1, r.y1);
        }
        for (int y = c.y0 - 1; y <= c.y1; ++y) {
            for (int x = c.x0 - 1; x <= c.x1; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                EXPECT_EQ(inside, InCell(AGENT_WORLD_ASYNC, 0, id, x, y)) << x << "," << y;
            }
        }
        ++id;
    }
    // Gone from the world, gone from the cells.
    IAgentDestroy(Find(AGENT_WORLD_ASYNC, 1));
    EXPECT_FALSE(InCell(AGENT_WORLD_ASYNC, 0, 1, 1, 1));
    EXPECT_FALSE(InCell(AGENT_WORLD_ASYNC, 1, 1, 1, 1));
}

TEST_F(AgentCellsTest, OnlyAMovingAgentHasACellEventAndItIsCappedAtAMinute) {
    SetClocks(1000);
    Agent* standing = CreatePair(Params(1, 0, 0));
    EXPECT_EQ(0u, standing->m_timeCellEvent);

    // Body radius 38 around x = 0: its cells end at 2048, 2010 units ahead.
    struct Case {
        float maxSpeed;
        uint32_t delay;
    } cases[] = {
        {10.0f, 60000},   // 201 s to the border: capped
        {200.0f, 10050},  // 2010 units at 200 units/s
        {201.0f, 10000},
    };
    uint32_t id = 2;
    for (const Case& c : cases) {
        AgentCreateParams params = Params(id, 0, 1000);
        params.maxSpeed = c.maxSpeed;
        Agent* agent = CreatePair(params);
        agent->PlanMove(At(9000, 1000), 0, -1);
        EXPECT_EQ(1000u + c.delay, agent->m_timeCellEvent) << c.maxSpeed;
        ++id;
    }
    // At the event (coarsened to 11071) the agent is re-placed in the cells
    // it has reached: its body spans 1976..2052 there.
    Agent* fast = Find(AGENT_WORLD_ASYNC, 3);
    EXPECT_EQ(-1, fast->m_cellRect[0].x0);
    Queue(AGENT_WORLD_ASYNC).Advance(10050 + 63);
    EXPECT_EQ(0, fast->m_cellRect[0].x0);
    EXPECT_EQ(2, fast->m_cellRect[0].x1);
    EXPECT_NE(0u, fast->m_timeCellEvent);
}

TEST_F(AgentCellsTest, ABodyReachingTheGridsBorderAheadWaitsOnlyForTheMinuteRecheck) {
    // Bodies whose edge ahead already lies at (or past) the last cell of the
    // grid cannot take in another cell: a long clock advance re-examines
    // them once a minute, never once per timer block.
    SetClocks(1000);
    struct Case {
        float boundingRadius, maxSpeed, targetX;
    } cases[] = {
        {1e30f, 2.0f, 7000.0f},      // past the range of cell numbers
        {20000.0f, 50.0f, 7000.0f},  // covers everything, walking
        {20000.0f, 50.0f, -7000.0f}, // the same, leftwards
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        AgentCreateParams params = Params(id, -100, 100);
        params.boundingRadius = c.boundingRadius;
        params.maxSpeed = c.maxSpeed;
        Agent* agent = CreatePair(params);
        agent->PlanMove(At(c.targetX, 100), 0, -1);
        ASSERT_TRUE(agent->IsMoving());
        EXPECT_EQ(Queue(AGENT_WORLD_ASYNC).GetTime() + 60000u, agent->m_timeCellEvent);
        const uint64_t before = Queue(AGENT_WORLD_ASYNC).Fired();
        Queue(AGENT_WORLD_ASYNC).Advance(600000);
        EXPECT_LE(Queue(AGENT_WORLD_ASYNC).Fired() - before, 11u);
        IAgentDestroy(Find(AGENT_WORLD_ASYNC, id));
        IAgentDestroy(Find(AGENT_WORLD_SYNC, id));
        ++id;
    }
}

TEST_F(AgentCellsTest, TouchingTheTargetAgentArrivesNamingIt) {
    SetClocks(1000);
    CreatePair(Colliding(2, 200, 0));
    Agent* walker = CreatePair(Colliding(1, 0, 0));
    walker->m_movementValue = 31;
    walker->PlanMove(At(300, 0), 2, -1);
    // One kind: bodies 10 + 10 and the definition radius 56 apart, so the
    // contact comes after 124 units, at 200 units/s.
    EXPECT_NEAR(620.0f, (float)(walker->m_timeRadiusEvent - 1000u), 1.0f);
    Queue(AGENT_WORLD_ASYNC).Advance(2000);
    ASSERT_EQ(1u, g_delivered.size());
    EXPECT_EQ(NOTIFY_MOVE_ARRIVED, g_delivered[0].code);
    EXPECT_EQ(1u, g_delivered[0].targetAgent);
    EXPECT_EQ(2u, g_delivered[0].otherAgent);
    EXPECT_EQ(31u, g_delivered[0].value);
    EXPECT_FALSE(walker->IsMoving());
    EXPECT_LT(walker->m_point.position.x, 124.0f + 200.0f * 0.064f);
    EXPECT_GE(walker->m_point.position.x, 124.0f);
}

TEST_F(AgentCellsTest, AContactSideStepsUntilSixAndThenStopsNamingNone) {
    struct Case {
        uint32_t avoidanceBefore;
        bool stops;
    } cases[] = {{0, false}, {5, false}, {6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.avoidanceBefore);
        TearDown();
        SetUp();
        SetClocks(1000);
        CreatePair(Colliding(2, 200, 0));
        Agent* walker = CreatePair(Colliding(1, 0, 0));
        walker->m_movementValue = 9;
        walker->PlanMove(At(1000, 0), 0, -1);
        walker->m_avoidanceCount = c.avoidanceBefore;
        Queue(AGENT_WORLD_ASYNC).Advance(700);
        if (c.stops) {
            ASSERT_EQ(1u, g_delivered.size());
            EXPECT_EQ(NOTIFY_MOVE_STOPPED, g_delivered[0].code);
            EXPECT_EQ(0u, g_delivered[0].otherAgent);
            EXPECT_EQ(9u, g_delivered[0].value);
            EXPECT_FALSE(walker->IsMoving());
            continue;
        }
        // Sideways, 10 units beyond the contact distance, then on.
        EXPECT_TRUE(g_delivered.empty());
        EXPECT_EQ(c.avoidanceBefore + 1, walker->m_avoidanceCount);
        EXPECT_TRUE(walker->m_flags & INTERNAL_FLAG_SEGMENT);
        EXPECT_NEAR(walker->m_segmentPoint.position.y, 86.0f, 0.5f);
        EXPECT_EQ(0.0f, walker->m_velocity.x);
        Queue(AGENT_WORLD_ASYNC).Advance(10000);
        ASSERT_EQ(1u, g_delivered.size());
        EXPECT_EQ(NOTIFY_MOVE_ARRIVED, g_delivered[0].code);
        EXPECT_EQ(1000.0f, walker->m_point.position.x);
    }
}

TEST_F(AgentCellsTest, NoFreeSideStepStopsTheMove) {
    // Off the path map, into another plane, or against an agent beside it.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        TearDown();
        SetUp();
        SetClocks(1000);
        CreatePair(Colliding(2, 200, 0));
        if (way == 2)
            CreatePair(Colliding(3, 124, 70));
        Agent* walker = CreatePair(Colliding(1, 0, 0));
        walker->PlanMove(At(1000, 0), 0, -1);
        agenttest::g_pointOnPath = way != 0;
        g_pathMap.walkPlane = way == 1 ? 7 : 0;
        Queue(AGENT_WORLD_ASYNC).Advance(700);
        ASSERT_EQ(1u, g_delivered.size());
        EXPECT_EQ(NOTIFY_MOVE_STOPPED, g_delivered[0].code);
        EXPECT_EQ(1u, walker->m_avoidanceCount);
    }
}

TEST_F(AgentCellsTest, TheContactDistanceOfTeamMatesIsTwiceTheSmallerTeamRadius) {
    struct Case {
        uint32_t def2, token1, token2;
        bool targetsOther;
        float delayMs;  // to contact at 200 units/s from 200 units apart
    } cases[] = {
        {1, 7, 7, false, 950.0f},  // 2 x min(5, 8) = 10
        {1, 7, 7, true, 620.0f},   // walking to the other: 10 + 10 + 56
        {1, 7, 8, false, 620.0f},
        {1, 0, 0, false, 620.0f},
        {2, 7, 7, false, 900.0f},  // other kinds: 10 + 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delayMs);
        TearDown();
        SetUp();
        AgentRegisterDef(2, agenttest::Factory);
        SetClocks(1000);
        AgentCreateParams other = Colliding(2, 200, 0);
        other.agentDef = c.def2;
        other.teamToken = c.token2;
        other.teamRadius = 8.0f;
        CreatePair(other);
        AgentCreateParams params = Colliding(1, 0, 0);
        params.teamToken = c.token1;
        Agent* walker = CreatePair(params);
        walker->PlanMove(At(1000, 0), c.targetsOther ? 2 : 0, -1);
        EXPECT_NEAR(c.delayMs, (float)(walker->m_timeRadiusEvent - 1000u), 1.0f);
    }
}

TEST_F(AgentCellsTest, AnInvisibleAgentIsNeverMet) {
    SetClocks(1000);
    AgentCreateParams hidden = Colliding(2, 200, 0);
    hidden.flags |= AGENT_FLAG_INVISIBLE;
    Agent* ghost = CreatePair(hidden);
    EXPECT_EQ(0, ghost->m_cellRect[0].x1 - ghost->m_cellRect[0].x0);
    EXPECT_NE(0, ghost->m_cellRect[1].x1 - ghost->m_cellRect[1].x0);
    Agent* walker = CreatePair(Colliding(1, 0, 0));
    walker->PlanMove(At(400, 0), 2, -1);
    EXPECT_EQ(0u, walker->m_timeRadiusEvent);
    Queue(AGENT_WORLD_ASYNC).Advance(3000);
    ASSERT_EQ(1u, g_delivered.size());
    EXPECT_EQ(NOTIFY_MOVE_ARRIVED, g_delivered[0].code);
    EXPECT_EQ(0u, g_delivered[0].otherAgent);
    EXPECT_EQ(400.0f, walker->m_point.position.x);
    // Made visible where it stands, it is met again.
    ghost->SetFlags(AGENT_FLAG_COLLIDE);
    walker->PlanMove(At(0, 0), 2, -1);
    EXPECT_NE(0u, walker->m_timeRadiusEvent);
}

TEST_F(AgentCellsTest, AnObstacleOnTheTargetEndsTheMoveUnlessAvoidingAtTheTarget) {
    for (uint32_t extra : {0u, (uint32_t)AGENT_FLAG_AVOID_AT_TARGET}) {
        SCOPED_TRACE(extra);
        TearDown();
        SetUp();
        SetClocks(1000);
        g_pathMap.obstacles = {{{500.0f, 0.0f}, 50.0f}};
        AgentCreateParams params = Colliding(1, 0, 0);
        params.flags |= extra;
        Agent* walker = CreatePair(params);
        walker->m_movementValue = 5;
        walker->PlanMove(At(500, 0), 0, -1);
        // Bounding radius 10 touches the obstacle after 440 units.
        EXPECT_EQ(1000u + 2200u, walker->m_timeObstacleEvent);
        Queue(AGENT_WORLD_ASYNC).Advance(2300);
        if (!extra) {
            ASSERT_EQ(1u, g_delivered.size());
            EXPECT_EQ(NOTIFY_MOVE_STOPPED, g_delivered[0].code);
            EXPECT_EQ(5u, g_delivered[0].value);
            EXPECT_FALSE(walker->IsMoving());
            EXPECT_EQ(0u, walker->m_timeObstacleEvent);
        } else {
            // The destination itself is blocked: no side-step, the move goes on.
            EXPECT_TRUE(g_delivered.empty());
            EXPECT_TRUE(walker->IsMoving());
            EXPECT_EQ(0u, walker->m_timeObstacleEvent);
            Queue(AGENT_WORLD_ASYNC).Advance(1000);
            ASSERT_EQ(1u, g_delivered.size());
            EXPECT_EQ(NOTIFY_MOVE_ARRIVED, g_delivered[0].code);
        }
    }
}

TEST_F(AgentCellsTest, AnObstacleOnTheWayIsSideStepped) {
    SetClocks(1000);
    g_pathMap.obstacles = {{{500.0f, 5.0f}, 50.0f}};
    Agent* walker = CreatePair(Colliding(1, 0, 0));
    walker->PlanMove(At(1000, 0), 0, -1);
    Queue(AGENT_WORLD_ASYNC).Advance(2300);
    EXPECT_TRUE(g_delivered.empty());
    EXPECT_GE(walker->m_avoidanceCount, 1u);
    // Away from the obstacle's side: it lies above the line, the step goes down.
    EXPECT_LT(walker->m_segmentPoint.position.y, -40.0f);
    Queue(AGENT_WORLD_ASYNC).Advance(20000);
    ASSERT_EQ(1u, g_delivered.size());
    EXPECT_EQ(NOTIFY_MOVE_ARRIVED, g_delivered[0].code);
    EXPECT_EQ(1000.0f, walker->m_point.position.x);
}

TEST_F(AgentCellsTest, AMovingAgentTellsTheAgentsItWillMeet) {
    // The standing agent's neighbour: a walker coming its way gets a contact
    // event from the standing one's placement, and the other way round.
    SetClocks(1000);
    Agent* walker = CreatePair(Colliding(1, 0, 0));
    walker->PlanMove(At(1000, 0), 0, -1);
    EXPECT_EQ(0u, walker->m_timeRadiusEvent);
    AgentCreateParams params = Colliding(2, 400, 0);
    CreatePair(params);
    // 400 - 76 units at 200 units/s.
    EXPECT_NEAR(1620.0f, (float)(walker->m_timeRadiusEvent - 1000u), 1.0f);
}

TEST_F(AgentCellsTest, AWorldBeyondTheCellRangeIsHeldToItAndLoggedOnce) {
    vhtest::LogCapture log;
    const float huge[4] = {-400000.0f, -1000.0f, 400000.0f, 1000.0f};
    const float fits[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};
    AgentSetWorldRect(fits);
    EXPECT_EQ(-1024.0f, m_agents->worldDims.x0);
    EXPECT_EQ(0u, log.Count(LOG_WARNING, L"Agent world"));
    AgentSetWorldRect(huge);
    AgentSetWorldRect(huge);
    EXPECT_EQ(1u, log.Count(LOG_WARNING, L"Agent world"));
    const AgentCellDims& cells = m_agents->world[AGENT_WORLD_SYNC].cellMap.m_dims;
    EXPECT_EQ(-128, cells.x0);
    EXPECT_EQ(127, cells.x1);
    EXPECT_EQ(-1, cells.y0);
    EXPECT_EQ(1, cells.y1);
    EXPECT_EQ(-128.0f * 2048.0f, m_agents->worldDims.x0);
    EXPECT_EQ(126.0f * 2048.0f, m_agents->worldDims.x1);
    // An agent at the far edge has cells, and can walk to the other.
    SetClocks(10);
    Agent* agent = CreatePair(Params(1, 126.0f * 2048.0f, 0));
    EXPECT_EQ(127, agent->m_cellRect[0].x1);
    agent->PlanMove(At(-128.0f * 2048.0f, 0), 0, -1);
    EXPECT_TRUE(agent->IsMoving());
    Queue(AGENT_WORLD_ASYNC).Advance(3000000);
    EXPECT_FALSE(agent->IsMoving());
    EXPECT_EQ(-128, agent->m_cellRect[0].x0);
}

}  // namespace
