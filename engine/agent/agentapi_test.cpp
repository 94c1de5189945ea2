// The agent API, the world clocks and the agent protocol's handlers, driven
// with unpacked messages as the message layer hands them over: a scripted
// session, the clock messages and the smoothing with its stall reports, the
// local orders against the server's facing, the position check, and
// messages that contradict the agents.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/rtl/log.h"
#include "engine/agent/agenttest.h"
#include "testsupport/agentsink.h"
#include "testsupport/logcapture.h"

using agenttest::AgentTest;
using agenttest::g_delivered;

namespace {

uint32_t Bits(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

const float INF = HUGE_VALF;
const float NAN_F = std::nanf("");

// The fields of message 32, with a standing agent of kind 1 as default.
struct CreateMsg {
    uint32_t agent = 1;
    uint32_t userValue = 77;
    uint32_t agentDef = 1;
    uint32_t flags = 0;
    float x = 100.0f, y = 200.0f;
    uint32_t plane = 0;
    float fx = 1.0f, fy = 0.0f;
    uint32_t facingMode = 1;
    float maxSpeed = 200.0f;
    float moveSpeed = 1.0f;
    float radius = 10.0f;
    uint32_t teamToken = 0;
    float teamRadius = 5.0f;
    uint32_t stopMovement = 0;
    uint32_t stopRotation = 0;
    uint32_t pointTime = 0;
    uint32_t avoidance = 0;
    float vx = 0.0f, vy = 0.0f;
    float tx = INF, ty = INF;
    uint32_t targetPlane = 0;
    uint32_t targetAgent = 0;
    float sx = INF, sy = INF;
    uint32_t segmentPlane = 0;

    std::vector<uint32_t> Words() const {
        return {32,         agent,           userValue,       agentDef,          flags,
                Bits(x),    Bits(y),         plane,           Bits(fx),          Bits(fy),
                facingMode, Bits(maxSpeed),  Bits(moveSpeed), Bits(radius),      teamToken,
                Bits(teamRadius), stopMovement, stopRotation, pointTime,         avoidance,
                Bits(vx),   Bits(vy),        Bits(tx),        Bits(ty),          targetPlane,
                targetAgent, Bits(sx),       Bits(sy),        segmentPlane};
    }
};

// Message 32 for an agent walking along x at 100 units per second from
// (0, 0), since syncNow, to reach (500, 0) at stop.
CreateMsg Walking(uint32_t agent, uint32_t syncNow, uint32_t stop) {
    CreateMsg m;
    m.agent = agent;
    m.x = 0.0f;
    m.y = 0.0f;
    m.maxSpeed = 100.0f;
    m.stopMovement = stop;
    m.pointTime = syncNow;
    m.vx = 100.0f;
    m.tx = m.sx = 500.0f;
    m.ty = m.sy = 0.0f;
    return m;
}

class AgentApiTest : public AgentTest {
protected:
    // Hands one unpacked message to the handlers, as the message layer does.
    void Msg(const std::vector<uint32_t>& words) {
        ASSERT_EQ(words.size(), AgentMsgGetWords(words[0])) << "message " << words[0];
        EXPECT_EQ(AgentMsgHandle(words.data(), nullptr), 1);
    }
    uint32_t Sync() { return Queue(AGENT_WORLD_SYNC).GetTime(); }
    uint32_t Local() { return Queue(AGENT_WORLD_ASYNC).GetTime(); }
    // Both clocks at time with no drift and no lag (message 31).
    void Reset(uint32_t time) { Msg({31, time}); }
    // Message 30 with a given drift after it: the local clock set first.
    void AdvanceWithDrift(uint32_t elapsed, int32_t drift) {
        Queue(AGENT_WORLD_ASYNC).SetTime(Sync() + elapsed - (uint32_t)drift);
        Msg({30, elapsed});
    }
    // The state of both worlds that the messages can change, as words.
    std::vector<uint32_t> Snapshot() {
        std::vector<uint32_t> s = {Sync(), Local(), (uint32_t)m_agents->clockDrift,
                                   m_agents->clockLag};
        for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
            const TArray<Agent*>& array = m_agents->world[world].agentArray;
            s.push_back(array.Count());
            for (unsigned id = 0; id < array.Count(); ++id) {
                const Agent* a = array[id];
                if (!a) {
                    s.push_back(0);
                    continue;
                }
                for (uint32_t w :
                     {a->m_flags, a->m_userValue, a->m_agentDef, a->m_teamToken,
                      a->m_timeStopMovement, a->m_timeStopRotation, a->m_pointTime,
                      Bits(a->m_point.position.x), Bits(a->m_point.position.y), a->m_point.plane,
                      Bits(a->m_targetPoint.position.x), Bits(a->m_targetPoint.position.y),
                      Bits(a->m_velocity.x), Bits(a->m_velocity.y), Bits(a->m_facing.x),
                      Bits(a->m_facing.y), Bits(a->m_maxSpeed), Bits(a->m_moveSpeed),
                      a->m_facingMode, Bits(a->m_rotationRate), a->GetTargetMs()})
                    s.push_back(w);
            }
        }
        return s;
    }
};

TEST_F(AgentApiTest, ScriptedSessionThroughTheHandlers) {
    // 31 resets both clocks, the drift and the lag.
    Queue(AGENT_WORLD_ASYNC).SetTime(123);
    m_agents->clockDrift = 400;
    m_agents->clockLag = 700;
    Reset(5000);
    EXPECT_EQ(Sync(), 5000u);
    EXPECT_EQ(Local(), 5000u);
    EXPECT_EQ(m_agents->clockDrift, 0);
    EXPECT_EQ(m_agents->clockLag, 0u);

    // 32 with the local clock 6000 behind: the movement stop time 6000 (the
    // synchronous clock minus the local one) is 0 in the predicted world,
    // stored as 1.
    Queue(AGENT_WORLD_ASYNC).SetTime(5000u - 6000u);
    Msg(Walking(3, 5000, 6000).Words());
    ASSERT_NE(Find(AGENT_WORLD_SYNC, 3), nullptr);
    ASSERT_NE(Find(AGENT_WORLD_ASYNC, 3), nullptr);
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 3)->m_timeStopMovement, 6000u);
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 3)->m_timeStopMovement, 1u);
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 3)->m_userValue, 77u);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{NOTIFY_CREATE});
    Reset(5000);
    g_delivered.clear();

    // 41 plans the synchronous copy's move only.
    Msg(CreateMsg().Words());
    g_delivered.clear();
    const std::vector<uint32_t> predictedBefore = {
        Bits(Find(AGENT_WORLD_ASYNC, 1)->m_velocity.x), Find(AGENT_WORLD_ASYNC, 1)->m_timeStopMovement,
        Bits(Find(AGENT_WORLD_ASYNC, 1)->m_targetPoint.position.x)};
    Msg({41, 1, Bits(300.0f), Bits(200.0f), 0, 0});
    const Agent* sync = Find(AGENT_WORLD_SYNC, 1);
    const Agent* predicted = Find(AGENT_WORLD_ASYNC, 1);
    EXPECT_TRUE(sync->IsMoving());
    EXPECT_EQ(sync->m_targetPoint.position.x, 300.0f);
    EXPECT_EQ(sync->m_velocity.x, 200.0f);
    EXPECT_FALSE(predicted->IsMoving());
    EXPECT_EQ(predictedBefore, (std::vector<uint32_t>{Bits(predicted->m_velocity.x),
                                                     predicted->m_timeStopMovement,
                                                     Bits(predicted->m_targetPoint.position.x)}));

    // 44 teleports both, the synchronous copy out of its move.
    Msg({44, 1, Bits(-50.0f), Bits(60.0f), 2});
    for (const Agent* a : {sync, predicted}) {
        EXPECT_FALSE(a->IsMoving());
        EXPECT_EQ(a->m_point.position.x, -50.0f);
        EXPECT_EQ(a->m_point.position.y, 60.0f);
        EXPECT_EQ(a->m_point.plane, 2u);
    }

    // 33 destroys both: notification 1 delivered, both records freed.
    Msg({33, 1});
    EXPECT_EQ(Codes(), std::vector<uint32_t>{NOTIFY_DESTROY});
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 1), nullptr);
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 1), nullptr);
    g_delivered.clear();

    // 34 with agent 0 clears both worlds and delivers nothing; the records
    // go at the next delivery.
    Msg(CreateMsg().Words());
    CreateMsg second;
    second.agent = 9;
    Msg(second.Words());
    g_delivered.clear();
    Msg({34, 0, 0});
    EXPECT_TRUE(g_delivered.empty());
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        for (uint32_t id : {1u, 9u}) {
            ASSERT_NE(Find(world, id), nullptr);
            EXPECT_TRUE(Find(world, id)->m_flags & INTERNAL_FLAG_DESTROYING);
            EXPECT_FALSE(AgentIsValid(id));
        }
    }
    IAgentNotifyDeliver(m_agents);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{NOTIFY_DESTROY, NOTIFY_DESTROY, NOTIFY_DESTROY}));
    EXPECT_EQ(g_delivered[0].targetAgent, 9u);
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world)
        EXPECT_EQ(Find(world, 1), nullptr);
}

