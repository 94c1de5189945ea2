// Agent motion: moves, arrivals, turns and their notifications on the
// predicted copy, the facing modes, the coarsened schedule, clocks across
// the wrap, and moves the server's speeds make impossible to time.
#include <bit>
#include <cmath>

#include "base/rtl/log.h"
#include "engine/agent/agenttest.h"
#include "testsupport/logcapture.h"

using agenttest::AgentTest;
using agenttest::g_delivered;

namespace {

// Values from the reference include, floats stored as raw bit patterns so they can be compared to
// the last bit. When changed is 0 the expected facingX and facingY are not read: the test then
// checks that the agent kept its old facing.
struct AgentFacingCase {
    uint32_t x, y, mode, changed, facingX, facingY;
};
// A position expected at clock time "time" (ms); x and y are float bit patterns.
struct AgentPositionSample {
    uint32_t time, x, y;
};
// plannedAt and end are clock times in ms and may lie on either side of the clock's wrap; the
// other scalar fields are float bit patterns. A move with fewer than four samples leaves the rest
// zero, and the test skips those.
struct AgentMoveCase {
    uint32_t startX, startY, targetX, targetY, moveSpeed, maxSpeed, plannedAt, end, velocityX,
        velocityY;
    AgentPositionSample samples[4];
};
// The angles and the rate are float bit patterns (radians, radians per second); startedAt and end
// are clock times in ms.
struct AgentTurnCase {
    uint32_t start, target, rate, startedAt, end;
};
// Clock times in ms, where 0 in an event field means that no such event is pending. A due of 0
// means that the agent must not be in the timer queue at all.
struct AgentRescheduleCase {
    uint32_t time, stopMovement, stopRotation, cell, obstacle, contact, due;
};

#include "engine/agent/agentmotion_reference.inc"

float F(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
// Comparing bits instead of floats makes a match exact: it tells -0 from 0, and a NaN can equal
// itself.
uint32_t MotionBits(float value) {
    return std::bit_cast<uint32_t>(value);
}
AgentPoint MotionAt(float x, float y) {
    return AgentPoint{{x, y}, 0, 0};
}

using AgentMotionTest = AgentTest;

TEST_F(AgentMotionTest, AHundredUnitMoveAtHalfOf200TakesExactlyOneSecond) {
    SetClocks(5000);
    AgentCreateParams params = Params(1, 0, 0);
    // Half of 200 is 100 units per second, so 100 units take 1000 ms and the move planned at 5000
    // ends at 6000.
    params.moveSpeed = 0.5f;
    Agent* agent = CreatePair(params);
    // The value is an arbitrary tag. It must come back in the arrival notification and be reset to
    // 0 on the agent afterwards.
    agent->m_movementValue = 41;
    EXPECT_EQ(1000u, agent->PlanMove(MotionAt(100, 0), 0, -1));
    EXPECT_EQ(6000u, agent->m_timeStopMovement);
    EXPECT_EQ(100.0f, agent->m_velocity.x);
    // The clock stands at 5999 after this, one millisecond short of the arrival, which pins the
    // end from both sides.
    Queue(AGENT_WORLD_ASYNC).Advance(999);
    EXPECT_TRUE(g_delivered.empty());
    EXPECT_TRUE(agent->IsMoving());
    Queue(AGENT_WORLD_ASYNC).Advance(1);
    ASSERT_EQ(1u, g_delivered.size());
    EXPECT_EQ(NOTIFY_MOVE_ARRIVED, g_delivered[0].code);
    EXPECT_EQ(1u, g_delivered[0].targetAgent);
    EXPECT_EQ(0u, g_delivered[0].otherAgent);
    EXPECT_EQ(41u, g_delivered[0].value);
    EXPECT_EQ(0u, agent->m_movementValue);
    EXPECT_FALSE(agent->IsMoving());
    EXPECT_EQ(100.0f, agent->m_point.position.x);
    EXPECT_EQ(0.0f, agent->m_velocity.x);
    // The synchronous copy's arrival tells the game nothing.
    Agent* sync = Find(AGENT_WORLD_SYNC, 1);
    sync->m_movementValue = 42;
    // This copy has its own queue, whose clock has not moved yet, so it needs its own Advance to
    // arrive. The list is not cleared in between: the one entry counted at the end is still the
    // predicted copy's arrival.
    sync->PlanMove(MotionAt(100, 0), 0, -1);
    Queue(AGENT_WORLD_SYNC).Advance(1000);
    EXPECT_FALSE(sync->IsMoving());
    EXPECT_EQ(1u, g_delivered.size());
}

TEST_F(AgentMotionTest, AMoveWithinOneUnitArrivesAMillisecondLaterWithoutVelocity) {
    Agent* agent = CreatePair(Params(2, 10, 10));
    agent->m_movementValue = 9;
    // The offset is (0.6, 0.7), a distance of about 0.92, which is under the one unit that the
    // rule covers.
    agent->PlanMove(MotionAt(10.6f, 10.7f), 0, -1);
    EXPECT_EQ(0.0f, agent->m_velocity.x);
    EXPECT_EQ(0.0f, agent->m_velocity.y);
    EXPECT_EQ(1u, agent->m_timeStopMovement - Queue(AGENT_WORLD_ASYNC).GetTime());
    // Advancing by 0 runs whatever is already due, so this shows that the arrival waits for the
    // next millisecond and does not fire at the planning time.
    Queue(AGENT_WORLD_ASYNC).Advance(0);
    EXPECT_TRUE(g_delivered.empty());
    Queue(AGENT_WORLD_ASYNC).Advance(1);
    ASSERT_EQ(1u, g_delivered.size());
    EXPECT_EQ(NOTIFY_MOVE_ARRIVED, g_delivered[0].code);
    EXPECT_EQ(9u, g_delivered[0].value);
    // With no velocity, the position cannot have been reached by extrapolation: the arrival sets
    // it to the target itself, hence the exact comparison.
    EXPECT_EQ(10.6f, agent->m_point.position.x);
    EXPECT_EQ(10.7f, agent->m_point.position.y);
}

TEST_F(AgentMotionTest, MovesMatchTheReference) {
    for (const AgentMoveCase& c : kAgentMoveCases) {
        SCOPED_TRACE(c.plannedAt);
        SetClocks(c.plannedAt);
        AgentCreateParams params = Params(1, F(c.startX), F(c.startY));
        params.moveSpeed = F(c.moveSpeed);
        params.maxSpeed = F(c.maxSpeed);
        // Positions are extrapolated from the point time, so it has to equal the clock at which
        // the move is planned.
        params.pointTime = c.plannedAt;
        Agent* agent = CreatePair(params);
        agent->PlanMove(MotionAt(F(c.targetX), F(c.targetY)), 0, -1);
        EXPECT_EQ(c.end, agent->m_timeStopMovement);
        EXPECT_EQ(c.velocityX, MotionBits(agent->m_velocity.x));
        EXPECT_EQ(c.velocityY, MotionBits(agent->m_velocity.y));
        for (const AgentPositionSample& s : c.samples) {
            // Skips unused sample slots. Testing x as well as the time keeps a real sample that
            // falls on clock time 0, just after the wrap, provided its x is not +0.
            if (!s.time && !s.x)
                continue;
            const AgentPoint p = agent->PositionAt(s.time);
            EXPECT_EQ(s.x, MotionBits(p.position.x)) << s.time;
            EXPECT_EQ(s.y, MotionBits(p.position.y)) << s.time;
        }
        // It arrives at the end, exactly, even across the wrap of the clock.
        Queue(AGENT_WORLD_ASYNC).Advance(c.end - c.plannedAt - 1);
        // The advance is an unsigned difference, so it is right even when end is numerically
        // smaller than plannedAt. One millisecond before the end the agent must still be moving.
        EXPECT_TRUE(agent->IsMoving());
        Queue(AGENT_WORLD_ASYNC).Advance(1);
        EXPECT_FALSE(agent->IsMoving());
        EXPECT_EQ(c.targetX, MotionBits(agent->m_point.position.x));
        // The loop does not clear the list itself, so the check looks at the last entry and not at
        // the count.
        ASSERT_FALSE(g_delivered.empty());
        EXPECT_EQ(NOTIFY_MOVE_ARRIVED, g_delivered.back().code);
        IAgentDestroy(Find(AGENT_WORLD_SYNC, 1));
        IAgentDestroy(agent);
        // The id stays taken until the destroyed notification is delivered. Without this call the
        // next case could not create agent 1 again.
        IAgentNotifyDeliver(m_agents);
    }
}

TEST_F(AgentMotionTest, TurnEndsMatchTheReference) {
    for (const AgentTurnCase& c : kAgentTurnCases) {
        SCOPED_TRACE(c.startedAt);
        SetClocks(c.startedAt);
        AgentCreateParams params = Params(1, 0, 0);
        params.facing = MathVec2{std::cos(F(c.start)), std::sin(F(c.start))};
        params.pointTime = c.startedAt;
        Agent* agent = CreatePair(params);
        // Sets the cached angle directly, so that the turn starts from the reference's exact bits
        // and not from an angle worked out from the rounded cosine and sine.
        agent->m_angle = F(c.start);
        agent->StartRotation(F(c.target), F(c.rate));
        EXPECT_EQ(c.end, agent->m_timeStopRotation);
        IAgentDestroy(Find(AGENT_WORLD_SYNC, 1));
        IAgentDestroy(agent);
        IAgentNotifyDeliver(m_agents);
    }
}

TEST_F(AgentMotionTest, ARotationFrom3ToMinus3TurnsTheShortWayThroughPi) {
    SetClocks(100);
    Agent* agent = CreatePair(Params(1, 0, 0));
    agent->m_angle = 3.0f;
    agent->m_rotationValue = 77;
    agent->StartRotation(-3.0f, 1.0f);
    // 0.2831853 rad at 1 rad/s.
    EXPECT_EQ(383u, agent->m_timeStopRotation);
    float previous = 3.0f;
    bool wrapped = false;
    for (uint32_t t = 100; t < 383; t += 20) {
        const float angle = agent->AngleAt(t);
        // The short arc from 3 through pi to -3 never has a magnitude below 3, while the long way
        // round passes through 0.
        EXPECT_GE(std::fabs(angle), 3.0f) << t;
        // The angle may fall just once, where it passes pi and continues from -pi. Pi is 0.1416
        // rad away, about 142 ms, so the jump shows between the samples at 240 (3.14) and 260
        // (about -3.123). Elsewhere the angle must not decrease.
        if (angle < 0 && previous > 0)
            wrapped = true;
        else
            EXPECT_GE(angle, previous) << t;
        previous = angle;
    }
    EXPECT_TRUE(wrapped);
    Queue(AGENT_WORLD_ASYNC).Advance(282);
    EXPECT_TRUE(g_delivered.empty());
    Queue(AGENT_WORLD_ASYNC).Advance(1);
    ASSERT_EQ(1u, g_delivered.size());
    EXPECT_EQ(NOTIFY_ROTATE_DONE, g_delivered[0].code);
    EXPECT_EQ(77u, g_delivered[0].value);
    // The end of the turn stores the target itself, and the facing is its cosine and sine, so
    // exact comparisons hold here.
    EXPECT_EQ(-3.0f, agent->CachedAngle());
    EXPECT_EQ(std::cos(-3.0f), agent->m_facing.x);
    EXPECT_EQ(std::sin(-3.0f), agent->m_facing.y);
    EXPECT_FALSE(agent->IsRotating());
    // The new agent's neighbour event was due at 127, the end of the 64 ms block that holds 100.
    // It has run by now, so nothing keeps the agent in the queue.
    EXPECT_FALSE(agent->IsLinked());
}

TEST_F(AgentMotionTest, AnEndlessSpinEndsOnlyAfter0x1FFFFFFFMs) {
    for (float target : {HUGE_VALF, -HUGE_VALF}) {
        SetClocks(0xFFFFFF00);
        Agent* agent = CreatePair(Params(1, 0, 0));
        agent->m_angle = 0.0f;
        agent->StartRotation(target, 1.0f);
        // The unsigned sum wraps to 0x1FFFFEFF, so the stop time is numerically smaller than the
        // start.
        EXPECT_EQ(0xFFFFFF00u + 0x1FFFFFFFu, agent->m_timeStopRotation);
        // Half a second on, it has turned half a radian towards the sign.
        EXPECT_EQ(std::signbit(target), agent->AngleAt(0xFFFFFF00u + 500) < 0);
        // The sample time wraps too: 0xFFFFFF00 + 500 is 244.
        EXPECT_NEAR(0.5, std::fabs(agent->AngleAt(0xFFFFFF00u + 500)), 1e-6);
        Queue(AGENT_WORLD_ASYNC).Advance(0x1FFFFFFE);
        EXPECT_TRUE(g_delivered.empty());
        EXPECT_TRUE(agent->IsRotating());
        Queue(AGENT_WORLD_ASYNC).Advance(1);
        ASSERT_EQ(1u, g_delivered.size());
        EXPECT_EQ(NOTIFY_ROTATE_DONE, g_delivered[0].code);
        EXPECT_FALSE(agent->IsRotating());
        // The list must be empty before the second direction is tested, which again expects
        // exactly one entry.
        g_delivered.clear();
        IAgentDestroy(Find(AGENT_WORLD_SYNC, 1));
        IAgentDestroy(agent);
        IAgentNotifyDeliver(m_agents);
        g_delivered.clear();
    }
}

TEST_F(AgentMotionTest, AMoveCancelsARotationSilentlyUnlessItPersists) {
    for (uint32_t flags : {0u, (uint32_t)AGENT_FLAG_PERSISTENT_ROTATION}) {
        SCOPED_TRACE(flags);
        AgentCreateParams params = Params(1, 0, 0);
        params.flags = flags;
        Agent* agent = CreatePair(params);
        agent->m_angle = 0.0f;
        agent->StartRotation(1.0f, 1.0f);
        ASSERT_TRUE(agent->IsRotating());
        agent->PlanMove(MotionAt(500, 0), 0, -1);
        EXPECT_EQ(flags != 0, agent->IsRotating());
        // The turn of 1 rad at 1 rad/s ends after 1000 ms and the 500 units at 200 per second
        // after 2500 ms. Both fit into 3000, in that order. A cancelled turn must leave no trace,
        // not even NOTIFY_ROTATE_STOPPED.
        Queue(AGENT_WORLD_ASYNC).Advance(3000);
        if (flags)
            EXPECT_EQ((std::vector<uint32_t>{NOTIFY_ROTATE_DONE, NOTIFY_MOVE_ARRIVED}), Codes());
        else
            EXPECT_EQ((std::vector<uint32_t>{NOTIFY_MOVE_ARRIVED}), Codes());
        // Moving, a rotation starts only when it may persist.
        agent->PlanMove(MotionAt(0, 0), 0, -1);
        agent->StartRotation(-1.0f, 1.0f);
        EXPECT_EQ(flags != 0, agent->IsRotating());
        IAgentDestroy(Find(AGENT_WORLD_SYNC, 1));
        IAgentDestroy(agent);
        IAgentNotifyDeliver(m_agents);
        g_delivered.clear();
    }
}

TEST_F(AgentMotionTest, StoppingAnUnplacedAgentPostsNothing) {
    AgentCreateParams params = Params(1, 0, 0);
    params.point = AgentInvalidPoint();
    Agent* agent = CreatePair(params);
    EXPECT_FALSE(agent->IsInWorld());
    agent->m_angle = 0.0f;
    agent->StartRotation(1.0f, 1.0f);
    agent->StopRotation();
    agent->StopMovement();
    // A stop merely posts its notification. Without this delivery the list would be empty whether
    // or not something had been posted.
    IAgentNotifyDeliver(m_agents);
    EXPECT_TRUE(g_delivered.empty());
    // Placed, each stop reports with its value.
    Agent* placed = CreatePair(Params(2, 0, 0));
    placed->m_rotationValue = 5;
    placed->m_movementValue = 6;
    // The agent is neither turning nor moving here, yet each stop still posts its notification, in
    // the order of the calls.
    placed->StopRotation();
    placed->StopMovement();
    IAgentNotifyDeliver(m_agents);
    EXPECT_EQ((std::vector<uint32_t>{NOTIFY_ROTATE_STOPPED, NOTIFY_MOVE_STOPPED}), Codes());
    EXPECT_EQ(5u, g_delivered[0].value);
    EXPECT_EQ(6u, g_delivered[1].value);
}

TEST_F(AgentMotionTest, FacingModesMatchTheReference) {
    Agent* agent = CreatePair(Params(1, 0, 0));
    for (const AgentFacingCase& c : kAgentFacingCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " x " << F(c.x));
        // Recognisable values, restored for each case: the vector is not of unit length and the
        // angle does not belong to it, so a field that was recomputed cannot pass for one left
        // alone.
        agent->m_facing = MathVec2{0.25f, -0.5f};
        agent->m_angle = 1.25f;
        agent->SetFacing(MathVec2{F(c.x), F(c.y)}, c.mode);
        if (c.changed) {
            EXPECT_EQ(c.facingX, MotionBits(agent->m_facing.x));
            EXPECT_EQ(c.facingY, MotionBits(agent->m_facing.y));
            // A changed facing invalidates the cached angle, for which HUGE_VALF stands.
            EXPECT_EQ(HUGE_VALF, agent->m_angle);
        } else {
            // Not even the cached angle changes.
            EXPECT_EQ(0.25f, agent->m_facing.x);
            EXPECT_EQ(-0.5f, agent->m_facing.y);
            EXPECT_EQ(1.25f, agent->m_angle);
        }
    }
}

TEST_F(AgentMotionTest, ReschedulingMatchesTheReference) {
    Agent* agent = CreatePair(Params(1, 0, 0));
    for (const AgentRescheduleCase& c : kAgentRescheduleCases) {
        SCOPED_TRACE(c.time);
        SetClocks(c.time);
        // The event times are written directly, so Reschedule alone decides the due time. The
        // clock is not advanced after it, so no event fires and alters the fields.
        agent->m_timeStopMovement = c.stopMovement;
        agent->m_timeStopRotation = c.stopRotation;
        agent->m_timeCellEvent = c.cell;
        agent->m_timeObstacleEvent = c.obstacle;
        agent->m_timeRadiusEvent = c.contact;
        agent->Reschedule(c.time);
        EXPECT_EQ(c.due != 0, agent->IsLinked());
        if (c.due) {
            EXPECT_EQ(c.due, agent->GetTargetMs());
        }
    }
    // The last case may have left the agent queued. With the five times at 0, Reschedule must also
    // take it out again.
    agent->m_timeStopMovement = agent->m_timeStopRotation = 0;
    agent->m_timeCellEvent = agent->m_timeObstacleEvent = agent->m_timeRadiusEvent = 0;
    agent->Reschedule(Queue(AGENT_WORLD_ASYNC).GetTime());
    EXPECT_FALSE(agent->IsLinked());
}

TEST_F(AgentMotionTest, ANewAgentLooksAtItsNeighboursAtTheEndOfTheBlock) {
    SetClocks(0xFFFFFFC1);
    Agent* agent = CreatePair(Params(1, 0, 0));
    // The first event recomputes obstacles and contacts at the end of the
    // 64 ms block; standing, the agent then waits for nothing.
    EXPECT_EQ(0xFFFFFFFFu, agent->GetTargetMs());
    // 0xFFFFFFC1 + 0x3E is 0xFFFFFFFF, the last millisecond of the block and of the clock before
    // it wraps.
    Queue(AGENT_WORLD_ASYNC).Advance(0x3E);
    EXPECT_FALSE(agent->IsLinked());
    // A clock at 0 stores its events as 1.
    SetClocks(0);
    Agent* other = CreatePair(Params(2, 50, 0));
    // 0 is reserved for "no event", so an event at clock 0 has to be stored as 1. The block from 0
    // to 0x3F still gives a due time of 0x3F.
    EXPECT_EQ(1u, other->m_timeObstacleEvent);
    EXPECT_EQ(0x3Fu, other->GetTargetMs());
}

TEST_F(AgentMotionTest, ARotationReplacedMidwayKeepsItsAngle) {
    SetClocks(1000);
    Agent* agent = CreatePair(Params(1, 0, 0));
    agent->m_angle = 0.0f;
    agent->StartRotation(1.0f, 1.0f);
    Queue(AGENT_WORLD_ASYNC).Advance(500);
    // Half a second at 1 rad/s has brought the angle to 0.5. From there to -1 is 1.5 rad, which
    // takes 750 ms at 2 rad/s. At 1750, 250 ms into the new turn, 0.5 rad is undone and the angle
    // is 0.
    agent->StartRotation(-1.0f, 2.0f);
    EXPECT_FLOAT_EQ(0.5f, agent->CachedAngle());
    EXPECT_EQ(1500u + 750u, agent->m_timeStopRotation);
    EXPECT_FLOAT_EQ(0.0f, agent->AngleAt(1750));
}

// The server's speeds may make a move that no timer can take: a speed of 0,
// or a move of hours. Such a move ends at once where the agent stands, with
// notification 4 and the movement value.
TEST_F(AgentMotionTest, AMoveThatCannotBeTimedStopsTheAgent) {
    struct Case {
        const char* name;
        float maxSpeed, moveSpeed;
        float targetX;
        bool viaMaxSpeed;  // the maximum speed changes during a move
    };
    // In the second case, 180 units at 1.0 * 0.01 units per second take 18,000 seconds, which is
    // the five hours of its name.
    const Case cases[] = {
        {"speed 0", 0.0f, 1.0f, 500.0f, false},
        {"five hours", 1.0f, 0.01f, 180.0f, false},
        {"max speed set to 0 while moving", 0.0f, 1.0f, 500.0f, true},
        {"a NaN speed", NAN, 1.0f, 500.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture log;
        SetClocks(2000);
        AgentCreateParams params = Params(1, 0, 0);
        // The case that changes the speed midway needs a move that can be timed first: 100 units
        // per second, set to 0 after 100 ms.
        params.maxSpeed = c.viaMaxSpeed ? 100.0f : c.maxSpeed;
        params.moveSpeed = c.moveSpeed;
        IAgentCreate(m_agents, AGENT_WORLD_SYNC, params);
        Agent* agent = IAgentCreate(m_agents, AGENT_WORLD_ASYNC, params);
        IAgentNotifyDeliver(m_agents);
        // Drops what the creation posted, so that the count below covers the stop alone.
        g_delivered.clear();
        agent->m_movementValue = 12;
        agent->PlanMove(MotionAt(c.targetX, 0), 0, -1);
        if (c.viaMaxSpeed) {
            Queue(AGENT_WORLD_ASYNC).Advance(100);
            EXPECT_TRUE(agent->IsMoving());
            agent->SetMaxSpeed(0.0f);
        }
        EXPECT_FALSE(agent->IsMoving());
        EXPECT_EQ(0.0f, agent->m_velocity.x);
        EXPECT_FALSE(AgentPointIsValid(agent->m_targetPoint));
        // 100 ms at 100 units per second make 10 units: the agent stops where it has got to,
        // neither back at its start nor at the target.
        EXPECT_EQ(c.viaMaxSpeed ? 10.0f : 0.0f, agent->m_point.position.x);
        // Advancing delivers the posted stop and also shows that no arrival follows from a timer
        // left behind.
        Queue(AGENT_WORLD_ASYNC).Advance(100);
        ASSERT_EQ(1u, g_delivered.size());
        EXPECT_EQ(NOTIFY_MOVE_STOPPED, g_delivered[0].code);
        EXPECT_EQ(12u, g_delivered[0].value);
        EXPECT_EQ(1u, log.Count(LOG_WARNING, L"Agent 1: a move of"));
        // The synchronous copy stops the same way, silently.
        Agent* sync = Find(AGENT_WORLD_SYNC, 1);
        sync->PlanMove(MotionAt(c.targetX, 0), 0, -1);
        if (c.viaMaxSpeed)
            sync->SetMaxSpeed(0.0f);
        EXPECT_FALSE(sync->IsMoving());
        IAgentDestroy(sync);
        IAgentDestroy(agent);
        IAgentNotifyDeliver(m_agents);
        g_delivered.clear();
    }
}

TEST_F(AgentMotionTest, ATurnThatCannotBeTimedStopsTheRotation) {
    // The turn from 0.5 to 2.5 is 2 rad. At 0.0001 rad/s it would take 20,000 seconds, so a
    // positive but tiny rate is refused like the zero, negative and NaN ones.
    for (float rate : {0.0f, -1.0f, 0.0001f, NAN}) {
        SCOPED_TRACE(rate);
        vhtest::LogCapture log;
        Agent* agent = CreatePair(Params(1, 0, 0));
        agent->m_angle = 0.5f;
        agent->m_rotationValue = 3;
        agent->StartRotation(2.5f, rate);
        EXPECT_FALSE(agent->IsRotating());
        // The refused turn leaves the angle where it was and does not jump to the target.
        EXPECT_EQ(0.5f, agent->CachedAngle());
        IAgentNotifyDeliver(m_agents);
        ASSERT_EQ(1u, g_delivered.size());
        EXPECT_EQ(NOTIFY_ROTATE_STOPPED, g_delivered[0].code);
        EXPECT_EQ(3u, g_delivered[0].value);
        EXPECT_EQ(1u, log.Count(LOG_WARNING, L"Agent 1: a turn of"));
        IAgentDestroy(Find(AGENT_WORLD_SYNC, 1));
        IAgentDestroy(agent);
        IAgentNotifyDeliver(m_agents);
        g_delivered.clear();
    }
}

TEST_F(AgentMotionTest, DestroyingAMovingAgentLeavesItWhereItWas) {
    SetClocks(0xFFFFFFF0);
    Agent* agent = CreatePair(Params(4, 0, 0));
    agent->PlanMove(MotionAt(200, 0), 0, -1);
    // The clock wraps from 0xFFFFFFF0 to 0x10. The 32 ms that pass, at 200 units per second, make
    // the 6.4 units expected below.
    Queue(AGENT_WORLD_ASYNC).Advance(0x20);
    Agent* sync = Find(AGENT_WORLD_SYNC, 4);
    IAgentDestroy(sync);
    IAgentDestroy(agent);
    // A destroyed record can still be read until its notification is delivered. After the
    // IAgentNotifyDeliver below, the id is no longer found and the pointer must not be used.
    EXPECT_FALSE(agent->IsInWorld());
    EXPECT_FALSE(agent->IsMoving());
    EXPECT_FALSE(agent->IsLinked());
    EXPECT_EQ(6.4f, agent->m_point.position.x);
    IAgentNotifyDeliver(m_agents);
    // The two copies share a single destroyed notification, and the interrupted move reports
    // neither a stop nor an arrival.
    EXPECT_EQ((std::vector<uint32_t>{NOTIFY_DESTROY}), Codes());
    EXPECT_EQ(nullptr, Find(AGENT_WORLD_ASYNC, 4));
}

}  // namespace