TEST_F(AgentApiTest, ClockAdvanceJumpsOnlyBeyondItsBounds) {
    const struct {
        int32_t drift;
        uint32_t localAdvance;  // beyond the smoothing
        int32_t driftAfter;
    } cases[] = {
        {1000, 0, 1000},
        {-10000, 0, -10000},
        {1001, 1001, 0},
        {0, 0, 0},
        {-10001, 0x7FFFFFFF, 0},  // last: the gap is closed below
    };
    for (const auto& c : cases) {
        Reset(100000);
        AdvanceWithDrift(16, c.drift);
        const uint32_t localBefore = Sync() - (uint32_t)c.drift;
        EXPECT_EQ(Sync(), 100016u) << c.drift;
        EXPECT_EQ(Local() - localBefore, c.localAdvance) << c.drift;
        EXPECT_EQ(m_agents->clockDrift, c.driftAfter) << c.drift;
    }
    // After the half turn, the next 30 closes the gap.
    Msg({30, 0});
    EXPECT_EQ(Local(), Sync());
    EXPECT_EQ(m_agents->clockDrift, 0);
}

TEST_F(AgentApiTest, SmoothingRunsTheLocalClockAtItsRate) {
    const struct {
        int32_t drift;
        uint32_t advance;  // of a 32 ms frame
    } cases[] = {{251, 33}, {250, 32}, {-50, 32}, {-51, 31}, {0, 32}};
    for (const auto& c : cases) {
        Reset(1000);
        AdvanceWithDrift(0, c.drift);
        const uint32_t before = Local();
        AgentUpdate(32);
        EXPECT_EQ(Local() - before, c.advance) << c.drift;
    }

    // 1 ms frames at drift above 250: every 32nd frame advances 2 ms.
    Reset(1000);
    AdvanceWithDrift(0, 300);
    std::vector<uint32_t> steps;
    for (int frame = 0; frame < 64; ++frame) {
        const uint32_t before = Local();
        AgentUpdate(1);
        steps.push_back(Local() - before);
    }
    for (int frame = 0; frame < 64; ++frame)
        EXPECT_EQ(steps[frame], frame % 32 == 31 ? 2u : 1u) << frame;

    // Between 1250 and 3250 ms of lag the rate falls off: at 2250, 16/32.
    Reset(1000);
    AgentUpdate(1250);
    EXPECT_EQ(Local(), 2250u);
    AgentUpdate(1000);
    EXPECT_EQ(Local(), 2750u);
}

TEST_F(AgentApiTest, AFrozenLocalClockStillRunsTheTrackerAndDeliveries) {
    Reset(1000);
    Msg(CreateMsg().Words());
    g_delivered.clear();
    AgentUpdate(3250);
    const uint32_t frozen = Local();
    EXPECT_EQ(frozen, 1000u);
    // Destroy notifications left pending by a clear.
    Msg({34, 0, 0});
    EXPECT_TRUE(g_delivered.empty());
    const uint32_t passes = m_agents->tracker.passes;
    AgentUpdate(16);
    EXPECT_EQ(Local(), frozen);
    EXPECT_EQ(m_agents->tracker.passes, passes + 1);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{NOTIFY_DESTROY});
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 1), nullptr);
}

TEST_F(AgentApiTest, StallReportsOnceEachWay) {
    Reset(1000);
    {
        vhtest::AgentSinkRecorder sink;
        for (int frame = 0; frame < 39; ++frame)
            AgentUpdate(32);  // lag 1248
        EXPECT_TRUE(sink.sent.empty());
        AgentUpdate(32);  // 1280: stalled
        EXPECT_EQ(sink.sent, std::vector<uint32_t>{AGENT_MSG_CLOCK_STALLED});
        for (int frame = 0; frame < 100; ++frame)
            AgentUpdate(32);  // on past 3250
        EXPECT_EQ(sink.sent, std::vector<uint32_t>{AGENT_MSG_CLOCK_STALLED});
        Msg({30, 16});
        AgentUpdate(32);
        AgentUpdate(32);
        EXPECT_EQ(sink.sent,
                  (std::vector<uint32_t>{AGENT_MSG_CLOCK_STALLED, AGENT_MSG_CLOCK_RESUMED}));
    }
    // No sink: the crossing goes unreported, and stays so once a sink is set.
    EXPECT_EQ(AgentGetTrackerSink(), nullptr);
    Msg({30, 16});
    for (int frame = 0; frame < 41; ++frame)
        AgentUpdate(32);
    vhtest::AgentSinkRecorder sink;
    for (int frame = 0; frame < 10; ++frame)
        AgentUpdate(32);
    EXPECT_TRUE(sink.sent.empty());
}

TEST_F(AgentApiTest, LocalOrdersAndClear) {
    Reset(1000);
    Msg(CreateMsg().Words());
    // The rotation rate is held within PI/100 .. 20 PI.
    const struct {
        float rate;
        float expected;
    } rates[] = {{100.0f, 62.831856f}, {0.001f, 0.031415928f}, {1.0f, 1.0f}};
    for (const auto& r : rates) {
        AgentRotateTo(1, 1.0f, r.rate, 5);
        EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 1)->m_rotationRate, r.expected) << r.rate;
        EXPECT_EQ(Find(AGENT_WORLD_SYNC, 1)->m_rotationRate, 0.0f);
    }
    EXPECT_ASSERTS(AgentRotateTo(1, 1.0f, 0.0f, 0), "rotationRate > 0");
    EXPECT_ASSERTS(AgentRotateTo(1, 4.0f, 1.0f, 0), "infinity || (targetAngle <= PI)");
    EXPECT_ASSERTS(AgentRotateTo(2, 1.0f, 1.0f, 0), "index < m_count");

    // 37 after a local facing order turns only the synchronous copy.
    AgentSetFacing(1, MathVec2{0.0f, 1.0f}, 1);
    Msg({37, 1, Bits(-1.0f), Bits(0.0f), 1});
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 1)->m_facing.x, -1.0f);
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 1)->m_facing.x, 0.0f);
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 1)->m_facing.y, 1.0f);
    // ... and an agent the player does not move turns with the server.
    CreateMsg other;
    other.agent = 2;
    Msg(other.Words());
    Msg({37, 2, Bits(-1.0f), Bits(0.0f), 1});
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 2)->m_facing.x, -1.0f);

    // A local move moves the predicted copy only; the queries follow it.
    AgentMoveToPoint(2, AgentPoint{{100.0f, 400.0f}, 0, 0}, 0.5f, 1, 3);
    EXPECT_FALSE(Find(AGENT_WORLD_SYNC, 2)->IsMoving());
    EXPECT_EQ(AgentGetVelocity(2).y, 100.0f);
    AgentUpdate(1000);
    EXPECT_EQ(AgentGetPosition(2).y, 300.0f);
    // The server's view wins on resynchronisation.
    AgentResyncAll();
    EXPECT_EQ(AgentGetPosition(2).y, 200.0f);
    EXPECT_EQ(AgentGetVelocity(2).y, 0.0f);

    CreateMsg high;
    high.agent = 70;
    Msg(high.Words());
    uint32_t agentDef = 0;
    void* object = nullptr;
    EXPECT_EQ(AgentGetDef(70, &agentDef, &object), 1);
    EXPECT_EQ(agentDef, 1u);
    EXPECT_NE(object, nullptr);
    g_delivered.clear();
    AgentClear(1);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{NOTIFY_DESTROY, NOTIFY_DESTROY, NOTIFY_DESTROY}));
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        const TArray<Agent*>& array = m_agents->world[world].agentArray;
        EXPECT_GE(array.Count(), 71u);
        for (unsigned id = 0; id < array.Count(); ++id)
            EXPECT_EQ(array[id], nullptr) << world << " " << id;
    }
    EXPECT_EQ(AgentGetDef(70, &agentDef, &object), 0);
    EXPECT_EQ(agentDef, 0u);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_agents->apiClearing, 0u);
}

TEST_F(AgentApiTest, PositionCheckWarnsOnlyOnAMismatch) {
    Reset(1000);
    Msg(Walking(4, 1000, 6000).Words());
    const Agent* sync = Find(AGENT_WORLD_SYNC, 4);
    const uint32_t check = Bits(sync->m_point.position.x) ^ Bits(sync->m_point.position.y) ^
                           sync->m_point.plane ^ Bits(sync->m_velocity.x) ^
                           Bits(sync->m_velocity.y);
    ASSERT_EQ(check, Bits(0.0f) ^ Bits(0.0f) ^ 0u ^ Bits(100.0f) ^ Bits(0.0f));
    const struct {
        bool disabled;
        uint32_t value;
        unsigned lines;
    } cases[] = {{false, check, 0}, {false, check ^ 1, 1}, {true, check, 0}, {true, check ^ 1, 0}};
    for (const auto& c : cases) {
        if (c.disabled)
            AgentDisableSyncWarning();
        vhtest::LogCapture log;
        Msg({35, 4, c.value});
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Agent 4 position out of sync with server"), c.lines);
        EXPECT_EQ(log.Lines().size(), c.lines);
    }
}

TEST_F(AgentApiTest, MessagesThatContradictTheAgentsAreDropped) {
    Reset(1000);
    Msg(Walking(5, 1000, 6000).Words());
    CreateMsg standing;
    standing.agent = 6;
    Msg(standing.Words());
    g_delivered.clear();

    CreateMsg dup = standing;
    CreateMsg def0 = standing, def9 = standing, defNone = standing;
    def0.agent = def9.agent = defNone.agent = 8;
    def0.agentDef = 0;
    def9.agentDef = 9;
    defNone.agentDef = 3;  // no class factory
    CreateMsg invalid = standing, outside = standing, nan = standing;
    invalid.agent = outside.agent = nan.agent = 8;
    invalid.x = invalid.y = INF;
    outside.x = 11025.0f;
    nan.y = NAN_F;
    CreateMsg past = Walking(8, 1000, 999), targetOut = Walking(8, 1000, 6000);
    CreateMsg farAhead = Walking(8, 1000, 1000 + 0x20000000), turnPast = standing;
    turnPast.agent = 8;
    turnPast.stopRotation = 999;
    targetOut.tx = -12000.0f;
    CreateMsg badSpeed = standing, badMode = standing, badRadius = standing, zero = standing;
    badSpeed.agent = badMode.agent = badRadius.agent = 8;
    badSpeed.moveSpeed = 0.0f;
    badMode.facingMode = 16;
    badRadius.teamRadius = 11.0f;
    zero.agent = 0;
    CreateMsg badVelocity = Walking(8, 1000, 6000);
    badVelocity.vx = INF;
    // A body whose circle has no cells.
    CreateMsg negativeRadius = standing, infiniteRadius = standing;
    negativeRadius.agent = infiniteRadius.agent = 8;
    negativeRadius.radius = -100.0f;
    negativeRadius.teamRadius = -200.0f;
    infiniteRadius.radius = INF;
    // Moves and turns extrapolated over more than the timers can take, or
    // from a point time after their end or after the clock.
    CreateMsg longWalk = Walking(8, 1000, 6000), walkFromAfter = Walking(8, 1000, 6000);
    longWalk.pointTime = 6000u - 0x20000000u;
    walkFromAfter.pointTime = 6001;
    CreateMsg walkFromTheFuture = Walking(8, 1000, 6000);
    walkFromTheFuture.pointTime = 1001;
    CreateMsg longTurn = standing;
    longTurn.agent = 8;
    longTurn.stopRotation = 6000;
    longTurn.pointTime = 6000u - 0x20000000u;
    // Ids beyond the agent tables' ceiling (each would grow every per-id
    // table to it), and floats that are no numbers in the fields the
    // checks above leave.
    CreateMsg idMax = standing, idHuge = standing, idBig = standing, idAbove = standing;
    idMax.agent = 0xFFFFFFFFu;
    idHuge.agent = 0x04000000u;
    idBig.agent = 0x01000000u;
    idAbove.agent = AGENT_MAX_ID + 1;
    CreateMsg nanFacing = standing, infFacing = standing, infTeam = standing;
    nanFacing.agent = infFacing.agent = infTeam.agent = 8;
    nanFacing.fy = NAN_F;
    infFacing.fx = -INF;
    infTeam.teamRadius = -INF;

    const std::vector<std::vector<uint32_t>> cases = {
        {30, 0x80000000u},
        dup.Words(), def0.Words(), def9.Words(), defNone.Words(), invalid.Words(),
        outside.Words(), nan.Words(), past.Words(), farAhead.Words(), turnPast.Words(),
        targetOut.Words(), badSpeed.Words(),
        badMode.Words(), badRadius.Words(), zero.Words(), badVelocity.Words(),
        negativeRadius.Words(), infiniteRadius.Words(), longWalk.Words(),
        walkFromAfter.Words(), walkFromTheFuture.Words(), longTurn.Words(),
        idMax.Words(), idHuge.Words(), idBig.Words(), idAbove.Words(),
        nanFacing.Words(), infFacing.Words(), infTeam.Words(),
        {37, 6, Bits(NAN_F), Bits(1.0f), 1}, {37, 6, Bits(1.0f), Bits(INF), 2},
        {37, 6, Bits(0.0f), Bits(0.0f), 2},
        {46, 6, Bits(NAN_F), Bits(1.0f)}, {46, 6, Bits(1.0f), Bits(NAN_F)},
        {46, 6, Bits(INF), Bits(NAN_F)}, {46, 6, Bits(-INF), Bits(INF)},
        {46, 6, Bits(0.5f), Bits(INF)}, {46, 6, Bits(INF), Bits(3e38f)},
        {33, 99}, {35, 99, 0}, {36, 99, 1}, {37, 99, Bits(1.0f), 0, 1}, {38, 99, 1},
        {39, 99, Bits(1.0f)}, {40, 99}, {41, 99, 0, 0, 0, 0}, {42, 99, 0, 0, 0, 0, 6},
        {43, 99, Bits(1.0f), 1}, {44, 99, 0, 0, 0}, {45, 99}, {46, 99, 0, Bits(1.0f)},
        {47, 99, 1}, {36, 0, 1},
        {41, 6, Bits(10001.0f + 1024.0f), 0, 0, 0}, {42, 6, Bits(NAN_F), 0, 0, 0, 5},
        {44, 6, 0, Bits(-INF), 0}, {39, 6, Bits(-1.0f)}, {39, 6, Bits(NAN_F)}, {39, 6, Bits(INF)},
        {43, 6, Bits(1.5f), 1}, {43, 6, Bits(0.5f), 16}, {38, 5, AGENT_FLAG_INVISIBLE},
    };
    for (const std::vector<uint32_t>& words : cases) {
        const std::vector<uint32_t> before = Snapshot();
        vhtest::LogCapture log;
        Msg(words);
        EXPECT_EQ(log.Lines().size(), 1u) << "message " << words[0] << " agent " << words[1];
        EXPECT_EQ(log.Count(LOG_WARNING, L"Agent message "), 1u) << words[0];
        EXPECT_EQ(Snapshot(), before) << "message " << words[0] << " agent " << words[1];
        EXPECT_TRUE(g_delivered.empty()) << words[0];
    }
    // The valid forms of the same messages do change the worlds.
    CreateMsg idTop = standing;
    idTop.agent = AGENT_MAX_ID;
    Msg(idTop.Words());
    EXPECT_TRUE(AgentIsValid(AGENT_MAX_ID));
    Msg({37, 6, Bits(0.0f), Bits(0.0f), 0});
    Msg({46, 6, Bits(INF), Bits(2.0f)});
    EXPECT_TRUE(Find(AGENT_WORLD_ASYNC, 6)->IsRotating());
    Msg({38, 6, AGENT_FLAG_INVISIBLE});
    EXPECT_TRUE(Find(AGENT_WORLD_ASYNC, 6)->m_flags & AGENT_FLAG_INVISIBLE);
    Msg({39, 6, Bits(0.0f)});
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 6)->m_maxSpeed, 0.0f);
}

// Agents created together look at their neighbours at the end of the same
// 64 ms block: 5000 of them (both worlds) fall due at one instant, and each
// fires once there.
TEST_F(AgentApiTest, ManyAgentsCreatedInOneBlockFireOnceEach) {
    Reset(1000);
    constexpr uint32_t COUNT = 5000;
    for (uint32_t i = 0; i < COUNT; ++i) {
        CreateMsg m;
        m.agent = i + 1;
        m.x = -7000.0f + 200.0f * (float)(i % 70);
        m.y = -7000.0f + 200.0f * (float)(i / 70);
        Msg(m.Words());
    }
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        const Agent* first = Find(world, 1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetTargetMs(), 1000u | 0x3F);
        EXPECT_EQ(Find(world, COUNT)->GetTargetMs(), 1000u | 0x3F);
    }
    const uint64_t syncFired = Queue(AGENT_WORLD_SYNC).Fired();
    const uint64_t localFired = Queue(AGENT_WORLD_ASYNC).Fired();
    Msg({30, 100});
    EXPECT_FALSE(Queue(AGENT_WORLD_SYNC).IsErrorRepsAtTime());
    AgentUpdate(100);
    EXPECT_EQ(Queue(AGENT_WORLD_SYNC).Fired() - syncFired, COUNT);
    EXPECT_EQ(Queue(AGENT_WORLD_ASYNC).Fired() - localFired, COUNT);
    for (uint32_t id = 1; id <= COUNT; ++id) {
        ASSERT_TRUE(AgentIsValid(id)) << id;
        // Standing and alone in their cells: nothing more to wait for.
        EXPECT_FALSE(Find(AGENT_WORLD_SYNC, id)->IsLinked()) << id;
        EXPECT_FALSE(Find(AGENT_WORLD_ASYNC, id)->IsLinked()) << id;
    }
}

// Every word of every message, one at a time, takes each hostile value (ids
// at the top of their range, fields at their widths' maximum, NaN and the
// infinities as floats) in a message that otherwise names a standing, a
// walking and a turning agent; frames run between them. No assertion fires,
// and every agent left answers a finite point and direction.
TEST_F(AgentApiTest, HostileMessagesAreHandledWithoutAnAssertion) {
    const uint32_t hostile[] = {0,          1,           0xFF,        0xFFFF,
                                0x10000,    0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                Bits(NAN_F), Bits(INF),  Bits(-INF),  Bits(-NAN_F),
                                Bits(1e30f), Bits(3e38f),    Bits(-1e-30f)};
    const std::vector<std::vector<uint32_t>> bases = {
        {30, 100},
        {31, 5000},
        CreateMsg().Words(),
        Walking(2, 1000, 6000).Words(),
        {33, 5}, {34, 5, 7}, {35, 5, 0}, {36, 5, 9}, {37, 5, Bits(0.0f), Bits(1.0f), 1},
        {38, 5, AGENT_FLAG_COLLIDE}, {39, 5, Bits(50.0f)}, {40, 5},
        {41, 5, Bits(300.0f), Bits(0.0f), 0, 0}, {42, 5, Bits(300.0f), Bits(0.0f), 0, 0, 6},
        {43, 5, Bits(0.5f), 1}, {44, 5, Bits(10.0f), Bits(10.0f), 0}, {45, 6},
        {46, 6, Bits(1.0f), Bits(2.0f)}, {47, 5, 3},
    };
    unsigned messages = 0;
    for (const std::vector<uint32_t>& base : bases) {
        for (unsigned word = 1; word < base.size(); ++word) {
            for (uint32_t value : hostile) {
                SCOPED_TRACE(testing::Message() << "message " << base[0] << " word " << word
                                                << " value " << value);
                AgentClear(1);
                Reset(1000);
                CreateMsg walker = Walking(5, 1000, 6000);
                walker.flags = AGENT_FLAG_COLLIDE;
                Msg(walker.Words());
                CreateMsg turner;
                turner.agent = 6;
                Msg(turner.Words());
                Msg({46, 6, Bits(-2.0f), Bits(1.0f)});
                std::vector<uint32_t> msg = base;
                msg[word] = value;
                Msg(msg);
                ++messages;
                Msg({30, 700});
                AgentUpdate(700);
                for (uint32_t id : {1u, 2u, 5u, 6u, value}) {
                    if (!AgentIsValid(id))
                        continue;
                    const AgentPoint p = AgentGetPoint(id);
                    const MathVec2 d = AgentGetDirection(id);
                    EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y)) << id;
                    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << id;
                }
                EXPECT_LE(m_agents->world[AGENT_WORLD_SYNC].agentArray.Count(), AGENT_MAX_ID + 1);
            }
        }
    }
    EXPECT_GT(messages, 1000u);
}

// A clock reset while agents walk: they go on as they were, relative to the
// clock.
TEST_F(AgentApiTest, ClockResetKeepsWalkingAgentsOnTheirWay) {
    Reset(1000);
    Msg(Walking(5, 1000, 6000).Words());
    Msg({30, 1000});
    const Agent* sync = Find(AGENT_WORLD_SYNC, 5);
    EXPECT_EQ(sync->PointAt(Sync()).position.x, 100.0f);
    Msg({31, 501000});
    // The synchronous copy was 1000 ms into its walk, the predicted one (the
    // local clock 1000 behind) at its start.
    EXPECT_EQ(sync->m_timeStopMovement, 505000u);
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 5)->m_timeStopMovement, 506000u);
    EXPECT_EQ(sync->PointAt(Sync()).position.x, 100.0f);
    EXPECT_EQ(AgentGetPosition(5).x, 0.0f);
    Msg({30, 4000});
    EXPECT_FALSE(sync->IsMoving());
    EXPECT_EQ(sync->m_point.position.x, 500.0f);
    AgentUpdate(1000);
    EXPECT_EQ(AgentGetPosition(5).x, 500.0f);
    EXPECT_FALSE(Find(AGENT_WORLD_ASYNC, 5)->IsMoving());
    Msg({33, 5});
    EXPECT_FALSE(AgentIsValid(5));
}

// An agent created at 0x7F looks at its neighbours at 0x7F (the end of its
// 64 ms block); a reset to 0 moves that to 0, where no event may be.
TEST_F(AgentApiTest, AClockResetLeavesNoAgentDueAtZero) {
    Reset(0x7F);
    Msg(CreateMsg().Words());
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 1)->GetTargetMs(), 0x7Fu);
    Msg({31, 0});
    EXPECT_NE(Find(AGENT_WORLD_SYNC, 1)->GetTargetMs(), 0u);
    EXPECT_NE(Find(AGENT_WORLD_ASYNC, 1)->GetTargetMs(), 0u);
    Msg({30, 100});
    AgentUpdate(100);
    EXPECT_FALSE(Find(AGENT_WORLD_SYNC, 1)->IsLinked());
    EXPECT_FALSE(Find(AGENT_WORLD_ASYNC, 1)->IsLinked());
}

// The agent ends its first segment 1 unit or less from the target (the
// server's way point lies elsewhere): the last step is there at the next
// millisecond and ends at the target.
TEST_F(AgentApiTest, ASegmentEndingNextToTheTargetArrives) {
    Reset(1000);
    CreateMsg m = Walking(5, 1000, 1002);
    m.x = 99.5f;
    m.vx = 250.0f;
    m.sx = 500.0f;
    m.sy = 0.0f;
    m.tx = 100.0f;
    m.ty = 0.5f;
    Msg(m.Words());
    g_delivered.clear();
    Msg({30, 10});
    AgentUpdate(10);
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        const Agent* a = Find(world, 5);
        EXPECT_FALSE(a->IsMoving()) << world;
        EXPECT_EQ(a->m_point.position.x, 100.0f) << world;
        EXPECT_EQ(a->m_point.position.y, 0.5f) << world;
    }
    EXPECT_EQ(Codes(), std::vector<uint32_t>{NOTIFY_MOVE_ARRIVED});
}

// A clear leaves destroy notifications pending: a clock reset delivers them
// first, and the freed ids can be created again at once.
TEST_F(AgentApiTest, ClockResetAndCreationAfterAClear) {
    Reset(1000);
    Msg(CreateMsg().Words());
    g_delivered.clear();
    Msg({34, 0, 0});
    Msg({31, 9000});
    EXPECT_EQ(Codes(), std::vector<uint32_t>{NOTIFY_DESTROY});
    EXPECT_EQ(Sync(), 9000u);
    EXPECT_EQ(Local(), 9000u);
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 1), nullptr);

    Msg(CreateMsg().Words());
    g_delivered.clear();
    Msg({34, 0, 0});
    CreateMsg again;
    again.userValue = 88;
    Msg(again.Words());
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{NOTIFY_DESTROY, NOTIFY_CREATE}));
    ASSERT_TRUE(AgentIsValid(1));
    EXPECT_EQ(Find(AGENT_WORLD_ASYNC, 1)->m_userValue, 88u);
}

// A new move speed alone: a walking agent goes on at it, a turning one
// still finishes its turn.
TEST_F(AgentApiTest, MoveSpeedWithoutAMoveAfterIt) {
    Reset(1000);
    Msg(Walking(5, 1000, 6000).Words());
    CreateMsg turning;
    turning.agent = 6;
    Msg(turning.Words());
    Msg({46, 6, Bits(1.0f), Bits(1.0f)});
    Msg({43, 5, Bits(0.5f), 1});
    Msg({43, 6, Bits(0.5f), 1});
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 5)->m_velocity.x, 50.0f);
    Msg({30, 2000});
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 5)->PointAt(Sync()).position.x, 100.0f);
    EXPECT_FALSE(Find(AGENT_WORLD_SYNC, 6)->IsRotating());
    EXPECT_EQ(Find(AGENT_WORLD_SYNC, 6)->m_facing.x, std::cos(1.0f));
}

}  // namespace
